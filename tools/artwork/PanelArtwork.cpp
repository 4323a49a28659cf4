/*
 * Renders the editor's background into one image at design size. render fills the chassis colour,
 * then runs the drawing steps in a fixed order, each painting over the earlier ones: faceplate,
 * tool bar, knob scales, meter section, captions, branding. Positions come from ArtworkLayout,
 * colours from ArtworkPalette, and text goes through ArtworkText with fonts from the held
 * ArtworkTypefaces reference, which must outlive this object. The static helpers paint
 * self-contained details and use no member state.
 */
#include "PanelArtwork.h"

#include "ArtworkLayout.h"
#include "ArtworkPalette.h"
#include "ArtworkText.h"
#include "ArtworkTypefaces.h"
#include "KnobScaleArtwork.h"
#include "MeterArtwork.h"

namespace
{
    juce::String signedDecibels (double value)
    {
        // Only positives get a "+", since negatives carry their own sign: 6.4 gives "+6", 0 gives
        // "0", -12 gives "-12".
        const auto rounded = juce::roundToInt (value);
        return rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
    }

    // Scale geometry for the large knobs (this line) and the small ones (next): ticks run outward
    // from the tick radius by the tick length, labels sit on the label radius.
    constexpr float largeTickRadius = 102.0f, largeTickLength = 11.0f, largeLabelRadius = 134.0f, largeLabelHeight = 24.0f;
    constexpr float smallTickRadius = 65.0f, smallTickLength = 9.0f, smallLabelRadius = 89.0f, smallLabelHeight = 20.0f;
}

PanelArtwork::PanelArtwork (const ArtworkTypefaces& typefacesToUse) noexcept
    : typefaces (typefacesToUse)
{
}

juce::Image PanelArtwork::render() const
{
    juce::Image image (juce::Image::RGB, ArtworkLayout::designWidth, ArtworkLayout::designHeight, true);
    juce::Graphics g (image);

    g.fillAll (ArtworkPalette::chassis);
    // The tool bar comes after the faceplate so its drop shadow paints over whatever the faceplate
    // put beneath the bar's lower edge.
    drawFaceplate (g);
    drawToolBar (g);
    drawKnobScales (g);
    drawMeterSection (g);
    drawCaptions (g);
    drawBranding (g);
    return image;
}

void PanelArtwork::drawToolBar (juce::Graphics& g) const
{
    const auto bar = juce::Rectangle<float> (0.0f, 0.0f, (float) ArtworkLayout::designWidth, ArtworkLayout::topBarHeight);

    // The bar then covers the shadow's own rectangle, so only the part pushed 4 pixels down and
    // blurred by 14 shows beneath it.
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 14, { 0, 4 }).drawForRectangle (g, bar.toNearestInt());
    g.setGradientFill (juce::ColourGradient (ArtworkPalette::barTop, 0.0f, 0.0f, ArtworkPalette::barBottom, 0.0f, bar.getBottom(), false));
    g.fillRect (bar);
    g.setColour (juce::Colour (0xff2c2e33));
    g.fillRect (bar.withHeight (1.0f));
    g.setColour (juce::Colours::black);
    g.fillRect (bar.withTop (bar.getBottom() - 1.0f));

    drawRecessedField (g, ArtworkLayout::presetField, 12.0f);
    drawRecessedField (g, ArtworkLayout::fileField, 12.0f);

    // Dividers between the preset name and its arrows, and between Save and Delete.
    const auto divider = [&g] (float x)
    {
        g.setColour (juce::Colour (0xff1f2024));
        g.fillRect (x, 32.0f, 1.0f, 44.0f);
    };
    divider (692.0f);
    divider (882.0f);

    // Product name on the left, maker on the right.
    const auto nameFont = typefaces.black (40.0f, 0.14f);
    // The second word starts after the first plus one step of extra letter spacing, kerning factor
    // times height (0.14 × 40 = 5.6 pixels), so the gap between words matches the gap between
    // letters.
    const auto plumWidth = ArtworkText::width ("PLUM", nameFont) + nameFont.getExtraKerningFactor() * nameFont.getHeight();
    g.setColour (ArtworkPalette::plum);
    ArtworkText::draw (g, "PLUM", nameFont, 44.0f, 66.0f, ArtworkText::Anchor::left);
    g.setColour (ArtworkPalette::caption);
    ArtworkText::draw (g, "TIDE", nameFont, 44.0f + plumWidth, 66.0f, ArtworkText::Anchor::left);

    g.setColour (ArtworkPalette::subtleText);
    ArtworkText::draw (g, "QUORVATH", typefaces.bold (22.0f, 0.32f), 1196.0f, 61.0f, ArtworkText::Anchor::right);
}

