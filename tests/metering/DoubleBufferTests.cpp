/*
 * Tests DoubleBuffer, a ring of `size` samples kept in 2 * size floats. A parameterised test
 * pushes ramp blocks of chosen lengths into it and checks the stored contents after every push,
 * and a separate test checks clear.
 */
#include "metering/DoubleBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <vector>

namespace
{
    struct PushCase
    {
        const char* name;
        int size;
        std::vector<int> blockLengths;

        friend std::ostream& operator<< (std::ostream& os, const PushCase& c)   { return os << c.name; }
    };

    class DoubleBufferPushTest : public ::testing::TestWithParam<PushCase> {};
}

// After every push the two halves are equal and the newest `size` samples read
// in time order, in one run, from writeIndex (the oldest sample) onwards.
TEST_P (DoubleBufferPushTest, HalvesStayEqualAndTheLatestSamplesReadInOrder)
{
    const auto& param = GetParam();
    DoubleBuffer ring (param.size);
    std::vector<float> pushed;

    for (const int length : param.blockLengths)
    {
        std::vector<float> block (static_cast<size_t> (length));
        // Each block continues the ramp from pushed.size() + 1, so every value is its position in
        // the stream counted from 1; this keeps every pushed sample distinct from the zeros of an
        // untouched ring. For example, with blocks { 3, 4 } the second block holds 4, 5, 6, 7.
        std::iota (block.begin(), block.end(), static_cast<float> (pushed.size() + 1));
        ring.push (block.data(), length);
        pushed.insert (pushed.end(), block.begin(), block.end());

        std::vector<float> all (static_cast<size_t> (2 * param.size));
        ring.read (0, all.data(), 2 * param.size);
        EXPECT_TRUE (std::equal (all.begin(), all.begin() + param.size, all.begin() + param.size));

        // Expected is zero-padded on the left with the newest min(pushed, size) samples at the
        // end: size 8 after 3 samples gives 0, 0, 0, 0, 0, 1, 2, 3.
        std::vector<float> expected (static_cast<size_t> (param.size), 0.0f);
        const auto tail = std::min (pushed.size(), expected.size());
        std::copy (pushed.end() - static_cast<long> (tail), pushed.end(), expected.end() - static_cast<long> (tail));

        std::vector<float> latest (static_cast<size_t> (param.size));
        ring.read (ring.getWriteIndex(), latest.data(), param.size);
        EXPECT_EQ (latest, expected) << "after pushing " << pushed.size() << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P (Pushes, DoubleBufferPushTest,
    ::testing::Values (PushCase { "withinTheRing",        8, { 3, 4 } },
                       PushCase { "acrossTheEnd",         8, { 5, 6 } },
                       PushCase { "exactlyToTheEnd",      8, { 8, 8, 8 } },
                       PushCase { "manyWraps",            7, { 3, 1, 6, 2, 5, 4 } },
                       PushCase { "longerThanTheRing",    8, { 3, 20, 2 } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (DoubleBufferTest, ClearFillsBothHalvesWithZerosAndRestartsAtTheBeginning)
{
    DoubleBuffer ring (4);
    const float block[] { 1.0f, 2.0f, 3.0f };
    ring.push (block, 3);
    ring.clear();

    EXPECT_EQ (ring.getWriteIndex(), 0);
    // Prefilled with -1 so that any slot read leaves untouched shows up in the comparison.
    std::vector<float> all (8, -1.0f);
    ring.read (0, all.data(), 8);
    EXPECT_EQ (all, std::vector<float> (8, 0.0f));
}
