#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <cmath>
#include <random>
#include <vector>

// At every host rate the processor reports the delay its chain adds, the dry
// path comes out delayed by exactly that, and the wet path lines up with it.
namespace
{
    constexpr int blockSize = 512;

    struct RateCase
    {
        double rate;
        bool converted;   // the network runs below the host rate
    };

    const RateCase rateCases[] {
        { 22050.0, false }, { 44100.0, false }, { 48000.0, false }, { 64000.0, false },
        { 88200.0, true }, { 96000.0, true }, { 176400.0, true }, { 192000.0, true },
    };

    void setPlainValue (LarkspanAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.valueTreeState->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** White noise at about -20 dBFS, the same on both channels. */
    std::vector<float> makeNoise (int length)
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> uniform (-0.17f, 0.17f);
        std::vector<float> noise ((size_t) length);

        for (auto& x : noise)
            x = uniform (rng);

        return noise;
    }

    /** The left output of a fresh processor at the given rate and dry level. */
    std::vector<float> render (double rate, float dryDb, const std::vector<float>& input, int* latency = nullptr)
    {
        LarkspanAudioProcessor p;
        setPlainValue (p, "DryMix", dryDb);
        p.prepareToPlay (rate, blockSize);

        if (latency != nullptr)
            *latency = p.getLatencySamples();

        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
            buffer.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data() + start, n);

            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (std::ptrdiff_t) start);
        }

        return output;
    }

    double crossCorrelation (const std::vector<float>& a, const std::vector<float>& b, int from, int to, int lag)
    {
        double sum = 0.0;

        for (int i = from; i < to; ++i)
            sum += (double) a[(size_t) i] * (double) b[(size_t) (i + lag)];

        return sum;
    }
}

TEST (RateLatency, ReportedLatencyIsTheChainsAndZeroWhereNothingIsConverted)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor p;

    // Each rate in turn on one instance, then back to 48 kHz: the report follows every prepare.
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.rate);
        p.prepareToPlay (c.rate, blockSize);
        EXPECT_EQ (p.getLatencySamples(), p.getSignalChain().getLatencySamples());
        EXPECT_EQ (p.getSignalChain().getNetworkRateFactor() > 1, c.converted);

        if (c.converted)
            EXPECT_GT (p.getLatencySamples(), 0);
        else
            EXPECT_EQ (p.getLatencySamples(), 0);
    }

    p.prepareToPlay (48000.0, blockSize);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (RateLatency, DryPathIsTheInputDelayedByTheReportedLatencyAndTheWetPathLinesUpWithIt)
{
    ScopedTemporaryHome home;

    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.rate);
        const auto length = (int) (0.5 * c.rate);
        const auto input = makeNoise (length);

        // The same run with the dry signal at 0 dB and off: the difference is the dry path alone.
        int latency = -1;
        const auto mixed = render (c.rate, 0.0f, input, &latency);
        const auto wet = render (c.rate, -100.0f, input);
        ASSERT_GE (latency, 0);

        std::vector<float> dry (input.size());

        for (size_t i = 0; i < dry.size(); ++i)
            dry[i] = mixed[i] - wet[i];

        // The dry gain glides up from off over 50 ms: compare from 0.1 s on.
        const auto settled = (int) (0.1 * c.rate);
        float worst = 0.0f;

        for (int i = settled; i < length; ++i)
            worst = std::max (worst, std::abs (dry[(size_t) i] - input[(size_t) (i - latency)]));

        EXPECT_LT (worst, 1.0e-5f) << "latency " << latency;

        // Wet against dry: the cross-correlation peaks at lag 0 among all lags
        // up to twice the largest latency, and clearly.
        const auto maxLag = 2 * 298 + 8;
        const auto from = settled + maxLag, to = length - maxLag;
        const auto atZero = crossCorrelation (dry, wet, from, to, 0);
        auto bestLag = 0;
        auto best = atZero;

        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            const auto value = crossCorrelation (dry, wet, from, to, lag);

            if (std::abs (value) > std::abs (best))
            {
                best = value;
                bestLag = lag;
            }
        }

        EXPECT_EQ (bestLag, 0);
        EXPECT_GT (atZero, 0.0);

        // The peak is sharp: one sample either side already loses some of it.
        const auto neighbour = std::max (std::abs (crossCorrelation (dry, wet, from, to, -1)),
                                         std::abs (crossCorrelation (dry, wet, from, to, 1)));
        EXPECT_LT (neighbour, std::abs (atZero));
    }
}
