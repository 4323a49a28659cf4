// plumtide-render: runs the Plumtide processor offline over an audio file or
// the built-in demo signal. Run with --help for the options.

#include "AudioInput.h"
#include "DemoSignal.h"
#include "LevelReport.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace
{
    constexpr int exitFileError = 1;
    constexpr int exitUsageError = 2;

    /** True when the two paths name the same file, following links and "..". */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        namespace fs = std::filesystem;
        // Failures go into error; fs::exists then reports false, and the name comparison below
        // decides.
        std::error_code error;
        const fs::path pathA (a.getFullPathName().toStdString());
        const fs::path pathB (b.getFullPathName().toStdString());

        // When both files exist, equivalent compares the actual files, so links and different
        // spellings of one path match.
        if (fs::exists (pathA, error) && fs::exists (pathB, error))
            return fs::equivalent (pathA, pathB, error);

        // When either file is missing, such as a new output file, the normalised paths are
        // compared instead.
        return fs::weakly_canonical (pathA, error) == fs::weakly_canonical (pathB, error);
    }

    juce::String formatSeconds (juce::int64 samples, double sampleRate)
    {
        return juce::String ((double) samples / sampleRate, 3) + " s";
    }

    void warnAboutTruncation (const AudioInput& input)
    {
        const auto& truncation = input.getTruncation();

        if (! truncation.has_value())
            return;

        const auto rate = input.getSampleRate();
        const auto promised = input.getLengthInSamples();
        std::cerr << "plumtide-render: warning: '" << input.getFile().getFullPathName() << "' is truncated: its header promises "
                  << formatSeconds (promised, rate) << " (" << promised << " samples) but the data ends "
                  << (truncation->exact ? "after " : "at about ") << formatSeconds (truncation->samplesPresent, rate);

        // exact tells whether samplesPresent was counted or estimated; only a counted figure is
        // also printed in samples.
        if (truncation->exact)
            std::cerr << " (" << truncation->samplesPresent << " samples)";

        std::cerr << "; the rest was read as silence" << std::endl;
    }

    void warnAboutLevel (const Renderer::Result& result, const OutputFile& output)
    {
        // Peaks at or below full scale (1.0) need no message; the negated test also skips a NaN
        // peak.
        if (! (result.outputPeak > 1.0f))
            return;

        const auto peakDb = juce::Decibels::gainToDecibels (result.outputPeak);
        const auto peakText = "+" + juce::String (peakDb, 1) + " dBFS";

        // A float file keeps values above 1.0, so only a note about later conversion is given.
        if (! output.isFixedPoint())
        {
            std::cerr << "plumtide-render: note: the output peaks at " << peakText << ", above full scale; the "
                      << output.getDescription() << " file keeps it, but it will clip when converted to fixed point" << std::endl;
            return;
        }

        juce::StringArray perChannel;

        for (auto count : result.samplesBeyondFullScale)
            perChannel.add (juce::String (count));

        const auto clipped = result.getTotalBeyondFullScale();
        // Rounded up to the 0.1 dB steps of the output controls.
        const auto reduction = std::ceil (peakDb * 10.0f) / 10.0f;

        // Example: a peak of 1.3 prints as +2.3 dBFS (2.28 before rounding), and the advice is to
        // lower the output by ceil(22.8)/10 = 2.3 dB.
        std::cerr << "plumtide-render: warning: the output clips: it peaks at " << peakText << ", and "
                  << clipped << " samples (" << perChannel.joinIntoString (" + ") << " by channel) were cut at full scale in the "
                  << output.getDescription() << " file; lower --OutputKnob by " << juce::String (reduction, 1)
                  << " dB or more, or write 32-bit float with --float" << std::endl;
    }

    int renderWith (LarkspanAudioProcessor& processor, AudioInput& input, const RenderOptions& options)
    {
        Renderer renderer (processor);

        // Order matters: the preset loads first, explicit parameters override it, and the preset
        // is saved after both, so it holds the overrides but no automation.
        if (options.presetFile != juce::File())
            renderer.loadPreset (options.presetFile);

        renderer.setParameters (options.parameterValues);

        if (options.savePresetFile != juce::File())
            renderer.savePreset (options.savePresetFile);

        renderer.setAutomation (options.automation);

        // Both files are opened before any processing, so an unwritable target fails early with a
        // runtime_error, which gives exit status 1.
        std::unique_ptr<OutputFile> output, inputCopy;

        if (options.outputFile != juce::File())
            output = std::make_unique<OutputFile> (options.outputFile, input.getSampleRate(), input.getNumChannels(), options.floatOutput);

        if (options.inputCopyFile != juce::File())
            inputCopy = std::make_unique<OutputFile> (options.inputCopyFile, input.getSampleRate(), input.getNumChannels(), options.floatOutput);

        std::unique_ptr<LevelReport> report;

        // The report goes to standard output, while warnings and progress go to standard error, so
        // the report can be redirected on its own.
        if (options.report)
        {
            std::cout << "input:       " << input.getDescription() << "\n"
                      << "format:      " << input.getNumChannels() << (input.getNumChannels() == 1 ? " channel, " : " channels, ")
                      << input.getSampleRate() << " Hz, " << juce::String ((double) input.getLengthInSamples() / input.getSampleRate(), 3)
                      << " s, blocks of " << options.blockSize << " samples\n"
                      << "parameters:\n" << renderer.describeParameters()
                      << "levels in dBFS over all channels; the processor is primed with "
                      << juce::String (Renderer::primingSeconds, 1) << " s of silence first, so the output starts at full level\n";

            report = std::make_unique<LevelReport> (std::cout, input.getSampleRate(), options.reportIntervalSeconds);
            report->printHeading();
        }

        // At 48000 Hz, the automatic bar needs at least 480000 samples, and standard error
        // (descriptor 2) must be a terminal.
        const bool longInput = (double) input.getLengthInSamples() >= 10.0 * input.getSampleRate();
        const bool showProgress = options.progress == RenderOptions::Progress::always
                                  || (options.progress == RenderOptions::Progress::automatic && longInput && ::isatty (2) != 0);
        ProgressBar progress (std::cerr, input.getLengthInSamples(), input.getSampleRate(), showProgress);

        // Only the run is timed; opening files and printing the report header are not.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = renderer.run (input, options.blockSize, options.automationBlockSize,
                                          output != nullptr ? &output->getWriter() : nullptr,
                                          inputCopy != nullptr ? &inputCopy->getWriter() : nullptr,
                                          report.get(), &progress);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        // The bar's line is ended before the report's closing lines and the summary, so they start
        // on a fresh line.
        progress.finish();

        if (report != nullptr)
            report->finish();

        // Files are committed only after run returns; if run throws, the OutputFile objects are
        // destroyed without a commit.
        if (output != nullptr)
            output->commit();

        if (inputCopy != nullptr)
            inputCopy->commit();

        // Warnings come after the commits, so a failed commit ends the run before any warning is
        // printed.
        warnAboutTruncation (input);

        if (output != nullptr)
            warnAboutLevel (result, *output);

        const auto audioSeconds = (double) input.getLengthInSamples() / input.getSampleRate();
        std::cerr << "plumtide-render: processed " << juce::String (audioSeconds, 2) << " s of audio in "
                  << juce::String (seconds, 2) << " s";

        if (output != nullptr)
            std::cerr << "; wrote " << options.outputFile.getFullPathName();

        if (inputCopy != nullptr)
            std::cerr << " and " << options.inputCopyFile.getFullPathName();

        std::cerr << std::endl;
        return 0;
    }

    int savePresetOnly (const RenderOptions& options)
    {
        // A processor is still built, because the renderer loads, sets and saves parameters
        // through it.
        LarkspanAudioProcessor processor;
        Renderer renderer (processor);

        if (options.presetFile != juce::File())
            renderer.loadPreset (options.presetFile);

        renderer.setParameters (options.parameterValues);
        renderer.savePreset (options.savePresetFile);
        std::cerr << "plumtide-render: wrote the preset " << options.savePresetFile.getFullPathName() << std::endl;
        return 0;
    }

    int render (const RenderOptions& options)
    {
        // Outside help, parse lets this case through only when a preset is to be saved and nothing
        // is to be rendered.
        if (! options.useDemo && options.inputFile == juce::File())
            return savePresetOnly (options);

        std::unique_ptr<AudioInput> input;

        if (options.useDemo)
            input = AudioInput::fromBuffer (DemoSignal::create (options.demoSampleRate), options.demoSampleRate,
                                            "built-in demo signal, " + juce::String (DemoSignal::lengthSeconds, 0) + " s stereo");
        else
            input = AudioInput::openFile (options.inputFile);

        // Each target is compared with the input file; the demo signal has no file, so the check
        // is skipped for it.
        for (auto* target : { &options.outputFile, &options.inputCopyFile })
        {
            if (*target == juce::File())
                continue;

            if (input->getFile() != juce::File() && isSameFile (*target, input->getFile()))
                throw std::invalid_argument (("refusing to overwrite the input file '" + input->getFile().getFullPathName()
                                              + "'; choose another output file").toStdString());
        }

        // If -o and --save-input named one file, one commit would replace the other's result.
        if (options.outputFile != juce::File() && options.inputCopyFile != juce::File()
            && isSameFile (options.outputFile, options.inputCopyFile))
            throw std::invalid_argument ("-o and --save-input name the same file");

        // Errors met while the processor exists are reported here, before its
        // destructor writes its own lines to standard error.
        LarkspanAudioProcessor processor;

        // invalid_argument maps to exit status 2 (usage) and any other exception to 1 (file
        // error).
        try
        {
            return renderWith (processor, *input, options);
        }
        catch (const std::invalid_argument& e)
        {
            std::cerr << "plumtide-render: " << e.what() << std::endl;
            return exitUsageError;
        }
        catch (const std::exception& e)
        {
            std::cerr << "plumtide-render: " << e.what() << std::endl;
            return exitFileError;
        }
    }
}

