#include "RandomModel.h"
#include "ReferenceLstm.h"
#include "TempDirectory.h"

#include <RT_LSTM.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

/*
    The network over 512-sample blocks of one channel, the same input block
    every time (feeding the output back would drive the network ever deeper into
    saturation and subnormal territory). "per_sample" is the time
    per sample (shown in seconds with an SI prefix, e.g. 180n = 180 ns).
*/
namespace
{
    constexpr int blockSize = 512;

    /** A realistic random model in a temporary file, written once. */
    const std::string& modelPath (int inputSize)
    {
        static TempDirectory dir;
        static const std::string paths[2] = {
            dir.write ("plain.json", random_model::make (1, 1, { 1.5f, 0.25f, 0.8f, 0.5f }).dump()),
            dir.write ("conditioned.json", random_model::make (2, 2, { 1.5f, 0.25f, 0.8f, 0.5f }).dump()),
        };
        return paths[inputSize - 1];
    }

    void setCounters (benchmark::State& state)
    {
        state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
        state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    }

    void enginePlain (benchmark::State& state)
    {
        const auto kernel = static_cast<RT_LSTM::Kernel> (state.range (0));
        RT_LSTM engine;

        if (! engine.useKernel (kernel))
        {
            state.SkipWithError ("kernel not supported on this CPU");
            return;
        }

        engine.load_json (modelPath (1).c_str());
        const auto input = random_model::signal (3, blockSize);
        std::vector<float> output (blockSize);

        for (auto _ : state)
        {
            engine.process (input.data(), output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }

    void engineConditioned (benchmark::State& state)
    {
        RT_LSTM engine;
        engine.load_json (modelPath (2).c_str());
        const auto input = random_model::signal (4, blockSize);
        std::vector<float> output (blockSize);
        float condition = 0.0f;

        for (auto _ : state)
        {
            condition = condition > 0.5f ? 0.25f : 0.75f; // a new value every block: always ramping
            engine.process (input.data(), condition, output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }

    void scalarReference (benchmark::State& state)
    {
        ReferenceLstm reference;
        reference.load (modelPath (1).c_str());
        const auto input = random_model::signal (3, blockSize);
        std::vector<float> output (blockSize);

        for (auto _ : state)
        {
            reference.process (input.data(), output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }
}

BENCHMARK (enginePlain)
    ->ArgName ("kernel")
    ->Arg (static_cast<int> (RT_LSTM::Kernel::portable))
    ->Arg (static_cast<int> (RT_LSTM::Kernel::fourWide))
    ->Arg (static_cast<int> (RT_LSTM::Kernel::eightWide));
BENCHMARK (engineConditioned);
BENCHMARK (scalarReference);
