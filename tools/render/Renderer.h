#pragma once

#include "ParameterAutomation.h"
#include "RenderOptions.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>
#include <vector>

class AudioInput;
class LevelReport;
class ProgressBar;

/**
    Runs a LarkspanAudioProcessor over an AudioInput from start to end, block by
    block as a host would, and hands every processed block to a writer, a level
    report and a progress bar (each optional).
*/
class Renderer
{
public:
    explicit Renderer (LarkspanAudioProcessor& processorToRun);

    /** Takes a preset file's settings, as the preset box loads them. Throws
        std::runtime_error when the file cannot be read or is not a complete
        Plumtide preset (the settings are then unchanged). */
    void loadPreset (const juce::File& file);

    /** Writes the current settings as a preset named after the file (as the
        Save button does). Throws std::runtime_error when it cannot be written. */
    void savePreset (const juce::File& file);

    /** Sets parameters by ID in their own units ("0.2", "-20", "0" or "1" for
        the switch). Throws std::invalid_argument for an unknown ID, a malformed
        value or a value outside the parameter's range. */
    void setParameters (const std::vector<std::pair<juce::String, juce::String>>& idsAndValues);

    /** Adds automation curves, checked as setParameters checks values. */
    void setAutomation (const std::vector<RenderOptions::AutomationRequest>& requests);

    /** One line per parameter: ID, name, range and current value or automation. */
    juce::String describeParameters() const;

    /** Silence run through the processor before the input, so that its
        start-up (a fade-in after the model load, level ramps from silence) is
        over when the input's first sample arrives. */
    static constexpr double primingSeconds = 0.5;
    static constexpr int minimumPrimingBlocks = 4;

    struct Result
    {
        juce::int64 primingSamples = 0;
        float outputPeak = 0.0f;
        /** Per channel, the output samples beyond full scale (|x| > 1). */
        std::vector<juce::int64> samplesBeyondFullScale;

        juce::int64 getTotalBeyondFullScale() const noexcept;
    };

    /** Primes the processor, then processes the whole input in blocks of
        blockSize samples; while anything is automated, each block runs as
        sub-blocks of at most automationBlockSize samples, cut also at the
        automation points, with the automated values set before each. Throws
        std::runtime_error when the processor refuses the input's channel
        layout or a writer fails. */
    Result run (AudioInput& input, int blockSize, int automationBlockSize,
                juce::AudioFormatWriter* outputWriter,
                juce::AudioFormatWriter* inputWriter,
                LevelReport* report,
                ProgressBar* progress);

private:
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    juce::RangedAudioParameter& findParameterOrThrow (const juce::String& id) const;
    static float parseValue (juce::RangedAudioParameter& parameter, const juce::String& text);
    void applyAutomation (double seconds);
    void runMeter();

    LarkspanAudioProcessor& processor;
    std::vector<ParameterAutomation> automation;

    JUCE_DECLARE_NON_COPYABLE (Renderer)
};
