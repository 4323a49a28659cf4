#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/**
    An audio file plumtide-render writes: the format follows the name's
    extension (.wav, .aif/.aiff, .flac), the samples are 24-bit or, for WAV,
    32-bit float. It is written to a temporary file beside the target and moved
    into place on commit(), so a failed render never leaves half a file.
*/
class OutputFile
{
public:
    enum class Format
    {
        wav,
        aiff,
        flac
    };

    /** The format the file's extension asks for; throws std::invalid_argument
        for any other extension (option names the command-line option). */
    static Format getFormatFor (const juce::File& file, const juce::String& option);

    /** Throws std::invalid_argument when the file's name asks for a format
        that cannot be written, or floatSamples for a format without floats. */
    static void checkTarget (const juce::File& file, bool floatSamples, const juce::String& option);

    /** Opens the temporary file; throws std::runtime_error when it cannot. */
    OutputFile (const juce::File& target, double sampleRate, int numChannels, bool floatSamples);

    juce::AudioFormatWriter& getWriter() noexcept  { return *writer; }

    /** True when the samples are written as integers (and so clip at full scale). */
    bool isFixedPoint() const noexcept             { return ! floatSamples; }

    /** E.g. "24-bit FLAC" or "32-bit float WAV". */
    juce::String getDescription() const;

    /** Completes the file and moves it over the target; throws std::runtime_error. */
    void commit();

private:
    juce::TemporaryFile temporary;
    Format format;
    bool floatSamples;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputFile)
};
