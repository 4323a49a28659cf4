#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The seven automatable parameters, created into a layout and kept as typed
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
    juce::AudioParameterChoice& character;  // which network plays: Smooth (vell1) or Punchy (vell2)

    /** The Character choices, in index order (the index picks the model). */
    static const juce::StringArray characterNames;

    /** Parameters added after states and presets were first saved. A state
        that does not mention one was made with its default sound, so it must
        load as the default, not keep the current value as others do.
    */
    static bool isNewerThanOldStates (const juce::RangedAudioParameter& parameter);

private:
    struct Texts;
    PluginParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const Texts& texts);

    JUCE_DECLARE_NON_COPYABLE (PluginParameters)
};
