#include "presets/PresetBox.h"

#include "presets/FactoryPresets.h"

#include <algorithm>
#include <cstring>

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
    addFactorySection (*getRootMenu());
    nextItemId = 1;

    showCurrentPreset();
}

void PresetBox::selectCurrentPreset (juce::NotificationType notification)
{
    // The file the settings came from is shown when it is still listed under
    // the current name: a factory preset and a user's preset may share one.
    const auto name = currentPresetValue.toString();
    const auto index = presetManager.presetFiles.indexOf (currentFile);

    if (index >= 0 && getItemText (index) == name)
        setSelectedItemIndex (index, notification);
    else
        setText (name, notification);
}

void PresetBox::showCurrentPreset()
{
    selectCurrentPreset (juce::dontSendNotification);

    if ((bool) presetModifiedValue.getValue())
        setText (getItemText (getSelectedItemIndex()) + modifiedMarker, juce::dontSendNotification);
}

void PresetBox::showPopup()
{
    rebuildMenu (juce::dontSendNotification);
    ComboBox::showPopup();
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

        // The factory presets get their own section after everything of the user's.
        if (folder == presetDirectory && file == FactoryPresets::getFolder (presetDirectory))
            continue;

        // A folder is a sub-menu whatever its name: one called "Drums.rcp"
        // can hold presets, and can never be loaded as one. It is titled with
        // its whole name, so it is not taken for a preset of the same name.
        if (entry.isDirectory())
        {
            juce::PopupMenu subMenu;
            populateMenu (subMenu, file);
            menu.addSubMenu (file.getFileName(), subMenu, true);
        }
        else if (file.getFileName().endsWithIgnoreCase (presetExtension))
        {
            // A file called only ".rcp" would give an item with an empty
            // name, which an empty current preset name would then select.
            if (file.getFileNameWithoutExtension().isEmpty())
                continue;

            // Files are listed without being read: a damaged one is refused,
            // with the reason, when it is chosen (see loadPresetFile).
            const auto position = std::upper_bound (presets.begin(), presets.end(), file, pathOrder);
            presets.insert ((int) (position - presets.begin()), file);
        }
    }

    for (const auto& file : presets)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (file);
    }
}

void PresetBox::addFactorySection (juce::PopupMenu& menu)
{
    // Last, so that the user's own presets keep their places (and item
    // numbers) and come first when two presets share a name.
    const auto factoryFolder = FactoryPresets::getFolder (presetDirectory);

    if (! factoryFolder.isDirectory())
        return;

    juce::PopupMenu factoryMenu;
    populateMenu (factoryMenu, factoryFolder);

    // A user who deleted every factory preset sees no trace of them.
    if (! factoryMenu.containsAnyActiveItems())
        return;

    if (menu.getNumItems() > 0)
        menu.addSeparator();

    menu.addSubMenu (FactoryPresets::folderName, factoryMenu, true);
}

int PresetBox::getCurrentIndex() const
{
    // While modified nothing is selected: the current preset is the file it
    // came from, or else found by name, the first in menu order as when the
    // box shows it.
    const auto name = currentPresetValue.toString();
    auto index = getSelectedItemIndex();

    if (index < 0)
    {
        const auto fromFile = presetManager.presetFiles.indexOf (currentFile);

        if (fromFile >= 0 && getItemText (fromFile) == name)
            index = fromFile;
    }

    for (int i = 0; i < getNumItems() && index < 0; ++i)
        if (getItemText (i) == name)
            index = i;

    return index;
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
            selectCurrentPreset (juce::sendNotificationAsync);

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
    // would overwrite the settings the host just restored. Which file the
    // state came from is known only by its name now.
    currentFile = juce::File();
    updateValueRefs();
    rebuildMenu (juce::dontSendNotification);
}

//==============================================================================
void PresetBox::tell (const juce::String& title, const juce::String& message)
{
    if (prompter != nullptr)
        prompter->showMessage (title, message);
}

