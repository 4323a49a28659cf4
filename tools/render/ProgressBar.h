#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** A one-line text progress bar, redrawn in place when the whole percentage changes. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, juce::int64 totalSamples, double sampleRate, bool shouldShow);

    void update (juce::int64 samplesDone);

    /** Draws 100 % and ends the line (only when the bar was shown). */
    void finish();

private:
    void draw (juce::int64 samplesDone);

    std::ostream& out;
    juce::int64 total;
    double rate;
    bool enabled;
    int lastPercent = -1;

    static constexpr int width = 40;

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};
