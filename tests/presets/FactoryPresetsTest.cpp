/*
 * Tests how the embedded factory presets are installed into a Factory subfolder of the preset
 * folder and how the preset box treats them. FactoryPresets::install writes the files and a
 * version record; the record lets later installs tell deleted, edited and user-made files from
 * ones they may replace. PresetFixture supplies the folder, the manager, a scripted prompter and
 * save dialog, and settle or runUntil to let asynchronous work finish. Most tests install first,
 * then build a PresetBox over the manager and drive it by selection, delete, save or next and
 * previous actions.
 */
#include "PresetFixture.h"

#include "ScopedFileSizeLimit.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace
{
    using FactoryPresetsTest = PresetFixture;

    // Passed to install in most tests; only the processor-start test checks the record against the
    // plug-in's own version string.
    const juce::String version { "1.0.0" };

    // One row per factory preset with the parameter values it must load. The vector's order must
    // match getEmbedded, which the first test asserts by name, and it also fixes the expected menu
    // order.
    struct Expected
    {
        const char* name;
        double compress, output, dryMix, inputAdj, outputAdj, boost, character;
    };

    // The shipped settings (tools/presets/measure_presets.py, PRESETS), in
    // menu order. Boost 0 engages the low shelf; character 1 is Punchy.
    const std::vector<Expected> shipped {
        { "Bass Weight",    0.1076,   8.5, -100.0,  0.0,  0.0, 0.0, 1.0 },
        { "Drum Bus",       0.0956,  -0.6,   -8.0,  4.0,  0.0, 1.0, 0.0 },
        { "Gentle",         0.1062,   6.0, -100.0,  0.0,  0.0, 1.0, 0.0 },
        { "Mix Glue",       0.0771,   7.6, -100.0,  0.0,  0.0, 1.0, 0.0 },
        { "Parallel Crush", 0.3500, -11.0,    0.0, 12.0,  0.1, 1.0, 1.0 },
        { "Vocal Leveller", 0.1462,   3.4, -100.0,  6.0,  0.0, 1.0, 0.0 },
        { "Voice-over",     0.1422,   2.5, -100.0, 10.0,  0.0, 1.0, 1.0 },
    };

    // Bytes as a vector: JUCE's MemoryBlock comparison hands memcmp a null
    // pointer for an empty block (a folder reads as none), which UBSan reports.
    std::vector<char> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const char*> (block.getData());
        return { data, data + block.getSize() };
    }

    // The load result is not checked, so the comparisons rely on a folder or a missing file giving
    // no bytes.
    std::vector<char> bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return bytesOf (block);
    }

    /** The menu, as PresetFixture::describe gives it, for these user presets. */
    juce::String expectedMenu (const juce::StringArray& userPresets)
    {
        // Ids run from 1 through the user presets and continue through the factory ones. For {
        // "Default" } this gives "Default:1 | Factory[Bass Weight:2 Drum Bus:3 ... Voice-over:8]".
        juce::StringArray parts, factoryItems;
        int id = 1;

        for (const auto& name : userPresets)
            parts.add (name + ":" + juce::String (id++));

        for (const auto& e : shipped)
            factoryItems.add (juce::String (e.name) + ":" + juce::String (id++));

        // A separator and then the Factory submenu follow the user presets, matching describe's
        // format.
        parts.add ("|");
        parts.add ("Factory[" + factoryItems.joinIntoString (" ") + "]");
        return parts.joinIntoString (" ");
    }
}

