/*
 * Feeds serialised ValueTree blobs to StateBlobCheck::readState and checks which ones yield a
 * valid tree. Every strict prefix of a valid state is refused. Parameter values must be finite
 * numbers, with integers and booleans accepted and text refused. Trailing padding is allowed,
 * while a property count running past the data, an empty blob, a single zero byte and a null
 * pointer are refused. blobOf and stateWith build the blobs, and accepts reduces each result to
 * the validity of the returned tree.
 */
#include <gtest/gtest.h>

#include "processor/StateBlobCheck.h"

#include <cmath>
#include <limits>

namespace
{
    // Uses ValueTree's own binary stream format, the format the check reads back.
    juce::MemoryBlock blobOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // A root with two properties and two PARAM children in which only CompKnob's value varies, so
    // each case changes a single thing.
    juce::ValueTree stateWith (const juce::var& compValue)
    {
        juce::ValueTree tree ("Plumtide");
        tree.setProperty ("Current_Selected_Preset", "Default", nullptr);
        tree.setProperty ("Preset_Has_Been_Modified", false, nullptr);

        for (const auto* id : { "CompKnob", "OutKnob" })
        {
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", id, nullptr);
            param.setProperty ("value", juce::String (id) == "CompKnob" ? compValue : juce::var (0.0), nullptr);
            tree.appendChild (param, nullptr);
        }

        return tree;
    }

    bool accepts (const juce::MemoryBlock& blob)
    {
        return StateBlobCheck::readState (blob.getData(), (int) blob.getSize()).isValid();
    }
}

TEST (StateBlobCheck, EveryTruncationOfAValidStateIsRefused)
{
    const auto valid = blobOf (stateWith (0.2));
    ASSERT_TRUE (accepts (valid));

    // The reader itself would build a partial tree from most of these.
    for (size_t length = 0; length < valid.getSize(); ++length)
    {
        // Lengths run from 0 to size - 1, so the empty blob is included and the complete one is
        // not.
        const juce::MemoryBlock cut (valid.getData(), length);
        EXPECT_FALSE (accepts (cut)) << "first " << length << " of " << valid.getSize() << " bytes";
    }
}

TEST (StateBlobCheck, ValuesMustBeFiniteNumbersAndTheBytesExact)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool accepted;
    };

    auto padded = blobOf (stateWith (0.2));
    // Eight zero bytes after a complete tree must still be accepted.
    padded.append ("\0\0\0\0\0\0\0\0", 8);

    auto flipped = blobOf (stateWith (0.2));
    static_cast<char*> (flipped.getData())[2] ^= 0x20; // the root's type name changes case

    auto countLies = blobOf (stateWith (0.2));
    // The root's property count sits right after its name and the terminator.
    static_cast<juce::uint8*> (countLies.getData())[10] = 0x7f;

    const Case cases[] = {
        { "a plain state", blobOf (stateWith (0.2)), true },
        { "an integer value", blobOf (stateWith (1)), true },
        { "a boolean value", blobOf (stateWith (true)), true },
        { "host padding after the tree", padded, true },
        { "a root name with another case still reads as a tree", flipped, true },
        { "NaN", blobOf (stateWith (std::numeric_limits<double>::quiet_NaN())), false },
        { "infinity", blobOf (stateWith (std::numeric_limits<double>::infinity())), false },
        { "a text value", blobOf (stateWith ("loud")), false },
        { "a property count beyond the bytes", countLies, false },
        { "no bytes", juce::MemoryBlock(), false },
        { "one zero byte", juce::MemoryBlock (1, true), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (accepts (c.blob), c.accepted) << c.name;

    // A null pointer with a nonzero size is refused rather than read.
    EXPECT_FALSE (StateBlobCheck::isWellFormedTreeBlob (nullptr, 10));
}
