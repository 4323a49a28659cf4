#include "metering/GainReductionMeter.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    // -20 ... 0 dB is spread over 88 steps although the strip has only 64 frames:
    // everything at or below about -14.48 dB shares the last frame.
    constexpr float meterRangeDb = 20.0f;
    constexpr float frameSteps = 87.0f;
    constexpr int lastFrameSourceY = 63 * GainReductionMeter::frameHeight;

    constexpr double floorDb = -100.0;
    constexpr double inputLevelExponent = 1.3;
}

// Compiles every member of the hand-over here, under our own warning settings.
template class AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;

//==============================================================================
GainReductionMeter::BackgroundTask::BackgroundTask (const juce::String& taskName)
    : AudioUIBackgroundTask (taskName)
{
}

GainReductionMeter::BackgroundTask::~BackgroundTask()
{
    leaveBackgroundThread();
}

void GainReductionMeter::BackgroundTask::prepareTask (double newSampleRate, int samplesPerBlock,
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

float GainReductionMeter::BackgroundTask::followLevel (float level, const float* samples, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = rmsMode == 1 ? samples[i] * samples[i] : std::abs (samples[i]);
        level = (level - s) * (s > level ? attackCoef : releaseCoef) + s;
    }

    return level;
}

void GainReductionMeter::BackgroundTask::runTask (const juce::AudioBuffer<float>& window)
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
    if (in != 0.0f)
    {
        const float out = rmsMode == 1 ? std::sqrt (levels[1]) : levels[1];
        const double ratio = static_cast<double> (out) / std::pow (static_cast<double> (in), inputLevelExponent);

        result = ratio > 0.0 ? static_cast<float> (juce::jmax (20.0 * std::log10 (ratio), floorDb))
                             : static_cast<float> (floorDb);   // also catches NaN
    }

    gainReductionDb.exchange (result);
}

//==============================================================================
GainReductionMeter::GainReductionMeter (BackgroundTask& taskToShow)
    : GainReductionMeter (taskToShow, juce::Image())
{
}

GainReductionMeter::GainReductionMeter (BackgroundTask& taskToShow, juce::Image filmStripToDraw)
    : task (taskToShow),
      filmStripOverride (std::move (filmStripToDraw))
{
    task.setShouldBeRunning (true);
    startTimer (20);
}

GainReductionMeter::~GainReductionMeter()
{
    stopTimer();
    task.setShouldBeRunning (false);
}

int GainReductionMeter::getFilmStripSourceY (float displayedDb) noexcept
{
    const float d = juce::jmax (0.0f, displayedDb + meterRangeDb) / meterRangeDb;
    const auto frame = static_cast<int> ((1.0f - juce::jmin (1.0f, d)) * frameSteps);
    return juce::jmin (frame * frameHeight, lastFrameSourceY);
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const float shown = takeNextDisplayValue (task.gainReductionDb.load());
    const auto strip = getFilmStrip();

    g.setOpacity (1.0f);
    g.drawImage (strip,
                 0, 0, frameWidth, frameHeight,
                 0, getFilmStripSourceY (shown), frameWidth, frameHeight,
                 false);
}

void GainReductionMeter::timerCallback()
{
    repaint();
}

float GainReductionMeter::takeNextDisplayValue (float latestDb) noexcept
{
    // Written as a negated equality so that a NaN also counts as a new target.
    if (! (latestDb == targetDb))
    {
        if (rampSteps <= 0)
        {
            currentDb = targetDb = latestDb;
            stepsLeft = 0;
        }
        else
        {
            targetDb = latestDb;
            stepsLeft = rampSteps;
            stepDb = (latestDb - currentDb) / static_cast<float> (rampSteps);
        }
    }

    float shown = targetDb;

    if (stepsLeft > 0)
    {
        --stepsLeft;

        // The last step lands exactly on the target, whatever rounding the steps picked up.
        if (stepsLeft > 0)
            shown = currentDb + stepDb;
    }

    currentDb = shown;
    return shown;
}

juce::Image GainReductionMeter::getFilmStrip() const
{
    if (filmStripOverride.isValid())
        return filmStripOverride;

    // The image cache keeps the decoded strip between paints.
    return juce::ImageCache::getFromMemory (BinaryData::meter_strip_png, BinaryData::meter_strip_pngSize);
}
