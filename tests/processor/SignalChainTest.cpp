/*
 * Checks the processor against a sample-by-sample reference of the whole chain, built here and
 * sharing only the network engine, and requires bit-for-bit equal output across scenarios with
 * moving controls, odd and empty block lengths, and mono. applySettings pushes each block's
 * settings into the processor and returns the snapped values the processor holds, so both sides
 * run on identical numbers. fillSignal feeds both sides the same continuing audio. The other tests
 * cover the three-block fade-in, the make-up formula, and the splitting of an over-long host block
 * into prepared-size chunks.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <cmath>

namespace
{
    // Settings of one block, in plain parameter units.
    struct BlockSettings
    {
        // Values are in plain parameter units, as applySettings converts them. With these
        // defaults, drive is 0.0558 x 2.5 = 0.1395 and make-up is 0 + 26.7 - 52 x 0.0558 = 23.7984
        // dB.
        int numSamples = 512;
        float comp = 0.0558f;
        float wet = 0.0f;   // "OutKnob"
        // decibelsToGain turns -100 dB or less into a gain of exactly 0, so at this value the dry
        // path adds nothing.
        float dry = -100.0f;
        float in = 0.0f;
        float out = 0.0f;
        // Any boost other than exactly 0 skips the low shelf in the reference; 0 runs it.
        float boost = 1.0f;
    };

    // Gives exactly 0 at -100 dB and below rather than a tiny power, so a dry level of -100 reads
    // as silence; 6 dB gives about 1.995.
    float decibelsToGain (float db) { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

    // A straight-line glide to a new target over a fixed number of samples.
    struct Glide
    {
        // current is the value last returned. step is fixed when a new target arrives, so a glide
        // always takes length samples from wherever current was.
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0, length = 0;

        // Setting the target it already has does nothing, so calling this every block does not
        // restart a glide in progress.
        void setTarget (float value)
        {
            if (value == target)
                return;

            target = value;
            countdown = length;
            // Example: current 0, target 1, length 2400 gives a step of 1/2400 per sample.
            step = (target - current) / (float) countdown;
        }

        float next()
        {
            // Once a glide is finished, or before any target is set, this keeps returning target.
            if (countdown <= 0)
                return target;

            --countdown;
            // The final sample is set to target itself rather than current + step, so accumulated
            // rounding never leaves the glide off its target.
            current = countdown > 0 ? current + step : target;
            return current;
        }
    };

    // Transposed direct form II biquad with normalised coefficients b0 b1 b2 a1 a2.
    struct Biquad
    {
        // Order is b0 b1 b2 a1 a2, as normalise produces and as process indexes them.
        std::array<float, 5> c {};
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x)
        {
            // The output is formed first because both state updates feed it back through a1 and
            // a2; s2's new value only reaches the output through the next sample's s1.
            const auto y = (c[0] * x) + s1;
            s1 = (c[1] * x) - (c[3] * y) + s2;
            s2 = (c[2] * x) - (c[4] * y);
            return y;
        }

        void snapToZero()
        {
            // Zeroes each state whose magnitude is at most 1e-8. The test is written negated, so a
            // NaN state is zeroed too, since both comparisons are false for NaN.
            for (auto* s : { &s1, &s2 })
                if (! (*s < -1.0e-8f || *s > 1.0e-8f))
                    *s = 0.0f;
        }
    };

    std::array<float, 5> normalise (const std::array<float, 6>& raw)
    {
        // raw holds b0 b1 b2 a0 a1 a2. Every coefficient is divided by a0, and a0 itself is
        // dropped.
        const auto a0Inverse = 1.0f / raw[3];
        return { raw[0] * a0Inverse, raw[1] * a0Inverse, raw[2] * a0Inverse, raw[4] * a0Inverse, raw[5] * a0Inverse };
    }

    /** The whole chain, sample by sample, written from the design rather than
        from the processor's code. Only the network itself is shared.
    */
    class ReferenceChain
    {
    public:
        // Both channel slots always get filters and a loaded engine, even for one channel; process
        // only uses the first numChannels of them.
        ReferenceChain (double sampleRate, int numChannels, const juce::File& model)
            : channels (numChannels)
        {
            // floor(0.05 x 48000) = 2400 samples, i.e. 50 ms for every gain and control glide. At
            // 512-sample blocks a glide lasts just under five blocks.
            const auto rampLength = (int) std::floor (0.05 * sampleRate);

            for (auto* g : { &inputGain, &outputGain, &dryGain, &compressGlide, &wetGlide })
                g->length = rampLength;

            // High-pass at 20 Hz after the network. JUCE's Coefficients are stored already
            // normalised, so the five raw values are copied as they are.
            const auto highPassCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f);
            const auto* hp = highPassCoefficients->getRawCoefficients();
            // Low shelf at 120 Hz with Q 3.5 and gain factor 1.3, used only when boost is 0. Its
            // array form still includes a0, hence normalise.
            const auto shelf = normalise (juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (sampleRate, 120.0f, 3.5f, 1.3f));

            for (int ch = 0; ch < 2; ++ch)
            {
                highPass[ch].c = { hp[0], hp[1], hp[2], hp[3], hp[4] };
                shelves[ch].c = shelf;
                // One engine per channel, so the recurrent states of the two channels stay
                // separate.
                engines[ch].load_json (model.getFullPathName().toRawUTF8());
            }
        }

        void process (juce::AudioBuffer<float>& buffer, const BlockSettings& s)
        {
            const auto n = buffer.getNumSamples();
            // The dry copy is taken before any gain, so the dry path never sees input gain, drive,
            // the network or the filters.
            auto dry = buffer;

            // These three glides start from 0. At 0 dB the input and output gains therefore ramp
            // from 0 to 1 over the first 2400 samples, while a dry level of -100 stays at 0.
            inputGain.setTarget (decibelsToGain (s.in));
            outputGain.setTarget (decibelsToGain (s.out));
            dryGain.setTarget (decibelsToGain (s.dry));

            // Drive and make-up both follow one glide of Compress (and of the wet
            // level), starting where the first block sets them.
            if (! glidesStarted)
            {
                // Unlike the gain glides, these start at the first block's own values, so the
                // first block has no Compress or wet glide.
                compressGlide.current = compressGlide.target = s.comp;
                wetGlide.current = wetGlide.target = s.wet;
                glidesStarted = true;
            }

            compressGlide.setTarget (s.comp);
            wetGlide.setTarget (s.wet);

            // The per-sample gain curves are computed once and shared by every channel, so all
            // channels see identical gains.
            std::vector<float> gIn, gDrive, gMakeup, gOut, gDry;
            for (int i = 0; i < n; ++i)
            {
                gIn.push_back (inputGain.next());
                const auto c = compressGlide.next();
                const auto w = wetGlide.next();
                // Drive is Compress times 2.5; for example, 0.35 gives 0.875.
                gDrive.push_back (c * 2.5f);
                // Make-up in dB is wet + 26.7 - 52 x Compress, computed in double and rounded to
                // float before conversion. For example, comp 0.35 with wet -12 gives -3.5 dB.
                // Because outputs are compared for exact equality, each rounding step here
                // matters.
                gMakeup.push_back (decibelsToGain ((float) ((double) w + 26.7 - (double) (52.0f * c))));
                gOut.push_back (outputGain.next());
                gDry.push_back (dryGain.next());
            }

            // Trim ramps from lastTrim to 0.2 across the block: 0.5 to 0.2 on the first block,
            // then it is held at 0.2, because lastTrim becomes 0.2 afterwards.
            const auto trimStart = lastTrim, trimEnd = 0.2f;

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* x = buffer.getWritePointer (ch);

                for (int i = 0; i < n; ++i)
                {
                    // These are two separate multiplications rather than one by the product of the
                    // gains; under exact comparison, folding them together would change the
                    // rounding.
                    x[i] *= gIn[(size_t) i];
                    x[i] *= gDrive[(size_t) i];
                }

                // The network runs in place on the driven signal, one whole block per call.
                engines[ch].process (x, x, n);

                for (int i = 0; i < n; ++i)
                    x[i] = highPass[ch].process (x[i]);
                // Tiny filter states are flushed once per block, after it, not sample by sample.
                highPass[ch].snapToZero();

                auto trim = trimStart;
                for (int i = 0; i < n; ++i)
                {
                    x[i] *= trim;
                    // The step is (0.2 - start) / n and the last sample receives start plus n - 1
                    // steps, so it stops one step short of 0.2, the value the next block holds.
                    // With n = 0 the loop never runs, so there is no division by zero.
                    trim += (trimEnd - trimStart) / (float) n;
                }

                // The first block after construction is silenced, the second ramps 0 to 0.1, the
                // third ramps 0.1 to 0.2, and from the fourth on no fade is applied at all.
                if (fadeInBlocksLeft >= 3)
                    for (int i = 0; i < n; ++i)
                        x[i] = 0.0f;
                else if (fadeInBlocksLeft > 0)
                {
                    const auto start = fadeInBlocksLeft == 2 ? 0.0f : 0.1f;
                    auto fade = start;

                    for (int i = 0; i < n; ++i)
                    {
                        x[i] *= fade;
                        // Each step adds 0.1 / n.
                        fade += (start + 0.1f - start) / (float) n;
                    }
                }

                for (int i = 0; i < n; ++i)
                {
                    // Make-up, the optional shelf, the dry add and the output gain all come after
                    // the fade, so the fade scales only the wet signal.
                    x[i] *= gMakeup[(size_t) i];

                    if (s.boost == 0.0f)
                        x[i] = shelves[ch].process (x[i]);

                    x[i] += dry.getSample (ch, i) * gDry[(size_t) i];
                    x[i] *= gOut[(size_t) i];
                }
            }

            // Both trim and fade state advance even for a zero-length block, so empty blocks still
            // count towards the trim ramp and the fade-in.
            lastTrim = 0.2f;
            fadeInBlocksLeft = std::max (0, fadeInBlocksLeft - 1);
        }

    private:
        int channels;
        Glide inputGain, outputGain, dryGain, compressGlide, wetGlide;
        bool glidesStarted = false;
        Biquad highPass[2], shelves[2];
        RT_LSTM engines[2];
        // Starting trim; together with the 0.2 target it defines the first block's ramp.
        float lastTrim = 0.5f;
        // Counts down once per processed block; the fade steps in process read it.
        int fadeInBlocksLeft = 3;
    };

    // Sets the parameters and returns the values the processor actually holds
    // (after snapping to each parameter's grid).
    BlockSettings applySettings (LarkspanAudioProcessor& p, const BlockSettings& s)
    {
        // Each value is converted into the parameter's 0..1 range before it is set, so plain units
        // can be passed in.
        const std::pair<const char*, float> values[] = {
            { "CompKnob", s.comp }, { "OutKnob", s.wet }, { "DryMix", s.dry },
            { "InputKnob", s.in }, { "OutputKnob", s.out }, { "boostButton", s.boost },
        };

        for (const auto& [id, v] : values)
        {
            auto* param = p.valueTreeState->getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (v));
        }

        // Keeps numSamples and replaces every control with what the state holds, which after
        // snapping can differ from what was asked.
        auto held = s;
        auto& state = *p.valueTreeState;
        held.comp = state.getRawParameterValue ("CompKnob")->load();
        held.wet = state.getRawParameterValue ("OutKnob")->load();
        held.dry = state.getRawParameterValue ("DryMix")->load();
        held.in = state.getRawParameterValue ("InputKnob")->load();
        held.out = state.getRawParameterValue ("OutputKnob")->load();
        held.boost = state.getRawParameterValue ("boostButton")->load();
        return held;
    }

    // Channel 0 carries 110 Hz and channel 1 180 Hz, under a 3 Hz envelope of 0.5 + 0.5 sin that
    // swings between 0 and level. position carries across calls, so consecutive blocks continue
    // one waveform; the rate is fixed at 48000.
    void fillSignal (juce::AudioBuffer<float>& buffer, int64_t& position, float level)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto t = (double) position / 48000.0;
                const auto envelope = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t);
                buffer.setSample (ch, i, level * (float) (envelope * std::sin (2.0 * juce::MathConstants<double>::pi
                                                                                  * (110.0 + 70.0 * ch) * t)));
            }
    }

    struct Scenario
    {
        const char* name;
        int numChannels;
        std::vector<BlockSettings> blocks;
    };

    // Each scenario steps through settings block by block. Changed controls start glides, and
    // block lengths of 300, 17 and 0 exercise odd and empty blocks.
    std::vector<Scenario> scenarios()
    {
        BlockSettings defaults;
        auto with = [] (BlockSettings s, auto change) { change (s); return s; };

        std::vector<Scenario> list;
        list.push_back ({ "defaults", 2, std::vector<BlockSettings> (8, defaults) });

        list.push_back ({ "every control moves", 2, {
            defaults, defaults, defaults, defaults,
            with (defaults, [] (auto& s) { s.comp = 0.2f; }),
            with (defaults, [] (auto& s) { s.comp = 0.2f; s.in = -6.0f; s.wet = 3.0f; }),
            with (defaults, [] (auto& s) { s.comp = 0.35f; s.in = -6.0f; s.wet = -12.0f; s.dry = 0.0f; }),
            with (defaults, [] (auto& s) { s.comp = 0.35f; s.dry = -10.0f; s.out = 6.0f; s.boost = 0.0f; }),
            with (defaults, [] (auto& s) { s.comp = 0.01f; s.wet = 12.0f; s.boost = 0.0f; s.numSamples = 300; }),
            with (defaults, [] (auto& s) { s.comp = 0.01f; s.boost = 0.0f; s.numSamples = 0; }),
            with (defaults, [] (auto& s) { s.comp = 0.1f; s.boost = 1.0f; s.numSamples = 17; }),
            defaults, defaults,
        } });

        // Two empty blocks while the fade-in is still counting, the first also with a new Compress
        // value, then full blocks.
        list.push_back ({ "zero-length blocks during the fade-in", 2, {
            with (defaults, [] (auto& s) { s.numSamples = 0; s.comp = 0.3f; }),
            with (defaults, [] (auto& s) { s.numSamples = 0; }),
            defaults, defaults, defaults,
        } });

        // In mono, only the first channel's engine and filters of the reference are used.
        list.push_back ({ "mono", 1, {
            defaults, defaults, defaults,
            with (defaults, [] (auto& s) { s.boost = 0.0f; s.dry = -3.0f; }),
            with (defaults, [] (auto& s) { s.boost = 0.0f; s.comp = 0.25f; }),
            defaults,
        } });

        return list;
    }
}

