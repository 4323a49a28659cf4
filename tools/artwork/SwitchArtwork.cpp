/*
 * Paints the boost switch. draw stacks a lamp, the state word and a bat-lever toggle on the centre
 * line of ArtworkLayout::boostSwitchBounds, and the static painters build each part from filled
 * discs and paths. Painting order is the layering: shadows first, then bodies, then holes and
 * highlights, each covering what came before.
 */
#include "SwitchArtwork.h"

#include "ArtworkLayout.h"
#include "ArtworkPalette.h"
#include "ArtworkText.h"
#include "ArtworkTypefaces.h"

namespace
{
    juce::Path disc (juce::Point<float> centre, float radius)
    {
        juce::Path p;
        p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        return p;
    }

    // Vertical gradient at column x. The stops at 0.45 and 0.55 sit close together, making a sharp
    // band across the middle of whatever it fills.
    juce::ColourGradient chrome (float top, float bottom, float x)
    {
        juce::ColourGradient grad (juce::Colour (0xffe4e6ea), x, top, juce::Colour (0xff2c2e33), x, bottom, false);
        grad.addColour (0.45, juce::Colour (0xff8d9097));
        grad.addColour (0.55, juce::Colour (0xff55585e));
        return grad;
    }
}

SwitchArtwork::SwitchArtwork (const ArtworkTypefaces& typefacesToUse) noexcept
    : typefaces (typefacesToUse)
{
}

void SwitchArtwork::draw (juce::Graphics& g, bool on) const
{
    // The lamp, the caption and the toggle pivot sit 37, 85 and 150 below the top of the bounds,
    // all on its horizontal centre.
    const auto bounds = ArtworkLayout::boostSwitchBounds.toFloat();
    const auto x = bounds.getCentreX();

    drawLamp (g, { x, bounds.getY() + 37.0f }, on);

    g.setColour (on ? ArtworkPalette::lampLit.brighter (0.35f) : ArtworkPalette::subtleText);
    ArtworkText::draw (g, on ? "ON" : "OFF", typefaces.black (24.0f, 0.12f), x, bounds.getY() + 85.0f,
                       ArtworkText::Anchor::centre);

    // ON points the lever up and OFF points it down, as unit vectors.
    drawToggle (g, { x, bounds.getY() + 150.0f }, { 0.0f, on ? -1.0f : 1.0f });
}

void SwitchArtwork::drawLamp (juce::Graphics& g, juce::Point<float> centre, bool lit)
{
    // The glow of radius 33 is painted first, so the ring and lens later cover its centre and only
    // the halo beyond radius 19.5 shows.
    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (ArtworkPalette::lampLit.withAlpha (0.5f), centre.x, centre.y,
                                                 ArtworkPalette::lampLit.withAlpha (0.0f), centre.x + 33.0f, centre.y, true));
        g.fillPath (disc (centre, 33.0f));
    }

    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 6, { 0, 3 }).drawForPath (g, disc (centre, 19.5f));

    // A chrome disc of 19.5, a dark disc of 15 and the lens of 13.5 leave a 4.5-wide ring with a
    // 1.5-wide dark gap inside it.
    g.setGradientFill (chrome (centre.y - 19.5f, centre.y + 19.5f, centre.x));
    g.fillPath (disc (centre, 19.5f));
    g.setColour (juce::Colour (0xff141416));
    g.fillPath (disc (centre, 15.0f));

    if (lit)
    {
        juce::ColourGradient lens (juce::Colour (0xfffff1c9), centre.x - 2.0f, centre.y - 3.0f,
                                   juce::Colour (0xffc2320c), centre.x + 14.0f, centre.y, true);
        lens.addColour (0.45, ArtworkPalette::lampLit);
        g.setGradientFill (lens);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a1810), centre.x, centre.y - 2.0f,
                                                 juce::Colour (0xff1a0906), centre.x + 12.0f, centre.y, true));
    }

    g.fillPath (disc (centre, 13.5f));

    // The highlight sits up and to the left of centre, spanning x - 8 to x + 2 and y - 9 to y - 2,
    // and fades downwards; it is brighter when lit.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (lit ? 0.7f : 0.35f), centre.x - 3.0f, centre.y - 7.0f,
                                             juce::Colours::white.withAlpha (0.0f), centre.x - 3.0f, centre.y + 1.0f, false));
    g.fillEllipse (centre.x - 8.0f, centre.y - 9.0f, 10.0f, 7.0f);
}

