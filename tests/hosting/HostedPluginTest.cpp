// Loads the built VST3 and LV2 bundles through JUCE's hosting classes, as a
// host would, and checks identity, audio processing, parameters and state.

#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/NetworkRateConverter.h"
#include "support/BlockSizeSweep.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The first processed block loads the model and is silent; the next two fade in.
    constexpr int fadeInBlocks = 3;

    enum class Format
    {
        vst3,
        lv2
    };

    struct ParameterSpec
    {
        const char* name;
        float minimum;
        float maximum;
        float defaultValue;
    };

    const std::vector<ParameterSpec> parameterSpecs {
        { "Compress", 0.01f, 0.35f, 0.0558f },
        { "Output", -12.0f, 12.0f, 0.0f },
        { "Dry Mix", -100.0f, 12.0f, -100.0f },
        { "Input Adj", -12.0f, 12.0f, 0.0f },
        { "Output Adj", -12.0f, 12.0f, 0.0f },
        { "Boost Switch", 0.0f, 1.0f, 1.0f },
        { "Character", 0.0f, 1.0f, 0.0f }
    };

    const ParameterSpec& specFor (const juce::String& name)
    {
        for (auto& spec : parameterSpecs)
            if (name == spec.name)
                return spec;

        throw std::runtime_error ("no parameter named " + name.toStdString());
    }

    float normalise (const juce::String& name, float plainValue)
    {
        const auto& spec = specFor (name);
        return (plainValue - spec.minimum) / (spec.maximum - spec.minimum);
    }

    juce::String describe (Format format)
    {
        return format == Format::vst3 ? "VST3" : "LV2";
    }

    // Names the format in test listings and messages.
    [[maybe_unused]] void PrintTo (Format format, std::ostream* stream)
    {
        *stream << describe (format);
    }

    juce::File vst3Bundle()
    {
        // <bundle>.vst3/Contents/<arch>-linux/Plumtide.so
        return juce::File (PLUMTIDE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    juce::File lv2Bundle()
    {
        return juce::File (PLUMTIDE_LV2_BINARY).getParentDirectory();
    }

    /** Two seconds and a half of a sine per channel (220 Hz left, 330 Hz right)
        at -30, then -6, then -18 dBFS.
    */
    juce::AudioBuffer<float> makeTestSignal()
    {
        const int length = (int) (2.5 * sampleRate);
        juce::AudioBuffer<float> signal (2, length);

        for (int ch = 0; ch < 2; ++ch)
        {
            const double frequency = ch == 0 ? 220.0 : 330.0;
            auto* data = signal.getWritePointer (ch);

            for (int i = 0; i < length; ++i)
            {
                const double seconds = i / sampleRate;
                const double levelDb = seconds < 1.0 ? -30.0 : (seconds < 2.0 ? -6.0 : -18.0);
                data[i] = (float) (juce::Decibels::decibelsToGain (levelDb)
                                   * std::sin (juce::MathConstants<double>::twoPi * frequency * seconds));
            }
        }

        return signal;
    }

    double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
    {
        double sum = 0.0;
        const auto* data = buffer.getReadPointer (channel, start);

        for (int i = 0; i < length; ++i)
            sum += (double) data[i] * (double) data[i];

        return std::sqrt (sum / juce::jmax (1, length));
    }

}

//==============================================================================
class HostedPluginTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
            format->findAllTypesForFile (descriptions, vst3Bundle().getFullPathName());
        }
        else
        {
            // JUCE's LV2 host ignores LV2_PATH: search the build folder and pick
            // the plug-in by its URI.
            format = std::make_unique<juce::LV2PluginFormat>();
            ASSERT_TRUE (lv2Bundle().getChildFile ("manifest.ttl").existsAsFile()) << lv2Bundle().getFullPathName();
            const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()),
                                                             true, false);
            ASSERT_TRUE (uris.contains (PLUMTIDE_LV2_URI)) << uris.joinIntoString (", ");
            format->findAllTypesForFile (descriptions, PLUMTIDE_LV2_URI);
        }

        ASSERT_EQ (descriptions.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = sampleRate, int preparedBlockSize = blockSize)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*descriptions.getFirst(), rate, preparedBlockSize, error);

        if (instance == nullptr)
        {
            ADD_FAILURE() << describe (GetParam()) << " instance not created: " << error;
            return {};
        }

        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (instance->setBusesLayout (layout));

        instance->prepareToPlay (rate, preparedBlockSize);
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // Parameter order and IDs differ between the formats; names do not.
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        ADD_FAILURE() << "no parameter named " << name;
        return nullptr;
    }

    static void setPlainValue (juce::AudioPluginInstance& instance, const juce::String& name, float plainValue)
    {
        if (auto* parameter = findParameter (instance, name))
            parameter->setValueNotifyingHost (normalise (name, plainValue));
    }

    static void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int length = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            instance.processBlock (block, midi);
        }
    }

    static void processSilentBlock (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        processInBlocks (instance, block);
    }

    static juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output (input);
        processInBlocks (instance, output);
        return output;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

