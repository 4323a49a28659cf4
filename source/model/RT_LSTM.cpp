#include "RT_LSTM.h"

#include "LstmKernel.h"
#include "LstmKernelAvx.h"
#include "NativeVec4.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    using Json = nlohmann::json;
    using Matrix = std::vector<std::vector<float>>;
    using Vector = std::vector<float>;

    constexpr std::size_t numRows = 4 * RT_LSTM::hiddenSize;
    constexpr std::size_t numUnits = RT_LSTM::hiddenSize;

    [[noreturn]] void refuseShape (const char* member, const std::string& expected)
    {
        throw std::invalid_argument (std::string ("model file: \"") + member + "\" must be " + expected);
    }

    void requireMatrix (const Matrix& m, std::size_t rows, std::size_t columns, const char* member)
    {
        bool ok = m.size() == rows;

        for (const auto& row : m)
            ok = ok && row.size() == columns;

        if (! ok)
            refuseShape (member, std::to_string (rows) + " rows of " + std::to_string (columns) + " numbers");
    }

    void requireVector (const Vector& v, std::size_t size, const char* member)
    {
        if (v.size() != size)
            refuseShape (member, std::to_string (size) + " numbers");
    }

    /** "input_size" as a 32-bit integer: integers as they are, reals truncated
        toward zero, booleans as 1 and 0. Values no 32-bit integer holds are
        refused here rather than wrapped or converted with undefined behaviour.
    */
    std::int32_t readInputSize (Json& doc)
    {
        const Json& node = doc[Json::json_pointer ("/model_data/input_size")];
        constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
        constexpr auto highest = std::numeric_limits<std::int32_t>::max();

        const bool representable =
            node.is_number_float()      ? (node.get<double>() > static_cast<double> (lowest) - 1.0
                                           && node.get<double>() < static_cast<double> (highest) + 1.0)
          : node.is_number_unsigned()   ? node.get<std::uint64_t>() <= static_cast<std::uint64_t> (highest)
          : node.is_number_integer()    ? (node.get<std::int64_t>() >= lowest && node.get<std::int64_t>() <= highest)
          : true;

        if (! representable)
            throw std::invalid_argument ("model file: \"input_size\" " + node.dump() + " is not supported (1 or 2)");

        return node.get<std::int32_t>(); // null, strings, arrays: the library's type error
    }

    /** A member by JSON pointer; a missing one reads as null, which the
        conversions then refuse with the library's type error.
    */
    const Json& member (Json& doc, const char* pointer)
    {
        return doc[Json::json_pointer (pointer)];
    }

    /** Reads, checks and maps every array before anything is stored, so a bad
        file cannot leave a half-loaded network behind.
    */
    template <int numInputs>
    std::unique_ptr<typename plumtide::LstmNetwork<numInputs>::Parameters> readParameters (Json& doc)
    {
        using Network = plumtide::LstmNetwork<numInputs>;
        const auto weightIh = member (doc, "/state_dict/rec.weight_ih_l0").get<Matrix>();
        requireMatrix (weightIh, numRows, static_cast<std::size_t> (numInputs), "rec.weight_ih_l0");

        const auto weightHh = member (doc, "/state_dict/rec.weight_hh_l0").get<Matrix>();
        requireMatrix (weightHh, numRows, numUnits, "rec.weight_hh_l0");

        const auto biasIh = member (doc, "/state_dict/rec.bias_ih_l0").get<Vector>();
        requireVector (biasIh, numRows, "rec.bias_ih_l0");

        const auto biasHh = member (doc, "/state_dict/rec.bias_hh_l0").get<Vector>();
        requireVector (biasHh, numRows, "rec.bias_hh_l0");

        // Trainers may store more output rows or biases; only the first are used.
        const auto linWeight = member (doc, "/state_dict/lin.weight").get<Matrix>();
        if (linWeight.empty() || linWeight.front().size() != numUnits)
            refuseShape ("lin.weight", "at least 1 row of " + std::to_string (numUnits) + " numbers");

        const auto linBias = member (doc, "/state_dict/lin.bias").get<Vector>();
        if (linBias.empty())
            refuseShape ("lin.bias", "at least 1 number");

        auto p = std::make_unique<typename Network::Parameters>();

        // The file orders the gate blocks input, forget, candidate, output.
        constexpr std::size_t fileBlock[Network::numGates] = { 1, 0, 3, 2 };

        for (int q = 0; q < Network::numGates; ++q)
        {
            for (int k = 0; k < Network::hiddenSize; ++k)
            {
                const std::size_t row = fileBlock[q] * numUnits + static_cast<std::size_t> (k);

                for (int u = 0; u < numInputs; ++u)
                    p->W[q][u][k] = weightIh[row][static_cast<std::size_t> (u)];

                for (int j = 0; j < Network::hiddenSize; ++j)
                    p->U[q][j][k] = weightHh[row][static_cast<std::size_t> (j)];

                p->b[q][k] = biasHh[row] + biasIh[row];
            }
        }

        for (int k = 0; k < Network::hiddenSize; ++k)
            p->w[k] = linWeight.front()[static_cast<std::size_t> (k)];

        p->d = linBias.front();
        return p;
    }

    /** True when any h or c value is NaN or infinite. x - x is exactly 0 for
        every finite x and NaN otherwise, so the sum is 0 only for a finite state.
    */
    template <typename State>
    bool hasNonFiniteValue (const State& state) noexcept
    {
        float sum = 0.0f;

        for (int k = 0; k < RT_LSTM::hiddenSize; ++k)
            sum += (state.h[k] - state.h[k]) + (state.c[k] - state.c[k]);

        return sum != 0.0f;
    }

    bool cpuHasAvx() noexcept
    {
#if PLUMTIDE_HAS_AVX_KERNEL
        static const bool hasAvx = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx") != 0;
        }();
        return hasAvx;
