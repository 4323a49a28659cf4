#pragma once

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

/**
    One plug-in instance as a host runs it: a processor prepared for 48 kHz and
    512-sample blocks, an audio thread that calls processBlock once per block
    period under the callback lock (silence while processing is suspended), and
    an editor slot for the message thread.

    The audio thread records how long its callbacks take, wall clock and CPU
    time, leaving out the first processBlock call (it loads the model), and how
    long it waits when the callback lock is held elsewhere.
*/
class StressedInstance
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit StressedInstance (int seedToUse)
        : seed (seedToUse), processor (std::make_unique<LarkspanAudioProcessor>())
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        audioThread = std::thread ([this] { runAudio(); });
    }

    /** Closes the editor and stops the audio before the processor goes, as a host does. */
    ~StressedInstance()
    {
        editor.reset();
        running.store (false);

        if (audioThread.joinable())
            audioThread.join();
    }

    LarkspanAudioProcessor& getProcessor() noexcept { return *processor; }

    /** Message thread only. */
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    std::atomic<int64_t> blocksProcessed { 0 };
    std::atomic<int64_t> nonFiniteBlocks { 0 };
    std::atomic<int64_t> longestCallbackNs { 0 };
    std::atomic<int64_t> longestCallbackCpuNs { 0 };
    std::atomic<int64_t> longestLockWaitNs { 0 };
    std::atomic<int64_t> contendedCallbacks { 0 };
    std::atomic<int64_t> callbacksLongerThanABlock { 0 };
    std::atomic<int> firstBlockLoad { 0 }; // 0 not yet, 1 model loaded, -1 not loaded

private:
    static int64_t threadCpuNs() noexcept
    {
        timespec t {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
    }

    static void raise (std::atomic<int64_t>& longest, int64_t value) noexcept
    {
        auto current = longest.load();

        while (value > current && ! longest.compare_exchange_weak (current, value)) {}
    }

    void runAudio()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds ((int64_t) (1.0e9 * blockSize / sampleRate));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int64_t position = 0;
        bool firstCallDone = false;
        auto deadline = Clock::now();

        while (running.load())
        {
            for (int i = 0; i < blockSize; ++i, ++position)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.01 * (double) (position * (seed + ch + 1))));

            const auto start = Clock::now();
            const auto cpuStart = threadCpuNs();
            bool processed = false;
            int64_t lockWait = 0;

            // Only a lock that is held elsewhere counts as a wait.
            auto& callbackLock = processor->getCallbackLock();

            if (! callbackLock.tryEnter())
            {
                const auto waitStart = Clock::now();
                callbackLock.enter();
                lockWait = (Clock::now() - waitStart).count();
                contendedCallbacks.fetch_add (1);
            }

            if (processor->isSuspended())
            {
                buffer.clear();
            }
            else
            {
                processor->processBlock (buffer, midi);
                processed = true;

                if (! firstCallDone)
                    firstBlockLoad.store (processor->isModelLoaded() ? 1 : -1);
            }

            callbackLock.exit();

            const auto wall = (Clock::now() - start).count();
            const auto cpu = threadCpuNs() - cpuStart;

            if (processed && firstCallDone)
            {
                if (wall > period.count())
                    callbacksLongerThanABlock.fetch_add (1);

                raise (longestCallbackNs, wall);
                raise (longestCallbackCpuNs, cpu);
            }

            raise (longestLockWaitNs, lockWait);

            firstCallDone = firstCallDone || processed;

            bool finite = true;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));

            if (! finite)
                nonFiniteBlocks.fetch_add (1);

            blocksProcessed.fetch_add (1);

            // One block per period; a thread that has fallen behind starts again from now.
            deadline += period;
            const auto now = Clock::now();

            if (deadline > now)
                std::this_thread::sleep_until (deadline);
            else
                deadline = now;
        }
    }

    const int seed;
    std::unique_ptr<LarkspanAudioProcessor> processor;
    std::atomic<bool> running { true };
    std::thread audioThread;

    JUCE_DECLARE_NON_COPYABLE (StressedInstance)
};
