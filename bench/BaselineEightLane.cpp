// Built with -mavx alone, as the engine's eight-lane kernel was: a fixed copy
// of that kernel for the benchmarks to measure against.
#include "BaselineEightLane.h"

#include <ApproxMath.h>

#include <immintrin.h>

namespace
{
    // Eight floats in one AVX register, with arithmetic, bitwise, comparison and blend operations
    // as operators and free functions; it is the vector type handed to approxSigmoid and
    // approxTanh below.
    struct AvxVec8
    {
        static constexpr int width = 8;
        __m256 v;

        static AvxVec8 broadcast (float x) noexcept        { return { _mm256_set1_ps (x) }; }
        // The aligned load and store need 32-byte aligned addresses: the Network arrays are
        // alignas (32), and v * 8 floats step 32 bytes at a time.
        static AvxVec8 load (const float* p) noexcept      { return { _mm256_load_ps (p) }; }
        void store (float* p) const noexcept               { _mm256_store_ps (p, v); }

        // Builds 2^n per lane from a value carrying roundingShift plus n. For example, shifted =
        // roundingShift + 3 gives biased 130, and 130 * 2^23 converted to integer bits reads back
        // as the float 8.
        static AvxVec8 exponentFromRounded (AvxVec8 shifted) noexcept
        {
            const __m256 biased = _mm256_sub_ps (shifted.v, _mm256_set1_ps (plumtide::approx::roundingShift - 127.0f));
            const __m256i bits = _mm256_cvtps_epi32 (_mm256_mul_ps (biased, _mm256_set1_ps (0x1p23f)));
            return { _mm256_castsi256_ps (bits) };
        }

        friend AvxVec8 operator+ (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        friend AvxVec8 operator- (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        friend AvxVec8 operator* (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        friend AvxVec8 operator/ (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }

        friend AvxVec8 bitAnd (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_and_ps (a.v, b.v) }; }
        friend AvxVec8 bitOr (AvxVec8 a, AvxVec8 b) noexcept     { return { _mm256_or_ps (a.v, b.v) }; }
        friend AvxVec8 bitXor (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_xor_ps (a.v, b.v) }; }
        friend AvxVec8 bitAndNot (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; }

        // The ordered compares give an all-zero mask in any lane holding NaN.
        friend AvxVec8 greaterOrEqual (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
        friend AvxVec8 lessOrEqual (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
        friend AvxVec8 less (AvxVec8 a, AvxVec8 b) noexcept           { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }

        // blendv takes ifTrue in lanes whose mask sign bit is set, ifFalse elsewhere.
        friend AvxVec8 select (AvxVec8 mask, AvxVec8 ifTrue, AvxVec8 ifFalse) noexcept
        {
            return { _mm256_blendv_ps (ifFalse.v, ifTrue.v, mask.v) };
        }
    };

    constexpr int hiddenSize = baseline_eight_lane::Network::hiddenSize;
    // 40 / 8 = 5 vectors per gate, so hiddenSize must stay a multiple of 8.
    constexpr int numVecs = hiddenSize / 8;

    /** Two gates' accumulators together, as the old kernel kept them. */
    PLUMTIDE_ALWAYS_INLINE void preActivations (const baseline_eight_lane::Network& n, int firstGate, float x,
                                                AvxVec8 (*z)[numVecs]) noexcept
    {
        AvxVec8 acc[2][numVecs];

        for (int g = 0; g < 2; ++g)
            for (int v = 0; v < numVecs; ++v)
                acc[g][v] = AvxVec8::broadcast (0.0f);

        // Each hidden value is broadcast once and scaled by row j of U, which is contiguous across
        // units k. The summation order (recurrent terms, then bias, then input) fixes the float
        // rounding.
        for (int j = 0; j < hiddenSize; ++j)
        {
            const AvxVec8 hj = AvxVec8::broadcast (n.h[j]);

            for (int g = 0; g < 2; ++g)
                for (int v = 0; v < numVecs; ++v)
                    acc[g][v] = acc[g][v] + AvxVec8::load (&n.U[firstGate + g][j][v * 8]) * hj;
        }

        const AvxVec8 x0 = AvxVec8::broadcast (x);

        // The parentheses keep that order: the recurrent sum plus bias first, then the input term.
        for (int g = 0; g < 2; ++g)
            for (int v = 0; v < numVecs; ++v)
                z[g][v] = (acc[g][v] + AvxVec8::load (&n.b[firstGate + g][v * 8]))
                          + AvxVec8::load (&n.W[firstGate + g][v * 8]) * x0;
    }
}

namespace baseline_eight_lane
{
    void runPlain (Network& n, const float* input, float* output, int numSamples) noexcept
    {
        namespace approx = plumtide::approx;

        // Samples run strictly in order, because h and c from one sample feed the next.
        for (int s = 0; s < numSamples; ++s)
        {
            const float x = input[s];
            AvxVec8 z[4][numVecs];
            preActivations (n, 0, x, z);
            // Passing z + 2 writes gates 2 and 3 into the last two rows of z.
            preActivations (n, 2, x, z + 2);

            for (int v = 0; v < numVecs; ++v)
            {
                // Rows follow the Network layout: forget, input, output, candidate.
                const AvxVec8 f = approx::approxSigmoid (z[0][v]);
                const AvxVec8 i = approx::approxSigmoid (z[1][v]);
                const AvxVec8 o = approx::approxSigmoid (z[2][v]);
                const AvxVec8 g = approx::approxTanh (z[3][v]);
                // The new cell state is stored before h is derived from it.
                const AvxVec8 c = g * i + f * AvxVec8::load (&n.c[v * 8]);
                c.store (&n.c[v * 8]);
                (approx::approxTanh (c) * o).store (&n.h[v * 8]);
            }

            __m128 sums = _mm_setzero_ps();

            // The output layer is a four-lane dot product: 40 / 4 = 10 steps, so hiddenSize must
            // be a multiple of 4.
            for (int k = 0; k < hiddenSize; k += 4)
                sums = _mm_add_ps (sums, _mm_mul_ps (_mm_load_ps (&n.h[k]), _mm_load_ps (&n.w[k])));

            alignas (16) float s4[4];
            _mm_store_ps (s4, sums);
            // The lanes are summed pairwise, then the bias d is added, then the input x itself, in
            // a fixed order.
            output[s] = (((s4[0] + s4[1]) + (s4[2] + s4[3])) + n.d) + x;
        }
    }
}
