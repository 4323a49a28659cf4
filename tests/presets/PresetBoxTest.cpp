/*
 * Tests a PresetBox built over the fixture's preset manager in three groups: how its menu mirrors
 * the preset folder, what text and selection it shows as the state tree changes, and what its
 * previous, next, delete and save actions do. Each test writes preset files, builds a box, changes
 * parameters with set, and then waits with settle or runUntil, because the tree reports changes
 * later and asynchronous selections finish on the message loop. Questions go through the
 * FakePrompter, which only records them until the test calls answer, so the state in between can
 * be checked. File choices go to the fixture's dialog, which records each call and returns the
 * answer the test set beforehand.
 */
#include "PresetFixture.h"

#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
    using PresetMenu = PresetFixture;
    using PresetBoxState = PresetFixture;
    using PresetActions = PresetFixture;

    // One menu case: the entries are created in order, menu is the expected description of the
    // root menu, and files is the expected order of the manager's preset list.
    struct FolderCase
    {
        std::vector<const char*> entries;    // a trailing "/" makes a folder
        // Items appear as name:id and sub-menus as name[...]; an empty folder's entry carries
        // (off) in these cases.
        const char* menu;
        // Paths relative to the preset folder, in the order the manager must list them, which is
        // also the order of the item ids.
        std::vector<const char*> files;
    };
}

TEST_F (PresetMenu, MirrorsTheFolder)
{
    // Traced from the cases: sub-menus come before presets, names sort ignoring case (A before b,
    // lower before Mixed before Upper), only an .rcp extension in any case makes a preset
    // (notes.txt, a bare "rcp" and old.rcp.bak are left out), the extension is cut only once
    // (two.words), and a folder named like a preset is still a folder.
    const std::vector<FolderCase> cases {
        { { "b.rcp", "A.rcp", "Sub/c.rcp" }, "Sub[c:1] A:2 b:3", { "Sub/c.rcp", "A.rcp", "b.rcp" } },
        { { "lower.rcp", "Upper.RCP", "Mixed.Rcp", "notes.txt", "rcp", "old.rcp.bak" },
          "lower:1 Mixed:2 Upper:3", { "lower.rcp", "Mixed.Rcp", "Upper.RCP" } },
        { { "Folder.rcp/", "z.rcp" }, "Folder.rcp[](off) z:1", { "z.rcp" } },
        { { "Drums.rcp/kick.rcp", "snare.rcp" }, "Drums.rcp[kick:1] snare:2", { "Drums.rcp/kick.rcp", "snare.rcp" } },
        { { "Empty/", "p.rcp" }, "Empty[](off) p:1", { "p.rcp" } },
        { { "two.words.rcp" }, "two.words:1", { "two.words.rcp" } },
        { { "My.Folder/q.rcp" }, "My.Folder[q:1]", { "My.Folder/q.rcp" } },
        { { "S/T/u.rcp", "S/v.rcp", "w.rcp" }, "S[T[u:1] v:2] w:3", { "S/T/u.rcp", "S/v.rcp", "w.rcp" } },
        { {}, "", {} },
    };

    // Cases share one folder, so each one starts by wiping it.
    for (const auto& c : cases)
    {
        // Deleting the whole folder also removes the fixture's Default.rcp, so only the case's own
        // entries are listed and the last case sees an empty menu.
        ASSERT_TRUE (folder().deleteRecursively());
        ASSERT_TRUE (folder().createDirectory());

        // Taken as juce::String so the trailing "/" can be tested and dropped.
        for (const juce::String entry : c.entries)
        {
            if (entry.endsWith ("/"))
                ASSERT_TRUE (preset (entry.dropLastCharacters (1)).createDirectory());
            else
                writePreset (entry);
        }

        // Built after the files exist, so the menu reflects this case's layout.
        PresetBox box (manager());

        const juce::String expectedMenu (c.menu);
        EXPECT_EQ (describe (*box.getRootMenu()), expectedMenu) << expectedMenu;
        // The file list must match the menu order, since items are matched to files by position.
        EXPECT_EQ (listedFiles(), juce::StringArray (c.files.data(), (int) c.files.size())) << expectedMenu;

        // The box indexes items as the file list does: item i is file i.
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            // Ids start at 1 because a JUCE ComboBox reserves id 0 for "nothing selected".
            EXPECT_EQ (box.getItemId (i), i + 1) << expectedMenu;
            // The item text is the file name without its extension, taken from the same position
            // in the manager's list.
            EXPECT_EQ (box.getItemText (i), manager().presetFiles[i].getFileNameWithoutExtension()) << expectedMenu;
        }
    }
}

TEST_F (PresetMenu, NamesEqualButForCaseKeepTheListingOrder)
{
    // x and X compare equal ignoring case, so their menu order cannot come from the sort alone.
    for (const auto* name : { "y.rcp", "x.rcp", "X.rcp", "a.rcp" })
        writePreset (name);

    juce::StringArray listing;

    // Records the order in which the directory listing returns the two names that differ only by
    // case.
    for (const auto& entry : juce::RangedDirectoryIterator (folder(), false, "*.rcp", juce::File::findFiles))
        if (entry.getFile().getFileNameWithoutExtension().equalsIgnoreCase ("x"))
            listing.add (entry.getFile().getFileNameWithoutExtension());

    // Both spellings must exist as separate files for the check to mean anything.
    ASSERT_EQ (listing.size(), 2);

    PresetBox box (manager());

    // The box must keep the listing order for the tie; Default, from the fixture, sorts between a
    // and the x pair.
    EXPECT_EQ (describe (*box.getRootMenu()),
               "a:1 Default:2 " + listing[0] + ":3 " + listing[1] + ":4 y:5");
}

