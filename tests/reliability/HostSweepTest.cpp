#include <gtest/gtest.h>

#include "reliability/ProcessorHarness.h"
#include "support/BlockSizeSweep.h"
#include "support/ScopedTemporaryHome.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Every sample rate and block size a host may choose, with blocks longer than
// announced and sizes that change from block to block, driven the way a host
// wrapper drives the processor.
namespace
{
    const std::vector<BlockSizeSweep::Pattern> patterns {
        { "steady", [] (int prepared, std::mt19937&) { return prepared; } },
        { "longer than prepared", [] (int prepared, std::mt19937&) { return 2 * prepared + 3; } },
        { "varying", [] (int prepared, std::mt19937& rng)
          {
              return std::uniform_int_distribution<int> (0, 2 * prepared + 3) (rng); // zero-length blocks included
          } },
    };
}

TEST (HostSweep, EveryRateAndBlockSizeGivesFiniteBoundedAudioAndFeedsTheMeter)
{
    ScopedTemporaryHome home;

    const std::vector<double> sampleRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const std::vector<int> blockSizes { 1, 2, 3, 64, 441, 512, 4096 };

    for (const auto sampleRate : sampleRates)
    for (const auto prepared : blockSizes)
    {
        ProcessorHarness harness (2, sampleRate, prepared);
        std::mt19937 rng ((unsigned) prepared);

        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, prepared for " + juce::String (prepared) + ", " + pattern.name);

            // A host re-prepares before it changes how it calls.
            harness.prepare (sampleRate, prepared);

            // The first pattern loads the model: three blocks fade in before the tail.
            const auto result = BlockSizeSweep::run (sampleRate, prepared, 0.2, pattern, rng,
                                                     [&] (juce::AudioBuffer<float>& block) { harness.processSine (block); });

            // A 0.25 sine at the default settings peaks at about 0.37 and keeps
            // an RMS level above 0.21 in every case measured here.
            EXPECT_TRUE (result.finite);
            EXPECT_LT (result.peak, 1.0f);
            ASSERT_GT (result.tailCount, 0);
            EXPECT_GT (result.tailRms(), 0.02) << "silent after the fade-in";

            // The meter's window, read here as its background thread would: an
            // unfed meter reads silence, and rests at 0 dB.
            harness.processor.meterTask.runTaskOnBackgroundThread();
            const auto reduction = harness.processor.meterTask.getGainReductionDb();
            EXPECT_TRUE (std::isfinite (reduction));
            EXPECT_NE (reduction, 0.0f) << "the meter was not fed";
        }
    }
}
