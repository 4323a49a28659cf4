/*
 * Paints the knobs for the strips: draw lays a two-part drop shadow, then either the large knob
 * (skirt with a graduation ring and pointer, knurled grip, brushed cap with an engraved pointer)
 * or the small one (knurled black body, brushed face, white bar). Parts that should turn with the
 * knob take the pointer angle, while gradients, shadows and the face's sheen ignore it, so the
 * lighting holds still as the frames rotate the knob. Radii are in design-space pixels about the
 * given centre.
 */
#include "KnobArtwork.h"

#include "ArtworkPalette.h"

namespace
{
    // Large knob radii from the outside in: skirt, outer edge of the grip, and cap.
    constexpr float largeSkirt = 92.0f;
    constexpr float largeGrip = 70.0f;
    constexpr float largeCap = 58.0f;

    constexpr float smallBody = 56.0f;
    constexpr float smallFace = 48.0f;

    // Maps a 0 to 1 level to an opaque grey with blue raised by 2 for a slightly cool cast,
    // clamped so levels outside the range stay valid; e.g. 0.25 gives (64, 64, 66).
    juce::Colour grey (float level) noexcept
    {
        const auto v = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (level * 255.0f));
        return juce::Colour (v, v, (juce::uint8) juce::jlimit (0, 255, v + 2), (juce::uint8) 255);
    }

    juce::Path circle (juce::Point<float> centre, float radius)
    {
        juce::Path p;
        p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        return p;
    }
}

KnobArtwork::KnobArtwork (Style styleToUse) noexcept
    : style (styleToUse)
{
}

float KnobArtwork::outerRadius() const noexcept
{
    return style == Style::large ? largeSkirt : smallBody;
}

// The outer radius plus a fixed 26 px margin: 118 for the large knob, 82 for the small; render
// checks that a square of this radius fits the part of the frame the component shows.
float KnobArtwork::coveredRadius() const noexcept
{
    return outerRadius() + 26.0f;
}

void KnobArtwork::draw (juce::Graphics& g, juce::Point<float> centre, float angle) const
{
    drawShadow (g, centre);

    if (style == Style::large)
        drawLarge (g, centre, angle);
    else
        drawSmall (g, centre, angle);
}

void KnobArtwork::drawShadow (juce::Graphics& g, juce::Point<float> centre) const
{
    const auto r = outerRadius();
    const auto big = style == Style::large;

    // A wide soft shadow and a tight contact shadow.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), big ? 22 : 14, { 0, big ? 10 : 7 })
        .drawForPath (g, circle (centre, r));
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 5, { 0, 2 })
        .drawForPath (g, circle (centre, r));
}

// Layers are painted back to front, so their order decides what covers what: skirt, rims, ring,
// skirt pointer, grip shadow, grip, cap, cap rims, engraved pointer.
void KnobArtwork::drawLarge (juce::Graphics& g, juce::Point<float> centre, float angle) const
{
    // Skirt: a shallow cone, brighter where it faces the light.
    g.setGradientFill (juce::ColourGradient (grey (0.25f), centre.x, centre.y - largeSkirt,
                                             grey (0.075f), centre.x, centre.y + largeSkirt, false));
    g.fillPath (circle (centre, largeSkirt));

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // A dark line just inside the skirt's edge, then a white rim fading from the top to nothing at
    // the centre's height, which lights the upper edge only.
    g.strokePath (circle (centre, largeSkirt - 0.5f), juce::PathStrokeType (1.2f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f), centre.x, centre.y - largeSkirt,
                                             juce::Colours::white.withAlpha (0.0f), centre.x, centre.y, false));
    g.strokePath (circle (centre, largeSkirt - 1.6f), juce::PathStrokeType (1.4f));

    // Graduation ring on the skirt.
    for (int i = 0; i < 40; ++i)
    {
        // Forty ticks 9 degrees apart, offset by the angle so the ring turns with the knob.
        const auto a = angle + juce::MathConstants<float>::twoPi * (float) i / 40.0f;
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine (juce::Line<float> (centre.getPointOnCircumference (largeSkirt - 9.0f, a),
                                       centre.getPointOnCircumference (largeSkirt - 3.0f, a)), 1.4f);
    }

    // Pointer line on the skirt.
    drawPointer (g, centre, largeGrip + 4.0f, largeSkirt - 4.0f, 5.0f, angle, ArtworkPalette::pointer);

    // Grip: the knurled side of the knob, its shadow falling on the skirt first.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The disc is 1.5 px wider than the grip and 3 px lower, so it shows as a dark rim on the
    // skirt below the grip.
    g.fillPath (circle (centre.translated (0.0f, 3.0f), largeGrip + 1.5f));
    // Sixty ridges between radius 60 and 70, meeting the cap's edge.
    drawGrip (g, centre, largeCap + 2.0f, largeGrip, 60, angle, grey (0.06f), grey (0.27f));

    // Cap: dark brushed metal with a fixed conical sheen.
    drawBrushedFace (g, centre, largeCap, 0.21f, 0.11f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.45f), centre.x, centre.y - largeCap,
                                             juce::Colours::white.withAlpha (0.0f), centre.x, centre.y + largeCap * 0.2f, false));
    g.strokePath (circle (centre, largeCap - 0.8f), juce::PathStrokeType (1.6f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (circle (centre, largeCap + 0.8f), juce::PathStrokeType (1.2f));

    // Engraved pointer on the cap.
    drawPointer (g, centre.translated (0.0f, 1.0f), 16.0f, largeCap - 7.0f, 6.5f, angle, juce::Colours::black.withAlpha (0.5f));
    // Drawn after a wider, darker stroke one pixel lower, whose sliver peeping out below makes the
    // pointer look cut in.
    drawPointer (g, centre, 16.0f, largeCap - 7.0f, 5.0f, angle, ArtworkPalette::pointer);
}

void KnobArtwork::drawSmall (juce::Graphics& g, juce::Point<float> centre, float angle) const
{
    // Black body with a knurled rim.
    g.setGradientFill (juce::ColourGradient (grey (0.16f), centre.x, centre.y - smallBody,
                                             grey (0.02f), centre.x, centre.y + smallBody, false));
    g.fillPath (circle (centre, smallBody));
    // Forty-four ridges from radius 49 to 55.5, inside the body's outer edge.
    drawGrip (g, centre, smallFace + 1.0f, smallBody - 0.5f, 44, angle, grey (0.03f), grey (0.2f));

    g.setColour (juce::Colours::black);
    g.strokePath (circle (centre, smallBody - 0.4f), juce::PathStrokeType (1.0f));

    // Face: nearly black, a faint sheen and a bright upper rim.
    drawBrushedFace (g, centre, smallFace, 0.075f, 0.035f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), centre.x, centre.y - smallFace,
                                             juce::Colours::white.withAlpha (0.0f), centre.x, centre.y, false));
    g.strokePath (circle (centre, smallFace - 0.7f), juce::PathStrokeType (1.4f));

    // The white bar.
    drawPointer (g, centre.translated (0.0f, 1.2f), 6.0f, smallFace - 6.0f, 9.0f, angle, juce::Colours::black.withAlpha (0.6f));
    // The same engraving as the cap pointer: a 9 px dark stroke 1.2 px lower under the 7.5 px bar.
    drawPointer (g, centre, 6.0f, smallFace - 6.0f, 7.5f, angle, ArtworkPalette::pointer);
}

