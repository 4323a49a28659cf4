#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float driveFactor = 2.5f;
    constexpr float conditionedInputGain = 1.5f;
    constexpr float trimGain = 0.2f;
    constexpr int fadeInBlocks = 3;
    constexpr double gainRampSeconds = 0.05;

    constexpr float lowShelfFrequency = 120.0f;
    constexpr float lowShelfQ = 3.5f;
    constexpr float lowShelfGainFactor = 1.3f;
    constexpr float highPassFrequency = 20.0f;

    void applyRampFrom (juce::AudioBuffer<float>& buffer, int numSamples, float& last, float target, float factor)
    {
        const auto gain = target * factor;

        if (target == last)
            buffer.applyGain (0, numSamples, gain);
        else
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, numSamples, last * factor, gain);

        last = target;
    }

    //==============================================================================
    // A structural check of a value tree in JUCE's binary form, run before
    // JUCE's reader sees untrusted bytes: that reader trusts the counts it
    // reads, so a damaged count makes it reserve gigabytes, overflow its
    // growth arithmetic or loop two billion times. Every count must fit in the
    // bytes that remain (each item takes at least one byte) and nesting is
    // limited. The walk follows the reader step by step and allocates nothing.
    using BlobCursor = const juce::uint8*;
    constexpr int maximumBlobDepth = 16;

    bool skipBlobString (BlobCursor& p, BlobCursor end, bool& isEmpty) noexcept
    {
        isEmpty = p < end && *p == 0;

        while (p < end)
            if (*p++ == 0)
                return true;

        return false; // no terminator: the bytes end inside the string
    }

    bool readBlobCount (BlobCursor& p, BlobCursor end, int& value) noexcept
    {
        if (p >= end)
            return false;

        const auto sizeByte = *p++;
        const auto numBytes = sizeByte & 0x7f;

        if (numBytes > 4 || end - p < numBytes)
            return false;

        juce::uint32 magnitude = 0;

        for (int i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) p[i] << (8 * i);

        p += numBytes;

        // Counts and sizes are never negative, and each item takes a byte.
        if ((sizeByte & 0x80) != 0 || magnitude > (juce::uint32) (end - p))
            return false;

        value = (int) magnitude;
        return true;
    }

    bool skipBlobVar (BlobCursor& p, BlobCursor end, int depth) noexcept
    {
        int numBytes = 0;

        if (depth > maximumBlobDepth || ! readBlobCount (p, end, numBytes))
            return false;

        if (numBytes == 0)
            return true;

        const auto marker = *p++;
        const auto payload = numBytes - 1;

        switch (marker)
        {
            case 1: // int
                if (end - p < 4)
                    return false;

                p += 4;
                return true;

            case 2: case 3: // true, false
                return true;

            case 4: case 6: // double, int64
                if (end - p < 8)
                    return false;

                p += 8;
                return true;

            case 7: // array: its own count, then the elements
            {
                int numElements = 0;

                if (! readBlobCount (p, end, numElements))
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! skipBlobVar (p, end, depth + 1))
                        return false;

                return true;
            }
            default: // string, binary, undefined: as many bytes as the size says
                p += payload;
                return true;
        }
    }

    bool skipBlobTree (BlobCursor& p, BlobCursor end, int depth) noexcept
    {
        bool isEmpty = false;
        int numProperties = 0, numChildren = 0;

        if (depth > maximumBlobDepth || ! skipBlobString (p, end, isEmpty) || isEmpty
            || ! readBlobCount (p, end, numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! skipBlobString (p, end, isEmpty) || isEmpty || ! skipBlobVar (p, end, depth + 1))
                return false;

        if (! readBlobCount (p, end, numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! skipBlobTree (p, end, depth + 1))
                return false;

        return true;
    }

    bool isWellFormedTreeBlob (const void* data, int sizeInBytes) noexcept
    {
        auto p = static_cast<BlobCursor> (data);
        return skipBlobTree (p, p + sizeInBytes, 0);
    }

    //==============================================================================
    /** A second-order filter's state is made of its last two inputs and
        outputs, and a NaN or infinite input makes the output non-finite too,
        so the state can only be non-finite when one of the last two outputs is.
    */
    bool endsNonFinite (const float* samples, int numSamples) noexcept
    {
        for (int i = juce::jmax (0, numSamples - 2); i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return true;

        return false;
    }
}

//==============================================================================
LarkspanAudioProcessor::LarkspanAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    modelFiles = temporaryModelFiles->getFiles();

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr,
                                                                           juce::Identifier ("Plumtide"),
                                                                           generateLayout());

    compParam = valueTreeState->getRawParameterValue (ParameterIds::compress);
    outParam = valueTreeState->getRawParameterValue (ParameterIds::output);
    dryParam = valueTreeState->getRawParameterValue (ParameterIds::dryMix);
    inputParam = valueTreeState->getRawParameterValue (ParameterIds::inputAdj);
    outputParam = valueTreeState->getRawParameterValue (ParameterIds::outputAdj);
    boostParam = valueTreeState->getRawParameterValue (ParameterIds::boost);

    const auto presetFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("Quorvath/Presets/Plumtide/");
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, presetFolder);
}

