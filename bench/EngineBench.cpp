#include "BaselineEightLane.h"
#include "EngineInputs.h"
#include "RandomModel.h"
#include "ReferenceLstm.h"
#include "TempDirectory.h"

#include <RT_LSTM.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

/*
    The network over 512-sample blocks, the same input block every time
    (feeding the output back would drive the network ever deeper into
    saturation and subnormal territory). "per_sample" is the time per
    channel-sample (shown in seconds with an SI prefix, e.g. 180n = 180 ns).

    model:0 is a random model of realistic scale on tones and noise with loud
    bursts; model:1 is the shipped vell1 model on what the processor feeds it
    at its default settings (a stereo pair of tones under a 2 Hz swell, after
    the default drive), the material the plug-in actually runs.
*/
namespace
{
    constexpr int blockSize = 512;

    const std::string& modelPath (int model, int inputSize = 1)
    {
        static TempDirectory dir;
        static const std::string paths[3] = {
            dir.write ("plain.json", random_model::make (1, 1, { 1.5f, 0.25f, 0.8f, 0.5f }).dump()),
            dir.write ("conditioned.json", random_model::make (2, 2, { 1.5f, 0.25f, 0.8f, 0.5f }).dump()),
            PLUMTIDE_RESOURCES "/vell1.json",
        };
        return model == 1 ? paths[2] : paths[inputSize - 1];
    }

    std::vector<float> inputBlock (int model, int channel) { return engineInputBlock (model, channel, blockSize); }

    void setCounters (benchmark::State& state, int channels = 1)
    {
        state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize * channels);
        state.counters["per_sample"] = benchmark::Counter (blockSize * channels,
                                                           benchmark::Counter::kIsIterationInvariantRate
                                                               | benchmark::Counter::kInvert);
    }

    void enginePlain (benchmark::State& state)
    {
        const auto kernel = static_cast<RT_LSTM::Kernel> (state.range (0));
        const int model = static_cast<int> (state.range (1));
        RT_LSTM engine;

        if (! engine.useKernel (kernel))
        {
            state.SkipWithError ("kernel not supported on this CPU");
            return;
        }

        engine.load_json (modelPath (model).c_str());
        const auto input = inputBlock (model, 0);
        std::vector<float> output (blockSize);

        for (auto _ : state)
        {
            engine.process (input.data(), output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }

    /** Both channels of a stereo pair through processPair, one model in both
        engines as the processor loads it; schedule as RT_LSTM::PairSchedule
        (0 automatic, 1 interleaved, 2 one after the other).
    */
    void enginePair (benchmark::State& state)
    {
        const auto kernel = static_cast<RT_LSTM::Kernel> (state.range (0));
        const int model = static_cast<int> (state.range (1));
        const auto schedule = static_cast<RT_LSTM::PairSchedule> (state.range (2));
        RT_LSTM left, right;

        if (! left.useKernel (kernel) || ! right.useKernel (kernel))
        {
            state.SkipWithError ("kernel not supported on this CPU");
            return;
        }

        left.load_json (modelPath (model).c_str());
        right.load_json (modelPath (model).c_str());
        const auto leftInput = inputBlock (model, 0), rightInput = inputBlock (model, 1);
        std::vector<float> leftBuffer (blockSize), rightBuffer (blockSize);

        for (auto _ : state)
        {
            std::copy (leftInput.begin(), leftInput.end(), leftBuffer.begin());
            std::copy (rightInput.begin(), rightInput.end(), rightBuffer.begin());
            RT_LSTM::processPair (left, right, leftBuffer.data(), rightBuffer.data(), blockSize, schedule);
            benchmark::DoNotOptimize (leftBuffer.data());
            benchmark::DoNotOptimize (rightBuffer.data());
            benchmark::ClobberMemory();
        }

        setCounters (state, 2);
    }

#if defined(__x86_64__) || defined(__i386__)
    /** The previous default kernel (eight lanes, built for AVX alone), one channel. */
    void baselineEightLane (benchmark::State& state)
    {
        if (! __builtin_cpu_supports ("avx"))
        {
            state.SkipWithError ("AVX not supported on this CPU");
            return;
        }

        const int model = static_cast<int> (state.range (0));
        ReferenceLstm reference;
        reference.load (modelPath (model).c_str());
        auto network = std::make_unique<baseline_eight_lane::Network>();
        baseline_eight_lane::load (*network, reference);

        // The copy must still compute the engine's network.
        RT_LSTM engine;
        engine.load_json (modelPath (model).c_str());
        const auto input = inputBlock (model, 0);
        std::vector<float> output (blockSize), expected (blockSize);
        baseline_eight_lane::runPlain (*network, input.data(), output.data(), blockSize);
        engine.process (input.data(), expected.data(), blockSize);

        if (output != expected)
        {
            state.SkipWithError ("the baseline kernel's output differs from the engine's");
            return;
        }

        for (auto _ : state)
        {
            baseline_eight_lane::runPlain (*network, input.data(), output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }
#endif

    void engineConditioned (benchmark::State& state)
    {
        RT_LSTM engine;
        engine.load_json (modelPath (0, 2).c_str());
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
        const int model = static_cast<int> (state.range (0));
        ReferenceLstm reference;
        reference.load (modelPath (model).c_str());
        const auto input = inputBlock (model, 0);
        std::vector<float> output (blockSize);

        for (auto _ : state)
        {
            reference.process (input.data(), output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }

    const RT_LSTM::Kernel kernels[] = { RT_LSTM::Kernel::portable, RT_LSTM::Kernel::fourWide,
                                        RT_LSTM::Kernel::eightWide, RT_LSTM::Kernel::sixteenWide };

    void kernelsAndModels (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "kernel", "model" });

        for (int model : { 0, 1 })
            for (auto k : kernels)
                b->Args ({ static_cast<int> (k), model });
    }

    void kernelsModelsAndSchedules (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "kernel", "model", "schedule" });

        for (int model : { 0, 1 })
            for (auto k : kernels)
                for (auto schedule : { RT_LSTM::PairSchedule::interleaved, RT_LSTM::PairSchedule::oneAfterTheOther })
                    b->Args ({ static_cast<int> (k), model, static_cast<int> (schedule) });
    }
}

BENCHMARK (enginePlain)->Apply (kernelsAndModels);
BENCHMARK (enginePair)->Apply (kernelsModelsAndSchedules);
#if defined(__x86_64__) || defined(__i386__)
BENCHMARK (baselineEightLane)->ArgName ("model")->Arg (0)->Arg (1);
#endif
BENCHMARK (engineConditioned);
BENCHMARK (scalarReference)->ArgName ("model")->Arg (0)->Arg (1);
