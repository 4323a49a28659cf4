#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <cmath>

// processBlock on silence that follows loud input, against processBlock on a
// steady signal. Decaying filter and network states pass through the
// denormal range on the way to zero; if they were processed as denormals the
// silent blocks would cost far more than the signal blocks.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerRun = 128; // 1.4 s: long enough for the 20 Hz high-pass to decay

    enum class Follow
    {
        silence,
        signal
    };

    void fillSine (juce::AudioBuffer<float>& buffer, int64_t& position, float amplitude)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, amplitude * (float) std::sin (0.05 * (double) position + ch));
    }

    void fillSquare (juce::AudioBuffer<float>& buffer, int64_t& position)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, (position / 96) % 2 == 0 ? 1.0f : -1.0f);
    }

    void afterLoudInput (benchmark::State& state, Follow follow)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ScopedTemporaryHome home;
        LarkspanAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Hot settings, low shelf engaged: the largest states to decay.
        for (const auto& [id, plain] : { std::pair<const char*, float> { "InputKnob", 12.0f }, { "boostButton", 0.0f },
                                         { "CompKnob", 0.35f } })
        {
            auto* parameter = processor.valueTreeState->getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int64_t position = 0;

        for (int b = 0; b < 100; ++b) // loads the model, passes the fade-in
        {
            fillSquare (buffer, position);
            processor.processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            state.PauseTiming();

            for (int b = 0; b < 8; ++b)
            {
                fillSquare (buffer, position);
                processor.processBlock (buffer, midi);
            }

            state.ResumeTiming();

            for (int b = 0; b < blocksPerRun; ++b)
            {
                if (follow == Follow::silence)
                    buffer.clear();
                else
                    fillSine (buffer, position, 0.25f);

                processor.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

        state.counters["per_block"] = benchmark::Counter ((double) (state.iterations() * blocksPerRun),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK_CAPTURE (afterLoudInput, silence, Follow::silence)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (afterLoudInput, steadySignal, Follow::signal)->Unit (benchmark::kMillisecond);