#else
        return false;
#endif
    }
}

RT_LSTM::RT_LSTM() noexcept
{
    if (! useKernel (Kernel::eightWide))
        useKernel (Kernel::fourWide);
}

void RT_LSTM::load_json (const char* path)
{
    std::ifstream stream (path, std::ios::binary);
    load_json (stream);
}

void RT_LSTM::load_json (std::istream& stream)
{
    // Only the first JSON value is parsed; whatever follows it is not read.
    Json doc;
    stream >> doc;

    const auto newInputSize = readInputSize (doc);

    if (newInputSize == 1)
    {
        const auto parameters = readParameters<1> (doc);
        plainNetwork.parameters = *parameters;
    }
    else if (newInputSize == 2)
    {
        const auto parameters = readParameters<2> (doc);
        conditionedNetwork.parameters = *parameters;
    }
    else
    {
        throw std::invalid_argument ("model file: \"input_size\" " + std::to_string (newInputSize)
                                     + " is not supported (1 or 2)");
    }

    inputSize = newInputSize;
}

void RT_LSTM::process (const float* input, float* output, int numSamples) noexcept
{
    using namespace plumtide;

    if (hasNonFiniteValue (plainNetwork.state))
        plainNetwork.state = {};

    switch (kernel)
    {
#if PLUMTIDE_HAS_AVX_KERNEL
        case Kernel::eightWide: avx_kernel::runPlain (plainNetwork, input, output, numSamples); break;
#else
        case Kernel::eightWide:
#endif
        case Kernel::fourWide:  lstm_kernel::runPlain<NativeVec4, NativeVec4> (plainNetwork, input, output, numSamples); break;
        case Kernel::portable:  lstm_kernel::runPlain<ScalarVec<4>, ScalarVec<4>> (plainNetwork, input, output, numSamples); break;
    }
}

void RT_LSTM::process (const float* input, float condition, float* output, int numSamples) noexcept
{
    using namespace plumtide;

    if (hasNonFiniteValue (conditionedNetwork.state))
        conditionedNetwork.state = {};

    if (condition == lastCondition)
    {
        isRamping = false;
    }
    else
    {
        conditionStep = (condition - lastCondition) / static_cast<float> (numSamples);
        isRamping = true;
    }

    const ConditionRamp ramp { lastCondition, conditionStep, condition, isRamping };

    switch (kernel)
    {
#if PLUMTIDE_HAS_AVX_KERNEL
        case Kernel::eightWide: avx_kernel::runConditioned (conditionedNetwork, input, output, numSamples, ramp); break;
#else
        case Kernel::eightWide:
#endif
        case Kernel::fourWide:  lstm_kernel::runConditioned<NativeVec4, NativeVec4> (conditionedNetwork, input, output, numSamples, ramp); break;
        case Kernel::portable:  lstm_kernel::runConditioned<ScalarVec<4>, ScalarVec<4>> (conditionedNetwork, input, output, numSamples, ramp); break;
    }

    lastCondition = condition;
}

void RT_LSTM::reset() noexcept
{
    if (inputSize == 1)
        plainNetwork.state = {};
    else
        conditionedNetwork.state = {};
}

void RT_LSTM::copyState (bool conditioned, float* hOut, float* cOut) const noexcept
{
    const auto copy = [hOut, cOut] (const auto& state)
    {
        for (int k = 0; k < hiddenSize; ++k)
        {
            hOut[k] = state.h[k];
            cOut[k] = state.c[k];
        }
    };

    if (conditioned)
        copy (conditionedNetwork.state);
    else
        copy (plainNetwork.state);
}

bool RT_LSTM::isKernelAvailable (Kernel k) noexcept
{
    return k != Kernel::eightWide || cpuHasAvx();
}

bool RT_LSTM::useKernel (Kernel k) noexcept
{
    if (! isKernelAvailable (k))
        return false;

    kernel = k;
    return true;
}
