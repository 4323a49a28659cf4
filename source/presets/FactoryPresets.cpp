#include "presets/FactoryPresets.h"

#include "processor/AtomicFileWriter.h"

#include <BinaryData.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace
{
    const juce::String presetExtension { ".rcp" };

    // The name a preset file gives itself (the preset box shows it and finds
    // the menu item by it), so the installed file must carry the same name.
    juce::String storedName (const juce::MemoryBlock& data)
    {
        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        return tree.getProperty ("Current_Selected_Preset").toString();
    }
}

std::vector<FactoryPresets::Preset> FactoryPresets::getEmbedded()
{
    std::vector<Preset> presets;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* resource = BinaryData::namedResourceList[i];

        if (! juce::String (BinaryData::getNamedResourceOriginalFilename (resource)).endsWithIgnoreCase (presetExtension))
            continue;

        int size = 0;
        const auto* bytes = BinaryData::getNamedResource (resource, size);
        juce::MemoryBlock data (bytes, (size_t) size);
        auto name = storedName (data);

        if (name.isNotEmpty())
            presets.push_back ({ std::move (name), std::move (data) });
    }

    std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) { return a.name < b.name; });
    return presets;
}

juce::File FactoryPresets::getFolder (const juce::File& presetFolder)
{
    return presetFolder.getChildFile (folderName);
}

juce::File FactoryPresets::getInstalledVersionFile (const juce::File& presetFolder)
{
    return getFolder (presetFolder).getChildFile (".installed-version");
}

bool FactoryPresets::isInFactoryFolder (const juce::File& presetFolder, const juce::File& file)
{
    return file.isAChildOf (getFolder (presetFolder));
}

bool& FactoryPresets::installsOnStart() noexcept
{
    static bool installs = true;
    return installs;
}

void FactoryPresets::install (const juce::File& presetFolder, const std::vector<Preset>& presets,
                              const juce::String& version)
{
    // Once per version rather than at every start: a user who deleted a
    // factory preset meant it, while a new version may bring a changed set.
    const auto versionFile = getInstalledVersionFile (presetFolder);

    if (versionFile.existsAsFile() && versionFile.loadFileAsString().trim() == version)
        return;

    const auto folder = getFolder (presetFolder);

    if (! folder.isDirectory() && ! folder.createDirectory())
        return;

    bool everyNameTaken = true;

    for (const auto& preset : presets)
    {
        const auto target = folder.getChildFile (preset.name + presetExtension);
        AtomicFileWriter::createWithData (target, preset.data.getData(), preset.data.getSize());
        everyNameTaken = everyNameTaken && target.exists();
    }

    // Recorded only once every name is taken (by our file or the user's):
    // after a failed or interrupted install the next start tries again, and
    // it adds only what is still missing.
    if (! everyNameTaken)
        return;

    const auto text = version + "\n";
    AtomicFileWriter::replaceWithData (versionFile, text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8());
}
