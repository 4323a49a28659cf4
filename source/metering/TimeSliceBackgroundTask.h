#pragma once

#include <juce_core/juce_core.h>

namespace background_task_detail
{

/**
    Runs a task periodically on the one background thread that every task in
    the process shares (one per process, however many plug-in instances are
    loaded). The first task constructed creates the thread object, the last one
    destroyed deletes it; the OS thread itself runs only while some task is a
    client of it.
*/
class TimeSliceBackgroundTask : private juce::TimeSliceClient
{
public:
    /** The name is unused: every task shares the same, already named, thread. */
    explicit TimeSliceBackgroundTask (const juce::String& taskName)
    {
        juce::ignoreUnused (taskName);
    }

    ~TimeSliceBackgroundTask() override
    {
        // Owners are expected to have left the thread already; this is the last line of defence.
        thread.removeClientAndStopIfIdle (*this);
    }

    /** The thread shared by all tasks. Adding and removing clients together with
        starting and stopping the OS thread happens under one lock, so that a task
        stopping the thread cannot strand another task that joins it at the same time.
    */
    class TimeSliceThread : public juce::TimeSliceThread
    {
    public:
        TimeSliceThread() : juce::TimeSliceThread ("Audio UI Background Thread") {}

        void addClientAndStart (juce::TimeSliceClient& client)
        {
            const juce::ScopedLock sl (controlLock);

            if (! contains (&client))
                addTimeSliceClient (&client, 0);

            if (! isThreadRunning())
                startThread (juce::Thread::Priority::normal);
        }

        /** Waits for a time slice of this client that is under way, and without a
            time limit for the thread to finish when no client is left. */
        void removeClientAndStopIfIdle (juce::TimeSliceClient& client)
        {
            const juce::ScopedLock sl (controlLock);

            if (! contains (&client))
                return;

            removeTimeSliceClient (&client);

            if (getNumClients() == 0)
                stopThread (-1);
        }

    private:
        juce::CriticalSection controlLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSliceThread)
    };

protected:
    /** Called on the shared thread; returns the milliseconds to wait before the next call. */
    virtual int runTaskOnBackgroundThread() = 0;

    void startRunningOnThread()                { thread.addClientAndStart (*this); }
    void stopRunningOnThread()                 { thread.removeClientAndStopIfIdle (*this); }
    bool isRunningOnThread() const             { return thread.contains (this); }

private:
    int useTimeSlice() override                { return runTaskOnBackgroundThread(); }

    juce::SharedResourcePointer<TimeSliceThread> sharedThread;
    TimeSliceThread& thread { *sharedThread };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSliceBackgroundTask)
};

} // namespace background_task_detail
