/*
 * Drives the processor through ProcessorHarness with NaN, infinities, subnormals and full-scale
 * squares, and checks the output. A bad sample may spoil only its own block; afterwards the output
 * must be finite and near that of an identically fed twin that never saw it. The engine must clear
 * a non-finite recurrent state before its next block, matching a freshly reset engine bit for bit.
 * Subnormal input must give exactly the output of silence, with no subnormal samples. Squares at
 * four frequencies must stay finite, below set bounds and audible, with Peak gathering finiteness,
 * peak and RMS over a run.
 */
#include <gtest/gtest.h>

#include "model/RandomModel.h"
#include "reliability/ProcessorHarness.h"
#include "support/ScopedTemporaryHome.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

// NaN, infinities, denormals and full-scale squares through processBlock.
namespace
{
    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Peak
    {
        // Sticky: one non-finite sample keeps it false through every later add.
        bool finite = true;
        float peak = 0.0f;
        // Accumulated in double over all channels and every buffer added; rms divides by the total
        // sample count and returns 0 when nothing was added.
        double sumOfSquares = 0.0;
        int64_t count = 0;

        void add (const juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    peak = std::max (peak, std::abs (x));
                    sumOfSquares += (double) x * (double) x;
                    ++count;
                }
            }
        }

        double rms() const { return count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0; }
    };

    bool isFinite (const juce::AudioBuffer<float>& buffer)
    {
        Peak p;
        p.add (buffer);
        return p.finite;
    }

    // Plain parameter units, in the same order the settings table lists them.
    void setParameters (ProcessorHarness& h, float comp, float wet, float dry, float in, float out, float boost)
    {
        h.setParameter ("CompKnob", comp);
        h.setParameter ("OutKnob", wet);
        h.setParameter ("DryMix", dry);
        h.setParameter ("InputKnob", in);
        h.setParameter ("OutputKnob", out);
        h.setParameter ("boostButton", boost);
    }
}

TEST (BadAudio, NonFiniteSampleSpoilsOnlyTheBlockThatCarriesIt)
{
    ScopedTemporaryHome home;

    const std::vector<float> badValues { quietNaN, inf, -inf };
    enum Position { first, middle, last };

    for (const int numChannels : { 1, 2 })
    for (const float boost : { 1.0f, 0.0f }) // 0: the low shelf runs too
    for (const int blockSize : { 1, 3, 512 })
    {
        // The twin gets the same audio without the bad samples.
        ProcessorHarness harness (numChannels, 48000.0, blockSize), twin (numChannels, 48000.0, blockSize);

        // Both harnesses are set up and warmed up alike, then run through every case below without
        // a reset, so each case starts from the state the previous one left.
        for (auto* h : { &harness, &twin })
        {
            h->setParameter ("boostButton", boost);
            h->setParameter ("DryMix", -20.0f); // the dry copy carries the bad sample too
            h->warmUp (blockSize);
        }

        juce::AudioBuffer<float> buffer (numChannels, blockSize), twinBuffer (numChannels, blockSize);

        for (const auto bad : badValues)
        for (const auto position : { first, middle, last })
        for (const int channelMask : { 1, 2, 3 })
        {
            // Mask bit 0 selects channel 0 and bit 1 channel 1, so 3 means both; mono has only
            // channel 0.
            if (numChannels == 1 && channelMask != 1)
                continue;

            SCOPED_TRACE (juce::String (numChannels) + " channel(s), boost " + juce::String (boost) + ", blocks of "
                          + juce::String (blockSize) + ", value " + juce::String (bad) + ", position "
                          + juce::String ((int) position) + ", channels " + juce::String (channelMask));

            // With blocks of 1, all three positions are sample 0; with blocks of 512, they are 0,
            // 256 and 511.
            const auto index = position == first ? 0 : position == middle ? blockSize / 2 : blockSize - 1;

            // The bad block: a sine with one bad sample per chosen channel.
            for (int i = 0; i < blockSize; ++i, ++harness.position)
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (0.06 * (double) harness.position + ch));

            // The twin's copy is taken before the bad samples go in, so the two buffers differ
            // only at those samples.
            twinBuffer.makeCopyOf (buffer, true);

            for (int ch = 0; ch < numChannels; ++ch)
                if ((channelMask >> ch) & 1)
                    buffer.setSample (ch, index, bad);

            harness.process (buffer);
            twin.process (twinBuffer);
            // The sine loop advanced only harness.position, so the twin is brought level before
            // the following blocks.
            twin.position = harness.position;
            ASSERT_FALSE (isFinite (buffer)); // the bad sample reaches the output of its own block

            // Every following block is finite, and carries the signal at the twin's level.
            Peak recovered, reference;

            // Runs blocks until at least 1024 samples have passed: 1024 blocks of 1, 342 of 3, or
            // 2 of 512.
            for (int done = 0; done < 1024; done += blockSize)
            {
                harness.processSine (buffer);
                twin.processSine (twinBuffer);
                ASSERT_TRUE (isFinite (buffer)) << "at sample " << done << " after the bad block";
                recovered.add (buffer);
                reference.add (twinBuffer);
            }

            // RMS within a factor of two either way of the twin's: the signal is back, neither
            // muted nor blown up.
            EXPECT_GT (recovered.rms(), 0.5 * reference.rms());
            EXPECT_LT (recovered.rms(), 2.0 * reference.rms());
        }
    }
}

