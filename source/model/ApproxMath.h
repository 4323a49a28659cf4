#pragma once

#include <cstdint>

// The kernels are small loops around these; a call per nonlinearity would pass
// whole vector packs through memory.
#if defined(__GNUC__) || defined(__clang__)
 #define PLUMTIDE_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define PLUMTIDE_ALWAYS_INLINE inline
#endif

/*
    Exponential, sigmoid and tanh approximations of the network, written once
    for any lane type V (a single float, four or eight floats). Every lane goes
    through the same IEEE operations in the same order, so all lane widths give
    identical bits. The engine must be compiled without floating-point
    contraction (-ffp-contract=off): a fused multiply-add would round differently.

    V provides: broadcast(float), + - * /, bitAnd/bitOr/bitXor/bitAndNot,
    greaterOrEqual/lessOrEqual/less (lane masks, false for NaN: all-ones lanes
    of V, or a mask type of V's own), select(mask, ifTrue, ifFalse) and
    exponentFromRounded() (see approxExp).
*/
namespace plumtide::approx
{
    // Cephes-style single-precision constants; the hex floats pin their bits.
    constexpr float log2e          = 0x1.715476p+0f;    // 1.44269502
    constexpr float ln2High        = 0x1.63p-1f;        // 0.693359375
    constexpr float ln2Low         = 0x1.bd0106p-13f;   // 0.000212194442
    constexpr float expP0          = 0x1.6ef19ep-10f;   // 0.00139977958
    constexpr float expP1          = 0x1.131b16p-7f;    // 0.00839556288
    constexpr float expP2          = 0x1.5552aep-5f;    // 0.0416654013
    constexpr float expP3          = 0x1.55534ap-3f;    // 0.166662768
    constexpr float expP4          = 0x1.0p-1f;         // 0.5
    constexpr float expBound       = 0x1.61814ap+6f;    // 88.3762589
    constexpr float tanhThreshold  = 0x1.4p-1f;         // 0.625
    constexpr float tanhP0         = -0x1.75e1d4p-8f;   // -0.00570498873
    constexpr float tanhP1         = 0x1.52269cp-6f;    // 0.020639088
    constexpr float tanhP2         = -0x1.b83c5ap-5f;   // -0.0537397154
    constexpr float tanhP3         = 0x1.110726p-3f;    // 0.133314416
    constexpr float tanhP4         = -0x1.555532p-2f;   // -0.333332807

    // Adding 1.5 * 2^23 pushes every fraction bit out of a float below 2^22 in
    // magnitude, so the sum is the value rounded to an integer, ties to even,
    // under the default rounding mode - with no library call and no
    // float-to-int conversion (undefined in C++ for out-of-range lanes).
    constexpr float roundingShift  = 0x1.8p+23f;

    static_assert (__builtin_bit_cast (std::uint32_t, log2e) == 0x3FB8AA3Bu);
    static_assert (__builtin_bit_cast (std::uint32_t, ln2High) == 0x3F318000u);
    static_assert (__builtin_bit_cast (std::uint32_t, ln2Low) == 0x395E8083u);
    static_assert (__builtin_bit_cast (std::uint32_t, expP0) == 0x3AB778CFu);
    static_assert (__builtin_bit_cast (std::uint32_t, expP1) == 0x3C098D8Bu);
    static_assert (__builtin_bit_cast (std::uint32_t, expP2) == 0x3D2AA957u);
    static_assert (__builtin_bit_cast (std::uint32_t, expP3) == 0x3E2AA9A5u);
    static_assert (__builtin_bit_cast (std::uint32_t, expP4) == 0x3F000000u);
    static_assert (__builtin_bit_cast (std::uint32_t, expBound) == 0x42B0C0A5u);
    static_assert (__builtin_bit_cast (std::uint32_t, tanhThreshold) == 0x3F200000u);
    static_assert (__builtin_bit_cast (std::uint32_t, tanhP0) == 0xBBBAF0EAu);
    static_assert (__builtin_bit_cast (std::uint32_t, tanhP1) == 0x3CA9134Eu);
    static_assert (__builtin_bit_cast (std::uint32_t, tanhP2) == 0xBD5C1E2Du);
    static_assert (__builtin_bit_cast (std::uint32_t, tanhP3) == 0x3E088393u);
    static_assert (__builtin_bit_cast (std::uint32_t, tanhP4) == 0xBEAAAA99u);

    /** e^t for lanes whose t * log2e rounds to k in [-127, 127]; callers
        saturate the lanes outside that range, whose results are meaningless.
        2^k is built directly in the exponent field (k + 127, mantissa zero),
        so k = -127 gives +0 rather than a subnormal.
    */
    template <typename V>
    PLUMTIDE_ALWAYS_INLINE V approxExp (V t) noexcept
    {
        const V shifted = t * V::broadcast (log2e) + V::broadcast (roundingShift);
        const V k = shifted - V::broadcast (roundingShift);
        const V r = (t - k * V::broadcast (ln2High)) + k * V::broadcast (ln2Low);
        const V p = (((V::broadcast (expP0) * r + V::broadcast (expP1)) * r
                        + V::broadcast (expP2)) * r + V::broadcast (expP3)) * r
                    + V::broadcast (expP4);
        const V e = ((r * r) * p + r) + V::broadcast (1.0f);
        return e * V::exponentFromRounded (shifted);
    }

    /** 1 / (e^-z + 1), exactly 0 or 1 where e^-z would leave the exponent range.
        NaN fails both bound comparisons and comes out as NaN.
    */
    template <typename V>
    PLUMTIDE_ALWAYS_INLINE V approxSigmoid (V z) noexcept
    {
        const V one = V::broadcast (1.0f);
        const V t = bitXor (z, V::broadcast (-0.0f));
        const V value = one / (approxExp (t) + one);
        return select (greaterOrEqual (t, V::broadcast (expBound)), V::broadcast (0.0f),
                       select (lessOrEqual (t, V::broadcast (-expBound)), one, value));
    }

    /** The odd polynomial of tanh for magnitudes a below the threshold. */
    template <typename V>
    PLUMTIDE_ALWAYS_INLINE V tanhSmall (V a) noexcept
    {
        const V y = a * a;
        const V poly = (((V::broadcast (tanhP0) * y + V::broadcast (tanhP1)) * y
                           + V::broadcast (tanhP2)) * y + V::broadcast (tanhP3)) * y
                       + V::broadcast (tanhP4);
        return ((poly * y) * a) + a;
    }

    /** 1 - 2 / (e^2a + 1) for magnitudes a from the threshold up, exactly 1
        where e^2a would leave the exponent range.
    */
    template <typename V>
    PLUMTIDE_ALWAYS_INLINE V tanhLarge (V a) noexcept
    {
        const V one = V::broadcast (1.0f);
        const V twoA = a + a;
        const V q = one / (approxExp (twoA) + one);
        return select (greaterOrEqual (twoA, V::broadcast (expBound)), one, one - (q + q));
    }

    /** Odd polynomial near zero, 1 - 2 / (e^2|z| + 1) above; the sign bit of z is
        copied onto the result so that -0 stays -0.
    */
    template <typename V>
    PLUMTIDE_ALWAYS_INLINE V approxTanh (V z) noexcept
    {
        const V signMask = V::broadcast (-0.0f);
        const V a = bitAndNot (signMask, z);
        const V magnitude = select (less (a, V::broadcast (tanhThreshold)), tanhSmall (a), tanhLarge (a));
        return bitOr (bitAndNot (signMask, magnitude), bitAnd (signMask, z));
    }
}
