#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ostream>

/**
    The --report output of plumtide-render: one line per interval (100 ms by
    default) with the input's and the output's RMS and peak levels over that
    interval, in dBFS over all channels, and the gain-reduction meter's figure
    at the interval's end; then the same levels over the whole signal.
*/
class LevelReport
{
public:
    LevelReport (std::ostream& stream, double sampleRate, double intervalSeconds);

    void printHeading();

    /** Adds numSamples samples of input and output; meterDb is the meter's figure after them. */
    void addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                   int numSamples, float meterDb);

    /** Prints the last, partial interval and the summary. */
    void finish();

    /** Level in dBFS with one decimal, "-inf" for silence. */
    static juce::String formatDb (double gain);

private:
    struct Levels
    {
        double sumOfSquares = 0.0;
        float peak = 0.0f;
        juce::int64 count = 0;

        void add (float sample) noexcept;
        double getRms() const noexcept;
    };

    void printInterval();

    std::ostream& out;
    double sampleRate;
    juce::int64 intervalSamples;
    juce::int64 samplesSeen = 0;
    juce::int64 intervalStart = 0;
    Levels intervalIn, intervalOut, totalIn, totalOut;
    float latestMeterDb = 0.0f;
    float lowestMeterDb = 0.0f;
    float highestMeterDb = 0.0f;
    bool haveMeterFigure = false;

    JUCE_DECLARE_NON_COPYABLE (LevelReport)
};