//==============================================================================
TEST_P (HostedPluginTest, IdentifiesAsPlumtideWithItsAutomatableParameters)
{
    EXPECT_EQ (descriptions.getFirst()->name, "Plumtide");

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Plumtide");

    // The parameters a host can automate are exactly our seven. (The format
    // wrappers may add others that are not automatable, such as JUCE's VST3
    // MIDI-controller parameters, and a bypass parameter of their own.)
    juce::StringArray names;

    for (auto* parameter : instance->getParameters())
        if (parameter->isAutomatable() && parameter != instance->getBypassParameter())
            names.add (parameter->getName (64));

    names.sort (false);

    juce::StringArray expected;

    for (auto& spec : parameterSpecs)
        expected.add (spec.name);

    expected.sort (false);
    EXPECT_EQ (names, expected);

    for (auto& spec : parameterSpecs)
    {
        if (auto* parameter = findParameter (*instance, spec.name))
        {
            EXPECT_NEAR (parameter->getValue(), normalise (spec.name, spec.defaultValue), 1.0e-4f) << spec.name;
        }
    }

    // Character is a two-way choice that hosts name by its sound.
    if (auto* character = findParameter (*instance, "Character"))
    {
        EXPECT_EQ (character->getText (0.0f, 64), "Smooth");
        EXPECT_EQ (character->getText (1.0f, 64), "Punchy");
        EXPECT_EQ (character->getCurrentValueAsText(), "Smooth");
        EXPECT_EQ (character->getNumSteps(), 2);
    }
}

TEST_P (HostedPluginTest, ProcessesStereoAudio)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto input = makeTestSignal();
    const auto output = process (*instance, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* data = output.getReadPointer (ch);

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (data[i])) << "channel " << ch << " sample " << i;

        // After the fade-in every 100 ms of the output carries signal.
        const int window = (int) (0.1 * sampleRate);

        for (int start = (fadeInBlocks + 1) * blockSize; start + window <= output.getNumSamples(); start += window)
            EXPECT_GT (juce::Decibels::gainToDecibels (rms (output, ch, start, window)), -60.0)
                << "channel " << ch << " at " << start / sampleRate << " s";

        // The processed signal is not the input.
        juce::AudioBuffer<float> difference (output);
        difference.addFrom (ch, 0, input, ch, 0, input.getNumSamples(), -1.0f);
        EXPECT_GT (rms (difference, ch, 0, input.getNumSamples()), 0.1 * rms (input, ch, 0, input.getNumSamples()));

        // Louder input gives louder output (last 0.5 s of the -30 and -6 dBFS parts).
        const int half = (int) (0.5 * sampleRate);
        EXPECT_GT (rms (output, ch, (int) (1.5 * sampleRate), half), rms (output, ch, half, half)) << "channel " << ch;
    }
}

TEST_P (HostedPluginTest, ParametersSetByNameReachTheProcessor)
{
    // "Output Adj" is the last stage of the chain: -12 dB there must scale the
    // whole settled output by -12 dB, whatever the network does before it.
    auto reference = createInstance();
    auto quieter = createInstance();
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (quieter, nullptr);

    setPlainValue (*quieter, "Output Adj", -12.0f);

    const auto input = makeTestSignal();
    const auto referenceOutput = process (*reference, input);
    const auto quieterOutput = process (*quieter, input);

    const int start = (int) (1.0 * sampleRate);
    const int length = input.getNumSamples() - start;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto ratioDb = juce::Decibels::gainToDecibels (rms (quieterOutput, ch, start, length))
                             - juce::Decibels::gainToDecibels (rms (referenceOutput, ch, start, length));
        EXPECT_NEAR (ratioDb, -12.0, 0.05) << "channel " << ch;
    }
}

