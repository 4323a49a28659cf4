#pragma once

#include "metering/DoubleBuffer.h"
#include "metering/TimeSliceBackgroundTask.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>
#include <vector>

/**
    Hands audio from the audio thread to an analysis that runs on a background
    thread, and controls when that analysis runs.

    The audio thread calls pushSamples() once per block: it appends the block to
    one ring per channel and then publishes the write position. Every waitMs the
    background thread copies the latest samplesToTrack samples of every channel
    (the window) and passes them to runTask(). A derived task chooses the window
    length and the pause in prepareTask().

    How the hand-over stays free of data races:
    - Ring samples are std::atomic<float> accessed relaxed (see DoubleBuffer), and
      the write position is published with a sequentially consistent exchange
      after the samples, so a window read after loading the position holds every
      sample of the blocks that position announces.
    - The rings are much longer than the window (ringMarginInBlocks blocks or
      windows beyond it), so the audio thread reaches the oldest sample of a
      window only if the background copy stalls for that long (about 160 ms at
      48 kHz). Should it ever happen, the copy still reads defined values: the
      oldest part of that one window holds newer samples.
    - pushSamples() takes no lock, allocates nothing and makes no system call;
      a block longer than a ring keeps only its newest samples, so no block can
      overrun it.
    - prepare(), setShouldBeRunning() and destruction serialise on a lock of
      their own (never touched by the audio thread), and prepare() takes the task
      off the thread before it resizes anything. prepare() and reset() must not
      run concurrently with pushSamples(); hosts never prepare while processing.

    A class deriving from this must call leaveBackgroundThread() at the start of
    its destructor, so that no time slice can reach runTask() while the derived
    members are being destroyed.
*/
template <typename BackgroundRunner>
class AudioUIBackgroundTask : private BackgroundRunner
{
public:
    explicit AudioUIBackgroundTask (const juce::String& taskName)
        : BackgroundRunner (taskName)
    {
    }

    ~AudioUIBackgroundTask() override
    {
        leaveBackgroundThread();
    }

    /** Sizes the rings and the window, then starts the task if it should run. */
    void prepare (double sampleRate, int samplesPerBlock, int numChannels)
    {
        const std::lock_guard<std::mutex> lock (controlMutex);

        this->stopRunningOnThread();
        isPrepared.exchange (false);

        int newSamplesToTrack = 0;
        int newWaitMs = 0;
        prepareTask (sampleRate, samplesPerBlock, newSamplesToTrack, newWaitMs);
        samplesToTrack = juce::jmax (0, newSamplesToTrack);
        waitMs = juce::jmax (0, newWaitMs);

        const int ringSize = juce::jmax (1, samplesToTrack + ringMarginInBlocks * juce::jmax (samplesToTrack, samplesPerBlock));

        std::vector<DoubleBuffer> newBuffers;
        newBuffers.reserve (static_cast<size_t> (juce::jmax (0, numChannels)));

        for (int ch = 0; ch < numChannels; ++ch)
            newBuffers.emplace_back (ringSize);

        buffers = std::move (newBuffers);
        data.setSize (juce::jmax (0, numChannels), samplesToTrack, false, false, false);

        writePosition.exchange (0);
        isPrepared.exchange (true);

        if (shouldBeRunning.load())
            this->startRunningOnThread();
    }

    /** Fills the rings with silence. Not concurrent with pushSamples(). */
    void reset()
    {
        for (auto& ring : buffers)
            ring.clear();

        writePosition.exchange (0);
        resetTask();
    }

    /** Audio thread. The buffer should have one channel per ring; missing channels
        are pushed as silence so that every ring stays at the same position. */
    void pushSamples (const juce::AudioBuffer<float>& buffer) noexcept
    {
        const int numSamples = buffer.getNumSamples();

        if (buffers.empty() || numSamples <= 0)
            return;

        for (size_t ch = 0; ch < buffers.size(); ++ch)
        {
            if (static_cast<int> (ch) < buffer.getNumChannels())
                buffers[ch].push (buffer.getReadPointer (static_cast<int> (ch)), numSamples);
            else
                buffers[ch].pushSilence (numSamples);
        }

        writePosition.exchange (buffers.front().getWriteIndex());
    }

    /** Asks for the analysis to run or to stop. A request to run before the first
        prepare() is remembered and honoured when prepare() finishes. */
    void setShouldBeRunning (bool shouldRun)
    {
        const std::lock_guard<std::mutex> lock (controlMutex);

        shouldBeRunning.exchange (shouldRun);

        if (! shouldRun)
            this->stopRunningOnThread();
        else if (isPrepared.load())
            this->startRunningOnThread();
    }

    /** Copies the latest window and analyses it; returns the pause before the next run. */
    int runTaskOnBackgroundThread() override
    {
        const int position = writePosition.load();
        const int numSamples = samplesToTrack;

        for (int ch = 0; ch < data.getNumChannels(); ++ch)
        {
            const auto& ring = buffers[static_cast<size_t> (ch)];
            const int size = ring.getSize();
            const int start = ((position - numSamples) % size + size) % size;
            ring.read (start, data.getWritePointer (ch), numSamples);
        }

        runTask (data);
        return waitMs;
    }

    bool isRunningOnBackgroundThread() const   { return this->isRunningOnThread(); }
    int getSamplesToTrack() const noexcept     { return samplesToTrack; }
    int getWaitMs() const noexcept             { return waitMs; }
    int getRingSize() const noexcept           { return buffers.empty() ? 0 : buffers.front().getSize(); }

    /** Rings hold this many blocks (or windows, if longer) beyond the window. */
    static constexpr int ringMarginInBlocks = 8;

protected:
    /** Leaves the shared thread, waiting for a time slice that is under way. */
    void leaveBackgroundThread()
    {
        const std::lock_guard<std::mutex> lock (controlMutex);
        this->stopRunningOnThread();
    }

    /** Sets the window length and the pause between runs; called while the task is off the thread. */
    virtual void prepareTask (double sampleRate, int samplesPerBlock, int& samplesToTrackOut, int& waitMsOut) = 0;
    virtual void resetTask() {}
    /** Background thread: one channel per ring, samplesToTrack samples each, oldest first. */
    virtual void runTask (const juce::AudioBuffer<float>& window) = 0;

private:
    std::vector<DoubleBuffer> buffers;
    std::atomic<int> writePosition { 0 };
    std::atomic<bool> shouldBeRunning { false };
    std::atomic<bool> isPrepared { false };
    int samplesToTrack = 0;
    int waitMs = 0;
    juce::AudioBuffer<float> data;
    std::mutex controlMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioUIBackgroundTask)
};
