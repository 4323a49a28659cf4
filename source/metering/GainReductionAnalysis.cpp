#include "metering/GainReductionAnalysis.h"

#include <cmath>

namespace
{
    constexpr double floorDb = -100.0;

    // -120 dB at the network's input: nothing there is reduced, and what the
    // 20 Hz filter leaves of a DC offset at such levels is rounding noise,
    // whose ratio between the taps means nothing.
    constexpr float silentBelow = 1.0e-6f;
}

// Compiles every member of the hand-over here, under our own warning settings.
template class AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;

//==============================================================================
GainReductionAnalysis::GainReductionAnalysis (const juce::String& taskName)
    : AudioUIBackgroundTask (taskName)
{
}

GainReductionAnalysis::~GainReductionAnalysis()
{
    leaveBackgroundThread();
}

void GainReductionAnalysis::setGainBetweenTaps (float linearGain) noexcept
{
    gainBetweenTapsDb = linearGain > 0.0f ? 20.0 * std::log10 (static_cast<double> (linearGain)) : 0.0;
}

void GainReductionAnalysis::prepareTask (double newSampleRate, int samplesPerBlock,
                                         int& samplesToTrackOut, int& waitMsOut)
{
    juce::ignoreUnused (samplesPerBlock);

    sampleRate = newSampleRate;
    expFactor = -6283.185307179586 / sampleRate;   // -2 pi 1000 / fs: the times below are in ms

    levels.assign (2, 0.0f);

    attackMs = 100.0f;
    releaseMs = 1100.0f;
    attackCoef = static_cast<float> (std::exp (expFactor / static_cast<double> (attackMs)));
    releaseCoef = static_cast<float> (std::exp (expFactor / static_cast<double> (releaseMs)));

    rmsMode = 1;

    samplesToTrackOut = static_cast<int> (sampleRate / 50.0);   // a 20 ms window
    waitMsOut = 4;
}

float GainReductionAnalysis::followLevel (float level, const float* samples, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = rmsMode == 1 ? samples[i] * samples[i] : std::abs (samples[i]);
        level = (level - s) * (s > level ? attackCoef : releaseCoef) + s;
    }

    return level;
}

void GainReductionAnalysis::runTask (const juce::AudioBuffer<float>& window)
{
    const int numSamples = window.getNumSamples();

    if (numSamples <= 0 || window.getNumChannels() < 2)
    {
        gainReductionDb.exchange (0.0f);
        return;
    }

    levels[0] = followLevel (levels[0], window.getReadPointer (0), numSamples);
    levels[1] = followLevel (levels[1], window.getReadPointer (1), numSamples);

    // One non-finite sample would otherwise pin a follower for good; start
    // that follower again from silence instead.
    for (auto& level : levels)
        if (! std::isfinite (level))
            level = 0.0f;

    const float in = rmsMode == 1 ? std::sqrt (levels[0]) : levels[0];
    float result = 0.0f;

    // A silent input means there is nothing to reduce: the meter rests at 0 dB.
    if (in > silentBelow)
    {
        const float out = rmsMode == 1 ? std::sqrt (levels[1]) : levels[1];
        const double ratio = static_cast<double> (out) / static_cast<double> (in);

        result = ratio > 0.0 ? static_cast<float> (juce::jmax (20.0 * std::log10 (ratio) - gainBetweenTapsDb, floorDb))
                             : static_cast<float> (floorDb);   // also catches NaN
    }

    gainReductionDb.exchange (result);
}
