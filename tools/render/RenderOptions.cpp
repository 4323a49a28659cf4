#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
    [[noreturn]] void fail (const juce::String& message)
    {
        throw std::invalid_argument (message.toStdString());
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

double RenderOptions::parseNumber (const juce::String& text, const juce::String& what)
{
    const auto trimmed = text.trim().toStdString();
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);

    if (trimmed.empty() || end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        fail (what + " needs a number, not '" + text + "'");

    return value;
}

RenderOptions RenderOptions::parse (const juce::StringArray& arguments)
{
    RenderOptions options;
    bool haveInput = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        juce::String attachedValue;
        bool hasAttachedValue = false;

        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            attachedValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasAttachedValue = true;
        }

        auto takeValue = [&] () -> juce::String
        {
            if (hasAttachedValue)
                return attachedValue;

            if (i + 1 >= arguments.size())
                fail (argument + " needs a value");

            return arguments[++i];
        };

        auto takeNoValue = [&]
        {
            if (hasAttachedValue)
                fail (argument + " takes no value");
        };

        if (argument == "-h" || argument == "--help")
        {
            takeNoValue();
            options.showHelp = true;
        }
        else if (argument == "--demo")
        {
            takeNoValue();
            options.useDemo = true;
        }
        else if (argument == "-o" || argument == "--output")
        {
            options.outputFile = fileFromArgument (takeValue());
        }
        else if (argument == "--save-input")
        {
            options.inputCopyFile = fileFromArgument (takeValue());
        }
        else if (argument == "--sample-rate")
        {
            options.demoSampleRate = parseNumber (takeValue(), "--sample-rate");
            options.sampleRateGiven = true;

            if (options.demoSampleRate < 8000.0 || options.demoSampleRate > 384000.0)
                fail ("--sample-rate must be between 8000 and 384000 Hz");
        }
        else if (argument == "--block-size")
        {
            const auto size = parseNumber (takeValue(), "--block-size");

            if (size < 1.0 || size > 65536.0 || size != std::floor (size))
                fail ("--block-size must be a whole number from 1 to 65536");

            options.blockSize = (int) size;
        }
        else if (argument == "--report")
        {
            takeNoValue();
            options.report = true;
        }
        else if (argument == "--report-interval")
        {
            const auto ms = parseNumber (takeValue(), "--report-interval");

            if (ms < 1.0 || ms > 60000.0)
                fail ("--report-interval must be between 1 and 60000 ms");

            options.reportIntervalSeconds = ms / 1000.0;
        }
        else if (argument == "--progress")
        {
            takeNoValue();
            options.progress = Progress::always;
        }
        else if (argument == "--no-progress")
        {
            takeNoValue();
            options.progress = Progress::never;
        }
        else if (argument.startsWith ("--") && argument.length() > 2)
        {
            // Anything else of the form --Name value is a parameter setting,
            // checked against the processor's parameters later.
            const auto id = argument.substring (2);

            if (! hasAttachedValue && (i + 1 >= arguments.size() || arguments[i + 1].startsWith ("--")))
                fail ("unknown option '" + argument + "' (parameters are set as --<ParameterID> <value>)");

            options.parameterValues.emplace_back (id, takeValue());
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            fail ("unknown option '" + argument + "'");
        }
        else
        {
            if (haveInput)
                fail ("only one input file can be given (found '" + options.inputFile.getFullPathName()
                      + "' and '" + argument + "')");

            options.inputFile = fileFromArgument (argument);
            haveInput = true;
        }
    }

    if (options.showHelp)
        return options;

    if (haveInput == options.useDemo)
        fail (haveInput ? "give either an input file or --demo, not both" : "no input: give an audio file or --demo");

    if (options.sampleRateGiven && ! options.useDemo)
        fail ("--sample-rate applies to --demo only; files are processed at their own sample rate");

    if (options.outputFile == juce::File() && ! options.report)
        fail ("nothing to do: give an output file with -o, or --report");

    return options;
}

juce::String RenderOptions::getUsage()
{
    return "Usage: plumtide-render [options] (<input file> | --demo) [-o <output.wav>]\n"
           "\n"
           "Runs the Plumtide processor over a WAV, AIFF or FLAC file (mono or stereo) or\n"
           "over a built-in demo signal (drum-like hits and a tone with level steps), in\n"
           "order and block by block as a host would, and writes a 24-bit WAV file.\n"
           "\n"
           "Options:\n"
           "  -o, --output <file>       24-bit WAV file to write (never the input file)\n"
           "  --demo                    process the built-in 8-second stereo demo signal\n"
           "  --sample-rate <Hz>        sample rate of the demo signal (default 48000)\n"
           "  --save-input <file>       also write the unprocessed input as a 24-bit WAV\n"
           "  --block-size <n>          samples per processed block (default 512)\n"
           "  --report                  print input and output levels and the gain-reduction\n"
           "                            meter's figure over time, then a summary\n"
           "  --report-interval <ms>    time between report lines (default 100)\n"
           "  --progress, --no-progress force or suppress the progress bar (by default it is\n"
           "                            shown on a terminal for inputs of 10 s or more)\n"
           "  --<ParameterID> <value>   set a parameter in its own units, e.g. --CompKnob 0.2\n"
           "                            --DryMix -20 --boostButton 0 (list below)\n"
           "  -h, --help                show this text\n"
           "\n"
           "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
           "2 for a malformed command line or an unknown or out-of-range parameter.\n";
}
