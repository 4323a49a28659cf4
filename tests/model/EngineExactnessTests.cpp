#include "EngineTestHelpers.h"
#include "RandomModel.h"
#include "ReferenceLstm.h"
#include "TempDirectory.h"

#include <RT_LSTM.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{
    struct WeightCase
    {
        const char* name;
        std::uint32_t seed;
        random_model::Scales scales;
        float peak;
    };

    // From a gentle network to one whose pre-activations reach the thousands,
    // so both nonlinearity branches and both saturation bounds are exercised.
    const WeightCase weightCases[] = {
        { "mild",       11, { 1.0f, 0.1f, 0.3f, 0.3f }, 1.0f },
        { "realistic",  12, { 1.5f, 0.25f, 0.8f, 0.5f }, 1.0f },
        { "saturating", 13, { 6.0f, 1.5f, 3.0f, 2.0f }, 4.0f },
        { "huge",       14, { 60.0f, 20.0f, 40.0f, 5.0f }, 30.0f },
    };

    struct Block
    {
        int numSamples;
        float condition;
    };

    struct BlockPlan
    {
        const char* name;
        bool inPlace;
        std::vector<Block> blocks;
    };

    // The split plan repeats and changes the control value and includes an
    // empty block, which still sets the value the next block ramps from.
    const BlockPlan blockPlans[] = {
        { "one block, separate buffers", false, { { 1000, 0.25f } } },
        { "split blocks, in place", true, { { 300, 0.25f }, { 1, 0.25f }, { 0, -0.5f }, { 211, -0.5f }, { 488, 0.9f } } },
    };

    void expectEngineMatchesReference (RT_LSTM::Kernel kernel, const WeightCase& weights, int inputSize, const BlockPlan& plan)
    {
        SCOPED_TRACE (kernelName (kernel) + " / " + weights.name + " / input size " + std::to_string (inputSize) + " / " + plan.name);

        TempDirectory dir;
        const auto path = dir.write ("model.json", random_model::make (inputSize, weights.seed, weights.scales).dump());

        RT_LSTM engine;
        ASSERT_TRUE (engine.useKernel (kernel));
        engine.load_json (path.c_str());

        ReferenceLstm reference;
        reference.load (path.c_str());

        const bool conditioned = inputSize == 2;
        const auto signal = random_model::signal (weights.seed + 100, 1000, weights.peak);
        std::vector<float> buffer (signal), separate (signal.size()), expected (signal.size());
        std::size_t offset = 0;

        for (const auto& block : plan.blocks)
        {
            const float* in = signal.data() + offset;
            float* out = plan.inPlace ? buffer.data() + offset : separate.data() + offset;
            float* ref = expected.data() + offset;

            if (conditioned)
            {
                engine.process (plan.inPlace ? out : in, block.condition, out, block.numSamples);
                reference.process (in, block.condition, ref, block.numSamples);
            }
            else
            {
                engine.process (plan.inPlace ? out : in, out, block.numSamples);
                reference.process (in, ref, block.numSamples);
            }

            const auto n = static_cast<std::size_t> (block.numSamples);
            ASSERT_TRUE (sameBits (out, ref, n)) << "block at " << offset;

            std::array<float, 40> h {}, c {};
            engine.copyState (conditioned, h.data(), c.data());
            ASSERT_TRUE (sameBits (h.data(), reference.h.data(), 40)) << "h after block at " << offset;
            ASSERT_TRUE (sameBits (c.data(), reference.c.data(), 40)) << "c after block at " << offset;

            offset += n;
        }
    }
}

TEST (EngineExactness, MatchesScalarReferenceBitForBit)
{
    for (auto kernel : availableKernels())
        for (const auto& weights : weightCases)
            for (int inputSize : { 1, 2 })
                for (const auto& plan : blockPlans)
                    expectEngineMatchesReference (kernel, weights, inputSize, plan);
}

