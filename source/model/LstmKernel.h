#pragma once

#include "ApproxMath.h"
#include "ConditionRamp.h"
#include "LanePack.h"
#include "LstmNetwork.h"

/*
    The network step, written once for any lane type V (4 or 8 units per
    operation) plus a four-lane type Quad for the output layer. Only templates
    live here: the AVX translation unit instantiates them with its own
    internal-linkage types, so no AVX-encoded copy of a shared inline function
    can be picked by the linker for the baseline code.

    The arithmetic order is part of the model's definition and is kept for
    every lane width:
      a = sum over j of U[j][k] * h[j], from 0 in increasing j;
      z = (a + b) + K with K = W0 * x0, or (W0 * x0) + W1 * x1;
      c = g * i + f * c;  h = tanh (c) * o;
      y = ((s0 + s1) + (s2 + s3)) + d, s_m summing h[k] * w[k] over k = m mod 4.
*/
namespace plumtide::lstm_kernel
{
    constexpr int hiddenSize = 40;

    /** Pre-activations of numTogether consecutive gates: their accumulators stay
        in registers together (ten vectors in flight hide the add latency).
    */
    template <typename V, int numInputs, int numTogether>
    PLUMTIDE_ALWAYS_INLINE void computePreActivations (const typename LstmNetwork<numInputs>::Parameters& p,
                                       int firstGate, const float* h, const float* x,
                                       V (*z)[static_cast<unsigned> (hiddenSize / V::width)]) noexcept
    {
        constexpr int numVecs = hiddenSize / V::width;
        static_assert (numVecs * V::width == hiddenSize);

        V acc[static_cast<unsigned> (numTogether)][static_cast<unsigned> (numVecs)];

        for (int g = 0; g < numTogether; ++g)
            for (int v = 0; v < numVecs; ++v)
                acc[g][v] = V::broadcast (0.0f);

        for (int j = 0; j < hiddenSize; j += 4)
        {
            for (int jj = j; jj < j + 4; ++jj)
            {
                const V hj = V::broadcast (h[jj]);

                for (int g = 0; g < numTogether; ++g)
                    for (int v = 0; v < numVecs; ++v)
                        acc[g][v] = acc[g][v] + V::load (&p.U[firstGate + g][jj][v * V::width]) * hj;
            }
        }

        const V x0 = V::broadcast (x[0]);

        for (int g = 0; g < numTogether; ++g)
        {
            const int q = firstGate + g;

            for (int v = 0; v < numVecs; ++v)
            {
                V k = V::load (&p.W[q][0][v * V::width]) * x0;

                if constexpr (numInputs == 2)
                    k = k + V::load (&p.W[q][1][v * V::width]) * V::broadcast (x[1]);

                z[g][v] = (acc[g][v] + V::load (&p.b[q][v * V::width])) + k;
            }
        }
    }

    /** One time step: updates h and c and returns the network output y. */
    template <typename V, typename Quad, int numInputs>
    PLUMTIDE_ALWAYS_INLINE float step (LstmNetwork<numInputs>& network, const float* x) noexcept
    {
        using Network = LstmNetwork<numInputs>;
        constexpr int numVecs = hiddenSize / V::width;
        constexpr int numTogether = numVecs >= 10 ? 1 : 2;

        const auto& p = network.parameters;
        auto& s = network.state;

        V z[Network::numGates][static_cast<unsigned> (numVecs)];

        for (int q = 0; q < Network::numGates; q += numTogether)
            computePreActivations<V, numInputs, numTogether> (p, q, s.h, x, z + q);

        // Several vectors at once, so that the nonlinearities' long dependency
        // chains interleave (measured: helps four lanes, not eight).
        constexpr int packSize = V::width == 4 ? numVecs : 1;
        using Pack = LanePack<V, packSize>;

        for (int first = 0; first < numVecs; first += packSize)
        {
            const auto pack = [&z, first] (int gate)
            {
                Pack packed;
                for (int v = 0; v < packSize; ++v)
                    packed.part[v] = z[gate][first + v];
                return packed;
            };

            const Pack f = approx::approxSigmoid (pack (Network::forget));
            const Pack i = approx::approxSigmoid (pack (Network::input));
            const Pack o = approx::approxSigmoid (pack (Network::output));
            const Pack g = approx::approxTanh (pack (Network::candidate));

            const Pack c = g * i + f * Pack::load (&s.c[first * V::width]);
            c.store (&s.c[first * V::width]);
            (approx::approxTanh (c) * o).store (&s.h[first * V::width]);
        }

        Quad sums = Quad::broadcast (0.0f);

        for (int k = 0; k < hiddenSize; k += 4)
            sums = sums + Quad::load (&s.h[k]) * Quad::load (&p.w[k]);

        alignas (16) float s4[4];
        sums.store (s4);
        return ((s4[0] + s4[1]) + (s4[2] + s4[3])) + p.d;
    }

    template <typename V, typename Quad>
    inline void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const float x = input[n];
            output[n] = step<V, Quad, 1> (network, &x) + x;
        }
    }

    template <typename V, typename Quad>
    inline void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                                int numSamples, const ConditionRamp& ramp) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const float condition = ramp.ramping ? static_cast<float> (n + 1) * ramp.step + ramp.start
                                                 : ramp.target;
            const float x[2] = { input[n], condition };
            output[n] = step<V, Quad, 2> (network, x) + x[0];
        }
    }
}
