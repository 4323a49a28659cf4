#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/**
    What plumtide-render was asked to do, read from its command line.

    parse() throws std::invalid_argument with a message for the user when the
    command line is malformed; parameter IDs and values are only checked later,
    against the processor's own parameters.
*/
struct RenderOptions
{
    enum class Progress
    {
        automatic,
        always,
        never
    };

    /** One --automate or --automate-stepped: a parameter ID and its points,
        each a time in seconds and the value's text in the parameter's units. */
    struct AutomationRequest
    {
        juce::String parameterId;
        std::vector<std::pair<double, juce::String>> points;
        bool stepped = false;
    };

    juce::File inputFile;
    bool useDemo = false;
    juce::File outputFile;
    juce::File inputCopyFile;
    juce::File presetFile;        // loaded before the parameters are set
    juce::File savePresetFile;    // written once the parameters are set
    double demoSampleRate = 48000.0;
    bool sampleRateGiven = false;
    int blockSize = 512;
    bool report = false;
    double reportIntervalSeconds = 0.1;
    Progress progress = Progress::automatic;
    bool showHelp = false;
    bool floatOutput = false;
    int automationBlockSize = 64;

    /** Parameter ID and value text, in command-line order (e.g. "CompKnob", "0.2"). */
    std::vector<std::pair<juce::String, juce::String>> parameterValues;

    std::vector<AutomationRequest> automation;

    static RenderOptions parse (const juce::StringArray& arguments);

    /** Reads a whole argument as a finite number, or throws std::invalid_argument. */
    static double parseNumber (const juce::String& text, const juce::String& what);

    /** Reads "0:0.05,4:0.35" (seconds:value pairs, times never decreasing);
        throws std::invalid_argument. */
    static std::vector<std::pair<double, juce::String>> parseAutomationPoints (const juce::String& text,
                                                                              const juce::String& what);

    static juce::String getUsage();
};
