/*
 * Hand-builds JUCE value-tree blobs whose counts promise far more data than they hold, or that
 * nest 200000 levels deep, and a valid blob with trailing zero padding. Each blob goes to a fresh
 * processor's setStateInformation, and the processor's state is read back afterwards. A refused
 * blob must leave the state byte-for-byte as it was. The padded valid blob must give exactly the
 * state of the instance that produced it.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <vector>

// State blobs whose counts lie. JUCE's value-tree reader trusts them: it
// reserves storage for the count it reads, loops that many times and recurses
// as deep as the nesting goes, so such blobs must be refused before it reads them.
namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Writes the text followed by its NUL terminator, the form the reader expects for type and
    // property names.
    void append (Bytes& b, const char* text)
    {
        for (auto* c = text; *c != 0; ++c)
            b.push_back ((juce::uint8) *c);

        b.push_back (0);
    }

    // JUCE's compressed int: a byte count, then the value's bytes, little-endian.
    void appendCount (Bytes& b, juce::uint32 value)
    {
        // Always uses the 4-byte form, so 0x60000000 becomes 4, 0x00, 0x00, 0x00, 0x60.
        b.push_back (4);

        for (int i = 0; i < 4; ++i)
            b.push_back ((juce::uint8) (value >> (8 * i)));
    }

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool accepted;
    };

    std::vector<Case> makeCases (const juce::MemoryBlock& valid)
    {
        std::vector<Case> cases;

        Bytes children;
        append (children, "Plumtide");
        appendCount (children, 0);
        appendCount (children, 0x60000000u);
        cases.push_back ({ "child count far beyond the bytes", children, false });

        Bytes properties;
        append (properties, "Plumtide");
        appendCount (properties, 0x7fffffffu);
        cases.push_back ({ "property count far beyond the bytes", properties, false });

        Bytes array;
        append (array, "Plumtide");
        appendCount (array, 1);
        append (array, "list");
        // The marker byte plus the 5-byte count that follows make 6.
        appendCount (array, 6); // the var's size
        array.push_back (7);    // array marker
        appendCount (array, 0x7fffffffu);
        appendCount (array, 0);
        cases.push_back ({ "array element count far beyond the bytes", array, false });

        Bytes string;
        append (string, "Plumtide");
        appendCount (string, 1);
        append (string, "name");
        // The value claims 0x10000000 bytes, but only the marker and one character follow.
        appendCount (string, 0x10000000u);
        string.push_back (5);   // string marker
        string.push_back ('x');
        appendCount (string, 0);
        cases.push_back ({ "string size beyond the bytes", string, false });

        Bytes deep;
        // Each level has no properties and claims one child, so every level opens the next one.
        for (int level = 0; level < 200000; ++level)
        {
            append (deep, "PARAM");
            appendCount (deep, 0);
            appendCount (deep, 1);
        }
        cases.push_back ({ "nesting two hundred thousand deep", deep, false });

        Bytes padded (static_cast<const juce::uint8*> (valid.getData()),
                      static_cast<const juce::uint8*> (valid.getData()) + valid.getSize());
        // Sixteen trailing zero bytes must not stop a valid blob from loading.
        padded.resize (padded.size() + 16, 0);
        cases.push_back ({ "another instance's state with host padding", padded, true });

        return cases;
    }
}

TEST (DamagedState, CountsBeyondTheBlobAreRefusedBeforeJuceReadsThem)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor other;
    auto* comp = other.valueTreeState->getParameter ("CompKnob");
    // Moves CompKnob off its default so the other instance's state differs from a fresh one.
    // Otherwise an accepted blob and a refused one would look the same.
    comp->setValueNotifyingHost (comp->convertTo0to1 (0.3f));
    juce::MemoryBlock otherState;
    other.getStateInformation (otherState);

    for (const auto& c : makeCases (otherState))
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case keeps one case's outcome out of the next.
        LarkspanAudioProcessor processor;
        juce::MemoryBlock before, after;
        processor.getStateInformation (before);

        processor.setStateInformation (c.bytes.data(), (int) c.bytes.size());
        processor.getStateInformation (after);

        if (c.accepted)
            EXPECT_EQ (after, otherState);
        else
            EXPECT_EQ (after, before);
    }
}
