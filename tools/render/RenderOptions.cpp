/*
 * Turns command-line arguments into a RenderOptions value and rejects malformed or conflicting
 * arguments with std::invalid_argument, so the caller can exit with a usage status. parse walks
 * the arguments once, filling fields option by option, and accepts both "--name value" and
 * "--name=value". Numbers pass through parseNumber and automation lists through
 * parseAutomationPoints. After the walk, parse checks rules that span options: one input source,
 * something to produce, writable output formats, and no parameter both set and automated. getUsage
 * returns the help text.
 */
#include "RenderOptions.h"

#include "OutputFile.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
    // [[noreturn]] lets callers use fail where a value would otherwise have to be returned.
    [[noreturn]] void fail (const juce::String& message)
    {
        throw std::invalid_argument (message.toStdString());
    }

    // Relative paths are resolved against the working directory at parse time.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

double RenderOptions::parseNumber (const juce::String& text, const juce::String& what)
{
    // strtod must consume the whole trimmed text, so "12abc" and an empty string fail; infinities
    // and NaN are refused, while "1e3" gives 1000.
    const auto trimmed = text.trim().toStdString();
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);

    if (trimmed.empty() || end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        fail (what + " needs a number, not '" + text + "'");

    return value;
}

std::vector<std::pair<double, juce::String>> RenderOptions::parseAutomationPoints (const juce::String& text,
                                                                                  const juce::String& what)
{
    std::vector<std::pair<double, juce::String>> points;
    // Each comma-separated item is one point: "0:0.05,4:0.35" gives (0, "0.05") and (4, "0.35").
    const auto items = juce::StringArray::fromTokens (text, ",", {});

    for (const auto& item : items)
    {
        if (! item.containsChar (':'))
            fail (what + ": '" + item.trim() + "' is not <seconds>:<value> (e.g. 0:0.05,4:0.35)");

        // Only the first colon splits an item, so the value part may contain further colons.
        const auto seconds = parseNumber (item.upToFirstOccurrenceOf (":", false, false), what + " time");
        // Values stay as text, so a choice can be given by name, e.g. 0:Smooth.
        const auto value = item.fromFirstOccurrenceOf (":", false, false).trim();

        if (seconds < 0.0)
            fail (what + ": times cannot be negative (got " + item.trim() + ")");

        // Equal times are allowed, because two points at one time make a jump; only a decrease
        // fails.
        if (! points.empty() && seconds < points.back().first)
            fail (what + ": times must not go backwards (" + juce::String (points.back().first) + " s, then "
                  + juce::String (seconds) + " s)");

        if (value.isEmpty())
            fail (what + ": no value after the time in '" + item.trim() + "'");

        points.emplace_back (seconds, value);
    }

    if (points.empty())
        fail (what + " needs at least one <seconds>:<value> point");

    return points;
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

        // Only long options take the "=value" form; "-o=x" stays one argument and is refused as an
        // unknown option.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            attachedValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasAttachedValue = true;
        }

        // takeValue returns the attached value if there is one; otherwise it consumes the next
        // argument by advancing i, so the loop skips that argument.
        auto takeValue = [&] () -> juce::String
        {
            if (hasAttachedValue)
                return attachedValue;

            if (i + 1 >= arguments.size())
                fail (argument + " needs a value");

            return arguments[++i];
        };

        // Flags use takeNoValue, so "--float=1" fails instead of being ignored.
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
        else if (argument == "--preset")
        {
            options.presetFile = fileFromArgument (takeValue());
        }
        else if (argument == "--save-preset")
        {
            options.savePresetFile = fileFromArgument (takeValue());

            // The suffix test ignores case, so "Live.RCP" passes.
            if (! options.savePresetFile.getFileName().endsWithIgnoreCase (".rcp"))
                fail ("--save-preset needs a file name ending in .rcp (the preset's name is the file's)");
        }
        else if (argument == "--sample-rate")
        {
            options.demoSampleRate = parseNumber (takeValue(), "--sample-rate");
            // Recorded so that the final checks can refuse --sample-rate when no demo is rendered.
            options.sampleRateGiven = true;

            if (options.demoSampleRate < 8000.0 || options.demoSampleRate > 384000.0)
                fail ("--sample-rate must be between 8000 and 384000 Hz");
        }
        else if (argument == "--block-size")
        {
            const auto size = parseNumber (takeValue(), "--block-size");

            // Fractions such as 512.5 fail the floor test, while 1e3 is accepted as 1000.
            if (size < 1.0 || size > 65536.0 || size != std::floor (size))
                fail ("--block-size must be a whole number from 1 to 65536");

            options.blockSize = (int) size;
        }
        else if (argument == "--float")
        {
            takeNoValue();
            options.floatOutput = true;
        }
        else if (argument == "--automate" || argument == "--automate-stepped")
        {
            // The two following arguments, ID and points, are both taken, so the = form cannot be
            // used; i + 2 must still lie inside the list.
            if (hasAttachedValue || i + 2 >= arguments.size())
                fail (argument + " needs a parameter ID and a list of points, e.g. " + argument + " CompKnob 0:0.05,4:0.35");

            AutomationRequest request;
            request.parameterId = arguments[++i];
            request.points = parseAutomationPoints (arguments[++i], argument + " " + request.parameterId);
            request.stepped = argument == "--automate-stepped";

            // A repeated ID is refused rather than merged, so each parameter has exactly one
            // curve.
            for (const auto& other : options.automation)
                if (other.parameterId == request.parameterId)
                    fail (request.parameterId + " is automated twice; give all its points in one list");

            options.automation.push_back (std::move (request));
        }
        else if (argument == "--automation-block")
        {
            const auto size = parseNumber (takeValue(), "--automation-block");

            if (size < 1.0 || size > 65536.0 || size != std::floor (size))
                fail ("--automation-block must be a whole number from 1 to 65536");

            options.automationBlockSize = (int) size;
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

            // Milliseconds become seconds: 250 gives 0.25.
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

            // A value with a single dash, such as -20, is accepted; a following "--" argument is
            // taken as the next option, so a name with no value fails here.
            if (! hasAttachedValue && (i + 1 >= arguments.size() || arguments[i + 1].startsWith ("--")))
                fail ("unknown option '" + argument + "' (parameters are set as --<ParameterID> <value>)");

            // The ID is kept as given; nothing here checks that such a parameter exists.
            options.parameterValues.emplace_back (id, takeValue());
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            // A lone "-" is too short for this branch and is taken as an input file name.
            fail ("unknown option '" + argument + "'");
        }
        else
        {
            // A second bare argument is an error rather than a replacement for the first.
            if (haveInput)
                fail ("only one input file can be given (found '" + options.inputFile.getFullPathName()
                      + "' and '" + argument + "')");

            options.inputFile = fileFromArgument (argument);
            haveInput = true;
        }
    }

    // Help skips every check below, so --help with otherwise invalid options still shows the text.
    if (options.showHelp)
        return options;

    // Preset-only mode: a preset to save, with no input, demo, output or report to produce.
    const bool onlySavingAPreset = options.savePresetFile != juce::File() && ! haveInput && ! options.useDemo
                                   && options.outputFile == juce::File() && ! options.report;

    if (onlySavingAPreset)
    {
        if (! options.automation.empty())
            fail ("a preset holds one value per parameter; --automate needs an input to render");

        return options;
    }

    // The test is true when both or neither were given; the message says which.
    if (haveInput == options.useDemo)
        fail (haveInput ? "give either an input file or --demo, not both" : "no input: give an audio file or --demo");

    if (options.sampleRateGiven && ! options.useDemo)
        fail ("--sample-rate applies to --demo only; files are processed at their own sample rate");

    // A render needs something to produce: an output file or the report; --save-input alone is not
    // enough.
    if (options.outputFile == juce::File() && ! options.report)
        fail ("nothing to do: give an output file with -o, or --report");

    // The output formats are checked before anything is read or processed.
    if (options.outputFile != juce::File())
        OutputFile::checkTarget (options.outputFile, options.floatOutput, "-o");

    // --save-input follows the same format rules as -o, including --float needing WAV.
    if (options.inputCopyFile != juce::File())
        OutputFile::checkTarget (options.inputCopyFile, options.floatOutput, "--save-input");

    // Every automation request is compared with every plain setting, so --CompKnob 0.2 together
    // with --automate CompKnob 0:0.05 fails.
    for (const auto& request : options.automation)
        for (const auto& [id, value] : options.parameterValues)
            if (id == request.parameterId)
                fail (id + " is both set (--" + id + " " + value + ") and automated; give its value at time 0 in the automation instead");

    return options;
}

