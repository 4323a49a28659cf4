#pragma once

#include "metering/AudioUIBackgroundTask.h"

#include <atomic>
#include <vector>

/**
    The audio side of the gain-reduction meter, free of any GUI code so that
    the processor, the render tool and the benchmarks can own one.

    Follows the level entering the neural stage (window channel 0) and the
    level leaving it (channel 1) on the shared background thread, and
    publishes the stage's own gain, out_dB - in_dB less the fixed gain the
    chain applies between the two taps, in gainReductionDb (floored at
    -100 dB): 0 dB while the network passes the signal unchanged, -6 dB while
    it halves it.

    Comparing the output against the input level raised to 1.3, as the meter
    first did, only read as a reduction for networks that carried about 12 dB
    of make-up inside; for a network that leaves quiet signals alone it shows
    the signal's level instead (-5 dB at a -30 dB input that is not reduced).
*/
class GainReductionAnalysis : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
{
public:
    explicit GainReductionAnalysis (const juce::String& taskName);
    ~GainReductionAnalysis() override;

    float getGainReductionDb() const noexcept   { return gainReductionDb.load(); }
    float getAttackCoefficient() const noexcept  { return attackCoef; }
    float getReleaseCoefficient() const noexcept { return releaseCoef; }

    /** The linear gain the chain applies between the two taps besides the
        network (its output trim), taken out of the figure. Message thread,
        before processing starts.
    */
    void setGainBetweenTaps (float linearGain) noexcept;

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
    double gainBetweenTapsDb = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionAnalysis)
};
