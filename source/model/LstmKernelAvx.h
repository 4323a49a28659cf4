#pragma once

#include "ConditionRamp.h"
#include "LstmNetwork.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define PLUMTIDE_HAS_AVX_KERNEL 1
#else
 #define PLUMTIDE_HAS_AVX_KERNEL 0
#endif

#if PLUMTIDE_HAS_AVX_KERNEL
/*
    Eight units per operation, compiled for AVX in its own translation unit.
    Call only after checking the CPU (RT_LSTM does); bit-identical to the
    four-lane kernel.
*/
namespace plumtide::avx_kernel
{
    void runPlain (LstmNetwork<1>& network, const float* input, float* output, int numSamples) noexcept;
    void runConditioned (LstmNetwork<2>& network, const float* input, float* output,
                         int numSamples, const ConditionRamp& ramp) noexcept;
}
#endif