// The current preset name "Default" matches both the root preset and the one in Sub.
TEST_F (PresetMenu, TwoPresetsOfOneNameSelectTheOneInTheSubFolder)
{
    writePreset ("Sub/Default.rcp");

    PresetBox box (manager());

    // Sub-menus come first, so the Sub preset gets id 1 and the root one id 2.
    EXPECT_EQ (describe (*box.getRootMenu()), "Sub[Default:1] Default:2");
    // The box selects the first item with the current name, which is the sub-folder one.
    EXPECT_EQ (box.getSelectedId(), 1);
}

TEST_F (PresetBoxState, OpeningShowsTheCurrentPresetWithoutLoadingIt)
{
    // Were the file loaded, the compression would change.
    writePreset ("Default.rcp", { { "CompKnob", 0.3 } });

    // Construction reads the current name from the tree; it must not load the file.
    PresetBox box (manager());
    settle();

    EXPECT_EQ (box.getText(), "Default");
    EXPECT_EQ (box.getSelectedId(), idOf (box, "Default"));
    // Still the fixture's default, so the 0.3 in the file never reached the parameters.
    EXPECT_NEAR (value ("CompKnob"), defaultCompress, 1.0e-6);
}

// The marker appears only after the changed value reaches the state tree, not at the moment the
// parameter is set.
TEST_F (PresetBoxState, ParameterChangeIsMarkedOnceTheTreeIsFlushed)
{
    PresetBox box (manager());

    set ("DryMix", -50.0f);
    EXPECT_EQ (box.getText(), "Default");   // the tree has not heard of it yet

    // Waits for the tree to be flushed and the box to react.
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Default*"; }));
    EXPECT_TRUE (isModified());
    // While marked, no item is selected even though the name is still Default.
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (currentName(), "Default");

    // A further change while marked keeps the one marker.
    set ("DryMix", -40.0f);
    settle();
    // Confirms the second change did reach the tree, so the unchanged text below is not just a
    // missed update.
    EXPECT_NEAR ((double) state().getChildWithProperty ("id", "DryMix")["value"], -40.0, 1.0e-4);
    EXPECT_EQ (box.getText(), "Default*");
    EXPECT_TRUE (isModified());
}

// The shown text and selection depend only on the current name, whether it is listed, and the
// modified flag, read when the box is built.
TEST_F (PresetBoxState, MarkerFollowsTheStateTable)
{
    writePreset ("Listed.rcp");

    struct Case { const char* name; bool modified; const char* shown; };

    // An unlisted or empty name shows as just "*" when modified; a listed name keeps its name
    // before the "*".
    for (const auto& c : { Case { "Listed", false, "Listed" }, Case { "Listed", true, "Listed*" },
                           Case { "", false, "" }, Case { "", true, "*" },
                           Case { "Elsewhere", false, "Elsewhere" }, Case { "Elsewhere", true, "*" } })
    {
        // Set before each box is built, so the box reads them at construction.
        state().setProperty (manager().currentPresetId, c.name, nullptr);
        state().setProperty (manager().presetModifiedId, c.modified, nullptr);

        PresetBox box (manager());
        EXPECT_EQ (box.getText(), c.shown) << c.name << " " << c.modified;
        // Only the listed, unmodified name selects an item; every other row leaves id 0.
        EXPECT_EQ (box.getSelectedId() != 0, juce::String (c.shown) == "Listed") << c.name << " " << c.modified;
    }
}

