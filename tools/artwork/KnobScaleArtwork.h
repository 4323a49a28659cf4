#pragma once

#include <juce_graphics/juce_graphics.h>

class ArtworkTypefaces;

/** The scale printed on the panel around a knob: ticks over the knob's 270
    degree sweep and the figures of the marked positions.
*/
class KnobScaleArtwork
{
public:
    struct Mark
    {
        float position;         // 0 (minimum) ... 1 (maximum)
        juce::String label;     // empty for a minor tick
    };

    KnobScaleArtwork (std::vector<Mark> marksToUse, float tickRadius, float tickLength,
                      float labelRadius, float labelHeight);

    void draw (juce::Graphics& g, const ArtworkTypefaces& typefaces, juce::Point<float> centre) const;

    /** Evenly spaced marks between two values, labelling every labelEvery-th one. */
    static std::vector<Mark> linear (double minimum, double maximum, double step, int labelEvery,
                                     const std::function<juce::String (double)>& labelFor);

private:
    const std::vector<Mark> marks;
    const float tickRadius, tickLength, labelRadius, labelHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobScaleArtwork)
};
