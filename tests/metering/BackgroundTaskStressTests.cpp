#include "RecordingTask.h"

#include "metering/GainReductionMeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
    using Task = AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>;

    constexpr double sampleRate = 48000.0;
    constexpr int windowLength = 256;

    double getStressSeconds()
    {
        // Kept short for everyday runs; the sanitizer script asks for longer.
        if (const char* text = std::getenv ("PLUMTIDE_STRESS_SECONDS"))
            return juce::jlimit (0.1, 120.0, juce::String (text).getDoubleValue());

        return 2.0;
    }

    // The audio side writes 1, 2, 3 ... on channel 0 and the negated values on
    // channel 1, starting from 1 again after every prepare. A window is therefore
    // either consecutive values, or silence followed by the stream from its start.
    bool isConsistentWindow (const juce::AudioBuffer<float>& window)
    {
        const int n = window.getNumSamples();
        const float* first = window.getReadPointer (0);
        const float* second = window.getReadPointer (1);

        for (int i = 0; i < n; ++i)
            if (second[i] != -first[i])
                return false;

        int start = 0;

        while (start < n && first[start] == 0.0f)
            ++start;

        if (start > 0 && start < n && first[start] != 1.0f)
            return false;

        for (int i = start + 1; i < n; ++i)
            if (first[i] != first[i - 1] + 1.0f)
                return false;

        return true;
    }
}

// An audio thread pushes blocks of varying length (up to twice the prepared
// size) at the pace of real audio, and now and then prepares and resets the
// tasks between blocks with a new block size, as a host may do while not
// processing; the shared thread analyses; a third thread keeps starting and
// stopping both tasks.
TEST (BackgroundTaskStressTest, PushAnalyseStartAndStopConcurrently)
{
    RecordingTask recorder (windowLength, 1);
    GainReductionMeter::BackgroundTask meterTask ("Gain Reduction Meter Background Task");

    std::atomic<int> consistentWindows { 0 };
    std::atomic<int> inconsistentWindows { 0 };
    recorder.onWindow = [&] (const juce::AudioBuffer<float>& window)
    {
        ++(isConsistentWindow (window) ? consistentWindows : inconsistentWindows);
    };

    const std::vector<int> blockSizes { 512, 64, 1024, 256 };
    const int largestBlock = 2 * 1024;

    recorder.prepare (sampleRate, blockSizes.front(), 2);
    meterTask.prepare (sampleRate, blockSizes.front(), 2);
    recorder.setShouldBeRunning (true);
    meterTask.setShouldBeRunning (true);

    const auto duration = std::chrono::duration<double> (getStressSeconds());
    std::atomic<bool> audioFinished { false };
    int numBlocks = 0;
    int numPrepares = 0;
    int numStartStops = 0;

    std::thread control ([&]
    {
        juce::Random random (2);

        while (! audioFinished.load())
        {
            recorder.setShouldBeRunning (random.nextBool());
            meterTask.setShouldBeRunning (random.nextBool());
            ++numStartStops;
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
        }
    });

    std::thread audio ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> block (2, largestBlock);
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start); };

        double samplesPushedInTotal = 0.0;
        size_t blockSizeIndex = 0;
        int nextValue = 1;
        auto nextPrepare = std::chrono::duration<double> (0.25);

        while (elapsed() < duration)
        {
            if (elapsed() > nextPrepare)
            {
                nextPrepare += std::chrono::duration<double> (0.25);
                blockSizeIndex = (blockSizeIndex + 1) % blockSizes.size();

                for (auto* task : { static_cast<Task*> (&recorder), static_cast<Task*> (&meterTask) })
                {
                    task->prepare (sampleRate, blockSizes[blockSizeIndex], 2);
                    task->reset();
                }

                nextValue = 1;
                ++numPrepares;
            }

            const int length = 1 + random.nextInt (2 * blockSizes[blockSizeIndex]);
            block.setSize (2, length, false, false, true);

            for (int i = 0; i < length; ++i)
            {
                block.setSample (0, i, static_cast<float> (nextValue + i));
                block.setSample (1, i, -static_cast<float> (nextValue + i));
            }

            nextValue += length;
            recorder.pushSamples (block);
            meterTask.pushSamples (block);
            samplesPushedInTotal += length;
            ++numBlocks;

            // Like a host after a hiccup, drop the backlog rather than catch up in one burst.
            samplesPushedInTotal = juce::jmax (samplesPushedInTotal, elapsed().count() * sampleRate - largestBlock);

            while (samplesPushedInTotal > elapsed().count() * sampleRate && elapsed() < duration)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        audioFinished = true;
    });

    audio.join();
    control.join();

    // However the control thread left them, both tasks must still run on request.
    recorder.setShouldBeRunning (true);
    meterTask.setShouldBeRunning (true);
    const int windowsBefore = consistentWindows.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (consistentWindows.load() == windowsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    recorder.setShouldBeRunning (false);
    meterTask.setShouldBeRunning (false);

    RecordProperty ("blocks", numBlocks);
    RecordProperty ("prepares", numPrepares);
    RecordProperty ("startStopRounds", numStartStops);
    RecordProperty ("windowsAnalysed", consistentWindows.load() + inconsistentWindows.load());

    EXPECT_EQ (inconsistentWindows.load(), 0);
    EXPECT_GT (consistentWindows.load(), windowsBefore);
    EXPECT_TRUE (std::isfinite (meterTask.getGainReductionDb()));
}
