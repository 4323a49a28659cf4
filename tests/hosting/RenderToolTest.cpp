// Runs the built plumtide-render tool as a user would and checks the files it
// writes, its report and its refusals.

#include "RenderToolSupport.h"

#include <cmath>
#include <memory>

#ifdef PLUMTIDE_RENDER_BINARY

using namespace RenderToolSupport;

namespace
{
    /** A sine per channel, its level stepping from -24 to -6 dBFS halfway. */
    juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, double seconds)
    {
        // Truncated to whole samples: 2.0 s at 44100 Hz gives 88200. Channel ch carries 200 + 100
        // × ch Hz, so stereo is 200 Hz on the left and 300 Hz on the right.
        const int length = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> signal (numChannels, length);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double t = i / sampleRate;
                // The level changes at seconds / 2: -24 dB is a gain of about 0.063 and -6 dB
                // about 0.501, so the second half is 18 dB louder.
                const double gain = juce::Decibels::decibelsToGain (t < seconds / 2 ? -24.0 : -6.0);
                signal.setSample (ch, i, (float) (gain * std::sin (juce::MathConstants<double>::twoPi * (200.0 + 100.0 * ch) * t)));
            }

        return signal;
    }

    /** A steady cosine (non-zero from its first sample) starting at a given sample. */
    juce::AudioBuffer<float> makeTone (int numChannels, double sampleRate, double seconds, double frequency,
                                       double levelDb, int startSample = 0)
    {
        const int length = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> signal (numChannels, length);
        // Clearing leaves every sample before startSample at exact zero.
        signal.clear();
        const auto gain = juce::Decibels::decibelsToGain (levelDb);

        // The phase restarts at startSample, so cos(0) makes the first tone sample equal to the
        // full gain rather than zero; the onset test below relies on this.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = startSample; i < length; ++i)
                signal.setSample (ch, i, (float) (gain * std::cos (juce::MathConstants<double>::twoPi * frequency * (i - startSample) / sampleRate)));

        return signal;
    }

    /** The number after a marker in the tool's text, e.g. after "peaks at ". */
    double numberAfter (const juce::String& text, const juce::String& marker)
    {
        const auto rest = text.fromFirstOccurrenceOf (marker, false, false);
        // Only the leading run of sign, digit and point characters is parsed: after the marker
        // "peaks at ", the text "+3.2 dBFS" yields 3.2. An absent marker leaves an empty string
        // and so 0.
        return rest.initialSectionContainingOnly ("+-0123456789.").getDoubleValue();
    }
}

using RenderToolTest = ToolTestFolder;

