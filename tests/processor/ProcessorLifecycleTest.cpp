/*
 * Checks the model files the processor writes from its compiled-in data: where they go, that they
 * hold exactly the embedded bytes, and that instances share them. The last instance to go removes
 * them and prints nothing to standard error. A missing or damaged file falls back to the
 * compiled-in model. Each test sets up a ScopedTemporaryHome first, so the documents folder
 * checked is the temporary one. Further tests check the fade-in counter after a load and the fixed
 * answers the processor gives a host.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <unistd.h>

namespace
{
    // Wraps compiled-in bytes in a MemoryBlock so file contents can be compared byte for byte.
    juce::MemoryBlock embedded (const char* data, int size) { return { data, (size_t) size }; }

    void processSilentBlocks (LarkspanAudioProcessor& p, int count, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            // processBlock works in place, so the buffer is cleared before each call to keep every
            // block silent.
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    }
}

TEST (ProcessorLifecycle, ModelCopiesLiveInAFolderOfTheirOwnAndNeverTouchUserFiles)
{
    ScopedTemporaryHome home;
    const auto docs = home.getDocuments();
    docs.createDirectory();
    // A user file with the same name as a model copy, which must survive untouched.
    docs.getChildFile ("vell1.json").replaceWithText ("the user's own file");

    // A folder of the name this process would pick, left by someone else.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto foreign = temp.getChildFile ("Plumtide-models-" + juce::String ((int) ::getpid()));
    // If a folder of that name already exists, the test makes none and skips the later check, so
    // it only ever removes a folder it created itself.
    const bool madeForeign = ! foreign.exists() && foreign.createDirectory();
    if (madeForeign)
        foreign.getChildFile ("vell1.json").replaceWithText ("someone else's copy");

    std::string messages;
    juce::File folder;
    {
        auto processor = std::make_unique<LarkspanAudioProcessor>();

        // One file per character; the fallback test below indexes them by the character's index.
        ASSERT_EQ (processor->modelFiles.size(), 2u);
        folder = processor->modelFiles[0].getParentDirectory();
        EXPECT_TRUE (folder.isAChildOf (temp));
        EXPECT_NE (folder, foreign);
        EXPECT_EQ (processor->modelFiles[0].getFileName(), "vell1.json");
        EXPECT_EQ (processor->modelFiles[1], folder.getChildFile ("vell2.json"));

        juce::MemoryBlock written1, written2;
        ASSERT_TRUE (processor->modelFiles[0].loadFileAsData (written1));
        EXPECT_EQ (written1, embedded (BinaryData::vell1_json, BinaryData::vell1_jsonSize));
        ASSERT_TRUE (processor->modelFiles[1].loadFileAsData (written2));
        EXPECT_EQ (written2, embedded (BinaryData::vell2_json, BinaryData::vell2_jsonSize));

        // The processor is destroyed while standard error is captured, so anything it prints
        // during cleanup ends up in messages.
        ScopedStandardErrorCapture capture;
        processor.reset();
        messages = capture.text();
    }

    // Once the only instance is gone, its folder is gone too.
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (messages, "");
    EXPECT_EQ (docs.getChildFile ("vell1.json").loadFileAsString(), "the user's own file");

    if (madeForeign)
    {
        EXPECT_EQ (foreign.getChildFile ("vell1.json").loadFileAsString(), "someone else's copy");
        foreign.deleteRecursively();
    }
}

TEST (ProcessorLifecycle, RemovesOnlyWhatItWroteAndSaysNothing)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<LarkspanAudioProcessor>();
    const auto folder = processor->modelFiles[0].getParentDirectory();

    // One copy already gone, and a file of somebody else's put beside them.
    processor->modelFiles[0].deleteFile();
    // This file stays behind, so the folder is not empty when the processor is destroyed.
    const auto other = folder.getChildFile ("notes.txt");
    other.replaceWithText ("keep me");

    ScopedStandardErrorCapture capture;
    processor.reset();
    EXPECT_EQ (capture.text(), "");
    EXPECT_FALSE (folder.getChildFile ("vell2.json").exists());
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    // The kept file leaves the folder in place, so the test removes it itself.
    folder.deleteRecursively();
}

TEST (ProcessorLifecycle, InstancesShareTheFilesAndKeepTheirModelsWhateverTheOrder)
{
    ScopedTemporaryHome home;

    // Orders in which three instances are destroyed.
    const int orders[][3] = { { 0, 1, 2 }, { 2, 1, 0 }, { 1, 0, 2 } };

    for (const auto& order : orders)
    {
        // A slot that has been reset holds null and is skipped below.
        std::unique_ptr<LarkspanAudioProcessor> instances[3];

        for (auto& p : instances)
        {
            p = std::make_unique<LarkspanAudioProcessor>();
            p->prepareToPlay (48000.0, 512);
            processSilentBlocks (*p, 1);
            EXPECT_TRUE (p->isModelLoaded());
        }

        // Taken from the first instance; the check below expects it to last until all three are
        // destroyed, whichever goes first.
        const auto file = instances[0]->modelFiles[0];

        for (int i = 0; i < 3; ++i)
        {
            instances[order[i]].reset();

            const bool last = i == 2;
            // The file exists while any instance is alive and is removed with the last one.
            EXPECT_EQ (file.existsAsFile(), ! last);

            // Every survivor can still reload its model, as an editor opening does.
            for (auto& p : instances)
            {
                if (p == nullptr)
                    continue;

                p->loadConfig (p->modelFiles[0]);
                EXPECT_TRUE (p->isModelLoaded());
                // Reloading restarts the fade-in at 3 blocks.
                EXPECT_EQ (p->getFadeInBlocksLeft(), 3);
            }
        }
    }
}

TEST (ProcessorLifecycle, AMissingOrDamagedModelFileFallsBackToTheCompiledInModel)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor reference;
    reference.prepareToPlay (48000.0, 256);
    reference.loadConfig (reference.modelFiles[0]);
    ASSERT_TRUE (reference.isModelLoaded());

    // Three damaged cases: empty text stands for a deleted file, then cut-off JSON, then valid
    // JSON with too little model data.
    const juce::String damaged[] = { {}, "{ \"model_data\": ", "{\"model_data\": {\"input_size\": 1}, \"state_dict\": {}}" };

    // The file goes to the character chosen, which falls back to its own
    // compiled-in model; the other character keeps its model.
    for (const auto character : { 0, 1 })
    for (const auto& content : damaged)
    {
        LarkspanAudioProcessor p;
        // With two choices, the normalised values 0 and 1 are the indices 0 and 1.
        p.parameters->character.setValueNotifyingHost ((float) character);
        p.prepareToPlay (48000.0, 256);
        const auto file = p.modelFiles[(size_t) character];

        if (content.isEmpty())
            file.deleteFile();
        else
            file.replaceWithText (content);

        p.loadConfig (file);
        EXPECT_TRUE (p.isModelLoaded());
        // Falling back leaves the processor unconditioned and not suspended.
        EXPECT_FALSE (p.isModelConditioned());
        EXPECT_FALSE (p.isSuspended());

        // Same networks as an instance that read the intact files.
        for (const auto slot : { 0, 1 })
        {
            // Copies the network of each slot, so the reset and process calls below leave both
            // processors untouched.
            RT_LSTM mine = p.getSignalChain().getNetwork (0, slot);
            RT_LSTM theirs = reference.getSignalChain().getNetwork (0, slot);
            // Reset clears any state, so both networks start from the same point.
            mine.reset();
            theirs.reset();
            std::vector<float> a (256);
            for (size_t i = 0; i < a.size(); ++i)
                a[i] = 0.3f * std::sin (0.05f * (float) i);
            auto b = a;

            mine.process (a.data(), a.data(), 256);
            theirs.process (b.data(), b.data(), 256);
            // Exact equality, not nearness: the fallback must give bit-identical output.
            EXPECT_EQ (a, b) << "character " << character << ", slot " << slot;
        }
    }
}

TEST (ProcessorLifecycle, ModelIsLoadedAtConstructionAndTheFirstBlocksFadeIn)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor p;
    // Construction alone loads the model and sets a fade-in of 3 blocks.
    EXPECT_TRUE (p.isModelLoaded());
    EXPECT_FALSE (p.isModelConditioned());
    EXPECT_EQ (p.getFadeInBlocksLeft(), 3);

    p.prepareToPlay (48000.0, 512);
    processSilentBlocks (p, 1);
    // Each processed block counts the fade-in down by one.
    EXPECT_EQ (p.getFadeInBlocksLeft(), 2);
}

TEST (ProcessorLifecycle, PrepareSizesTheMeterTapAndAnswersTheSmallQuestions)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    const auto& chain = p.getSignalChain();
    // prepareToPlay sizes the meter tap to 2 channels by the 512-sample block, and it starts
    // silent.
    EXPECT_EQ (chain.getMeterBuffer().getNumChannels(), 2);
    EXPECT_EQ (chain.getMeterBuffer().getNumSamples(), 512);
    EXPECT_EQ (chain.getMeterBuffer().getMagnitude (0, 512), 0.0f);

    for (auto* gain : { &chain.getInputGain(), &chain.getOutputGain(), &chain.getDryGain() })
        EXPECT_DOUBLE_EQ (gain->getRampDurationSeconds(), 0.05);

    EXPECT_EQ (p.getName(), "Plumtide");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Any index, even one with no program, returns "Default".
    EXPECT_EQ (p.getProgramName (7), "Default");

    // Program changes and renames have no effect: there is one program, and its name stays fixed.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Other");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}
