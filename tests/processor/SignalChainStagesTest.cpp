#include <gtest/gtest.h>

#include "BinaryData.h"
#include "metering/GainReductionAnalysis.h"
#include "processor/PluginProcessor.h"
#include "processor/SignalChain.h"
#include "support/ScopedTemporaryHome.h"

#include <cmath>
#include <sstream>

namespace
{
    RT_LSTM embeddedModel()
    {
        RT_LSTM model;
        std::istringstream text (std::string (BinaryData::vell1_json, (size_t) BinaryData::vell1_jsonSize));
        model.load_json (text);
        return model;
    }

    // The same sine on every channel, continuing from position.
    void fillTone (juce::AudioBuffer<float>& buffer, int64_t& position, float amplitude, float frequency)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * frequency
                                                               * (float) position / 48000.0f));
    }

    void fill (juce::AudioBuffer<float>& buffer, int64_t& position)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, 0.4f * std::sin (0.013f * (float) position * (float) (ch + 1))
                                             * (position % 9000 < 3000 ? 1.0f : 0.1f));
    }
}

TEST (SignalChainStages, TheChainAloneGivesTheProcessorsOutputBitForBit)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor processor;
    processor.prepareToPlay (44100.0, 300);

    GainReductionAnalysis meter ("test meter");
    SignalChain chain (meter);
    chain.setModel (embeddedModel(), 0);
    chain.prepare (44100.0, 300, 2);

    juce::MidiBuffer midi;
    int64_t positionA = 0, positionB = 0;

    for (int b = 0; b < 40; ++b)
    {
        // Parameters change along the way, including the shelf and a dry mix.
        auto* comp = processor.valueTreeState->getParameter ("CompKnob");
        comp->setValueNotifyingHost ((float) (b % 5) / 5.0f);
        processor.valueTreeState->getParameter ("boostButton")->setValueNotifyingHost (b > 20 ? 0.0f : 1.0f);
        processor.valueTreeState->getParameter ("DryMix")->setValueNotifyingHost (b > 30 ? 0.8f : 0.0f);

        const auto length = b % 3 == 0 ? 300 : 123;
        juce::AudioBuffer<float> viaProcessor (2, length), viaChain (2, length);
        fill (viaProcessor, positionA);
        fill (viaChain, positionB);

        processor.processBlock (viaProcessor, midi);
        chain.process (viaChain, processor.readSettings());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (viaProcessor.getSample (ch, i), viaChain.getSample (ch, i)) << "block " << b;
    }
}

TEST (SignalChainStages, UnpreparedIsSilentAndNoModelSkipsOnlyTheNetworks)
{
    GainReductionAnalysis meter ("test meter");
    SignalChain chain (meter);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.applyGain (0.0f);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f);

    chain.process (buffer, {});
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    // Without a model the wet path is the filters and gains only: after the
    // fade-in and the gain glides it is trim x make-up of the high-passed input.
    chain.prepare (48000.0, 480, 2);
    SignalChain::Settings settings;
    juce::AudioBuffer<float> tone (2, 480);
    int64_t position = 0;

    for (int b = 0; b < 40; ++b)
    {
        fillTone (tone, position, 0.1f, 1000.0f);
        chain.process (tone, settings);
    }

    EXPECT_FALSE (chain.isModelLoaded());
    const auto expected = 0.1f * 0.2f * juce::Decibels::decibelsToGain (SignalChain::makeupDecibels (0.0f, settings.compress));
    EXPECT_NEAR (tone.getMagnitude (0, 0, 480), expected, expected * 0.01f);
}

TEST (SignalChainStages, FadeInAndBlockRampReachTheirValuesWhateverTheBlockSize)
{
    struct Expect { float first, last; };
    const Expect fade[] = { { 0.0f, 0.0f }, { 0.0f, 0.1f }, { 0.1f, 0.2f }, { 1.0f, 1.0f } };

    for (const int n : { 1, 2, 7, 512 })
    {
        SCOPED_TRACE (n);
        FadeIn fadeIn;
        fadeIn.restart();

        for (const auto& e : fade)
        {
            juce::AudioBuffer<float> ones (1, n);
            for (int i = 0; i < n; ++i)
                ones.setSample (0, i, 1.0f);

            fadeIn.apply (ones, n);
            EXPECT_FLOAT_EQ (ones.getSample (0, 0), e.first);
            // The ramp ends one step short of its target, which the next block starts from.
            EXPECT_NEAR (ones.getSample (0, n - 1), e.last, 1.5f * (e.last - e.first) / (float) n + 1.0e-5f);
        }

        EXPECT_FALSE (fadeIn.isActive());

        BlockRamp ramp (0.5f);
        juce::AudioBuffer<float> ones (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ones.setSample (ch, i, 1.0f);

        ramp.apply (ones, n, 0.1f, 2.5f);
        EXPECT_FLOAT_EQ (ones.getSample (1, 0), 1.25f);
        EXPECT_NEAR (ones.getSample (1, n - 1), 0.25f, 1.0f / (float) n + 1.0e-6f);
        EXPECT_EQ (ramp.getLastValue(), 0.1f);

        ramp.apply (ones, n, 0.1f, 2.5f);   // held: a constant factor on what is there
        EXPECT_NEAR (ones.getSample (0, 0), 1.25f * 0.25f, 1.0e-6f);
    }
}

// The filter after the network removes a DC offset that the network passes:
// the meter must not read that as reduction. A 16-bit file's pause holding one
// LSB of offset pinned it at -90 dB; an offset beside a quiet tone at -3 dB.
TEST (SignalChainStages, MeterIgnoresAnOffsetTheHighPassRemoves)
{
    struct Case { float offset, tone; };

    for (const auto c : { Case { 1.0f / 32768.0f, 0.0f }, Case { 0.001f, 0.0014f } })
    {
        SCOPED_TRACE (c.offset);
        GainReductionAnalysis meter ("test meter");
        SignalChain chain (meter);
        chain.setModel (embeddedModel(), 0);
        chain.prepare (48000.0, 480, 2);

        SignalChain::Settings settings;
        juce::AudioBuffer<float> block (2, 480);
        int64_t position = 0;
        float lowest = 0.0f;

        for (int b = 0; b < 300; ++b)
        {
            fillTone (block, position, c.tone, 440.0f);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::add (block.getWritePointer (ch), c.offset, 480);

            chain.process (block, settings);
            meter.runTaskOnBackgroundThread();

            if (b >= 100)   // after the filter has settled
                lowest = juce::jmin (lowest, meter.getGainReductionDb());
        }

        EXPECT_GT (lowest, -0.5f);
    }
}

// A network that changes nothing must leave the meter at rest whatever the
// level; reading out_dB against a scaled in_dB read quiet signals as reduction.
TEST (SignalChainStages, MeterRestsAtZeroWhenTheNetworkChangesNothing)
{
    for (const float level : { 0.001f, 0.03f, 0.5f })
    {
        SCOPED_TRACE (level);
        GainReductionAnalysis meter ("test meter");
        SignalChain chain (meter);
        chain.prepare (48000.0, 480, 2);

        SignalChain::Settings settings;
        juce::AudioBuffer<float> tone (2, 480);
        int64_t position = 0;

        for (int b = 0; b < 200; ++b)
        {
            fillTone (tone, position, level, 440.0f);
            chain.process (tone, settings);
            meter.runTaskOnBackgroundThread();
        }

        EXPECT_NEAR (meter.getGainReductionDb(), 0.0f, 0.1f);
    }
}
