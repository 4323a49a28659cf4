#include "processor/TemporaryModelFiles.h"

#include "BinaryData.h"

#include <iostream>

namespace
{
    struct EmbeddedModel
    {
        const char* fileName;
        const char* data;
        int size;
    };

    // Only the first entry is ever loaded; the second ships beside it.
    const EmbeddedModel embeddedModels[] = {
        { "vell1.json", BinaryData::vell1_json, BinaryData::vell1_jsonSize },
        { "vell2.json", BinaryData::vell2_json, BinaryData::vell2_jsonSize },
    };

    // Writes beside the target first and swaps it in only once complete, so a
    // reader in another instance never sees half a file.
    void writeWhole (const juce::File& target, const void* data, size_t size)
    {
        target.getParentDirectory().createDirectory();

        juce::TemporaryFile temp (target);
        {
            juce::FileOutputStream out (temp.getFile(), 16384);

            if (! out.openedOk() || ! out.write (data, size))
                return;

            out.flush();

            if (out.getStatus().failed())
                return;
        }

        temp.overwriteTargetFileWithTemporary();
    }
}

TemporaryModelFiles::TemporaryModelFiles()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    for (const auto& model : embeddedModels)
    {
        const auto file = documents.getChildFile (model.fileName);
        writeWhole (file, model.data, (size_t) model.size);
        files.push_back (file);
    }
}

TemporaryModelFiles::~TemporaryModelFiles()
{
    for (const auto& file : files)
    {
        if (file.deleteFile())
            std::cerr << "Deleted file: " << file.getFullPathName() << std::endl;
        else
            std::cerr << "Failed to delete file: " << file.getFullPathName() << std::endl;
    }
}

juce::MemoryBlock TemporaryModelFiles::getEmbeddedModel (size_t index)
{
    const auto& model = embeddedModels[juce::jmin (index, std::size (embeddedModels) - 1)];
    return { model.data, (size_t) model.size };
}