LarkspanAudioProcessor::~LarkspanAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout LarkspanAudioProcessor::generateLayout()
{
    // Host-visible texts speak the panel's language: the decibel controls in
    // dB (the unit is the parameter's label, so hosts print "-3.5 dB"),
    // "Compress" on the panel's 0-10 scale followed by the raw amount, and the
    // boost switch by what it does. Every text reads back to the value it came
    // from. IDs, ranges, defaults and stored values are unchanged.
    using Attributes = juce::AudioParameterFloatAttributes;

    const auto fitTo = [] (const juce::String& text, int maximumLength)
    {
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    };

    // The leading number of a text such as "-3.5 dB", "+6" or "1.3 (0.0558)".
    const auto leadingNumber = [] (const juce::String& text)
    {
        return text.trim().retainCharacters ("+-.0123456789eE").getFloatValue();
    };

    const auto decibelText = [fitTo] (float value, int maximumLength)
    {
        const auto rounded = std::round (value * 10.0f) / 10.0f;
        const auto text = (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 1);
        return fitTo (text, maximumLength);
    };

    const auto decibelValue = [leadingNumber] (const juce::String& text)
    {
        return leadingNumber (text.upToFirstOccurrenceOf ("dB", false, true));
    };

    const auto decibelAttributes = Attributes().withLabel ("dB")
                                               .withStringFromValueFunction (decibelText)
                                               .withValueFromStringFunction (decibelValue);

    // "Dry Mix" at its minimum adds no dry signal at all: the panel says OFF,
    // hosts "-inf dB".
    constexpr float dryMixMinimum = -100.0f;
    const auto dryMixAttributes = Attributes().withLabel ("dB")
        .withStringFromValueFunction ([decibelText, fitTo] (float value, int maximumLength)
        {
            return value <= dryMixMinimum ? fitTo ("-inf", maximumLength) : decibelText (value, maximumLength);
        })
        .withValueFromStringFunction ([decibelValue] (const juce::String& text)
        {
            const auto word = text.trim().toLowerCase();
            return word.startsWith ("-inf") || word.startsWith ("inf") || word.startsWith ("off") ? dryMixMinimum
                                                                                                    : decibelValue (text);
        });

    // The panel prints 0 ... 10 over the whole travel of the Compress knob.
    constexpr float compressMinimum = 0.01f, compressMaximum = 0.35f;
    const auto compressAttributes = Attributes()
        .withStringFromValueFunction ([fitTo] (float value, int maximumLength)
        {
            const auto panel = juce::String (10.0f * (value - compressMinimum) / (compressMaximum - compressMinimum), 1);
            const auto both = panel + " (" + juce::String (value, 4) + ")";
            // Hosts with little room get the panel figure alone.
            return maximumLength > 0 && both.length() > maximumLength ? fitTo (panel, maximumLength) : both;
        })
        .withValueFromStringFunction ([leadingNumber] (const juce::String& text)
        {
            // "1.3 (0.0558)": the amount in brackets is exact; a bare number
            // is read on the panel's scale.
            if (text.containsChar ('('))
                return leadingNumber (text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false));

            return compressMinimum + leadingNumber (text) * (compressMaximum - compressMinimum) / 10.0f;
        });

    const auto addFloat = [] (juce::AudioProcessorValueTreeState::ParameterLayout& target, const char* id,
                              const char* name, float min, float max, float interval, float defaultValue,
                              const Attributes& attributes)
    {
        target.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                  juce::NormalisableRange<float> (min, max, interval, 1.0f),
                                                                  defaultValue, attributes));
    };

    // "boostButton" is on (1, the default) while the low shelf is bypassed and
    // off (0) while the shelf is engaged, which the panel shows as its lit
    // BOOST ON. The texts name that state; the stored values keep their meaning.
    const auto boostAttributes = juce::AudioParameterBoolAttributes()
        .withStringFromValueFunction ([fitTo] (bool shelfBypassed, int maximumLength)
        {
            const juce::String text (shelfBypassed ? "Boost off" : "Boost on");
            return maximumLength > 0 && text.length() > maximumLength ? fitTo (shelfBypassed ? "Off" : "On", maximumLength)
                                                                      : text;
        })
        .withValueFromStringFunction ([] (const juce::String& text)
        {
            // Returns the parameter's own value: true = shelf bypassed. Words
            // name the boost ("Boost on", "on", "yes"); numbers and true/false
            // are the raw value.
            auto word = text.trim().toLowerCase();

            for (const auto* prefix : { "boost", "shelf" })
                if (word.startsWith (prefix))
                    word = word.substring ((int) std::strlen (prefix)).trim();

            if (word == "on" || word == "yes")
                return false;

            if (word == "off" || word == "no")
                return true;

            if (word == "true" || word == "false")
                return word == "true";

            return word.getIntValue() != 0;
        });

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloat (layout, ParameterIds::compress, "Compress", compressMinimum, compressMaximum, 0.0001f, 0.0558f, compressAttributes);
    addFloat (layout, ParameterIds::output, "Output", -12.0f, 12.0f, 0.1f, 0.0f, decibelAttributes);
    addFloat (layout, ParameterIds::dryMix, "Dry Mix", dryMixMinimum, 12.0f, 0.1f, dryMixMinimum, dryMixAttributes);
    addFloat (layout, ParameterIds::inputAdj, "Input Adj", -12.0f, 12.0f, 0.1f, 0.0f, decibelAttributes);
    addFloat (layout, ParameterIds::outputAdj, "Output Adj", -12.0f, 12.0f, 0.1f, 0.0f, decibelAttributes);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::boost, 0 },
                                                            "Boost Switch",
                                                            true,
                                                            boostAttributes));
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
    const auto maxBlock = juce::jmax (1, samplesPerBlock);
    const juce::dsp::ProcessSpec stereoSpec { sampleRate, (juce::uint32) maxBlock, 2 };

    *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, highPassFrequency);
    highPass.prepare (stereoSpec);

    lstmLeft.reset();
    lstmRight.reset();

    meterTask.prepare (sampleRate, maxBlock, 2);
    meterBuffer.setSize (2, maxBlock);
    meterTask.reset();
    meterBuffer.clear();

    // The per-block shelf update then writes into storage that already exists.
    updateLowShelfCoefficients (sampleRate);
    lowShelfLeft.reset();
    lowShelfRight.reset();

    for (auto* gain : { &inputGain, &outputGain, &dryGain, &makeupGain })
    {
        gain->prepare (stereoSpec);
        gain->setRampDurationSeconds (gainRampSeconds);
    }

    dryBuffer.setSize (2, maxBlock);
    preparedBlockSize = maxBlock;
    preparedSampleRate = sampleRate;
}

