#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

/** One run of a host-like sweep: blocks of the sizes a pattern picks, each
    filled and processed by the caller, and what the output looked like.
*/
struct BlockSizeSweep
{
    struct Pattern
    {
        const char* name;
        std::function<int (int prepared, std::mt19937& rng)> nextSize;
    };

    bool finite = true;
    float peak = 0.0f;
    double tailSquares = 0.0;
    int64_t tailCount = 0;

    double tailRms() const { return std::sqrt (tailSquares / (double) std::max<int64_t> (1, tailCount)); }

    /** Runs stereo blocks for at least minimumSeconds and past a model load's
        three fade-in blocks; the tail is the last 50 ms.
    */
    static BlockSizeSweep run (double sampleRate, int prepared, double minimumSeconds,
                               const Pattern& pattern, std::mt19937& rng,
                               const std::function<void (juce::AudioBuffer<float>&)>& fillAndProcess)
    {
        BlockSizeSweep result;
        const auto tailLength = (int64_t) (0.05 * sampleRate);
        const auto total = std::max ((int64_t) (minimumSeconds * sampleRate), 3 * (int64_t) prepared + tailLength);
        const auto tailStart = total - tailLength;
        juce::AudioBuffer<float> buffer (2, 2 * prepared + 3);

        for (int64_t done = 0; done < total;)
        {
            const auto size = pattern.nextSize (prepared, rng);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, size);
            fillAndProcess (block);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < size; ++i)
                {
                    const auto y = block.getSample (ch, i);
                    result.finite = result.finite && std::isfinite (y);
                    result.peak = std::max (result.peak, std::abs (y));

                    if (done + i >= tailStart)
                    {
                        result.tailSquares += (double) y * (double) y;
                        ++result.tailCount;
                    }
                }
            }

            done += size;
        }

        return result;
    }
};
