/*
 * Reads an LSTM model from JSON, checks every array's shape, reorders the gate blocks into the
 * LstmNetwork layout, and runs blocks of samples through one of four kernels picked at
 * construction from the CPU's features. Each object holds a one-input network and a two-input
 * network with separate states; a load replaces only the parameters of the one its input_size
 * names and keeps both states. Every processing path first zeroes a state holding NaN or infinity,
 * then dispatches on the chosen kernel. processPair runs two objects together and caches, keyed by
 * partner and by parameter versions that each one-input load renews, whether their parameters are
 * bitwise equal.
 */
#include "RT_LSTM.h"

#include "LstmKernel.h"
#include "LstmKernelAvx.h"
#include "LstmKernelAvx512.h"
#include "NativeVec4.h"

#include <nlohmann/json.hpp>

#include <atomic>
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

    // Rows expected in the file's gate matrices: four gate blocks of hiddenSize rows each.
    constexpr std::size_t numRows = 4 * RT_LSTM::hiddenSize;
    constexpr std::size_t numUnits = RT_LSTM::hiddenSize;

    [[noreturn]] void refuseShape (const char* member, const std::string& expected)
    {
        throw std::invalid_argument (std::string ("model file: \"") + member + "\" must be " + expected);
    }

    // Every row is checked even after a mismatch, but ok stays false once any size differs, and a
    // single refusal names the full expected shape.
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

        // Reals are accepted strictly inside one past each bound because get truncates toward
        // zero: 2147483647.9 reads as 2147483647 and -2147483648.9 as -2147483648, while
        // 2147483648.0 is refused. Anything not a number counts as representable here, so that the
        // get below raises the type error.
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
        // Each get throws the library's type error for a value that does not convert, before its
        // shape is checked.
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
        // Only the first row is checked, and it must hold exactly numUnits numbers; later rows are
        // never read.
        if (linWeight.empty() || linWeight.front().size() != numUnits)
            refuseShape ("lin.weight", "at least 1 row of " + std::to_string (numUnits) + " numbers");

        const auto linBias = member (doc, "/state_dict/lin.bias").get<Vector>();
        if (linBias.empty())
            refuseShape ("lin.bias", "at least 1 number");

        // Built on the heap: U alone is 40 by 160 floats, 25,600 bytes.
        auto p = std::make_unique<typename Network::Parameters>();

        // The file orders the gate blocks input, forget, candidate, output.
        constexpr std::size_t fileBlock[Network::numGates] = { 1, 0, 3, 2 };

        // q walks this layout's gates, and fileBlock[q] finds the same gate in the file. For the
        // forget gate (q = 0) and unit 5, file row 1 * 40 + 5 = 45 lands in row 5. For output (q =
        // 2), file row 3 * 40 + 5 = 125 lands in row 85.
        for (int q = 0; q < Network::numGates; ++q)
        {
            for (int k = 0; k < Network::hiddenSize; ++k)
            {
                const std::size_t row = fileBlock[q] * numUnits + static_cast<std::size_t> (k);

                const int r = Network::row (q, k);

                // The file has one row per gate row with a column per input. Here it is transposed
                // so that each input, and each previous h[j], owns a contiguous row across all
                // gate rows.
                for (int u = 0; u < numInputs; ++u)
                    p->W[u][r] = weightIh[row][static_cast<std::size_t> (u)];

                for (int j = 0; j < Network::hiddenSize; ++j)
                    p->U[j][r] = weightHh[row][static_cast<std::size_t> (j)];

                // Both biases enter every pre-activation, so they are folded into one value per
                // gate row.
                p->b[r] = biasHh[row] + biasIh[row];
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

    /** The x86 extensions a kernel needs, asked once. */
    struct CpuFeatures
    {
        bool avx2 = false;
        bool avx512f = false;
    };

    const CpuFeatures& cpuFeatures() noexcept
    {
        // A function-local static is initialised once, thread-safely, on first use. On builds
        // without the x86 kernels both flags stay false.
        static const CpuFeatures features = []
        {
            CpuFeatures f;
#if PLUMTIDE_HAS_X86_KERNELS
            // __builtin_cpu_init must run before __builtin_cpu_supports when this can be reached
            // before static constructors have run.
            __builtin_cpu_init();
            f.avx2 = __builtin_cpu_supports ("avx2") != 0;
            f.avx512f = __builtin_cpu_supports ("avx512f") != 0;
#endif
            return f;
        }();
        return features;
    }

    /** Bitwise equality of two sets of one-input parameters. */
    bool sameBits (const plumtide::LstmNetwork<1>::Parameters& a, const plumtide::LstmNetwork<1>::Parameters& b) noexcept
    {
        // OR-accumulating the XOR of each pair of bit patterns leaves difference at zero only when
        // every bit matches. Unlike ==, this tells 0.0 from -0.0 and counts a NaN equal to an
        // identical NaN.
        std::uint32_t difference = 0;

        const auto compare = [&difference] (const float* x, const float* y, int n)
        {
            for (int i = 0; i < n; ++i)
                difference |= __builtin_bit_cast (std::uint32_t, x[i]) ^ __builtin_bit_cast (std::uint32_t, y[i]);
        };

        constexpr int rows = plumtide::LstmNetwork<1>::numRows;
        compare (a.W[0], b.W[0], rows);
        // U is a contiguous two-dimensional array, so it is compared as one run of hiddenSize *
        // rows floats; W has a single row for the one input.
        compare (a.U[0], b.U[0], RT_LSTM::hiddenSize * rows);
        compare (a.b, b.b, rows);
        compare (a.w, b.w, RT_LSTM::hiddenSize);
        compare (&a.d, &b.d, 1);
        return difference == 0;
    }

    std::uint64_t newParameterVersion() noexcept
    {
        // One counter serves all objects, so separate loads get different versions; the first
        // value handed out is 1.
        static std::atomic<std::uint64_t> lastVersion { 0 };
        return ++lastVersion;
    }
}

RT_LSTM::RT_LSTM() noexcept
{
    // Tries the widest kernel first. fourWide is always available, so the loop stops there at the
    // latest, and portable is reached only through useKernel.
    for (auto k : { Kernel::sixteenWide, Kernel::eightWide, Kernel::fourWide })
        if (useKernel (k))
            break;
}

void RT_LSTM::load_json (const char* path)
{
    // A missing or unreadable file fails in the parse below.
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
        // Everything is read and checked into a temporary before the single copy, so a throw
        // leaves parameters, states and inputSize unchanged. The new version makes processPair
        // compare parameters again; the two-input network gets no version because only one-input
        // networks are paired.
        const auto parameters = readParameters<1> (doc);
        plainNetwork.parameters = *parameters;
        plainParameterVersion = newParameterVersion();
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

    // Set last, so only a load that succeeded changes which network reset clears.
    inputSize = newInputSize;
}

void RT_LSTM::process (const float* input, float* output, int numSamples) noexcept
{
    using namespace plumtide;

    // A NaN or infinity in h or c would feed every later sample, so the state restarts from zeros
    // before the block. A value that turns non-finite within this block is caught at the next
    // call.
    if (hasNonFiniteValue (plainNetwork.state))
        plainNetwork.state = {};

    // Without the x86 kernels, the two wide cases fall through to the four-wide kernel.
    switch (kernel)
    {
#if PLUMTIDE_HAS_X86_KERNELS
        case Kernel::sixteenWide: avx512_kernel::runPlain (plainNetwork, input, output, numSamples); break;
        case Kernel::eightWide:   avx2_kernel::runPlain (plainNetwork, input, output, numSamples); break;
#else
        case Kernel::sixteenWide:
        case Kernel::eightWide:
#endif
        case Kernel::fourWide:    lstm_kernel::runPlain<NativeVec4, NativeVec4> (plainNetwork, input, output, numSamples); break;
        case Kernel::portable:    lstm_kernel::runPlain<ScalarVec<4>, ScalarVec<4>> (plainNetwork, input, output, numSamples); break;
    }
}

void RT_LSTM::processPair (RT_LSTM& left, RT_LSTM& right, float* leftSamples, float* rightSamples, int numSamples,
                           PairSchedule schedule) noexcept
{
    using namespace plumtide;

    // Measured on every kernel here, interleaving was as fast or slower
    // (docs/performance.md): the kernels are bound by vector throughput, not
    // latency, and two networks' working sets crowd the L1 cache and registers.
    if (&left == &right || leftSamples == rightSamples || schedule != PairSchedule::interleaved)
    {
        // Each runs separately and in place. The same object would run its one state twice in a
        // row, and a shared buffer is processed first by left and then, already changed, by right.
        left.process (leftSamples, leftSamples, numSamples);
        right.process (rightSamples, rightSamples, numSamples);
        return;
    }

    // The pair path bypasses process, so it repeats the non-finite reset for each state.
    if (hasNonFiniteValue (left.plainNetwork.state))
        left.plainNetwork.state = {};

    if (hasNonFiniteValue (right.plainNetwork.state))
        right.plainNetwork.state = {};

    // The bitwise comparison over 25 KB of parameters runs only when the partner or either
    // parameter version has changed since the last pair call. The cache lives on left alone, so
    // swapping the roles uses a separate cache on the other object.
    if (left.pairPartner != &right || left.pairVersions[0] != left.plainParameterVersion
        || left.pairVersions[1] != right.plainParameterVersion)
    {
        left.pairPartner = &right;
        left.pairVersions[0] = left.plainParameterVersion;
        left.pairVersions[1] = right.plainParameterVersion;
        left.pairSharesParameters = sameBits (left.plainNetwork.parameters, right.plainNetwork.parameters);
    }

    const auto& leftParameters = left.plainNetwork.parameters;
    // Equal parameters are passed as one object, which runPair accepts, so both channels are given
    // one set of weights.
    const auto& rightParameters = left.pairSharesParameters ? leftParameters : right.plainNetwork.parameters;
    auto& leftState = left.plainNetwork.state;
    auto& rightState = right.plainNetwork.state;

    // left's kernel runs both networks; right's own kernel choice is not consulted.
    switch (left.kernel)
    {
#if PLUMTIDE_HAS_X86_KERNELS
        case Kernel::sixteenWide:
            avx512_kernel::runPair (leftParameters, leftState, rightParameters, rightState, leftSamples, rightSamples, numSamples);
            break;
        case Kernel::eightWide:
            avx2_kernel::runPair (leftParameters, leftState, rightParameters, rightState, leftSamples, rightSamples, numSamples);
            break;
#else
        case Kernel::sixteenWide:
        case Kernel::eightWide:
#endif
        case Kernel::fourWide:
            lstm_kernel::runPair<NativeVec4, NativeVec4> (leftParameters, leftState, rightParameters, rightState,
                                                          leftSamples, rightSamples, numSamples);
            break;
        case Kernel::portable:
            lstm_kernel::runPair<ScalarVec<4>, ScalarVec<4>> (leftParameters, leftState, rightParameters, rightState,
                                                              leftSamples, rightSamples, numSamples);
            break;
    }
}

void RT_LSTM::process (const float* input, float condition, float* output, int numSamples) noexcept
{
    using namespace plumtide;

    if (hasNonFiniteValue (conditionedNetwork.state))
        conditionedNetwork.state = {};

    // An unchanged condition means no ramp, while a change is spread over the block: going from
    // 0.2 to 1.0 across 4 samples gives a step of 0.2 per sample. When no ramp runs, the old step
    // stays in conditionStep but isRamping marks it off.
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
#if PLUMTIDE_HAS_X86_KERNELS
        case Kernel::sixteenWide: avx512_kernel::runConditioned (conditionedNetwork, input, output, numSamples, ramp); break;
        case Kernel::eightWide:   avx2_kernel::runConditioned (conditionedNetwork, input, output, numSamples, ramp); break;
#else
        case Kernel::sixteenWide:
        case Kernel::eightWide:
#endif
        case Kernel::fourWide:    lstm_kernel::runConditioned<NativeVec4, NativeVec4> (conditionedNetwork, input, output, numSamples, ramp); break;
        case Kernel::portable:    lstm_kernel::runConditioned<ScalarVec<4>, ScalarVec<4>> (conditionedNetwork, input, output, numSamples, ramp); break;
    }

    // Stored after the run, so the next block ramps from this block's target.
    lastCondition = condition;
}

void RT_LSTM::reset() noexcept
{
    // Only the network of the last loaded input size is cleared; the other keeps its state.
    if (inputSize == 1)
        plainNetwork.state = {};
    else
        conditionedNetwork.state = {};
}

void RT_LSTM::copyState (bool conditioned, float* hOut, float* cOut) const noexcept
{
    // hOut and cOut must each hold hiddenSize floats. conditioned picks which network's state is
    // copied, whatever inputSize is.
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
    // portable and fourWide need nothing beyond the build. The wide kernels need their CPU flag,
    // which stays false where the x86 kernels are not built, and a value outside the enum falls
    // through to false.
    switch (k)
    {
        case Kernel::portable:
        case Kernel::fourWide:    return true;
        case Kernel::eightWide:   return cpuFeatures().avx2;
        case Kernel::sixteenWide: return cpuFeatures().avx512f;
    }

    return false;
}

bool RT_LSTM::useKernel (Kernel k) noexcept
{
    // On refusal the current kernel is kept, so a caller can try options in order, as the
    // constructor does.
    if (! isKernelAvailable (k))
        return false;

    kernel = k;
    return true;
}
