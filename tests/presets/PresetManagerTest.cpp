/*
 * Tests the preset manager's file handling through PresetFixture, which starts a processor in a
 * temporary HOME with the factory install turned off and file dialogs answered by the test. The
 * cases cover creating the folder and Default.rcp at first start, leaving an existing Default
 * alone on later starts, and saving with pending parameter changes. They also check that a file is
 * replaced whole, that a write cut short by a file size limit leaves the old file and the state
 * untouched, that a save into a missing folder fails, that the extension is appended, and what
 * happens when a dialog answer lacks the extension.
 */
#include "PresetFixture.h"

#include "ScopedFileSizeLimit.h"

namespace
{
    using PresetManager = PresetFixture;
}

TEST_F (PresetManager, FirstStartCreatesTheFolderAndTheDefaultPreset)
{
    EXPECT_EQ (folder(), home.getDocuments().getChildFile ("Quorvath/Presets/Plumtide"));
    ASSERT_TRUE (folder().isDirectory());
    // Only Default.rcp is present, because the fixture turns the factory install off.
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp"));

    const auto tree = readTree (preset ("Default.rcp"));
    ASSERT_TRUE (tree.hasType ("Plumtide"));
    EXPECT_EQ (tree[manager().currentPresetId].toString(), "Default");
    EXPECT_FALSE ((bool) tree[manager().presetModifiedId]);
    EXPECT_NEAR (storedValue (tree, "CompKnob"), defaultCompress, 1.0e-6);
    EXPECT_NEAR (storedValue (tree, "DryMix"), -100.0, 1.0e-6);

    EXPECT_EQ (currentName(), "Default");
    EXPECT_FALSE (isModified());
    // Starting the processor opens no file dialog.
    EXPECT_TRUE (dialog.calls.empty());
}

TEST_F (PresetManager, LaterStartsLeaveAnExistingDefaultAlone)
{
    // A Default blob whose CompKnob differs from the default, so that a rewrite at start would
    // change its bytes.
    const auto custom = makeBlob ("Default", { { "CompKnob", 0.3 } });
    ASSERT_TRUE (preset ("Default.rcp").replaceWithData (custom.getData(), custom.getSize()));

    // A second processor started in the same HOME plays the part of a later start.
    LarkspanAudioProcessor laterStart;

    juce::MemoryBlock onDisk;
    preset ("Default.rcp").loadFileAsData (onDisk);
    EXPECT_EQ (onDisk, custom);
}

TEST_F (PresetManager, FolderNamedDefaultIsNeitherReplacedNorRemoved)
{
    ASSERT_TRUE (preset ("Default.rcp").deleteFile());
    // A directory now occupies the default preset's name.
    ASSERT_TRUE (preset ("Default.rcp").createDirectory());

    LarkspanAudioProcessor laterStart;

    EXPECT_TRUE (preset ("Default.rcp").isDirectory());
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp"));
    // The new processor still reports Default as current, even though no file by that name could
    // be written.
    EXPECT_EQ (laterStart.valueTreeState->state[manager().currentPresetId].toString(), "Default");
}

TEST_F (PresetManager, SavingFlushesPendingChangesBeforeMarkingUnmodified)
{
    // The box marks the preset modified as soon as the change reaches the tree.
    PresetBox box (manager());
    set ("InputKnob", 4.5f);   // not yet flushed into the state tree

    // The box's listener would mark the preset modified when the flush reaches the tree. The file
    // holding 4.5 together with an unmodified flag shows that the flush happened before the flag
    // was cleared.
    ASSERT_TRUE (manager().savePresetInternal (&box, preset ("Fresh.rcp")));

    const auto tree = readTree (preset ("Fresh.rcp"));
    EXPECT_NEAR (storedValue (tree, "InputKnob"), 4.5, 1.0e-6);
    EXPECT_EQ (tree[manager().currentPresetId].toString(), "Fresh");
    EXPECT_FALSE ((bool) tree[manager().presetModifiedId]);
    EXPECT_FALSE (isModified());
}