juce::String RenderOptions::getUsage()
{
    // The ranges in the text match the checks in parse: blocks of 1 to 65536 samples, report
    // intervals of 1 to 60000 ms, and demo rates of 8000 to 384000 Hz.
    return "Usage: plumtide-render [options] (<input file> | --demo) [-o <output file>]\n"
           "       plumtide-render [--preset <file.rcp>] [--<ParameterID> <value> ...] --save-preset <file.rcp>\n"
           "\n"
           "Runs the Plumtide processor over a WAV, AIFF or FLAC file (mono or stereo) or\n"
           "over a built-in demo signal (drum-like hits and a tone with level steps), in\n"
           "order and block by block as a host would, and writes the result. Before the\n"
           "input, the processor is primed with 0.5 s of silence (not written), so the\n"
           "output starts at full level and in time with the input.\n"
           "\n"
           "Options:\n"
           "  -o, --output <file>       file to write (never the input file); its name picks\n"
           "                            the format: .wav, .aif/.aiff or .flac, 24-bit\n"
           "  --float                   write 32-bit float instead of 24-bit (WAV only): no\n"
           "                            clipping above full scale\n"
           "  --demo                    process the built-in 8-second stereo demo signal\n"
           "  --sample-rate <Hz>        sample rate of the demo signal (default 48000)\n"
           "  --save-input <file>       also write the unprocessed input (format as for -o)\n"
           "  --block-size <n>          samples per processed block (default 512)\n"
           "  --report                  print input and output levels and the gain-reduction\n"
           "                            meter's figure over time, then a summary\n"
           "  --report-interval <ms>    time between report lines (default 100)\n"
           "  --progress, --no-progress force or suppress the progress bar (by default it is\n"
           "                            shown on a terminal for inputs of 10 s or more)\n"
           "  --preset <file.rcp>       start from a preset file's settings (before any\n"
           "                            --<ParameterID> given)\n"
           "  --save-preset <file.rcp>  write the settings (preset, then parameters) as a\n"
           "                            preset named after the file; needs no input\n"
           "  --<ParameterID> <value>   set a parameter in its own units, e.g. --CompKnob 0.2\n"
           "                            --DryMix -20 --boostButton 0 (0 engages the low shelf)\n"
           "                            --character Punchy (a choice by name or index; list\n"
           "                            below)\n"
           "  --automate <ParameterID> <seconds>:<value>,...\n"
           "                            automate a parameter: straight lines between the\n"
           "                            points, e.g. --automate CompKnob 0:0.05,4:0.35 glides\n"
           "                            from 0.05 to 0.35 over the first 4 s; the first value\n"
           "                            holds before the first point, the last after the last;\n"
           "                            two points at one time make a jump (2:0.05,2:0.35)\n"
           "  --automate-stepped <ParameterID> <seconds>:<value>,...\n"
           "                            the same, but each value holds until the next point\n"
           "                            (a switch or a choice always steps), e.g.\n"
           "                            --automate-stepped character 0:Smooth,2:Punchy\n"
           "  --automation-block <n>    while automating, the processor runs in sub-blocks of\n"
           "                            at most n samples (default 64), cut also at each point,\n"
           "                            with the automated values set before each, as hosts\n"
           "                            that split blocks at automation events do\n"
           "  -h, --help                show this text\n"
           "\n"
           "Warnings go to standard error: when a 24-bit output clips (with its peak and\n"
           "the number of clipped samples), and when the input file is shorter than its\n"
           "header says (the missing part is read as silence).\n"
           "\n"
           "Exit status: 0 on success (also with warnings), 1 when a file cannot be read\n"
           "or written, 2 for a malformed command line, an output name of another format,\n"
           "or an unknown or out-of-range parameter.\n";
}
