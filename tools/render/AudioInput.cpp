/*
 * Supplies plumtide-render's audio, from a file or from a buffer in memory, through one read call.
 * openFile validates the file, wraps its stream in a WatchedInputStream handed to a JUCE reader,
 * and keeps a raw pointer to that stream. read then pulls blocks from the reader, and
 * noteTruncation compares what the stream met with the header's length. Memory input has no
 * reader, so only the copy path applies to it.
 */
#include "AudioInput.h"

#include "WatchedInputStream.h"

#include <stdexcept>

namespace
{
    // Being [[noreturn]] lets each check in openFile stand alone with no else. Messages take the
    // form 'path': problem.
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

    std::unique_ptr<juce::InputStream> fileStream;

    // A stream is tried only when the file is readable. A null stream from either cause gives the
    // same message.
    if (fileToRead.hasReadAccess())
        fileStream = fileToRead.createInputStream();

    if (fileStream == nullptr)
        fail (fileToRead, "cannot be opened for reading");

    std::unique_ptr<AudioInput> input (new AudioInput());
    input->formatManager.registerBasicFormats();

    // The raw pointer is taken before the move, because the reader owns the stream afterwards.
    auto watched = std::make_unique<WatchedInputStream> (std::move (fileStream));
    auto* watchedStream = watched.get();
    input->reader.reset (input->formatManager.createReaderFor (std::move (watched)));

    if (input->reader == nullptr)
        fail (fileToRead, "not a readable WAV, AIFF or FLAC file");

    // Watching starts only after createReaderFor has parsed the header, because noteTruncation
    // takes the first watched read as the byte where sample firstReadSample begins.
    input->watchedStream = watchedStream;
    input->watchedStream->startWatching();

    const auto formatName = input->reader->getFormatName();
    // Any other format name, FLAC included, counts as compressed for truncation detection.
    input->uncompressed = formatName.startsWith ("WAV") || formatName.startsWith ("AIFF");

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
    // The channel count and length are taken before signal is moved from below.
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
        // This is recorded once, on the first file read, for the byte arithmetic in
        // noteTruncation.
        if (firstReadSample < 0)
            firstReadSample = position;

        if (! reader->read (&destination, 0, numSamples, position, true, true))
            throw std::runtime_error (("'" + file.getFullPathName() + "': read error at sample "
                                       + juce::String (position)).toStdString());

        noteTruncation (position);
        return;
    }

    // There is no range check here, so position + numSamples must stay within the buffer.
    for (int ch = 0; ch < numChannels; ++ch)
        destination.copyFrom (ch, 0, memorySignal, ch, (int) position, numSamples);
}

void AudioInput::noteTruncation (juce::int64 position)
{
    // A truncation, once found, is kept. Memory input never has one.
    if (truncation.has_value() || watchedStream == nullptr)
        return;

    // A whole WAV or AIFF file never reads short: its reader asks for exactly
    // what the header promises. A FLAC decoder reads ahead and so reads short
    // at the end of every file; only when it needs more after that (it asks
    // whether the stream is exhausted, or reads nothing) is data missing.
    const auto metEnd = uncompressed ? watchedStream->hasMetShortRead()
                                     : (watchedStream->hasMetEmptyRead() || watchedStream->hasReportedExhaustion());

    if (! metEnd)
        return;

    Truncation found;
    const auto bytesPerFrame = (juce::int64) numChannels * (juce::int64) (reader->bitsPerSample / 8);
    const auto firstRead = watchedStream->getFirstWatchedReadPosition();

    if (uncompressed && bytesPerFrame > 0 && firstRead >= 0)
    {
        // Example: stereo 24-bit gives 6 bytes per frame. A first read of sample 512 at byte 3116
        // puts the data start at 44, and a 6044-byte stream then holds (6044 - 44) / 6 = 1000
        // samples.
        const auto dataStart = firstRead - firstReadSample * bytesPerFrame;
        found.samplesPresent = juce::jlimit ((juce::int64) 0, lengthInSamples,
                                            (watchedStream->getTotalLength() - dataStart) / bytesPerFrame);
        found.exact = true;
    }
    else
    {
        // Otherwise only the block's start position is known, so the count is approximate.
        found.samplesPresent = juce::jlimit ((juce::int64) 0, lengthInSamples, position);
    }

    truncation = found;
}
