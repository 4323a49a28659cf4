/*
 * Checks the approximate sigmoid, tanh and exponential bit for bit against a scalar reference. The
 * tests cover the constants' decimal spellings, saturation, signed zero and NaN, ties-to-even
 * rounding of the exponent, and the switch between tanh's polynomial and exponential forms. They
 * also compare scalar and native four-lane types over random values and measure worst-case error
 * against double-precision functions. When x86 kernels are built, the eight- and sixteen-lane
 * kernels are compared with the reference on runs arranged to drive each tanh branch.
 */
#include "EngineTestHelpers.h"
#include "ReferenceLstm.h"

#include <ApproxMath.h>
#include <LstmKernelAvx512.h>
#include <NativeVec4.h>
#include <ScalarVec.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace engine_test;
namespace approx = plumtide::approx;

namespace
{
    // Each helper broadcasts its input into a one-lane vector and reads back lane 0, so the scalar
    // checks go through the same approx functions the wider lane types call.
    float sigmoid (float z) { return approx::approxSigmoid (plumtide::ScalarVec<1>::broadcast (z)).lane[0]; }
    float tanhApprox (float z) { return approx::approxTanh (plumtide::ScalarVec<1>::broadcast (z)).lane[0]; }
    float expApprox (float t) { return approx::approxExp (plumtide::ScalarVec<1>::broadcast (t)).lane[0]; }

    // The saturation point probed on both sides: sigmoid (-bound) is exactly 0 and sigmoid (bound)
    // exactly 1, while one float inside still gives a nonzero result.
    constexpr float bound = 88.3762589f;
    constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
}

TEST (ApproxMath, PublishedDecimalsHaveTheListedBitPatterns)
{
    // The reference uses these decimals; the engine its hex floats (checked by static_assert).
    const std::pair<const char*, std::uint32_t> constants[] = {
        { "1.44269502", 0x3FB8AA3B }, { "0.693359375", 0x3F318000 }, { "0.000212194442", 0x395E8083 },
        { "0.00139977958", 0x3AB778CF }, { "0.00839556288", 0x3C098D8B }, { "0.0416654013", 0x3D2AA957 },
        { "0.166662768", 0x3E2AA9A5 }, { "0.5", 0x3F000000 }, { "88.3762589", 0x42B0C0A5 },
        { "0.625", 0x3F200000 }, { "-0.00570498873", 0xBBBAF0EA }, { "0.020639088", 0x3CA9134E },
        { "-0.0537397154", 0xBD5C1E2D }, { "0.133314416", 0x3E088393 }, { "-0.333332807", 0xBEAAAA99 },
    };

    // strtof rounds each decimal to the nearest float, so equal bit patterns show that the decimal
    // spelling and the hex spelling denote the same float.
    for (const auto& [text, bits] : constants)
        EXPECT_EQ (bitsOf (std::strtof (text, nullptr)), bits) << text;
}

TEST (ApproxMath, EdgeValues)
{
    struct Case { const char* name; float (*f) (float); float in; float out; };
    const Case cases[] = {
        { "sigmoid(-100)", sigmoid, -100.0f, 0.0f },
        { "sigmoid(100)", sigmoid, 100.0f, 1.0f },
        { "sigmoid(-bound)", sigmoid, -bound, 0.0f },
        { "sigmoid(bound)", sigmoid, bound, 1.0f },
        { "sigmoid(-inf)", sigmoid, -inf, 0.0f },
        { "sigmoid(inf)", sigmoid, inf, 1.0f },
        { "sigmoid(0)", sigmoid, 0.0f, 0.5f },
        { "tanh(-0)", tanhApprox, -0.0f, -0.0f },
        { "tanh(0)", tanhApprox, 0.0f, 0.0f },
        { "tanh(20)", tanhApprox, 20.0f, 1.0f },
        { "tanh(-20)", tanhApprox, -20.0f, -1.0f },
        { "tanh(bound / 2)", tanhApprox, bound / 2.0f, 1.0f },
        { "tanh(-inf)", tanhApprox, -inf, -1.0f },
    };

    // Bit patterns rather than values are compared, so tanh (-0) must keep its negative sign and
    // cannot pass as +0.
    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (c.f (c.in)), bitsOf (c.out)) << c.name;

    // Just inside the bound the exponential is still evaluated: tiny but not zero.
    const float inside = std::nextafter (-bound, 0.0f);
    EXPECT_GT (sigmoid (inside), 0.0f);
    EXPECT_LT (sigmoid (inside), 1.0e-37f);

    // NaN must propagate, including a NaN with its sign bit set; only isnan is checked, not the
    // exact bits.
    EXPECT_TRUE (std::isnan (sigmoid (quietNan)));
    EXPECT_TRUE (std::isnan (tanhApprox (quietNan)));
    EXPECT_TRUE (std::isnan (sigmoid (-quietNan)));
}

