// Changing Character while a tone plays. A network starts from a cleared
// state with no gain reduction, so switching straight to it jumps in level
// and clicks; the chain runs the incoming network unheard until it has caught
// up, then crossfades. The figures are printed for every case.

#include <gtest/gtest.h>

#include "BinaryData.h"
#include "metering/GainReductionAnalysis.h"
#include "processor/SignalChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double switchSeconds = 1.0;
    constexpr double renderSeconds = 2.0;
    constexpr int window = 240;   // 5 ms, one period of the tone
    constexpr double toneHz = 200.0;

    // Bounds: how far the high-passed output around the switch may rise above
    // its largest value in the settled signal of either character, and how far
    // the level may leave the band between the two settled levels.
    // The level bound allows what no warm-up shorter than a second removes:
    // the Smooth network from rest sits up to 0.9 dB above a running one for
    // several hundred milliseconds (its slowest units), and after the 250 ms
    // warm-up a switch to it measured +0.51 dB at Compress 0.2 (+0.78 dB after
    // 60 ms, +0.33 dB after 400 ms). A hard switch jumps 1.9-12.6 dB.
    constexpr double highPassRatioLimit = 1.5;
    constexpr double levelToleranceDb = 0.75;
    // Clean networks leave almost nothing above 4 kHz in a settled tone (a
    // high-passed peak of 5e-7 beside a tone of 0.06), and a ratio to that
    // measures nothing: the baseline is at least this far below the tone.
    constexpr double highPassFloorDb = -80.0;

    RT_LSTM model (const char* data, int size)
    {
        RT_LSTM network;
        std::istringstream text (std::string (data, (size_t) size));
        network.load_json (text);
        return network;
    }

    using Schedule = std::function<int (double seconds)>;

    /** Channel 0 of the chain's output for a -12 dBFS tone, the character
        asked for at the start of each block given by the schedule. */
    std::vector<float> render (const Schedule& character, double warmUp, double crossfade, float compress)
    {
        GainReductionAnalysis meter ("test meter");
        SignalChain chain (meter);
        chain.setModel (model (BinaryData::vell1_json, BinaryData::vell1_jsonSize), 0);
        chain.setModel (model (BinaryData::vell2_json, BinaryData::vell2_jsonSize), 1);
        chain.setCharacterSwitchTimes (warmUp, crossfade);
        chain.prepare (rate, blockSize, 2);

        const auto length = (int) (renderSeconds * rate);
        std::vector<float> output ((size_t) length);
        juce::AudioBuffer<float> block (2, blockSize);
        SignalChain::Settings settings;
        settings.compress = compress;

        for (int start = 0; start < length; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * toneHz * (start + i) / rate)));

            settings.character = character (start / rate);
            chain.process (block, settings);
            std::copy_n (block.getReadPointer (0), std::min (blockSize, length - start), output.begin() + start);
        }

        return output;
    }

    /** A fourth-order high-pass at 4 kHz: the tone and the harmonics the
        networks add stay below it, a step's energy does not. */
    std::vector<double> highPassed (const std::vector<float>& signal)
    {
        std::vector<double> out (signal.begin(), signal.end());

        for (int stage = 0; stage < 2; ++stage)
        {
            const auto c = juce::IIRCoefficients::makeHighPass (rate, 4000.0, stage == 0 ? 0.5412 : 1.3066);
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

            for (auto& v : out)
            {
                const auto y = (double) c.coefficients[0] * v + (double) c.coefficients[1] * x1 + (double) c.coefficients[2] * x2
                               - (double) c.coefficients[3] * y1 - (double) c.coefficients[4] * y2;
                x2 = x1; x1 = v; y2 = y1; y1 = y;
                v = y;
            }
        }

        return out;
    }

    double levelDb (const std::vector<float>& signal, int start)
    {
        double sum = 0.0;

        for (int i = start; i < start + window; ++i)
            sum += (double) signal[(size_t) i] * (double) signal[(size_t) i];

        return 10.0 * std::log10 (sum / window);
    }

    double peakBetween (const std::vector<double>& signal, double from, double to)
    {
        double peak = 0.0;

        for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
            peak = std::max (peak, std::abs (signal[i]));

        return peak;
    }

    double largestStep (const std::vector<float>& signal, double from, double to)
    {
        double step = 0.0;

        for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
            step = std::max (step, (double) std::abs (signal[i] - signal[i - 1]));

        return step;
    }

    struct Case
    {
        const char* name;
        double warmUp, crossfade;
        double turnBackAfter;   // seconds after the switch that Smooth is asked for again (0: never)
        bool expectClean;
    };
}