// Samples are compared with exact equality, so the reference must reproduce the processor's order
// of arithmetic, not just its design.
TEST (SignalChain, MatchesAnIndependentModelOfTheChain)
{
    ScopedTemporaryHome home;

    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE (scenario.name);

        LarkspanAudioProcessor processor;
        // Input and output buses get the same layout; if either set call fails, the scenario would
        // not test what it claims.
        const auto layout = scenario.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setChannelLayoutOfBus (true, 0, layout));
        ASSERT_TRUE (processor.setChannelLayoutOfBus (false, 0, layout));
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        // Built from the processor's first model file, so both sides run the same network weights.
        ReferenceChain reference (48000.0, scenario.numChannels, processor.modelFiles[0]);
        juce::MidiBuffer midi;
        int64_t position = 0;

        for (size_t b = 0; b < scenario.blocks.size(); ++b)
        {
            // The reference receives the snapped values the processor actually holds, not the
            // requested ones.
            const auto settings = applySettings (processor, scenario.blocks[b]);

            juce::AudioBuffer<float> buffer (scenario.numChannels, settings.numSamples);
            fillSignal (buffer, position, 0.5f);
            // Copied before processing, so both sides start from identical input.
            auto expected = buffer;

            processor.processBlock (buffer, midi);
            reference.process (expected, settings);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i))
                        << "block " << b << " channel " << ch << " sample " << i;
        }
    }
}

