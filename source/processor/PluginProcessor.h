#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "metering/GainReductionAnalysis.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/PluginParameters.h"
#include "processor/SignalChain.h"
#include "processor/TemporaryModelFiles.h"

#include <memory>
#include <vector>

/**
    The plug-in as the host sees it: its lifecycle, its parameters and its
    state. The audio itself is the SignalChain's: each block the processor
    reads the parameters once and hands them over.
*/
class LarkspanAudioProcessor : public juce::AudioProcessor
{
public:
    LarkspanAudioProcessor();
    ~LarkspanAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Loads the model in the given file into both networks (left and right)
        of the character the Character parameter names, with processing
        suspended around it; when that character is heard, its networks
        restart and fade in. The file's model stays that character's sound
        for the life of this instance, or until another file is loaded for it
        (the editor reloads the character's own model each time it opens); the
        other character keeps its model. Message thread only. Never throws: a
        missing or damaged file falls back to the character's compiled-in
        model, and a failure keeps the model already loaded.
    */
    void loadConfig (juce::File file);

    /** The current parameter values, as the chain takes them. */
    SignalChain::Settings readSettings() const noexcept;

    const SignalChain& getSignalChain() const noexcept { return chain; }
    bool isModelLoaded() const noexcept                { return chain.isModelLoaded(); }
    bool isModelConditioned() const noexcept           { return chain.isModelConditioned(); }
    int getFadeInBlocksLeft() const noexcept           { return chain.getFadeInBlocksLeft(); }

    //==============================================================================
    // Reached by the editor (the preset box goes through presetManager).
    juce::SharedResourcePointer<TemporaryModelFiles> temporaryModelFiles;
    std::vector<juce::File> modelFiles;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<PluginParameters> parameters;
    std::unique_ptr<ProcessorPresetManager> presetManager;
    GainReductionAnalysis meterTask { "Gain Reduction Meter Background Task" };

private:
    bool loadModel (std::istream& stream, int character) noexcept;
    bool loadEmbeddedModel (int character) noexcept;

    // Declared after meterTask, which it feeds, so that it goes first.
    SignalChain chain { meterTask };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspanAudioProcessor)
};
