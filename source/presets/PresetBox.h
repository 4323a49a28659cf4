#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetPrompter.h"
#include "presets/ProcessorPresetManager.h"

/**
    The preset selector: a drop-down whose menu mirrors the preset folder
    (preset files as items, sub-folders as sub-menus), with the factory
    presets in a "Factory" sub-menu after everything of the user's. It shows the current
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

    /** Who tells the user of refused files and asks before deleting or
        discarding (the editor's overlay). Without one, messages are dropped
        and every question is answered "no".
    */
    void setPrompter (PresetPrompter* prompterToUse) noexcept { prompter = prompterToUse; }

    /** Asks for a file and saves the current settings into it, adding the
        preset extension when the name lacks it (asking first when a file of
        that name exists). Settings from a factory preset are offered a new
        name in the user's folder; a target among the factory presets is
        refused with a message.
    */
    void saveAction();

    /** Asks, then deletes the selected preset's file; does nothing while the
        settings are marked modified (nothing is selected then).
    */
    void deleteAction();

    /** Selects and loads the preset before the current one, wrapping to the
        last; asks first when the settings are modified.
    */
    void previousAction();

    /** Selects and loads the preset after the current one, wrapping to the
        first; asks first when the settings are modified.
    */
    void nextAction();

    /** Reads a preset file into the processor. Returns an empty string on
        success, otherwise why the file was refused (the state is unchanged).
    */
    juce::String loadPresetFile (const juce::File& file);

    /** Rescans the folder before the menu opens, so that presets added or
        removed outside the plug-in show at once.
    */
    void showPopup() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    static constexpr const char* modifiedMarker = "*";

private:
    void loadSelectedPreset();
    void rebuildMenu (juce::NotificationType clearNotification);
    void addFactorySection (juce::PopupMenu& menu);
    int getCurrentIndex() const;
    void selectCurrentPreset (juce::NotificationType notification);
    void showCurrentPreset();
    void setModifiedFlag (bool modified);
    void stepBy (int delta);
    void selectFile (const juce::File& file);
    void saveInto (const juce::File& file);
    void deleteFile (const juce::File& file);
    void tell (const juce::String& title, const juce::String& message);
    void ask (const juce::String& title, const juce::String& message, const juce::String& confirmText,
              std::function<void()> onConfirmed);

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::File currentFile;   // the file the settings were last loaded from or saved to
    juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;
    PresetPrompter* prompter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
