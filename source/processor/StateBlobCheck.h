#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Checks on a state blob (JUCE's binary value-tree form) before it replaces
    the processor's state: host projects and preset files are outside input.

    JUCE's reader trusts the counts it reads, so a damaged count makes it
    reserve gigabytes, overflow its growth arithmetic or loop two billion
    times; and from truncated bytes it quietly builds a partial tree. The
    structural walk runs first and allocates nothing; the tree is then
    accepted only if writing it back gives the same bytes and every stored
    parameter value is a finite number.
*/
class StateBlobCheck
{
public:
    /** True when the bytes hold one complete tree whose every count fits in them. */
    static bool isWellFormedTreeBlob (const void* data, int sizeInBytes) noexcept;

    /** True when tree is exactly what the bytes say and every "value" is a finite number. */
    static bool isAcceptableState (const juce::ValueTree& tree, const void* data, int sizeInBytes);

    /** The tree in the bytes, or an invalid tree when they fail either check. */
    static juce::ValueTree readState (const void* data, int sizeInBytes);

private:
    StateBlobCheck() = delete;
};
