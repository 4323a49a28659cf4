// Compiled with -mavx512f (contraction off, so no fused multiply-add although
// the instruction set has it): everything here must stay private to this file
// (types in an anonymous namespace, kernels instantiated only with them) so
// that no AVX-512-encoded copy of shared code reaches CPUs without it.
#include "LstmKernelAvx512.h"

#if PLUMTIDE_HAS_X86_KERNELS

#include "LstmKernel.h"

// GCC 12's AVX-512 intrinsics make their "undefined" vectors by
// initialising a variable from itself, which -Wuninitialized reports at every
// inlined use; nothing of ours is left uninitialised by this.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

namespace
{
    /** A lane mask in a mask register: what AVX-512 compares produce. */
    struct Mask16
    {
        __mmask16 bits;
    };

    struct Vec16
    {
        static constexpr int width = 16;
        __m512 v;

        static Vec16 broadcast (float x) noexcept        { return { _mm512_set1_ps (x) }; }
        static Vec16 load (const float* p) noexcept      { return { _mm512_load_ps (p) }; }
        void store (float* p) const noexcept             { _mm512_store_ps (p, v); }

        /** (bits + 127) << 23 of a value rounded by adding 1.5 * 2^23. */
        static Vec16 exponentFromRounded (Vec16 shifted) noexcept
        {
            const __m512i bits = _mm512_add_epi32 (_mm512_castps_si512 (shifted.v), _mm512_set1_epi32 (127));
            return { _mm512_castsi512_ps (_mm512_slli_epi32 (bits, 23)) };
        }

        friend Vec16 operator+ (Vec16 a, Vec16 b) noexcept { return { _mm512_add_ps (a.v, b.v) }; }
        friend Vec16 operator- (Vec16 a, Vec16 b) noexcept { return { _mm512_sub_ps (a.v, b.v) }; }
        friend Vec16 operator* (Vec16 a, Vec16 b) noexcept { return { _mm512_mul_ps (a.v, b.v) }; }
        friend Vec16 operator/ (Vec16 a, Vec16 b) noexcept { return { _mm512_div_ps (a.v, b.v) }; }

        // AVX-512F has the bitwise operations on integer lanes only (the float
        // forms need DQ); the bits are the same.
        friend Vec16 bitAnd (Vec16 a, Vec16 b) noexcept    { return fromInt (_mm512_and_si512 (toInt (a), toInt (b))); }
        friend Vec16 bitOr (Vec16 a, Vec16 b) noexcept     { return fromInt (_mm512_or_si512 (toInt (a), toInt (b))); }
        friend Vec16 bitXor (Vec16 a, Vec16 b) noexcept    { return fromInt (_mm512_xor_si512 (toInt (a), toInt (b))); }
        friend Vec16 bitAndNot (Vec16 a, Vec16 b) noexcept { return fromInt (_mm512_andnot_si512 (toInt (a), toInt (b))); }

