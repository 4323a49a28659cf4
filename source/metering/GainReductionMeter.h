#pragma once

#include "metering/AudioUIBackgroundTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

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
    /**
        Follows the level entering the neural stage (window channel 0) and the
        level leaving it (channel 1) and publishes out_dB - 1.3 * in_dB in
        gainReductionDb, floored at -100 dB.
    */
    class BackgroundTask : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
    {
    public:
        explicit BackgroundTask (const juce::String& taskName);
        ~BackgroundTask() override;

        float getGainReductionDb() const noexcept   { return gainReductionDb.load(); }
        float getAttackCoefficient() const noexcept  { return attackCoef; }
        float getReleaseCoefficient() const noexcept { return releaseCoef; }

        void prepareTask (double newSampleRate, int samplesPerBlock, int& samplesToTrackOut, int& waitMsOut) override;
        void runTask (const juce::AudioBuffer<float>& window) override;

        /** The latest figure in dB, written by the background thread, read by the meter. */
        std::atomic<float> gainReductionDb { 0.0f };

    private:
        float followLevel (float level, const float* samples, int numSamples) const noexcept;

        std::vector<float> levels = std::vector<float> (2, 0.0f);
        double sampleRate = 44100.0;
        double expFactor = -6283.185307179586 / 44100.0;
        float attackMs = 100.0f;
        float releaseMs = 1100.0f;
        float attackCoef = 0.0f;
        float releaseCoef = 0.0f;
        int rmsMode = 1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundTask)
    };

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
