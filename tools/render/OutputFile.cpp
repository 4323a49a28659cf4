/*
 * Chooses an audio format from a file name's extension, checks output targets before any
 * rendering, and writes audio through a JUCE writer into a temporary file that replaces the target
 * only on commit. getFormatFor maps extensions to Format and throws invalid_argument for any other
 * extension. checkTarget adds the rule that float samples need WAV and the rule that the target is
 * not a folder. The constructor opens the temporary stream and wraps it in a writer of 24-bit
 * integer or 32-bit float samples. Callers write through getWriter and then call commit, which
 * closes the writer before the move.
 */
#include "OutputFile.h"

#include <stdexcept>

namespace
{
    constexpr int fixedPointBits = 24;
    constexpr int floatBits = 32;

    // wav shares the fallback return, so every Format value yields a format object.
    std::unique_ptr<juce::AudioFormat> makeFormat (OutputFile::Format format)
    {
        switch (format)
        {
            case OutputFile::Format::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case OutputFile::Format::flac: return std::make_unique<juce::FlacAudioFormat>();
            case OutputFile::Format::wav:  break;
        }

        return std::make_unique<juce::WavAudioFormat>();
    }

    const char* getFormatName (OutputFile::Format format) noexcept
    {
        switch (format)
        {
            case OutputFile::Format::aiff: return "AIFF";
            case OutputFile::Format::flac: return "FLAC";
            case OutputFile::Format::wav:  break;
        }

        return "WAV";
    }
}

OutputFile::Format OutputFile::getFormatFor (const juce::File& file, const juce::String& option)
{
    // Matching ignores case: "Take.WAV" yields Format::wav.
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav" || extension == ".wave")
        return Format::wav;

    if (extension == ".aif" || extension == ".aiff")
        return Format::aiff;

    if (extension == ".flac")
        return Format::flac;

    // The message starts with the option name, so the user sees which argument was wrong, e.g. "-o
    // mix.mp3: cannot write '.mp3' files".
    const auto what = extension.isEmpty() ? juce::String ("a name without an extension")
                                          : "'" + extension + "' files";
    throw std::invalid_argument ((option + " " + file.getFileName() + ": cannot write " + what
                                  + "; the name must end in .wav, .aif, .aiff or .flac").toStdString());
}

void OutputFile::checkTarget (const juce::File& file, bool floatSamples, const juce::String& option)
{
    const auto format = getFormatFor (file, option);

    // The name-based checks come first; only the folder test looks at the disk.
    if (floatSamples && format != Format::wav)
        throw std::invalid_argument ((option + " " + file.getFileName() + ": 32-bit float (--float) can only be written as WAV; "
                                      + getFormatName (format) + " files are written with 24-bit samples").toStdString());

    if (file.isDirectory())
        throw std::invalid_argument ((option + " '" + file.getFullPathName() + "' is a folder").toStdString());
}

OutputFile::OutputFile (const juce::File& target, double sampleRate, int numChannels, bool useFloat)
    : temporary (target),
      format (getFormatFor (target, "output")),
      floatSamples (useFloat)
{
    // getFormatFor in the initialiser has already thrown for an unknown extension, using "output"
    // as the option name; these checks cover a folder at the target path and a parent folder that
    // cannot be created.
    if (target.isDirectory())
        throw std::runtime_error (("'" + target.getFullPathName() + "' is a folder").toStdString());

    if (! target.getParentDirectory().createDirectory())
        throw std::runtime_error (("cannot create the folder '" + target.getParentDirectory().getFullPathName() + "'").toStdString());

    // The stream goes to the temporary file, so the target keeps its old content until commit.
    auto stream = temporary.getFile().createOutputStream();

    if (stream == nullptr)
        throw std::runtime_error (("cannot write to '" + target.getFullPathName() + "'").toStdString());

    // The writer gets a raw pointer while the unique_ptr still owns the stream, so if no writer is
    // made, the stream is deleted as the throw below unwinds.
    writer.reset (makeFormat (format)->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                        floatSamples ? floatBits : fixedPointBits, {}, 0));

    if (writer == nullptr)
        throw std::runtime_error (("cannot write a " + getDescription() + " file at " + juce::String (sampleRate) + " Hz").toStdString());

    // Released only once a writer exists, because from then on the writer deletes the stream.
    stream.release(); // now owned by the writer
}

juce::String OutputFile::getDescription() const
{
    return (floatSamples ? juce::String (floatBits) + "-bit float " : juce::String (fixedPointBits) + "-bit ")
           + getFormatName (format);
}

void OutputFile::commit()
{
    // The writer must be destroyed before the move; until then, the header's sizes are not final
    // and the file is still open.
    writer.reset(); // completes the header and closes the file

    // A failed move is reported as a runtime_error naming the target.
    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot move the result into '" + temporary.getTargetFile().getFullPathName() + "'").toStdString());
}