TEST (ApproxMath, ExponentRoundsTiesToEven)
{
    // For each tie x.5, find a t whose product with log2(e) rounds to exactly x.5.
    const std::pair<float, int> ties[] = { { 0.5f, 0 }, { 1.5f, 2 }, { 2.5f, 2 }, { -2.5f, -2 }, { -3.5f, -4 }, { 40.5f, 40 } };

    for (const auto& [tie, even] : ties)
    {
        // Start near tie / log2(e), step 40 floats down, then walk up at most 80 floats until the
        // float product hits the tie exactly; the ASSERT ends the case if none is found.
        float t = tie / 1.44269502f;
        for (int i = 0; i < 40; ++i)
            t = std::nextafter (t, -inf);
        for (int i = 0; i < 80 && t * 1.44269502f != tie; ++i)
            t = std::nextafter (t, inf);
        ASSERT_EQ (t * 1.44269502f, tie);

        // odd is the tie's other neighbour: for 2.5 with even 2 it is 3; for -3.5 with even -4 it
        // is -3; for 0.5 with even 0 it is 1.
        const int odd = tie > static_cast<float> (even) ? even + 1 : even - 1;
        // Ensures the choice of k shows in the result; if both neighbours gave the same bits, the
        // next check could not tell the rounding directions apart.
        ASSERT_NE (bitsOf (ReferenceLstm::expWithK (t, even)), bitsOf (ReferenceLstm::expWithK (t, odd))) << tie;
        EXPECT_EQ (bitsOf (expApprox (t)), bitsOf (ReferenceLstm::expWithK (t, even))) << tie;
    }
}

TEST (ApproxMath, TanhSwitchesToTheExponentialFormAtTheThreshold)
{
    const float at = 0.625f;
    // The two forms must differ at the threshold itself, or the check below could not show which
    // form the threshold takes.
    ASSERT_NE (bitsOf (ReferenceLstm::tanhPolynomial (at)), bitsOf (ReferenceLstm::tanhExponential (at)));

    // The closest value below the threshold where the two forms round apart.
    float below = std::nextafter (at, 0.0f);
    // Walks down at most 4096 floats to the first input where the forms round apart; one step
    // below the threshold might land where both agree and prove nothing.
    for (int i = 0; i < 4096 && bitsOf (ReferenceLstm::tanhPolynomial (below)) == bitsOf (ReferenceLstm::tanhExponential (below)); ++i)
        below = std::nextafter (below, 0.0f);
    ASSERT_NE (bitsOf (ReferenceLstm::tanhPolynomial (below)), bitsOf (ReferenceLstm::tanhExponential (below)));

    // 0.625 and -0.625 take the exponential form, with the negative case by odd symmetry; the
    // first differing point below takes the polynomial.
    EXPECT_EQ (bitsOf (tanhApprox (at)), bitsOf (ReferenceLstm::tanhExponential (at)));
    EXPECT_EQ (bitsOf (tanhApprox (-at)), bitsOf (-ReferenceLstm::tanhExponential (at)));
    EXPECT_EQ (bitsOf (tanhApprox (below)), bitsOf (ReferenceLstm::tanhPolynomial (below)));
}

