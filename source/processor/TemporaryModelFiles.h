#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The two compiled-in models written out as "vell1.json" and "vell2.json",
    for code that wants a model by file name (the editor reloads from there).

    They live in a folder of this process's own, made fresh under the system's
    temporary folder, so no user file and no other process's copy is ever
    written over or removed. One object per process owns them (held through
    juce::SharedResourcePointer): the first instance writes them, the last one
    removes the files it wrote and the folder, quietly.
*/
class TemporaryModelFiles
{
public:
    TemporaryModelFiles();
    ~TemporaryModelFiles();

    const std::vector<juce::File>& getFiles() const noexcept { return files; }

    /** The folder the files are in (empty when it could not be made). */
    const juce::File& getFolder() const noexcept { return folder; }

    /** The compiled-in JSON text of the model written to files[index]. */
    static juce::MemoryBlock getEmbeddedModel (size_t index);

    static constexpr size_t numModels = 2;

private:
    juce::File folder;
    std::vector<juce::File> files;
    std::vector<bool> written;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryModelFiles)
};
