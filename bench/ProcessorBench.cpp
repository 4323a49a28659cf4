#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <cmath>

// The whole processBlock against just the two network calls it contains, on
// the same stereo 48 kHz, 512-sample blocks: everything around the networks
// should cost little.
namespace
{
    constexpr int blockSize = 512;

    void fillBlock (juce::AudioBuffer<float>& buffer, int64_t& position, double sampleRate = 48000.0)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const auto t = (double) position / sampleRate;
            const auto env = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, (float) (0.4 * env * std::sin (2.0 * juce::MathConstants<double>::pi
                                                                        * (220.0 + 110.0 * ch) * t)));
        }
    }

    void countPerSample (benchmark::State& state)
    {
        state.counters["per_sample"] = benchmark::Counter ((double) (state.iterations() * blockSize),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** A prepared processor and one stereo block of test signal it processes again and again. */
    struct ProcessorRig
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ScopedTemporaryHome home;
        LarkspanAudioProcessor processor;
        juce::AudioBuffer<float> source { 2, blockSize }, buffer { 2, blockSize };
        juce::MidiBuffer midi;

        ProcessorRig()
        {
            processor.prepareToPlay (48000.0, blockSize);
            int64_t position = 0;
            fillBlock (source, position);
            processBlock();   // the first block fades in and takes the chosen character at once
        }

        void processBlock()
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    };

    void processorBlock (benchmark::State& state)
    {
        ProcessorRig rig;

        for (auto _ : state)
            rig.processBlock();

        countPerSample (state);
    }

    /** processorBlock while Character keeps changing: a change runs both
        characters' networks for 13200 samples at 48 kHz (warm-up and
        crossfade), so with a change every 26 blocks (13312 samples) nearly
        every block pays for four networks, the most a block ever costs.
    */
    void processorBlockSwitchingCharacter (benchmark::State& state)
    {
        ProcessorRig rig;
        auto& character = rig.processor.parameters->character;
        int blocks = 0, blocksSwitching = 0;

        for (auto _ : state)
        {
            if (blocks++ % 26 == 0)
                character.setValueNotifyingHost (character.getIndex() == 0 ? 1.0f : 0.0f);

            rig.processBlock();
            blocksSwitching += rig.processor.getSignalChain().isSwitchingCharacter() ? 1 : 0;
        }

        countPerSample (state);
        // Blocks that ended with a change still running (the one a change
        // completes in ran both characters too).
        state.counters["switching"] = (double) blocksSwitching / (double) juce::jmax (1, blocks);
    }

    /** The two networks the processor holds, on what it feeds them at the default
        settings, called the way `run` calls them: processorBlock is compared with
        these to see what the chain around the networks costs.
    */
    template <typename Run>
    void engineCalls (benchmark::State& state, Run&& run)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ScopedTemporaryHome home;
        LarkspanAudioProcessor processor; // writes the model file the engines read
        RT_LSTM left, right;
        const auto path = processor.modelFiles.front().getFullPathName().toStdString();
        left.load_json (path.c_str());
        right.load_json (path.c_str());

        juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
        int64_t position = 0;
        fillBlock (source, position);
        source.applyGain (0.0558f * 2.5f);

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            run (left, right, buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        countPerSample (state);
    }

    void twoEngineCalls (benchmark::State& state)
    {
        engineCalls (state, [] (RT_LSTM& left, RT_LSTM& right, juce::AudioBuffer<float>& buffer)
        {
            left.process (buffer.getReadPointer (0), buffer.getWritePointer (0), blockSize);
            right.process (buffer.getReadPointer (1), buffer.getWritePointer (1), blockSize);
        });
    }

    // The call the signal chain makes for a stereo pair.
    void pairedEngineCall (benchmark::State& state)
    {
        engineCalls (state, [] (RT_LSTM& left, RT_LSTM& right, juce::AudioBuffer<float>& buffer)
        {
            RT_LSTM::processPair (left, right, buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        });
    }

    // The same block at each host rate (Hz, the argument): above 48 kHz the
    // network runs at half or a quarter of it, so a second of audio should cost
    // no more than at 48 kHz. "per_audio_second" is CPU seconds per second of
    // stereo audio.
    void processorBlockAtRate (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        juce::ScopedJuceInitialiser_GUI juce;
        ScopedTemporaryHome home;
        LarkspanAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);

        // A few seconds of signal, cycled, so that the network sees it change.
        constexpr int numBlocks = 64;
        juce::AudioBuffer<float> source (2, blockSize * numBlocks), buffer (2, blockSize);
        juce::MidiBuffer midi;
        int64_t position = 0;
        fillBlock (source, position, sampleRate);

        int next = 0;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, next * blockSize, blockSize);

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            next = (next + 1) % numBlocks;
        }

        state.counters["per_audio_second"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (processorBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBlockSwitchingCharacter)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBlockAtRate)->Unit (benchmark::kMicrosecond)->Arg (44100)->Arg (48000)->Arg (88200)->Arg (96000)->Arg (176400)->Arg (192000);
BENCHMARK (twoEngineCalls)->Unit (benchmark::kMicrosecond);
BENCHMARK (pairedEngineCall)->Unit (benchmark::kMicrosecond);
