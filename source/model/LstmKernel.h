#pragma once

#include "ApproxMath.h"
#include "ConditionRamp.h"
#include "LanePack.h"
#include "LstmNetwork.h"

/*
    The network step, written once for any lane type V (4, 8 or 16 floats per
    operation) plus a four-lane type Quad for the output layer, and for one
    network or for two advanced together (a stereo pair: two independent
    recurrences whose long dependency chains fill each other's gaps). Only
    templates live here: each vector-extension translation unit instantiates
    them with its own internal-linkage types, so no copy of a shared inline
    function encoded for a newer instruction set can be picked by the linker
    for the baseline code.

    The arithmetic order is part of the model's definition and is kept for
    every lane width and for the pair:
      a = sum over j of U[j][k] * h[j], from 0 in increasing j;
      z = (a + b) + K with K = W0 * x0, or (W0 * x0) + W1 * x1;
      c = g * i + f * c;  h = tanh (c) * o;
      y = ((s0 + s1) + (s2 + s3)) + d, s_m summing h[k] * w[k] over k = m mod 4.
*/
namespace plumtide::lstm_kernel
{
    constexpr int hiddenSize = lstmHiddenSize;
    constexpr int numRows = 4 * hiddenSize;

    /** The pre-activations z of gate rows [first * V::width, (first + count) * V::width)
        for numNets networks at once. Their accumulators stay in registers
        together: with ten or more vectors in flight the additions' latency is
        hidden and the step runs at the rate of the multiply and add units.
    */
    template <typename V, int numInputs, int numNets, int count>
    PLUMTIDE_ALWAYS_INLINE void computePreActivations (const typename LstmNetwork<numInputs>::Parameters* const* p,
                                                       const float* const* h, const float (*x)[2], int first,
                                                       V (*z)[static_cast<unsigned> (numRows / V::width)]) noexcept
    {
        static_assert (numRows % V::width == 0);

        V acc[static_cast<unsigned> (numNets)][static_cast<unsigned> (count)];

        for (int m = 0; m < numNets; ++m)
            for (int v = 0; v < count; ++v)
                acc[m][v] = V::broadcast (0.0f);

        for (int j = 0; j < hiddenSize; ++j)
        {
            for (int m = 0; m < numNets; ++m)
            {
                const V hj = V::broadcast (h[m][j]);

                for (int v = 0; v < count; ++v)
                    acc[m][v] = acc[m][v] + V::load (&p[m]->U[j][(first + v) * V::width]) * hj;
            }
        }

        for (int m = 0; m < numNets; ++m)
        {
            const V x0 = V::broadcast (x[m][0]);

            for (int v = 0; v < count; ++v)
            {
                const int r = (first + v) * V::width;
                V k = V::load (&p[m]->W[0][r]) * x0;

                if constexpr (numInputs == 2)
                    k = k + V::load (&p[m]->W[1][r]) * V::broadcast (x[m][1]);

                z[m][first + v] = (acc[m][v] + V::load (&p[m]->b[r])) + k;
            }
        }
    }

    /** All 160 pre-activations of numNets networks, in as many passes over h as
        the register file needs: at most accumulatorBudget vectors at a time.
    */
    template <typename V, int numInputs, int numNets, int accumulatorBudget>
    PLUMTIDE_ALWAYS_INLINE void computeAllPreActivations (const typename LstmNetwork<numInputs>::Parameters* const* p,
                                                          const float* const* h, const float (*x)[2],
                                                          V (*z)[static_cast<unsigned> (numRows / V::width)]) noexcept
    {
        constexpr int numVecs = numRows / V::width;
        constexpr int perPass = accumulatorBudget / numNets < numVecs ? accumulatorBudget / numNets : numVecs;
        static_assert (perPass > 0 && numVecs % perPass == 0);

        for (int first = 0; first < numVecs; first += perPass)
            computePreActivations<V, numInputs, numNets, perPass> (p, h, x, first, z);
    }

    /** y from the new h: four partial sums over k mod 4, added pairwise. */
    template <typename Quad, int numInputs>
    PLUMTIDE_ALWAYS_INLINE float outputLayer (const typename LstmNetwork<numInputs>::Parameters& p,
                                              const typename LstmNetwork<numInputs>::State& s) noexcept
    {
        Quad sums = Quad::broadcast (0.0f);

        for (int k = 0; k < hiddenSize; k += 4)
            sums = sums + Quad::load (&s.h[k]) * Quad::load (&p.w[k]);

        alignas (16) float s4[4];
        sums.store (s4);
        return ((s4[0] + s4[1]) + (s4[2] + s4[3])) + p.d;
    }

