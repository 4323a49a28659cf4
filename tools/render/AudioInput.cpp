#include "AudioInput.h"

#include <stdexcept>

namespace
{
    [[noreturn]] void fail (const juce::File& file, const juce::String& problem)
    {
        throw std::runtime_error (("'" + file.getFullPathName() + "': " + problem).toStdString());
    }
}

std::unique_ptr<AudioInput> AudioInput::openFile (const juce::File& fileToRead)
{
    if (! fileToRead.exists())
        fail (fileToRead, "no such file");

    if (fileToRead.isDirectory())
        fail (fileToRead, "is a folder, not an audio file");

    if (! fileToRead.hasReadAccess() || fileToRead.createInputStream() == nullptr)
        fail (fileToRead, "cannot be opened for reading");

    std::unique_ptr<AudioInput> input (new AudioInput());
    input->formatManager.registerBasicFormats();
    input->reader.reset (input->formatManager.createReaderFor (fileToRead));

    if (input->reader == nullptr)
        fail (fileToRead, "not a readable WAV, AIFF or FLAC file");

    const auto channels = (int) input->reader->numChannels;

    if (channels != 1 && channels != 2)
        fail (fileToRead, "has " + juce::String (channels) + " channels; only mono and stereo files can be processed");

    if (input->reader->sampleRate < 1000.0 || input->reader->sampleRate > 768000.0)
        fail (fileToRead, "has an unusable sample rate (" + juce::String (input->reader->sampleRate) + " Hz)");

    input->file = fileToRead;
    input->numChannels = channels;
    input->sampleRate = input->reader->sampleRate;
    input->lengthInSamples = input->reader->lengthInSamples;
    input->description = fileToRead.getFullPathName() + " (" + input->reader->getFormatName() + ", "
                         + juce::String (input->reader->bitsPerSample) + "-bit)";
    return input;
}

std::unique_ptr<AudioInput> AudioInput::fromBuffer (juce::AudioBuffer<float> signal,
                                                    double signalSampleRate,
                                                    const juce::String& signalDescription)
{
    jassert (signal.getNumChannels() == 1 || signal.getNumChannels() == 2);

    std::unique_ptr<AudioInput> input (new AudioInput());
    input->numChannels = signal.getNumChannels();
    input->lengthInSamples = signal.getNumSamples();
    input->memorySignal = std::move (signal);
    input->sampleRate = signalSampleRate;
    input->description = signalDescription;
    return input;
}

void AudioInput::read (juce::AudioBuffer<float>& destination, int numSamples, juce::int64 position)
{
    jassert (destination.getNumChannels() == numChannels && destination.getNumSamples() >= numSamples);

    if (reader != nullptr)
    {
        if (! reader->read (&destination, 0, numSamples, position, true, true))
            throw std::runtime_error (("'" + file.getFullPathName() + "': read error at sample "
                                       + juce::String (position)).toStdString());
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        destination.copyFrom (ch, 0, memorySignal, ch, (int) position, numSamples);
}
