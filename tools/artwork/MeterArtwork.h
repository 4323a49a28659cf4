#pragma once

#include <juce_graphics/juce_graphics.h>

/** The gain-reduction meter's slot: a black glass window holding a ladder of
    red segments that light from the top downwards.
*/
class MeterArtwork
{
public:
    MeterArtwork() = default;

    /** Paints the whole slot (its component bounds) with the given number of lit segments. */
    void draw (juce::Graphics& g, int litSegments) const;

    /** The y coordinate where the lit bar ends after the given number of segments. */
    static float barEnd (float segments) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterArtwork)
};