void SwitchArtwork::drawToggle (juce::Graphics& g, juce::Point<float> pivot, juce::Point<float> direction)
{
    // Hexagonal nut with a round bushing.
    juce::Path nut;
    nut.addPolygon (pivot, 6, 28.0f, juce::MathConstants<float>::pi / 6.0f);
    // The nut's shadow is drawn before the nut's fill, so the nut sits on it.
    juce::DropShadow (juce::Colours::black.withAlpha (0.65f), 8, { 0, 4 }).drawForPath (g, nut);
    g.setGradientFill (chrome (pivot.y - 28.0f, pivot.y + 28.0f, pivot.x));
    g.fillPath (nut);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (nut, juce::PathStrokeType (1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2c30), pivot.x, pivot.y - 18.0f,
                                             juce::Colour (0xffc7cad0), pivot.x, pivot.y + 18.0f, false));
    g.fillPath (disc (pivot, 18.0f));
    g.setColour (juce::Colour (0xff0c0c0d));
    g.fillPath (disc (pivot, 10.0f));

    // Bat lever, tapering towards its ball end. `across` points to the lever's
    // right as seen from above, so an upright and a hanging lever are drawn
    // from the same corners.
    const auto tip = pivot + direction * 41.0f;
    // Checked by case: up (0, -1) gives (1, 0) and down (0, 1) also gives (1, 0), so the shade
    // below lands on the same screen side for either lever.
    const auto across = direction.y <= 0.0f ? juce::Point<float> (-direction.y, direction.x)
                                            : juce::Point<float> (direction.y, -direction.x);

    // A trapezoid 16 wide at the pivot narrows to 11 at the tip.
    juce::Path lever;
    lever.startNewSubPath (pivot - across * 8.0f);
    lever.lineTo (pivot + across * 8.0f);
    lever.lineTo (tip + across * 5.5f);
    lever.lineTo (tip - across * 5.5f);
    lever.closeSubPath();

    // Both shadows use the fixed offset (4, 6) and are drawn before either body, so they fall down
    // and to the right whichever way the lever points.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 7, { 4, 6 }).drawForPath (g, lever);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 7, { 4, 6 }).drawForPath (g, disc (tip, 10.5f));

    // The shade runs across the lever's width rather than along it, and its stops put a bright
    // band left of centre.
    const auto shadeFrom = pivot - across * 8.0f, shadeTo = pivot + across * 8.0f;
    juce::ColourGradient shade (juce::Colour (0xff3a3c41), shadeFrom.x, shadeFrom.y,
                                juce::Colour (0xff2a2c30), shadeTo.x, shadeTo.y, false);
    shade.addColour (0.35, juce::Colour (0xfff2f3f5));
    shade.addColour (0.6, juce::Colour (0xff9a9da3));
    g.setGradientFill (shade);
    g.fillPath (lever);

    // The ball is filled after the lever, so it covers the lever's narrow end.
    juce::ColourGradient ball (juce::Colour (0xffffffff), tip.x - 3.0f, tip.y - 3.5f,
                               juce::Colour (0xff34363b), tip.x + 9.0f, tip.y + 4.0f, true);
    ball.addColour (0.4, juce::Colour (0xffaeb1b7));
    g.setGradientFill (ball);
    g.fillPath (disc (tip, 10.5f));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (disc (tip, 10.5f), juce::PathStrokeType (0.8f));
}