void PanelArtwork::drawFaceplate (juce::Graphics& g) const
{
    const auto plate = ArtworkLayout::faceplate;

    juce::Path outline;
    outline.addRoundedRectangle (plate, 14.0f);
    // The plate fill covers its own shadow, leaving only the 6 pixel downward offset and 18 pixel
    // blur visible.
    juce::DropShadow (juce::Colours::black.withAlpha (0.9f), 18, { 0, 6 }).drawForPath (g, outline);

    g.setColour (ArtworkPalette::faceplate);
    g.fillPath (outline);

    // The rim fades from the light bevel colour at the top to the dark one at the bottom, lighting
    // the edge from above.
    g.setGradientFill (juce::ColourGradient (ArtworkPalette::bevelLight, 0.0f, plate.getY(),
                                             ArtworkPalette::bevelDark, 0.0f, plate.getBottom(), false));
    g.strokePath (outline, juce::PathStrokeType (2.0f));

    const auto inset = 30.0f;
    // Each corner gets its own socket angle in radians, so the four hex sockets do not line up.
    drawScrew (g, plate.getTopLeft().translated (inset, inset), 0.4f);
    drawScrew (g, plate.getTopRight().translated (-inset, inset), 1.3f);
    drawScrew (g, plate.getBottomLeft().translated (inset, -inset), 2.1f);
    drawScrew (g, plate.getBottomRight().translated (-inset, -inset), 0.9f);

    // Engraved lines dividing the three columns and the foot.
    drawEngravedLine (g, { 442.0f, 180.0f, 442.0f, 1258.0f });
    drawEngravedLine (g, { 771.0f, 180.0f, 771.0f, 1258.0f });
    drawEngravedLine (g, { 90.0f, 1296.0f, 1149.0f, 1296.0f });
}

void PanelArtwork::drawKnobScales (juce::Graphics& g) const
{
    // Gives 11 ticks labelled 0, 2 … 10; the next list, -12 to +12 in steps of 3, gives 9 ticks
    // labelled -12, -6, 0, +6, +12 and is shared by three knobs.
    const auto compress = KnobScaleArtwork::linear (0.0, 10.0, 1.0, 2, [] (double v) { return juce::String (juce::roundToInt (v)); });
    const auto decibels = KnobScaleArtwork::linear (-12.0, 12.0, 3.0, 2, signedDecibels);

    std::vector<KnobScaleArtwork::Mark> dryMix;
    for (int v = -100; v <= 12; v += 10)
    {
        // Marks run over a 112-wide range, so -100 sits at 0, 0 at 100/112 ≈ 0.89 and 10 at about
        // 0.98.
        const auto position = (float) (v + 100) / 112.0f;
        // -100 reads "OFF", multiples of 20 from -80 to 0 get signed labels, and -90, -70 … 10
        // stay minor ticks.
        const auto labelled = v == -100 || (v % 20 == 0 && v != -100);
        dryMix.push_back ({ position, labelled ? (v == -100 ? juce::String ("OFF") : signedDecibels (v)) : juce::String() });
    }
    // The loop stops at 10, so the +12 end is added as a separate labelled mark at position 1.
    dryMix.push_back ({ 1.0f, "+12" });

    KnobScaleArtwork (compress, largeTickRadius, largeTickLength, largeLabelRadius, largeLabelHeight)
        .draw (g, typefaces, ArtworkLayout::compKnobCentre);
    KnobScaleArtwork (decibels, largeTickRadius, largeTickLength, largeLabelRadius, largeLabelHeight)
        .draw (g, typefaces, ArtworkLayout::outKnobCentre);
    KnobScaleArtwork (dryMix, largeTickRadius, largeTickLength, largeLabelRadius, largeLabelHeight)
        .draw (g, typefaces, ArtworkLayout::dryMixKnobCentre);
    KnobScaleArtwork (decibels, smallTickRadius, smallTickLength, smallLabelRadius, smallLabelHeight)
        .draw (g, typefaces, ArtworkLayout::inputKnobCentre);
    KnobScaleArtwork (decibels, smallTickRadius, smallTickLength, smallLabelRadius, smallLabelHeight)
        .draw (g, typefaces, ArtworkLayout::outputKnobCentre);
}