// A load must bring back the file's values and clear any marker left by earlier edits.
TEST_F (PresetBoxState, LoadRestoresTheValuesAndShowsTheItemWithoutMarker)
{
    writePreset ("Soft.rcp", { { "CompKnob", 0.1 }, { "DryMix", -20.0 } });
    PresetBox box (manager());

    // Marks Default first so the load has a marker to clear.
    set ("CompKnob", 0.3f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Default*"; }));

    // Asynchronous, as a pick from the open menu arrives, so the load finishes only on the message
    // loop.
    box.setSelectedId (idOf (box, "Soft"), juce::sendNotificationAsync);
    ASSERT_TRUE (runUntil ([&] { return currentName() == "Soft"; }));
    // The values the load put into the parameters reach the tree without
    // marking the preset modified.
    settle();

    EXPECT_NEAR (value ("CompKnob"), 0.1, 1.0e-6);
    EXPECT_NEAR (value ("DryMix"), -20.0, 1.0e-6);
    EXPECT_EQ (box.getText(), "Soft");
    EXPECT_FALSE (isModified());

    // Picking the shown preset again while it is marked reloads it.
    set ("CompKnob", 0.3f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Soft*"; }));
    // A marked box selects no item, so picking Soft's id here is a change of selection and reaches
    // the load again.
    box.setSelectedId (idOf (box, "Soft"), juce::sendNotificationAsync);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Soft" && ! isModified(); }));
    EXPECT_NEAR (value ("CompKnob"), 0.1, 1.0e-6);
}

// Character is stored in a saved preset; a preset with no Character entry loads it as 0.
TEST_F (PresetBoxState, CharacterIsSavedAndLoadedAndOlderPresetsLoadSmooth)
{
    set ("character", 1.0f);
    // Saving also makes Crunch the current preset, which the box shows below.
    ASSERT_TRUE (manager().savePresetInternal (nullptr, preset ("Crunch.rcp")));
    EXPECT_NEAR (storedValue (readTree (preset ("Crunch.rcp")), "character"), 1.0, 1.0e-6);

    // A preset written before Character existed: no such entry at all.
    {
        // Builds Older.rcp from Crunch's tree: no character entry, its own name, and CompKnob 0.1
        // so its load can be recognised.
        auto tree = readTree (preset ("Crunch.rcp"));
        tree.removeChild (tree.getChildWithProperty ("id", "character"), nullptr);
        tree.setProperty (manager().currentPresetId, "Older", nullptr);
        tree.getChildWithProperty ("id", "CompKnob").setProperty ("value", 0.1, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        ASSERT_TRUE (preset ("Older.rcp").replaceWithData (out.getData(), out.getDataSize()));
    }

    // Set to 0 after saving, so Crunch no longer matches the parameters and must show as modified.
    set ("character", 0.0f);
    PresetBox box (manager());

    // Saving made "Crunch" the current preset; Smooth since then marks it modified.
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Crunch*"; }));
    box.setSelectedId (idOf (box, "Crunch"), juce::sendNotificationAsync);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Crunch" && ! isModified(); }));
    settle();
    // Loading Crunch brings Character back to 1.
    EXPECT_FLOAT_EQ (value ("character"), 1.0f);

    // Loaded while Punchy plays, the older preset still sounds as it did.
    box.setSelectedId (idOf (box, "Older"), juce::sendNotificationAsync);
    ASSERT_TRUE (runUntil ([&] { return currentName() == "Older"; }));
    settle();
    // With no entry in the file, the load sets Character to 0 rather than keeping the 1 now
    // playing.
    EXPECT_FLOAT_EQ (value ("character"), 0.0f);
    EXPECT_NEAR (value ("CompKnob"), 0.1, 1.0e-6);
    EXPECT_EQ (box.getText(), "Older");
    EXPECT_FALSE (isModified());
}

// Every unreadable file must give one message, change nothing in the host state, and leave the box
// on what is really loaded, with or without unsaved changes.
TEST_F (PresetBoxState, UnreadablePresetsAreRefusedWithAMessageAndTheStateKept)
{
    const auto valid = makeBlob ("Broken", { { "CompKnob", 0.3 } });
    // Eleven bytes: four control bytes followed by the seven letters of "garbage".
    const juce::MemoryBlock garbage ("\x01\x02\x03\x04garbage", 11);

    // A well-formed tree of another type: someone else's preset.
    juce::MemoryOutputStream foreign;
    // Readable as a ValueTree, but its type is not a preset's.
    juce::ValueTree ("SomethingElse").setProperty ("x", 1, nullptr).writeToStream (foreign);

    juce::MemoryBlock large;
    // 2 << 20 is 2,097,152 zero-filled bytes; with a valid preset copied to the front, only the
    // size can make the load refuse it.
    large.setSize (2 << 20, true);
    large.copyFrom (valid.getData(), 0, valid.getSize());

    struct Case { const char* label; juce::MemoryBlock bytes; const char* reason; };
    // Each case's bytes and the word its message must contain.
    const std::vector<Case> cases {
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2), "damaged" },
        { "one byte short", juce::MemoryBlock (valid.getData(), valid.getSize() - 1), "damaged" },
        { "garbage", garbage, "not a Plumtide preset" },
        { "empty", {}, "empty" },
        { "foreign", foreign.getMemoryBlock(), "not a Plumtide preset" },
        { "large", large, "too large" },
    };

    writePreset ("Fine.rcp", { { "CompKnob", 0.2 } });
    // Kept so every case can return to the unmodified Default afterwards.
    const auto initial = hostBlob();

    // Runs every case twice to check the modified flag survives the refusal either way.
    for (const auto modified : { false, true })
    {
        for (const auto& c : cases)
        {
            const juce::String label = juce::String (c.label) + (modified ? " (modified)" : "");
            // (JUCE's replaceWithData deletes the file when given no bytes.)
            ASSERT_TRUE (preset ("Broken.rcp").deleteFile()) << label;
            // create leaves an empty file, which is the empty case's content because the next line
            // writes nothing for it.
            ASSERT_TRUE (preset ("Broken.rcp").create()) << label;
            ASSERT_TRUE (c.bytes.isEmpty() || preset ("Broken.rcp").replaceWithData (c.bytes.getData(), c.bytes.getSize())) << label;

            // A fresh box per case, so its menu lists Broken.
            PresetBox box (manager());
            box.setPrompter (&prompter);
            // Clears the prompts left by the previous case.
            prompter.prompts.clear();

            if (modified)
            {
                set ("DryMix", -50.0f);
                ASSERT_TRUE (runUntil ([&] { return box.getText() == "Default*"; })) << label;
            }

            const auto before = hostBlob();
            const auto shown = box.getText();

            // Picked from the menu as the user does (notified asynchronously).
            box.setSelectedId (idOf (box, "Broken"), juce::sendNotificationAsync);
            // The message appears only after the asynchronous load runs.
            ASSERT_TRUE (runUntil ([&] { return ! prompter.prompts.empty(); })) << label;

            // Exactly one plain message; a refused load asks nothing.
            ASSERT_EQ (prompter.prompts.size(), 1u) << label;
            EXPECT_FALSE (prompter.prompts[0].isQuestion) << label;
            EXPECT_EQ (prompter.prompts[0].title, "Preset not loaded") << label;
            EXPECT_TRUE (prompter.prompts[0].message.contains ("\"Broken\"")) << label;
            EXPECT_TRUE (prompter.prompts[0].message.contains (c.reason)) << label << ": " << prompter.prompts[0].message;
            EXPECT_TRUE (prompter.prompts[0].message.contains ("unchanged")) << label;

            // Nothing changed, and the box shows what is really loaded.
            EXPECT_EQ (hostBlob(), before) << label;
            EXPECT_EQ (box.getText(), shown) << label;
            EXPECT_EQ (currentName(), "Default") << label;
            EXPECT_EQ (isModified(), modified) << label;
            // An unreadable file is not treated as a missing one, so no file chooser opens.
            EXPECT_TRUE (dialog.calls.empty()) << label;

            // The values stay bound to the live tree after the refused load.
            box.setSelectedId (idOf (box, "Fine"), juce::sendNotificationSync);
            // A synchronous selection loads before setSelectedId returns.
            ASSERT_EQ (currentName(), "Fine") << label;
            EXPECT_NEAR (value ("CompKnob"), 0.2, 1.0e-6) << label;
            // The good load adds no message.
            EXPECT_EQ (prompter.prompts.size(), 1u) << label;

            // Back to the starting state, so the next case begins from Default unmodified.
            processor->setStateInformation (initial.getData(), (int) initial.getSize());
        }
    }
}

// A directory ending in .rcp must become a sub-menu and never be loaded, even when asked directly.
TEST_F (PresetBoxState, FolderNamedLikeAPresetIsASubMenuAndNeverLoaded)
{
    ASSERT_TRUE (preset ("Folder.rcp").createDirectory());
    const auto before = hostBlob();
    PresetBox box (manager());
    box.setPrompter (&prompter);

    EXPECT_EQ (describe (*box.getRootMenu()), "Folder.rcp[](off) Default:1");
    // idOf gives 0 when no item has the name.
    EXPECT_EQ (idOf (box, "Folder"), 0);

    // Loading it anyway (a file replaced by a folder after the menu was made).
    EXPECT_TRUE (box.loadPresetFile (preset ("Folder.rcp")).contains ("folder"));
    EXPECT_EQ (hostBlob(), before);
    // Not missing either, so no chooser opens.
    EXPECT_TRUE (dialog.calls.empty());
}

// Picking a preset whose file has vanished opens a chooser; cancelling keeps Default, choosing a
// file loads it.
TEST_F (PresetBoxState, MissingFileAsksForAnother)
{
    const auto replacement = writePreset ("Elsewhere/Other.rcp", { { "CompKnob", 0.2 } });
    writePreset ("Vanishing.rcp");

    // Cancels first, so the Default expectations hold before Other is ever loaded.
    for (const auto& answer : { juce::File(), replacement })
    {
        PresetBox box (manager());
        // Deleted after the box is built, so the menu still lists it.
        ASSERT_TRUE (preset ("Vanishing.rcp").deleteFile());
        dialog.calls.clear();
        dialog.answer = answer;

        // Synchronous, so the chooser has been used once this call returns.
        box.setSelectedId (idOf (box, "Vanishing"), juce::sendNotificationSync);

        ASSERT_EQ (dialog.calls.size(), 1u);
        EXPECT_EQ (dialog.calls[0].title, "Choose preset...");
        EXPECT_EQ (dialog.calls[0].initial, folder());
        EXPECT_EQ (dialog.calls[0].pattern, "*.rcp");
        EXPECT_FALSE (dialog.calls[0].saveMode);

        // An empty File is the cancelled answer.
        const auto picked = answer != juce::File();
        EXPECT_EQ (currentName(), picked ? "Other" : "Default");
        EXPECT_NEAR (value ("CompKnob"), picked ? 0.2 : defaultCompress, 1.0e-6);

        // Restores the file for the next pass.
        writePreset ("Vanishing.rcp");
    }
}

// A host restore while the box is open must rebind the box to the new tree, show its name and keep
// its values.
TEST_F (PresetBoxState, HostRestoreWhileOpenRebindsAndKeepsTheHostValues)
{
    writePreset ("Other.rcp", { { "CompKnob", 0.2 } });

    // A blob as the host keeps it: taken from the processor.
    const auto initial = hostBlob();
    set ("CompKnob", 0.3f);
    state().setProperty (manager().currentPresetId, "Other", nullptr);
    const auto host = hostBlob();
    processor->setStateInformation (initial.getData(), (int) initial.getSize());

    PresetBox box (manager());
    ASSERT_EQ (box.getText(), "Default");

    // The restore replaces the tree the box was watching.
    processor->setStateInformation (host.getData(), (int) host.getSize());
    settle();

    EXPECT_EQ (box.getText(), "Other");
    EXPECT_EQ (box.getSelectedId(), idOf (box, "Other"));
    EXPECT_NEAR (value ("CompKnob"), 0.3, 1.0e-6);   // the file was not reloaded

    set ("DryMix", -50.0f);
    // Changes made after the restore must still be marked.
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Other*"; }));

    // Delete writes through the two values: they must reach the new tree.
    processor->setStateInformation (host.getData(), (int) host.getSize());
    settle();
    // The restore clears the marker, so the delete below is allowed.
    ASSERT_EQ (box.getText(), "Other");
    box.setPrompter (&prompter);
    // Deleting sets the current name and the modified flag; the checks below read them from the
    // restored tree.
    box.deleteAction();
    ASSERT_TRUE (prompter.answer (true));

    EXPECT_FALSE (preset ("Other.rcp").exists());
    EXPECT_EQ (currentName(), "");
    EXPECT_FALSE (isModified());
    EXPECT_EQ (box.getText(), "");
}

//==============================================================================
TEST_F (PresetActions, PreviousAndNextWrap)
{
    // With Default these make the menu A:1 B:2 Default:3.
    writePreset ("A.rcp", { { "CompKnob", 0.1 } });
    writePreset ("B.rcp", { { "CompKnob", 0.2 } });

    struct Case { const char* start; bool next; const char* expected; double compress; };

    // Traced on that menu: from Default (last) next wraps to A; from A (first) previous wraps to
    // Default and next gives B; with no current name next gives the first item and previous the
    // last; from a marked Default it steps as from Default once discarding is confirmed.
    const Case cases[] {
        { "last", true, "A", 0.1 },
        { "first", false, "Default", defaultCompress },
        { "first", true, "B", 0.2 },
        { "nothing", true, "A", 0.1 },
        { "nothing", false, "Default", defaultCompress },
        // From a modified preset: its neighbours, after the user agreed to
        // discard the changes.
        { "modified", true, "A", 0.1 },
        { "modified", false, "B", 0.2 },
    };

    // Each case starts from this state.
    const auto defaults = hostBlob();

    for (const auto& c : cases)
    {
        const juce::String start (c.start);
        // Undoes the previous case's load.
        processor->setStateInformation (defaults.getData(), (int) defaults.getSize());

        PresetBox box (manager());
        box.setPrompter (&prompter);
        prompter.prompts.clear();
        // Guards the ids the cases rely on.
        ASSERT_EQ (describe (*box.getRootMenu()), "A:1 B:2 Default:3");

        if (start == "first")
            box.setSelectedId (1, juce::sendNotificationSync);
        else if (start == "nothing")
            state().setProperty (manager().currentPresetId, "", nullptr);
        else if (start == "modified")
            set ("DryMix", -50.0f);

        // Trivially true except for the modified case, which must wait for the marker.
        ASSERT_TRUE (runUntil ([&] { return start != "modified" || box.getText() == "Default*"; })) << start;
        settle();

        if (c.next)
            box.nextAction();
        else
            box.previousAction();

        const auto label = start + (c.next ? " next" : " previous");

        // Only unsaved changes are asked about.
        EXPECT_EQ (prompter.isAsking(), start == "modified") << label;

        // Only the modified case asks; the question must name the preset about to be loaded.
        if (prompter.isAsking())
        {
            EXPECT_EQ (prompter.prompts.back().title, "Discard changes?") << label;
            EXPECT_EQ (prompter.prompts.back().confirmText, "Discard") << label;
            EXPECT_TRUE (prompter.prompts.back().message.contains ("\"" + juce::String (c.expected) + "\"")) << label;
            prompter.answer (true);
        }
        // Every expected preset sets DryMix to -100, so the -50 of the modified case must be gone
        // as well.
        const auto loaded = [&]
        {
            return currentName() == c.expected && ! isModified()
                && std::abs (value ("DryMix") + 100.0f) < 1.0e-4f
                && std::abs (value ("CompKnob") - (float) c.compress) < 1.0e-6f;
        };

        EXPECT_TRUE (runUntil (loaded)) << label << ": " << currentName() << " " << value ("CompKnob");
        EXPECT_EQ (box.getText(), c.expected) << label;
    }
}

// With no presets listed, next has nothing to move to, so the host state and the shown name stay
// as they were.
TEST_F (PresetActions, NextWithAnEmptyMenuDoesNothing)
{
    ASSERT_TRUE (preset ("Default.rcp").deleteFile());
    PresetBox box (manager());
    const auto before = hostBlob();

    box.nextAction();
    settle();

    EXPECT_EQ (box.getText(), "Default");
    EXPECT_EQ (hostBlob(), before);
}

// A marked preset is not deleted, and not even asked about.
TEST_F (PresetActions, DeleteWhileModifiedDoesNothing)
{
    PresetBox box (manager());
    box.setPrompter (&prompter);
    set ("DryMix", -50.0f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Default*"; }));

    box.deleteAction();
    settle();

    EXPECT_TRUE (prompter.prompts.empty());
    EXPECT_TRUE (preset ("Default.rcp").existsAsFile());
    EXPECT_EQ (box.getText(), "Default*");
    EXPECT_EQ (currentName(), "Default");
    EXPECT_TRUE (isModified());
}

// Deleting the current preset removes its file and item and leaves the box with no name and no
// selection.
TEST_F (PresetActions, DeleteRemovesTheListedPreset)
{
    writePreset ("A.rcp");
    PresetBox box (manager());
    box.setPrompter (&prompter);

    box.deleteAction();
    ASSERT_TRUE (prompter.isAsking());
    // The file goes only once the question is confirmed.
    ASSERT_TRUE (prompter.answer (true));
    settle();

    // Default.rcp was the current preset, so that is what was deleted.
    EXPECT_FALSE (preset ("Default.rcp").exists());
    EXPECT_EQ (describe (*box.getRootMenu()), "A:1");
    EXPECT_EQ (listedFiles(), juce::StringArray ("A.rcp"));
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (currentName(), "");
    EXPECT_FALSE (isModified());
}

// The second name checks that a dotted name keeps its full name in the file and the box.
TEST_F (PresetActions, SaveWritesTheChosenFileAndSelectsIt)
{
    for (const auto& [name, compress] : { std::pair { "Punchy", 0.2f }, std::pair { "two.words", 0.25f } })
    {
        PresetBox box (manager());
        set ("CompKnob", compress);
        // The preset must be marked, so the save has something to clear.
        ASSERT_TRUE (runUntil ([&] { return box.getText().endsWith ("*"); })) << name;

        dialog.calls.clear();
        // The dialog hands back this file as the chosen location.
        dialog.answer = preset (juce::String (name) + ".rcp");
        box.saveAction();

        ASSERT_EQ (dialog.calls.size(), 1u) << name;
        EXPECT_EQ (dialog.calls[0].title, "Choose output file location...");
        EXPECT_EQ (dialog.calls[0].pattern, "*.rcp");
        EXPECT_TRUE (dialog.calls[0].saveMode);

        // The saved tree carries the name taken from the file and a false modified flag.
        const auto tree = readTree (dialog.answer);
        EXPECT_EQ (tree[manager().currentPresetId].toString(), name);
        EXPECT_FALSE ((bool) tree[manager().presetModifiedId]) << name;
        EXPECT_NEAR (storedValue (tree, "CompKnob"), compress, 1.0e-6) << name;

        // The box reacts to the saved name through the tree, so it is checked only after settling.
        settle();
        EXPECT_EQ (currentName(), name);
        EXPECT_FALSE (isModified()) << name;
        EXPECT_EQ (box.getText(), name);
        EXPECT_EQ (box.getSelectedId(), idOf (box, name)) << name;
    }
}

// Each save creates the offered file, so the next call must offer the next free number: New
// Preset, then (2), then (3).
TEST_F (PresetActions, SaveOffersTheNextFreeNewPresetName)
{
    PresetBox box (manager());

    for (const auto* expected : { "New Preset.rcp", "New Preset(2).rcp", "New Preset(3).rcp" })
    {
        dialog.calls.clear();
        dialog.answer = preset (expected);
        box.saveAction();

        ASSERT_EQ (dialog.calls.size(), 1u);
        EXPECT_EQ (dialog.calls[0].initial, preset (expected));
        EXPECT_TRUE (preset (expected).existsAsFile());
    }
}

// An empty answer is a cancelled dialog: no file written, state and marker kept.
TEST_F (PresetActions, CancelledSaveChangesNothing)
{
    PresetBox box (manager());
    set ("DryMix", -50.0f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Default*"; }));
    const auto before = hostBlob();

    dialog.answer = juce::File();
    box.saveAction();
    settle();

    EXPECT_EQ (dialog.calls.size(), 1u);
    // Only the fixture's Default.rcp remains in the folder.
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp"));
    EXPECT_EQ (hostBlob(), before);
    EXPECT_EQ (box.getText(), "Default*");
}

// Delete waits for the answer: refusing keeps the file and state; confirming removes the file and
// item but keeps the settings.
TEST_F (PresetActions, DeleteAsksAndKeepsTheFileUnlessConfirmed)
{
    writePreset ("A.rcp", { { "CompKnob", 0.1 } });
    PresetBox box (manager());
    box.setPrompter (&prompter);
    box.setSelectedId (idOf (box, "A"), juce::sendNotificationSync);
    ASSERT_EQ (currentName(), "A");
    const auto before = hostBlob();

    box.deleteAction();

    // Nothing happens until the user answers.
    ASSERT_TRUE (prompter.isAsking());
    // The question shows the preset's name and its full path.
    EXPECT_EQ (prompter.prompts.back().title, "Delete preset?");
    EXPECT_EQ (prompter.prompts.back().confirmText, "Delete");
    EXPECT_TRUE (prompter.prompts.back().message.contains ("\"A\""));
    EXPECT_TRUE (prompter.prompts.back().message.contains (preset ("A.rcp").getFullPathName()));
    // Letting the loop run proves the delete waits for the answer, not for time.
    settle();
    EXPECT_TRUE (preset ("A.rcp").existsAsFile());

    prompter.answer (false);
    settle();
    EXPECT_TRUE (preset ("A.rcp").existsAsFile());
    EXPECT_EQ (box.getText(), "A");
    EXPECT_EQ (hostBlob(), before);

    box.deleteAction();
    prompter.answer (true);
    // No settle: confirming deletes within the answer callback.
    EXPECT_FALSE (preset ("A.rcp").exists());
    EXPECT_EQ (describe (*box.getRootMenu()), "Default:1");
    // The current name is cleared because its file no longer exists.
    EXPECT_EQ (currentName(), "");
    // The settings themselves stay as they were.
    EXPECT_NEAR (value ("CompKnob"), 0.1, 1.0e-6);
}

// Without a prompter no confirmation can be asked, so nothing is deleted.
TEST_F (PresetActions, DeleteWithNobodyToAskDeletesNothing)
{
    PresetBox box (manager());
    box.deleteAction();
    settle();
    EXPECT_TRUE (preset ("Default.rcp").existsAsFile());
}

// The question outlives the box; its answer must then do nothing.
TEST_F (PresetActions, AnswerArrivingAfterTheBoxIsGoneDoesNothing)
{
    auto box = std::make_unique<PresetBox> (manager());
    box->setPrompter (&prompter);
    box->deleteAction();
    ASSERT_TRUE (prompter.isAsking());
    // Destroys the box while the prompter still holds its callback.
    box.reset();

    prompter.answer (true);
    EXPECT_TRUE (preset ("Default.rcp").existsAsFile());
}

// Stepping away from a marked preset asks first; refusing keeps every edit, and an unmarked preset
// steps without asking.
TEST_F (PresetActions, SteppingAwayFromChangesIsAskedAndCancelKeepsThem)
{
    writePreset ("A.rcp", { { "CompKnob", 0.1 } });
    writePreset ("B.rcp", { { "CompKnob", 0.2 } });
    PresetBox box (manager());
    box.setPrompter (&prompter);

    box.setSelectedId (idOf (box, "A"), juce::sendNotificationSync);
    set ("DryMix", -30.0f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "A*"; }));
    // Kept to compare after each refused step.
    const auto work = hostBlob();

    for (const auto next : { true, false })
    {
        prompter.prompts.clear();

        if (next)
            box.nextAction();
        else
            box.previousAction();

        ASSERT_TRUE (prompter.isAsking());
        EXPECT_TRUE (prompter.prompts.back().message.contains ("\"A\""));
        // On A:1 B:2 Default:3, next from A is B and previous wraps to Default.
        EXPECT_TRUE (prompter.prompts.back().message.contains (next ? "\"B\"" : "\"Default\""));
        prompter.answer (false);
        settle();

        EXPECT_EQ (hostBlob(), work);
        EXPECT_EQ (box.getText(), "A*");
        EXPECT_TRUE (isModified());
        EXPECT_NEAR (value ("DryMix"), -30.0, 1.0e-4);
    }

    // Not modified: no question, straight to the neighbour.
    box.setSelectedId (idOf (box, "A"), juce::sendNotificationSync);
    ASSERT_FALSE (isModified());
    prompter.prompts.clear();
    box.nextAction();
    EXPECT_FALSE (prompter.isAsking());
    ASSERT_TRUE (runUntil ([&] { return currentName() == "B"; }));
    EXPECT_NEAR (value ("CompKnob"), 0.2, 1.0e-6);
    EXPECT_TRUE (prompter.prompts.empty());
}

// Edits with no current preset are still unsaved, so stepping asks with its own wording.
TEST_F (PresetActions, UnsavedSettingsWithoutAPresetAreAskedAboutToo)
{
    writePreset ("A.rcp", { { "CompKnob", 0.1 } });
    PresetBox box (manager());
    box.setPrompter (&prompter);

    // No current name, so the box shows just "*" once the change arrives.
    state().setProperty (manager().currentPresetId, "", nullptr);
    set ("DryMix", -30.0f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "*"; }));

    box.nextAction();
    ASSERT_TRUE (prompter.isAsking());
    EXPECT_TRUE (prompter.prompts.back().message.contains ("not saved in any preset"));
    prompter.answer (true);
    ASSERT_TRUE (runUntil ([&] { return currentName() == "A"; }));
    EXPECT_EQ (box.getText(), "A");
}