void LarkspanAudioProcessor::releaseResources()
{
    lowShelfLeft.reset();
    lowShelfRight.reset();
}

bool LarkspanAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void LarkspanAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    // Hosts may send more than they announced; the scratch buffers and the
    // meter rings are sized for the announced block, so longer blocks run as
    // several chunks of at most that size.
    if (numSamples <= preparedBlockSize)
    {
        processChunk (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk);
    }
}

void LarkspanAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();
    const auto numInputs = getTotalNumInputChannels();

    for (auto ch = numInputs; ch < getTotalNumOutputChannels() && ch < m; ++ch)
        buffer.clear (ch, 0, n);

    updateLowShelfCoefficients (preparedSampleRate);

    const auto dry = dryParam->load();
    const auto boost = boostParam->load();
    const auto comp = compParam->load();
    const auto in = inputParam->load();
    const auto out = outputParam->load();
    const auto wet = outParam->load();

    if (! firstBlockLoadDone)
    {
        loadConfig (modelFiles.front());
        firstBlockLoadDone = true;
    }

    const auto dryChannels = juce::jmin (m, dryBuffer.getNumChannels());
    dryBuffer.setSize (dryChannels, n, false, false, true);

    for (int ch = 0; ch < dryChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    inputGain.setGainDecibels (in);
    // 52 * comp in single precision, the sums in double, rounded once to float.
    const auto makeupDb = (float) ((double) wet + 26.7 - (double) (52.0f * comp));
    makeupGain.setGainDecibels (makeupDb);
    outputGain.setGainDecibels (out);
    dryGain.setGainDecibels (dry);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.process (context);

    if (modelLoaded)
    {
        if (modelIsConditioned)
            buffer.applyGain (0, n, conditionedInputGain);
        else
            applyRampFrom (buffer, n, lastDriveGain, comp, driveFactor);

        meterBuffer.setSize (2, n, false, false, true);
        pushIntoMeterBuffer (0, buffer);

        for (int ch = 0; ch < m && ch < 2; ++ch)
        {
            auto& engine = ch == 0 ? lstmLeft : lstmRight;
            auto* data = buffer.getWritePointer (ch);

            if (modelIsConditioned)
                engine.process (data, comp, data, n);
            else
                engine.process (data, data, n);
        }
    }

    auto filtered = block.getSubsetChannelBlock (0, (size_t) juce::jmin (m, 2));
    highPass.process (juce::dsp::ProcessContextReplacing<float> (filtered));

    // A NaN or infinite sample would leave the filters' state non-finite and
    // every later block NaN: such a state is cleared for the next block (the
    // engines clear their own).
    for (int ch = 0; ch < m && ch < 2; ++ch)
        if (endsNonFinite (buffer.getReadPointer (ch), n))
            highPass.reset();

    applyRampFrom (buffer, n, lastTrimGain, trimGain, 1.0f);

    if (fadeInBlocksLeft > 0)
    {
        if (fadeInBlocksLeft >= fadeInBlocks)
            buffer.clear();
        else if (fadeInBlocksLeft == 2)
            for (int ch = 0; ch < m; ++ch)
                buffer.applyGainRamp (ch, 0, n, 0.0f, 0.1f);
        else
            for (int ch = 0; ch < m; ++ch)
                buffer.applyGainRamp (ch, 0, n, 0.1f, 0.2f);

        --fadeInBlocksLeft;
    }

    // The first tap is skipped while no model is loaded; the second always
    // needs the buffer at this block's length.
    meterBuffer.setSize (2, n, false, false, true);
    pushIntoMeterBuffer (1, buffer);
    meterTask.pushSamples (meterBuffer);

    makeupGain.process (context);

    if (boost == 0.0f && n > 0)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = getTotalNumOutputChannels() > 1 && m > 1 ? buffer.getWritePointer (1) : nullptr;

        for (int i = 0; i < n; ++i)
        {
            left[i] = lowShelfLeft.processSample (left[i]);

            if (right != nullptr)
                right[i] = lowShelfRight.processSample (right[i]);
        }

        if (endsNonFinite (left, n))
            lowShelfLeft.reset();

        if (right != nullptr && endsNonFinite (right, n))
            lowShelfRight.reset();
    }

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));

    for (int ch = 0; ch < dryChannels; ++ch)
        buffer.addFrom (ch, 0, dryBuffer, ch, 0, n);

    outputGain.process (context);
}

