/*
 * Runs the RT_LSTM engine under each kernel and compares it bit for bit with the scalar reference,
 * checking outputs and h and c state after every block. The cases range from gentle to huge random
 * models, with one- and two-input models and block plans that split the signal, work in place or
 * include an empty block. The pair tests do the same for processPair under each schedule, with a
 * model reloaded between blocks, and with NaN and infinite inputs that must match two single
 * calls. The remaining tests cover the default kernel, how an engine with no model passes audio
 * through, which network reset clears, and the control-value ramp.
 */
#include "EngineTestHelpers.h"
#include "RandomModel.h"
#include "ReferenceLstm.h"
#include "TempDirectory.h"

#include <RT_LSTM.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{
    // One random model setup: seed and scales go to random_model::make, and peak goes to
    // random_model::signal for the input.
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

    // One process call: its sample count and the control value passed with it, which goes unused
    // for one-input models.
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

    // Loads one JSON file into both the engine and the reference and feeds them the plan's blocks
    // from a single 1000-sample signal; each plan's blocks add up to exactly 1000.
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
            // In place, buffer starts as a copy of the signal and the engine reads and writes the
            // same slice; otherwise it reads signal and writes separate. The reference always
            // reads the untouched signal.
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

            // 40 entries per state; copyState's flag selects the conditioned or plain network,
            // matching the overload just called.
            std::array<float, 40> h {}, c {};
            engine.copyState (conditioned, h.data(), c.data());
            ASSERT_TRUE (sameBits (h.data(), reference.h.data(), 40)) << "h after block at " << offset;
            ASSERT_TRUE (sameBits (c.data(), reference.c.data(), 40)) << "c after block at " << offset;

            // An empty block leaves offset unchanged, but it has already passed its control value
            // to both sides.
            offset += n;
        }
    }
}

// One suite per kernel, so that a CPU without a kernel's instructions shows
// that kernel's tests as skipped rather than silently leaving them out.
class EngineExactnessPerKernel : public ::testing::TestWithParam<RT_LSTM::Kernel>
{
};

TEST_P (EngineExactnessPerKernel, MatchesScalarReferenceBitForBit)
{
    PLUMTIDE_SKIP_UNLESS_AVAILABLE (GetParam());

    // 4 weight cases, 2 input sizes and 2 plans give 16 runs per kernel.
    for (const auto& weights : weightCases)
        for (int inputSize : { 1, 2 })
            for (const auto& plan : blockPlans)
                expectEngineMatchesReference (GetParam(), weights, inputSize, plan);
}

namespace
{
    struct PairCase
    {
        const char* name;
        std::uint32_t leftSeed, rightSeed; // equal seeds: one model in both engines
        random_model::Scales scales;
        float peak;
    };

    // The same model in both engines (the stereo processor's case: the pair
    // reads one copy of the parameters) and two different models.
    const PairCase pairCases[] = {
        { "one realistic model", 12, 12, { 1.5f, 0.25f, 0.8f, 0.5f }, 1.0f },
        { "two realistic models", 12, 15, { 1.5f, 0.25f, 0.8f, 0.5f }, 1.0f },
        { "one saturating model", 13, 13, { 6.0f, 1.5f, 3.0f, 2.0f }, 4.0f },
        { "two huge models", 14, 16, { 60.0f, 20.0f, 40.0f, 5.0f }, 30.0f },
    };

    // The same split as the in-place plan, including the empty block; it totals 1000 samples.
    const int pairBlocks[] = { 300, 1, 0, 211, 488 };

    const RT_LSTM::PairSchedule schedules[] = { RT_LSTM::PairSchedule::automatic, RT_LSTM::PairSchedule::interleaved,
                                                RT_LSTM::PairSchedule::oneAfterTheOther };

    std::string scheduleName (RT_LSTM::PairSchedule s)
    {
        return s == RT_LSTM::PairSchedule::automatic ? "automatic"
             : s == RT_LSTM::PairSchedule::interleaved ? "interleaved" : "one after the other";
    }

