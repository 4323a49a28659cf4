#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "RT_LSTM.h"
#include "metering/GainReductionMeter.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/TemporaryModelFiles.h"

#include <atomic>
#include <memory>
#include <vector>

/**
    The plug-in: six parameters, a neural compressor per channel and the gain
    and filter stages around it.
*/
class LarkspanAudioProcessor : public juce::AudioProcessor,
                               public juce::ValueTree::Listener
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

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    //==============================================================================
    /** Loads the model in the given file into both engines, with processing
        suspended around it. Never throws: a missing or damaged file falls back
        to the compiled-in model, and a failure keeps the model already loaded.
    */
    void loadConfig (juce::File file);

    /** Writes the mean of all channels of source into one channel of meterBuffer. */
    void pushIntoMeterBuffer (int channel, const juce::AudioBuffer<float>& source);

    //==============================================================================
    // Reached directly by the editor and the preset code.
    juce::SharedResourcePointer<TemporaryModelFiles> temporaryModelFiles;
    std::vector<juce::File> modelFiles;
    bool modelIsConditioned = false;
    int fadeInBlocksLeft = 3;
    bool modelLoaded = false;
    juce::dsp::IIR::Filter<float> lowShelfLeft, lowShelfRight;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;
    float lastDriveGain = 0.5f;
    float lastTrimGain = 0.5f;
    RT_LSTM lstmLeft, lstmRight;
    juce::dsp::Gain<float> inputGain, outputGain, dryGain, makeupGain;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> highPass;
    GainReductionMeter::BackgroundTask meterTask { "Gain Reduction Meter Background Task" };
    juce::AudioBuffer<float> meterBuffer;
    bool firstBlockLoadDone = false;

private:
    void processChunk (juce::AudioBuffer<float>& buffer);
    void updateLowShelfCoefficients (double sampleRate) noexcept;
    bool loadModelIntoEngines (const juce::File& file);
    bool loadEmbeddedModelIntoEngines();
    bool isAcceptableState (const juce::ValueTree& tree, const void* data, int sizeInBytes) const;

    // Cached parameter values: atomics owned by the parameter tree.
    std::atomic<float>* compParam = nullptr;
    std::atomic<float>* outParam = nullptr;
    std::atomic<float>* dryParam = nullptr;
    std::atomic<float>* inputParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* boostParam = nullptr;

    // Sized in prepareToPlay so that processBlock never allocates.
    juce::AudioBuffer<float> dryBuffer;
    int preparedBlockSize = 0;
    // The rate prepareToPlay was given: hosts prepare again whenever it
    // changes, and offline callers need not also set it on the base class.
    double preparedSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspanAudioProcessor)
};