TEST_P (HostedPluginTest, StateRoundTripsIntoANewInstance)
{
    const std::vector<std::pair<juce::String, float>> settings {
        { "Compress", 0.2f },
        { "Output", 3.0f },
        { "Dry Mix", -20.0f },
        { "Input Adj", -6.0f },
        { "Output Adj", 1.5f },
        { "Boost Switch", 0.0f },
        { "Character", 1.0f }
    };

    juce::MemoryBlock state;

    {
        auto source = createInstance();
        ASSERT_NE (source, nullptr);

        for (auto& [name, value] : settings)
            setPlainValue (*source, name, value);

        // As in a host: the values reach the plug-in with a block. Its state
        // blob flushes every parameter itself, so no waiting is needed.
        processSilentBlock (*source);

        source->getStateInformation (state);
    }

    ASSERT_GT (state.getSize(), 0u);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    // An LV2 plug-in reports its restored values to the host from its next block.
    processSilentBlock (*restored);

    auto allRestored = [&]
    {
        for (auto& [name, value] : settings)
            if (auto* parameter = findParameter (*restored, name))
                if (std::abs (parameter->getValue() - normalise (name, value)) > 1.0e-4f)
                    return false;

        return true;
    };

    EXPECT_TRUE (runMessagesUntil (allRestored));

    for (auto& [name, value] : settings)
    {
        if (auto* parameter = findParameter (*restored, name))
        {
            EXPECT_NEAR (parameter->getValue(), normalise (name, value), 1.0e-4f) << name;
        }
    }
}

TEST_P (HostedPluginTest, EveryRateAndBlockSizeGivesFiniteAudio)
{
    // What hosts do: one instance per sample rate, re-prepared for each block
    // size, then called with steady blocks, sizes that change from block to
    // block (empty blocks included) and blocks longer than announced.
    std::vector<BlockSizeSweep::Pattern> patterns {
        { "steady", [] (int prepared, std::mt19937&) { return prepared; } },
        { "varying", [] (int prepared, std::mt19937& rng) { return std::uniform_int_distribution<int> (0, prepared) (rng); } },
    };

    // VST3 forbids blocks longer than the maximum a host announced, and JUCE's
    // VST3 wrapper copies such a block past the end of its scratch buffer before
    // our code sees it; an LV2 host may send any length.
    if (GetParam() == Format::lv2)
    {
        patterns.push_back ({ "longer than prepared", [] (int prepared, std::mt19937&) { return 2 * prepared + 3; } });
        patterns.push_back ({ "varying beyond prepared", [] (int prepared, std::mt19937& rng)
                              {
                                  return std::uniform_int_distribution<int> (0, 2 * prepared + 3) (rng);
                              } });
    }

    const std::vector<double> sampleRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const std::vector<int> blockSizes { 1, 2, 3, 64, 441, 512, 4096 };
    juce::MidiBuffer midi;

   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // Instrumented builds look for memory and threading faults, which shorter runs find as well.
    constexpr double minimumSeconds = 0.06;
   #else
    constexpr double minimumSeconds = 0.2;
   #endif

    for (const auto rate : sampleRates)
    {
        auto instance = createInstance (rate, blockSizes.front());
        ASSERT_NE (instance, nullptr);
        int64_t position = 0;

        for (const auto prepared : blockSizes)
        {
            instance->releaseResources();
            instance->prepareToPlay (rate, prepared);
            std::mt19937 rng ((unsigned) prepared);

            for (const auto& pattern : patterns)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, prepared for " + juce::String (prepared) + ", " + pattern.name);

                // The model loads with the first block and fades in over three.
                const auto result = BlockSizeSweep::run (rate, prepared, minimumSeconds, pattern, rng,
                                                         [&] (juce::AudioBuffer<float>& block)
                                                         {
                                                             for (int i = 0; i < block.getNumSamples(); ++i, ++position)
                                                                 for (int ch = 0; ch < 2; ++ch)
                                                                     block.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi
                                                                                                                        * (440.0 + 110.0 * ch) * (double) position / rate));

                                                             instance->processBlock (block, midi);
                                                         });

                // A 0.25 sine at the default settings peaks near 0.37.
                EXPECT_TRUE (result.finite);
                EXPECT_LT (result.peak, 1.0f);
                ASSERT_GT (result.tailCount, 0);
                EXPECT_GT (result.tailRms(), 0.02) << "silent after the fade-in";
            }
        }

        instance->releaseResources();
    }
}

