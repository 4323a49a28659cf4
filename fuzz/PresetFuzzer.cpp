// A preset file with arbitrary contents, loaded through the preset box's own
// load path (the box's onChange, as when the user picks the item). A refused
// file must leave the previous state exactly as it was; after any load the
// processor must produce finite audio.

#include "FuzzEnvironment.h"
#include "StateOracle.h"
#include "presets/PresetBox.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    struct Target
    {
        FuzzEnvironment environment;
        LarkspanAudioProcessor processor;
        juce::File presetFile;
        std::unique_ptr<PresetBox> box;
        juce::MemoryBlock initialState;
        juce::AudioBuffer<float> buffer { 2, 256 };
        juce::MidiBuffer midi;

        Target()
        {
            // The box would ask the user for a missing file; there is no user here.
            ProcessorPresetManager::fileDialog() = [] (const juce::String&, const juce::File&, const juce::String&, bool)
            {
                return juce::File();
            };

            processor.setRateAndBufferSizeDetails (44100.0, 256);
            processor.prepareToPlay (44100.0, 256);
            processor.getStateInformation (initialState);

            presetFile = processor.presetManager->presetDirectory.getChildFile ("Fuzzed.rcp");
            presetFile.replaceWithData (initialState.getData(), initialState.getSize());
            box = std::make_unique<PresetBox> (*processor.presetManager);
        }

        int presetIndex() const
        {
            return processor.presetManager->presetFiles.indexOf (presetFile);
        }
    };

    Target* target = nullptr;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "preset fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = new Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = target->processor;
    auto& box = *target->box;

    // Every input starts from the same state; the box follows it as it
    // follows a host's restore.
    p.setStateInformation (target->initialState.getData(), (int) target->initialState.getSize());

    // Rewritten in place: replaceWithData would delete the file for an empty input.
    {
        juce::FileOutputStream out (target->presetFile);

        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            fail ("cannot write the preset file");
    }

    const auto index = target->presetIndex();

    if (index < 0)
        fail ("the preset file is not listed");

    juce::MemoryBlock before;
    p.getStateInformation (before);

    box.setSelectedItemIndex (index, juce::dontSendNotification);
    box.onChange();

    juce::MemoryBlock after;
    p.getStateInformation (after);

    // Only a changed state is put to the oracle: the file was accepted, so
    // JUCE's reader may see it (it trusts the counts in damaged blobs).
    if (after != before && StateOracle::isRefused (data, size))
        fail ("a refused preset changed the state");

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < target->buffer.getNumSamples(); ++i)
            target->buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) i + (float) ch));

    p.processBlock (target->buffer, target->midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < target->buffer.getNumSamples(); ++i)
            if (! std::isfinite (target->buffer.getSample (ch, i)))
                fail ("the processed block is not finite");

    return 0;
}
