#include <processor/NetworkRateConverter.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

/*
    Down and up again around an empty network: the converter's own cost for a
    stereo instance. Arguments: host rate, block size. "per_audio_second" is the
    CPU time per second of stereo audio (e.g. 2.1m = 2.1 ms, 0.21 % of a core);
    "per_network_sample" divides the same time by the low-rate samples the
    network would run on (both channels), to set beside the engine's per-sample
    figure.
*/
namespace
{
    void networkRateConverterStereo (benchmark::State& state)
    {
        const auto rate = static_cast<double> (state.range (0));
        const auto blockSize = static_cast<int> (state.range (1));

        NetworkRateConverter converter;
        converter.prepare (rate, blockSize);

        std::array<std::vector<float>, 2> input;
        std::array<std::vector<float>, 2> output;
        std::vector<float> low (static_cast<std::size_t> (converter.getMaxLowRateSamples()));

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            input[ch].resize (static_cast<std::size_t> (blockSize));
            output[ch].resize (static_cast<std::size_t> (blockSize));

            for (std::size_t i = 0; i < input[ch].size(); ++i)
                input[ch][i] = 0.5f * std::sin (0.01f * static_cast<float> (i * (ch + 3)));
        }

        std::int64_t networkSamples = 0;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto c = static_cast<std::size_t> (ch);
                const int numLow = converter.downsample (ch, input[c].data(), blockSize, low.data());
                converter.upsample (ch, low.data(), output[c].data(), blockSize);
                networkSamples += numLow;
            }

            benchmark::DoNotOptimize (output[0].data());
            benchmark::DoNotOptimize (output[1].data());
            benchmark::ClobberMemory();
        }

        const auto audioSeconds = static_cast<double> (blockSize) / rate;
        state.counters["factor"] = converter.getFactor();
        state.counters["per_audio_second"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate
                                                                                   | benchmark::Counter::kInvert);
        state.counters["per_network_sample"] = benchmark::Counter (static_cast<double> (networkSamples),
                                                                   benchmark::Counter::kIsRate
                                                                       | benchmark::Counter::kInvert);
    }

    BENCHMARK (networkRateConverterStereo)
        ->ArgNames ({ "rate", "block" })
        ->Args ({ 48000, 512 })
        ->Args ({ 96000, 64 })
        ->Args ({ 96000, 512 })
        ->Args ({ 192000, 64 })
        ->Args ({ 192000, 512 });
} // namespace
