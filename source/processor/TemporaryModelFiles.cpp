#include "processor/TemporaryModelFiles.h"

#include "processor/AtomicFileWriter.h"

#include "BinaryData.h"

#if JUCE_WINDOWS
 #include <process.h>
 #define PLUMTIDE_GETPID _getpid
#else
 #include <unistd.h>
 #define PLUMTIDE_GETPID getpid
#endif

namespace
{
    struct EmbeddedModel
    {
        const char* fileName;
        const char* data;
        int size;
    };

    const EmbeddedModel embeddedModels[TemporaryModelFiles::numModels] = {
        { "vell1.json", BinaryData::vell1_json, BinaryData::vell1_jsonSize },
        { "vell2.json", BinaryData::vell2_json, BinaryData::vell2_jsonSize },
    };

    // A folder nobody else uses: the process id keeps concurrent hosts apart,
    // and getNonexistentChildFile never returns an existing folder, so a stale
    // one left by a killed process is not reused either.
    juce::File makeOwnFolder()
    {
        const auto name = "Plumtide-models-" + juce::String ((int) PLUMTIDE_GETPID());
        const auto candidate = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile (name, {}, false);

        return candidate.createDirectory() ? candidate : juce::File();
    }
}

TemporaryModelFiles::TemporaryModelFiles()
    : folder (makeOwnFolder())
{
    for (const auto& model : embeddedModels)
    {
        const auto file = folder == juce::File() ? juce::File() : folder.getChildFile (model.fileName);
        files.push_back (file);
        written.push_back (file != juce::File()
                           && AtomicFileWriter::replaceWithData (file, model.data, (size_t) model.size));
    }
}

TemporaryModelFiles::~TemporaryModelFiles()
{
    for (size_t i = 0; i < files.size(); ++i)
        if (written[i])
            files[i].deleteFile();

    // Removes the folder only when nothing else was put into it.
    if (folder != juce::File() && folder.isDirectory()
        && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0)
        folder.deleteRecursively();
}

juce::MemoryBlock TemporaryModelFiles::getEmbeddedModel (size_t index)
{
    const auto& model = embeddedModels[juce::jmin (index, numModels - 1)];
    return { model.data, (size_t) model.size };
}