TEST_F (PresetManager, SavingOverAFileReplacesItsWholeContent)
{
    // 20000 zero bytes, far larger than a state blob; a write that only overwrote the start would
    // leave junk behind.
    const juce::MemoryBlock junk (20000, true);
    ASSERT_TRUE (preset ("Over.rcp").replaceWithData (junk.getData(), junk.getSize()));

    ASSERT_TRUE (manager().savePresetInternal (nullptr, preset ("Over.rcp")));

    juce::MemoryBlock onDisk;
    preset ("Over.rcp").loadFileAsData (onDisk);
    // The file must match getStateInformation byte for byte, and no temporary file may be left
    // beside it.
    EXPECT_EQ (onDisk, hostBlob());
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp", "Over.rcp"));
}

TEST_F (PresetManager, FailedWriteKeepsTheOldPresetAndTheState)
{
    const auto old = makeBlob ("Keep", { { "CompKnob", 0.25 } });

    // No byte may be written, or only the first few: both must fail whole.
    for (const rlim_t limit : { (rlim_t) 0, (rlim_t) 16 })
    {
        // The old file is rewritten each round, so both limits start from the same bytes.
        ASSERT_TRUE (preset ("Keep.rcp").replaceWithData (old.getData(), old.getSize()));
        set ("CompKnob", 0.1f);
        // The state is marked modified so the test can see that the failed save leaves the flag
        // set.
        state().setProperty (manager().presetModifiedId, true, nullptr);

        bool saved = true;
        {
            // A limit of 0 fails the first byte written, and 16 lets a few bytes through. The
            // scope restores the limit before anything is read back.
            const ScopedFileSizeLimit limitWrites (limit);
            saved = manager().savePresetInternal (nullptr, preset ("Keep.rcp"));
        }

        EXPECT_FALSE (saved) << "limit " << (int) limit;

        juce::MemoryBlock onDisk;
        preset ("Keep.rcp").loadFileAsData (onDisk);
        EXPECT_EQ (onDisk, old) << "limit " << (int) limit;
        // Neither a partial file nor a temporary copy may remain.
        EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp", "Keep.rcp")) << "limit " << (int) limit;
        EXPECT_EQ (currentName(), "Default");
        EXPECT_TRUE (isModified());
    }
}

TEST_F (PresetManager, SaveIntoAVanishedFolderFailsWithoutLeavingAnything)
{
    const auto target = preset ("Gone/Lost.rcp");

    EXPECT_FALSE (manager().savePresetInternal (nullptr, target));
    // The save must not create the missing folder.
    EXPECT_FALSE (target.getParentDirectory().exists());
    EXPECT_EQ (currentName(), "Default");
}

TEST_F (PresetManager, TargetsWithoutTheExtensionGetIt)
{
    EXPECT_EQ (manager().withPresetExtension (preset ("Punchy Drums")), preset ("Punchy Drums.rcp"));
    // Only ".rcp" counts as the extension, compared without regard to case. "two.words" gets
    // ".rcp" appended, and an empty file stays empty.
    EXPECT_EQ (manager().withPresetExtension (preset ("two.words")), preset ("two.words.rcp"));
    EXPECT_EQ (manager().withPresetExtension (preset ("Loud.rcp")), preset ("Loud.rcp"));
    EXPECT_EQ (manager().withPresetExtension (preset ("Loud.RCP")), preset ("Loud.RCP"));
    EXPECT_EQ (manager().withPresetExtension (juce::File()), juce::File());

    ASSERT_TRUE (manager().savePresetInternal (nullptr, preset ("Plain")));
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp", "Plain.rcp"));
    EXPECT_EQ (currentName(), "Plain");
}

TEST_F (PresetManager, DialogNameWithoutExtensionNeverReplacesAFileUnasked)
{
    set ("CompKnob", 0.3f);
    // The dialog answers "Fresh", which has no extension, and the preset is stored as Fresh.rcp.
    dialog.answer = preset ("Fresh");
    ASSERT_TRUE (manager().savePresetInternal (nullptr, {}));
    EXPECT_NEAR (storedValue (readTree (preset ("Fresh.rcp")), "CompKnob"), 0.3, 1.0e-6);

    // The dialog warned about "Fresh", which does not exist; "Fresh.rcp" does.
    set ("CompKnob", 0.1f);
    // This time Fresh.rcp already exists, so the save fails and the file keeps 0.3.
    EXPECT_FALSE (manager().savePresetInternal (nullptr, {}));
    EXPECT_NEAR (storedValue (readTree (preset ("Fresh.rcp")), "CompKnob"), 0.3, 1.0e-6);
    EXPECT_EQ (folderContent(), juce::StringArray ("Default.rcp", "Fresh.rcp"));
}