// The typed name gets .rcp only when it lacks that extension in any case: two.words gets it,
// Upper.RCP keeps its own, and Sub/Loud is saved inside Sub.
TEST_F (PresetActions, SaveAddsTheExtensionWhenTheNameLacksIt)
{
    for (const auto& [typed, file, compress] : { std::tuple { "Punchy Drums", "Punchy Drums.rcp", 0.2f },
                                                 std::tuple { "two.words", "two.words.rcp", 0.25f },
                                                 std::tuple { "Sub/Loud", "Sub/Loud.rcp", 0.3f },
                                                 std::tuple { "Upper.RCP", "Upper.RCP", 0.15f } })
    {
        // The name the box and tree must show after the save.
        const juce::String name = juce::File (preset (file)).getFileNameWithoutExtension();
        // The Sub case needs the folder to exist before saving into it.
        preset ("Sub").createDirectory();
        PresetBox box (manager());
        box.setPrompter (&prompter);
        set ("CompKnob", compress);
        ASSERT_TRUE (runUntil ([&] { return box.getText().endsWith ("*"); })) << typed;

        dialog.answer = preset (typed);
        box.saveAction();

        EXPECT_TRUE (preset (file).existsAsFile()) << typed;
        // When the typed name differs from the file, no file of the typed name may be left behind.
        EXPECT_FALSE (juce::String (typed) != file && preset (typed).exists()) << typed;
        // A new file is written without any question.
        EXPECT_TRUE (prompter.prompts.empty()) << typed;

        // Listed, shown and loadable: the round trip gives the saved values.
        ASSERT_TRUE (runUntil ([&] { return box.getText() == name; })) << typed;
        EXPECT_NE (idOf (box, name), 0) << typed;
        EXPECT_EQ (currentName(), name);

        // Changes CompKnob and reloads, to show the saved file gives back the saved value.
        set ("CompKnob", 0.01f);
        ASSERT_TRUE (runUntil ([&] { return box.getText().endsWith ("*"); })) << typed;
        box.setSelectedId (idOf (box, name), juce::sendNotificationSync);
        EXPECT_NEAR (value ("CompKnob"), compress, 1.0e-6) << typed;
        EXPECT_EQ (box.getText(), name) << typed;

        // After a restart of the plug-in it is still there.
        PresetBox later (manager());
        // A new box rereads the folder, so the saved preset must be listed there too.
        EXPECT_NE (idOf (later, name), 0) << typed;
    }
}