        friend Mask16 greaterOrEqual (Vec16 a, Vec16 b) noexcept { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_GE_OQ) }; }
        friend Mask16 lessOrEqual (Vec16 a, Vec16 b) noexcept    { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_LE_OQ) }; }
        friend Mask16 less (Vec16 a, Vec16 b) noexcept           { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_LT_OQ) }; }

        friend Vec16 select (Mask16 mask, Vec16 ifTrue, Vec16 ifFalse) noexcept
        {
            return { _mm512_mask_blend_ps (mask.bits, ifFalse.v, ifTrue.v) };
        }

        /** Lanes 8-15 of lo, then lanes 0-7 of hi: sixteen rows starting eight
            rows into lo.
        */
        static Vec16 fromEightOn (Vec16 lo, Vec16 hi) noexcept
        {
            return fromInt (_mm512_alignr_epi32 (toInt (hi), toInt (lo), 8));
        }

    private:
        static __m512i toInt (Vec16 a) noexcept    { return _mm512_castps_si512 (a.v); }
        static Vec16 fromInt (__m512i a) noexcept  { return { _mm512_castsi512_ps (a) }; }
    };

    /** Eight lanes, for the last eight units (40 = 16 + 16 + 8). */
    struct Vec8
    {
        static constexpr int width = 8;
        __m256 v;

        static Vec8 broadcast (float x) noexcept        { return { _mm256_set1_ps (x) }; }
        static Vec8 load (const float* p) noexcept      { return { _mm256_load_ps (p) }; }
        void store (float* p) const noexcept            { _mm256_store_ps (p, v); }

        static Vec8 low (Vec16 a) noexcept  { return { _mm512_castps512_ps256 (a.v) }; }
        static Vec8 high (Vec16 a) noexcept { return { _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (a.v), 1)) }; }

        static Vec8 exponentFromRounded (Vec8 shifted) noexcept
        {
            const __m256i bits = _mm256_add_epi32 (_mm256_castps_si256 (shifted.v), _mm256_set1_epi32 (127));
            return { _mm256_castsi256_ps (_mm256_slli_epi32 (bits, 23)) };
        }

        friend Vec8 operator+ (Vec8 a, Vec8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        friend Vec8 operator- (Vec8 a, Vec8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        friend Vec8 operator* (Vec8 a, Vec8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        friend Vec8 operator/ (Vec8 a, Vec8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }

        friend Vec8 bitAnd (Vec8 a, Vec8 b) noexcept    { return { _mm256_and_ps (a.v, b.v) }; }
        friend Vec8 bitOr (Vec8 a, Vec8 b) noexcept     { return { _mm256_or_ps (a.v, b.v) }; }
        friend Vec8 bitXor (Vec8 a, Vec8 b) noexcept    { return { _mm256_xor_ps (a.v, b.v) }; }
        friend Vec8 bitAndNot (Vec8 a, Vec8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; }

        friend Vec8 greaterOrEqual (Vec8 a, Vec8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
        friend Vec8 lessOrEqual (Vec8 a, Vec8 b) noexcept    { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
        friend Vec8 less (Vec8 a, Vec8 b) noexcept           { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }

        friend Vec8 select (Vec8 mask, Vec8 ifTrue, Vec8 ifFalse) noexcept
        {
            return { _mm256_blendv_ps (ifFalse.v, ifTrue.v, mask.v) };
        }
    };

    struct Quad
    {
        __m128 v;

        static Quad broadcast (float x) noexcept        { return { _mm_set1_ps (x) }; }
        static Quad load (const float* p) noexcept      { return { _mm_load_ps (p) }; }
        void store (float* p) const noexcept            { _mm_store_ps (p, v); }

        friend Quad operator+ (Quad a, Quad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend Quad operator* (Quad a, Quad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    };

    /**
        One time step in two halves (see lstm_kernel::Step). 40 units do not
        divide into sixteen lanes, so the 160 gate rows (forget 0-39, input
        40-79, output 80-119, candidate 120-159) are ten vectors whose
        boundaries fall inside gate blocks; the nonlinearities run on vectors
        rebuilt to hold one gate's units 0-15, 16-31, and 32-39 in eight lanes.
    */
    template <int numInputs>
    struct Step16
    {
        using Parameters = typename plumtide::LstmNetwork<numInputs>::Parameters;
        using State = typename plumtide::LstmNetwork<numInputs>::State;

        struct PreActivations
        {
            Vec16 z[10];
        };

        static PLUMTIDE_ALWAYS_INLINE void begin (const Parameters& p, const State& s, const float* x,
                                                  PreActivations& pre) noexcept
        {
            // All ten accumulators in registers at once (32 are available).
            plumtide::lstm_kernel::computeAllPreActivations<Vec16, numInputs, 10> (p, s.h, x, pre.z);
        }

        template <typename>
        static PLUMTIDE_ALWAYS_INLINE float finish (const Parameters& p, State& s, const PreActivations& pre) noexcept
        {
            namespace approx = plumtide::approx;
            const Vec16* z = pre.z;

            // Sigmoids: forget units 0-31 (z0, z1), input 0-31 (rows 40-71),
            // output 0-31 (z5, z6), the tails of input and forget together
            // (rows 72-79 then 32-39) and of output (rows 112-119 in z7).
            const Vec16 f0 = approx::approxSigmoid (z[0]);
            const Vec16 f1 = approx::approxSigmoid (z[1]);
            const Vec16 i0 = approx::approxSigmoid (Vec16::fromEightOn (z[2], z[3]));
            const Vec16 i1 = approx::approxSigmoid (Vec16::fromEightOn (z[3], z[4]));
            const Vec16 o0 = approx::approxSigmoid (z[5]);
            const Vec16 o1 = approx::approxSigmoid (z[6]);
            const Vec16 inputForgetTail = approx::approxSigmoid (Vec16::fromEightOn (z[4], z[2]));
            const Vec16 outputTail = approx::approxSigmoid (z[7]);

            // Candidate rows 120-135, 136-151 and 152-159.
            const Vec16 g0 = approx::approxTanh (Vec16::fromEightOn (z[7], z[8]));
            const Vec16 g1 = approx::approxTanh (Vec16::fromEightOn (z[8], z[9]));
            const Vec8 g2 = approx::approxTanh (Vec8::high (z[9]));

            const Vec16 c0 = g0 * i0 + f0 * Vec16::load (s.c);
            const Vec16 c1 = g1 * i1 + f1 * Vec16::load (s.c + 16);
            const Vec8 c2 = g2 * Vec8::low (inputForgetTail) + Vec8::high (inputForgetTail) * Vec8::load (s.c + 32);

            c0.store (s.c);
            c1.store (s.c + 16);
            c2.store (s.c + 32);

            (approx::approxTanh (c0) * o0).store (s.h);
            (approx::approxTanh (c1) * o1).store (s.h + 16);
            (approx::approxTanh (c2) * Vec8::low (outputTail)).store (s.h + 32);

            return plumtide::lstm_kernel::outputLayer<Quad, numInputs> (p, s);
        }
    };
}

namespace plumtide::avx512_kernel
{
    void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        lstm_kernel::runPlainWith<Step16<1>, Quad> (network, input, output, numSamples);
    }

    void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                         int numSamples, const ConditionRamp& ramp) noexcept
    {
        lstm_kernel::runConditionedWith<Step16<2>, Quad> (network, input, output, numSamples, ramp);
    }

    void runPair (const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                  const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                  float* left, float* right, int numSamples) noexcept
    {
        lstm_kernel::runPairWith<Step16<1>, Quad> (leftParameters, leftState, rightParameters, rightState,
                                                   left, right, numSamples);
    }

    void evaluateNonlinearities (const float* z, float* sigmoid, float* tanhOut, int numValues) noexcept
    {
        for (int n = 0; n + Vec16::width <= numValues; n += Vec16::width)
        {
            const auto v = Vec16 { _mm512_loadu_ps (z + n) };
            _mm512_storeu_ps (sigmoid + n, approx::approxSigmoid (v).v);
            _mm512_storeu_ps (tanhOut + n, approx::approxTanh (v).v);
        }
    }

    void evaluateTailTanh (const float* z, float* tanhOut, int numValues) noexcept
    {
        for (int n = 0; n + Vec8::width <= numValues; n += Vec8::width)
            _mm256_storeu_ps (tanhOut + n, approx::approxTanh (Vec8 { _mm256_loadu_ps (z + n) }).v);
    }
}

#endif