TEST_F (FactoryPresetsTest, ShipsTheSetAndEachLoadsWithItsValues)
{
    const auto embedded = FactoryPresets::getEmbedded();
    ASSERT_EQ (embedded.size(), shipped.size());

    // Only Default.rcp exists in the fixture folder beforehand, so the menu holds Default plus the
    // full Factory section.
    FactoryPresets::install (folder(), embedded, version);
    PresetBox box (manager());
    box.setPrompter (&prompter);
    EXPECT_EQ (describe (*box.getRootMenu()), expectedMenu ({ "Default" }));

    for (size_t i = 0; i < shipped.size(); ++i)
    {
        const auto& e = shipped[i];
        const auto file = preset (juce::String ("Factory/") + e.name + ".rcp");
        ASSERT_EQ (embedded[i].name, e.name);
        // Each installed file must be byte-for-byte the embedded data, not a re-encoded copy.
        EXPECT_EQ (bytesOf (file), bytesOf (embedded[i].data)) << e.name;

        // Selecting with a synchronous notification starts the load at once, and settle lets it
        // complete before anything is checked.
        box.setSelectedId (idOf (box, e.name), juce::sendNotificationSync);
        settle();

        // No prompt is expected, because nothing was modified before switching presets.
        EXPECT_TRUE (prompter.prompts.empty()) << e.name;
        EXPECT_EQ (currentName(), e.name);
        EXPECT_FALSE (isModified()) << e.name;
        EXPECT_EQ (box.getText(), e.name);

        const std::pair<const char*, double> values[] { { "CompKnob", e.compress }, { "OutKnob", e.output },
                                                        { "DryMix", e.dryMix }, { "InputKnob", e.inputAdj },
                                                        { "OutputKnob", e.outputAdj }, { "boostButton", e.boost },
                                                        { "character", e.character } };

        // A tolerance of 1e-4 allows for parameter rounding; e.g. Bass Weight must load CompKnob
        // within 1e-4 of 0.1076.
        for (const auto& [id, v] : values)
            EXPECT_NEAR (value (id), v, 1.0e-4) << e.name << " " << id;
    }
}

TEST_F (FactoryPresetsTest, ProcessorStartInstallsThemIntoTheFactoryFolder)
{
    ASSERT_FALSE (preset ("Factory").exists());

    // Constructing the processor inside this scope is what performs the install; nothing calls
    // install directly.
    const ScopedFactoryInstall installing (true);
    LarkspanAudioProcessor laterStart;

    juce::StringArray expected { "Default.rcp", "Factory", "Factory/.installed-version" };

    for (const auto& e : shipped)
        expected.add (juce::String ("Factory/") + e.name + ".rcp");

    // folderContent is compared as one sorted, case-sensitive list of paths relative to the
    // folder.
    expected.sort (false);
    EXPECT_EQ (folderContent(), expected);
    juce::StringArray record;
    record.addLines (FactoryPresets::getInstalledVersionFile (folder()).loadFileAsString().trim());
    EXPECT_EQ (record[0], JucePlugin_VersionString);
    // The record holds the version on its first line and one line per installed preset: 1 + 7 = 8
    // lines.
    EXPECT_EQ (record.size(), 1 + (int) shipped.size());
}

TEST_F (FactoryPresetsTest, NeverTouchesWhatIsInTheWay)
{
    struct Case
    {
        const char* label;
        std::function<void()> arrange;
        const char* taken;   // the path in the way, left exactly as it was
    };

    // A valid preset blob under a factory name, so a user's file in the way cannot be told from a
    // shipped one by its name.
    const auto userBlob = makeBlob ("Drum Bus", { { "CompKnob", 0.33 } });

    const std::vector<Case> cases {
        { "a user's file of a factory name",
          [&] { preset ("Factory").createDirectory();
                preset ("Factory/Drum Bus.rcp").replaceWithData (userBlob.getData(), userBlob.getSize()); },
          "Factory/Drum Bus.rcp" },
        { "a folder of a factory name",
          [&] { preset ("Factory/Gentle.rcp").createDirectory(); },
          "Factory/Gentle.rcp" },
        { "a file where the Factory folder goes",
          [&] { preset ("Factory").replaceWithData (userBlob.getData(), userBlob.getSize()); },
          "Factory" },
    };

    // Each case rebuilds the folder from nothing, so one arrangement cannot leak into the next.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder().deleteRecursively());
        ASSERT_TRUE (folder().createDirectory());
        writePreset ("Default.rcp");
        writePreset ("Mine.rcp", { { "CompKnob", 0.2 } });
        c.arrange();

        const auto taken = preset (c.taken);
        const bool wasFolder = taken.isDirectory();
        // A folder reads as no bytes, so its "before" is an empty vector and the later byte
        // comparison still holds.
        const auto before = wasFolder ? std::vector<char>() : bytesOf (taken);

        FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);

        EXPECT_EQ (taken.isDirectory(), wasFolder) << c.label;
        // Both the kind of entry and its bytes must be exactly as they were before the install.
        EXPECT_EQ (bytesOf (taken), before) << c.label;

        // Every other factory name is installed where a Factory folder can be.
        for (const auto& e : shipped)
        {
            const auto file = preset (juce::String ("Factory/") + e.name + ".rcp");

            // When Factory itself is a file, no factory preset can be written, so this loop checks
            // nothing for that case.
            if (file != taken && ! preset ("Factory").existsAsFile())
            {
                EXPECT_TRUE (file.existsAsFile()) << c.label << ": " << e.name;
            }
        }

        // The user's presets still load.
        PresetBox box (manager());
        box.setPrompter (&prompter);
        // Loading a user preset afterwards shows the install left the manager able to read the
        // folder.
        box.setSelectedId (idOf (box, "Mine"), juce::sendNotificationSync);
        settle();
        EXPECT_EQ (currentName(), "Mine") << c.label;
        EXPECT_NEAR (value ("CompKnob"), 0.2, 1.0e-6) << c.label;
        EXPECT_TRUE (prompter.prompts.empty()) << c.label;
    }
}