TEST_F (RenderToolTest, RendersAStereoFileWithParametersSetById)
{
    const double rate = 44100.0;
    const auto input = makeSignal (2, rate, 2.0);
    writeWav (path ("in.wav"), input, rate);

    // Both renders use the same input and block size and differ only in OutputKnob, so their level
    // difference isolates that parameter.
    const auto plain = runTool ({ path ("in.wav"), "-o", path ("plain.wav"), "--block-size", "256" });
    const auto quieter = runTool ({ path ("in.wav"), "-o", path ("quieter.wav"), "--block-size", "256", "--OutputKnob", "-6" });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    ASSERT_EQ (quieter.exitCode, 0) << quieter.output;

    const auto plainOut = readAudio (path ("plain.wav"));
    const auto quieterOut = readAudio (path ("quieter.wav"));

    EXPECT_EQ (plainOut.bitsPerSample, 24u);
    EXPECT_EQ (plainOut.sampleRate, rate);
    ASSERT_EQ (plainOut.audio.getNumChannels(), 2);
    ASSERT_EQ (plainOut.audio.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (quieterOut.audio.getNumSamples(), input.getNumSamples());

    // Past the fade-in (three blocks) and the gain ramps, the output carries
    // signal, is not the input, and "OutputKnob" -6 scales it by -6 dB.
    const int start = (int) rate / 2;
    // Half a second in (22050 samples) is also where makeSignal steps up to -6 dBFS, so the window
    // covers only the louder half: 66150 samples per channel.
    const int length = input.getNumSamples() - start;
    const auto plainRms = rmsOfAll (plainOut.audio, start, length);
    // -60 dBFS is far below the input's -6 dBFS half, so this only rules out silent output.
    EXPECT_GT (db (plainRms), -60.0);

    // Output minus input: if the tool passed its input through unchanged, this residue would be
    // near zero.
    juce::AudioBuffer<float> difference (plainOut.audio);

    for (int ch = 0; ch < 2; ++ch)
        difference.addFrom (ch, 0, input, ch, 0, input.getNumSamples(), -1.0f);

    // More than 10% of the input's RMS, about -20 dB relative to it, shows that the tool changed
    // the sound.
    EXPECT_GT (rmsOfAll (difference, start, length), 0.1 * rmsOfAll (input, start, length));
    // The level difference must fall within 0.05 dB of -6 dB.
    EXPECT_NEAR (db (rmsOfAll (quieterOut.audio, start, length)) - db (plainRms), -6.0, 0.05);
}

TEST_F (RenderToolTest, MonoFileGivesMonoOutput)
{
    const double rate = 48000.0;
    writeWav (path ("mono.wav"), makeSignal (1, rate, 1.0), rate);

    // With no --block-size given, the tool chooses its own block size.
    const auto run = runTool ({ path ("mono.wav"), "-o", path ("mono-out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (path ("mono-out.wav"));
    ASSERT_EQ (out.audio.getNumChannels(), 1);
    // One second at 48000 Hz: the output keeps the input's length.
    ASSERT_EQ (out.audio.getNumSamples(), (int) rate);
    EXPECT_GT (db (rmsOfAll (out.audio, (int) rate / 2, (int) rate / 2)), -60.0);
}

TEST_F (RenderToolTest, ReportMatchesTheFilesWritten)
{
    // --demo supplies an input without a file. --save-input writes that input so its level can be
    // measured here, and --report prints the levels to compare.
    const auto run = runTool ({ "--demo", "--sample-rate", "44100", "--save-input", path ("demo-in.wav"),
                                "-o", path ("demo-out.wav"), "--report" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto in = readAudio (path ("demo-in.wav"));
    const auto out = readAudio (path ("demo-out.wav"));
    ASSERT_EQ (in.sampleRate, 44100.0);
    ASSERT_EQ (in.audio.getNumSamples(), out.audio.getNumSamples());

    // The summary is expected to read "whole signal: input RMS <x> ... output RMS <y> ...", and
    // each figure is the text up to the next space.
    const auto summary = run.output.fromFirstOccurrenceOf ("whole signal: input RMS ", false, false);
    ASSERT_TRUE (summary.isNotEmpty()) << run.output;

    const auto reportedIn = summary.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    const auto reportedOut = summary.fromFirstOccurrenceOf ("output RMS ", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();

    const int all = in.audio.getNumSamples();
    // Each reported figure must match the RMS computed here, over every sample of every channel,
    // to within 0.051 dB.
    EXPECT_NEAR (reportedIn, db (rmsOfAll (in.audio, 0, all)), 0.051);
    EXPECT_NEAR (reportedOut, db (rmsOfAll (out.audio, 0, all)), 0.051);
    EXPECT_TRUE (run.output.contains ("meter figure: from ")) << run.output;
}

TEST_F (RenderToolTest, UnknownOrOutOfRangeParametersAreUsageErrors)
{
    const auto unknown = runTool ({ "--demo", "-o", path ("x.wav"), "--Bogus", "1" });
    // Exit status 2 marks a usage error, distinct from the 1 that later tests expect for files
    // that cannot be read.
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("unknown parameter 'Bogus'")) << unknown.output;

    const auto outOfRange = runTool ({ "--demo", "-o", path ("x.wav"), "--CompKnob", "0.5" });
    EXPECT_EQ (outOfRange.exitCode, 2);
    EXPECT_TRUE (outOfRange.output.contains ("between 0.01 and 0.35")) << outOfRange.output;

    // Neither refusal may leave an output file behind.
    EXPECT_FALSE (juce::File (path ("x.wav")).exists());
}

TEST_F (RenderToolTest, SavesPresetsAndStartsFromThem)
{
    // A run with only parameters and --save-preset needs no input file and no -o.
    const auto saved = runTool ({ "--CompKnob", "0.2", "--DryMix", "-20", "--save-preset", path ("Mine.rcp") });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    // The preset's settings, then the command line's change over them.
    const auto loaded = runTool ({ "--demo", "--report", "--report-interval", "60000",
                                   "--preset", path ("Mine.rcp"), "--DryMix", "-30" });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.output;
    // "(0.2000)" is CompKnob as stored in the preset; "now -30.0" shows that the DryMix given on
    // the command line replaced the preset's -20.
    EXPECT_TRUE (loaded.output.contains ("(0.2000)")) << loaded.output;
    EXPECT_TRUE (loaded.output.contains ("now -30.0")) << loaded.output;

    // A file with the preset extension but text contents, so rejection must come from reading what
    // is inside it.
    ASSERT_TRUE (juce::File (path ("text.rcp")).replaceWithText ("not a preset"));

    struct Case { juce::StringArray arguments; int exitCode; const char* message; };

    // Problems reading a preset exit with 1. A save name without .rcp, and automation given while
    // saving a preset, are usage errors with 2.
    const Case refusals[] {
        { { "--demo", "--report", "--preset", path ("text.rcp") }, 1, "is not a Plumtide preset" },
        { { "--demo", "--report", "--preset", path ("absent.rcp") }, 1, "cannot read the preset" },
        { { "--CompKnob", "0.1", "--save-preset", path ("Mine") }, 2, "ending in .rcp" },
        { { "--save-preset", path ("Mine.rcp"), "--automate", "CompKnob", "0:0.1,1:0.2" }, 2, "one value per parameter" },
    };

    for (const auto& c : refusals)
    {
        const auto run = runTool (c.arguments);
        // The failure message names the arguments, because the loop otherwise gives no hint of
        // which case failed.
        EXPECT_EQ (run.exitCode, c.exitCode) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
}

TEST_F (RenderToolTest, NeverOverwritesTheInput)
{
    writeWav (path ("in.wav"), makeSignal (2, 48000.0, 0.5), 48000.0);
    juce::MemoryBlock before;
    ASSERT_TRUE (juce::File (path ("in.wav")).loadFileAsData (before));
    // The sub folder must exist for sub/.. to lead back to the test folder.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());

    // The same file reached through another spelling of its path.
    const auto run = runTool ({ path ("in.wav"), "-o", folder.getFullPathName() + "/sub/../in.wav" });
    // The two spellings differ as strings, so the refusal must come from comparing the paths as
    // they resolve.
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("refusing to overwrite the input file")) << run.output;

    juce::MemoryBlock after;
    ASSERT_TRUE (juce::File (path ("in.wav")).loadFileAsData (after));
    // Byte-for-byte equality shows the input was not even partly rewritten.
    EXPECT_EQ (before, after);
}

TEST_F (RenderToolTest, MissingAndUnreadableFilesAreReported)
{
    const auto missing = runTool ({ path ("absent.wav"), "-o", path ("x.wav") });
    EXPECT_EQ (missing.exitCode, 1);
    // The message quotes the path, so the check includes its closing quote.
    EXPECT_TRUE (missing.output.contains ("absent.wav': no such file")) << missing.output;

    ASSERT_TRUE (juce::File (path ("text.wav")).replaceWithText ("not audio"));
    const auto unreadable = runTool ({ path ("text.wav"), "-o", path ("x.wav") });
    EXPECT_EQ (unreadable.exitCode, 1);
    // A file that exists but is not audio also exits with 1, but with a different message from a
    // missing one.
    EXPECT_TRUE (unreadable.output.contains ("not a readable WAV, AIFF or FLAC file")) << unreadable.output;
}

TEST_F (RenderToolTest, WritesTheFormatItsOutputNameAsksFor)
{
    const double rate = 44100.0;
    writeWav (path ("in.wav"), makeSignal (2, rate, 0.5), rate);

    struct Case
    {
        const char* name;
        const char* option;
        const char* formatName;
        unsigned int bits;
        bool floatingPoint;
    };

    // The format follows the extension in either letter case (.AIF); --float gives 32-bit float
    // WAV.
    const Case cases[] = {
        { "out.wav",  "",        "WAV file",  24, false },
        { "out.aiff", "",        "AIFF file", 24, false },
        { "out.AIF",  "",        "AIFF file", 24, false },
        { "f.wav",    "--float", "WAV file",  32, true },
    };

    // Filled from the first case's output (out.wav); each later format is compared against it.
    juce::AudioBuffer<float> reference;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments { path ("in.wav"), "-o", path (c.name) };

        // An empty option adds nothing, rather than an empty argument.
        if (juce::String (c.option).isNotEmpty())
            arguments.add (c.option);

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readAudio (path (c.name));
        EXPECT_EQ (out.formatName, c.formatName);
        EXPECT_EQ (out.bitsPerSample, c.bits);
        EXPECT_EQ (out.floatingPoint, c.floatingPoint);
        // 0.5 s at 44100 Hz is 22050 samples.
        ASSERT_EQ (out.audio.getNumSamples(), (int) (0.5 * rate));

        // Every format carries the same render (24-bit ones to within their step).
        if (reference.getNumSamples() == 0)
        {
            reference.makeCopyOf (out.audio);
            continue;
        }

        // 1e-6 is about 8 steps of a 24-bit sample (1/2^23 is about 1.19e-7), so the float file
        // and the 24-bit ones can agree despite rounding.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_NEAR (out.audio.getSample (ch, i), reference.getSample (ch, i), 1.0e-6) << "channel " << ch << " sample " << i;
    }

    // FLAC: the file is FLAC, and read back by the tool (as input, copied to
    // WAV with --save-input) it holds the same samples as the WAV render.
    const auto flac = runTool ({ path ("in.wav"), "-o", path ("out.flac") });
    ASSERT_EQ (flac.exitCode, 0) << flac.output;
    juce::MemoryBlock head;
    ASSERT_TRUE (juce::File (path ("out.flac")).loadFileAsData (head));
    ASSERT_GE (head.getSize(), (size_t) 4);
    // Every FLAC stream opens with these four marker bytes.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (head.getData()), 4), "fLaC");

    // There is no -o here: the run decodes the FLAC input and saves it as WAV, because this test
    // program's own reader has no FLAC.
    const auto decoded = runTool ({ path ("out.flac"), "--save-input", path ("flac-decoded.wav"), "--report" });
    ASSERT_EQ (decoded.exitCode, 0) << decoded.output;
    EXPECT_TRUE (decoded.output.contains ("(FLAC file, 24-bit)")) << decoded.output;
    const auto fromFlac = readAudio (path ("flac-decoded.wav"));
    // The loop below allows 1.5 / 2^23, about 1.79e-7: one rounding step of difference with a
    // little to spare.
    ASSERT_EQ (fromFlac.audio.getNumSamples(), reference.getNumSamples());

    // (JUCE's FLAC and WAV writers round to 24 bits differently, by one step.)
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_NEAR (fromFlac.audio.getSample (ch, i), reference.getSample (ch, i), 1.5 / (1 << 23)) << "channel " << ch << " sample " << i;
}

TEST_F (RenderToolTest, RefusesOtherOutputFormatsBeforeReadingAnything)
{
    // The input does not exist: a refusal that came after opening it would
    // say so, with exit status 1, instead.
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };

    const Case cases[] = {
        { { "-o", "x.mp3" },                     "cannot write '.mp3' files; the name must end in .wav, .aif, .aiff or .flac" },
        { { "-o", "x.ogg" },                     "cannot write '.ogg' files" },
        { { "-o", "x" },                         "cannot write a name without an extension" },
        { { "-o", "x.wav", "--save-input", "y.mp3" }, "--save-input y.mp3: cannot write '.mp3' files" },
        { { "-o", "x.flac", "--float" },         "32-bit float (--float) can only be written as WAV" },
        { { "-o", "x.aiff", "--float" },         "32-bit float (--float) can only be written as WAV" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        // The input never exists, so any run that got as far as opening it would print "no such
        // file", which is ruled out below.
        juce::StringArray arguments { path ("absent.wav") };

        // Options are kept as given, and file names are placed in the test folder so that anything
        // written would land there.
        for (const auto& a : c.arguments)
            arguments.add (a.startsWith ("-") ? a : path (a));

        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_FALSE (run.output.contains ("no such file")) << run.output;
    }

    // The folder must still be empty: no output file, not even a partial one.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (RenderToolTest, FixedPointOutputWarnsWhenItClipsAndFloatKeepsThePeaks)
{
    const double rate = 48000.0;
    // A 220 Hz tone at -1 dBFS; the +12 dB output gain below is meant to push it past full scale.
    writeWav (path ("loud.wav"), makeTone (2, rate, 1.0, 220.0, -1.0), rate);

    const auto fixed = runTool ({ path ("loud.wav"), "-o", path ("fixed.wav"), "--OutputKnob", "12" });
    const auto floating = runTool ({ path ("loud.wav"), "-o", path ("float.wav"), "--OutputKnob", "12", "--float" });
    const auto quiet = runTool ({ path ("loud.wav"), "-o", path ("quiet.wav"), "--OutputKnob", "-12" });
    ASSERT_EQ (fixed.exitCode, 0) << fixed.output;
    ASSERT_EQ (floating.exitCode, 0) << floating.output;
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;

    // The float file keeps what the 24-bit one cut: its peak and its count of
    // samples beyond full scale are what the warning must report.
    const auto kept = readAudio (path ("float.wav"));
    const auto cut = readAudio (path ("fixed.wav"));
    // This is the peak magnitude across all channels of the float render. It must exceed 1.0 for
    // there to be any clipping, while the 24-bit render stays within full scale.
    const auto peak = kept.audio.getMagnitude (0, kept.audio.getNumSamples());
    ASSERT_GT (peak, 1.0f);
    EXPECT_LE (cut.audio.getMagnitude (0, cut.audio.getNumSamples()), 1.0f);

    juce::int64 beyond = 0;

    // Each sample of each channel beyond ±1.0 counts once, so the total sums both channels.
    for (int ch = 0; ch < kept.audio.getNumChannels(); ++ch)
        for (int i = 0; i < kept.audio.getNumSamples(); ++i)
            beyond += std::abs (kept.audio.getSample (ch, i)) > 1.0f ? 1 : 0;

    ASSERT_TRUE (fixed.output.contains ("warning: the output clips")) << fixed.output;
    // The warning's "peaks at" figure must be the float peak in dBFS to within 0.051 dB, and the
    // number after "dBFS, and " must equal the count above.
    EXPECT_NEAR (numberAfter (fixed.output, "peaks at "), db (peak), 0.051) << fixed.output;
    EXPECT_EQ ((juce::int64) numberAfter (fixed.output, "dBFS, and "), beyond) << fixed.output;

    EXPECT_FALSE (floating.output.contains ("warning")) << floating.output;
    // Float output keeps peaks above full scale, so it gets a note giving a positive level instead
    // of a warning.
    EXPECT_TRUE (floating.output.contains ("note: the output peaks at +")) << floating.output;
    // At -12 dB the tone stays below full scale, and nothing about clipping or peaks is printed.
    EXPECT_FALSE (quiet.output.contains ("clip")) << quiet.output;
    EXPECT_FALSE (quiet.output.contains ("peaks at")) << quiet.output;
}

TEST_F (RenderToolTest, WarnsWhenTheInputIsShorterThanItsHeaderSays)
{
    const double rate = 48000.0;
    const int length = 48000;
    const auto signal = makeTone (2, rate, 1.0, 440.0, -12.0);
    writeWav (path ("whole.wav"), signal, rate);

    // A whole file renders without a word about truncation.
    const auto whole = runTool ({ path ("whole.wav"), "-o", path ("whole-out.wav") });
    ASSERT_EQ (whole.exitCode, 0) << whole.output;
    EXPECT_FALSE (whole.output.contains ("truncated")) << whole.output;

    // Cut after exactly 'kept' sample frames of 2 x 3 bytes: the header stays.
    const int kept = 20000;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (path ("whole.wav")).loadFileAsData (bytes));
    // Stereo 24-bit frames take 2 × 3 = 6 bytes, so the last 48000 × 6 = 288000 bytes are the
    // sample data and everything before them is the header.
    const auto dataStart = bytes.getSize() - (size_t) length * 6;
    // Keeping 20000 frames writes the header plus 120000 data bytes, and the header's declared
    // length is left untouched.
    ASSERT_TRUE (juce::File (path ("cut.wav")).replaceWithData (bytes.getData(), dataStart + (size_t) kept * 6));

    const auto cut = runTool ({ path ("cut.wav"), "-o", path ("cut-out.wav") });
    ASSERT_EQ (cut.exitCode, 0) << cut.output;
    // 20000 / 48000 = 0.4167 s, printed as 0.417.
    EXPECT_TRUE (cut.output.contains ("cut.wav' is truncated: its header promises 1.000 s (48000 samples) "
                                      "but the data ends after 0.417 s (20000 samples); the rest was read as silence")) << cut.output;
    // The output keeps the header's full length, with the missing part rendered from silence.
    EXPECT_EQ (readAudio (path ("cut-out.wav")).audio.getNumSamples(), length);

    // FLAC, made by the tool itself and cut in half: its frames are
    // compressed, so the end is found to within a block.
    ASSERT_EQ (runTool ({ path ("whole.wav"), "--save-input", path ("whole.flac"), "--report" }).exitCode, 0);
    // whole.flac comes from the tool's own --save-input, because this test program cannot write
    // FLAC itself.
    const auto wholeFlac = runTool ({ path ("whole.flac"), "-o", path ("flac-out.wav") });
    ASSERT_EQ (wholeFlac.exitCode, 0) << wholeFlac.output;
    EXPECT_FALSE (wholeFlac.output.contains ("truncated")) << wholeFlac.output;

    juce::MemoryBlock flacBytes;
    ASSERT_TRUE (juce::File (path ("whole.flac")).loadFileAsData (flacBytes));
    // Half of the compressed bytes. Compressed frames do not map evenly onto time, so the reported
    // end only has to fall between 0.2 and 0.8 s.
    ASSERT_TRUE (juce::File (path ("cut.flac")).replaceWithData (flacBytes.getData(), flacBytes.getSize() / 2));
    const auto cutFlac = runTool ({ path ("cut.flac"), "-o", path ("cut-flac-out.wav") });
    ASSERT_EQ (cutFlac.exitCode, 0) << cutFlac.output;
    ASSERT_TRUE (cutFlac.output.contains ("cut.flac' is truncated: its header promises 1.000 s (48000 samples) but the data ends at about ")) << cutFlac.output;
    const auto endsAt = numberAfter (cutFlac.output, "ends at about ");
    EXPECT_GT (endsAt, 0.2) << cutFlac.output;
    EXPECT_LT (endsAt, 0.8) << cutFlac.output;
}

TEST_F (RenderToolTest, OutputStartsAtFullLevelAndInTimeWithTheInput)
{
    const double rate = 48000.0;
    const int onset = 1000;

    // The block sizes run from small to larger than the 512-sample first-block window below.
    for (const int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE ("block size " + juce::String (blockSize));

        // A tone from the very first sample: the first block must not be
        // faded, so its level is the level of the tone later on (the
        // compressor's attack may make it louder, never quieter).
        writeWav (path ("tone.wav"), makeTone (1, rate, 1.0, 1000.0, -18.0), rate);
        ASSERT_EQ (runTool ({ path ("tone.wav"), "-o", path ("tone-out.wav"), "--float",
                              "--block-size", juce::String (blockSize) }).exitCode, 0);
        const auto tone = readAudio (path ("tone-out.wav"));
        // 48 samples is the first millisecond at 48 kHz and 512 samples the first-block window;
        // the later level is taken over the second half second.
        const auto firstMs = db (rmsOfAll (tone.audio, 0, 48));
        const auto firstBlock = db (rmsOfAll (tone.audio, 0, 512));
        const auto later = db (rmsOfAll (tone.audio, 24000, 24000));
        // A fade-in at the start would pull these early levels well below the later one; 1 dB of
        // slack is allowed.
        EXPECT_GT (firstMs, later - 1.0) << "first ms " << firstMs << " dBFS, later " << later << " dBFS";
        EXPECT_GT (firstBlock, later - 1.0) << "first block " << firstBlock << " dBFS, later " << later << " dBFS";

        // A tone that starts after silence comes out at the same sample.
        writeWav (path ("late.wav"), makeTone (1, rate, 0.5, 1000.0, -18.0, onset), rate);
        ASSERT_EQ (runTool ({ path ("late.wav"), "-o", path ("late-out.wav"), "--float",
                              "--block-size", juce::String (blockSize) }).exitCode, 0);
        const auto late = readAudio (path ("late-out.wav"));
        int firstAudible = -1;

        // -60 dBFS is a gain of 0.001. The tone's first sample is its full -18 dBFS (about 0.126)
        // because makeTone starts at cos(0), so an undelayed render crosses the threshold exactly
        // at onset.
        for (int i = 0; i < late.audio.getNumSamples() && firstAudible < 0; ++i)
            if (std::abs (late.audio.getSample (0, i)) > juce::Decibels::decibelsToGain (-60.0f))
                firstAudible = i;

        EXPECT_EQ (firstAudible, onset);
        // Silence before it: below -100 dBFS (what a network's settling can leave
        // after the high-pass is far below that; a tone a sample early is far above).
        EXPECT_LT (late.audio.getMagnitude (0, 0, onset), 1.0e-5f);
    }
}

TEST_F (RenderToolTest, AutomationMovesAParameterAtTheGivenTimes)
{
    const double rate = 48000.0;
    // The input is written as 32-bit float (bits 32), so it carries no 24-bit rounding.
    writeWav (path ("tone.wav"), makeTone (1, rate, 3.0, 440.0, -18.0), rate, 32);

    // Output Adj is a plain gain at the end of the chain, so the output level
    // follows it dB for dB: a step of -12 dB at 1 s, then a straight line
    // back to 0 dB from 2 s to 3 s. Levels are read against a render held at
    // -12 dB, so whatever the compressor itself does to the tone cancels.
    const auto run = runTool ({ path ("tone.wav"), "-o", path ("moved.wav"), "--float", "--report",
                                "--automate", "OutputKnob", "0:-12,1:-12,1:0,2:0,3:-12" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Points are seconds:value pairs joined by straight lines; the two points at 1 s make a step,
    // and the report echoes them back.
    EXPECT_TRUE (run.output.contains ("automated: 0 s -12, 1 s -12, 1 s 0, 2 s 0, 3 s -12 (straight lines)")) << run.output;
    ASSERT_EQ (runTool ({ path ("tone.wav"), "-o", path ("held.wav"), "--float", "--OutputKnob", "-12" }).exitCode, 0);

    const auto moved = readAudio (path ("moved.wav"));
    const auto held = readAudio (path ("held.wav"));
    auto gainAt = [&] (const juce::AudioBuffer<float>& audio, double seconds)
    {
        // A 960-sample (20 ms) window centred on the time. For example, 0.99 s gives samples 47040
        // to 47999, which end just before the step at sample 48000.
        const auto start = (int) (seconds * rate) - 480;
        // Subtracting the held render's level leaves the automated gain relative to a constant -12
        // dB.
        return db (rmsOfAll (audio, start, 960)) - db (rmsOfAll (held.audio, start, 960));
    };
    auto levelAt = [&] (double seconds) { return gainAt (moved.audio, seconds); };

    // At 0.9 s the automation is still -12, the same as held, so 0 dB.
    EXPECT_NEAR (levelAt (0.9), 0.0, 0.01);
    // Between 1 s and 2 s the automation is 0, which is 12 dB above held.
    EXPECT_NEAR (levelAt (1.9), 12.0, 0.05);
    // Halfway down the line: 6 dB, or up to 0.6 dB more as the chain's 50 ms
    // glide trails a line falling 12 dB a second.
    EXPECT_GT (levelAt (2.5), 5.9);
    EXPECT_LT (levelAt (2.5), 6.7);
    EXPECT_LT (levelAt (0.99), 0.1);         // nothing moves before the step

    // The stepped form holds each value until the next point.
    const auto stepped = runTool ({ path ("tone.wav"), "-o", path ("stepped.wav"), "--float",
                                    "--automate-stepped", "OutputKnob", "0:-12,1:0,2:-6" });
    // Stepped: -12 until 1 s, 0 until 2 s, then -6, so at 2.9 s the output is 6 dB above held.
    ASSERT_EQ (stepped.exitCode, 0) << stepped.output;
    const auto steps = readAudio (path ("stepped.wav"));
    EXPECT_NEAR (gainAt (steps.audio, 0.9), 0.0, 0.01);
    EXPECT_NEAR (gainAt (steps.audio, 1.9), 12.0, 0.05);
    EXPECT_NEAR (gainAt (steps.audio, 2.9), 6.0, 0.05);
}

TEST_F (RenderToolTest, MalformedAutomationIsAUsageError)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };

    // Each case is appended to --demo -o x.wav, so only the listed arguments can cause the
    // refusal.
    const Case cases[] = {
        { { "--automate", "Bogus", "0:1" },                      "unknown parameter 'Bogus'" },
        { { "--automate", "CompKnob", "0:0.05,1:0.5" },          "between 0.01 and 0.35" },
        { { "--automate", "CompKnob", "2:0.05,1:0.2" },          "times must not go backwards" },
        { { "--automate", "CompKnob", "0-0.05" },                "is not <seconds>:<value>" },
        { { "--automate", "CompKnob", "-1:0.05" },               "times cannot be negative" },
        { { "--automate", "CompKnob" },                          "needs a parameter ID and a list of points" },
        { { "--automate", "DryMix", "0:-20", "--DryMix", "-10" }, "DryMix is both set" },
        { { "--automate", "DryMix", "0:-20", "--automate-stepped", "DryMix", "1:0" }, "DryMix is automated twice" },
        { { "--automate-stepped", "boostButton", "0:0,1:0.5" },  "is a switch: give 0 or 1" },
        { { "--automate-stepped", "character", "0:Smooth,1:2" }, "is a choice: give Smooth (0) or Punchy (1), not '2'" },
        { { "--character", "Crunchy" },                          "is a choice: give Smooth (0) or Punchy (1)" },
        { { "--automation-block", "0" },                         "--automation-block must be a whole number" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        juce::StringArray arguments { "--demo", "-o", path ("x.wav") };
        arguments.addArray (c.arguments);
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }

    // No refused case may leave an output file.
    EXPECT_FALSE (juce::File (path ("x.wav")).exists());
}

TEST_F (RenderToolTest, BoostSwitchIsDescribedTheWayItWorks)
{
    // The help says 0 engages the low shelf; a 120 Hz tone shows it does.
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    // 0 engages the shelf and 1 removes it, so the value's meaning must be stated outright.
    EXPECT_TRUE (help.output.contains ("0 = the +2.3 dB low shelf at 120 Hz is engaged (the panel's lamp lit), 1 = no shelf (default)")) << help.output;

    const double rate = 48000.0;
    // A 120 Hz tone at -30 dBFS, at the frequency the help gives for the shelf.
    writeWav (path ("low.wav"), makeTone (1, rate, 1.0, 120.0, -30.0), rate);
    ASSERT_EQ (runTool ({ path ("low.wav"), "-o", path ("shelf.wav"), "--float", "--boostButton", "0" }).exitCode, 0);
    ASSERT_EQ (runTool ({ path ("low.wav"), "-o", path ("flat.wav"), "--float", "--boostButton", "1" }).exitCode, 0);
    const auto shelf = db (rmsOfAll (readAudio (path ("shelf.wav")).audio, 24000, 24000));
    const auto flat = db (rmsOfAll (readAudio (path ("flat.wav")).audio, 24000, 24000));
    // Over the second half second, the shelf must lift the tone by more than 1 dB; the help names
    // +2.3 dB.
    EXPECT_GT (shelf - flat, 1.0) << "shelf " << shelf << " dBFS, flat " << flat << " dBFS";

    // "on" and "off" have been read both ways round for this switch: refused.
    const auto ambiguous = runTool ({ "--demo", "-o", path ("x.wav"), "--boostButton", "on" });
    EXPECT_EQ (ambiguous.exitCode, 2);
    // The refusal repeats the help's meaning of 0, so a user learns which way round the switch
    // works.
    EXPECT_TRUE (ambiguous.output.contains ("is a switch: give 0 or 1 (0 = the +2.3 dB low shelf")) << ambiguous.output;
}

#endif
