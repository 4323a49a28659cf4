#pragma once

#include "NeonVec4.h"
#include "ScalarVec.h"
#include "Sse2Vec4.h"

namespace plumtide
{
    /** The four-lane type chosen at compile time: SSE2, NEON or plain C++. */
#if defined(__SSE2__) || defined(_M_X64)
    using NativeVec4 = Sse2Vec4;
#elif defined(__ARM_NEON) && defined(__aarch64__)
    using NativeVec4 = NeonVec4;
#else
    using NativeVec4 = ScalarVec<4>;
#endif
}