TEST_F (FactoryPresetsTest, FailedWritesLeaveNothingAndAreRetriedAtTheNextStart)
{
    {
        // Smaller than any preset: every write fails part-way, as on a full disk.
        const ScopedFileSizeLimit limit (100);
        // The limit holds only inside this block, so the second install below runs without it.
        FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);
    }

    // No half-written preset, and the set is not recorded as installed.
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp", "Factory"));

    FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);

    for (const auto& e : shipped)
        EXPECT_TRUE (preset (juce::String ("Factory/") + e.name + ".rcp").existsAsFile()) << e.name;
}

TEST_F (FactoryPresetsTest, ReadOnlyFolderIsSilentlyLeftAsItIs)
{
    // A process running as root can write into read-only folders, so the refusal cannot be
    // observed there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; FailedWritesLeaveNothing covers failing writes";

    ASSERT_TRUE (folder().setReadOnly (true));
    FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);
    // Write permission is given back straight after the install, before the checks.
    ASSERT_TRUE (folder().setReadOnly (false));

    // Not even the Factory folder is created, and the failure raises no prompt or exception that
    // ends the test.
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp"));
}

TEST_F (FactoryPresetsTest, DeletedPresetStaysDeletedUntilANewVersion)
{
    const auto embedded = FactoryPresets::getEmbedded();
    FactoryPresets::install (folder(), embedded, version);

    const auto gentle = preset ("Factory/Gentle.rcp");
    const auto drumBus = preset ("Factory/Drum Bus.rcp");
    const auto edited = makeBlob ("Drum Bus", { { "CompKnob", 0.31 } });
    ASSERT_TRUE (gentle.deleteFile());
    ASSERT_TRUE (drumBus.replaceWithData (edited.getData(), edited.getSize()));

    // Same version: the deleted Gentle is not brought back, since the record shows it was
    // installed before.
    FactoryPresets::install (folder(), embedded, version);
    EXPECT_FALSE (gentle.exists());

    // A new version restores the deleted file but keeps the user's edited Drum Bus as it is.
    FactoryPresets::install (folder(), embedded, "1.1.0");
    EXPECT_TRUE (gentle.existsAsFile());
    EXPECT_EQ (bytesOf (drumBus), bytesOf (edited));
}