TEST (ApproxMath, AllLaneTypesAgreeWithTheReference)
{
    // Values spread over many binades, both signs, around every branch point.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent (-30, 10);
    // Seeded with both zeros, both sides of the tanh threshold, the bound and half of it, and
    // subnormals; 40000 is a multiple of 4, so the four-lane loop never reads past the end.
    std::vector<float> values { 0.0f, -0.0f, 0.625f, -0.625f, bound, -bound, bound / 2.0f, 1.0e-40f, -1.0e-40f };

    while (values.size() < 40000)
        values.push_back (std::ldexp (mantissa (rng), exponent (rng)));

    using Scalar4 = plumtide::ScalarVec<4>;
    using Native4 = plumtide::NativeVec4;

    for (std::size_t i = 0; i < values.size(); i += 4)
    {
        alignas (16) float z[4], scalar[4], native[4];
        for (std::size_t l = 0; l < 4; ++l)
            z[l] = values[i + l];

        approx::approxSigmoid (Scalar4::load (z)).store (scalar);
        approx::approxSigmoid (Native4::load (z)).store (native);
        for (std::size_t l = 0; l < 4; ++l)
        {
            // Scalar lanes are held to the reference and native lanes to the scalar lanes, so a
            // mismatch points at one layer.
            ASSERT_EQ (bitsOf (scalar[l]), bitsOf (ReferenceLstm::sigmoid (z[l]))) << "sigmoid " << z[l];
            ASSERT_EQ (bitsOf (native[l]), bitsOf (scalar[l])) << "sigmoid " << z[l];
        }

        approx::approxTanh (Scalar4::load (z)).store (scalar);
        approx::approxTanh (Native4::load (z)).store (native);
        for (std::size_t l = 0; l < 4; ++l)
        {
            ASSERT_EQ (bitsOf (scalar[l]), bitsOf (ReferenceLstm::tanh (z[l]))) << "tanh " << z[l];
            ASSERT_EQ (bitsOf (native[l]), bitsOf (scalar[l])) << "tanh " << z[l];
        }
    }
}

// The accuracy figures the PyTorch cross-check's error bound is built on.
namespace approx_accuracy
{
    // Unit roundoff of float, 2^-24, about 5.96e-8.
    constexpr double unitRoundoff = 0x1p-24;
    constexpr double expRelativeError = 4.0 * unitRoundoff;
}

TEST (ApproxMath, AccuracyAgainstExactFunctions)
{
    double worstExp = 0.0, worstSigmoid = 0.0, worstTanh = 0.0;

    // Steps of 0.00731 give about 24000 points over -87 to 88; exp error is relative, and sigmoid
    // error is absolute since its values lie in [0, 1].
    for (float t = -87.0f; t < 88.0f; t += 0.00731f)
    {
        const double exact = std::exp (static_cast<double> (t));
        worstExp = std::max (worstExp, std::abs (static_cast<double> (expApprox (t)) - exact) / exact);
        worstSigmoid = std::max (worstSigmoid, std::abs (static_cast<double> (sigmoid (t)) - 1.0 / (1.0 + std::exp (-static_cast<double> (t)))));
    }

    // About 140000 points over -12 to 12, on both sides of the 0.625 switch and well into
    // saturation.
    for (float z = -12.0f; z < 12.0f; z += 0.000171f)
        worstTanh = std::max (worstTanh, std::abs (static_cast<double> (tanhApprox (z)) - std::tanh (static_cast<double> (z))));

    // The worst errors go to the test report and stdout, so the margin under each bound stays
    // visible, not just pass or fail.
    RecordProperty ("worstExpRelative", std::to_string (worstExp));
    RecordProperty ("worstSigmoidAbsolute", std::to_string (worstSigmoid));
    RecordProperty ("worstTanhAbsolute", std::to_string (worstTanh));
    std::printf ("approxExp rel %.3g, sigmoid abs %.3g, tanh abs %.3g (unit roundoff %.3g)\n",
                 worstExp, worstSigmoid, worstTanh, approx_accuracy::unitRoundoff);

    // Bounds used by the fixture test: exp within 4u relative; sigmoid within
    // rho/4 + 2u, tanh within rho/2 + 3u (see PyTorchFixtureTests.cpp).
    EXPECT_LE (worstExp, approx_accuracy::expRelativeError);
    // Sigmoid allowance 4u / 4 + 2u = 3u, about 1.79e-7; tanh allowance below is 4u / 2 + 3u = 5u,
    // about 2.98e-7.
    EXPECT_LE (worstSigmoid, approx_accuracy::expRelativeError / 4.0 + 2.0 * approx_accuracy::unitRoundoff);
    EXPECT_LE (worstTanh, approx_accuracy::expRelativeError / 2.0 + 3.0 * approx_accuracy::unitRoundoff);
}

