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