TEST_F (FactoryPresetsTest, NewVersionUpdatesOnlyUneditedEarlierFactoryFiles)
{
    // Every set shipped before installs recorded their files, as it lies on
    // disk after such an install: record "0.1.0", no fingerprints.
    const auto earlierSets = juce::File (PLUMTIDE_SOURCE_DIR).getChildFile ("tests/presets/earlier-factory");
    const auto embedded = FactoryPresets::getEmbedded();

    for (int set = 1; set <= 3; ++set)
    {
        const auto label = "earlier set " + juce::String (set);
        ASSERT_TRUE (folder().deleteRecursively());
        ASSERT_TRUE (preset ("Factory").createDirectory());
        // The old-form record has only a version line, with no per-file lines, so install must
        // recognise earlier factory files by their content.
        ASSERT_TRUE (FactoryPresets::getInstalledVersionFile (folder()).replaceWithText ("0.1.0\n"));

        const auto files = earlierSets.getChildFile ("set" + juce::String (set))
                               .findChildFiles (juce::File::findFiles, false, "*.rcp");
        ASSERT_EQ (files.size(), (int) shipped.size()) << label;

        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            // The preset's name comes from the Current_Selected_Preset property inside the data,
            // not from the file name.
            const auto name = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize())["Current_Selected_Preset"].toString();
            ASSERT_TRUE (preset ("Factory/" + name + ".rcp").replaceWithData (bytes.getData(), bytes.getSize())) << name;
        }

        // One the user edited (a single value changed), one the user made.
        const auto edited = preset ("Factory/Mix Glue.rcp");
        auto tree = readTree (edited);
        // Only CompKnob's value changes, so the file differs from every earlier shipped version in
        // a single value.
        tree.getChildWithProperty ("id", "CompKnob").setProperty ("value", 0.2, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        ASSERT_TRUE (edited.replaceWithData (out.getData(), out.getDataSize()));
        const auto editedBytes = bytesOf (edited);
        // A user preset saved over Gentle's path with settings of its own.
        const auto own = makeBlob ("Gentle", { { "CompKnob", 0.3 } });
        ASSERT_TRUE (preset ("Factory/Gentle.rcp").replaceWithData (own.getData(), own.getSize()));

        FactoryPresets::install (folder(), embedded, version);

        for (const auto& p : embedded)
        {
            const auto file = preset ("Factory/" + p.name + ".rcp");

            // The edited Mix Glue and the user's Gentle are kept; every other file is replaced
            // with the current embedded data.
            if (p.name == "Mix Glue")
                EXPECT_EQ (bytesOf (file), editedBytes) << label;
            else if (p.name == "Gentle")
                EXPECT_EQ (bytesOf (file), bytesOf (own)) << label;
            else
                EXPECT_EQ (bytesOf (file), bytesOf (p.data)) << label << ": " << p.name;
        }

        // Recorded as done; nothing of the user's is listed as ours.
        const auto record = FactoryPresets::getInstalledVersionFile (folder()).loadFileAsString();
        EXPECT_TRUE (record.startsWith (version + "\n")) << label;
        // Lines for installed files end in a space and the preset's name; the kept files must not
        // appear, so a later version will not replace them.
        EXPECT_TRUE (record.contains (" Drum Bus\n")) << record;
        EXPECT_FALSE (record.contains (" Mix Glue")) << record;
        EXPECT_FALSE (record.contains (" Gentle")) << record;
    }
}

TEST_F (FactoryPresetsTest, LaterVersionsUpdateWhatTheRecordListsAsTheirs)
{
    // Two sets of the same names with different settings, as versions that
    // re-tune their presets ship them.
    const auto setWith = [this] (double compress)
    {
        // The three presets are always in this order, so index 0 is Gentle and index 2 is Mix Glue
        // below.
        std::vector<FactoryPresets::Preset> set;

        for (const char* name : { "Gentle", "Drum Bus", "Mix Glue" })
            set.push_back ({ name, makeBlob (name, { { "CompKnob", compress } }) });

        return set;
    };

    struct Case
    {
        const char* label;
        const char* record;   // replaces the record between the installs; null keeps it
        bool updated;         // whether the untouched files get the second set
    };

    const std::vector<Case> cases {
        { "the record as written", nullptr, true },
        { "a record of an older form", "0.9.0\n", false },
        { "damaged lines", "1.0.0x\nnot a line\n12 zz Gentle\n\n", false },
        { "an empty record", "", false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder().deleteRecursively());
        ASSERT_TRUE (folder().createDirectory());

        const auto first = setWith (0.1), second = setWith (0.3);
        FactoryPresets::install (folder(), first, "1.0.0");

        const auto edited = makeBlob ("Drum Bus", { { "CompKnob", 0.25 } });
        ASSERT_TRUE (preset ("Factory/Drum Bus.rcp").replaceWithData (edited.getData(), edited.getSize()));
        // Mix Glue is deleted and Drum Bus edited, so each case covers an untouched, an edited and
        // a missing file.
        ASSERT_TRUE (preset ("Factory/Mix Glue.rcp").deleteFile());

        // A null record keeps the one written by the first install; any other text replaces it.
        if (c.record != nullptr)
        {
            ASSERT_TRUE (FactoryPresets::getInstalledVersionFile (folder()).replaceWithText (c.record));
        }

        FactoryPresets::install (folder(), second, "1.1.0");

        // Gentle gets the second set only when the record is intact; an older-form, damaged or
        // empty record leaves it as the first set wrote it.
        EXPECT_EQ (bytesOf (preset ("Factory/Gentle.rcp")), bytesOf ((c.updated ? second : first)[0].data)) << c.label;
        // The edited Drum Bus is kept whatever the record says.
        EXPECT_EQ (bytesOf (preset ("Factory/Drum Bus.rcp")), bytesOf (edited)) << c.label;
        // The deleted Mix Glue comes back from the second set in every case, since the version
        // changed.
        EXPECT_EQ (bytesOf (preset ("Factory/Mix Glue.rcp")), bytesOf (second[2].data)) << c.label;
        // Whatever the record held before, the new install rewrites it, starting with the new
        // version.
        EXPECT_TRUE (FactoryPresets::getInstalledVersionFile (folder()).loadFileAsString().startsWith ("1.1.0\n")) << c.label;
    }
}

