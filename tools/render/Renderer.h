#pragma once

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

    /** Sets parameters by ID in their own units ("0.2", "-20", "0" / "1" or
        "off" / "on" for the switch). Throws std::invalid_argument for an unknown
        ID, a malformed value or a value outside the parameter's range. */
    void setParameters (const std::vector<std::pair<juce::String, juce::String>>& idsAndValues);

    /** One line per parameter: ID, name, range and current value. */
    juce::String describeParameters() const;

    /** Processes the whole input. Throws std::runtime_error when the processor
        refuses the input's channel layout or a writer fails. */
    void run (AudioInput& input, int blockSize,
              juce::AudioFormatWriter* outputWriter,
              juce::AudioFormatWriter* inputWriter,
              LevelReport* report,
              ProgressBar* progress);

private:
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    void runMeter();

    LarkspanAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (Renderer)
};
