#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The two compiled-in models written out as "vell1.json" and "vell2.json" in
    the user's documents folder.

    The names are fixed and shared by every instance on the machine, so one
    object per process owns them (held through juce::SharedResourcePointer):
    the first instance writes them, the last one removes them and reports each
    removal on standard error. Processes do not coordinate, so a file can still
    vanish under an instance; loaders fall back to the compiled-in bytes.
*/
class TemporaryModelFiles
{
public:
    TemporaryModelFiles();
    ~TemporaryModelFiles();

    const std::vector<juce::File>& getFiles() const noexcept { return files; }

    /** The compiled-in JSON text of the model written to files[index]. */
    static juce::MemoryBlock getEmbeddedModel (size_t index);

private:
    std::vector<juce::File> files;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryModelFiles)
};