TEST (SignalChain, FadesInOverThreeBlocksAfterTheFirstLoad)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    int64_t position = 0;

    std::vector<float> peaks;
    for (int b = 0; b < 5; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        fillSignal (buffer, position, 0.5f);
        processor.processBlock (buffer, midi);
        peaks.push_back (buffer.getMagnitude (0, 512));
    }

    // Block 0 is silent; block 2 fades 0.1 to 0.2 while block 3 has no fade, hence the factor of
    // two.
    EXPECT_EQ (peaks[0], 0.0f);
    EXPECT_GT (peaks[1], 0.0f);
    EXPECT_GT (peaks[3], 2.0f * peaks[2]);
}

TEST (SignalChain, MakeUpLevelFollowsOutputAndCompress)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    struct Case { float comp, wet, expectedDb; };
    // The expected values follow wet + 26.7 - 52 x comp: 0 + 26.7 - 2.9016 = 23.7984, -12 + 26.7 -
    // 18.2 = -3.5, and 12 + 26.7 - 0.52 = 38.18.
    const Case cases[] = { { 0.0558f, 0.0f, 23.7984f }, { 0.35f, -12.0f, -3.5f }, { 0.01f, 12.0f, 38.18f } };

    for (const auto& c : cases)
    {
        BlockSettings s;
        s.comp = c.comp;
        s.wet = c.wet;
        applySettings (processor, s);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // Silent input is enough, since only the make-up figure is read afterwards.
        processor.processBlock (buffer, midi);
        EXPECT_NEAR (processor.getSignalChain().getMakeupDecibels(), c.expectedDb, 1.0e-3f);
    }
}

// Exact equality with a processor fed the pieces separately shows the 1000-sample block runs as
// chunks of 256, 256, 256 and 232, with state carried across them.
TEST (SignalChain, LongerBlocksThanPreparedRunInChunksWithoutOverrunning)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor chunked, reference;
    chunked.prepareToPlay (48000.0, 256);
    reference.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    int64_t positionA = 0, positionB = 0;

    for (int b = 0; b < 6; ++b)
    {
        // One host block of 1000 samples is the same as blocks of 256, 256, 256, 232.
        juce::AudioBuffer<float> big (2, 1000);
        fillSignal (big, positionA, 0.4f);
        chunked.processBlock (big, midi);

        for (int start = 0; start < 1000; start += 256)
        {
            // The last piece is 1000 - 768 = 232 samples.
            const auto length = std::min (256, 1000 - start);
            juce::AudioBuffer<float> part (2, length);
            fillSignal (part, positionB, 0.4f);
            reference.processBlock (part, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (big.getSample (ch, start + i), part.getSample (ch, i));
        }
    }

    // After the call the meter buffer holds only the last chunk's 232 samples, not all 1000.
    EXPECT_EQ (chunked.getSignalChain().getMeterBuffer().getNumSamples(), 232);
}