TEST_F (FactoryPresetsTest, DeleteAsksWithANoteAndTheMenuDropsTheSectionWhenEmpty)
{
    FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);
    PresetBox box (manager());
    box.setPrompter (&prompter);

    for (const auto& e : shipped)
    {
        box.setSelectedId (idOf (box, e.name), juce::sendNotificationSync);
        settle();
        ASSERT_EQ (currentName(), e.name);

        // Delete asks first, and only the yes answer removes the file.
        box.deleteAction();
        ASSERT_TRUE (prompter.isAsking()) << e.name;
        // Factory presets get a note in the question that the user's own presets do not get.
        EXPECT_TRUE (prompter.prompts.back().message.contains ("factory preset")) << e.name;
        ASSERT_TRUE (prompter.answer (true));
        settle();

        EXPECT_FALSE (preset (juce::String ("Factory/") + e.name + ".rcp").exists()) << e.name;
    }

    // After the last factory file is deleted, the menu drops the separator and the Factory submenu
    // entirely.
    EXPECT_EQ (describe (*box.getRootMenu()), "Default:1");

    // The user's own preset still asks without the note.
    box.setSelectedId (idOf (box, "Default"), juce::sendNotificationSync);
    settle();
    box.deleteAction();
    ASSERT_TRUE (prompter.isAsking());
    EXPECT_FALSE (prompter.prompts.back().message.contains ("factory preset"));
    // Answering no leaves Default in place.
    prompter.answer (false);
}

TEST_F (FactoryPresetsTest, SavingFactorySettingsOffersANewUserPresetAndNeverWritesOverOne)
{
    FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);
    const auto drumBus = preset ("Factory/Drum Bus.rcp");
    const auto shippedBytes = bytesOf (drumBus);

    PresetBox box (manager());
    box.setPrompter (&prompter);
    box.setSelectedId (idOf (box, "Drum Bus"), juce::sendNotificationSync);
    settle();
    set ("InputKnob", 2.0f);
    // The box shows a trailing asterisk once the loaded preset's values have been changed.
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Drum Bus*"; }));

    // Straight into the factory folder, by the dialog or by the box's manager: refused.
    for (const auto& target : { drumBus, preset ("Factory/Drum Bus"), preset ("Factory/Other.rcp") })
    {
        dialog.calls.clear();
        prompter.prompts.clear();
        dialog.answer = target;
        box.saveAction();
        settle();

        ASSERT_EQ (dialog.calls.size(), 1u);
        // The dialog always suggests "My <name>.rcp" in the user folder, not a path in Factory.
        EXPECT_EQ (dialog.calls[0].initial, preset ("My Drum Bus.rcp"));
        ASSERT_EQ (prompter.prompts.size(), 1u) << target.getFullPathName();
        EXPECT_EQ (prompter.prompts[0].title, "Preset not saved");
        // The manager's own save path refuses the same targets, so the refusal does not rest on
        // the box alone.
        EXPECT_FALSE (manager().savePresetInternal (nullptr, target)) << target.getFullPathName();
        EXPECT_EQ (bytesOf (drumBus), shippedBytes);
        EXPECT_FALSE (preset ("Factory/Other.rcp").exists());
        // After a refusal the preset stays loaded and marked modified.
        EXPECT_EQ (box.getText(), "Drum Bus*");
    }

    // Answering with the dialog's own suggestion saves a new user preset.
    dialog.answer = dialog.calls[0].initial;
    box.saveAction();
    settle();

    EXPECT_EQ (currentName(), "My Drum Bus");
    EXPECT_FALSE (isModified());
    EXPECT_NEAR (storedValue (readTree (preset ("My Drum Bus.rcp")), "InputKnob"), 2.0, 1.0e-6);
    EXPECT_EQ (bytesOf (drumBus), shippedBytes);
    // The new user preset is listed before the separator, ahead of the Factory section.
    EXPECT_EQ (describe (*box.getRootMenu()), expectedMenu ({ "Default", "My Drum Bus" }));
}

