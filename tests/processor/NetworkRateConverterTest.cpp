#include "ToneAnalysis.h"

#include <processor/NetworkRateConverter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    using tone_analysis::coherent;
    using tone_analysis::decibels;

    // A block-size sequence replayed through the converter. Naming it lets each parameterised test
    // show which sequence failed.
    struct BlockPattern
    {
        std::string name;
        std::vector<int> sizes; // cycled until the input runs out
    };

    // Single samples, odd sizes and large blocks make the converter's phase cross block edges at
    // every offset. varyingBlocks returns the last entry, so varying must stay last.
    const std::vector<BlockPattern> blockPatterns {
        { "one", { 1 } },
        { "seven", { 7 } },
        { "b64", { 64 } },
        { "b512", { 512 } },
        { "b4096", { 4096 } },
        { "varying", { 1, 7, 64, 3, 512, 2, 4096, 5, 13, 1, 1, 255, 6, 2047 } },
    };

    // Relies on varying being the last entry of blockPatterns.
    const BlockPattern& varyingBlocks() { return blockPatterns.back(); }

    // The converter is prepared with this as its largest block, so the scratch buffer in runChain
    // is big enough for any block of the pattern.
    int largestBlock (const BlockPattern& pattern)
    {
        return *std::max_element (pattern.sizes.begin(), pattern.sizes.end());
    }

    /** Stand-in for the network between the two conversions: memoryless but
        nonlinear, so that it puts new content up to the low rate's Nyquist. */
    float standInNetwork (float x) { return std::tanh (2.5f * x); }

    // Per-channel record of one run. The per-block vectors let tests compare counts block by
    // block, not only totals.
    struct ChannelRun
    {
        std::vector<float> low;         // everything downsample produced
        std::vector<float> out;         // everything upsample produced
        std::vector<int> lowPerBlock;
        std::vector<int> consumedPerBlock;
    };

    /** Drives the converter as the chain does: per block and channel, down, the
        stand-in network on the low-rate samples, up, channels interleaved. */
    std::vector<ChannelRun> runChain (NetworkRateConverter& converter, const std::vector<std::vector<float>>& inputs,
                                      const BlockPattern& pattern, bool withNetwork)
    {
        // All channels are taken to be as long as the first.
        const auto length = static_cast<int> (inputs.front().size());
        std::vector<ChannelRun> runs (inputs.size());
        // One scratch buffer is shared by all channels and reused each block. Each channel's
        // low-rate samples must therefore be upsampled before the next channel overwrites them.
        std::vector<float> scratch (static_cast<std::size_t> (converter.getMaxLowRateSamples()) + 1, 0.0f);

        for (auto& run : runs)
            run.out.resize (static_cast<std::size_t> (length));

        for (int start = 0, block = 0; start < length; ++block)
        {
            // The pattern is cycled, and the last block is cut to what remains. For example, 20000
            // samples in b4096 blocks run as four blocks of 4096, then one of 3616.
            const int size = std::min (pattern.sizes[static_cast<std::size_t> (block) % pattern.sizes.size()], length - start);

            for (std::size_t ch = 0; ch < inputs.size(); ++ch)
            {
                auto& run = runs[ch];
                const int channel = static_cast<int> (ch);
                // The count returned depends on where the block starts relative to the factor, not
                // only on its size.
                const int numLow = converter.downsample (channel, inputs[ch].data() + start, size, scratch.data());

                if (withNetwork)
                    for (int i = 0; i < numLow; ++i)
                        scratch[static_cast<std::size_t> (i)] = standInNetwork (scratch[static_cast<std::size_t> (i)]);

                run.low.insert (run.low.end(), scratch.begin(), scratch.begin() + numLow);
                run.lowPerBlock.push_back (numLow);
                // The host size is what upsample must fill, and the returned count is the number
                // of low-rate samples it used. Tests compare that count with numLow.
                run.consumedPerBlock.push_back (converter.upsample (channel, scratch.data(), run.out.data() + start, size));
            }

            // Advanced only after every channel, so all channels see the same block boundaries.
            start += size;
        }

        return runs;
    }

    std::vector<float> roundTrip (double rate, const std::vector<float>& input, const BlockPattern& pattern)
    {
        // A fresh converter per call, so no earlier run's history enters the result.
        NetworkRateConverter converter;
        converter.prepare (rate, largestBlock (pattern));
        return runChain (converter, { input }, pattern, false).front().out;
    }

    std::vector<float> downsampleOnly (double rate, const std::vector<float>& input, const BlockPattern& pattern)
    {
        NetworkRateConverter converter;
        converter.prepare (rate, largestBlock (pattern));
        return runChain (converter, { input }, pattern, false).front().low;
    }

    /** Upsamples a low-rate signal on its own, as if the network had made it. */
    std::vector<float> upsampleOnly (double rate, const std::vector<float>& low, int hostLength, const BlockPattern& pattern)
    {
        NetworkRateConverter converter;
        converter.prepare (rate, largestBlock (pattern));
        std::vector<float> out (static_cast<std::size_t> (hostLength));
        std::size_t consumed = 0;

        for (int start = 0, block = 0; start < hostLength; ++block)
        {
            const int size = std::min (pattern.sizes[static_cast<std::size_t> (block) % pattern.sizes.size()], hostLength - start);
            // Each call takes as many low-rate samples as it reports. Advancing by that count
            // keeps the next call reading from the right place.
            consumed += static_cast<std::size_t> (converter.upsample (0, low.data() + consumed, out.data() + start, size));
            start += size;
        }

        // The low-rate input must be used up exactly: no sample left over and none read past the
        // end.
        EXPECT_EQ (consumed, low.size());
        return out;
    }

    // A tone plus uniform noise in ±0.3 from a seeded generator, so every run repeats bit for bit.
    // The length is passed where the rate goes, so toneCycles comes out as cycles over the whole
    // signal.
    std::vector<float> noiseAndTone (unsigned seed, int length, double toneCycles)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        auto samples = tone_analysis::tone (toneCycles, static_cast<double> (length), length, 0.5);

        for (auto& s : samples)
            s += noise (generator);

        return samples;
    }

    //==============================================================================
    struct RateCase
    {
        double rate;
        int factor;
    };

    // Up to 80 kHz the network runs at the host rate. From 88.2 to 120 kHz it runs at half the
    // host rate, and from 176.4 kHz at a quarter.
    TEST (NetworkRateConverter, FactorKeepsTheNetworkInTheFamilyItWasTrainedAt)
    {
        const RateCase cases[] {
            { 22050.0, 1 }, { 32000.0, 1 }, { 44100.0, 1 }, { 48000.0, 1 },
            { 64000.0, 1 }, { 80000.0, 1 },   // half of these would lose the top of the audio band
            { 88200.0, 2 }, { 96000.0, 2 }, { 120000.0, 2 },
            { 176400.0, 4 }, { 192000.0, 4 }, { 384000.0, 4 },
        };

        // A negative value means no latency has been seen yet for that factor. The first one seen
        // becomes the figure that every other rate with the same factor must match.
        int latencyAtTwo = -1;
        int latencyAtFour = -1;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.rate);
            NetworkRateConverter converter;
            converter.prepare (c.rate, 512);

            EXPECT_EQ (converter.getFactor(), c.factor);
            EXPECT_EQ (NetworkRateConverter::factorForRate (c.rate), c.factor);
            // The largest low-rate block is the host block divided by the factor, rounded up: 512,
            // 256 or 128 for factors 1, 2 and 4.
            EXPECT_EQ (converter.getMaxLowRateSamples(), (512 + c.factor - 1) / c.factor);

            const int latency = converter.getLatencySamples();

            // Without resampling no filter runs, so there is nothing to delay.
            if (c.factor == 1)
                EXPECT_EQ (latency, 0);
            else
                EXPECT_GT (latency, 0);

            // The latency is reported to the host: one figure per factor, and small.
            auto& sameFactor = c.factor == 2 ? latencyAtTwo : latencyAtFour;

            // The factor-1 rates also choose latencyAtFour through the ternary above, but never
            // write to it.
            if (c.factor > 1)
            {
                if (sameFactor < 0)
                    sameFactor = latency;

                EXPECT_EQ (latency, sameFactor);
                // For example, at 88.2 kHz the latency must be under 176.4 samples.
                EXPECT_LT (1000.0 * latency / c.rate, 2.0) << "ms";
            }
        }
    }

    //==============================================================================
    class NetworkRateConverterBlocks : public ::testing::TestWithParam<std::tuple<double, BlockPattern>>
    {
    protected:
        double rate() const { return std::get<0> (GetParam()); }
        const BlockPattern& pattern() const { return std::get<1> (GetParam()); }

        // 20000 divides by 4, so the total low-rate count is exact for every factor. It does not
        // divide by 512 or 4096, so the last block is partial.
        static constexpr int length = 20000; // a multiple of 4, not of the larger blocks
    };

    // Every block, in every pattern, must produce exactly the low-rate samples whose host index is
    // a multiple of the factor. Upsample must then consume exactly that many.
    TEST_P (NetworkRateConverterBlocks, LowRateCountsFollowThePhase)
    {
        NetworkRateConverter converter;
        converter.prepare (rate(), largestBlock (pattern()));
        const int factor = converter.getFactor();
        const auto runs = runChain (converter, { noiseAndTone (1, length, 37), noiseAndTone (2, length, 51) }, pattern(), true);

        for (const auto& run : runs)
        {
            int start = 0;
            int total = 0;

            for (std::size_t block = 0; block < run.lowPerBlock.size(); ++block)
            {
                const int size = std::min (pattern().sizes[block % pattern().sizes.size()], length - start);
                // A low-rate sample falls on every host sample whose index is a multiple of the factor.
                const int expected = (start + size + factor - 1) / factor - (start + factor - 1) / factor;
                ASSERT_EQ (run.lowPerBlock[block], expected) << "block " << block;
                ASSERT_LE (run.lowPerBlock[block], converter.getMaxLowRateSamples());
                ASSERT_EQ (run.consumedPerBlock[block], run.lowPerBlock[block]) << "block " << block;
                start += size;
                total += run.lowPerBlock[block];
            }

            EXPECT_EQ (start, length);
            // For example, 20000 / 4 = 5000 low-rate samples at factor 4.
            EXPECT_EQ (total, length / factor);
        }
    }

    TEST_P (NetworkRateConverterBlocks, AnySplitMatchesOneLongBlockBitForBit)
    {
        const std::vector<std::vector<float>> inputs { noiseAndTone (3, length, 101), noiseAndTone (4, length, 13) };

        NetworkRateConverter split;
        split.prepare (rate(), largestBlock (pattern()));
        const auto splitRuns = runChain (split, inputs, pattern(), true);

        // Each channel alone, in one block, on a converter of its own: any state
        // shared between channels or carried wrongly across blocks shows here.
        const BlockPattern whole { "whole", { length } };

        for (std::size_t ch = 0; ch < inputs.size(); ++ch)
        {
            SCOPED_TRACE (ch);
            NetworkRateConverter single;
            single.prepare (rate(), length);
            // Channel ch gets the real signal and the lower channels get zeros. The reference then
            // runs under the same channel index as in the split run.
            std::vector<std::vector<float>> onlyThis (ch + 1, std::vector<float> (static_cast<std::size_t> (length), 0.0f));
            onlyThis[ch] = inputs[ch];
            const auto reference = runChain (single, onlyThis, whole, true)[ch];

            ASSERT_EQ (splitRuns[ch].low.size(), reference.low.size());
            ASSERT_EQ (splitRuns[ch].out.size(), reference.out.size());

            // Exact float equality: splitting must not change even the last bit.
            for (std::size_t i = 0; i < reference.low.size(); ++i)
                ASSERT_EQ (splitRuns[ch].low[i], reference.low[i]) << "low-rate sample " << i;

            for (std::size_t i = 0; i < reference.out.size(); ++i)
                ASSERT_EQ (splitRuns[ch].out[i], reference.out[i]) << "host sample " << i;
        }
    }

    // Writing the low-rate samples over the host samples they came from must give the same result
    // as a separate output buffer. This needs the converter to read each input sample before
    // writing where it sat.
    TEST_P (NetworkRateConverterBlocks, DownsampleInPlaceMatchesASeparateBuffer)
    {
        const auto input = noiseAndTone (10, length, 43);
        NetworkRateConverter separate;
        separate.prepare (rate(), largestBlock (pattern()));
        const auto expected = runChain (separate, { input }, pattern(), false).front().low;

        NetworkRateConverter inPlace;
        inPlace.prepare (rate(), largestBlock (pattern()));
        // Sized to the largest block. The low-rate count never exceeds the block size, so the
        // in-place output fits too.
        std::vector<float> block (static_cast<std::size_t> (largestBlock (pattern())));
        std::vector<float> low;

        for (int start = 0, index = 0; start < length; ++index)
        {
            const int size = std::min (pattern().sizes[static_cast<std::size_t> (index) % pattern().sizes.size()], length - start);
            std::copy_n (input.begin() + start, size, block.begin());
            const int numLow = inPlace.downsample (0, block.data(), size, block.data());
            low.insert (low.end(), block.begin(), block.begin() + numLow);
            start += size;
        }

        EXPECT_EQ (low, expected);
    }

    TEST_P (NetworkRateConverterBlocks, ResetAndPrepareRestartFromSilence)
    {
        const std::vector<std::vector<float>> signal { noiseAndTone (5, length, 29), noiseAndTone (6, length, 71) };
        // An odd length leaves every stage mid-phase and its history full.
        const std::vector<std::vector<float>> before { noiseAndTone (7, 4099, 3), noiseAndTone (8, 4099, 5) };

        NetworkRateConverter fresh;
        fresh.prepare (rate(), largestBlock (pattern()));
        const auto expected = runChain (fresh, signal, pattern(), true);

        NetworkRateConverter used;
        used.prepare (rate(), largestBlock (pattern()));
        runChain (used, before, pattern(), true);
        // Must clear both the filter histories and the phase, so the next run matches a fresh
        // converter.
        used.reset();
        const auto afterReset = runChain (used, signal, pattern(), true);

        // Prepared for another rate in between, then back.
        runChain (used, before, pattern(), true);
        // Doubling the rate changes the factor at some rates (48 kHz becomes 96 kHz, factor 1 to
        // 2). Preparing back must drop everything from that detour.
        used.prepare (rate() * 2.0, largestBlock (pattern()));
        runChain (used, before, pattern(), true);
        used.prepare (rate(), largestBlock (pattern()));
        const auto afterPrepare = runChain (used, signal, pattern(), true);

        for (std::size_t ch = 0; ch < signal.size(); ++ch)
        {
            EXPECT_EQ (afterReset[ch].lowPerBlock, expected[ch].lowPerBlock);
            EXPECT_EQ (afterReset[ch].low, expected[ch].low);
            EXPECT_EQ (afterReset[ch].out, expected[ch].out);
            // After the re-prepare, the block counts and the host output are compared with a fresh
            // converter.
            EXPECT_EQ (afterPrepare[ch].lowPerBlock, expected[ch].lowPerBlock);
            EXPECT_EQ (afterPrepare[ch].out, expected[ch].out);
        }
    }

    std::string blocksName (const ::testing::TestParamInfo<std::tuple<double, BlockPattern>>& info)
    {
        // For example, 44100_varying, so each of the 36 combinations has a readable test name.
        return std::to_string (static_cast<int> (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
    }

    INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, NetworkRateConverterBlocks,
                              ::testing::Combine (::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                                                  ::testing::ValuesIn (blockPatterns)),
                              blocksName);

    //==============================================================================
    /** What the filters do to the signal, at one host rate, through the varying blocks. */
    class NetworkRateConverterSignal : public ::testing::TestWithParam<double>
    {
    protected:
        double rate() const { return GetParam(); }
        // For example, 96 kHz gives factor 2 and a network rate of 48 kHz.
        int factor() const { return NetworkRateConverter::factorForRate (rate()); }
        double lowRate() const { return rate() / factor(); }

        // Measured over `measured` host samples after `settle` (longer than any latency).
        static constexpr int settle = 2048;
        // Fits and RMS figures skip the first 2048 samples, where the filters are still filling,
        // and use the 16384 after them.
        static constexpr int measured = 16384;
        static constexpr int length = settle + measured;

        // One cycle over the measured stretch, for example 48000 / 16384 ≈ 2.93 Hz.
        double bin() const { return rate() / measured; }

        /** Frequencies spread over [from, to], each a whole number of cycles over the measured stretch. */
        std::vector<double> tones (double from, double to, int count, bool logarithmic) const
        {
            // Each tone is snapped to a whole number of cycles over the measured stretch, so the
            // fits see no leakage. Snapping can land just outside [from, to], so each tone is then
            // moved back in by whole bins. count must be at least 2.
            std::vector<double> result;

            for (int i = 0; i < count; ++i)
            {
                const double t = static_cast<double> (i) / (count - 1);
                const double target = logarithmic ? from * std::pow (to / from, t) : from + (to - from) * t;
                double f = coherent (target, rate(), measured);

                while (f > to)
                    f -= bin();

                while (f < from)
                    f += bin();

                result.push_back (f);
            }

            return result;
        }

        void report (const char* what, double value)
        {
            // Stored in the test report as well as printed, so the figures survive in
            // machine-readable results.
            RecordProperty (what, std::to_string (value));
            std::printf ("[ figure   ] %.1f kHz %s: %.6g\n", rate() / 1000.0, what, value);
        }
    };

    // Forty log-spaced tones from 20 Hz to 20 kHz, each through the full round trip in varying
    // blocks. The fitted amplitude must stay within ±0.1 dB of the input.
    TEST_P (NetworkRateConverterSignal, RoundTripIsFlatTo20kHz)
    {
        double worst = 0.0;

        for (const double f : tones (20.0, 20000.0, 40, true))
        {
            const auto out = roundTrip (rate(), tone_analysis::tone (f, rate(), length), varyingBlocks());
            const auto fit = tone_analysis::fit (out, settle, measured, f, rate());
            const double gainDb = decibels (fit.amplitude);
            EXPECT_LE (std::abs (gainDb), 0.1) << f << " Hz";
            worst = std::max (worst, std::abs (gainDb));
        }

        report ("passband deviation dB", worst);
    }

    /** The same, at the rates where the converter resamples. */
    class NetworkRateConverterRejection : public NetworkRateConverterSignal
    {
    };

    TEST_P (NetworkRateConverterRejection, AliasesIntoTheAudioBandStayBelowMinus90dB)
    {
        double worstDown = -300.0;
        double worstRoundTrip = -300.0;
        int checked = 0;

        // Everything the network cannot represent, as far as it folds onto 0-20 kHz
        // at the network rate (what folds onto 20 kHz and above is out of the band).
        for (const double f : tones (lowRate() - 20000.0, rate() / 2.0 - bin(), 61, false))
        {
            // The frequency the tone lands on at the network rate. For example, at a 48 kHz
            // network rate, 30 kHz folds to 18 kHz (checked) and 47 kHz folds to 1 kHz.
            double folded = std::fmod (f, lowRate());
            folded = std::min (folded, lowRate() - folded);

            if (folded > 20000.0)
                continue;

            ++checked;
            const auto input = tone_analysis::tone (f, rate(), length);
            // The RMS of a unit-amplitude sine, the reference for both figures below.
            const double inputRms = 1.0 / std::sqrt (2.0);

            const auto low = downsampleOnly (rate(), input, varyingBlocks());
            // The same stretch as on the host side, counted in low-rate samples.
            const double down = decibels (tone_analysis::rms (low, static_cast<std::size_t> (settle / factor()),
                                                              measured / factor()) / inputRms);
            const double trip = decibels (tone_analysis::rms (roundTrip (rate(), input, varyingBlocks()), settle, measured)
                                          / inputRms);

            EXPECT_LE (down, -90.0) << f << " Hz, folding to " << folded << " Hz";
            EXPECT_LE (trip, -90.0) << f << " Hz, folding to " << folded << " Hz";
            worstDown = std::max (worstDown, down);
            worstRoundTrip = std::max (worstRoundTrip, trip);
        }

        // Guards against a tone range in which almost nothing folds into the band, which would
        // leave the test passing without measuring anything.
        EXPECT_GT (checked, 40);
        report ("worst alias after downsampling dB", worstDown);
        report ("worst alias after the round trip dB", worstRoundTrip);
    }

    // A tone made at the network rate and only upsampled. Anything beside it in the output is an
    // image the interpolation filter let through.
    TEST_P (NetworkRateConverterRejection, ImagesOfTheNetworkOutputStayBelowMinus90dB)
    {
        double worst = -300.0;

        for (const double f : tones (20.0, 20000.0, 40, true))
        {
            // The tone as the network would put it out, at its own rate.
            const auto low = tone_analysis::tone (f, lowRate(), length / factor());
            const auto out = upsampleOnly (rate(), low, length, varyingBlocks());
            const auto fit = tone_analysis::fit (out, settle, measured, f, rate());

            // Whatever is not the tone is an image (or the filters' own noise).
            const double images = decibels (fit.residualRms / (fit.amplitude / std::sqrt (2.0)));
            EXPECT_LE (images, -90.0) << f << " Hz";
            EXPECT_NEAR (fit.amplitude, 1.0, 0.012) << f << " Hz";  // 0.1 dB
            worst = std::max (worst, images);
        }

        report ("worst image level dB", worst);
    }

    TEST_P (NetworkRateConverterSignal, RoundTripIsTheInputDelayedByTheLatency)
    {
        NetworkRateConverter converter;
        converter.prepare (rate(), largestBlock (varyingBlocks()));
        const int latency = converter.getLatencySamples();

        // Band-limited noise: many tones to 19.5 kHz with random phases.
        std::mt19937 generator (11);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * tone_analysis::pi);
        // Forty-eight tones, each at amplitude 1/48, so their sum can never exceed 1.
        std::vector<float> input (length, 0.0f);

        for (const double f : tones (50.0, 19500.0, 48, true))
        {
            const auto t = tone_analysis::tone (f, rate(), length, 1.0 / 48.0, phase (generator));

            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] += t[i];
        }

        const auto out = runChain (converter, { input }, varyingBlocks(), false).front().out;

        // At factor 1 the converter must pass samples through untouched, so exact equality is
        // required.
        if (latency == 0)
        {
            EXPECT_EQ (out, input) << "at this rate the network sees the host's samples themselves";
            return;
        }

        // The output against the input shifted by lag, summed from settle onward. Since lag never
        // exceeds settle, n − lag never goes below zero.
        const auto correlation = [&] (int lag)
        {
            double sum = 0.0;

            for (int n = settle; n < length; ++n)
                sum += static_cast<double> (out[static_cast<std::size_t> (n)]) * input[static_cast<std::size_t> (n - lag)];

            return sum;
        };

        int peakLag = 0;
        double peak = -1.0e30;

        // Searches up to twice the latency plus 64 samples, or to settle if that is smaller. A
        // true delay away from the reported one therefore shows as a different peak.
        for (int lag = 0; lag <= std::min (2 * latency + 64, settle); ++lag)
        {
            if (const double c = correlation (lag); c > peak)
            {
                peak = c;
                peakLag = lag;
            }
        }

        ASSERT_EQ (peakLag, latency);
        const double before = correlation (latency - 1);
        const double after = correlation (latency + 1);
        // A parabola through the peak and its two neighbours places the true peak between samples.
        // Equal neighbours give 0; the test allows at most 0.01 sample off.
        const double fraction = 0.5 * (before - after) / (before - 2.0 * peak + after);
        EXPECT_LT (std::abs (fraction), 0.01) << "samples off the reported latency";

        double error = 0.0;

        for (int n = settle; n < length; ++n)
        {
            const double e = out[static_cast<std::size_t> (n)] - input[static_cast<std::size_t> (n - latency)];
            error += e * e;
        }

        // Input delayed by the reported latency, subtracted from the output. What remains must be
        // 80 dB below the input's RMS.
        const double residual = decibels (std::sqrt (error / measured) / tone_analysis::rms (input, settle, measured));
        EXPECT_LE (residual, -80.0);
        report ("band-limited noise residual dB", residual);
        report ("correlation peak offset samples", fraction);

        // A 1 kHz tone: the delay read from its phase, and what is left beside it.
        const double f = coherent (1000.0, rate(), measured);
        const auto in1k = tone_analysis::tone (f, rate(), length);
        const auto out1k = roundTrip (rate(), in1k, varyingBlocks());
        const auto fitIn = tone_analysis::fit (in1k, settle, measured, f, rate());
        const auto fitOut = tone_analysis::fit (out1k, settle, measured, f, rate());
        // The phase difference, wrapped to ±π, converted to samples of delay. Delays longer than a
        // period wrap, so whole periods are added back. For example, at 96 kHz a 1 kHz period is
        // 96 samples: a latency of 100 read as a delay of 4 gives one period, and 4 + 96 = 100.
        const double phaseLag = std::remainder (fitIn.phase - fitOut.phase, 2.0 * tone_analysis::pi);
        const double delay = phaseLag / (2.0 * tone_analysis::pi * f / rate());
        const double periods = std::round ((latency - delay) * f / rate());
        EXPECT_NEAR (delay + periods * rate() / f, latency, 0.001);

        double toneError = 0.0;

        for (int n = settle; n < length; ++n)
        {
            const double e = out1k[static_cast<std::size_t> (n)] - in1k[static_cast<std::size_t> (n - latency)];
            toneError += e * e;
        }

        // Multiplying by √2 divides by the unit tone's RMS, so the figure is relative to the tone.
        const double toneResidual = decibels (std::sqrt (toneError / measured) * std::sqrt (2.0));
        EXPECT_LE (toneResidual, -80.0);
        report ("1 kHz residual dB", toneResidual);
    }

    // Non-finite input that has fully passed must leave no trace. This works only while no filter
    // feeds its output back into itself.
    TEST_P (NetworkRateConverterSignal, ForgetsNonFiniteInputOnceItHasPassed)
    {
        // The filters have no feedback: a burst of NaN and infinity must leave
        // every history within the filters' span, after which the output is the
        // same as if the burst had never been.
        const auto clean = noiseAndTone (9, length, 200);
        auto damaged = clean;
        const int burst = 1001;
        damaged[burst] = std::numeric_limits<float>::quiet_NaN();
        damaged[burst + 1] = std::numeric_limits<float>::infinity();
        damaged[burst + 2] = -std::numeric_limits<float>::infinity();

        const auto expected = roundTrip (rate(), clean, varyingBlocks());
        const auto out = roundTrip (rate(), damaged, varyingBlocks());
        // Three samples of burst plus settle, taken to cover the filters' whole span.
        const auto recovered = static_cast<std::size_t> (burst + 3 + settle);
        // The burst must show up in the output at least once. Otherwise the comparison after
        // recovered would pass without testing anything.
        ASSERT_TRUE (std::any_of (out.begin() + burst, out.begin() + static_cast<std::ptrdiff_t> (recovered),
                                  [] (float x) { return ! std::isfinite (x); }))
            << "the burst should have come through";

        // Exact equality: every history must be free of the burst, not merely close to clean.
        for (std::size_t i = recovered; i < out.size(); ++i)
            ASSERT_EQ (out[i], expected[i]) << "host sample " << i;
    }

    std::string rateName (const ::testing::TestParamInfo<double>& info)
    {
        return std::to_string (static_cast<int> (info.param));
    }

    // Includes rates with factor 1, so flatness, latency and recovery are also checked where no
    // resampling happens.
    INSTANTIATE_TEST_SUITE_P (Rates, NetworkRateConverterSignal,
                              ::testing::Values (44100.0, 48000.0, 64000.0, 88200.0, 96000.0, 120000.0, 176400.0,
                                                 192000.0),
                              rateName);

    // Only rates with a factor above 1, where there are filters whose rejection can be measured.
    INSTANTIATE_TEST_SUITE_P (ResamplingRates, NetworkRateConverterRejection,
                              ::testing::Values (88200.0, 96000.0, 120000.0, 176400.0, 192000.0), rateName);
} // namespace
