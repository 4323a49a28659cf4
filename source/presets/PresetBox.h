#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/ProcessorPresetManager.h"

/**
    The preset selector: a drop-down whose menu mirrors the preset folder
    (preset files as items, sub-folders as sub-menus). It shows the current
    preset's name, with a trailing "*" while the settings differ from it, and
    loads the preset the user picks.

    The editor's four preset buttons call saveAction(), deleteAction(),
    previousAction() and nextAction().
*/
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& managerToUse);
    ~PresetBox() override;

    /** Rescans the preset folder, rebuilds the menu and the manager's file
        list, and shows the current preset.
    */
    void refreshMenu();

    /** Adds the presets and sub-folders of one folder to a menu. */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds the two preset values to the current state tree. */
    void updateValueRefs();

    /** Asks for a file and saves the current settings into it. */
    void saveAction();

    /** Deletes the selected preset's file; does nothing while the settings
        are marked modified (nothing is selected then).
    */
    void deleteAction();

    /** Selects and loads the previous preset, wrapping to the last. */
    void previousAction();

    /** Selects and loads the next preset, wrapping to the first. */
    void nextAction();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    static constexpr const char* modifiedMarker = "*";

private:
    void loadSelectedPreset();
    void rebuildMenu (juce::NotificationType clearNotification);
    void setModifiedFlag (bool modified);

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
