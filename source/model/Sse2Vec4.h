/*
 * Provides the four-lane vector type on SSE2, built only where the compiler targets SSE2 or x64.
 * Each member maps to a single intrinsic or a short sequence, and the set matches ScalarVec's
 * exactly, so the same engine code compiles against either type.
 */
#pragma once

#if defined(__SSE2__) || defined(_M_X64)

#include <emmintrin.h>

namespace plumtide
{
    /** Four float lanes in SSE2 registers (every x86-64 CPU has them). */
    struct Sse2Vec4
    {
        static constexpr int width = 4;
        __m128 v;

        static Sse2Vec4 broadcast (float x) noexcept        { return { _mm_set1_ps (x) }; }
        /* _mm_load_ps and _mm_store_ps require p to be 16-byte aligned, and a misaligned address
           faults. */
        static Sse2Vec4 load (const float* p) noexcept      { return { _mm_load_ps (p) }; }
        void store (float* p) const noexcept                { _mm_store_ps (p, v); }

        /** (bits + 127) << 23 of a value rounded by adding 1.5 * 2^23. */
        static Sse2Vec4 exponentFromRounded (Sse2Vec4 shifted) noexcept
        {
            /* Integer addition on the reinterpreted bits, not a float add. This matches
               ScalarVec's bit-level arithmetic lane for lane. */
            const __m128i bits = _mm_add_epi32 (_mm_castps_si128 (shifted.v), _mm_set1_epi32 (127));
            return { _mm_castsi128_ps (_mm_slli_epi32 (bits, 23)) };
        }

        friend Sse2Vec4 operator+ (Sse2Vec4 a, Sse2Vec4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend Sse2Vec4 operator- (Sse2Vec4 a, Sse2Vec4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        friend Sse2Vec4 operator* (Sse2Vec4 a, Sse2Vec4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        friend Sse2Vec4 operator/ (Sse2Vec4 a, Sse2Vec4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

        friend Sse2Vec4 bitAnd (Sse2Vec4 a, Sse2Vec4 b) noexcept    { return { _mm_and_ps (a.v, b.v) }; }
        friend Sse2Vec4 bitOr (Sse2Vec4 a, Sse2Vec4 b) noexcept     { return { _mm_or_ps (a.v, b.v) }; }
        friend Sse2Vec4 bitXor (Sse2Vec4 a, Sse2Vec4 b) noexcept    { return { _mm_xor_ps (a.v, b.v) }; }
        /* Inverts the first operand: the result is ~a & b. */
        friend Sse2Vec4 bitAndNot (Sse2Vec4 a, Sse2Vec4 b) noexcept { return { _mm_andnot_ps (a.v, b.v) }; }

        /* NaN operands compare false and give a zero mask, as in ScalarVec. */
        friend Sse2Vec4 greaterOrEqual (Sse2Vec4 a, Sse2Vec4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
        friend Sse2Vec4 lessOrEqual (Sse2Vec4 a, Sse2Vec4 b) noexcept    { return { _mm_cmple_ps (a.v, b.v) }; }
        friend Sse2Vec4 less (Sse2Vec4 a, Sse2Vec4 b) noexcept           { return { _mm_cmplt_ps (a.v, b.v) }; }

        friend Sse2Vec4 select (Sse2Vec4 mask, Sse2Vec4 ifTrue, Sse2Vec4 ifFalse) noexcept
        {
            return { _mm_or_ps (_mm_and_ps (mask.v, ifTrue.v), _mm_andnot_ps (mask.v, ifFalse.v)) };
        }
    };
}

#endif
