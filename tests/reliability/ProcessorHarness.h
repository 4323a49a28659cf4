#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>

/** A processor set up the way a host wrapper sets it up (layout, rate and
    block size, then prepareToPlay), with helpers to feed it audio.
*/
class ProcessorHarness
{
public:
    ProcessorHarness (int numChannelsToUse, double sampleRateToUse, int preparedBlockSize)
        : numChannels (numChannelsToUse), sampleRate (sampleRateToUse)
    {
        const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor.setChannelLayoutOfBus (true, 0, layout);
        processor.setChannelLayoutOfBus (false, 0, layout);
        prepare (sampleRate, preparedBlockSize);
    }

    void prepare (double newSampleRate, int blockSize)
    {
        sampleRate = newSampleRate;
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.valueTreeState->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Fills the buffer with a sine (a different frequency per channel) that
        continues from the previous call, and processes it.
    */
    void processSine (juce::AudioBuffer<float>& buffer, float amplitude = 0.25f)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi
                                                                        * (440.0 + 110.0 * ch) * (double) position / sampleRate));

        process (buffer);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock (buffer, midi);
    }

    /** Runs sine blocks of the given size until the model has loaded, the
        fade-in has passed and the gain ramps have settled.
    */
    void warmUp (int blockSize)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        const auto settleSamples = (int64_t) (0.1 * sampleRate);

        for (int b = 0; b < 4 || position < settleSamples; ++b)
            processSine (buffer);
    }

    LarkspanAudioProcessor processor;
    const int numChannels;
    double sampleRate;
    int64_t position = 0;
    juce::MidiBuffer midi;

private:
    JUCE_DECLARE_NON_COPYABLE (ProcessorHarness)
};
