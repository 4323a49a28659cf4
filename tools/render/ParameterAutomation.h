#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/**
    One automated parameter of a render: points of (time in seconds, value in
    the parameter's own units), joined by straight lines or held until the next
    point (stepped). Before the first point the first value holds, after the
    last the last. Two points at the same time make a jump in a straight-line
    curve. A switch or a choice always steps.
*/
class ParameterAutomation
{
public:
    struct Point
    {
        double seconds = 0.0;
        float value = 0.0f;
    };

    ParameterAutomation (juce::RangedAudioParameter& parameter, std::vector<Point> points, bool stepped);

    float getValueAt (double seconds) const noexcept;

    /** The time of the first point after the given time, or infinity. */
    double getNextPointAfter (double seconds) const noexcept;

    /** Sets the parameter to its value at that time, as a host does. */
    void applyAt (double seconds);

    juce::RangedAudioParameter& getParameter() const noexcept   { return parameter; }

    /** E.g. "0 s 0.05, 4 s 0.35 (straight lines)". */
    juce::String describe() const;

private:
    juce::RangedAudioParameter& parameter;
    std::vector<Point> points;
    bool stepped;

    JUCE_LEAK_DETECTOR (ParameterAutomation)
};
