/*
 * Helpers for tests that launch the render tool as a child process and inspect the audio files it
 * leaves behind. runTool starts the binary named by PLUMTIDE_RENDER_BINARY with the given
 * arguments and returns its exit status with its merged console text. writeWav prepares input
 * files, and readAudio loads results along with their format details. rmsOfAll and db turn buffers
 * into levels in dBFS for comparison. ToolTestFolder gives each test a fresh temporary folder
 * whose path() names files inside it, and deletes it after the test; without the macro defined,
 * everything here compiles away.
 */
#pragma once

// Running the built plumtide-render as a user would, and reading what it writes.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

#ifdef PLUMTIDE_RENDER_BINARY

namespace RenderToolSupport
{
    // Result of one run; exitCode stays -1 and output stays empty when the process could not be
    // started.
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output; // standard output and standard error together
    };

    inline ToolRun runTool (const juce::StringArray& arguments)
    {
        // The binary's path is the first entry and the caller's arguments follow it in order.
        juce::StringArray command { PLUMTIDE_RENDER_BINARY };
        command.addArray (arguments);

        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "could not start " << PLUMTIDE_RENDER_BINARY;
            return run;
        }

        // All output is collected before waiting, and the wait then allows up to 60000 ms before
        // the exit code is read.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    /** 24-bit, or 32-bit float with bits 32. */
    inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 24)
    {
        // Deleting first matters because a JUCE file output stream opened on an existing file
        // continues from its end.
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Once the writer exists it owns the stream and deletes it, so the unique_ptr must let go;
        // if creation failed, the ASSERT above returned while the unique_ptr still held it.
        stream.release();
        // The header is completed when writer is destroyed on return, so the file is finished only
        // after this function ends.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    struct AudioFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
        bool floatingPoint = false;
        juce::String formatName;
    };

    /** Reads a WAV or AIFF file (this test program is built without FLAC). */
    inline AudioFile readAudio (const juce::File& file)
    {
        AudioFile result;
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            ADD_FAILURE() << "not a readable WAV or AIFF file: " << file.getFullPathName();
            return result;
        }

        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = reader->bitsPerSample;
        result.floatingPoint = reader->usesFloatingPointData;
        result.formatName = reader->getFormatName();
        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return result;
    }

    inline double rmsOfAll (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        double sum = 0.0;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = start; i < start + length; ++i)
                sum += (double) audio.getSample (ch, i) * (double) audio.getSample (ch, i);

        // Mean square over every channel and every sample in [start, start + length), then the
        // root; a full-scale sine gives about 0.707. jmax makes a zero length return 0 instead of
        // dividing by zero.
        return std::sqrt (sum / (double) juce::jmax (1, length * audio.getNumChannels()));
    }

    inline double db (double gain)
    {
        // Clamping at 1e-12 makes silence read as -240 dB instead of minus infinity; a gain of 0.5
        // gives about -6.02 dB.
        return 20.0 * std::log10 (juce::jmax (gain, 1.0e-12));
    }

    /** A fresh folder in the temporary directory, removed afterwards. */
    class ToolTestFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // getNonexistentChildFile picks a name not yet present, so each test gets its own
            // folder even if an earlier one was left behind.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plumtide-render-test", {}, false);
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        juce::String path (const juce::String& name) const
        {
            return folder.getChildFile (name).getFullPathName();
        }

        juce::File folder;
    };
}

#endif