#if PLUMTIDE_HAS_X86_KERNELS
namespace
{
    /** Values in runs of sixteen that all fall below the tanh threshold, all
        above it, or mix both sides, so that a kernel that evaluates one tanh
        branch when its lanes agree takes every path; plus the edge values.
    */
    std::vector<float> laneRuns()
    {
        std::mt19937 rng (8);
        std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
        std::uniform_real_distribution<float> small (-0.624f, 0.624f);
        std::uniform_real_distribution<float> large (0.625f, 100.0f);
        std::uniform_int_distribution<int> exponent (-30, 10);
        std::bernoulli_distribution negative (0.5);

        // Sixteen edge values, including both infinities and a NaN that the four-lane test leaves
        // out, and points one float inside the threshold and the bounds.
        std::vector<float> values { 0.0f, -0.0f, 0.625f, -0.625f, std::nextafter (0.625f, 0.0f), bound, -bound,
                                    std::nextafter (bound, 0.0f), bound / 2.0f, -bound / 2.0f,
                                    std::nextafter (bound / 2.0f, 0.0f), 1.0e-40f, -1.0e-40f, inf, -inf, quietNan };

        while (values.size() < 60000)
        {
            // The index of the current 16-value run, mod 3, picks its kind: after the 16 edge
            // values the first generated run is 1 (large signed), then 2 (mixed magnitudes), then
            // 0 (small, all below the threshold).
            const int run = static_cast<int> (values.size() / 16 % 3);

            for (int l = 0; l < 16; ++l)
            {
                const float sign = negative (rng) ? -1.0f : 1.0f;
                // The sign is drawn for every sample, whatever the run kind, but it is applied
                // only to the large range, since the small range is already symmetric.
                values.push_back (run == 0 ? small (rng) : run == 1 ? sign * large (rng) : std::ldexp (mantissa (rng), exponent (rng)));
            }
        }

        // Each pass adds exactly 16 values, and 60000 is a multiple of 16, so the resize keeps
        // whole 16-lane runs.
        values.resize (values.size() / 16 * 16);
        return values;
    }

    ::testing::AssertionResult matchesReference (const char* what, const std::vector<float>& z,
                                                 const std::vector<float>& actual, float (*reference) (float))
    {
        for (std::size_t i = 0; i < z.size(); ++i)
        {
            const float expected = reference (z[i]);
            // Two NaNs pass whatever their bits; any other result must match the reference bit for
            // bit.
            const bool bothNan = std::isnan (expected) && std::isnan (actual[i]);

            // Reports only the first mismatch, with its input and index, instead of flooding the
            // log.
            if (! bothNan && bitsOf (actual[i]) != bitsOf (expected))
                return ::testing::AssertionFailure() << what << " (" << z[i] << ") = " << actual[i]
                                                     << ", reference " << expected << " (index " << i << ")";
        }

        return ::testing::AssertionSuccess();
    }
}

class WideLaneTypes : public ::testing::TestWithParam<RT_LSTM::Kernel>
{
};

TEST_P (WideLaneTypes, AgreeWithTheReference)
{
    PLUMTIDE_SKIP_UNLESS_AVAILABLE (GetParam());

    const auto z = laneRuns();
    std::vector<float> sigmoids (z.size()), tanhs (z.size());
    const int n = static_cast<int> (z.size());

    // The eight-wide kernel has one entry point. The sixteen-wide tail tanh is checked before
    // evaluateNonlinearities overwrites tanhs.
    if (GetParam() == RT_LSTM::Kernel::eightWide)
    {
        plumtide::avx2_kernel::evaluateNonlinearities (z.data(), sigmoids.data(), tanhs.data(), n);
    }
    else
    {
        plumtide::avx512_kernel::evaluateTailTanh (z.data(), tanhs.data(), n);
        EXPECT_TRUE (matchesReference ("eight-lane tail tanh", z, tanhs, ReferenceLstm::tanh));
        plumtide::avx512_kernel::evaluateNonlinearities (z.data(), sigmoids.data(), tanhs.data(), n);
    }

    EXPECT_TRUE (matchesReference ("sigmoid", z, sigmoids, ReferenceLstm::sigmoid));
    EXPECT_TRUE (matchesReference ("tanh", z, tanhs, ReferenceLstm::tanh));
}

INSTANTIATE_TEST_SUITE_P (Kernels, WideLaneTypes,
                          ::testing::Values (RT_LSTM::Kernel::eightWide, RT_LSTM::Kernel::sixteenWide),
                          KernelParamName());
#endif
