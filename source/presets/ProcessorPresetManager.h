#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/**
    The processor's side of the presets: the preset folder and extension, the
    two preset properties on the state tree, the list of files the preset box
    shows, the "Default" preset, the factory presets' installation and saving.

    A preset file holds exactly the processor's state blob.
*/
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                            juce::AudioProcessorValueTreeState& stateToUse,
                            const juce::File& presetFolder);

    /** Saves the current state as a preset. An empty file asks the user for
        the target; listenerToExclude is not told of the two property changes.
        A target whose name lacks the preset extension gets it (so that the
        preset shows in the menu); when that names an existing file the user
        was not warned about, nothing is written. A target in the factory
        presets' folder is refused. Returns true when the file was completely
        written.
    */
    bool savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** Asks the user where to save a preset (the save dialog, starting at the
        next free name like suggestedName in the preset folder). Returns the
        file as chosen, possibly without the extension, or the empty file when
        dismissed.
    */
    juce::File askForSaveTarget (const juce::String& suggestedName = "New Preset") const;

    /** True for a file in the factory presets' folder, which Save never writes. */
    bool isFactoryPreset (const juce::File& file) const;

    /** The file itself when its name ends with the preset extension (in any
        case), otherwise the file of that name with the extension appended
        ("Punchy Drums" becomes "Punchy Drums.rcp", "two.words" becomes
        "two.words.rcp").
    */
    juce::File withPresetExtension (const juce::File& file) const;

    /** Asks the user for a file. Arguments: dialog title, initial file or
        folder, file pattern, save mode. Returns the empty file when dismissed.
        Tests replace it; the default shows JUCE's modal file chooser.
    */
    using FileDialog = std::function<juce::File (const juce::String&, const juce::File&, const juce::String&, bool)>;
    static FileDialog& fileDialog();

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension { ".rcp" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
