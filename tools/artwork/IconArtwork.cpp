/*
 * Builds the preset buttons' four icons as filled paths in a 60 x 60 square and paints them dim or
 * bright. draw picks the path for the kind and, for the bright state, first lays a soft white glow
 * from that same path. The disk and the bin use even-odd filling so their inner shapes cut through
 * the solid outline, while the chevrons are stroked polylines turned into outlines that fill like
 * the rest.
 */
#include "IconArtwork.h"

IconArtwork::IconArtwork (Kind kindToUse) noexcept
    : kind (kindToUse)
{
}

void IconArtwork::draw (juce::Graphics& g, bool bright) const
{
    const auto colour = bright ? juce::Colours::white : juce::Colour (0xff9d9890);

    if (bright)
    {
        // A faint glow around the lit icon.
        const auto glowPath = kind == Kind::save ? floppyDisk() : (kind == Kind::remove ? bin() : chevron (kind == Kind::previous));
        // The glow goes down before the fill so the icon sits on top; a radius of 6 with no offset
        // keeps it even all round.
        juce::DropShadow (juce::Colours::white.withAlpha (0.35f), 6, {}).drawForPath (g, glowPath);
    }

    g.setColour (colour);

    switch (kind)
    {
        case Kind::save:     g.fillPath (floppyDisk()); break;
        case Kind::remove:   g.fillPath (bin()); break;
        case Kind::previous: g.fillPath (chevron (true)); break;
        case Kind::next:     g.fillPath (chevron (false)); break;
    }
}

juce::Path IconArtwork::floppyDisk() const
{
    // A 28 x 28 disk with a clipped corner, its shutter and its label cut out.
    juce::Path outline;
    outline.startNewSubPath (16.0f, 16.0f);
    outline.lineTo (38.5f, 16.0f);
    outline.lineTo (44.0f, 21.5f);
    outline.lineTo (44.0f, 44.0f);
    outline.lineTo (16.0f, 44.0f);
    outline.closeSubPath();

    const auto disk = outline.createPathWithRoundedCorners (2.5f);

    juce::Path holes;
    holes.addRoundedRectangle (21.0f, 16.0f, 15.0f, 9.0f, 1.0f);  // shutter window
    holes.addRoundedRectangle (20.5f, 30.0f, 19.0f, 14.0f, 1.5f); // label

    juce::Path result;
    result.addPath (disk);
    result.addPath (holes);
    // Even-odd filling applies to the whole path, so the holes over the disk show through; the
    // slot and label lines lie inside those holes, are covered three times and so are filled
    // again.
    result.setUsingNonZeroWinding (false);

    juce::Path shutterSlot;
    shutterSlot.addRectangle (31.0f, 18.0f, 3.0f, 5.0f);
    result.addPath (shutterSlot);

    juce::Path labelLines;
    labelLines.addRectangle (23.5f, 33.5f, 13.0f, 1.6f);
    labelLines.addRectangle (23.5f, 37.5f, 13.0f, 1.6f);
    result.addPath (labelLines);
    return result;
}

juce::Path IconArtwork::bin() const
{
    juce::Path result;

    // Handle and lid.
    juce::Path handle;
    handle.addRoundedRectangle (25.0f, 14.0f, 10.0f, 5.0f, 1.5f);
    juce::Path handleHole;
    // The hole reaches the handle's lower edge, leaving the handle as an arch; under even-odd
    // filling the three slots below likewise cut through the body.
    handleHole.addRectangle (27.5f, 16.3f, 5.0f, 2.7f);
    result.addPath (handle);
    result.addPath (handleHole);
    result.addRoundedRectangle (16.0f, 19.0f, 28.0f, 4.0f, 1.5f);

    // Body, narrowing towards the floor, with three slots.
    juce::Path body;
    body.startNewSubPath (18.5f, 25.5f);
    body.lineTo (41.5f, 25.5f);
    body.lineTo (39.5f, 46.0f);
    body.lineTo (20.5f, 46.0f);
    body.closeSubPath();
    result.addPath (body.createPathWithRoundedCorners (2.0f));

    for (int i = 0; i < 3; ++i)
    {
        const auto x = 24.0f + 5.2f * (float) i;
        result.addRoundedRectangle (x, 29.0f, 2.2f, 13.5f, 1.1f);
    }

    result.setUsingNonZeroWinding (false);
    return result;
}

juce::Path IconArtwork::chevron (bool pointsLeft) const
{
    juce::Path stroke;
    // back and front mirror the chevron about x = 30 (34.5 and 24.5 pointing left, 25.5 and 35.5
    // pointing right), a 10 px deep point.
    const auto back = pointsLeft ? 34.5f : 25.5f;
    const auto front = pointsLeft ? 24.5f : 35.5f;
    stroke.startNewSubPath (back, 18.0f);
    stroke.lineTo (front, 30.0f);
    stroke.lineTo (back, 42.0f);

    juce::Path result;
    // Stroking turns the open polyline into a closed 4.5 px outline with rounded joints and ends,
    // so draw can fill it like the other icons.
    juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (result, stroke);
    return result;
}
