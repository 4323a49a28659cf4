/*
 * Checks the two model files bundled as resources in three ways: their JSON shape and that the
 * engine loads them, their output against reference columns read from fixture files, and that long
 * runs of silence, a full-scale square and an overdriven sine keep the output finite and under a
 * ceiling set for each signal. Each test builds its own RT_LSTM from the resource path. The stress
 * test reuses one engine per model and calls reset between signals.
 */
#include "EngineTestHelpers.h"

#include <RT_LSTM.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// The two models compiled into the plug-in, read through the engine as the
// plug-in reads them.
namespace
{
    const char* const shippedModels[] = { "vell1", "vell2" };

    // PLUMTIDE_RESOURCES comes from the build, so "vell1" resolves to
    // <PLUMTIDE_RESOURCES>/vell1.json.
    std::string resourcePath (const std::string& name) { return std::string (PLUMTIDE_RESOURCES) + "/" + name + ".json"; }

    // Counts numeric leaves by recursion. Strings, booleans and null count zero, and objects
    // contribute only their values, never their keys.
    size_t countNumbers (const nlohmann::json& j)
    {
        if (j.is_number())
            return 1;

        size_t n = 0;
        if (j.is_array() || j.is_object())
            for (const auto& element : j)
                n += countNumbers (element);
        return n;
    }

    // Feeds the signal in 512-sample blocks, wrapping round its end, and returns the largest
    // absolute output. It returns infinity as soon as any sample is NaN or infinite, so the
    // caller's finiteness check fails.
    float runAndMeasurePeak (RT_LSTM& engine, const std::vector<float>& signal, int seconds, int rate)
    {
        std::vector<float> block (512);
        float peak = 0.0f;
        // The loop steps whole blocks, so it can run past total: 5 s at 48 kHz is 240000 samples
        // or 468.75 blocks, so 469 are processed, while 60 s gives exactly 5625.
        const auto total = (size_t) seconds * (size_t) rate;

        for (size_t start = 0; start < total; start += block.size())
        {
            // A one-second signal of 48000 samples is not a multiple of 512, so some blocks
            // straddle the wrap and the engine sees one continuous stream.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = signal[(start + i) % signal.size()];

            // Processed in place, with the same buffer as input and output.
            engine.process (block.data(), block.data(), (int) block.size());

            for (auto y : block)
            {
                if (! std::isfinite (y))
                    return std::numeric_limits<float>::infinity();
                peak = std::max (peak, std::abs (y));
            }
        }

        return peak;
    }
}

TEST (ShippedModels, HaveTheExpectedShapeAndLoad)
{
    for (const auto* name : shippedModels)
    {
        SCOPED_TRACE (name);
        std::ifstream in (resourcePath (name));
        ASSERT_TRUE (in.good());
        nlohmann::json doc;
        in >> doc;

        EXPECT_EQ (doc["model_data"]["input_size"], 1);
        EXPECT_EQ (doc["model_data"]["hidden_size"], 40);
        // In the layout RandomModel writes, input size 1 and hidden size 40 give 160 input
        // weights, 6400 recurrent weights, 320 biases, 40 output weights and 1 output bias: 6921
        // numbers.
        EXPECT_EQ (countNumbers (doc["state_dict"]), 6921u);

        RT_LSTM engine;
        ASSERT_NO_THROW (engine.load_json (resourcePath (name).c_str()));
        EXPECT_EQ (engine.getInputSize(), 1);
    }
}

TEST (ShippedModels, MatchPyTorchOnTheirFixtures)
{
    for (const auto* name : shippedModels)
    {
        SCOPED_TRACE (name);
        // Made by tools/model/make_shipped_fixtures.sh.
        const std::string fixtures = PLUMTIDE_ENGINE_FIXTURES;
        const auto input = engine_test::readColumn (fixtures + "/shipped_input.txt");
        const auto expected = engine_test::readColumn (fixtures + "/" + name + "_expected.txt");
        ASSERT_EQ (input.size(), expected.size());
        // At least 2048 samples, so error carried through the recurrence has time to build up.
        ASSERT_GE (input.size(), 2048u);

        RT_LSTM engine;
        engine.load_json (resourcePath (name).c_str());
        std::vector<float> output (input.size());
        // One call over the whole column keeps the state running from the first sample to the
        // last, as in the reference.
        engine.process (input.data(), output.data(), (int) input.size());

        // The file-to-gate mapping is proven on a small model with a derived
        // bound elsewhere; here only float rounding and the exponential
        // approximation (a few units in the last place per step) separate
        // the two, carried through a stable recurrence.
        float worst = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            worst = std::max (worst, std::abs (output[i] - expected[i]));
            peak = std::max (peak, std::abs (expected[i]));
        }

        RecordProperty (std::string (name) + "_max_difference", std::to_string (worst));
        std::cout << name << ": largest difference from PyTorch " << worst << " at peak " << peak << std::endl;
        // The bound scales with the reference's peak only above 1: a peak of 0.5 allows 2e-5, and
        // a peak of 3 allows 6e-5.
        EXPECT_LE (worst, 2.0e-5f * std::max (1.0f, peak)) << "peak " << peak;
    }
}

TEST (ShippedModels, StayFiniteAndBoundedForAMinuteOfHarshInput)
{
    constexpr int rate = 48000;
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // Instrumented builds look for memory and threading faults; the minute runs in ordinary builds.
    constexpr int seconds = 5;
   #else
    constexpr int seconds = 60;
   #endif
    std::vector<float> silence (rate, 0.0f), square (rate), hot (rate);

    for (int i = 0; i < rate; ++i)
    {
        square[(size_t) i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;                          // 1 kHz, full scale
        hot[(size_t) i] = 4.0f * std::sin (2.0f * 3.14159265f * 110.0f * (float) i / rate); // 12 dB over full scale
    }

    struct Case { const char* what; const std::vector<float>* signal; float maxPeak; };
    // Each signal has its own ceiling on the output peak, and silence must stay near zero.
    const Case cases[] = { { "silence", &silence, 0.1f }, { "square", &square, 8.0f }, { "4.0 sine", &hot, 20.0f } };

    for (const auto* name : shippedModels)
    {
        RT_LSTM engine;
        engine.load_json (resourcePath (name).c_str());

        for (const auto& c : cases)
        {
            // Reset so that state left by the previous signal neither raises nor hides this one's
            // peak.
            engine.reset();
            const auto peak = runAndMeasurePeak (engine, *c.signal, seconds, rate);
            EXPECT_TRUE (std::isfinite (peak)) << name << " " << c.what;
            EXPECT_LE (peak, c.maxPeak) << name << " " << c.what;
        }
    }
}
