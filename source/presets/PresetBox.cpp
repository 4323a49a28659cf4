#include "presets/PresetBox.h"

#include <algorithm>

PresetBox::PresetBox (ProcessorPresetManager& managerToUse)
    : presetManager (managerToUse),
      presetDirectory (managerToUse.presetDirectory),
      presetExtension (managerToUse.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");

    onChange = [this] { loadSelectedPreset(); };

    updateValueRefs();
    presetManager.valueTreeState.state.addListener (this);
    refreshMenu();
}

PresetBox::~PresetBox()
{
    presetManager.valueTreeState.state.removeListener (this);
}

//==============================================================================
void PresetBox::updateValueRefs()
{
    auto& state = presetManager.valueTreeState.state;
    currentPresetValue.referTo (state.getPropertyAsValue (presetManager.currentPresetId, nullptr, true));
    presetModifiedValue.referTo (state.getPropertyAsValue (presetManager.presetModifiedId, nullptr, true));
}

void PresetBox::refreshMenu()
{
    // Clearing a box that showed something queues a change notification; when
    // the current preset is listed and unmodified, that reloads its file.
    rebuildMenu (juce::sendNotificationAsync);
}

void PresetBox::rebuildMenu (juce::NotificationType clearNotification)
{
    presetManager.presetFiles.clearQuick();
    clear (clearNotification);
    populateMenu (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    setText (currentPresetValue.toString(), juce::dontSendNotification);

    if ((bool) presetModifiedValue.getValue())
        setText (getItemText (getSelectedItemIndex()) + modifiedMarker, juce::dontSendNotification);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    // Upper-cased comparison so that names equal but for case stay in the
    // order the folder listing gave them (each goes after its equals).
    const auto pathOrder = [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().toUpperCase().compare (b.getFullPathName().toUpperCase()) < 0;
    };

    juce::Array<juce::File> presets;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();

        if (file.getFileName().endsWithIgnoreCase (presetExtension))
        {
            // A file called only ".rcp" would give an item with an empty
            // name, which an empty current preset name would then select.
            if (file.getFileNameWithoutExtension().isEmpty())
                continue;

            const auto position = std::upper_bound (presets.begin(), presets.end(), file, pathOrder);
            presets.insert ((int) (position - presets.begin()), file);
        }
        else if (entry.isDirectory())
        {
            juce::PopupMenu subMenu;
            populateMenu (subMenu, file);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& file : presets)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (file);
    }
}

//==============================================================================
void PresetBox::setModifiedFlag (bool modified)
{
    auto& state = presetManager.valueTreeState.state;

    if ((bool) state.getProperty (presetManager.presetModifiedId) != modified)
        state.setProperty (presetManager.presetModifiedId, modified, nullptr);
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // While a preset loads, the parameter tree rewrites values as it connects
    // the new tree: those are not user changes.
    if (isLoadingPreset)
        return;

    const auto& state = presetManager.valueTreeState.state;

    if (property != presetManager.currentPresetId && property != presetManager.presetModifiedId)
    {
        if (! (bool) state.getProperty (presetManager.presetModifiedId))
            setModifiedFlag (true);

        return;
    }

    if (property == presetManager.presetModifiedId)
    {
        if ((bool) state.getProperty (presetManager.presetModifiedId))
            setText (getItemText (getSelectedItemIndex()) + modifiedMarker, juce::dontSendNotification);
        else
            setText (state.getProperty (presetManager.currentPresetId).toString(), juce::sendNotificationAsync);

        return;
    }

    setModifiedFlag (false);
    refreshMenu();
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // Our own loads re-bind once the new tree is in place and keep the item
    // the user picked.
    if (isLoadingPreset)
        return;

    // The host restored its state: follow the new tree. The menu is rebuilt
    // without a change notification, since reloading the preset's file here
    // would overwrite the settings the host just restored.
    updateValueRefs();
    rebuildMenu (juce::dontSendNotification);
}

//==============================================================================
void PresetBox::loadSelectedPreset()
{
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);

    const auto index = getSelectedItemIndex();

    if (index < 0)
        return;

    auto file = presetManager.presetFiles[index];

    if (! file.exists())
        file = ProcessorPresetManager::fileDialog() ("Choose preset...",
                                                     presetManager.presetDirectory,
                                                     "*" + presetManager.presetExtension,
                                                     false);

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return;

    juce::MemoryOutputStream blob;
    blob.writeFromInputStream (input, -1);

    presetManager.processor.setStateInformation (blob.getData(), (int) blob.getDataSize());
    updateValueRefs();
}

//==============================================================================
void PresetBox::saveAction()
{
    // A cancelled or failed save leaves the state as it was, so there is
    // nothing to show anew.
    if (presetManager.savePresetInternal (this, {}))
        refreshMenu();
}

void PresetBox::deleteAction()
{
    const auto file = presetManager.presetFiles[getSelectedItemIndex()];

    if (! file.existsAsFile())
        return;

    file.deleteFile();

    presetModifiedValue = false;
    currentPresetValue = juce::String();

    refreshMenu();
    setSelectedId (getItemId (-1), juce::sendNotificationSync);
}

void PresetBox::previousAction()
{
    auto index = getSelectedItemIndex();

    if (index < 1)
        index = getNumItems();

    setSelectedId (getItemId (index - 1), juce::sendNotificationAsync);
}

void PresetBox::nextAction()
{
    const auto numItems = getNumItems();

    if (numItems == 0)
        return;

    setSelectedId (getItemId ((getSelectedItemIndex() + 1) % numItems), juce::sendNotificationAsync);
}
