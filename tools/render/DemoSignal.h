#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The built-in test signal of plumtide-render: eight seconds of stereo at 120
    beats per minute, a kick, a snare and a hi-hat pattern over a low, buzzy
    tone whose level steps every two seconds (-26, -14, -6, then -18 dBFS), with
    the drums 10 dB quieter in the last two seconds. Deterministic: the noise
    comes from a fixed seed. Peaks stay below -1 dBFS.
*/
class DemoSignal
{
public:
    static constexpr double lengthSeconds = 8.0;

    static juce::AudioBuffer<float> create (double sampleRate);

    /** The tone's level in dBFS at a time in seconds. */
    static double getToneLevelDb (double seconds) noexcept;
};
