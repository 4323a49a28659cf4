#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

namespace
{
    juce::MemoryBlock embedded (const char* data, int size) { return { data, (size_t) size }; }

    void processSilentBlocks (LarkspanAudioProcessor& p, int count, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    }
}

TEST (ProcessorLifecycle, WritesBothModelsAtConstructionAndRemovesThemAtDestruction)
{
    ScopedTemporaryHome home;
    const auto docs = home.getDocuments();
    docs.createDirectory();
    docs.getChildFile ("vell1.json").replaceWithText ("stale content");

    std::string messages;
    {
        auto processor = std::make_unique<LarkspanAudioProcessor>();

        ASSERT_EQ (processor->modelFiles.size(), 2u);
        EXPECT_EQ (processor->modelFiles[0], docs.getChildFile ("vell1.json"));
        EXPECT_EQ (processor->modelFiles[1], docs.getChildFile ("vell2.json"));

        juce::MemoryBlock written1, written2;
        ASSERT_TRUE (processor->modelFiles[0].loadFileAsData (written1));
        EXPECT_EQ (written1, embedded (BinaryData::vell1_json, BinaryData::vell1_jsonSize));
        ASSERT_TRUE (processor->modelFiles[1].loadFileAsData (written2));
        EXPECT_EQ (written2, embedded (BinaryData::vell2_json, BinaryData::vell2_jsonSize));

        ScopedStandardErrorCapture capture;
        processor.reset();
        messages = capture.text();
    }

    EXPECT_FALSE (docs.getChildFile ("vell1.json").exists());
    EXPECT_FALSE (docs.getChildFile ("vell2.json").exists());
    EXPECT_EQ (messages, "Deleted file: " + docs.getChildFile ("vell1.json").getFullPathName().toStdString() + "\n"
                       + "Deleted file: " + docs.getChildFile ("vell2.json").getFullPathName().toStdString() + "\n");
}

TEST (ProcessorLifecycle, AFileAlreadyGoneStillCountsAsDeleted)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<LarkspanAudioProcessor>();
    processor->modelFiles[0].deleteFile();

    ScopedStandardErrorCapture capture;
    processor.reset();
    EXPECT_EQ (capture.text().find ("Failed"), std::string::npos);
    EXPECT_NE (capture.text().find ("Deleted file: "), std::string::npos);
}

TEST (ProcessorLifecycle, InstancesShareTheFilesAndKeepTheirModelsWhateverTheOrder)
{
    ScopedTemporaryHome home;

    // Orders in which three instances are destroyed.
    const int orders[][3] = { { 0, 1, 2 }, { 2, 1, 0 }, { 1, 0, 2 } };

    for (const auto& order : orders)
    {
        std::unique_ptr<LarkspanAudioProcessor> instances[3];

        for (auto& p : instances)
        {
            p = std::make_unique<LarkspanAudioProcessor>();
            p->prepareToPlay (48000.0, 512);
            processSilentBlocks (*p, 1);
            EXPECT_TRUE (p->modelLoaded);
        }

        const auto file = instances[0]->modelFiles[0];

        for (int i = 0; i < 3; ++i)
        {
            ScopedStandardErrorCapture capture;
            instances[order[i]].reset();

            const bool last = i == 2;
            EXPECT_EQ (file.existsAsFile(), ! last);
            EXPECT_EQ (capture.text().empty(), ! last);

            // Every survivor can still (re)load its model, as an editor opening does.
            for (auto& p : instances)
            {
                if (p == nullptr)
                    continue;

                p->modelLoaded = false;
                p->loadConfig (p->modelFiles[0]);
                EXPECT_TRUE (p->modelLoaded);
            }
        }
    }
}

TEST (ProcessorLifecycle, AMissingOrDamagedModelFileFallsBackToTheCompiledInModel)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor reference;
    reference.prepareToPlay (48000.0, 256);
    processSilentBlocks (reference, 1, 256);
    ASSERT_TRUE (reference.modelLoaded);

    const juce::String damaged[] = { {}, "{ \"model_data\": ", "{\"model_data\": {\"input_size\": 1}, \"state_dict\": {}}" };

    for (const auto& content : damaged)
    {
        LarkspanAudioProcessor p;
        p.prepareToPlay (48000.0, 256);

        if (content.isEmpty())
            p.modelFiles[0].deleteFile();
        else
            p.modelFiles[0].replaceWithText (content);

        processSilentBlocks (p, 1, 256);
        EXPECT_TRUE (p.modelLoaded);
        EXPECT_FALSE (p.modelIsConditioned);
        EXPECT_FALSE (p.isSuspended());

        // Same network as an instance that read the intact file.
        p.lstmLeft.reset();
        reference.lstmLeft.reset();
        std::vector<float> a (256);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = 0.3f * std::sin (0.05f * (float) i);
        auto b = a;

        p.lstmLeft.process (a.data(), a.data(), 256);
        reference.lstmLeft.process (b.data(), b.data(), 256);
        EXPECT_EQ (a, b);
    }
}

TEST (ProcessorLifecycle, ModelIsLoadedByTheFirstBlockOnly)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    EXPECT_FALSE (p.modelLoaded);
    EXPECT_FALSE (p.firstBlockLoadDone);

    processSilentBlocks (p, 1);
    EXPECT_TRUE (p.modelLoaded);
    EXPECT_TRUE (p.firstBlockLoadDone);
    EXPECT_FALSE (p.modelIsConditioned);
    EXPECT_EQ (p.fadeInBlocksLeft, 2);
}

TEST (ProcessorLifecycle, PrepareSizesTheMeterTapAndAnswersTheSmallQuestions)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    EXPECT_EQ (p.meterBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.meterBuffer.getNumSamples(), 512);
    EXPECT_EQ (p.meterBuffer.getMagnitude (0, 512), 0.0f);

    for (auto* gain : { &p.inputGain, &p.outputGain, &p.dryGain, &p.makeupGain })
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
    EXPECT_EQ (p.getProgramName (7), "Default");

    p.setCurrentProgram (3);
    p.changeProgramName (0, "Other");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}