int main (int argc, char* argv[])
{
    // The processor's parameter tree runs timers, so a message manager must exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // argv[0] is skipped, and each argument is read as UTF-8.
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    RenderOptions options;

    try
    {
        // Parse errors are usage errors and point the user to --help.
        options = RenderOptions::parse (arguments);
    }
    catch (const std::invalid_argument& e)
    {
        std::cerr << "plumtide-render: " << e.what() << "\n(see plumtide-render --help)" << std::endl;
        return exitUsageError;
    }

    // Help is handled before any input is touched; a processor is built only to list its
    // parameters.
    if (options.showHelp)
    {
        LarkspanAudioProcessor processor;
        std::cout << RenderOptions::getUsage() << "\nParameters (ID, name, range, default):\n"
                  << Renderer (processor).describeParameters() << std::flush;
        return 0;
    }

    try
    {
        // render can also throw outside renderWith's handlers, from the input and output checks
        // and from opening the input, so the same mapping is repeated here.
        return render (options);
    }
    catch (const std::invalid_argument& e)
    {
        std::cerr << "plumtide-render: " << e.what() << std::endl;
        return exitUsageError;
    }
    catch (const std::exception& e)
    {
        std::cerr << "plumtide-render: " << e.what() << std::endl;
        return exitFileError;
    }
}
