#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A gain that moves to a new value in a straight line across one block and
    then holds it: the drive and the trim of the chain. Unlike a timed ramp it
    reaches its target by the end of the block whatever the block size.
*/
class BlockRamp
{
public:
    explicit BlockRamp (float initialValue) noexcept : last (initialValue) {}

    /** Multiplies the first numSamples of every channel by factor x value, ramping
        from the previous value when it changed.
    */
    void apply (juce::AudioBuffer<float>& buffer, int numSamples, float target, float factor) noexcept
    {
        const auto gain = target * factor;

        if (target == last)
            buffer.applyGain (0, numSamples, gain);
        else
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, numSamples, last * factor, gain);

        last = target;
    }

    float getLastValue() const noexcept { return last; }

private:
    float last;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockRamp)
};
