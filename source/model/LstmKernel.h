#pragma once

#include "ApproxMath.h"
#include "ConditionRamp.h"
#include "LanePack.h"
#include "LstmNetwork.h"

/*
    The network step, written once for any lane type V (4, 8 or 16 floats per
    operation) plus a four-lane type Quad for the output layer, in two halves:
    the pre-activations (the recurrent matrix product) and the rest
    (nonlinearities and cell update), so that a stereo pair can interleave two
    networks' halves. Only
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

    /** The pre-activations z of gate rows [first * V::width, (first + count) * V::width).
        Their accumulators stay in registers together: with ten or more vectors
        in flight the additions' latency is hidden and the product runs at the
        rate of the multiply and add units.
    */
    template <typename V, int numInputs, int count>
    PLUMTIDE_ALWAYS_INLINE void computePreActivations (const typename LstmNetwork<numInputs>::Parameters& p,
                                                       const float* h, const float* x, int first, V* z) noexcept
    {
        static_assert (numRows % V::width == 0);

        V acc[static_cast<unsigned> (count)];

        for (int v = 0; v < count; ++v)
            acc[v] = V::broadcast (0.0f);

        for (int j = 0; j < hiddenSize; ++j)
        {
            const V hj = V::broadcast (h[j]);

            for (int v = 0; v < count; ++v)
                acc[v] = acc[v] + V::load (&p.U[j][(first + v) * V::width]) * hj;
        }

        const V x0 = V::broadcast (x[0]);

        for (int v = 0; v < count; ++v)
        {
            const int r = (first + v) * V::width;
            V k = V::load (&p.W[0][r]) * x0;

            if constexpr (numInputs == 2)
                k = k + V::load (&p.W[1][r]) * V::broadcast (x[1]);

            z[first + v] = (acc[v] + V::load (&p.b[r])) + k;
        }
    }

    /** All 160 pre-activations, in as many passes over h as the register file
        needs: at most accumulatorBudget vectors at a time.
    */
    template <typename V, int numInputs, int accumulatorBudget>
    PLUMTIDE_ALWAYS_INLINE void computeAllPreActivations (const typename LstmNetwork<numInputs>::Parameters& p,
                                                          const float* h, const float* x, V* z) noexcept
    {
        constexpr int numVecs = numRows / V::width;
        constexpr int perPass = accumulatorBudget < numVecs ? accumulatorBudget : numVecs;
        static_assert (numVecs % perPass == 0);

        for (int first = 0; first < numVecs; first += perPass)
            computePreActivations<V, numInputs, perPass> (p, h, x, first, z);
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

    /** The first half of a step for lane widths that divide 40 (a gate block is
        a whole number of vectors). Four-lane code keeps 20 accumulators
        (measured best with SSE2), eight-lane code 10 (AVX2 has 16 registers).
    */
    template <typename V, int numInputs>
    struct Step
    {
        static constexpr int numVecs = numRows / V::width;
        static constexpr int perGate = hiddenSize / V::width;
        static_assert (perGate * V::width == hiddenSize);

        using Parameters = typename LstmNetwork<numInputs>::Parameters;
        using State = typename LstmNetwork<numInputs>::State;

        struct PreActivations
        {
            V z[static_cast<unsigned> (numVecs)];
        };

        static PLUMTIDE_ALWAYS_INLINE void begin (const Parameters& p, const State& s, const float* x,
                                                  PreActivations& pre) noexcept
        {
            computeAllPreActivations<V, numInputs, V::width == 4 ? 20 : 10> (p, s.h, x, pre.z);
        }

        /** The second half: updates c and h and returns the network output y. */
        template <typename Quad>
        static PLUMTIDE_ALWAYS_INLINE float finish (const Parameters& p, State& s, const PreActivations& pre) noexcept
        {
            using Network = LstmNetwork<numInputs>;

            // Several vectors at once, so that the nonlinearities' long
            // dependency chains interleave (measured: helps four lanes, not eight).
            constexpr int packSize = V::width == 4 ? perGate : 1;
            using Pack = LanePack<V, packSize>;

            for (int first = 0; first < perGate; first += packSize)
            {
                const auto pack = [&pre, first] (int gate)
                {
                    Pack packed;
                    for (int v = 0; v < packSize; ++v)
                        packed.part[v] = pre.z[gate * perGate + first + v];
                    return packed;
                };

                const Pack f = approx::approxSigmoid (pack (Network::forget));
                const Pack i = approx::approxSigmoid (pack (Network::input));
                const Pack o = approx::approxSigmoid (pack (Network::output));
                const Pack g = approx::approxTanh (pack (Network::candidate));

                float* c = &s.c[first * V::width];
                const Pack newC = g * i + f * Pack::load (c);
                newC.store (c);
                (approx::approxTanh (newC) * o).store (&s.h[first * V::width]);
            }

            return outputLayer<Quad, numInputs> (p, s);
        }
    };

    /** One network over a block, with a step type of the shape of Step. */
    template <typename StepType, typename Quad>
    PLUMTIDE_ALWAYS_INLINE void runPlainWith (LstmNetwork<1>& network, const float* input, float* output,
                                              int numSamples) noexcept
    {
        typename StepType::PreActivations pre;

        for (int n = 0; n < numSamples; ++n)
        {
            const float x[1] = { input[n] };
            StepType::begin (network.parameters, network.state, x, pre);
            output[n] = StepType::template finish<Quad> (network.parameters, network.state, pre) + x[0];
        }
    }

    template <typename StepType, typename Quad>
    PLUMTIDE_ALWAYS_INLINE void runConditionedWith (LstmNetwork<2>& network, const float* input, float* output,
                                                    int numSamples, const ConditionRamp& ramp) noexcept
    {
        typename StepType::PreActivations pre;

        for (int n = 0; n < numSamples; ++n)
        {
            const float condition = ramp.ramping ? static_cast<float> (n + 1) * ramp.step + ramp.start
                                                 : ramp.target;
            const float x[2] = { input[n], condition };
            StepType::begin (network.parameters, network.state, x, pre);
            output[n] = StepType::template finish<Quad> (network.parameters, network.state, pre) + x[0];
        }
    }

    /** Two one-input networks over their own blocks in place, sample by sample
        together: both products, then both nonlinearity halves. Each network's
        own operations, and so its bits, are those of running it alone. The
        parameters may be one object shared by both (two copies of the
        recurrent weights do not fit in a 48 KiB L1 data cache together).
    */
    template <typename StepType, typename Quad>
    PLUMTIDE_ALWAYS_INLINE void runPairWith (const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                                             const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                                             float* left, float* right, int numSamples) noexcept
    {
        typename StepType::PreActivations leftPre, rightPre;

        for (int n = 0; n < numSamples; ++n)
        {
            const float leftX[1] = { left[n] };
            const float rightX[1] = { right[n] };
            StepType::begin (leftParameters, leftState, leftX, leftPre);
            StepType::begin (rightParameters, rightState, rightX, rightPre);
            left[n] = StepType::template finish<Quad> (leftParameters, leftState, leftPre) + leftX[0];
            right[n] = StepType::template finish<Quad> (rightParameters, rightState, rightPre) + rightX[0];
        }
    }

    // The kernels of lane widths that divide 40.

    template <typename V, typename Quad>
    inline void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        runPlainWith<Step<V, 1>, Quad> (network, input, output, numSamples);
    }

    template <typename V, typename Quad>
    inline void runPair (const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                         const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                         float* left, float* right, int numSamples) noexcept
    {
        runPairWith<Step<V, 1>, Quad> (leftParameters, leftState, rightParameters, rightState, left, right, numSamples);
    }

    template <typename V, typename Quad>
    inline void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                                int numSamples, const ConditionRamp& ramp) noexcept
    {
        runConditionedWith<Step<V, 2>, Quad> (network, input, output, numSamples, ramp);
    }
}
