// Automating each knob through plumtide-render, as a host would: steps and
// half-second sweeps must move the output level from where the old value
// settles to where the new one settles, without a click, zipper noise or a
// level bump on the way. The figures are printed for every knob.
//
// Input Adj is the exception: it sets the level into the compressor, and a
// compressor answers a level change with its own attack and release (a 24 dB
// step up overshoots the new level by about 1.2 dB, a step down undershoots
// it by about 4.8 dB while the gain reduction releases). What that knob
// asks for is exactly what the same level change in the input would give, so
// its render is compared with a render of the input moved that way.

#include "RenderToolSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#ifdef PLUMTIDE_RENDER_BINARY

using namespace RenderToolSupport;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double toneHz = 200.0;
    constexpr int window = 240;            // one period of the tone
    constexpr double toneDb = -12.0;
    constexpr double settleSeconds = 0.3;  // the end of each hold counts as settled

    // Allowed beyond the band the old, the new and the in-between values
    // settle to: the level may not leave it by more than this ...
    constexpr double levelToleranceDb = 0.5;
    // ... and a window's steepest sample-to-sample step (and second
    // difference) for its level may not exceed that of the settled signal by
    // more than these factors.
    constexpr double clickRatioLimit = 1.5;
    constexpr double zipperRatioLimit = 1.5;

    struct Knob
    {
        const char* id;
        float low, high;
        bool comparedWithMovedInput = false;
        // How far the level may leave the band the old and new settings settle
        // in: a pure level knob not at all, a knob that changes how hard the
        // compressor works by what its own attack and release do on the way.
        double levelTolerance = levelToleranceDb;
    };

    // Test names and ctest listings show the knob, not its bytes.
    [[maybe_unused]] void PrintTo (const Knob& knob, std::ostream* out)
    {
        *out << knob.id << " " << knob.low << " .. " << knob.high;
    }

    struct Transition
    {
        const char* name;
        double start, motionEnd, holdEnd;
    };

    // Low until 1.5 s, a step up, a step down at 3 s, a half-second sweep up
    // from 4.5 s and one down from 6.5 s, each followed by a 1.5 s hold.
    constexpr double renderSeconds = 8.5;
    const Transition transitions[] = {
        { "step up",    1.5, 1.5, 3.0 },
        { "step down",  3.0, 3.0, 4.5 },
        { "sweep up",   4.5, 5.0, 6.5 },
        { "sweep down", 6.5, 7.0, 8.5 },
    };

    juce::String value (float v)
    {
        return juce::String (v, 4);
    }

    using Points = std::vector<std::pair<double, float>>;

    Points movesFor (const Knob& knob)
    {
        const auto lo = knob.low, hi = knob.high;
        return { { 0.0, lo }, { 1.5, lo }, { 1.5, hi }, { 3.0, hi }, { 3.0, lo }, { 4.5, lo },
                 { 5.0, hi }, { 6.5, hi }, { 7.0, lo } };
    }

    juce::String toText (const Points& points)
    {
        juce::StringArray items;

        for (const auto& [seconds, v] : points)
            items.add (juce::String (seconds) + ":" + value (v));

        return items.joinIntoString (",");
    }

    /** The curve the tool draws through the points: straight lines, the later
        of two points at one time winning. */
    float valueAt (const Points& points, double seconds)
    {
        if (seconds < points.front().first)
            return points.front().second;

        size_t index = 0;

        while (index + 1 < points.size() && points[index + 1].first <= seconds)
            ++index;

        if (index + 1 == points.size())
            return points[index].second;

        const auto& [t0, v0] = points[index];
        const auto& [t1, v1] = points[index + 1];
        return (float) ((double) v0 + (seconds - t0) / (t1 - t0) * ((double) v1 - (double) v0));
    }

    /** The gain an input-level knob from -12 to +12 dB applies sample by
        sample when the tool automates it: a value set at the start of every
        sub-block (blocks of 512, sub-blocks of automationBlock, cut at the
        points), snapped to the knob's 0.1 dB steps, reached by a 50 ms
        straight-line glide. */
    std::vector<float> inputGainCurve (const Points& points, int automationBlock, int length)
    {
        // Set and read back as the processor's parameter tree does.
        juce::AudioParameterFloat knob ({ "knob", 1 }, "knob", { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
        juce::AudioProcessorParameter& asSeenByHost = knob;
        auto gainAt = [&] (double seconds)
        {
            asSeenByHost.setValue (knob.convertTo0to1 (valueAt (points, seconds)));
            return juce::Decibels::decibelsToGain (knob.convertFrom0to1 (asSeenByHost.getValue()));
        };

        juce::SmoothedValue<float> gain;
        gain.reset ((int) std::floor (0.05 * rate));
        gain.setCurrentAndTargetValue (gainAt (0.0));

        std::vector<float> curve ((size_t) length);
        constexpr int blockSize = 512;

        for (int block = 0; block < length; block += blockSize)
        {
            const auto blockLength = std::min (blockSize, length - block);

            for (int start = 0; start < blockLength;)
            {
                const auto seconds = (block + start) / rate;
                auto end = std::min (blockLength, start + automationBlock);

                for (const auto& point : points)
                {
                    if (point.first > seconds)
                    {
                        const auto nextPoint = std::ceil (point.first * rate) - block;

                        if (nextPoint > start && nextPoint < end)
                            end = (int) nextPoint;

                        break;
                    }
                }

                gain.setTargetValue (gainAt (seconds));

                for (int i = start; i < end; ++i)
                    curve[(size_t) (block + i)] = gain.getNextValue();

                start = end;
            }
        }

        return curve;
    }

    // A staircase over the knob's range, each value held for a second, for
    // the levels the in-between values settle to.
    constexpr int stairs = 7;

    juce::String staircaseFor (const Knob& knob)
    {
        juce::StringArray points;

        for (int k = 0; k < stairs; ++k)
            points.add (juce::String (k) + ":" + value (knob.low + (knob.high - knob.low) * (float) k / (float) (stairs - 1)));

        return points.joinIntoString (",");
    }

    /** Per window of one period: level in dB and the steepest first and
        second differences relative to the window's RMS. */
    struct Windows
    {
        std::vector<double> levelDb, click, zipper;

        explicit Windows (const juce::AudioBuffer<float>& audio)
        {
            const auto* y = audio.getReadPointer (0);

            for (int start = 2; start + window <= audio.getNumSamples(); start += window)
            {
                double sum = 0.0, steepest = 0.0, sharpest = 0.0;

                for (int i = start; i < start + window; ++i)
                {
                    sum += (double) y[i] * (double) y[i];
                    steepest = std::max (steepest, std::abs ((double) y[i] - (double) y[i - 1]));
                    sharpest = std::max (sharpest, std::abs ((double) y[i] - 2.0 * (double) y[i - 1] + (double) y[i - 2]));
                }

                const auto rms = std::sqrt (sum / window);
                levelDb.push_back (db (rms));
                click.push_back (rms > 0.0 ? steepest / rms : 0.0);
                zipper.push_back (rms > 0.0 ? sharpest / rms : 0.0);
            }
        }

        static int index (double seconds)   { return (int) (seconds * rate) / window; }

        template <typename Function>
        void forRange (double from, double to, Function&& f) const
        {
            for (int w = std::max (0, index (from)); w < std::min ((int) levelDb.size(), index (to)); ++w)
                f ((size_t) w);
        }

        double meanLevel (double from, double to) const
        {
            double sum = 0.0;
            int count = 0;
            forRange (from, to, [&] (size_t w) { sum += levelDb[w]; ++count; });
            return sum / std::max (1, count);
        }
    };

    struct Figures
    {
        double before = 0.0, after = 0.0;       // settled levels, dB
        double bandLow = 0.0, bandHigh = 0.0;   // what the values settle to, dB
        double highest = 0.0, lowest = 0.0;     // during the change, dB
        double clickRatio = 0.0, zipperRatio = 0.0;

        double bump() const  { return highest - bandHigh; }
        double dip() const   { return bandLow - lowest; }
    };

    Figures measure (const Windows& moved, const std::vector<double>& staticLevels, const Transition& t)
    {
        Figures f;
        f.before = moved.meanLevel (t.start - settleSeconds, t.start);
        f.after = moved.meanLevel (t.holdEnd - settleSeconds, t.holdEnd);
        f.bandLow = std::min ({ f.before, f.after, *std::min_element (staticLevels.begin(), staticLevels.end()) });
        f.bandHigh = std::max ({ f.before, f.after, *std::max_element (staticLevels.begin(), staticLevels.end()) });

        double settledClick = 0.0, settledZipper = 0.0;

        for (auto range : { std::pair (t.start - settleSeconds, t.start), std::pair (t.holdEnd - settleSeconds, t.holdEnd) })
            moved.forRange (range.first, range.second, [&] (size_t w)
            {
                settledClick = std::max (settledClick, moved.click[w]);
                settledZipper = std::max (settledZipper, moved.zipper[w]);
            });

        f.highest = -1000.0;
        f.lowest = 1000.0;
        double click = 0.0, zipper = 0.0;

        moved.forRange (t.start, t.holdEnd - settleSeconds, [&] (size_t w)
        {
            f.highest = std::max (f.highest, moved.levelDb[w]);
            f.lowest = std::min (f.lowest, moved.levelDb[w]);
            click = std::max (click, moved.click[w]);
            zipper = std::max (zipper, moved.zipper[w]);
        });

        f.clickRatio = click / settledClick;
        f.zipperRatio = zipper / settledZipper;
        return f;
    }
}

class RenderAutomationTest : public ToolTestFolder,
                             public ::testing::WithParamInterface<Knob>
{
protected:
    void checkKnob (const Knob& knob)
    {
        const int length = (int) (renderSeconds * rate);
        juce::AudioBuffer<float> tone (1, length);
        const auto gain = juce::Decibels::decibelsToGain (toneDb);

        for (int i = 0; i < length; ++i)
            tone.setSample (0, i, (float) (gain * std::sin (juce::MathConstants<double>::twoPi * toneHz * i / rate)));

        writeWav (path ("tone.wav"), tone, rate, 32);

        const auto staircase = runTool ({ path ("tone.wav"), "-o", path ("stairs.wav"), "--float",
                                          "--automate-stepped", knob.id, staircaseFor (knob) });
        ASSERT_EQ (staircase.exitCode, 0) << staircase.output;
        const Windows stairsOut (readAudio (path ("stairs.wav")).audio);
        std::vector<double> staticLevels;

        for (int k = 0; k < stairs; ++k)
            staticLevels.push_back (stairsOut.meanLevel (k + 1.0 - settleSeconds, k + 1.0));

        // Sub-blocks of 64 samples (hosts that split blocks at automation
        // events) and of 512 (hosts that change parameters once a block).
        for (const int automationBlock : { 64, 512 })
        {
            const auto name = "moved-" + juce::String (automationBlock) + ".wav";
            const auto run = runTool ({ path ("tone.wav"), "-o", path (name), "--float",
                                        "--automation-block", juce::String (automationBlock),
                                        "--automate", knob.id, toText (movesFor (knob)) });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            const auto movedAudio = readAudio (path (name)).audio;
            const Windows moved (movedAudio);

            if (knob.comparedWithMovedInput)
            {
                // The same moves made in the input, the knob left at 0 dB.
                const auto curve = inputGainCurve (movesFor (knob), automationBlock, length);
                juce::AudioBuffer<float> movedTone (tone);

                for (int i = 0; i < length; ++i)
                    movedTone.setSample (0, i, tone.getSample (0, i) * curve[(size_t) i]);

                writeWav (path ("moved-tone.wav"), movedTone, rate, 32);
                const auto reference = runTool ({ path ("moved-tone.wav"), "-o", path ("reference.wav"), "--float" });
                ASSERT_EQ (reference.exitCode, 0) << reference.output;
                const auto referenceAudio = readAudio (path ("reference.wav")).audio;
                ASSERT_EQ (referenceAudio.getNumSamples(), movedAudio.getNumSamples());

                float largestDifference = 0.0f;

                for (int i = 0; i < length; ++i)
                    largestDifference = std::max (largestDifference, std::abs (movedAudio.getSample (0, i) - referenceAudio.getSample (0, i)));


                const auto peak = referenceAudio.getMagnitude (0, 0, length);
                std::printf ("%-10s %5.4g -> %-7.4g sub-block %3d: largest sample difference from the input moved the same way "
                             "%.3g (output peak %.3g)\n", knob.id, (double) knob.low, (double) knob.high, automationBlock,
                             (double) largestDifference, (double) peak);
                EXPECT_LE (largestDifference, 1.0e-4f * peak) << "sub-blocks of " << automationBlock;
            }

            for (const auto& t : transitions)
            {
                const auto f = measure (moved, staticLevels, t);
                std::printf ("%-10s %5.4g -> %-7.4g %-10s sub-block %3d: settled %7.2f -> %7.2f dB, band %7.2f .. %7.2f dB, "
                             "range %7.2f .. %7.2f dB: bump %+6.2f dB, dip %+6.2f dB; click x%.2f, zipper x%.2f\n",
                             knob.id, (double) knob.low, (double) knob.high, t.name, automationBlock,
                             f.before, f.after, f.bandLow, f.bandHigh, f.lowest, f.highest,
                             f.bump(), f.dip(), f.clickRatio, f.zipperRatio);

                if (knob.comparedWithMovedInput)
                    continue;

                SCOPED_TRACE (juce::String (knob.id) + " " + t.name + ", sub-blocks of " + juce::String (automationBlock));
                EXPECT_LE (f.bump(), knob.levelTolerance);
                EXPECT_LE (f.dip(), knob.levelTolerance);
                EXPECT_LE (f.clickRatio, clickRatioLimit);
                EXPECT_LE (f.zipperRatio, zipperRatioLimit);
            }
        }
    }
};

TEST_P (RenderAutomationTest, StepsAndSweepsMoveTheLevelCleanly)
{
    checkKnob (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Knobs, RenderAutomationTest,
                          ::testing::Values (Knob { "OutKnob", -12.0f, 12.0f },
                                             Knob { "DryMix", -100.0f, 0.0f },
                                             Knob { "InputKnob", -12.0f, 12.0f, true },
                                             Knob { "OutputKnob", -12.0f, 12.0f }),
                          [] (const auto& knobInfo) { return std::string (knobInfo.param.id); });

// Compress moves both the drive into the network and the make-up after it.
// When the drive followed within one block while the make-up glided over
// 50 ms, a step from 0.05 to 0.3 on the tone above (200 Hz, -12 dBFS)
// jumped 10.9 dB above the band the settings settle in and a step down
// dropped 11.5 dB below it. Both now follow one glide of the Compress value:
// a step measures +1.25 dB / -1.41 dB, a half-second sweep +0.27 / -0.42 dB.
// What is left is the compressor's own response to being driven 15.6 dB
// harder or softer within 50 ms: its attack lets the first milliseconds
// through, its release takes its time (as an input-level step does). The
// compressors the networks learn attack in about 10 ms so that drum hits
// pass; on this step they overshoot by 4.0 dB (Smooth's) and 3.3 dB
// (Punchy's) and undershoot by 2.5 / 1.8 dB, so that much is allowed, and
// no more. A network that changes its gain in a jump instead of a glide
// fails on the zipper figure.
TEST_F (RenderAutomationTest, CompressStepsAndSweepsMoveTheLevelCleanly)
{
    checkKnob ({ "CompKnob", 0.05f, 0.3f, false, 4.5 });
}

// Character, a choice, always steps: the incoming network runs unheard until
// its gain reduction has caught up, then the two crossfade. The level moves
// between where Smooth and Punchy settle, without a click.
TEST_F (RenderAutomationTest, CharacterStepsCrossfadeWithoutAClick)
{
    const auto length = (int) (4.5 * rate);
    juce::AudioBuffer<float> tone (1, length);

    for (int i = 0; i < length; ++i)
        tone.setSample (0, i, (float) (juce::Decibels::decibelsToGain (toneDb)
                                       * std::sin (juce::MathConstants<double>::twoPi * toneHz * i / rate)));

    writeWav (path ("tone.wav"), tone, rate, 32);
    std::vector<double> settledLevels;

    for (const auto* character : { "Smooth", "Punchy" })
    {
        const auto run = runTool ({ path ("tone.wav"), "-o", path ("fixed.wav"), "--float", "--character", character });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        settledLevels.push_back (Windows (readAudio (path ("fixed.wav")).audio).meanLevel (1.2, 1.5));
    }

    const Transition steps[] = { { "to Punchy", 1.5, 1.5, 3.0 }, { "to Smooth", 3.0, 3.0, 4.5 } };

    for (const int automationBlock : { 64, 512 })
    {
        const auto run = runTool ({ path ("tone.wav"), "-o", path ("switched.wav"), "--float",
                                    "--automation-block", juce::String (automationBlock),
                                    "--automate-stepped", "character", "0:Smooth,1.5:Punchy,3:smooth" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const Windows switched (readAudio (path ("switched.wav")).audio);

        for (const auto& t : steps)
        {
            const auto f = measure (switched, settledLevels, t);
            std::printf ("character  %-10s sub-block %3d: settled %7.2f -> %7.2f dB (Smooth %.2f, Punchy %.2f), "
                         "range %7.2f .. %7.2f dB: bump %+6.2f dB, dip %+6.2f dB; click x%.2f, zipper x%.2f\n",
                         t.name, automationBlock, f.before, f.after, settledLevels[0], settledLevels[1],
                         f.lowest, f.highest, f.bump(), f.dip(), f.clickRatio, f.zipperRatio);

            SCOPED_TRACE (juce::String (t.name) + ", sub-blocks of " + juce::String (automationBlock));
            EXPECT_LE (f.bump(), levelToleranceDb);
            EXPECT_LE (f.dip(), levelToleranceDb);
            EXPECT_LE (f.clickRatio, clickRatioLimit);
            EXPECT_LE (f.zipperRatio, zipperRatioLimit);
        }
    }
}

#endif