void LarkspanAudioProcessor::updateLowShelfCoefficients (double sampleRate) noexcept
{
    // Written in place: the filters' coefficient storage exists from
    // prepareToPlay on, so this allocates nothing.
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (sampleRate, lowShelfFrequency,
                                                                               lowShelfQ, lowShelfGainFactor);
    *lowShelfLeft.coefficients = shelf;
    *lowShelfRight.coefficients = shelf;
}

void LarkspanAudioProcessor::pushIntoMeterBuffer (int channel, const juce::AudioBuffer<float>& source)
{
    const auto n = source.getNumSamples();
    const auto numChannels = source.getNumChannels();

    if (numChannels == 0)
        return;

    meterBuffer.copyFrom (channel, 0, source, 0, 0, n);

    for (int ch = 1; ch < numChannels; ++ch)
        meterBuffer.addFrom (channel, 0, source, ch, 0, n);

    meterBuffer.applyGain (channel, 0, n, 1.0f / (float) numChannels);
}

//==============================================================================
void LarkspanAudioProcessor::loadConfig (juce::File file)
{
    suspendProcessing (true);

    fadeInBlocksLeft = fadeInBlocks;
    lstmLeft.reset();
    lstmRight.reset();

    // Each engine load is all or nothing. When the file is missing or damaged
    // (another process may have removed it), the compiled-in model is used;
    // if even that fails, whatever both engines held before stays.
    const auto loaded = loadModelIntoEngines (file) || loadEmbeddedModelIntoEngines();

    if (loaded)
    {
        modelIsConditioned = lstmLeft.getInputSize() != 1;
        modelLoaded = true;
    }

    suspendProcessing (false);
}