TEST_P (HostedPluginTest, ReportsItsLatencyAtEachRateAndItsOutputLinesUpWithTheDrySignal)
{
    // Per rate: two fresh instances, one with the dry signal at 0 dB and one
    // without; their difference is the dry path alone, which must be the input
    // delayed by the latency the host was told, and the wet output must line up
    // with it (cross-correlation peaking at lag 0).
    struct RateCase
    {
        double rate;
        bool converted;
    };

    const RateCase cases[] { { 44100.0, false }, { 48000.0, false }, { 88200.0, true },
                             { 96000.0, true }, { 176400.0, true }, { 192000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz");

        NetworkRateConverter converter;
        converter.prepare (c.rate, blockSize);
        const auto expectedLatency = converter.getLatencySamples();
        EXPECT_EQ (expectedLatency > 0, c.converted);

        const auto length = (int) (0.5 * c.rate);
        juce::AudioBuffer<float> input (2, length);
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> uniform (-0.17f, 0.17f);

        for (int i = 0; i < length; ++i)
        {
            const auto x = uniform (rng);
            input.setSample (0, i, x);
            input.setSample (1, i, x);
        }

        juce::AudioBuffer<float> outputs[2];
        int reported[2] { -1, -1 };
        const float dryLevels[2] { 0.0f, -100.0f };

        for (int run = 0; run < 2; ++run)
        {
            auto instance = createInstance (c.rate, blockSize);
            ASSERT_NE (instance, nullptr);
            setPlainValue (*instance, "Dry Mix", dryLevels[run]);
            outputs[run] = process (*instance, input);

            // An LV2 host learns the latency from the plug-in's output port, after a
            // run. JUCE's VST3 host asks before it activates the plug-in (which is when
            // the plug-in learns the rate), and hears of the change through
            // restartComponent, delivered on the message thread.
            runMessagesUntil ([&] { return instance->getLatencySamples() == expectedLatency; });
            reported[run] = instance->getLatencySamples();
            instance->releaseResources();
        }

        EXPECT_EQ (reported[0], expectedLatency);
        EXPECT_EQ (reported[1], expectedLatency);
        const auto latency = reported[0];
        ASSERT_GE (latency, 0);

        const auto* mixed = outputs[0].getReadPointer (0);
        const auto* wet = outputs[1].getReadPointer (0);
        const auto* in = input.getReadPointer (0);
        std::vector<float> dry ((size_t) length);

        for (int i = 0; i < length; ++i)
            dry[(size_t) i] = mixed[i] - wet[i];

        // The dry level glides up from off over 50 ms; the fade-in is over too by 0.1 s.
        const auto settled = (int) (0.1 * c.rate);
        float worst = 0.0f;

        for (int i = settled; i < length; ++i)
            worst = std::max (worst, std::abs (dry[(size_t) i] - in[i - latency]));

        EXPECT_LT (worst, 1.0e-5f) << "reported latency " << latency;

        const auto correlation = [&] (int lag)
        {
            double sum = 0.0;

            for (int i = settled + 640; i < length - 640; ++i)
                sum += (double) dry[(size_t) i] * (double) wet[i + lag];

            return sum;
        };

        auto bestLag = 0;
        auto best = correlation (0);

        for (int lag = -600; lag <= 600; ++lag)
            if (std::abs (correlation (lag)) > std::abs (best))
            {
                best = correlation (lag);
                bestLag = lag;
            }

        EXPECT_EQ (bestLag, 0);
        EXPECT_GT (correlation (0), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedPluginTest,
                          ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& formatInfo) { return describe (formatInfo.param).toStdString(); });
