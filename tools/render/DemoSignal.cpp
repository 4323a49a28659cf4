/*
 * Builds the demo signal sample by sample. create lays the stepped tone into both channels, adds
 * drum hits on each half-second beat through the three add helpers, then scales the whole buffer
 * down if its peak passes -1 dBFS. The helpers add into the buffer and clip each hit at the
 * buffer's end. The snare and hats share one seeded generator, so the order of the calls fixes the
 * noise.
 */
#include "DemoSignal.h"

#include <cmath>

namespace
{
    constexpr double beatSeconds = 0.5;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Pitch falls from 135 Hz towards 45 Hz with a 40 ms time constant. Phase is accumulated
    // rather than computed from t, so the sweep stays continuous.
    void addKick (juce::AudioBuffer<float>& out, int start, double sampleRate, float gain)
    {
        double phase = 0.0;
        const int length = juce::jmin ((int) (0.6 * sampleRate), out.getNumSamples() - start);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const double frequency = 45.0 + 90.0 * std::exp (-t / 0.04);
            phase += twoPi * frequency / sampleRate;
            const auto sample = gain * (float) (0.55 * std::exp (-t / 0.18) * std::sin (phase));

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.addSample (ch, start + i, sample);
        }
    }

    // Noise decaying over 70 ms plus a 190 Hz body decaying over 50 ms. The left channel gets 0.9
    // of it, and a mono buffer gets only that.
    void addSnare (juce::AudioBuffer<float>& out, int start, double sampleRate, float gain, juce::Random& random)
    {
        const int length = juce::jmin ((int) (0.4 * sampleRate), out.getNumSamples() - start);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const double noise = 2.0 * random.nextDouble() - 1.0;
            const double body = std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.05);
            const auto sample = gain * (float) (0.28 * noise * std::exp (-t / 0.07) + 0.22 * body);

            out.addSample (0, start + i, 0.9f * sample);

            if (out.getNumChannels() > 1)
                out.addSample (1, start + i, sample);
        }
    }

    // 120 ms of first-differenced noise, at half level on the left.
    void addHat (juce::AudioBuffer<float>& out, int start, double sampleRate, float gain, juce::Random& random)
    {
        const int length = juce::jmin ((int) (0.12 * sampleRate), out.getNumSamples() - start);
        double previous = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const double noise = 2.0 * random.nextDouble() - 1.0;
            const double bright = noise - previous; // first difference: mostly high frequencies
            previous = noise;
            const auto sample = gain * (float) (0.06 * bright * std::exp (-t / 0.02));

            out.addSample (0, start + i, 0.5f * sample);

            if (out.getNumChannels() > 1)
                out.addSample (1, start + i, sample);
        }
    }
}

double DemoSignal::getToneLevelDb (double seconds) noexcept
{
    // Each step starts at its boundary, so 2.0 s already gives -14.
    if (seconds < 2.0)
        return -26.0;

    if (seconds < 4.0)
        return -14.0;

    if (seconds < 6.0)
        return -6.0;

    return -18.0;
}

juce::AudioBuffer<float> DemoSignal::create (double sampleRate)
{
    const int length = (int) std::lround (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> signal (2, length);
    signal.clear();

    // The tone: five harmonics of 110 Hz, its level gliding to each new step in about 10 ms.
    const double glide = std::exp (-1.0 / (0.01 * sampleRate));
    // level starts at the first step, so nothing glides at time zero. glide is a one-pole factor
    // with a 10 ms time constant: exp(-1 / 480), about 0.9979 per sample, at 48 kHz.
    double level = juce::Decibels::decibelsToGain (getToneLevelDb (0.0));
    double harmonicSum = 0.0;

    // 1 + 1/2 + 1/3 + 1/4 + 1/5 is about 2.283, the most the 1/k-weighted harmonics can add up to.
    for (int k = 1; k <= 5; ++k)
        harmonicSum += 1.0 / k;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double target = juce::Decibels::decibelsToGain (getToneLevelDb (t));
        level = target + (level - target) * glide;

        double tone = 0.0;

        for (int k = 1; k <= 5; ++k)
            tone += std::sin (twoPi * 110.0 * k * t) / k;

        // Scaled so that the tone's peak equals its nominal level.
        const auto sample = (float) (level * tone / harmonicSum);
        signal.setSample (0, i, sample);
        signal.setSample (1, i, 0.8f * sample);
    }

    juce::Random random (20261213);
    // Sixteen beats: kicks on even beats and snares on odd ones, with hats on each beat and half a
    // beat later at 0.6 gain.
    const int beats = (int) (lengthSeconds / beatSeconds);

    for (int beat = 0; beat < beats; ++beat)
    {
        const auto start = (int) std::lround (beat * beatSeconds * sampleRate);
        // Beats 12 to 15 start at 6 s or later and get -10 dB, about 0.316.
        const float gain = beat * beatSeconds >= 6.0 ? (float) juce::Decibels::decibelsToGain (-10.0) : 1.0f;

        if (beat % 2 == 0)
            addKick (signal, start, sampleRate, gain);
        else
            addSnare (signal, start, sampleRate, gain, random);

        addHat (signal, start, sampleRate, gain, random);
        addHat (signal, start + (int) std::lround (0.5 * beatSeconds * sampleRate), sampleRate, 0.6f * gain, random);
    }

    const auto peak = signal.getMagnitude (0, length);
    const auto ceiling = (float) juce::Decibels::decibelsToGain (-1.0);

    // Scaling, when applied, lowers every part by the same factor, the tone's levels included.
    if (peak > ceiling)
        signal.applyGain (ceiling / peak);

    return signal;
}
