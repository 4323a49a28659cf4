#pragma once

#include "HalfbandKernel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

/**
    Halves the rate of one stream with a linear-phase half-band FIR, computing
    only the outputs that are kept and skipping the zero taps.

    An output falls on the first input and on every second one after it, across
    calls, so a caller that counts inputs always knows how many a call yields.
    The inputs that fall on an output meet the 2K odd-offset taps; the others
    meet only the centre tap, so they are kept in a history of their own.

    The delay is 2K - 1 input samples. At most maxInputs samples per call.
*/
template <const auto& distinctTaps>
class HalfbandDecimator
{
public:
    static constexpr std::size_t numDistinct = std::tuple_size_v<std::decay_t<decltype (distinctTaps)>>;
    static constexpr int latency = static_cast<int> (2 * numDistinct - 1);
    static constexpr int maxInputs = 256;

    void reset() noexcept
    {
        onOutputs.fill (0.0f);
        between.fill (0.0f);
        outputDue = true;
    }

    /** Decimates `numInputs` (at most maxInputs) samples; returns the number of outputs written.
        `output` may overlap `input`: everything is read before anything is written. */
    int process (const float* input, int numInputs, float* output) noexcept
    {
        // Counting each stream on its own, output k takes the on-output inputs
        // k - 2K + 1 .. k and the in-between input k - K. Whether this call starts
        // on an output decides how far apart the two streams' counts are.
        const int betweenOffset = outputDue ? 0 : 1;
        int numOn = 0;
        int numBetween = 0;

        for (int i = 0; i < numInputs; ++i)
        {
            if (outputDue)
                onOutputs[onHistory + static_cast<std::size_t> (numOn++)] = input[i];
            else
                between[betweenHistory + static_cast<std::size_t> (numBetween++)] = input[i];

            outputDue = ! outputDue;
        }

        halfband::symmetricPhase (taps, onOutputs.data(), output, numOn);

        for (int j = 0; j < numOn; ++j)
            output[j] += 0.5f * between[static_cast<std::size_t> (j + betweenOffset)];

        // Keep the newest of each as the next call's history (moved down, so forwards).
        if (numOn > 0)
            std::copy_n (onOutputs.begin() + numOn, onHistory, onOutputs.begin());

        if (numBetween > 0)
            std::copy_n (between.begin() + numBetween, betweenHistory, between.begin());
        return numOn;
    }

private:
    static constexpr std::array<float, numDistinct> taps = halfband::scaled (distinctTaps, 1.0f);
    static constexpr std::size_t onHistory = 2 * numDistinct - 1;
    static constexpr std::size_t betweenHistory = numDistinct;
    static constexpr std::size_t maxPerPhase = (maxInputs + 1) / 2;

    // Each: the history, then this call's inputs.
    std::array<float, onHistory + maxPerPhase> onOutputs {};
    std::array<float, betweenHistory + maxPerPhase> between {};
    bool outputDue = true;
};
