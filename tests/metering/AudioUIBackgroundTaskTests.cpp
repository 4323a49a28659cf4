#include "RecordingTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
    constexpr int windowLength = 50;

    // Channel 0 carries 1, 2, 3 ... (the sample's position in the stream, counted
    // from 1 so that it differs from the silence the rings start with); channel 1
    // carries the negated values.
    juce::AudioBuffer<float> makeRampBlock (int firstValue, int length)
    {
        juce::AudioBuffer<float> block (2, length);

        for (int i = 0; i < length; ++i)
        {
            block.setSample (0, i, static_cast<float> (firstValue + i));
            block.setSample (1, i, -static_cast<float> (firstValue + i));
        }

        return block;
    }

    // The latest windowLength samples of the stream after `numPushed` samples.
    std::vector<std::vector<float>> expectedWindow (int numPushed)
    {
        std::vector<std::vector<float>> window (2, std::vector<float> (windowLength, 0.0f));

        for (int i = 0; i < windowLength; ++i)
        {
            const int value = numPushed - windowLength + 1 + i;

            if (value >= 1)
            {
                window[0][static_cast<size_t> (i)] = static_cast<float> (value);
                window[1][static_cast<size_t> (i)] = -static_cast<float> (value);
            }
        }

        return window;
    }

    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    // Runs of a task while the shared thread serves another task twice: a task
    // the thread would still call gets its turn within that time.
    int runsWhileTheThreadCycles (const RecordingTask& task)
    {
        const int before = task.getNumRuns();
        RecordingTask probe (windowLength, 1);
        probe.prepare (48000.0, 512, 2);
        probe.setShouldBeRunning (true);
        const bool cycled = waitUntil ([&] { return probe.getNumRuns() >= 2; });
        probe.setShouldBeRunning (false);
        return cycled ? task.getNumRuns() - before : -1;
    }
}

TEST (AudioUIBackgroundTaskTest, WindowIsTheLatestSamplesInTimeOrderAcrossTheRingEnd)
{
    RecordingTask task (windowLength, 1);
    task.prepare (48000.0, 37, 2);
    const int ringSize = task.getRingSize();
    ASSERT_GE (ringSize, windowLength);

    // Odd block lengths so that pushes straddle the end of the ring at varying
    // offsets, plus one block longer than the whole ring.
    const std::vector<int> blockLengths { 37, 1, 29, 37, 13, 2 * ringSize + 3, 37, 5 };
    int numPushed = 0;

    for (int round = 0; numPushed < 4 * ringSize; ++round)
    {
        const int length = blockLengths[static_cast<size_t> (round) % blockLengths.size()];
        task.pushSamples (makeRampBlock (numPushed + 1, length));
        numPushed += length;

        task.runTaskOnBackgroundThread();
        ASSERT_EQ (task.getLastWindow(), expectedWindow (numPushed)) << "after " << numPushed << " samples";
    }
}

TEST (AudioUIBackgroundTaskTest, WindowIsSilentBeforeTheFirstPushAndAfterReset)
{
    RecordingTask task (windowLength, 1);
    const auto silence = std::vector<std::vector<float>> (2, std::vector<float> (windowLength, 0.0f));

    task.prepare (44100.0, 64, 2);
    task.runTaskOnBackgroundThread();
    EXPECT_EQ (task.getLastWindow(), silence);

    task.pushSamples (makeRampBlock (1, 64));
    task.runTaskOnBackgroundThread();
    ASSERT_EQ (task.getLastWindow(), expectedWindow (64));

    task.reset();
    task.runTaskOnBackgroundThread();
    EXPECT_EQ (task.getLastWindow(), silence);

    // After reset the stream starts again from the start of the window.
    task.pushSamples (makeRampBlock (1, 10));
    task.runTaskOnBackgroundThread();
    EXPECT_EQ (task.getLastWindow(), expectedWindow (10));
}

TEST (AudioUIBackgroundTaskTest, RunRequestBeforePrepareStartsTheTaskOnlyWhenPrepareEnds)
{
    RecordingTask task (windowLength, 1);

    task.setShouldBeRunning (true);
    EXPECT_FALSE (task.isRunningOnBackgroundThread());
    EXPECT_EQ (runsWhileTheThreadCycles (task), 0);

    task.prepare (48000.0, 512, 2);
    EXPECT_FALSE (task.wasOnThreadDuringPrepare());
    EXPECT_TRUE (task.isRunningOnBackgroundThread());
    EXPECT_TRUE (waitUntil ([&] { return task.getNumRuns() > 0; }));

    // Preparing again while running takes the task off the thread and puts it back.
    task.prepare (44100.0, 256, 2);
    EXPECT_FALSE (task.wasOnThreadDuringPrepare());
    EXPECT_TRUE (task.isRunningOnBackgroundThread());

    task.setShouldBeRunning (false);
    EXPECT_FALSE (task.isRunningOnBackgroundThread());
    EXPECT_EQ (runsWhileTheThreadCycles (task), 0);
}

TEST (AudioUIBackgroundTaskTest, TasksShareOneThreadAndStoppingOneKeepsItRunningForTheOther)
{
    RecordingTask first (windowLength, 1);
    RecordingTask second (windowLength, 1);

    for (auto* task : { &first, &second })
    {
        task->prepare (48000.0, 512, 2);
        task->setShouldBeRunning (true);
    }

    ASSERT_TRUE (waitUntil ([&] { return first.getNumRuns() > 0 && second.getNumRuns() > 0; }));

    auto* thread = first.getLastRunThread();
    ASSERT_NE (thread, nullptr);
    EXPECT_EQ (second.getLastRunThread(), thread);
    EXPECT_EQ (thread->getThreadName(), "Audio UI Background Thread");

    first.setShouldBeRunning (false);
    EXPECT_EQ (runsWhileTheThreadCycles (first), 0);
    const int secondRunsBefore = second.getNumRuns();
    EXPECT_TRUE (waitUntil ([&] { return second.getNumRuns() > secondRunsBefore; }));
    EXPECT_TRUE (thread->isThreadRunning());

    second.setShouldBeRunning (false);
    EXPECT_FALSE (thread->isThreadRunning());

    // The shared thread starts again for the next task that asks for it.
    const int runsBefore = first.getNumRuns();
    first.setShouldBeRunning (true);
    EXPECT_TRUE (waitUntil ([&] { return first.getNumRuns() > runsBefore; }));
    EXPECT_TRUE (thread->isThreadRunning());
}