void PanelArtwork::drawMeterSection (juce::Graphics& g) const
{
    const auto slot = ArtworkLayout::meterBounds.toFloat();

    // Bezel around the slot.
    const auto bezel = slot.expanded (9.0f);
    juce::Path bezelPath;
    bezelPath.addRoundedRectangle (bezel, 8.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 3 }).drawForPath (g, bezelPath);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1f), 0.0f, bezel.getY(),
                                             juce::Colour (0xff121315), 0.0f, bezel.getBottom(), false));
    g.fillPath (bezelPath);
    g.setColour (juce::Colour (0xff3a3c42));
    g.strokePath (bezelPath, juce::PathStrokeType (1.0f));

    // With no lit segments every row is painted dark.
    MeterArtwork().draw (g, 0);

    // Scale: the meter shows 4.35 segments per dB of gain reduction.
    const auto font = typefaces.bold (21.0f);
    const float marks[] = { 0.0f, -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f, -8.0f, -10.0f, -12.0f, -14.0f };

    for (const auto db : marks)
    {
        // Maps a dB mark to segments at 87/20 = 4.35 per dB, then to y: -4 dB gives 17.4 segments
        // below the glass top.
        const auto y = MeterArtwork::barEnd (-db * 87.0f / 20.0f);
        // Down to -6 only even values are labelled, as (int) -3 % 2 is -1; from -8 on every mark
        // is labelled, so -1, -3 and -5 stay short ticks.
        const auto labelled = db > -7.0f ? ((int) db % 2 == 0) : true;

        g.setColour (labelled ? ArtworkPalette::tickMajor : ArtworkPalette::tickMinor);
        // Ticks are mirrored on both sides, 5 pixels clear of the bezel: labelled ones 14 long,
        // others 8, each 2 high centred on y.
        g.fillRect (bezel.getRight() + 5.0f, y - 1.0f, labelled ? 14.0f : 8.0f, 2.0f);
        g.fillRect (bezel.getX() - (labelled ? 19.0f : 13.0f), y - 1.0f, labelled ? 14.0f : 8.0f, 2.0f);

        if (labelled)
        {
            g.setColour (ArtworkPalette::scaleText);
            ArtworkText::drawAround (g, db == 0.0f ? juce::String ("0") : juce::String ((int) db),
                                     font, { bezel.getRight() + 42.0f, y });
        }
    }

    g.setColour (ArtworkPalette::subtleText);
    ArtworkText::draw (g, "dB", typefaces.bold (20.0f, 0.05f), bezel.getRight() + 42.0f,
                       bezel.getBottom() + 2.0f, ArtworkText::Anchor::centre);
}

