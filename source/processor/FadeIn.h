#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Brings the network's output in gently after its state was restarted: one
    silent block (the recurrent state settles on real input), then two blocks
    ramping 0 -> 0.1 and 0.1 -> 0.2, then full level. Counted in blocks, so
    its duration follows the host's block size.
*/
class FadeIn
{
public:
    static constexpr int lengthInBlocks = 3;

    void restart() noexcept { blocksLeft = lengthInBlocks; }

    void apply (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        if (blocksLeft <= 0)
            return;

        if (blocksLeft >= lengthInBlocks)
            buffer.clear();
        else
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, numSamples, rampStep * (float) (lengthInBlocks - 1 - blocksLeft),
                                      rampStep * (float) (lengthInBlocks - blocksLeft));

        --blocksLeft;
    }

    int getBlocksLeft() const noexcept { return blocksLeft; }
    bool isActive() const noexcept { return blocksLeft > 0; }

private:
    static constexpr float rampStep = 0.1f;
    int blocksLeft = lengthInBlocks;
};