TEST (EngineExactness, FreshEnginePassesAudioThroughUnchanged)
{
    const auto signal = random_model::signal (5, 777, 3.0f);

    for (auto kernel : availableKernels())
    {
        RT_LSTM engine;
        ASSERT_TRUE (engine.useKernel (kernel));
        std::vector<float> plain (signal.size()), conditioned (signal.size());

        engine.process (signal.data(), plain.data(), static_cast<int> (signal.size()));
        engine.process (signal.data(), 0.7f, conditioned.data(), static_cast<int> (signal.size()));

        EXPECT_EQ (plain, signal) << kernelName (kernel);
        EXPECT_EQ (conditioned, signal) << kernelName (kernel);
    }
}

TEST (EngineExactness, ResetClearsOnlyTheNetworkTheInputSizeSelects)
{
    TempDirectory dir;
    const auto plainPath = dir.write ("plain.json", random_model::make (1, 21).dump());
    const auto conditionedPath = dir.write ("conditioned.json", random_model::make (2, 22).dump());
    const auto signal = random_model::signal (23, 64);
    std::vector<float> out (signal.size());
    std::array<float, 40> h {}, c {};

    RT_LSTM engine;
    engine.load_json (plainPath.c_str());
    engine.load_json (conditionedPath.c_str());
    engine.process (signal.data(), out.data(), 64);
    engine.process (signal.data(), 0.5f, out.data(), 64);

    engine.reset(); // input size 2: the conditioned network only

    engine.copyState (true, h.data(), c.data());
    EXPECT_TRUE (std::all_of (c.begin(), c.end(), [] (float v) { return v == 0.0f; }));
    engine.copyState (false, h.data(), c.data());
    EXPECT_TRUE (std::any_of (c.begin(), c.end(), [] (float v) { return v != 0.0f; }));
}

namespace
{
    /** No recurrence and a closed forget gate (sigmoid (-100) is exactly 0):
        each output depends only on that sample's input and control value.
    */
    std::string memorylessConditionedModel()
    {
        auto doc = random_model::make (2, 31, { 1.0f, 0.0f, 0.5f, 0.5f });
        auto& sd = doc["state_dict"];

        for (std::size_t k = 0; k < 40; ++k)
        {
            sd["rec.bias_ih_l0"][40 + k] = -50.0f; // forget block
            sd["rec.bias_hh_l0"][40 + k] = -50.0f;
        }

        return doc.dump();
    }

    /** The output for one control value, from a second engine holding it. */
    float outputAt (const std::string& path, float condition)
    {
        RT_LSTM engine;
        engine.load_json (path.c_str());
        const float zero = 0.0f;
        float out = 0.0f;
        engine.process (&zero, condition, &out, 1); // one sample ramps all the way: (c - 0) / 1 + 0 == c
        return out;
    }
}

TEST (EngineConditioning, RampReachesTheNewValueAndHoldsAnUnchangedOne)
{
    TempDirectory dir;
    const auto path = dir.write ("memoryless.json", memorylessConditionedModel());
    const std::vector<float> silence (8, 0.0f);
    std::vector<float> out (8);

    RT_LSTM engine;
    engine.load_json (path.c_str());

    // 0 -> 0.5 over 4 samples: steps of 0.125, exact in float.
    engine.process (silence.data(), 0.5f, out.data(), 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (bitsOf (out[static_cast<std::size_t> (n)]), bitsOf (outputAt (path, 0.125f * static_cast<float> (n + 1)))) << n;

    // Same value again: held for every sample.
    engine.process (silence.data(), 0.5f, out.data(), 8);
    for (float y : out)
        EXPECT_EQ (bitsOf (y), bitsOf (outputAt (path, 0.5f)));

    // An empty block still moves the starting point of the next ramp.
    engine.process (silence.data(), -0.25f, out.data(), 0);
    engine.process (silence.data(), -0.25f, out.data(), 8);
    for (float y : out)
        EXPECT_EQ (bitsOf (y), bitsOf (outputAt (path, -0.25f)));

    ASSERT_NE (bitsOf (outputAt (path, 0.5f)), bitsOf (outputAt (path, -0.25f)));
}