TEST (CharacterSwitch, CrossfadesWithoutAClickOrALevelBumpWhereAHardSwitchFails)
{
    const auto warmUp = SignalChain::characterWarmUpSeconds;
    const auto crossfade = SignalChain::characterCrossfadeSeconds;

    const Case cases[] = {
        { "crossfade",                        warmUp, crossfade, 0.0, true },
        { "turned back during the warm-up",   warmUp, crossfade, 0.5 * warmUp, true },
        { "turned back during the crossfade", warmUp, crossfade, warmUp + 0.5 * crossfade, true },
        { "hard switch (the fault)",          0.0,    0.0,       0.0, false },
    };

    for (const auto compress : { 0.0558f, 0.2f, 0.35f })
    {
        const auto smooth = render ([] (double) { return 0; }, warmUp, crossfade, compress);
        const auto punchy = render ([] (double) { return 1; }, warmUp, crossfade, compress);
        const auto settledPeak = std::max (*std::max_element (smooth.begin() + (int) (0.5 * rate), smooth.end()),
                                           *std::max_element (punchy.begin() + (int) (0.5 * rate), punchy.end()));
        const auto settledHighPass = std::max ({ peakBetween (highPassed (smooth), 0.5, renderSeconds),
                                                 peakBetween (highPassed (punchy), 0.5, renderSeconds),
                                                 (double) settledPeak * juce::Decibels::decibelsToGain (highPassFloorDb) });
        const auto settledStep = std::max (largestStep (smooth, 0.5, renderSeconds), largestStep (punchy, 0.5, renderSeconds));
        const auto smoothDb = levelDb (smooth, (int) (0.9 * rate));
        const auto punchyDb = levelDb (punchy, (int) (0.9 * rate));

        // Both ways: each network starts from rest when it is switched to,
        // and the smooth one takes the longer to catch up.
        for (const auto from : { 0, 1 })
        {
            const auto to = 1 - from;
            const auto& original = from == 0 ? smooth : punchy;

            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + ", Compress " + juce::String (compress) + (from == 0 ? ", to Punchy" : ", to Smooth"));

                const auto switched = render ([&c, from, to] (double seconds)
                {
                    const auto afterSwitch = seconds - switchSeconds;
                    return afterSwitch >= 0.0 && (c.turnBackAfter == 0.0 || afterSwitch < c.turnBackAfter) ? to : from;
                }, c.warmUp, c.crossfade, compress);

                const auto start = switchSeconds - 0.05, end = switchSeconds + c.warmUp + c.crossfade + 0.3;
                const auto highPassRatio = peakBetween (highPassed (switched), start, end) / settledHighPass;
                const auto stepRatio = largestStep (switched, start, end) / settledStep;

                const auto bandLow = std::min (smoothDb, punchyDb), bandHigh = std::max (smoothDb, punchyDb);
                double lowest = 1000.0, highest = -1000.0;

                for (auto i = (int) (start * rate); i + window <= (int) (end * rate); i += window)
                {
                    lowest = std::min (lowest, levelDb (switched, i));
                    highest = std::max (highest, levelDb (switched, i));
                }

                std::printf ("Compress %.4f, to %-6s %-33s high-passed peak x%.2f, largest step x%.2f of the settled signal; "
                             "level %.2f .. %.2f dB, settled %.2f (Smooth) / %.2f (Punchy) dB: bump %+.2f dB, dip %+.2f dB\n",
                             (double) compress, to == 0 ? "Smooth" : "Punchy", c.name, highPassRatio, stepRatio, lowest, highest,
                             smoothDb, punchyDb, highest - bandHigh, bandLow - lowest);

                const auto clean = highPassRatio <= highPassRatioLimit && highest - bandHigh <= levelToleranceDb
                                   && bandLow - lowest <= levelToleranceDb;
                EXPECT_EQ (clean, c.expectClean);

                // Asked back before the incoming network was heard: nothing
                // of it reached the output.
                if (c.turnBackAfter > 0.0 && c.turnBackAfter < c.warmUp)
                {
                    EXPECT_EQ (switched, original);
                }
            }
        }
    }
}
