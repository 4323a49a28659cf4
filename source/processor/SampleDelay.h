#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A fixed delay of a few channels, in whole samples: keeps the dry path and
    the make-up gain in step with a wet path that the rate conversion around
    the network delays. A delay of 0 passes everything through untouched.
*/
class SampleDelay
{
public:
    /** Sizes the lines (message thread) and clears them. */
    void prepare (int numChannels, int delayInSamples)
    {
        delay = juce::jmax (0, delayInSamples);
        lines.setSize (numChannels, juce::jmax (1, delay));
        reset();
    }

    void reset() noexcept
    {
        lines.clear();
        position = 0;
    }

    int getDelay() const noexcept { return delay; }

    /** Delays the first numSamples of the given channels of buffer in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (delay == 0 || numSamples <= 0)
            return;

        const auto used = juce::jmin (numChannels, lines.getNumChannels());
        int endPosition = position;

        for (int ch = 0; ch < used; ++ch)
        {
            auto* line = lines.getWritePointer (ch);
            auto* samples = channels[ch];
            int p = position;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto delayed = line[p];
                line[p] = samples[i];
                samples[i] = delayed;

                if (++p == delay)
                    p = 0;
            }

            endPosition = p;
        }

        position = endPosition;
    }

private:
    juce::AudioBuffer<float> lines;
    int delay = 0;
    int position = 0;
};
