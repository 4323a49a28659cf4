#include "processor/StateBlobCheck.h"

#include <cmath>
#include <cstring>

namespace
{
    // A structural check of a value tree in JUCE's binary form, run before
    // JUCE's reader sees untrusted bytes: that reader trusts the counts it
    // reads, so a damaged count makes it reserve gigabytes, overflow its
    // growth arithmetic or loop two billion times. Every count must fit in the
    // bytes that remain (each item takes at least one byte) and nesting is
    // limited. The walk follows the reader step by step and allocates nothing.
    using BlobCursor = const juce::uint8*;
    constexpr int maximumBlobDepth = 16;

    bool skipBlobString (BlobCursor& p, BlobCursor end, bool& isEmpty) noexcept
    {
        isEmpty = p < end && *p == 0;

        while (p < end)
            if (*p++ == 0)
                return true;

        return false; // no terminator: the bytes end inside the string
    }

    bool readBlobCount (BlobCursor& p, BlobCursor end, int& value) noexcept
    {
        if (p >= end)
            return false;

        const auto sizeByte = *p++;
        const auto numBytes = sizeByte & 0x7f;

        if (numBytes > 4 || end - p < numBytes)
            return false;

        juce::uint32 magnitude = 0;

        for (int i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) p[i] << (8 * i);

        p += numBytes;

        // Counts and sizes are never negative, and each item takes a byte.
        if ((sizeByte & 0x80) != 0 || magnitude > (juce::uint32) (end - p))
            return false;

        value = (int) magnitude;
        return true;
    }

    bool skipBlobVar (BlobCursor& p, BlobCursor end, int depth) noexcept
    {
        int numBytes = 0;

        if (depth > maximumBlobDepth || ! readBlobCount (p, end, numBytes))
            return false;

        if (numBytes == 0)
            return true;

        const auto marker = *p++;
        const auto payload = numBytes - 1;

        switch (marker)
        {
            case 1: // int
                if (end - p < 4)
                    return false;

                p += 4;
                return true;

            case 2: case 3: // true, false
                return true;

            case 4: case 6: // double, int64
                if (end - p < 8)
                    return false;

                p += 8;
                return true;

            case 7: // array: its own count, then the elements
            {
                int numElements = 0;

                if (! readBlobCount (p, end, numElements))
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! skipBlobVar (p, end, depth + 1))
                        return false;

                return true;
            }
            default: // string, binary, undefined: as many bytes as the size says
                p += payload;
                return true;
        }
    }

    bool skipBlobTree (BlobCursor& p, BlobCursor end, int depth) noexcept
    {
        bool isEmpty = false;
        int numProperties = 0, numChildren = 0;

        if (depth > maximumBlobDepth || ! skipBlobString (p, end, isEmpty) || isEmpty
            || ! readBlobCount (p, end, numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! skipBlobString (p, end, isEmpty) || isEmpty || ! skipBlobVar (p, end, depth + 1))
                return false;

        if (! readBlobCount (p, end, numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! skipBlobTree (p, end, depth + 1))
                return false;

        return true;
    }
}

bool StateBlobCheck::isWellFormedTreeBlob (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    auto p = static_cast<BlobCursor> (data);
    return skipBlobTree (p, p + sizeInBytes, 0);
}

bool StateBlobCheck::isAcceptableState (const juce::ValueTree& tree, const void* data, int sizeInBytes)
{
    if (! tree.isValid() || data == nullptr || sizeInBytes <= 0)
        return false;

    // JUCE's reader builds a partial tree from truncated or damaged bytes.
    // An intact blob is exactly what writing the tree back produces (hosts
    // may append padding, so only the tree's own bytes are compared).
    juce::MemoryOutputStream rewritten;
    tree.writeToStream (rewritten);

    if (rewritten.getDataSize() > (size_t) sizeInBytes
        || std::memcmp (rewritten.getData(), data, rewritten.getDataSize()) != 0)
        return false;

    // A stored value must be a finite number for its parameter.
    for (const auto& child : tree)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        const auto& value = child.getProperty ("value");

        if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
            || ! std::isfinite ((double) value))
            return false;
    }

    return true;
}

juce::ValueTree StateBlobCheck::readState (const void* data, int sizeInBytes)
{
    if (! isWellFormedTreeBlob (data, sizeInBytes))
        return {};

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream (stream);

    return isAcceptableState (tree, data, sizeInBytes) ? tree : juce::ValueTree();
}
