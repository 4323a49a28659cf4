#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The six automatable parameters, created into a layout and kept as typed
    references: the audio thread reads them through these (each a single
    atomic load), never through string lookups.

    The references stay valid for as long as the parameter tree that took
    the layout lives.
*/
struct PluginParameters
{
    explicit PluginParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    juce::AudioParameterFloat& compress;    // drive into the network
    juce::AudioParameterFloat& output;      // make-up level of the processed signal ("Output")
    juce::AudioParameterFloat& dryMix;      // the untouched input added back
    juce::AudioParameterFloat& inputAdj;    // level into the network
    juce::AudioParameterFloat& outputAdj;   // final level
    juce::AudioParameterBool& boost;        // the shelf is engaged while this is off

private:
    struct Texts;
    PluginParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const Texts& texts);

    JUCE_DECLARE_NON_COPYABLE (PluginParameters)
};