void KnobArtwork::drawGrip (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                            int ridges, float angle, juce::Colour dark, juce::Colour light)
{
    const auto step = juce::MathConstants<float>::twoPi / (float) ridges;

    g.setColour (dark);
    juce::Path ring;
    ring.addPieSegment (centre.x - outerRadius, centre.y - outerRadius, 2.0f * outerRadius, 2.0f * outerRadius,
                        0.0f, juce::MathConstants<float>::twoPi, innerRadius / outerRadius);
    g.fillPath (ring);

    for (int i = 0; i < ridges; ++i)
    {
        // The ridge angle is absolute (knob angle plus offset), so shading follows a fixed light
        // from above: a ridge at the top (cos 1) gets the light colour, one at the bottom a 25%
        // mix towards it.
        const auto a = angle + step * (float) i;
        // Ridges facing up catch the light, those facing down fall into shade.
        const auto lit = 0.5f + 0.5f * std::cos (a);
        juce::Path ridge;
        ridge.addPieSegment (centre.x - outerRadius, centre.y - outerRadius, 2.0f * outerRadius, 2.0f * outerRadius,
                             a - 0.22f * step, a + 0.22f * step, innerRadius / outerRadius);
        g.setColour (dark.interpolatedWith (light, 0.25f + 0.75f * lit));
        g.fillPath (ridge);
    }
}

void KnobArtwork::drawBrushedFace (juce::Graphics& g, juce::Point<float> centre, float radius,
                                   float baseLevel, float sheen)
{
    // 240 wedges of 1.5 degrees each; every wedge is widened by 0.01 rad at both sides so
    // neighbours overlap and no seams show.
    constexpr int wedges = 240;
    const auto step = juce::MathConstants<float>::twoPi / (float) wedges;

    for (int i = 0; i < wedges; ++i)
    {
        const auto a = step * (float) i;
        // The cos 2(a - 0.55) term gives two bright and two dark lobes opposite each other, the
        // conical sheen, and the 4a term adds weaker bands; e.g. base 0.21 with sheen 0.11 stays
        // between about 0.06 and 0.36.
        const auto level = baseLevel + sheen * std::cos (2.0f * (a - 0.55f)) + 0.35f * sheen * std::cos (4.0f * a + 0.4f);
        juce::Path wedge;
        wedge.addPieSegment (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius,
                             a - 0.5f * step - 0.01f, a + 0.5f * step + 0.01f, 0.0f);
        g.setColour (grey (level));
        g.fillPath (wedge);
    }

    // Fine concentric turning marks.
    for (float r = 3.0f; r < radius - 1.0f; r += 2.5f)
    {
        // Rings every 2.5 px; fmod (7.31 r, 1) below 0.5 picks which get a faint white, an
        // irregular pattern, while the rest have zero alpha and show nothing (r = 3 gives 0.93,
        // none; r = 5.5 gives 0.205, faint).
        g.setColour (juce::Colours::white.withAlpha (std::fmod (r * 7.31f, 1.0f) < 0.5f ? 0.025f : 0.0f));
        g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 0.8f);
    }

    // Curvature towards the rim.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), centre.x, centre.y,
                                             juce::Colours::black.withAlpha (0.35f), centre.x + radius, centre.y, true));
    // A radial gradient from clear at the centre to 35% black at the rim darkens the edge.
    g.fillPath (circle (centre, radius));
}

void KnobArtwork::drawPointer (juce::Graphics& g, juce::Point<float> centre, float fromRadius, float toRadius,
                               float thickness, float angle, juce::Colour colour)
{
    juce::Path line;
    // A single stroke along the radius at the angle, from fromRadius out to toRadius, with rounded
    // ends.
    line.startNewSubPath (centre.getPointOnCircumference (fromRadius, angle));
    line.lineTo (centre.getPointOnCircumference (toRadius, angle));
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
