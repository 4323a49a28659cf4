#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

class WatchedInputStream;

/**
    The audio plumtide-render processes: a mono or stereo file read through
    JUCE's formats, or a signal held in memory (the demo).
*/
class AudioInput
{
public:
    /** Opens a WAV, AIFF or FLAC file; throws std::runtime_error with a message
        for the user when it is missing, unreadable or not mono or stereo. */
    static std::unique_ptr<AudioInput> openFile (const juce::File& file);

    static std::unique_ptr<AudioInput> fromBuffer (juce::AudioBuffer<float> signal,
                                                   double sampleRate,
                                                   const juce::String& description);

    int getNumChannels() const noexcept             { return numChannels; }
    double getSampleRate() const noexcept           { return sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    const juce::String& getDescription() const noexcept { return description; }

    /** The file read, or juce::File() for a signal in memory. */
    const juce::File& getFile() const noexcept      { return file; }

    /** Reads numSamples samples from position into the start of destination,
        which has getNumChannels() channels; throws std::runtime_error on a read error.
        Where a file ends before the length its header gives, silence is read. */
    void read (juce::AudioBuffer<float>& destination, int numSamples, juce::int64 position);

    /** A file whose data ends before the length its header gives. */
    struct Truncation
    {
        juce::int64 samplesPresent = 0;
        bool exact = false; // false: to within a block or a compressed frame (FLAC)
    };

    /** Set once reading has met the early end of a truncated file. */
    const std::optional<Truncation>& getTruncation() const noexcept { return truncation; }

private:
    AudioInput() = default;
    void noteTruncation (juce::int64 blockPosition);

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedInputStream* watchedStream = nullptr; // owned by reader
    bool uncompressed = false;
    juce::int64 firstReadSample = -1;
    std::optional<Truncation> truncation;
    juce::AudioBuffer<float> memorySignal;
    juce::File file;
    juce::String description;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    int numChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioInput)
};