TEST_F (FactoryPresetsTest, PreviousAndNextStepThroughTheFactorySection)
{
    FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);
    PresetBox box (manager());
    settle();
    ASSERT_EQ (currentName(), "Default");

    box.nextAction();
    // Next from the last user preset moves into the Factory section at its first item.
    ASSERT_TRUE (runUntil ([&] { return currentName() == shipped.front().name; }));

    box.previousAction();
    ASSERT_TRUE (runUntil ([&] { return currentName() == "Default"; }));

    box.previousAction();
    // Previous from the first user preset wraps round to the last factory preset, and its values
    // load.
    ASSERT_TRUE (runUntil ([&] { return currentName() == shipped.back().name; }));
    EXPECT_NEAR (value ("CompKnob"), shipped.back().compress, 1.0e-4);
}

TEST_F (FactoryPresetsTest, UserPresetOfAFactoryNameIsNeverTakenForIt)
{
    FactoryPresets::install (folder(), FactoryPresets::getEmbedded(), version);
    writePreset ("Gentle.rcp", { { "CompKnob", 0.3 } });
    const auto factory = preset ("Factory/Gentle.rcp");
    const auto factoryCompress = std::find_if (shipped.begin(), shipped.end(),
                                               [] (const Expected& e) { return juce::String (e.name) == "Gentle"; })->compress;

    PresetBox box (manager());
    box.setPrompter (&prompter);
    const auto factoryId = box.getItemId (manager().presetFiles.indexOf (factory));
    // idOf finds the first item of that name, which is the user's, so the factory item is found by
    // its file's index instead.
    ASSERT_NE (factoryId, idOf (box, "Gentle"));   // the user's comes first in the menu

    box.setSelectedId (factoryId, juce::sendNotificationSync);
    settle();
    ASSERT_NEAR (value ("CompKnob"), factoryCompress, 1.0e-4);

    // A rescan (the menu opening, a preset saved) keeps the factory one
    // selected and loaded, and Delete names its file.
    box.refreshMenu();
    settle();
    // A rescan must keep the selection on the same file, not on the first item with that name.
    EXPECT_EQ (box.getSelectedId(), factoryId);
    EXPECT_NEAR (value ("CompKnob"), factoryCompress, 1.0e-4);

    box.deleteAction();
    ASSERT_TRUE (prompter.isAsking());
    // The delete question names the factory file's full path, so the user's Gentle.rcp cannot be
    // mistaken for it.
    EXPECT_TRUE (prompter.prompts.back().message.contains (factory.getFullPathName())) << prompter.prompts.back().message;
    prompter.answer (false);

    // Modified, Next steps on from the factory one, not from the user's.
    set ("DryMix", -50.0f);
    // Once the preset is modified, Next asks before leaving it, and the question names the next
    // item after the factory Gentle.
    ASSERT_TRUE (runUntil ([&] { return box.getText() == "Gentle*"; }));
    box.nextAction();
    ASSERT_TRUE (prompter.isAsking());
    EXPECT_TRUE (prompter.prompts.back().message.contains ("\"Mix Glue\"")) << prompter.prompts.back().message;
    prompter.answer (false);
}
