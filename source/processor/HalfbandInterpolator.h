#pragma once

#include "HalfbandKernel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

/**
    Doubles the rate of one stream with a linear-phase half-band FIR (zero
    stuffing, gain 2), computing each output from its own phase only.

    The first output and every second one after it, across calls, take a new
    input and the 2K odd-offset taps; the others are the input from K - 1
    inputs ago, exactly (the centre tap times the gain is 1).

    The delay is 2K - 1 output samples. At most maxOutputs samples per call.
*/
template <const auto& distinctTaps>
class HalfbandInterpolator
{
public:
    static constexpr std::size_t numDistinct = std::tuple_size_v<std::decay_t<decltype (distinctTaps)>>;
    static constexpr int latency = static_cast<int> (2 * numDistinct - 1);
    static constexpr int maxOutputs = 256;

    void reset() noexcept
    {
        inputs.fill (0.0f);
        inputDue = true;
    }

    /** How many inputs the next `numOutputs` outputs take. */
    int inputsFor (int numOutputs) const noexcept { return inputDue ? (numOutputs + 1) / 2 : numOutputs / 2; }

    /** Writes `numOutputs` (at most maxOutputs) samples from the inputsFor (numOutputs)
        samples at `input`; returns that number. */
    int process (const float* input, float* output, int numOutputs) noexcept
    {
        const int numInputs = inputsFor (numOutputs);
        std::copy_n (input, numInputs, inputs.begin() + history);
        halfband::symmetricPhase (taps, inputs.data(), filtered.data(), numInputs);

        // The output after new input j is the input K - 1 before it, at K + j in
        // the buffer (j = -1: after the previous call's last input).
        int taken = 0;

        for (int i = 0; i < numOutputs; ++i)
        {
            output[i] = inputDue ? filtered[static_cast<std::size_t> (taken++)]
                                 : inputs[numDistinct - 1 + static_cast<std::size_t> (taken)];
            inputDue = ! inputDue;
        }

        // Keep the newest as the next call's history (moved down, so forwards).
        if (numInputs > 0)
            std::copy_n (inputs.begin() + numInputs, history, inputs.begin());
        return numInputs;
    }

private:
    static constexpr std::array<float, numDistinct> taps = halfband::scaled (distinctTaps, 2.0f);
    static constexpr std::size_t history = 2 * numDistinct - 1;
    static constexpr std::size_t maxInputs = (maxOutputs + 1) / 2;

    // The history, then this call's inputs.
    std::array<float, history + maxInputs> inputs {};
    std::array<float, maxInputs> filtered {};
    bool inputDue = true;
};