bool LarkspanAudioProcessor::loadModelIntoEngines (const juce::File& file)
{
    // Both engines must end up with the same model: load into copies first.
    auto left = std::make_unique<RT_LSTM> (lstmLeft);
    auto right = std::make_unique<RT_LSTM> (lstmRight);

    try
    {
        const auto path = file.getFullPathName().toStdString();
        left->load_json (path.c_str());
        right->load_json (path.c_str());
    }
    catch (...)
    {
        return false;
    }

    lstmLeft = *left;
    lstmRight = *right;
    return true;
}

bool LarkspanAudioProcessor::loadEmbeddedModelIntoEngines()
{
    const auto model = TemporaryModelFiles::getEmbeddedModel (0);
    juce::TemporaryFile temp (".json");

    if (! temp.getFile().replaceWithData (model.getData(), model.getSize()))
        return false;

    return loadModelIntoEngines (temp.getFile());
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
    if (data == nullptr || sizeInBytes <= 0 || ! isWellFormedTreeBlob (data, sizeInBytes))
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream (stream);

    if (! tree.isValid() || ! isAcceptableState (tree, data, sizeInBytes))
        return;

    // A parameter the stored tree does not mention keeps its current value
    // (the parameter tree alone would reset it to its default).
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (! tree.getChildWithProperty ("id", withId->getParameterID()).isValid())
            {
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", withId->getParameterID(), nullptr);
                child.setProperty ("value", withId->convertFrom0to1 (withId->getValue()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    valueTreeState->replaceState (tree);
}

bool LarkspanAudioProcessor::isAcceptableState (const juce::ValueTree& tree, const void* data, int sizeInBytes) const
{
    // JUCE's reader builds a partial tree from truncated or damaged bytes.
    // An intact blob is exactly what writing the tree back produces (hosts
    // may append padding, so only the tree's own bytes are compared).
    juce::MemoryOutputStream rewritten;
    tree.writeToStream (rewritten);

    if (rewritten.getDataSize() > (size_t) sizeInBytes
        || std::memcmp (rewritten.getData(), data, rewritten.getDataSize()) != 0)
        return false;

    // A stored value must be a finite number for its parameter.
    for (const auto& child : tree)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        const auto& value = child.getProperty ("value");

        if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
            || ! std::isfinite ((double) value))
            return false;
    }

    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LarkspanAudioProcessor();
}
