/*
 * Draws a one-line text bar on a stream; update redraws only when the whole percentage changes,
 * and finish draws the full bar and ends the line.
 */
#include "ProgressBar.h"

ProgressBar::ProgressBar (std::ostream& stream, juce::int64 totalSamples, double sampleRate, bool shouldShow)
    : out (stream), total (totalSamples), rate (sampleRate), enabled (shouldShow && totalSamples > 0)
{
}

void ProgressBar::update (juce::int64 samplesDone)
{
    // enabled is false for an empty input, which also keeps total nonzero for the divisions below.
    if (! enabled)
        return;

    // Integer maths: 24000 of 96000 samples gives 25 %.
    const auto percent = (int) ((100 * samplesDone) / total);

    if (percent != lastPercent)
        draw (samplesDone);
}

void ProgressBar::finish()
{
    if (! enabled)
        return;

    draw (total);
    out << "\n";
    out.flush();
}

void ProgressBar::draw (juce::int64 samplesDone)
{
    lastPercent = (int) ((100 * samplesDone) / total);
    // With a width of 40, 25 % fills 10 cells.
    const auto filled = (int) ((width * samplesDone) / total);

    // The carriage return moves back to the start of the line, so each draw overwrites the last
    // one.
    out << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", width - filled) << "] "
        << juce::String (lastPercent).paddedLeft (' ', 3) << " %  "
        << juce::String ((double) samplesDone / rate, 1) << " of " << juce::String ((double) total / rate, 1) << " s";
    out.flush();
}