    // Drives two engines through processPair on separate buffers and checks each side's output and
    // state against its own reference after every block.
    void expectPairMatchesReference (RT_LSTM::Kernel kernel, const PairCase& pc, RT_LSTM::PairSchedule schedule)
    {
        SCOPED_TRACE (kernelName (kernel) + " / " + pc.name + " / " + scheduleName (schedule));

        TempDirectory dir;
        const auto leftPath = dir.write ("left.json", random_model::make (1, pc.leftSeed, pc.scales).dump());
        const auto rightPath = dir.write ("right.json", random_model::make (1, pc.rightSeed, pc.scales).dump());

        RT_LSTM left, right;
        ASSERT_TRUE (left.useKernel (kernel));
        ASSERT_TRUE (right.useKernel (kernel));
        left.load_json (leftPath.c_str());
        right.load_json (rightPath.c_str());

        ReferenceLstm leftReference, rightReference;
        leftReference.load (leftPath.c_str());
        rightReference.load (rightPath.c_str());

        const auto leftSignal = random_model::signal (pc.leftSeed + 100, 1000, pc.peak);
        // The +200 offset keeps the two signals different even when both seeds are equal.
        const auto rightSignal = random_model::signal (pc.rightSeed + 200, 1000, pc.peak);
        auto leftBuffer = leftSignal, rightBuffer = rightSignal;
        std::vector<float> leftExpected (leftSignal.size()), rightExpected (rightSignal.size());
        std::size_t offset = 0;

        for (int numSamples : pairBlocks)
        {
            // processPair works in place on the buffers, while the references read the untouched
            // signals into separate outputs.
            RT_LSTM::processPair (left, right, leftBuffer.data() + offset, rightBuffer.data() + offset, numSamples, schedule);
            leftReference.process (leftSignal.data() + offset, leftExpected.data() + offset, numSamples);
            rightReference.process (rightSignal.data() + offset, rightExpected.data() + offset, numSamples);

            const auto n = static_cast<std::size_t> (numSamples);
            ASSERT_TRUE (sameBits (leftBuffer.data() + offset, leftExpected.data() + offset, n)) << "left block at " << offset;
            ASSERT_TRUE (sameBits (rightBuffer.data() + offset, rightExpected.data() + offset, n)) << "right block at " << offset;

            std::array<float, 40> h {}, c {};
            // false selects the plain network, since every pair model here has one input.
            left.copyState (false, h.data(), c.data());
            ASSERT_TRUE (sameBits (h.data(), leftReference.h.data(), 40)) << "left h after block at " << offset;
            ASSERT_TRUE (sameBits (c.data(), leftReference.c.data(), 40)) << "left c after block at " << offset;
            right.copyState (false, h.data(), c.data());
            ASSERT_TRUE (sameBits (h.data(), rightReference.h.data(), 40)) << "right h after block at " << offset;
            ASSERT_TRUE (sameBits (c.data(), rightReference.c.data(), 40)) << "right c after block at " << offset;

            offset += n;
        }
    }
}

TEST_P (EngineExactnessPerKernel, PairMatchesScalarReferenceBitForBit)
{
    PLUMTIDE_SKIP_UNLESS_AVAILABLE (GetParam());

    for (const auto& pc : pairCases)
        for (auto schedule : schedules)
            expectPairMatchesReference (GetParam(), pc, schedule);
}

TEST_P (EngineExactnessPerKernel, PairNoticesAModelLoadedBetweenBlocks)
{
    PLUMTIDE_SKIP_UNLESS_AVAILABLE (GetParam());

    // The interleaved pair remembers that both engines hold one model; loading
    // another into one of them must end that, or it would run with the old weights.
    const auto interleaved = RT_LSTM::PairSchedule::interleaved;
    TempDirectory dir;
    const random_model::Scales scales { 1.5f, 0.25f, 0.8f, 0.5f };
    const auto firstPath = dir.write ("first.json", random_model::make (1, 41, scales).dump());
    const auto secondPath = dir.write ("second.json", random_model::make (1, 42, scales).dump());
    const auto signal = random_model::signal (43, 256);

    RT_LSTM left, right;
    ASSERT_TRUE (left.useKernel (GetParam()));
    ASSERT_TRUE (right.useKernel (GetParam()));
    left.load_json (firstPath.c_str());
    right.load_json (firstPath.c_str());

    ReferenceLstm leftReference, rightReference;
    leftReference.load (firstPath.c_str());
    rightReference.load (firstPath.c_str());

    auto leftBuffer = signal, rightBuffer = signal;
    std::vector<float> leftExpected (signal.size()), rightExpected (signal.size());
    RT_LSTM::processPair (left, right, leftBuffer.data(), rightBuffer.data(), 128, interleaved);
    leftReference.process (signal.data(), leftExpected.data(), 128);
    rightReference.process (signal.data(), rightExpected.data(), 128);

    // Right is reloaded first, so the pair runs with mismatched models; then left is reloaded, so
    // both hold the second model again through separate loads.
    for (RT_LSTM* reloaded : { &right, &left })
    {
        SCOPED_TRACE (reloaded == &left ? "left reloaded" : "right reloaded");
        reloaded->reset();
        reloaded->load_json (secondPath.c_str());
        auto& reference = reloaded == &left ? leftReference : rightReference;
        reference.load (secondPath.c_str()); // also resets

        // Buffers are refilled, and only samples 128 to 255 are processed and compared.
        leftBuffer = signal;
        rightBuffer = signal;
        RT_LSTM::processPair (left, right, leftBuffer.data() + 128, rightBuffer.data() + 128, 128, interleaved);
        leftReference.process (signal.data() + 128, leftExpected.data() + 128, 128);
        rightReference.process (signal.data() + 128, rightExpected.data() + 128, 128);

        EXPECT_TRUE (sameBits (leftBuffer.data() + 128, leftExpected.data() + 128, 128));
        EXPECT_TRUE (sameBits (rightBuffer.data() + 128, rightExpected.data() + 128, 128));
    }
}

