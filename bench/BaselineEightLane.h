#pragma once

#include <ReferenceLstm.h>

/*
    The engine's default kernel as it was before the AVX2 and AVX-512 kernels
    and the stereo pair: eight lanes, the file built with -mavx alone, gate
    blocks stored one after another. Kept here only so that one benchmark run
    can measure the new kernels against it; not part of the plug-in.
*/
namespace baseline_eight_lane
{
    struct Network
    {
        static constexpr int hiddenSize = 40;
        alignas (32) float W[4][hiddenSize];          // gate (forget, input, output, candidate), unit
        alignas (32) float U[4][hiddenSize][hiddenSize];
        alignas (32) float b[4][hiddenSize];
        alignas (32) float w[hiddenSize];
        float d;
        alignas (32) float h[hiddenSize];
        alignas (32) float c[hiddenSize];
    };

    /** The reference's one-input model in the old layout, state cleared. */
    inline void load (Network& n, const ReferenceLstm& reference)
    {
        constexpr int fileBlock[4] = { 1, 0, 3, 2 }; // file order: input, forget, candidate, output

        for (int q = 0; q < 4; ++q)
        {
            for (int k = 0; k < Network::hiddenSize; ++k)
            {
                const auto row = static_cast<std::size_t> (fileBlock[q] * Network::hiddenSize + k);
                n.W[q][k] = reference.weightIh[row][0];

                for (int j = 0; j < Network::hiddenSize; ++j)
                    n.U[q][j][k] = reference.weightHh[row][static_cast<std::size_t> (j)];

                n.b[q][k] = reference.biasHh[row] + reference.biasIh[row];
            }
        }

        for (int k = 0; k < Network::hiddenSize; ++k)
        {
            n.w[k] = reference.linWeight[static_cast<std::size_t> (k)];
            n.h[k] = 0.0f;
            n.c[k] = 0.0f;
        }

        n.d = reference.linBias;
    }

    /** Needs AVX: check the CPU first. */
    void runPlain (Network& network, const float* input, float* output, int numSamples) noexcept;
}
