// Runs the built plumtide-render tool as a user would and checks the files it
// writes, its report and its refusals.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

#ifdef PLUMTIDE_RENDER_BINARY

namespace
{
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output;
    };

    ToolRun runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command { PLUMTIDE_RENDER_BINARY };
        command.addArray (arguments);

        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "could not start " << PLUMTIDE_RENDER_BINARY;
            return run;
        }

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    struct WavFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
    };

    WavFile readWav (const juce::File& file)
    {
        WavFile result;
        auto stream = file.createInputStream();

        if (stream == nullptr)
        {
            ADD_FAILURE() << "cannot open " << file.getFullPathName();
            return result;
        }

        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));

        if (reader == nullptr)
        {
            ADD_FAILURE() << "not a WAV file: " << file.getFullPathName();
            return result;
        }

        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = reader->bitsPerSample;
        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return result;
    }

    /** A sine per channel, its level stepping from -24 to -6 dBFS halfway. */
    juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, double seconds)
    {
        const int length = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> signal (numChannels, length);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double t = i / sampleRate;
                const double gain = juce::Decibels::decibelsToGain (t < seconds / 2 ? -24.0 : -6.0);
                signal.setSample (ch, i, (float) (gain * std::sin (juce::MathConstants<double>::twoPi * (200.0 + 100.0 * ch) * t)));
            }

        return signal;
    }

    double rmsOfAll (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        double sum = 0.0;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = start; i < start + length; ++i)
                sum += (double) audio.getSample (ch, i) * (double) audio.getSample (ch, i);

        return std::sqrt (sum / (double) juce::jmax (1, length * audio.getNumChannels()));
    }

    double db (double gain)
    {
        return 20.0 * std::log10 (gain);
    }
}

class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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

TEST_F (RenderToolTest, RendersAStereoFileWithParametersSetById)
{
    const double rate = 44100.0;
    const auto input = makeSignal (2, rate, 2.0);
    writeWav (path ("in.wav"), input, rate);

    const auto plain = runTool ({ path ("in.wav"), "-o", path ("plain.wav"), "--block-size", "256" });
    const auto quieter = runTool ({ path ("in.wav"), "-o", path ("quieter.wav"), "--block-size", "256", "--OutputKnob", "-6" });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    ASSERT_EQ (quieter.exitCode, 0) << quieter.output;

    const auto plainOut = readWav (path ("plain.wav"));
    const auto quieterOut = readWav (path ("quieter.wav"));

    EXPECT_EQ (plainOut.bitsPerSample, 24u);
    EXPECT_EQ (plainOut.sampleRate, rate);
    ASSERT_EQ (plainOut.audio.getNumChannels(), 2);
    ASSERT_EQ (plainOut.audio.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (quieterOut.audio.getNumSamples(), input.getNumSamples());

    // Past the fade-in (three blocks) and the gain ramps, the output carries
    // signal, is not the input, and "OutputKnob" -6 scales it by -6 dB.
    const int start = (int) rate / 2;
    const int length = input.getNumSamples() - start;
    const auto plainRms = rmsOfAll (plainOut.audio, start, length);
    EXPECT_GT (db (plainRms), -60.0);

    juce::AudioBuffer<float> difference (plainOut.audio);

    for (int ch = 0; ch < 2; ++ch)
        difference.addFrom (ch, 0, input, ch, 0, input.getNumSamples(), -1.0f);

    EXPECT_GT (rmsOfAll (difference, start, length), 0.1 * rmsOfAll (input, start, length));
    EXPECT_NEAR (db (rmsOfAll (quieterOut.audio, start, length)) - db (plainRms), -6.0, 0.05);
}

TEST_F (RenderToolTest, MonoFileGivesMonoOutput)
{
    const double rate = 48000.0;
    writeWav (path ("mono.wav"), makeSignal (1, rate, 1.0), rate);

    const auto run = runTool ({ path ("mono.wav"), "-o", path ("mono-out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readWav (path ("mono-out.wav"));
    ASSERT_EQ (out.audio.getNumChannels(), 1);
    ASSERT_EQ (out.audio.getNumSamples(), (int) rate);
    EXPECT_GT (db (rmsOfAll (out.audio, (int) rate / 2, (int) rate / 2)), -60.0);
}

TEST_F (RenderToolTest, ReportMatchesTheFilesWritten)
{
    const auto run = runTool ({ "--demo", "--sample-rate", "44100", "--save-input", path ("demo-in.wav"),
                                "-o", path ("demo-out.wav"), "--report" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto in = readWav (path ("demo-in.wav"));
    const auto out = readWav (path ("demo-out.wav"));
    ASSERT_EQ (in.sampleRate, 44100.0);
    ASSERT_EQ (in.audio.getNumSamples(), out.audio.getNumSamples());

    const auto summary = run.output.fromFirstOccurrenceOf ("whole signal: input RMS ", false, false);
    ASSERT_TRUE (summary.isNotEmpty()) << run.output;

    const auto reportedIn = summary.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    const auto reportedOut = summary.fromFirstOccurrenceOf ("output RMS ", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();

    const int all = in.audio.getNumSamples();
    EXPECT_NEAR (reportedIn, db (rmsOfAll (in.audio, 0, all)), 0.051);
    EXPECT_NEAR (reportedOut, db (rmsOfAll (out.audio, 0, all)), 0.051);
    EXPECT_TRUE (run.output.contains ("meter figure: from ")) << run.output;
}

TEST_F (RenderToolTest, UnknownOrOutOfRangeParametersAreUsageErrors)
{
    const auto unknown = runTool ({ "--demo", "-o", path ("x.wav"), "--Bogus", "1" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("unknown parameter 'Bogus'")) << unknown.output;

    const auto outOfRange = runTool ({ "--demo", "-o", path ("x.wav"), "--CompKnob", "0.5" });
    EXPECT_EQ (outOfRange.exitCode, 2);
    EXPECT_TRUE (outOfRange.output.contains ("between 0.01 and 0.35")) << outOfRange.output;

    EXPECT_FALSE (juce::File (path ("x.wav")).exists());
}

TEST_F (RenderToolTest, NeverOverwritesTheInput)
{
    writeWav (path ("in.wav"), makeSignal (2, 48000.0, 0.5), 48000.0);
    juce::MemoryBlock before;
    ASSERT_TRUE (juce::File (path ("in.wav")).loadFileAsData (before));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());

    // The same file reached through another spelling of its path.
    const auto run = runTool ({ path ("in.wav"), "-o", folder.getFullPathName() + "/sub/../in.wav" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("refusing to overwrite the input file")) << run.output;

    juce::MemoryBlock after;
    ASSERT_TRUE (juce::File (path ("in.wav")).loadFileAsData (after));
    EXPECT_EQ (before, after);
}

TEST_F (RenderToolTest, MissingAndUnreadableFilesAreReported)
{
    const auto missing = runTool ({ path ("absent.wav"), "-o", path ("x.wav") });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.contains ("absent.wav': no such file")) << missing.output;

    ASSERT_TRUE (juce::File (path ("text.wav")).replaceWithText ("not audio"));
    const auto unreadable = runTool ({ path ("text.wav"), "-o", path ("x.wav") });
    EXPECT_EQ (unreadable.exitCode, 1);
    EXPECT_TRUE (unreadable.output.contains ("not a readable WAV, AIFF or FLAC file")) << unreadable.output;
}

#endif
