#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/StateBlobCheck.h"

#include <fstream>
#include <sstream>

//==============================================================================
LarkspanAudioProcessor::LarkspanAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    modelFiles = temporaryModelFiles->getFiles();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    parameters = std::make_unique<PluginParameters> (layout);
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr,
                                                                           juce::Identifier ("Plumtide"),
                                                                           std::move (layout));

    const auto presetFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("Quorvath/Presets/Plumtide/");
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, presetFolder);

    // Both characters' models are read and checked here, on the message
    // thread, so the audio thread never parses or opens anything, not even
    // when the character changes; the first blocks still fade in.
    for (int character = 0; character < SignalChain::numCharacters; ++character)
        loadEmbeddedModel (character);
}

LarkspanAudioProcessor::~LarkspanAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout LarkspanAudioProcessor::generateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    PluginParameters unused (layout);
    return layout;
}

//==============================================================================
const juce::String LarkspanAudioProcessor::getName() const { return "Plumtide"; }

double LarkspanAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LarkspanAudioProcessor::acceptsMidi() const { return true; }
bool LarkspanAudioProcessor::producesMidi() const { return false; }
bool LarkspanAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* LarkspanAudioProcessor::createEditor()
{
    return new LarkspanAudioProcessorEditor (*this);
}

bool LarkspanAudioProcessor::hasEditor() const { return true; }

int LarkspanAudioProcessor::getNumPrograms() { return 1; }
int LarkspanAudioProcessor::getCurrentProgram() { return 0; }
void LarkspanAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts are always shown the single program, and an empty program name
// fails their validation.
const juce::String LarkspanAudioProcessor::getProgramName (int) { return "Default"; }

void LarkspanAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void LarkspanAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    chain.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());

    // Zero at 44.1 and 48 kHz; the rate conversion around the network at higher rates.
    setLatencySamples (chain.getLatencySamples());
}

void LarkspanAudioProcessor::releaseResources()
{
    chain.reset();
}

bool LarkspanAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
SignalChain::Settings LarkspanAudioProcessor::readSettings() const noexcept
{
    SignalChain::Settings settings;
    settings.compress = parameters->compress.get();
    settings.wetDb = parameters->output.get();
    settings.dryDb = parameters->dryMix.get();
    settings.inputDb = parameters->inputAdj.get();
    settings.outputDb = parameters->outputAdj.get();
    settings.shelfEngaged = ! parameters->boost.get();
    settings.character = parameters->character.getIndex();
    return settings;
}

void LarkspanAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    chain.process (buffer, readSettings());
}

//==============================================================================
void LarkspanAudioProcessor::loadConfig (juce::File file)
{
    std::ifstream stream (file.getFullPathName().toStdString(), std::ios::binary);
    const auto character = parameters->character.getIndex();

    // When the file is missing or damaged the character's compiled-in model
    // is used; if even that fails, whatever its networks held before stays.
    if (! loadModel (stream, character))
        loadEmbeddedModel (character);
}

bool LarkspanAudioProcessor::loadEmbeddedModel (int character) noexcept
{
    // The compiled-in models are in character order: vell1 is Smooth, vell2 Punchy.
    const auto model = TemporaryModelFiles::getEmbeddedModel ((size_t) character);
    std::istringstream stream (std::string (static_cast<const char*> (model.getData()), model.getSize()));
    return loadModel (stream, character);
}

bool LarkspanAudioProcessor::loadModel (std::istream& stream, int character) noexcept
{
    // Parsed into a copy first, outside the suspension, so the audio thread
    // waits only for the copy into the chain.
    std::unique_ptr<RT_LSTM> model;

    try
    {
        model = std::make_unique<RT_LSTM>();
        model->load_json (stream);
    }
    catch (...)
    {
        return false;
    }

    suspendProcessing (true);
    chain.setModel (*model, character);
    suspendProcessing (false);
    return true;
}

//==============================================================================
void LarkspanAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() flushes parameter changes not yet written to the tree, so a
    // value changed just before the host saves is never lost.
    const auto state = valueTreeState->copyState();
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void LarkspanAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateBlobCheck::readState (data, sizeInBytes);

    if (! tree.isValid())
        return;

    // A parameter the stored tree does not mention keeps its current value
    // (the parameter tree alone would reset it to its default), except one
    // added after the state could have been saved: such a state was made
    // with its default (Character: Smooth), and loads so.
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (! tree.getChildWithProperty ("id", withId->getParameterID()).isValid())
            {
                const auto value = PluginParameters::isNewerThanOldStates (*withId) ? withId->getDefaultValue()
                                                                                    : withId->getValue();
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", withId->getParameterID(), nullptr);
                child.setProperty ("value", withId->convertFrom0to1 (value), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    valueTreeState->replaceState (tree);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LarkspanAudioProcessor();
}