TEST (BadAudio, EngineClearsANonFiniteStateAtTheStartOfTheNextBlock)
{
    ScopedTemporaryHome home;

    for (const int inputSize : { 1, 2 })
    {
        SCOPED_TRACE ("input size " + juce::String (inputSize));

        // All three engines load the same JSON file written from random_model::make, so they start
        // with identical weights.
        const auto file = home.getHome().getChildFile ("model.json");
        std::ofstream (file.getFullPathName().toStdString()) << random_model::make (inputSize, 7).dump();

        RT_LSTM engine, fresh, steady;

        for (auto* e : { &engine, &fresh, &steady })
            e->load_json (file.getFullPathName().toRawUTF8());

        // block is taken by value, so each call works on its own copy; with two inputs, the second
        // is a constant 0.2.
        auto run = [inputSize] (RT_LSTM& e, std::vector<float> block)
        {
            if (inputSize == 1)
                e.process (block.data(), block.data(), (int) block.size());
            else
                e.process (block.data(), 0.2f, block.data(), (int) block.size());
            return block;
        };

        auto tone = random_model::signal (3, 256, 0.5f);
        auto spoiled = tone;
        spoiled[100] = quietNaN;

        // All three engines see the same tone first. fresh is then reset, so only engine and
        // steady carry state from it.
        run (engine, tone);
        run (steady, tone);
        run (fresh, tone);
        fresh.reset();
        run (engine, spoiled);

        std::vector<float> h (RT_LSTM::hiddenSize), c (RT_LSTM::hiddenSize);
        engine.copyState (inputSize == 2, h.data(), c.data());
        // Only the first hidden and cell values are checked, which is enough to show the NaN
        // reached the state.
        ASSERT_FALSE (std::isfinite (h[0]) && std::isfinite (c[0])) << "the NaN did not reach the state";

        // The next block starts from a cleared state: bit for bit a fresh start.
        const auto next = random_model::signal (5, 256, 0.5f);
        // Equality with a reset engine shows the spoiled state was cleared before this block
        // rather than carried into it.
        EXPECT_EQ (run (engine, next), run (fresh, next));

        // A finite state is kept: the same block differs from a fresh start.
        RT_LSTM cleared (steady);
        cleared.reset();
        EXPECT_NE (run (steady, next), run (cleared, next));
    }
}

