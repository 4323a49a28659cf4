#pragma once

#include <array>
#include <cstddef>

/**
    The arithmetic shared by the half-band decimator and interpolator.

    A half-band filter of length 4K - 1 has 1/2 at its centre, zeros at every
    other even offset from it and K distinct taps at the odd offsets 1, 3, 5...
    Split into two phases, one phase is the 2K odd-offset taps (symmetric) and
    the other a plain delay times 1/2, so only the first costs multiplications.
*/
namespace halfband
{
    /** The 2K odd-offset taps in order, from the K distinct ones (offset 1 first), times `scale`. */
    template <std::size_t numDistinct>
    constexpr std::array<float, 2 * numDistinct> phaseTaps (const std::array<float, numDistinct>& distinct,
                                                           float scale) noexcept
    {
        std::array<float, 2 * numDistinct> taps {};

        for (std::size_t i = 0; i < numDistinct; ++i)
        {
            taps[numDistinct + i] = scale * distinct[i];
            taps[numDistinct - 1 - i] = scale * distinct[i];
        }

        return taps;
    }

    /** Eight running sums so that the compiler can keep them in vector registers
        (a single sum would serialise every addition); the order of the additions
        is fixed, so the result does not depend on how the caller splits blocks. */
    template <std::size_t length>
    inline float dot (const std::array<float, length>& taps, const float* samples) noexcept
    {
        constexpr std::size_t lanes = 8;
        float sums[lanes] {};
        std::size_t i = 0;

        for (; i + lanes <= length; i += lanes)
            for (std::size_t lane = 0; lane < lanes; ++lane)
                sums[lane] += taps[i + lane] * samples[i + lane];

        for (std::size_t lane = 0; i < length; ++i, ++lane)
            sums[lane] += taps[i] * samples[i];

        for (std::size_t width = lanes / 2; width > 0; width /= 2)
            for (std::size_t lane = 0; lane < width; ++lane)
                sums[lane] += sums[lane + width];

        return sums[0];
    }
} // namespace halfband
