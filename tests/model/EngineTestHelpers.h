#pragma once

#include "RT_LSTM.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace engine_test
{
    /** One float per line, as tools/model/pytorch_reference.py writes them. */
    inline std::vector<float> readColumn (const std::string& path)
    {
        std::ifstream in (path);
        std::vector<float> values;
        std::string line;
        while (std::getline (in, line))
            values.push_back (std::strtof (line.c_str(), nullptr));
        return values;
    }

    const RT_LSTM::Kernel allKernels[] = { RT_LSTM::Kernel::portable, RT_LSTM::Kernel::fourWide,
                                           RT_LSTM::Kernel::eightWide, RT_LSTM::Kernel::sixteenWide };

    inline std::vector<RT_LSTM::Kernel> availableKernels()
    {
        std::vector<RT_LSTM::Kernel> kernels;

        for (auto k : allKernels)
            if (RT_LSTM::isKernelAvailable (k))
                kernels.push_back (k);

        return kernels;
    }

    inline std::string kernelName (RT_LSTM::Kernel k)
    {
        switch (k)
        {
            case RT_LSTM::Kernel::portable:    return "portable";
            case RT_LSTM::Kernel::fourWide:    return "fourWide";
            case RT_LSTM::Kernel::eightWide:   return "eightWide";
            case RT_LSTM::Kernel::sixteenWide: return "sixteenWide";
        }
        return "?";
    }

    /** Test-name suffix for suites parameterised by kernel. */
    struct KernelParamName
    {
        std::string operator() (const ::testing::TestParamInfo<RT_LSTM::Kernel>& info) const
        {
            return kernelName (info.param);
        }
    };

    /** Skips the calling test, in the test report, when this CPU cannot run the kernel. */
#define PLUMTIDE_SKIP_UNLESS_AVAILABLE(kernel)                                                     \
    if (! RT_LSTM::isKernelAvailable (kernel))                                                     \
        GTEST_SKIP() << engine_test::kernelName (kernel) << " kernel: this CPU lacks its instructions"

    inline std::uint32_t bitsOf (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    /** Equal bit patterns, reporting the first difference. With nanIsNan, any
        two NaNs count as equal: which NaN an addition of two NaNs returns
        depends on its operand order, which the compiler may swap.
    */
    inline ::testing::AssertionResult sameBits (const float* actual, const float* expected, std::size_t n,
                                                bool nanIsNan = false)
    {
        for (std::size_t i = 0; i < n; ++i)
            if (bitsOf (actual[i]) != bitsOf (expected[i]) && ! (nanIsNan && actual[i] != actual[i] && expected[i] != expected[i]))
                return ::testing::AssertionFailure() << "index " << i << ": " << actual[i] << " (0x" << std::hex
                                                     << bitsOf (actual[i]) << ") != " << expected[i] << " (0x"
                                                     << bitsOf (expected[i]) << ")";
        return ::testing::AssertionSuccess();
    }
}