TEST (BadAudio, DenormalInputIsProcessedAsSilence)
{
    ScopedTemporaryHome home;

    struct Pattern
    {
        const char* name;
        float (*sample) (int i);
    };

    // FLT_TRUE_MIN and half of FLT_MIN are both subnormal; the decaying pattern is FLT_MIN at
    // every 64th sample and below it, hence subnormal, in between.
    const std::vector<Pattern> patterns {
        { "smallest", [] (int) { return FLT_TRUE_MIN; } },
        { "alternating", [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * FLT_MIN * 0.5f; } },
        { "decaying", [] (int i) { return FLT_MIN * std::pow (0.9f, (float) (i % 64)); } },
    };

    for (const int numChannels : { 1, 2 })
    {
        ProcessorHarness harness (numChannels, 44100.0, 512), twin (numChannels, 44100.0, 512);

        for (auto* h : { &harness, &twin })
        {
            // With the shelf on and dry at 0 dB, the subnormals also reach the output through the
            // dry path and the shelf.
            h->setParameter ("boostButton", 0.0f);
            h->setParameter ("DryMix", 0.0f);
            h->warmUp (512);
        }

        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE (juce::String (numChannels) + " channel(s), " + pattern.name);
            juce::AudioBuffer<float> denormal (numChannels, 512), silence (numChannels, 512);
            silence.clear();

            for (int block = 0; block < 8; ++block)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < 512; ++i)
                        denormal.setSample (ch, i, pattern.sample (i + ch));

                silence.clear();
                harness.process (denormal);
                twin.process (silence);

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    for (int i = 0; i < 512; ++i)
                    {
                        const auto y = denormal.getSample (ch, i);
                        // Exact equality with the silent twin: the subnormals must leave no trace,
                        // in this block or in later ones.
                        ASSERT_EQ (y, silence.getSample (ch, i)) << "block " << block << ", sample " << i;
                        ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << "block " << block << ", sample " << i;
                    }
                }
            }
        }
    }
}

TEST (BadAudio, FullScaleSquareWavesStayFiniteAndBounded)
{
    ScopedTemporaryHome home;

    struct Settings
    {
        const char* name;
        float comp, wet, dry, in, out, boost;
        float bound; // largest output magnitude allowed
    };

    // Bounds about 6 dB above the largest peaks measured here with the compiled-in
    // models (1.72 at the defaults, 1.00 with the hardest compression, 44.6 with
    // every gain at its top, 62.7 with drive, make-up and output at their top).
    const std::vector<Settings> settings {
        { "defaults", 0.0558f, 0.0f, -100.0f, 0.0f, 0.0f, 1.0f, 3.5f },
        { "hardest compression", 0.35f, 0.0f, -100.0f, 0.0f, 0.0f, 0.0f, 3.5f },
        { "every gain at its top", 0.01f, 12.0f, 12.0f, 12.0f, 12.0f, 0.0f, 126.0f },
        { "drive at its top", 0.35f, 12.0f, -100.0f, 12.0f, 12.0f, 0.0f, 126.0f },
    };

    const std::vector<int> halfPeriods { 1, 24, 240, 2400 }; // at 48 kHz: 24 kHz, 1 kHz, 100 Hz, 10 Hz

    for (const int numChannels : { 1, 2 })
    for (const auto& s : settings)
    {
        // One fresh harness per settings row, reused across the four frequencies, so each later
        // frequency runs on the state the earlier ones left.
        ProcessorHarness harness (numChannels, 48000.0, 512);
        setParameters (harness, s.comp, s.wet, s.dry, s.in, s.out, s.boost);

        for (const int halfPeriod : halfPeriods)
        {
            SCOPED_TRACE (juce::String (numChannels) + " channel(s), " + s.name + ", half period " + juce::String (halfPeriod));
            juce::AudioBuffer<float> buffer (numChannels, 512);
            Peak out;

            for (int block = 0; block < 200; ++block) // about 2 s
            {
                for (int i = 0; i < 512; ++i, ++harness.position)
                    for (int ch = 0; ch < numChannels; ++ch)
                        buffer.setSample (ch, i, (harness.position / halfPeriod) % 2 == 0 ? 1.0f : -1.0f);

                harness.process (buffer);
                out.add (buffer);
            }

            EXPECT_TRUE (out.finite);
            EXPECT_LT (out.peak, s.bound);
            EXPECT_GT (out.rms(), 1.0e-3); // the square is heard, not muted
        }
    }
}
