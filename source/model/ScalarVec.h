/*
 * Provides N float lanes as plain arrays, with the same operation set as the SIMD lane types: load
 * and store, arithmetic, bitwise logic, comparisons producing masks, and a mask-driven select.
 * Each operation loops lane by lane through one of four helpers. zip applies float arithmetic,
 * zipBits and map apply integer operations to the raw bit patterns, and compare turns a boolean
 * into an all-ones or all-zero lane. Because code written against one of these types uses only
 * this interface, it can be instantiated with any of them.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace plumtide
{
    /**
        N float lanes in plain C++: the portable fallback of the engine's vector
        code and, with N = 1, the scalar form of the nonlinearities. Each lane
        performs exactly the operation a SIMD lane would.
    */
    template <int N>
    struct ScalarVec
    {
        static constexpr int width = N;
        /* N must be positive to give a valid array bound. Unlike the SIMD types, the lanes carry
           no alignment requirement. */
        float lane[static_cast<unsigned> (N)];

        static ScalarVec broadcast (float x) noexcept
        {
            ScalarVec r;
            for (int i = 0; i < N; ++i)
                r.lane[i] = x;
            return r;
        }

        /* Reads N consecutive floats from p. Any alignment is accepted, though callers shared with
           the SIMD types must still meet their stricter rule. */
        static ScalarVec load (const float* p) noexcept
        {
            ScalarVec r;
            for (int i = 0; i < N; ++i)
                r.lane[i] = p[i];
            return r;
        }

        void store (float* p) const noexcept
        {
            for (int i = 0; i < N; ++i)
                p[i] = lane[i];
        }

        /** (bits + 127) << 23 of a value rounded by adding 1.5 * 2^23: 2^k with
            k the rounded integer, as long as k lies in [-127, 127].
        */
        static ScalarVec exponentFromRounded (ScalarVec shifted) noexcept
        {
            /* Works on the integer bits, not the float value. Example: 2.6 + 12582912 rounds to
               12582915, whose low mantissa bits hold 3. Adding 127 gives 130 there, and the shift
               by 23 pushes the other bits out and leaves 130 as the exponent field, so the lane
               reads 2^3 = 8. */
            return map (shifted, [] (std::uint32_t b) noexcept { return (b + 127u) << 23; });
        }

        friend ScalarVec operator+ (ScalarVec a, ScalarVec b) noexcept { return zip (a, b, [] (float x, float y) noexcept { return x + y; }); }
        friend ScalarVec operator- (ScalarVec a, ScalarVec b) noexcept { return zip (a, b, [] (float x, float y) noexcept { return x - y; }); }
        friend ScalarVec operator* (ScalarVec a, ScalarVec b) noexcept { return zip (a, b, [] (float x, float y) noexcept { return x * y; }); }
        friend ScalarVec operator/ (ScalarVec a, ScalarVec b) noexcept { return zip (a, b, [] (float x, float y) noexcept { return x / y; }); }

        friend ScalarVec bitAnd (ScalarVec a, ScalarVec b) noexcept    { return zipBits (a, b, [] (std::uint32_t x, std::uint32_t y) noexcept { return x & y; }); }
        friend ScalarVec bitOr (ScalarVec a, ScalarVec b) noexcept     { return zipBits (a, b, [] (std::uint32_t x, std::uint32_t y) noexcept { return x | y; }); }
        friend ScalarVec bitXor (ScalarVec a, ScalarVec b) noexcept    { return zipBits (a, b, [] (std::uint32_t x, std::uint32_t y) noexcept { return x ^ y; }); }
        /* The first operand is the one inverted, the same order as SSE's andnot. This lets select
           read identically in every lane type. */
        friend ScalarVec bitAndNot (ScalarVec a, ScalarVec b) noexcept { return zipBits (a, b, [] (std::uint32_t x, std::uint32_t y) noexcept { return ~x & y; }); }

        /* A true lane becomes all ones and a false lane all zeros. Any comparison involving NaN is
           false and so yields a zero mask. */
        friend ScalarVec greaterOrEqual (ScalarVec a, ScalarVec b) noexcept { return compare (a, b, [] (float x, float y) noexcept { return x >= y; }); }
        friend ScalarVec lessOrEqual (ScalarVec a, ScalarVec b) noexcept    { return compare (a, b, [] (float x, float y) noexcept { return x <= y; }); }
        friend ScalarVec less (ScalarVec a, ScalarVec b) noexcept           { return compare (a, b, [] (float x, float y) noexcept { return x < y; }); }

        /* Picks bits, not values, so it gives a clean per-lane choice only when each mask lane is
           all ones or all zeros, as compare produces. */
        friend ScalarVec select (ScalarVec mask, ScalarVec ifTrue, ScalarVec ifFalse) noexcept
        {
            return bitOr (bitAnd (mask, ifTrue), bitAndNot (mask, ifFalse));
        }

    private:
        static std::uint32_t toBits (float x) noexcept
        {
            std::uint32_t b;
            /* memcpy reinterprets the bits without breaking strict aliasing rules, which a pointer
               cast would. */
            std::memcpy (&b, &x, sizeof (b));
            return b;
        }

        static float fromBits (std::uint32_t b) noexcept
        {
            float x;
            std::memcpy (&x, &b, sizeof (x));
            return x;
        }

        template <typename Op>
        static ScalarVec zip (ScalarVec a, ScalarVec b, Op op) noexcept
        {
            ScalarVec r;
            for (int i = 0; i < N; ++i)
                r.lane[i] = op (a.lane[i], b.lane[i]);
            return r;
        }

        template <typename Op>
        static ScalarVec zipBits (ScalarVec a, ScalarVec b, Op op) noexcept
        {
            ScalarVec r;
            for (int i = 0; i < N; ++i)
                r.lane[i] = fromBits (op (toBits (a.lane[i]), toBits (b.lane[i])));
            return r;
        }

        template <typename Op>
        static ScalarVec map (ScalarVec a, Op op) noexcept
        {
            ScalarVec r;
            for (int i = 0; i < N; ++i)
                r.lane[i] = fromBits (op (toBits (a.lane[i])));
            return r;
        }

        template <typename Op>
        static ScalarVec compare (ScalarVec a, ScalarVec b, Op op) noexcept
        {
            ScalarVec r;
            for (int i = 0; i < N; ++i)
                r.lane[i] = fromBits (op (a.lane[i], b.lane[i]) ? 0xFFFFFFFFu : 0u);
            return r;
        }
    };
}
