// Compiled with -mavx: everything here must stay private to this file (types in
// an anonymous namespace, kernels instantiated only with them) so that no
// AVX-encoded copy of shared code reaches CPUs without AVX.
#include "LstmKernelAvx.h"

#if PLUMTIDE_HAS_AVX_KERNEL

#include "LstmKernel.h"

#include <immintrin.h>

namespace
{
    struct AvxVec8
    {
        static constexpr int width = 8;
        __m256 v;

        static AvxVec8 broadcast (float x) noexcept        { return { _mm256_set1_ps (x) }; }
        static AvxVec8 load (const float* p) noexcept      { return { _mm256_load_ps (p) }; }
        void store (float* p) const noexcept               { _mm256_store_ps (p, v); }

        /** AVX has no 256-bit integer adds: recover k + 127 exactly in float
            (both operands are integers in [2^23, 2^24)) and move it into the
            exponent field with an exact conversion.
        */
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

        friend AvxVec8 greaterOrEqual (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
        friend AvxVec8 lessOrEqual (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
        friend AvxVec8 less (AvxVec8 a, AvxVec8 b) noexcept           { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }

        friend AvxVec8 select (AvxVec8 mask, AvxVec8 ifTrue, AvxVec8 ifFalse) noexcept
        {
            return { _mm256_blendv_ps (ifFalse.v, ifTrue.v, mask.v) };
        }
    };

    /** Four lanes for the output layer, whose partial sums run over k mod 4. */
    struct AvxQuad
    {
        __m128 v;

        static AvxQuad broadcast (float x) noexcept        { return { _mm_set1_ps (x) }; }
        static AvxQuad load (const float* p) noexcept      { return { _mm_load_ps (p) }; }
        void store (float* p) const noexcept               { _mm_store_ps (p, v); }

        friend AvxQuad operator+ (AvxQuad a, AvxQuad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend AvxQuad operator* (AvxQuad a, AvxQuad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    };
}

namespace plumtide::avx_kernel
{
    void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        lstm_kernel::runPlain<AvxVec8, AvxQuad> (network, input, output, numSamples);
    }

    void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                         int numSamples, const ConditionRamp& ramp) noexcept
    {
        lstm_kernel::runConditioned<AvxVec8, AvxQuad> (network, input, output, numSamples, ramp);
    }
}

#endif
