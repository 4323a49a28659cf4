#pragma once

#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "presets/PresetBox.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"
#include "FakePrompter.h"
#include "ScopedFileDialog.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

/** Sets whether a processor's start installs the factory presets, while it lives. */
class ScopedFactoryInstall
{
public:
    explicit ScopedFactoryInstall (bool installs)
        : previous (std::exchange (FactoryPresets::installsOnStart(), installs)) {}

    ~ScopedFactoryInstall() { FactoryPresets::installsOnStart() = previous; }

private:
    bool previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFactoryInstall)
};

/** A processor (with its preset manager) started in a fresh HOME, with the
    file dialogs answered by the test. The factory presets are not installed,
    so the folder holds only what a test puts there.
*/
class PresetFixture : public ::testing::Test
{
protected:
    using Values = std::map<juce::String, double>;

    static constexpr double defaultCompress = 0.0558;

    ScopedTemporaryHome home;
    ScopedFileDialog dialog;
    FakePrompter prompter;   // boxes that need one are given it with setPrompter
    ScopedFactoryInstall factoryInstall { false };
    std::unique_ptr<LarkspanAudioProcessor> processor = std::make_unique<LarkspanAudioProcessor>();

    ProcessorPresetManager& manager() { return *processor->presetManager; }
    juce::ValueTree& state() { return processor->valueTreeState->state; }
    juce::File folder() { return manager().presetDirectory; }
    juce::File preset (const juce::String& relativePath) { return folder().getChildFile (relativePath); }

    juce::String currentName() { return state()[manager().currentPresetId].toString(); }
    bool isModified() { return (bool) state()[manager().presetModifiedId]; }

    float value (const juce::String& id) { return processor->valueTreeState->getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor->valueTreeState->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    juce::MemoryBlock hostBlob()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    /** A state blob like the processor's, without touching the live state. */
    juce::MemoryBlock makeBlob (const juce::String& name, const Values& values, bool modified = false)
    {
        auto tree = state().createCopy();
        tree.setProperty (manager().currentPresetId, name, nullptr);
        tree.setProperty (manager().presetModifiedId, modified, nullptr);

        for (const auto& [id, v] : values)
            tree.getChildWithProperty ("id", id).setProperty ("value", v, nullptr);

        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    juce::File writePreset (const juce::String& relativePath, const Values& values = {})
    {
        const auto file = preset (relativePath);
        file.getParentDirectory().createDirectory();
        const auto blob = makeBlob (file.getFileNameWithoutExtension(), values);
        EXPECT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
        return file;
    }

    static juce::ValueTree readTree (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }

    static double storedValue (const juce::ValueTree& tree, const juce::String& id)
    {
        return (double) tree.getChildWithProperty ("id", id)["value"];
    }

    /** Every file and folder below the preset folder, as relative paths. */
    juce::StringArray folderContent()
    {
        juce::StringArray paths;

        for (const auto& entry : juce::RangedDirectoryIterator (folder(), true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (folder()));

        paths.sort (false);
        return paths;
    }

    /** Runs the message loop until the condition holds; false on timeout. */
    static bool runUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** Writes parameter changes still waiting for the parameter tree's
        periodic flush into the state tree now. Listeners of the tree (the
        box) hear of them before this returns.
    */
    void flushParameters()
    {
        processor->valueTreeState->copyState();
    }

    /** Runs every message posted so far, and what those post in turn, up to
        `depth` links of such a chain. The queue is first in, first out: once
        a marker posted behind the messages has run, they have run, and what
        they posted was posted before the next marker is. The default leaves
        room over the box's chains (a change notification, the load it starts,
        the notifications of the values that load rebinds).
        The parameter tree's flush comes from a timer, not from the queue:
        flushParameters() does it at once.
    */
    static void runPostedMessages (int depth = 4)
    {
        for (int link = 0; link < depth; ++link)
        {
            auto ran = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([ran] { *ran = true; });
            ASSERT_TRUE (runUntil ([ran] { return *ran; })) << "the message queue did not reach a marker";
        }
    }

    /** Flushes the parameters and runs the messages that the flush and
        earlier actions posted, twice over, since a posted message may change
        parameters again: whatever the actions were going to do has happened,
        so what has not happened will not.
    */
    void settle()
    {
        for (int round = 0; round < 2; ++round)
        {
            flushParameters();
            runPostedMessages();
        }
    }

    /** The menu as text: "name:id" for items, "name[...]" for sub-menus,
        "(off)" after disabled entries, "|" for a separator.
    */
    static juce::String describe (const juce::PopupMenu& menu)
    {
        juce::StringArray parts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
            {
                parts.add ("|");
                continue;
            }

            const juce::String off = item.isEnabled ? "" : "(off)";

            if (item.subMenu != nullptr)
                parts.add (item.text + "[" + describe (*item.subMenu) + "]" + off);
            else
                parts.add (item.text + ":" + juce::String (item.itemID) + off);
        }

        return parts.joinIntoString (" ");
    }

    juce::StringArray listedFiles()
    {
        juce::StringArray paths;

        for (const auto& file : manager().presetFiles)
            paths.add (file.getRelativePathFrom (folder()));

        return paths;
    }

    static int idOf (const juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return box.getItemId (i);

        return 0;
    }
};
