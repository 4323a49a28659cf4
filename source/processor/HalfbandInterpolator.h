#pragma once

#include "HalfbandKernel.h"
#include "SampleHistory.h"

#include <array>
#include <cstddef>
#include <type_traits>

/**
    Doubles the rate of one stream with a linear-phase half-band FIR (zero
    stuffing, gain 2), computing each output from its own phase only.

    Every second output, starting with the first, takes a new input; the others
    are an input from K - 1 inputs ago, exactly (the centre tap times the gain
    is 1). The delay is 2K - 1 output samples.
*/
template <const auto& distinctTaps>
class HalfbandInterpolator
{
public:
    static constexpr std::size_t numDistinct = std::tuple_size_v<std::decay_t<decltype (distinctTaps)>>;
    static constexpr int latency = static_cast<int> (2 * numDistinct - 1);

    void reset() noexcept
    {
        inputs.clear();
        inputDue = true;
    }

    /** True when the next output needs a new input: call processWithInput() then, process() otherwise. */
    bool needsInput() const noexcept { return inputDue; }

    float processWithInput (float input) noexcept
    {
        inputs.push (input);
        inputDue = false;
        return halfband::dot (taps, inputs.window());
    }

    float process() noexcept
    {
        inputDue = true;
        return inputs.window()[numDistinct];
    }

private:
    static constexpr std::array<float, 2 * numDistinct> taps = halfband::phaseTaps (distinctTaps, 2.0f);

    SampleHistory<2 * numDistinct> inputs;
    bool inputDue = true;
};
