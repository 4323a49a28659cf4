#pragma once

#include "HalfbandKernel.h"
#include "SampleHistory.h"

#include <array>
#include <cstddef>
#include <type_traits>

/**
    Halves the rate of one stream with a linear-phase half-band FIR, computing
    only the outputs that are kept and skipping the zero taps.

    An output is produced on the first input and on every second one after it,
    so a caller that counts inputs always knows which call yields one. With the
    centre at an odd offset, the even inputs meet the 2K odd-offset taps and the
    odd inputs only the centre tap.

    The delay is 2K - 1 input samples.
*/
template <const auto& distinctTaps>
class HalfbandDecimator
{
public:
    static constexpr std::size_t numDistinct = std::tuple_size_v<std::decay_t<decltype (distinctTaps)>>;
    static constexpr int latency = static_cast<int> (2 * numDistinct - 1);

    void reset() noexcept
    {
        evenInputs.clear();
        oddInputs.clear();
        outputDue = true;
    }

    /** Takes one input sample; returns true, with `output` set, on every second call. */
    bool process (float input, float& output) noexcept
    {
        if (outputDue)
        {
            evenInputs.push (input);
            // The centre tap sees the odd input K - 1 before the newest one.
            output = halfband::dot (taps, evenInputs.window()) + 0.5f * oddInputs.window()[0];
            outputDue = false;
            return true;
        }

        oddInputs.push (input);
        outputDue = true;
        return false;
    }

private:
    static constexpr std::array<float, 2 * numDistinct> taps = halfband::phaseTaps (distinctTaps, 1.0f);

    SampleHistory<2 * numDistinct> evenInputs;
    SampleHistory<numDistinct> oddInputs;
    bool outputDue = true;
};
