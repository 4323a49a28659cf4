#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "presets/ScopedFileDialog.h"
#include "reliability/StressedInstance.h"
#include "support/ScopedTemporaryHome.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

// Sixteen instances in one process, each processing on its own audio thread,
// while the message thread opens and closes editors, loads presets, saves and
// restores state and destroys and recreates instances in random order.
//
// PLUMTIDE_INSTANCE_STRESS_SECONDS sets the duration (default 3 s); the
// sanitizer runs use 60 s under ThreadSanitizer (scripts/stress).
namespace
{
    constexpr int numInstances = 16;

    double stressSeconds()
    {
        const auto* text = std::getenv ("PLUMTIDE_INSTANCE_STRESS_SECONDS");
        return text != nullptr ? juce::jmax (0.1, juce::String (text).getDoubleValue()) : 3.0;
    }

    float plainValue (LarkspanAudioProcessor& p, const char* id)
    {
        return p.valueTreeState->getRawParameterValue (id)->load();
    }

    float storedValue (const juce::MemoryBlock& blob, const char* id)
    {
        const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        return (float) tree.getChildWithProperty ("id", id)["value"];
    }

    int modelGenerationUnderLock (LarkspanAudioProcessor& p)
    {
        const juce::ScopedLock lock (p.getCallbackLock());
        return p.getSignalChain().getModelGeneration();
    }

    /** Opens the editor, which reloads the model; true when that load took
        place (a new model generation) and its file is still there.
    */
    bool openEditorAndCheckLoad (StressedInstance& instance)
    {
        auto& p = instance.getProcessor();
        const auto before = modelGenerationUnderLock (p);

        instance.editor.reset (p.createEditorIfNeeded());
        return modelGenerationUnderLock (p) > before && p.isModelLoaded() && p.modelFiles.front().existsAsFile();
    }

    /** Points the editor's settings file into the temporary home for the test. */
    class ScopedEditorSettings
    {
    public:
        explicit ScopedEditorSettings (const juce::File& folder)
        {
            LarkspanAudioProcessorEditor::settingsFolderOverride() = folder.getFullPathName();
        }

        ~ScopedEditorSettings() { LarkspanAudioProcessorEditor::settingsFolderOverride() = {}; }
    };
}