void PanelArtwork::drawCaptions (juce::Graphics& g) const
{
    const auto captionFont = typefaces.black (30.0f, 0.16f);
    g.setColour (ArtworkPalette::caption);

    const auto large = [&] (const char* text, juce::Point<float> centre)
    {
        ArtworkText::draw (g, text, captionFont, centre.x, centre.y + ArtworkLayout::largeCaptionDrop, ArtworkText::Anchor::centre);
    };

    large ("COMPRESS", ArtworkLayout::compKnobCentre);
    large ("OUTPUT", ArtworkLayout::outKnobCentre);
    large ("DRY MIX", ArtworkLayout::dryMixKnobCentre);

    const auto smallFont = typefaces.black (26.0f, 0.16f);
    // The input caption sits above its knob and the output caption below its knob, both on the
    // side column's x.
    ArtworkText::draw (g, "INPUT ADJ", smallFont, ArtworkLayout::sideColumnX,
                       ArtworkLayout::inputKnobCentre.y - ArtworkLayout::smallCaptionDrop, ArtworkText::Anchor::centre);
    ArtworkText::draw (g, "OUTPUT ADJ", smallFont, ArtworkLayout::sideColumnX,
                       ArtworkLayout::outputKnobCentre.y + ArtworkLayout::smallCaptionDrop, ArtworkText::Anchor::centre);

    ArtworkText::draw (g, "CHARACTER", smallFont, ArtworkLayout::characterSwitchBounds.toFloat().getCentreX(),
                       (float) ArtworkLayout::characterSwitchBounds.getBottom() + ArtworkLayout::characterCaptionDrop,
                       ArtworkText::Anchor::centre);

    // x comes from the switch but y from the dry mix caption row, lining BOOST up with the large
    // captions.
    ArtworkText::draw (g, "BOOST", captionFont, ArtworkLayout::boostSwitchBounds.toFloat().getCentreX(),
                       ArtworkLayout::dryMixKnobCentre.y + ArtworkLayout::largeCaptionDrop, ArtworkText::Anchor::centre);

    ArtworkText::draw (g, "GAIN", smallFont, ArtworkLayout::meterBounds.toFloat().getCentreX(),
                       (float) ArtworkLayout::meterBounds.getBottom() + 62.0f, ArtworkText::Anchor::centre);
    ArtworkText::draw (g, "REDUCTION", smallFont, ArtworkLayout::meterBounds.toFloat().getCentreX(),
                       (float) ArtworkLayout::meterBounds.getBottom() + 94.0f, ArtworkText::Anchor::centre);
}

void PanelArtwork::drawBranding (juce::Graphics& g) const
{
    g.setColour (ArtworkPalette::subtleText);
    ArtworkText::draw (g, "NEURAL  COMPRESSOR", typefaces.bold (24.0f, 0.42f), 619.5f, 1352.0f, ArtworkText::Anchor::centre);
}

void PanelArtwork::drawRecessedField (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    juce::Path field;
    field.addRoundedRectangle (area, cornerSize);

    g.setColour (ArtworkPalette::field);
    g.fillPath (field);

    // Inner shadow under the upper edge, a catch light on the lower edge.
    {
        // The clip to the field shape lasts only for the inner shadow, so the 12 pixel fade
        // follows the rounded corners, and is restored before the rim stroke so the stroke is not
        // cut by it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (field);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.9f), 0.0f, area.getY(),
                                                 juce::Colours::black.withAlpha (0.0f), 0.0f, area.getY() + 12.0f, false));
        g.fillRect (area.withHeight (12.0f));
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.0f, area.getY(),
                                             juce::Colour (0xff34363c), 0.0f, area.getBottom(), false));
    g.strokePath (field, juce::PathStrokeType (1.2f));
}

void PanelArtwork::drawEngravedLine (juce::Graphics& g, juce::Line<float> line)
{
    // Lines less than half a pixel off level count as horizontal; all others, diagonals included,
    // get a sideways offset.
    const auto horizontal = std::abs (line.getEndY() - line.getStartY()) < 0.5f;
    const auto offset = horizontal ? juce::Point<float> (0.0f, 1.5f) : juce::Point<float> (1.5f, 0.0f);

    // The light copy, 1.5 down or right, goes first and the wider dark line over it, leaving a
    // thin highlight on the lower or right side of the groove.
    g.setColour (ArtworkPalette::engraveLight);
    g.drawLine ({ line.getStart() + offset, line.getEnd() + offset }, 1.5f);
    g.setColour (ArtworkPalette::engraveDark);
    g.drawLine (line, 2.0f);
}

void PanelArtwork::drawScrew (juce::Graphics& g, juce::Point<float> centre, float angle)
{
    constexpr float radius = 11.0f;
    juce::Path head;
    head.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 4, { 0, 2 }).drawForPath (g, head);

    // The radial centre sits 5 left and 8 above the screw centre and fades to dark at the lower
    // right, lighting the head from the upper left.
    juce::ColourGradient metal (juce::Colour (0xffb9bcc2), centre.x - 5.0f, centre.y - 8.0f,
                                juce::Colour (0xff3a3c41), centre.x + radius, centre.y + radius, true);
    metal.addColour (0.5, juce::Colour (0xff75787e));
    g.setGradientFill (metal);
    g.fillPath (head);

    // Hex socket.
    juce::Path socket;
    socket.addPolygon (centre, 6, 4.6f, angle);
    g.setColour (juce::Colour (0xff18191b));
    g.fillPath (socket);
}
