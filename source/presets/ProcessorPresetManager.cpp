#include "presets/ProcessorPresetManager.h"

#include "presets/FactoryPresets.h"

#include "processor/AtomicFileWriter.h"

namespace
{
    juce::File showModalFileDialog (const juce::String& title, const juce::File& initial,
                                    const juce::String& pattern, bool saveMode)
    {
       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::FileChooser chooser (title, initial, pattern, true, false, nullptr);
        const auto flags = saveMode ? juce::FileBrowserComponent::saveMode
                                          | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting
                                    : juce::FileBrowserComponent::openMode
                                          | juce::FileBrowserComponent::canSelectFiles;

        if (chooser.showDialog (flags, nullptr))
            return chooser.getResult();
       #else
        juce::ignoreUnused (title, initial, pattern, saveMode);
       #endif
        return {};
    }

    // An empty blob is never a preset; the writer keeps the old file on any failure.
    bool writeReplacing (const juce::File& target, const juce::MemoryBlock& data)
    {
        return ! data.isEmpty() && AtomicFileWriter::replaceWithData (target, data.getData(), data.getSize());
    }
}

ProcessorPresetManager::FileDialog& ProcessorPresetManager::fileDialog()
{
    static FileDialog dialog { showModalFileDialog };
    return dialog;
}

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& stateToUse,
                                                const juce::File& presetFolder)
    : processor (processorToUse),
      valueTreeState (stateToUse),
      presetDirectory (presetFolder)
{
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    const auto defaultPreset = presetDirectory.getChildFile ("Default" + presetExtension);

    if (! defaultPreset.existsAsFile())
        savePresetInternal (nullptr, defaultPreset);

    if (FactoryPresets::installsOnStart())
        FactoryPresets::install (presetDirectory, FactoryPresets::getEmbedded(), JucePlugin_VersionString);
}

juce::File ProcessorPresetManager::askForSaveTarget (const juce::String& suggestedName) const
{
    const auto initial = presetDirectory.getNonexistentChildFile (suggestedName, presetExtension, true);
    return fileDialog() ("Choose output file location...", initial, "*" + presetExtension, true);
}

bool ProcessorPresetManager::isFactoryPreset (const juce::File& file) const
{
    return FactoryPresets::isInFactoryFolder (presetDirectory, file);
}

juce::File ProcessorPresetManager::withPresetExtension (const juce::File& file) const
{
    if (file == juce::File() || file.getFileName().endsWithIgnoreCase (presetExtension))
        return file;

    return file.getSiblingFile (file.getFileName() + presetExtension);
}

bool ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file.getFullPathName().equalsIgnoreCase (juce::String()))
    {
        const auto chosen = askForSaveTarget();

        if (chosen == juce::File())
            return false;

        file = withPresetExtension (chosen);

        // The dialog warned about overwriting the name as typed, not about
        // the one with the extension added. (The preset box asks first.)
        if (file != chosen && file.exists())
            return false;
    }

    file = withPresetExtension (file);

    // Never replace a folder that happens to carry the preset's name, nor a
    // factory preset: those stay as shipped.
    if (file.isDirectory() || isFactoryPreset (file))
        return false;

    auto& state = valueTreeState.state;

    // Parameter changes still waiting for the periodic flush are written now,
    // while the old preset is current: they belong to the settings being
    // saved, and the blob must not arrive marked as modified.
    valueTreeState.copyState();

    const auto previousName = state.getProperty (currentPresetId);
    const auto previousModified = state.getProperty (presetModifiedId);

    state.setPropertyExcludingListener (listenerToExclude, currentPresetId,
                                        file.getFileNameWithoutExtension(), nullptr);
    state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    if (writeReplacing (file, blob))
        return true;

    // The old preset (if any) is intact, so the settings did not become the
    // target's: the state goes back to naming what it named before.
    state.setPropertyExcludingListener (listenerToExclude, currentPresetId, previousName, nullptr);
    state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, previousModified, nullptr);
    return false;
}
