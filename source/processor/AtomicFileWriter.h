#pragma once

#include <juce_core/juce_core.h>

/**
    Replaces a file only once its successor is completely written, or creates
    one without ever replacing what exists.

    The new content goes into a hidden temporary file beside the target (same
    folder, so the final rename stays on one file system). It is checked for a
    short write (disk full, size limit: not an error to the stream, so the size
    on disk is what tells) and only then renamed over the target. On any
    failure the target is left exactly as it was and the temporary file is
    removed. The temporary name starts with a dot and ends in ".partial", so a
    crash mid-write never leaves a file that looks like a preset or a model.
*/
class AtomicFileWriter
{
public:
    /** Returns true when target now holds exactly the given bytes. */
    static bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** Writes a file that does not exist yet, completely or not at all; never
        replaces anything that exists under the target's name (a file, a
        folder, or a file made meanwhile by another process). Returns true
        when target was created holding exactly the given bytes.
    */
    static bool createWithData (const juce::File& target, const void* data, size_t numBytes);

private:
    AtomicFileWriter() = delete;
};
