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

    inline std::vector<RT_LSTM::Kernel> availableKernels()
    {
        std::vector<RT_LSTM::Kernel> kernels;

        for (auto k : { RT_LSTM::Kernel::portable, RT_LSTM::Kernel::fourWide, RT_LSTM::Kernel::eightWide })
            if (RT_LSTM::isKernelAvailable (k))
                kernels.push_back (k);

        return kernels;
    }

    inline std::string kernelName (RT_LSTM::Kernel k)
    {
        switch (k)
        {
            case RT_LSTM::Kernel::portable:  return "portable";
            case RT_LSTM::Kernel::fourWide:  return "fourWide";
            case RT_LSTM::Kernel::eightWide: return "eightWide";
        }
        return "?";
    }

    inline std::uint32_t bitsOf (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    /** Equal bit patterns, reporting the first difference. */
    inline ::testing::AssertionResult sameBits (const float* actual, const float* expected, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            if (bitsOf (actual[i]) != bitsOf (expected[i]))
                return ::testing::AssertionFailure() << "index " << i << ": " << actual[i] << " (0x" << std::hex
                                                     << bitsOf (actual[i]) << ") != " << expected[i] << " (0x"
                                                     << bitsOf (expected[i]) << ")";
        return ::testing::AssertionSuccess();
    }
}
