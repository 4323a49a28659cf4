// Compiled with -mavx2 (and no -mfma): everything here must stay private to
// this file (types in an anonymous namespace, kernels instantiated only with
// them) so that no AVX2-encoded copy of shared code reaches CPUs without it.
#include "LstmKernelAvx.h"

#if PLUMTIDE_HAS_X86_KERNELS

#include "LstmKernel.h"

#include <immintrin.h>

namespace
{
    // Eight float lanes in one AVX register. This is the lane type the shared kernel templates are
    // instantiated with here, and each operation maps to one intrinsic over all eight lanes.
    struct AvxVec8
    {
        // Lanes per vector. evaluateNonlinearities advances by this many values per pass.
        static constexpr int width = 8;
        __m256 v;

        static AvxVec8 broadcast (float x) noexcept        { return { _mm256_set1_ps (x) }; }
        // These are aligned forms, so p must be 32-byte aligned, which the 64-byte aligned network
        // rows satisfy. Buffers of unknown alignment go through _mm256_loadu_ps instead, as in
        // evaluateNonlinearities.
        static AvxVec8 load (const float* p) noexcept      { return { _mm256_load_ps (p) }; }
        void store (float* p) const noexcept               { _mm256_store_ps (p, v); }

        /** (bits + 127) << 23 of a value rounded by adding 1.5 * 2^23. */
        static AvxVec8 exponentFromRounded (AvxVec8 shifted) noexcept
        {
            // The rounded integer n sits in the low mantissa bits of shifted. Adding the bias 127
            // and shifting left by 23 moves it into the exponent field and drops the upper bits,
            // giving 2^n for n from -126 to 127. For n = 3, 3 + 127 = 130 becomes the exponent,
            // which is 8.0f.
            const __m256i bits = _mm256_add_epi32 (_mm256_castps_si256 (shifted.v), _mm256_set1_epi32 (127));
            return { _mm256_castsi256_ps (_mm256_slli_epi32 (bits, 23)) };
        }

        friend AvxVec8 operator+ (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        friend AvxVec8 operator- (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        friend AvxVec8 operator* (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        friend AvxVec8 operator/ (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }

        friend AvxVec8 bitAnd (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_and_ps (a.v, b.v) }; }
        friend AvxVec8 bitOr (AvxVec8 a, AvxVec8 b) noexcept     { return { _mm256_or_ps (a.v, b.v) }; }
        friend AvxVec8 bitXor (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_xor_ps (a.v, b.v) }; }
        // Computes (~a) & b: the first operand is the one complemented, as with the instruction.
        friend AvxVec8 bitAndNot (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; }

        // Ordered, non-signalling compares. A lane holding NaN compares false and gives an
        // all-zero mask lane, while true lanes are all ones.
        friend AvxVec8 greaterOrEqual (AvxVec8 a, AvxVec8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
        friend AvxVec8 lessOrEqual (AvxVec8 a, AvxVec8 b) noexcept    { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
        friend AvxVec8 less (AvxVec8 a, AvxVec8 b) noexcept           { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }

        /** vblendvps. Built for AVX alone, GCC 12 turned this into per-lane
            branches; AVX2 keeps it one instruction.
        */
        friend AvxVec8 select (AvxVec8 mask, AvxVec8 ifTrue, AvxVec8 ifFalse) noexcept
        {
            // blendv takes each lane's choice from the mask's sign bit, so the all-ones or
            // all-zero compare lanes pick ifTrue or ifFalse whole. ifFalse is the intrinsic's
            // first operand.
            return { _mm256_blendv_ps (ifFalse.v, ifTrue.v, mask.v) };
        }
    };

    /** Four lanes for the output layer, whose partial sums run over k mod 4. */
    struct AvxQuad
    {
        // Four lanes in an SSE register with only the loads, stores, additions and multiplications
        // the output layer uses. It has no width member and no compares.
        __m128 v;

        static AvxQuad broadcast (float x) noexcept        { return { _mm_set1_ps (x) }; }
        static AvxQuad load (const float* p) noexcept      { return { _mm_load_ps (p) }; }
        void store (float* p) const noexcept               { _mm_store_ps (p, v); }

        friend AvxQuad operator+ (AvxQuad a, AvxQuad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend AvxQuad operator* (AvxQuad a, AvxQuad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    };
}

namespace plumtide::avx2_kernel
{
    // Each entry point instantiates the shared template with this file's lane types, so the
    // AVX2-encoded code exists only in this translation unit.
    void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        lstm_kernel::runPlain<AvxVec8, AvxQuad> (network, input, output, numSamples);
    }

    void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                         int numSamples, const ConditionRamp& ramp) noexcept
    {
        lstm_kernel::runConditioned<AvxVec8, AvxQuad> (network, input, output, numSamples, ramp);
    }

    void runPair (const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                  const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                  float* left, float* right, int numSamples) noexcept
    {
        lstm_kernel::runPair<AvxVec8, AvxQuad> (leftParameters, leftState, rightParameters, rightState,
                                                              left, right, numSamples);
    }

    void evaluateNonlinearities (const float* z, float* sigmoid, float* tanh, int numValues) noexcept
    {
        // Only whole groups of eight are evaluated: a count of 20 writes values 0-15 and leaves
        // 16-19 untouched, and zero or a negative count writes nothing. Unaligned loads and stores
        // accept any buffer.
        for (int n = 0; n + AvxVec8::width <= numValues; n += AvxVec8::width)
        {
            const auto v = AvxVec8 { _mm256_loadu_ps (z + n) };
            _mm256_storeu_ps (sigmoid + n, approx::approxSigmoid (v).v);
            _mm256_storeu_ps (tanh + n, approx::approxTanh (v).v);
        }
    }
}

#endif