void PresetBox::ask (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                     std::function<void()> onConfirmed)
{
    if (prompter == nullptr)
        return;

    prompter->askToConfirm (title, message, confirmText,
                            [safeThis = juce::Component::SafePointer<PresetBox> (this), onConfirmed] (bool confirmed)
                            {
                                if (confirmed && safeThis != nullptr)
                                    onConfirmed();
                            });
}

//==============================================================================
juce::String PresetBox::loadPresetFile (const juce::File& file)
{
    // A preset blob is a few hundred bytes; anything this large is not one,
    // and is not read into memory.
    constexpr juce::int64 largestPreset = 1 << 20;

    if (file.isDirectory())
        return "it is a folder, not a preset file.";

    if (! file.existsAsFile())
        return "the file does not exist.";

    const auto size = file.getSize();

    if (size == 0)
        return "the file is empty.";

    if (size > largestPreset)
        return "the file is far too large to be a Plumtide preset.";

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return "the file could not be opened (" + input.getStatus().getErrorMessage() + ").";

    juce::MemoryBlock blob;

    if (input.readIntoMemoryBlock (blob) != (size_t) size)
        return "the file could not be read completely.";

    // A state blob starts with the type of its tree as a nul-terminated
    // string: the same name as the processor's own state, or it is not ours.
    const auto& state = presetManager.valueTreeState.state;
    const auto type = state.getType().toString();
    const auto typeLength = (size_t) type.getNumBytesAsUTF8();

    if (blob.getSize() <= typeLength || std::memcmp (blob.getData(), type.toRawUTF8(), typeLength + 1) != 0)
        return "it is not a Plumtide preset.";

    // The processor checks the blob thoroughly and ignores one it cannot
    // take; only then is the state tree replaced.
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);
    const auto before = state;
    presetManager.processor.setStateInformation (blob.getData(), (int) blob.getSize());

    if (presetManager.valueTreeState.state == before)
        return "the file is damaged (it may have been cut short).";

    updateValueRefs();
    return {};
}

void PresetBox::loadSelectedPreset()
{
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);

    const auto index = getSelectedItemIndex();

    if (index < 0)
        return;

    auto file = presetManager.presetFiles[index];
    const auto name = getItemText (index);

    if (! file.exists())
        file = ProcessorPresetManager::fileDialog() ("Choose preset...",
                                                     presetManager.presetDirectory,
                                                     "*" + presetManager.presetExtension,
                                                     false);

    const auto problem = file == juce::File() ? juce::String() : loadPresetFile (file);

    if (file != juce::File() && problem.isEmpty())
    {
        currentFile = file;
        return;
    }

    // Nothing was loaded: the box goes back to what is really loaded.
    showCurrentPreset();

    if (problem.isNotEmpty())
        tell ("Preset not loaded",
              "\"" + name + "\" could not be loaded: " + problem
                  + "\n\nThe current settings are unchanged.\n" + file.getFullPathName());
}

//==============================================================================
void PresetBox::saveAction()
{
    // Settings that began as a factory preset are offered a new preset of
    // the user's own under a name of their own, so the factory one stays.
    const auto current = presetManager.presetFiles[getCurrentIndex()];
    const auto suggestion = presetManager.isFactoryPreset (current) ? "My " + current.getFileNameWithoutExtension()
                                                                    : juce::String ("New Preset");
    const auto chosen = presetManager.askForSaveTarget (suggestion);

    if (chosen == juce::File())
        return;

    const auto target = presetManager.withPresetExtension (chosen);

    if (presetManager.isFactoryPreset (target))
    {
        tell ("Preset not saved",
              "Factory presets stay as they were shipped, so nothing was saved in\n"
                  + target.getParentDirectory().getFullPathName()
                  + "\n\nSave again and choose a name in your own preset folder (outside \""
                  + FactoryPresets::folderName + "\").");
        return;
    }

    if (target.isDirectory())
    {
        saveInto (target);   // refused with a message
        return;
    }

    // The dialog warned about the name as typed; the extension added to it
    // may name another file that exists.
    if (target != chosen && target.exists())
    {
        ask ("Replace preset?",
             "A preset \"" + target.getFileName() + "\" already exists in\n" + target.getParentDirectory().getFullPathName()
                 + "\n\nReplace it with the current settings?",
             "Replace",
             [this, target] { saveInto (target); });
        return;
    }

    saveInto (target);
}