TEST (InstanceStress, SixteenInstancesUnderEditorPresetAndStateTraffic)
{
    ScopedTemporaryHome home;
    ScopedFileDialog dialog; // no real dialog may open headless
    ScopedEditorSettings settings (home.getHome().getChildFile ("settings"));

    const auto seconds = stressSeconds();
    std::mt19937 rng (20261213);
    auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };

    std::vector<std::unique_ptr<StressedInstance>> instances;
    int nextSeed = 0;

    for (int i = 0; i < numInstances; ++i)
        instances.push_back (std::make_unique<StressedInstance> (nextSeed++));

    // Preset files with distinct values, written by an instance as Save would.
    const auto presetFolder = instances.front()->getProcessor().presetManager->presetDirectory;

    for (int i = 0; i < 4; ++i)
    {
        auto& p = instances.front()->getProcessor();
        auto* comp = p.valueTreeState->getParameter ("CompKnob");
        comp->setValueNotifyingHost (comp->convertTo0to1 (0.05f + 0.07f * (float) i));
        p.valueTreeState->getParameter ("boostButton")->setValueNotifyingHost ((float) (i % 2));
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        ASSERT_TRUE (presetFolder.getChildFile ("Stress " + juce::String (i) + ".rcp").replaceWithData (blob.getData(), blob.getSize()));
    }

    int editorOpenings = 0, failedLoads = 0, presetLoads = 0, restores = 0, recreated = 0;
    int64_t blocksOfDestroyed = 0, contendedOfDestroyed = 0, lateOfDestroyed = 0;
    std::array<int64_t, 3> longestOfDestroyed {}; // wall, CPU, lock wait

    // Verifies a load the way the user would see it: the preset's value is in place.
    auto expectPresetApplied = [] (LarkspanAudioProcessor& p, const juce::File& file)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        EXPECT_NEAR (plainValue (p, "CompKnob"), storedValue (blob, "CompKnob"), 1.0e-6f) << file.getFullPathName();
        EXPECT_EQ (plainValue (p, "boostButton"), storedValue (blob, "boostButton")) << file.getFullPathName();
    };

    // The first editor decodes the artwork (seconds): opened once before the clock starts.
    {
        auto& first = *instances.front();
        EXPECT_TRUE (openEditorAndCheckLoad (first));
        ++editorOpenings;
        first.editor.reset();
    }

    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        auto& instance = *instances[(size_t) pick (numInstances)];
        auto& p = instance.getProcessor();

        switch (pick (7))
        {
            case 0: // open the editor: it reloads the model with processing suspended
                if (instance.editor == nullptr)
                {
                    if (! openEditorAndCheckLoad (instance))
                        ++failedLoads;

                    ++editorOpenings;
                }
                break;

            case 1: // close it
                instance.editor.reset();
                break;

            case 2: // the preset box's own load path
                if (auto* editor = dynamic_cast<LarkspanAudioProcessorEditor*> (instance.editor.get()))
                {
                    auto& box = editor->presetBox;

                    if (box.getNumItems() > 0)
                    {
                        const auto index = pick (box.getNumItems());
                        box.setSelectedItemIndex (index, juce::dontSendNotification);
                        box.onChange();
                        expectPresetApplied (p, p.presetManager->presetFiles[index]);
                        ++presetLoads;
                    }
                }
                break;

            case 3: // a preset file's bytes, as the host or the box hand them over
            {
                const auto file = presetFolder.getChildFile ("Stress " + juce::String (pick (4)) + ".rcp");
                juce::MemoryBlock blob;
                ASSERT_TRUE (file.loadFileAsData (blob));
                p.setStateInformation (blob.getData(), (int) blob.getSize());
                expectPresetApplied (p, file);
                ++presetLoads;
                break;
            }

            case 4: // save one instance's state and restore it into another
            {
                auto* comp = p.valueTreeState->getParameter ("CompKnob");
                comp->setValueNotifyingHost (comp->convertTo0to1 (0.01f + 0.0001f * (float) pick (3400)));
                juce::MemoryBlock blob;
                p.getStateInformation (blob);

                auto& other = instances[(size_t) pick (numInstances)]->getProcessor();
                other.setStateInformation (blob.getData(), (int) blob.getSize());
                EXPECT_EQ (plainValue (other, "CompKnob"), plainValue (p, "CompKnob"));
                ++restores;
                break;
            }

            case 5: // destroy a random instance and put a new one in its place
            {
                auto& slot = instances[(size_t) pick (numInstances)];
                EXPECT_NE (slot->firstBlockLoad.load(), -1) << "the first block did not load the model";
                EXPECT_EQ (slot->nonFiniteBlocks.load(), 0);
                blocksOfDestroyed += slot->blocksProcessed.load();
                contendedOfDestroyed += slot->contendedCallbacks.load();
                lateOfDestroyed += slot->callbacksLongerThanABlock.load();
                longestOfDestroyed = { std::max (longestOfDestroyed[0], slot->longestCallbackNs.load()),
                                       std::max (longestOfDestroyed[1], slot->longestCallbackCpuNs.load()),
                                       std::max (longestOfDestroyed[2], slot->longestLockWaitNs.load()) };
                slot = std::make_unique<StressedInstance> (nextSeed++);
                ++recreated;
                break;
            }

            default: // automation from the host
                p.valueTreeState->getParameter ("OutKnob")->setValueNotifyingHost (juce::Random::getSystemRandom().nextFloat());
                break;
        }

        // Timers, repaints and asynchronous updates of the open editors.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    // Let every instance process at least a few blocks, then collect the figures.
    const auto settleEnd = juce::Time::getMillisecondCounterHiRes() + 5000.0;

    while (juce::Time::getMillisecondCounterHiRes() < settleEnd
           && std::any_of (instances.begin(), instances.end(), [] (auto& i) { return i->blocksProcessed.load() < 4; }))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    int64_t blocks = blocksOfDestroyed, nonFinite = 0;
    int64_t longestWall = longestOfDestroyed[0], longestCpu = longestOfDestroyed[1], longestLock = longestOfDestroyed[2];
    int64_t contended = contendedOfDestroyed, late = lateOfDestroyed;

    for (auto& i : instances)
    {
        EXPECT_EQ (i->firstBlockLoad.load(), 1) << "the first block did not load the model";
        blocks += i->blocksProcessed.load();
        nonFinite += i->nonFiniteBlocks.load();
        longestWall = std::max (longestWall, i->longestCallbackNs.load());
        longestCpu = std::max (longestCpu, i->longestCallbackCpuNs.load());
        longestLock = std::max (longestLock, i->longestLockWaitNs.load());
        contended += i->contendedCallbacks.load();
        late += i->callbacksLongerThanABlock.load();
    }

    EXPECT_EQ (failedLoads, 0);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_GT (editorOpenings, 0);
    EXPECT_GT (presetLoads, 0);

    // Destroyed in random order.
    std::shuffle (instances.begin(), instances.end(), rng);

    while (! instances.empty())
        instances.pop_back();

    const auto ms = [] (int64_t ns) { return juce::String ((double) ns / 1.0e6, 3) + " ms"; };
    std::cout << "[ stress   ] " << seconds << " s: " << blocks << " blocks, " << editorOpenings << " editor openings, "
              << presetLoads << " preset loads, " << restores << " state restores, " << recreated << " instances recreated\n"
              << "[ stress   ] longest audio callback " << ms (longestWall) << " wall, " << ms (longestCpu)
              << " CPU (one block at 48 kHz / 512: 10.667 ms); " << late << " callbacks longer than a block\n"
              << "[ stress   ] callback lock held elsewhere " << contended << " times, longest wait " << ms (longestLock)
              << std::endl;
}
