/*
 * Supplies the four-lane vector interface the LSTM kernel templates expect, on AArch64 NEON, and
 * compiles to nothing on other targets. Compares return all-ones or all-zero lanes held as floats,
 * which the bitwise operations and select then use as masks. The private bits and fromBits
 * reinterpret lanes between the float and integer views without converting values.
 */
#pragma once

#if defined(__ARM_NEON) && defined(__aarch64__)

#include <arm_neon.h>

namespace plumtide
{
    /** Four float lanes in AArch64 NEON registers (IEEE division, no flush to zero). */
    struct NeonVec4
    {
        static constexpr int width = 4;
        float32x4_t v;

        static NeonVec4 broadcast (float x) noexcept        { return { vdupq_n_f32 (x) }; }
        /* vld1q_f32 and vst1q_f32 need no alignment beyond that of a float. */
        static NeonVec4 load (const float* p) noexcept      { return { vld1q_f32 (p) }; }
        void store (float* p) const noexcept                { vst1q_f32 (p, v); }

        /** (bits + 127) << 23 of a value rounded by adding 1.5 * 2^23. */
        static NeonVec4 exponentFromRounded (NeonVec4 shifted) noexcept
        {
            /* This is the same exponent construction as the x86 types: for a rounded n from -126
               to 127, the result is 2^n. */
            const uint32x4_t bits = vaddq_u32 (vreinterpretq_u32_f32 (shifted.v), vdupq_n_u32 (127u));
            return { vreinterpretq_f32_u32 (vshlq_n_u32 (bits, 23)) };
        }

        friend NeonVec4 operator+ (NeonVec4 a, NeonVec4 b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
        friend NeonVec4 operator- (NeonVec4 a, NeonVec4 b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
        friend NeonVec4 operator* (NeonVec4 a, NeonVec4 b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
        friend NeonVec4 operator/ (NeonVec4 a, NeonVec4 b) noexcept { return { vdivq_f32 (a.v, b.v) }; }

        friend NeonVec4 bitAnd (NeonVec4 a, NeonVec4 b) noexcept    { return fromBits (vandq_u32 (bits (a), bits (b))); }
        friend NeonVec4 bitOr (NeonVec4 a, NeonVec4 b) noexcept     { return fromBits (vorrq_u32 (bits (a), bits (b))); }
        friend NeonVec4 bitXor (NeonVec4 a, NeonVec4 b) noexcept    { return fromBits (veorq_u32 (bits (a), bits (b))); }
        /* vbic computes its first operand and-not its second, so the swapped arguments give (~a) &
           b, the meaning of the x86 andnot forms. */
        friend NeonVec4 bitAndNot (NeonVec4 a, NeonVec4 b) noexcept { return fromBits (vbicq_u32 (bits (b), bits (a))); }

        friend NeonVec4 greaterOrEqual (NeonVec4 a, NeonVec4 b) noexcept { return fromBits (vcgeq_f32 (a.v, b.v)); }
        friend NeonVec4 lessOrEqual (NeonVec4 a, NeonVec4 b) noexcept    { return fromBits (vcleq_f32 (a.v, b.v)); }
        friend NeonVec4 less (NeonVec4 a, NeonVec4 b) noexcept           { return fromBits (vcltq_f32 (a.v, b.v)); }

        friend NeonVec4 select (NeonVec4 mask, NeonVec4 ifTrue, NeonVec4 ifFalse) noexcept
        {
            /* vbsl takes each bit from ifTrue where the mask bit is set and from ifFalse
               elsewhere, so whole-lane masks select whole lanes. */
            return { vbslq_f32 (bits (mask), ifTrue.v, ifFalse.v) };
        }

    private:
        static uint32x4_t bits (NeonVec4 a) noexcept        { return vreinterpretq_u32_f32 (a.v); }
        static NeonVec4 fromBits (uint32x4_t b) noexcept    { return { vreinterpretq_f32_u32 (b) }; }
    };
}

#endif
