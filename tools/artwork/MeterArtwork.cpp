/*
 * Paints the gain-reduction meter slot and maps segment counts to y coordinates. Both use the
 * glass rectangle from ArtworkLayout, split into meterSegments equal rows counted from its top, so
 * barEnd gives the lower edge of the last lit row for a whole count and accepts fractions for
 * scale marks.
 */
#include "MeterArtwork.h"

#include "ArtworkLayout.h"
#include "ArtworkPalette.h"

float MeterArtwork::barEnd (float segments) noexcept
{
    const auto& glass = ArtworkLayout::meterGlass;
    // Linear in segments: 0 gives the glass top, meterSegments its bottom, and counts outside that
    // range land outside the glass.
    return glass.getY() + glass.getHeight() * segments / (float) ArtworkLayout::meterSegments;
}

void MeterArtwork::draw (juce::Graphics& g, int litSegments) const
{
    const auto slot = ArtworkLayout::meterBounds.toFloat();
    const auto& glass = ArtworkLayout::meterGlass;

    g.setColour (juce::Colour (0xff0a0a0b));
    g.fillRect (slot);
    g.setColour (juce::Colour (0xff040405));
    g.fillRoundedRectangle (glass.expanded (3.0f), 3.0f);

    const auto pitch = glass.getHeight() / (float) ArtworkLayout::meterSegments;

    for (int i = 0; i < ArtworkLayout::meterSegments; ++i)
    {
        // Each row is one pitch high, trimmed by 1.1 at top and bottom to leave a 2.2 dark gap
        // between neighbours.
        const auto segment = juce::Rectangle<float> (glass.getX(), glass.getY() + pitch * (float) i, glass.getWidth(), pitch)
                                 .reduced (0.0f, 1.1f);

        // Row 0 is the top, so lighting runs downward; a count at or below zero lights nothing and
        // one above meterSegments lights every row.
        if (i < litSegments)
        {
            // Dark at both edges with the brightest stop left of centre, so each lit row looks
            // rounded; a faint white line along its top, inset 3 each side, adds a glint.
            juce::ColourGradient across (juce::Colour (0xff8c0f0a), segment.getX(), 0.0f,
                                         juce::Colour (0xff8c0f0a), segment.getRight(), 0.0f, false);
            across.addColour (0.5, ArtworkPalette::meterRed);
            across.addColour (0.38, juce::Colour (0xffff5a45));
            g.setGradientFill (across);
            g.fillRoundedRectangle (segment, 1.5f);
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            g.fillRect (segment.withHeight (1.0f).reduced (3.0f, 0.0f));
        }
        else
        {
            g.setColour (juce::Colour (0xff1d0a09));
            g.fillRoundedRectangle (segment, 1.5f);
        }
    }

    // The glass: a soft reflection down the left side and shade under the top edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), glass.getX(), 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), glass.getX() + 0.45f * glass.getWidth(), 0.0f, false));
    g.fillRect (glass);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, slot.getY(),
                                             juce::Colours::black.withAlpha (0.0f), 0.0f, slot.getY() + 14.0f, false));
    // Shades the slot's top 14 pixels, fading from 55% black to clear.
    g.fillRect (slot.withHeight (14.0f));
}
