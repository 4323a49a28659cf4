// Writes the seed corpora: valid state blobs (also the preset seeds: a preset
// file is a state blob) and small valid model files of both input sizes.
//
//   plumtide_fuzz_seeds <corpus folder>

#include "FuzzEnvironment.h"
#include "model/RandomModel.h"
#include "processor/PluginProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    // A missing or extra argument prints usage and exits with 2.
    if (argc != 2)
    {
        std::cerr << "usage: plumtide_fuzz_seeds <corpus folder>\n";
        return 2;
    }

    // Settings, presets and model files that the processor writes go to a temporary HOME.
    FuzzEnvironment environment;
    // A relative folder is taken from the working directory; an absolute one stands as given.
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    LarkspanAudioProcessor processor;

    struct Variant
    {
        const char* name;
        float comp, wet, dry, boost;
    };

    // Plain parameter values, in the parameters' own units, for Compress, Output, Dry Mix and
    // Boost.
    const Variant variants[] = {
        { "default", 0.0558f, 0.0f, -100.0f, 1.0f },
        { "hard", 0.35f, -12.0f, -100.0f, 0.0f },
        { "parallel", 0.2f, 6.0f, -6.0f, 1.0f },
    };

    for (const auto& v : variants)
    {
        // Plain values go through convertTo0to1 because setValueNotifyingHost takes the normalised
        // 0 to 1 value.
        for (const auto& [id, plain] : { std::pair<const char*, float> { "CompKnob", v.comp }, { "OutKnob", v.wet },
                                         { "DryMix", v.dry }, { "boostButton", v.boost } })
        {
            auto* parameter = processor.valueTreeState->getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        // The variant's name is stored as the selected preset, so each blob carries its own name.
        processor.valueTreeState->state.setProperty ("Current_Selected_Preset", v.name, nullptr);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        // One blob is written under the same name to both the state and preset corpora.
        for (const auto* folder : { "state", "preset" })
        {
            const auto file = corpus.getChildFile (folder).getChildFile (juce::String (v.name) + ".bin");
            file.getParentDirectory().createDirectory();

            // Any write failure stops the run with exit code 1.
            if (! file.replaceWithData (blob.getData(), blob.getSize()))
                return 1;
        }
    }

    // One random model file is written for each input size that the model fuzzer's run accepts.
    for (const int inputSize : { 1, 2 })
    {
        const auto file = corpus.getChildFile ("model").getChildFile ("random-" + juce::String (inputSize) + ".json");
        file.getParentDirectory().createDirectory();

        if (! file.replaceWithText (random_model::make (inputSize, 11u).dump()))
            return 1;
    }

    return 0;
}