TEST_P (EngineExactnessPerKernel, PairEqualsTwoSingleCallsAroundBadSamplesAndFallbacks)
{
    PLUMTIDE_SKIP_UNLESS_AVAILABLE (GetParam());

    TempDirectory dir;
    const auto path = dir.write ("model.json", random_model::make (1, 51, { 1.5f, 0.25f, 0.8f, 0.5f }).dump());
    auto signal = random_model::signal (52, 384);
    signal[70] = std::numeric_limits<float>::quiet_NaN(); // left only: the left state goes bad, the right does not
    auto other = random_model::signal (53, 384);
    // Infinity on the right at sample 200, in the second block, while the left NaN falls in the
    // first.
    other[200] = std::numeric_limits<float>::infinity();

    // A fresh engine on the test's kernel with the shared model, returned by value so each of the
    // four engines keeps its own state.
    const auto engine = [&]
    {
        RT_LSTM e;
        EXPECT_TRUE (e.useKernel (GetParam()));
        e.load_json (path.c_str());
        return e;
    };

    struct Fallback
    {
        const char* name;
        bool oneEngine, oneBuffer;
    };

    // Each case must equal the solo engines making the same calls in the same order, left then
    // right: distinct engines and buffers, one engine used for both halves, or one buffer used for
    // both.
    for (const auto fallback : { Fallback { "two engines, two buffers", false, false },
                                 Fallback { "one engine twice", true, false },
                                 Fallback { "one buffer twice", false, true } })
    {
        SCOPED_TRACE (fallback.name);
        RT_LSTM pairLeft = engine(), pairRight = engine(), soloLeft = engine(), soloRight = engine();
        // With oneEngine, the right half goes to the left engine, so its state runs through the
        // left block and then the right block; the solo side mirrors this by calling soloLeft
        // twice.
        RT_LSTM& pairRightRef = fallback.oneEngine ? pairLeft : pairRight;
        RT_LSTM& soloRightRef = fallback.oneEngine ? soloLeft : soloRight;

        auto pairL = signal, pairR = other, soloL = signal, soloR = other;

        for (int start = 0; start < 384; start += 128)
        {
            const auto at = static_cast<std::size_t> (start);
            float* right = fallback.oneBuffer ? pairL.data() + at : pairR.data() + at;
            // With oneBuffer, the right half processes the left buffer a second time, and pairR
            // and soloR stay untouched copies of other.
            float* soloRightBlock = fallback.oneBuffer ? soloL.data() + at : soloR.data() + at;

            RT_LSTM::processPair (pairLeft, pairRightRef, pairL.data() + at, right, 128, RT_LSTM::PairSchedule::interleaved);
            soloLeft.process (soloL.data() + at, soloL.data() + at, 128);
            soloRightRef.process (soloRightBlock, soloRightBlock, 128);
        }

        EXPECT_TRUE (sameBits (pairL.data(), soloL.data(), pairL.size(), true));
        EXPECT_TRUE (sameBits (pairR.data(), soloR.data(), pairR.size(), true));

        // The last block is finite again on both sides.
        for (const auto* samples : { &pairL, &pairR })
            EXPECT_TRUE (std::all_of (samples->end() - 128, samples->end(), [] (float v) { return std::isfinite (v); }));
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels, EngineExactnessPerKernel, ::testing::ValuesIn (allKernels), KernelParamName());

TEST (EngineExactness, NewEnginePicksTheWidestKernelTheCpuRuns)
{
    RT_LSTM engine;
    // Passes only if availableKernels lists kernels from narrowest to widest, so that back() is
    // the widest one.
    EXPECT_EQ (engine.getKernel(), availableKernels().back()) << kernelName (engine.getKernel());
}

TEST (EngineExactness, FreshEnginePassesAudioThroughUnchanged)
{
    const auto signal = random_model::signal (5, 777, 3.0f);

    for (auto kernel : availableKernels())
    {
        RT_LSTM engine;
        ASSERT_TRUE (engine.useKernel (kernel));
        std::vector<float> plain (signal.size()), conditioned (signal.size());

        // No model is loaded: both overloads must give output equal to the input, compared element
        // by element with ==.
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
    // One engine holds both networks; processing each afterwards leaves both states nonzero before
    // the reset.
    engine.load_json (plainPath.c_str());
    engine.load_json (conditionedPath.c_str());
    engine.process (signal.data(), out.data(), 64);
    engine.process (signal.data(), 0.5f, out.data(), 64);

    engine.reset(); // input size 2: the conditioned network only

    engine.copyState (true, h.data(), c.data());
    // After the reset the conditioned c is all zero, while the plain c still has at least one
    // nonzero entry.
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

        // Entries 40 to 79 of both biases are the forget block; -50 plus -50 gives the -100 at
        // which the gate's sigmoid is exactly 0.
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
    // Sample n should match a fresh one-sample run at 0.125 × (n + 1), that is 0.125, 0.25, 0.375
    // and 0.5; this comparison works only because the model keeps no memory.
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

    // If both control values gave the same output, the hold checks above could not tell a held
    // value from a ramp.
    ASSERT_NE (bitsOf (outputAt (path, 0.5f)), bitsOf (outputAt (path, -0.25f)));
}