void PresetBox::saveInto (const juce::File& file)
{
    if (file.isDirectory())
    {
        tell ("Preset not saved", "\"" + file.getFileName() + "\" is a folder; choose another name.");
        return;
    }

    // The menu is rebuilt without a change notification: the file holds the
    // current settings already, and reloading it a moment later would undo
    // any change made in between.
    if (presetManager.savePresetInternal (this, file))
    {
        currentFile = presetManager.withPresetExtension (file);
        rebuildMenu (juce::dontSendNotification);
    }
    else
        tell ("Preset not saved", "The preset could not be written to\n" + file.getFullPathName()
                                      + "\n\nThe settings are unchanged and no file was replaced.");
}

void PresetBox::deleteAction()
{
    const auto file = presetManager.presetFiles[getSelectedItemIndex()];

    if (! file.existsAsFile())
        return;

    const auto factoryNote = presetManager.isFactoryPreset (file)
                                 ? juce::String ("\nIt is a factory preset: it is installed again only by a new version of Plumtide.")
                                 : juce::String();

    ask ("Delete preset?",
         "Delete the preset \"" + file.getFileNameWithoutExtension() + "\"?\n\nIts file is removed from disk; this cannot be undone."
             + factoryNote + "\n" + file.getFullPathName(),
         "Delete",
         [this, file] { deleteFile (file); });
}

void PresetBox::deleteFile (const juce::File& file)
{
    if (file.existsAsFile() && ! file.deleteFile())
    {
        tell ("Preset not deleted", "The file could not be deleted:\n" + file.getFullPathName());
        return;
    }

    // The settings no longer come from a preset that exists.
    if (currentFile == file)
        currentFile = juce::File();

    if (currentPresetValue.toString() == file.getFileNameWithoutExtension())
    {
        presetModifiedValue = false;
        currentPresetValue = juce::String();
    }

    refreshMenu();
    setSelectedId (getItemId (-1), juce::sendNotificationSync);
}

void PresetBox::selectFile (const juce::File& file)
{
    const auto index = presetManager.presetFiles.indexOf (file);

    if (index >= 0)
        setSelectedId (getItemId (index), juce::sendNotificationAsync);
}

void PresetBox::stepBy (int delta)
{
    const auto numItems = getNumItems();

    if (numItems == 0)
        return;

    // Steps go from the current preset, also while it is modified.
    const auto index = getCurrentIndex();

    const auto target = index < 0 ? (delta > 0 ? 0 : numItems - 1)
                                  : ((index + delta) % numItems + numItems) % numItems;
    const auto file = presetManager.presetFiles[target];

    if (! (bool) presetModifiedValue.getValue())
    {
        selectFile (file);
        return;
    }

    // Stepping away loads another preset over the user's changes, which
    // exist nowhere else: ask first, and on "Discard" move on to the
    // neighbour as the button promised (not back to the unmodified preset).
    const auto current = currentPresetValue.toString();
    ask ("Discard changes?",
         (current.isEmpty() ? juce::String ("The current settings are not saved in any preset.")
                            : "The changes to \"" + current + "\" are not saved.")
             + "\n\nLoad \"" + getItemText (target) + "\" and discard them? (Cancel, then Save, keeps them.)",
         "Discard",
         [this, file] { selectFile (file); });
}

void PresetBox::previousAction()
{
    stepBy (-1);
}

void PresetBox::nextAction()
{
    stepBy (1);
}