    /** One time step of numNets networks (lane widths that divide 40: a gate
        block is a whole number of vectors). Updates h and c and writes each
        network's output y.
    */
    template <typename V, typename Quad, int numInputs, int numNets, bool oneBranchTanh = false>
    PLUMTIDE_ALWAYS_INLINE void step (const typename LstmNetwork<numInputs>::Parameters* const* p,
                                      typename LstmNetwork<numInputs>::State* const* s,
                                      const float (*x)[2], float* y) noexcept
    {
        using Network = LstmNetwork<numInputs>;
        constexpr int numVecs = numRows / V::width;
        constexpr int perGate = hiddenSize / V::width;
        static_assert (perGate * V::width == hiddenSize);

        // Four-lane code keeps 20 accumulators (measured best with SSE2),
        // eight-lane code 10 (AVX2 has 16 registers).
        constexpr int budget = V::width == 4 ? 20 : 10;

        const float* h[static_cast<unsigned> (numNets)];
        for (int m = 0; m < numNets; ++m)
            h[m] = s[m]->h;

        V z[static_cast<unsigned> (numNets)][static_cast<unsigned> (numVecs)];
        computeAllPreActivations<V, numInputs, numNets, budget> (p, h, x, z);

        // Several vectors at once, so that the nonlinearities' long dependency
        // chains interleave (measured: helps four lanes, not eight).
        constexpr int packSize = V::width == 4 ? perGate : 1;
        using Pack = LanePack<V, packSize>;

        for (int first = 0; first < perGate; first += packSize)
        {
            for (int m = 0; m < numNets; ++m)
            {
                const auto pack = [&z, first, m] (int gate)
                {
                    Pack packed;
                    for (int v = 0; v < packSize; ++v)
                        packed.part[v] = z[m][gate * perGate + first + v];
                    return packed;
                };

                const Pack f = approx::approxSigmoid (pack (Network::forget));
                const Pack i = approx::approxSigmoid (pack (Network::input));
                const Pack o = approx::approxSigmoid (pack (Network::output));
                const auto tanh = [] (const Pack& t)
                {
                    if constexpr (oneBranchTanh)
                        return approx::approxTanhOneBranch (t);
                    else
                        return approx::approxTanh (t);
                };

                const Pack g = tanh (pack (Network::candidate));

                float* c = &s[m]->c[first * V::width];
                const Pack newC = g * i + f * Pack::load (c);
                newC.store (c);
                (tanh (newC) * o).store (&s[m]->h[first * V::width]);
            }
        }

        for (int m = 0; m < numNets; ++m)
            y[m] = outputLayer<Quad, numInputs> (*p[m], *s[m]);
    }

    /** Runs one network over a block with any step function of the shapes above. */
    template <typename Step>
    PLUMTIDE_ALWAYS_INLINE void runPlainWith (Step&& stepOne, LstmNetwork<1>& network,
                                              const float* input, float* output, int numSamples) noexcept
    {
        const LstmNetwork<1>::Parameters* p[1] = { &network.parameters };
        LstmNetwork<1>::State* s[1] = { &network.state };

        for (int n = 0; n < numSamples; ++n)
        {
            const float x[1][2] = { { input[n], 0.0f } };
            float y[1];
            stepOne (p, s, x, y);
            output[n] = y[0] + x[0][0];
        }
    }

    /** Two one-input networks over their own blocks in place, sample by sample
        together. The parameters may be one object shared by both.
    */
    template <typename Step>
    PLUMTIDE_ALWAYS_INLINE void runPairWith (Step&& stepTwo,
                                             const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                                             const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                                             float* left, float* right, int numSamples) noexcept
    {
        const LstmNetwork<1>::Parameters* p[2] = { &leftParameters, &rightParameters };
        LstmNetwork<1>::State* s[2] = { &leftState, &rightState };

        for (int n = 0; n < numSamples; ++n)
        {
            const float x[2][2] = { { left[n], 0.0f }, { right[n], 0.0f } };
            float y[2];
            stepTwo (p, s, x, y);
            left[n] = y[0] + x[0][0];
            right[n] = y[1] + x[1][0];
        }
    }

    template <typename Step>
    PLUMTIDE_ALWAYS_INLINE void runConditionedWith (Step&& stepOne, LstmNetwork<2>& network, const float* input,
                                                    float* output, int numSamples, const ConditionRamp& ramp) noexcept
    {
        const LstmNetwork<2>::Parameters* p[1] = { &network.parameters };
        LstmNetwork<2>::State* s[1] = { &network.state };

        for (int n = 0; n < numSamples; ++n)
        {
            const float condition = ramp.ramping ? static_cast<float> (n + 1) * ramp.step + ramp.start
                                                 : ramp.target;
            const float x[1][2] = { { input[n], condition } };
            float y[1];
            stepOne (p, s, x, y);
            output[n] = y[0] + x[0][0];
        }
    }

    // The kernels of lane widths that divide 40.

    template <typename V, typename Quad, bool oneBranchTanh = false>
    inline void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        runPlainWith ([] (auto p, auto s, auto x, float* y) { step<V, Quad, 1, 1, oneBranchTanh> (p, s, x, y); },
                      network, input, output, numSamples);
    }

    template <typename V, typename Quad, bool oneBranchTanh = false>
    inline void runPair (const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                         const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                         float* left, float* right, int numSamples) noexcept
    {
        runPairWith ([] (auto p, auto s, auto x, float* y) { step<V, Quad, 1, 2, oneBranchTanh> (p, s, x, y); },
                     leftParameters, leftState, rightParameters, rightState, left, right, numSamples);
    }

    template <typename V, typename Quad, bool oneBranchTanh = false>
    inline void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                                int numSamples, const ConditionRamp& ramp) noexcept
    {
        runConditionedWith ([] (auto p, auto s, auto x, float* y) { step<V, Quad, 2, 1, oneBranchTanh> (p, s, x, y); },
                            network, input, output, numSamples, ramp);
    }
}
