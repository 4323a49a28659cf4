#pragma once

#include "metering/GainReductionAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>


/**
    The editor's gain-reduction meter: it shows, as one frame of a vertical film
    strip, how far the neural stage pulls the level down. The figure comes from
    a BackgroundTask that the processor owns and feeds; the meter reads it 50
    times a second and glides towards it over rampSteps repaints.
*/
class GainReductionMeter : public juce::Component,
                           private juce::Timer
{
public:
    /** The analysis this meter shows; it lives in the processor. */
    using BackgroundTask = GainReductionAnalysis;

    /** Draws the film strip compiled into the plug-in. */
    explicit GainReductionMeter (BackgroundTask& taskToShow);

    /** Draws the given film strip instead (same geometry: 69 x 630 frames stacked top to bottom). */
    GainReductionMeter (BackgroundTask& taskToShow, juce::Image filmStripToDraw);

    ~GainReductionMeter() override;

    void paint (juce::Graphics& g) override;

    /** The value the last paint showed, in dB. */
    float getDisplayedDb() const noexcept        { return currentDb; }

    /** The film strip row at which the frame for a displayed value starts. */
    static int getFilmStripSourceY (float displayedDb) noexcept;

    static constexpr int frameWidth = 69;
    static constexpr int frameHeight = 630;

private:
    void timerCallback() override;
    float takeNextDisplayValue (float latestDb) noexcept;
    juce::Image getFilmStrip() const;

    BackgroundTask& task;
    float currentDb = 0.0f;
    float targetDb = 0.0f;
    int stepsLeft = 0;
    float stepDb = 0.0f;
    int rampSteps = 25;
    juce::Image filmStripOverride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
