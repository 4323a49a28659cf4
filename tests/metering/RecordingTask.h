/*
 * A test double for the metering background task: prepareTask gives the base class a fixed window
 * length and pause, and runTask calls the optional onWindow hook, copies each window channel by
 * channel under the lock, then records the calling thread and bumps the run count. The test thread
 * reads results through the getters, so the copied window sits behind a lock while the counters
 * and thread pointer are atomics.
 */
#pragma once

#include "metering/AudioUIBackgroundTask.h"

#include <atomic>
#include <functional>
#include <vector>

/** A background task for tests: a fixed window and pause, and a record of what it was given. */
class RecordingTask : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
{
public:
    RecordingTask (int windowLength, int pauseMs)
        : AudioUIBackgroundTask ("Recording Task"),
          windowLengthToUse (windowLength),
          pauseMsToUse (pauseMs)
    {
    }

    ~RecordingTask() override
    {
        leaveBackgroundThread();
    }

    /** Runs on the background thread with every window; set it before the task starts. */
    std::function<void (const juce::AudioBuffer<float>&)> onWindow;

    std::vector<std::vector<float>> getLastWindow() const
    {
        /* Returns a copy taken under the lock, so the caller never sees a window that runTask is
           halfway through rewriting. */
        const juce::ScopedLock sl (lock);
        return lastWindow;
    }

    int getNumRuns() const noexcept                  { return numRuns.load(); }
    juce::Thread* getLastRunThread() const noexcept  { return lastRunThread.load(); }
    bool wasOnThreadDuringPrepare() const noexcept   { return onThreadDuringPrepare.load(); }

private:
    void prepareTask (double, int, int& samplesToTrackOut, int& waitMsOut) override
    {
        onThreadDuringPrepare = isRunningOnBackgroundThread();
        samplesToTrackOut = windowLengthToUse;
        waitMsOut = pauseMsToUse;
    }

    void runTask (const juce::AudioBuffer<float>& window) override
    {
        if (onWindow != nullptr)
            onWindow (window);

        {
            const juce::ScopedLock sl (lock);
            /* Rebuilds the outer vector with one empty vector per channel, so a window with fewer
               channels than the last leaves no stale channels behind. */
            lastWindow.assign (static_cast<size_t> (window.getNumChannels()), {});

            for (int ch = 0; ch < window.getNumChannels(); ++ch)
                lastWindow[static_cast<size_t> (ch)].assign (window.getReadPointer (ch),
                                                             window.getReadPointer (ch) + window.getNumSamples());
        }

        /* Written after the copy, so a test that sees numRuns grow will find at least that run's
           window already stored. */
        lastRunThread = juce::Thread::getCurrentThread();
        ++numRuns;
    }

    const int windowLengthToUse;
    const int pauseMsToUse;
    juce::CriticalSection lock;
    std::vector<std::vector<float>> lastWindow;
    std::atomic<int> numRuns { 0 };
    std::atomic<juce::Thread*> lastRunThread { nullptr };
    std::atomic<bool> onThreadDuringPrepare { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingTask)
};
