#include "EngineTestHelpers.h"
#include "ReferenceLstm.h"

#include <RT_LSTM.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

/*
    Cross-check against PyTorch (tools/model/pytorch_reference.py, which loads
    the same file into torch.nn.LSTM + nn.Linear + the input skip). Agreement
    proves the mapping from the file's rows to the engine's gates; the two
    differ only by rounding and by the approximations, and the test holds the
    difference to a bound built from those, sample by sample.

    Per-operation figures (u = 2^-24, the float32 unit roundoff):
    - approxExp is within rho = 4u relative of e^t (ApproxMathTests measures
      about 2u). Then 1 / (E + 1) moves by at most rho / 4, plus 2u for its add
      and divide: sigmoid within 3u; 1 - 2 / (E + 1) moves by rho / 2 plus 3u:
      tanh within 5u (both also measured in ApproxMathTests). PyTorch's own
      float32 sigmoid and tanh are taken as within 4u, so the two sides'
      nonlinearities differ by at most 7u (sigmoid) and 9u (tanh).
    - A pre-activation sums 43 terms (40 recurrent, two biases, the input): each
      side is within gamma_43 * S of the exact sum, S the sum of the terms'
      magnitudes, whatever its order or fused operations.
    - Products and sums in the cell and output updates add u per operation and
      side (4u (|g i| + |f c|) for c, 2u |h| for h, 2u |y| for the skip add).

    The bound is then carried along the trajectory, unit by unit: the error of
    the previous h enters each pre-activation through sum_j |U_qjk| E_h[j]; a
    pre-activation error dz moves a gate by at most dz times the largest slope
    of the exact function within z +- dz (mean value theorem), plus the
    nonlinearity term; products use |a b - a' b'| <= |a| |db| + (|b| + |db|) |da|.
    Apart from the assumption about PyTorch's functions, nothing is linearised.
*/
namespace
{
    constexpr double u = 0x1p-24;

    double gamma (int n) { return n * u / (1.0 - n * u); }

    /** Largest slope of sigmoid or tanh on [z - dz, z + dz]: both are steepest at 0. */
    double maxSlope (bool isTanh, double z, double dz)
    {
        const double nearest = (std::abs (z) <= dz) ? 0.0 : std::abs (z) - dz;
        if (isTanh)
        {
            const double t = std::tanh (nearest);
            return 1.0 - t * t;
        }
        const double s = 1.0 / (1.0 + std::exp (-nearest));
        return s * (1.0 - s);
    }
}

