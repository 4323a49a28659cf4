#pragma once

#include "ConditionRamp.h"
#include "LstmNetwork.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define PLUMTIDE_HAS_X86_KERNELS 1
#else
 #define PLUMTIDE_HAS_X86_KERNELS 0
#endif

#if PLUMTIDE_HAS_X86_KERNELS
/*
    Eight units per operation, compiled for AVX2 (no FMA) in its own
    translation unit. Call only after checking the CPU (RT_LSTM does);
    bit-identical to every other kernel.
*/
namespace plumtide::avx2_kernel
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

    /** approxSigmoid and approxTanh of numValues values (a multiple of 8)
        through this kernel's lane type, as the step evaluates them; for tests.
    */
    void evaluateNonlinearities (const float* z, float* sigmoid, float* tanh, int numValues) noexcept;
}
#endif