// When adding the extension lands on an existing preset, the save asks first; refusing leaves the
// old file, confirming replaces it.
TEST_F (PresetActions, ExtensionAddedOverAnExistingPresetAsksFirst)
{
    writePreset ("Punchy.rcp", { { "CompKnob", 0.1 } });
    juce::MemoryBlock old;
    preset ("Punchy.rcp").loadFileAsData (old);

    PresetBox box (manager());
    box.setPrompter (&prompter);
    set ("CompKnob", 0.3f);
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Default*"; }));

    // Refuses first, so the old contents and Default name can still be checked before the
    // replacement.
    for (const auto confirmed : { false, true })
    {
        dialog.answer = preset ("Punchy");
        box.saveAction();

        ASSERT_TRUE (prompter.isAsking());
        EXPECT_EQ (prompter.prompts.back().title, "Replace preset?");
        EXPECT_TRUE (prompter.prompts.back().message.contains ("Punchy.rcp"));

        juce::MemoryBlock onDisk;
        preset ("Punchy.rcp").loadFileAsData (onDisk);
        // Nothing is written while the question is open.
        EXPECT_EQ (onDisk, old);

        prompter.answer (confirmed);
        settle();

        // The extensionless name typed is never created as a file.
        EXPECT_FALSE (preset ("Punchy").exists());
        EXPECT_NEAR (storedValue (readTree (preset ("Punchy.rcp")), "CompKnob"), confirmed ? 0.3 : 0.1, 1.0e-6);
        EXPECT_EQ (currentName(), confirmed ? "Punchy" : "Default");
    }
}