TEST (PyTorchCrossCheck, EngineMatchesPyTorchWithinTheDerivedBound)
{
    const std::string dir = PLUMTIDE_ENGINE_FIXTURES;
    const auto modelPath = dir + "/model.json";
    const auto input = engine_test::readColumn (dir + "/input.txt");
    const auto torchOutput = engine_test::readColumn (dir + "/expected.txt");
    ASSERT_GE (input.size(), 1000u);
    ASSERT_EQ (input.size(), torchOutput.size());

    RT_LSTM engine;
    engine.load_json (modelPath.c_str());
    std::vector<float> output (input.size());
    engine.process (input.data(), output.data(), static_cast<int> (input.size()));

    // The reference equals the engine bit for bit (EngineExactnessTests) and
    // exposes the gate values the bound is built from.
    ReferenceLstm reference;
    reference.load (modelPath.c_str());

    constexpr int H = ReferenceLstm::hiddenSize;
    constexpr double sigmoidGap = 7.0 * u, tanhGap = 9.0 * u;
    std::vector<double> errH (H, 0.0), errC (H, 0.0);
    double worstError = 0.0, worstBound = 0.0, worstRatio = 0.0;
    double forgetSum = 0.0, saturatedCandidates = 0.0, largestCell = 0.0;

    for (std::size_t n = 0; n < input.size(); ++n)
    {
        const auto hBefore = reference.h;
        ReferenceLstm::UnitTrace trace[H];
        const float x[2] = { input[n], 0.0f };
        const float y = reference.step (x, trace) + x[0];
        ASSERT_EQ (engine_test::bitsOf (y), engine_test::bitsOf (output[n])) << n;

        std::vector<double> newErrH (H), newErrC (H);

        for (std::size_t k = 0; k < H; ++k)
        {
            const auto& t = trace[k];
            forgetSum += t.f;
            saturatedCandidates += std::abs (t.zCandidate) > 2.0f ? 1.0 : 0.0;
            largestCell = std::max (largestCell, static_cast<double> (std::abs (t.c)));
            double dz[4];

            for (std::size_t q = 0; q < 4; ++q) // file order: input, forget, candidate, output
            {
                const std::size_t row = q * H + k;
                double magnitudes = std::abs (reference.biasIh[row]) + std::abs (reference.biasHh[row])
                                  + std::abs (reference.weightIh[row][0] * x[0]);
                double propagated = 0.0;

                for (std::size_t j = 0; j < H; ++j)
                {
                    magnitudes += std::abs (static_cast<double> (reference.weightHh[row][j]) * hBefore[j]);
                    propagated += std::abs (static_cast<double> (reference.weightHh[row][j])) * errH[j];
                }

                dz[q] = propagated + 2.0 * gamma (43) * magnitudes;
            }

            const double di = maxSlope (false, t.zInput, dz[0]) * dz[0] + sigmoidGap;
            const double df = maxSlope (false, t.zForget, dz[1]) * dz[1] + sigmoidGap;
            const double dg = maxSlope (true, t.zCandidate, dz[2]) * dz[2] + tanhGap;
            const double dout = maxSlope (false, t.zOutput, dz[3]) * dz[3] + sigmoidGap;

            const double gi = std::abs (static_cast<double> (t.g) * t.i);
            const double fc = std::abs (static_cast<double> (t.f) * t.cPrevious);
            newErrC[k] = std::abs (t.g) * di + (std::abs (t.i) + di) * dg
                       + std::abs (t.cPrevious) * df + (std::abs (t.f) + df) * errC[k]
                       + 4.0 * u * (gi + fc);

            const double tanhC = std::abs (std::tanh (static_cast<double> (t.c)));
            const double dTanhC = maxSlope (true, t.c, newErrC[k]) * newErrC[k] + tanhGap;
            newErrH[k] = (tanhC + 5.0 * u) * dout + (std::abs (t.o) + dout) * dTanhC + 2.0 * u * std::abs (t.h);
        }

        errH = newErrH;
        errC = newErrC;

        double outputBound = 0.0, outputMagnitude = std::abs (reference.linBias);
        for (std::size_t k = 0; k < H; ++k)
        {
            outputBound += std::abs (reference.linWeight[k]) * errH[k];
            outputMagnitude += std::abs (static_cast<double> (reference.linWeight[k]) * reference.h[k]);
        }
        outputBound += 2.0 * gamma (44) * outputMagnitude + 2.0 * u * std::abs (y);

        const double error = std::abs (static_cast<double> (output[n]) - torchOutput[n]);
        EXPECT_LE (error, outputBound) << "sample " << n;

        worstError = std::max (worstError, error);
        worstBound = std::max (worstBound, outputBound);
        worstRatio = std::max (worstRatio, error / outputBound);
    }

    const double unitSteps = static_cast<double> (input.size() * H);
    std::printf ("PyTorch vs engine over %zu samples: max |error| %.3g, max bound %.3g, max error/bound %.3f\n"
                 "network: mean forget gate %.3f, candidates beyond |z| > 2: %.1f %%, largest |c| %.2f\n",
                 input.size(), worstError, worstBound, worstRatio,
                 forgetSum / unitSteps, 100.0 * saturatedCandidates / unitSteps, largestCell);

    // The fixture's network does not amplify errors without limit; a bound this
    // small still tells a wrong gate mapping (errors of order 0.1) from rounding.
    EXPECT_LT (worstBound, 1.0e-3);
}
