#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <cstring>

/**
    The processor's rule for state blobs, written down independently of its
    code: a blob is refused when it is not a value tree, when writing the tree
    back does not reproduce the blob's leading bytes exactly, or when a PARAM
    child's value is not a finite number.
*/
struct StateOracle
{
    static bool isRefused (const void* data, size_t size)
    {
        if (data == nullptr || size == 0)
            return true;

        const auto tree = juce::ValueTree::readFromData (data, size);

        if (! tree.isValid())
            return true;

        juce::MemoryOutputStream rewritten;
        tree.writeToStream (rewritten);

        if (rewritten.getDataSize() > size || std::memcmp (rewritten.getData(), data, rewritten.getDataSize()) != 0)
            return true;

        for (const auto& child : tree)
        {
            if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
                continue;

            const auto& value = child.getProperty ("value");

            if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()) || ! std::isfinite ((double) value))
                return true;
        }

        return false;
    }
};
