#pragma once

#include "LstmKernelAvx.h"

#if PLUMTIDE_HAS_X86_KERNELS
/*
    Sixteen gate rows per operation, compiled for AVX-512F (no contraction)
    in its own translation unit. Call only after checking the CPU (RT_LSTM
    does); bit-identical to every other kernel.
*/
namespace plumtide::avx512_kernel
{
    void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept;

    void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                         int numSamples, const ConditionRamp& ramp) noexcept;

    /** Two one-input networks in place, sample by sample together; the
        parameters may be one object.
    */
    void runPair (const LstmNetwork<1>::Parameters& leftParameters, LstmNetwork<1>::State& leftState,
                  const LstmNetwork<1>::Parameters& rightParameters, LstmNetwork<1>::State& rightState,
                  float* left, float* right, int numSamples) noexcept;

    /** approxSigmoid and approxTanh of numValues values (a multiple of 16)
        through this kernel's lane type, as the step evaluates them; for tests.
    */
    void evaluateNonlinearities (const float* z, float* sigmoid, float* tanh, int numValues) noexcept;

    /** approxTanh through the eight-lane type that serves the last eight units. */
    void evaluateTailTanh (const float* z, float* tanh, int numValues) noexcept;
}
#endif
