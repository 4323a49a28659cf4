/*
 * Accumulates sample levels from paired input and output buffers and prints a row each time a
 * fixed number of sample frames has passed, then a whole-signal summary. addBlock feeds every
 * channel's samples into four Levels accumulators: the two interval ones are reset after each row,
 * and the two total ones are kept for the whole run. printInterval writes a row and moves
 * intervalStart up to samplesSeen. printHeading belongs before the first addBlock, and finish
 * after the last, so that a trailing partial interval still gets its row.
 */
#include "LevelReport.h"

#include <cmath>

void LevelReport::Levels::add (float sample) noexcept
{
    // Squares are summed in double so that long runs keep their precision; count adds one per
    // sample of every channel, not one per frame.
    sumOfSquares += (double) sample * (double) sample;
    peak = juce::jmax (peak, std::abs (sample));
    ++count;
}

double LevelReport::Levels::getRms() const noexcept
{
    // With no samples the RMS is 0, which formatDb prints as -inf.
    return count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
}

// intervalSamples is at least 1 frame; for example, 0.1 s at 48000 Hz rounds to 4800 frames.
LevelReport::LevelReport (std::ostream& stream, double rate, double intervalSeconds)
    : out (stream),
      sampleRate (rate),
      intervalSamples (juce::jmax ((juce::int64) 1, (juce::int64) std::llround (intervalSeconds * rate)))
{
}

juce::String LevelReport::formatDb (double gain)
{
    // The negated test also sends NaN to -inf; a gain of 0.5 gives 20·log10(0.5) ≈ -6.02, printed
    // as -6.0.
    if (! (gain > 0.0))
        return "-inf";

    return juce::String (20.0 * std::log10 (gain), 1);
}

void LevelReport::printHeading()
{
    out << "  time s    in RMS   in peak   out RMS  out peak  meter dB\n";
}

void LevelReport::addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            int numSamples, float meterDb)
{
    // Only the figure after the latest block is kept, so a row shows the meter as it stood after
    // the last block added.
    latestMeterDb = meterDb;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
        {
            const auto in = input.getSample (ch, i);
            const auto processed = output.getSample (ch, i);
            intervalIn.add (in);
            intervalOut.add (processed);
            totalIn.add (in);
            totalOut.add (processed);
        }

        // The counter rises once per frame, after all channels are added, so a row closes exactly
        // every intervalSamples frames, even when an interval ends in the middle of a block.
        if (++samplesSeen - intervalStart == intervalSamples)
            printInterval();
    }
}

void LevelReport::printInterval()
{
    // The first row seeds the range, so the initial zeros are never taken as a measured meter
    // figure.
    if (! haveMeterFigure)
    {
        lowestMeterDb = highestMeterDb = latestMeterDb;
        haveMeterFigure = true;
    }

    lowestMeterDb = juce::jmin (lowestMeterDb, latestMeterDb);
    highestMeterDb = juce::jmax (highestMeterDb, latestMeterDb);

    auto column = [] (const juce::String& text) { return text.paddedLeft (' ', 10); };

    out << juce::String ((double) samplesSeen / sampleRate, 3).paddedLeft (' ', 8)
        << column (formatDb (intervalIn.getRms()))
        << column (formatDb (intervalIn.peak))
        << column (formatDb (intervalOut.getRms()))
        << column (formatDb (intervalOut.peak))
        << column (juce::String (latestMeterDb, 1))
        << "\n";

    intervalIn = {};
    intervalOut = {};
    intervalStart = samplesSeen;
}

void LevelReport::finish()
{
    if (samplesSeen > intervalStart)
        printInterval();

    // The total accumulators are never reset, so these figures cover every sample of every
    // channel.
    out << "whole signal: input RMS " << formatDb (totalIn.getRms()) << " dBFS, peak " << formatDb (totalIn.peak)
        << " dBFS; output RMS " << formatDb (totalOut.getRms()) << " dBFS, peak " << formatDb (totalOut.peak) << " dBFS\n";

    // The range line appears only when at least one row was printed.
    if (haveMeterFigure)
        out << "meter figure: from " << juce::String (lowestMeterDb, 1) << " to " << juce::String (highestMeterDb, 1)
            << " dB (the neural stage's own gain, trim taken out; -3 means 3 dB of gain reduction)\n";

    out.flush();
}