// A directory where the file would go gives a message, not a question, and the directory and state
// stay.
TEST_F (PresetActions, SaveOntoAFolderIsRefusedWithAMessage)
{
    ASSERT_TRUE (preset ("Taken.rcp").createDirectory());
    PresetBox box (manager());
    box.setPrompter (&prompter);
    const auto before = hostBlob();

    dialog.answer = preset ("Taken");
    box.saveAction();

    EXPECT_FALSE (prompter.isAsking());
    ASSERT_EQ (prompter.prompts.size(), 1u);
    EXPECT_EQ (prompter.prompts.back().title, "Preset not saved");
    EXPECT_TRUE (preset ("Taken.rcp").isDirectory());
    EXPECT_EQ (hostBlob(), before);
}

// Dismissing the chooser for a vanished preset leaves the shown name, current name and values on
// what is loaded, with no message.
TEST_F (PresetActions, MissingFileWithTheDialogDismissedShowsWhatIsLoaded)
{
    writePreset ("Vanishing.rcp", { { "CompKnob", 0.3 } });
    PresetBox box (manager());
    box.setPrompter (&prompter);
    ASSERT_TRUE (preset ("Vanishing.rcp").deleteFile());

    dialog.answer = juce::File();
    box.setSelectedId (idOf (box, "Vanishing"), juce::sendNotificationAsync);
    // Asynchronous pick: waits until the chooser has been used.
    ASSERT_TRUE (runUntil ([&] { return ! dialog.calls.empty(); }));
    settle();

    EXPECT_EQ (box.getText(), "Default");
    EXPECT_EQ (currentName(), "Default");
    EXPECT_NEAR (value ("CompKnob"), defaultCompress, 1.0e-6);
    EXPECT_TRUE (prompter.prompts.empty());
}
