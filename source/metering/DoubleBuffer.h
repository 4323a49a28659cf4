#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/**
    One channel of recent audio, kept twice in a row so that any run of up to
    getSize() samples starting inside the first half can be read in one go,
    without wrapping.

    The audio thread pushes while the background thread reads. Every sample is
    a std::atomic<float> accessed with relaxed ordering, so a read that happens
    to meet a write is defined behaviour (it sees the old or the new sample,
    never a torn one); ordering between a block's samples and the position that
    announces them is the owner's business (AudioUIBackgroundTask publishes the
    position with a sequentially consistent exchange after the samples).
*/
class DoubleBuffer
{
public:
    DoubleBuffer() = default;

    explicit DoubleBuffer (int numSamples)
        : storage (static_cast<size_t> (juce::jmax (0, numSamples)) * 2)
    {
        clear();
    }

    DoubleBuffer (DoubleBuffer&&) noexcept = default;
    DoubleBuffer& operator= (DoubleBuffer&&) noexcept = default;

    int getSize() const noexcept               { return static_cast<int> (storage.size() / 2); }
    int getWriteIndex() const noexcept         { return writeIndex; }

    /** Fills both halves with zeros and starts writing at the beginning again. */
    void clear() noexcept
    {
        for (auto& sample : storage)
            sample.store (0.0f, std::memory_order_relaxed);

        writeIndex = 0;
    }

    /** Appends samples. A block longer than the ring keeps only its newest getSize() samples. */
    void push (const float* source, int numSamples) noexcept
    {
        pushWith (numSamples, [source] (int i) noexcept { return source[i]; });
    }

    /** Appends numSamples zeros. */
    void pushSilence (int numSamples) noexcept
    {
        pushWith (numSamples, [] (int) noexcept { return 0.0f; });
    }

    /** Copies numSamples samples starting at ring index start; start + numSamples must not exceed 2 * getSize(). */
    void read (int start, float* destination, int numSamples) const noexcept
    {
        jassert (start >= 0 && numSamples >= 0 && start + numSamples <= 2 * getSize());

        for (int i = 0; i < numSamples; ++i)
            destination[i] = storage[static_cast<size_t> (start + i)].load (std::memory_order_relaxed);
    }

private:
    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread must not take a lock to store a sample");

    template <typename SampleAt>
    void pushWith (int numSamples, SampleAt sampleAt) noexcept
    {
        const int size = getSize();

        if (size == 0 || numSamples <= 0)
            return;

        const int skipped = juce::jmax (0, numSamples - size);
        const int count = numSamples - skipped;
        const int firstPart = juce::jmin (count, size - writeIndex);

        writeRun (writeIndex, skipped, firstPart, sampleAt);
        writeRun (0, skipped + firstPart, count - firstPart, sampleAt);

        writeIndex = (writeIndex + count) % size;
    }

    template <typename SampleAt>
    void writeRun (int ringIndex, int sourceIndex, int count, SampleAt& sampleAt) noexcept
    {
        const auto size = static_cast<size_t> (getSize());

        for (int i = 0; i < count; ++i)
        {
            const auto index = static_cast<size_t> (ringIndex + i);
            const float sample = sampleAt (sourceIndex + i);
            storage[index].store (sample, std::memory_order_relaxed);
            storage[index + size].store (sample, std::memory_order_relaxed);
        }
    }

    std::vector<std::atomic<float>> storage;
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleBuffer)
};
