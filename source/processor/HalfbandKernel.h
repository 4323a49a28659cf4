#pragma once

#include <array>
#include <cstddef>

/**
    The arithmetic shared by the half-band decimator and interpolator.

    A half-band filter of length 4K - 1 has 1/2 at its centre, zeros at every
    other even offset from it and K distinct taps at the odd offsets 1, 3, 5...
    Split into its two phases, one phase is the 2K odd-offset taps (symmetric,
    so K multiplications) and the other a plain delay times 1/2.
*/
namespace halfband
{
    /** The K distinct taps times `scale` (2 for an interpolator: zero stuffing halves the gain). */
    template <std::size_t numDistinct>
    constexpr std::array<float, numDistinct> scaled (const std::array<float, numDistinct>& distinct, float scale) noexcept
    {
        std::array<float, numDistinct> taps {};

        for (std::size_t i = 0; i < numDistinct; ++i)
            taps[i] = scale * distinct[i];

        return taps;
    }

    /** The odd-offset phase for `count` consecutive outputs: output j is over
        samples[j .. j + 2K), oldest first, with the two samples that share a tap
        added before the multiplication.

        Passes over all the outputs, a few taps at a time: the compiler vectorises
        them across outputs, without reordering anything. Every output adds its K
        terms to 0.0f in the same order, so it comes out the same however a
        caller splits its blocks. `out` must not overlap `samples`. */
    template <std::size_t numDistinct>
    inline void symmetricPhase (const std::array<float, numDistinct>& taps, const float* samples, float* out,
                                int count) noexcept
    {
        const auto n = static_cast<std::size_t> (count);

        for (std::size_t j = 0; j < n; ++j)
            out[j] = 0.0f;

        // Four taps per pass over the outputs: the running sum stays in a register
        // for four additions, still added in the order of the taps.
        std::size_t i = 0;

        for (; i + 4 <= numDistinct; i += 4)
        {
            const float t0 = taps[i], t1 = taps[i + 1], t2 = taps[i + 2], t3 = taps[i + 3];
            // Tap i (offset 2i + 1 from the centre) meets the samples just after and just before it.
            const float* a0 = samples + numDistinct + i;
            const float* b0 = samples + numDistinct - 1 - i;
            const float* a1 = a0 + 1;
            const float* b1 = b0 - 1;
            const float* a2 = a0 + 2;
            const float* b2 = b0 - 2;
            const float* a3 = a0 + 3;
            const float* b3 = b0 - 3;

            for (std::size_t j = 0; j < n; ++j)
            {
                float sum = out[j];
                sum += t0 * (a0[j] + b0[j]);
                sum += t1 * (a1[j] + b1[j]);
                sum += t2 * (a2[j] + b2[j]);
                sum += t3 * (a3[j] + b3[j]);
                out[j] = sum;
            }
        }

        for (; i < numDistinct; ++i)
        {
            const float tap = taps[i];
            const float* after = samples + numDistinct + i;
            const float* before = samples + numDistinct - 1 - i;

            for (std::size_t j = 0; j < n; ++j)
                out[j] += tap * (after[j] + before[j]);
        }
    }
} // namespace halfband
