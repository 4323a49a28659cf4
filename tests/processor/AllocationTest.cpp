/*
 * Replaces global new and delete, and, when no sanitizer is active, malloc, calloc, realloc and
 * the file-opening functions. Each replacement counts into thread-local counters while the calling
 * thread has countingAllocations set. The test first proves that the counters work, then runs the
 * processor's processBlock under changing automation and character switches for three sample rates
 * and two layouts. It expects both counts to stay at zero from the first block onwards.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

// Every heap allocation and every file opened by this test binary passes
// through here, so a test can count what one thread does while it runs the
// audio callback.
namespace
{
    // Thread-local, so only the thread that sets the flag around processBlock counts; allocations
    // made on other threads are not counted.
    thread_local bool countingAllocations = false;
    thread_local int allocationCount = 0;
    thread_local int openCount = 0;

    void noteAllocation() noexcept
    {
        if (countingAllocations)
            ++allocationCount;
    }

    // Used only inside the non-sanitizer block, which is why it is marked maybe_unused.
    [[maybe_unused]] void noteOpen() noexcept
    {
        if (countingAllocations)
            ++openCount;
    }

    template <typename Function>
    [[maybe_unused]] Function nextSymbol (const char* name) noexcept
    {
        // RTLD_NEXT finds the next definition after this binary's own, so each wrapper forwards to
        // the C library instead of calling itself.
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    void* allocate (std::size_t size)
    {
        noteAllocation();

        // A zero size is raised to 1, so new still returns a usable non-null pointer.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc takes a size that is a multiple of the alignment. Size 100 with alignment
        // 64 rounds up to 128, and size 0 becomes 64.
        const auto rounded = (size + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form of delete ends in std::free, matching the malloc and aligned_alloc used by both
// allocation paths.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// JUCE's buffers allocate with malloc directly; catch those too where no
// sanitizer owns malloc.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
extern "C"
{
    // These are the C library's internal allocator entry points; the overrides call them to reach
    // the real allocator without calling themselves again.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    // std::malloc inside allocate also lands here, so one operator new counts twice. The test only
    // compares the count with zero, so this makes no difference.
    void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size) { noteAllocation(); return __libc_calloc (n, size); }
    void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }

    // Every way in which this code, JUCE or the C++ library opens a file.
    int open (const char* path, int flags, ...)
    {
        noteOpen();
        va_list args;
        va_start (args, flags);
        const auto mode = va_arg (args, int);
        va_end (args);
        // The lookup runs once, on the first call, and its result is reused afterwards.
        static const auto next = nextSymbol<int (*) (const char*, int, ...)> ("open");
        return next (path, flags, mode);
    }

    int open64 (const char* path, int flags, ...)
    {
        noteOpen();
        va_list args;
        va_start (args, flags);
        const auto mode = va_arg (args, int);
        va_end (args);
        static const auto next = nextSymbol<int (*) (const char*, int, ...)> ("open64");
        return next (path, flags, mode);
    }

    int openat (int dir, const char* path, int flags, ...)
    {
        noteOpen();
        va_list args;
        va_start (args, flags);
        const auto mode = va_arg (args, int);
        va_end (args);
        static const auto next = nextSymbol<int (*) (int, const char*, int, ...)> ("openat");
        return next (dir, path, flags, mode);
    }

    FILE* fopen (const char* path, const char* mode)
    {
        noteOpen();
        static const auto next = nextSymbol<FILE* (*) (const char*, const char*)> ("fopen");
        return next (path, mode);
    }

    FILE* fopen64 (const char* path, const char* mode)
    {
        noteOpen();
        static const auto next = nextSymbol<FILE* (*) (const char*, const char*)> ("fopen64");
        return next (path, mode);
    }
}
#endif

TEST (RealTime, ProcessBlockAllocatesAndOpensNothingFromTheFirstBlock)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // The replacements above are not compiled under a sanitizer, so there is nothing to count.
    GTEST_SKIP() << "the sanitizer owns malloc and open";
   #endif
    ScopedTemporaryHome home;

    // Shows that the counters see what they should, so a zero below means something.
    {
        // Writing a file must register at least one allocation and one open; otherwise a zero
        // count below would prove nothing.
        countingAllocations = true;
        juce::File (home.getHome().getChildFile ("probe")).replaceWithText ("x");
        countingAllocations = false;
        ASSERT_GT (allocationCount, 0);
        ASSERT_GT (openCount, 0);
        allocationCount = openCount = 0;
    }

    // 48 kHz runs the network section in place; 96 and 192 kHz through the
    // rate conversion around it.
    for (const auto sampleRate : { 48000.0, 96000.0, 192000.0 })
    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        SCOPED_TRACE (layout.getDescription() + " at " + juce::String (sampleRate));

        LarkspanAudioProcessor processor;
        processor.setChannelLayoutOfBus (true, 0, layout);
        processor.setChannelLayoutOfBus (false, 0, layout);
        processor.prepareToPlay (sampleRate, 512);

        const auto channels = layout.size();
        // Sized for the largest block used, 2048 samples. Each call wraps a prefix of it, built
        // before counting starts, so only processBlock is counted.
        juce::AudioBuffer<float> buffer (channels, 2048);
        juce::MidiBuffer midi;
        auto& state = *processor.valueTreeState;

        auto process = [&] (int numSamples)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, 0, numSamples);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (ch, i, 0.3f * std::sin (0.01f * (float) i));
            countingAllocations = true;
            processor.processBlock (block, midi);
            countingAllocations = false;
        };

        allocationCount = openCount = 0;
        bool characterSwitched = false;
        int b = 0;

        // One block with automation in every parameter: drive ramps, gain
        // glides, the shelf on and off; the block length varies (2048 runs
        // as several chunks).
        auto runBlock = [&] (int character, int numSamples)
        {
            // The character is set as the raw normalised value 0 or 1.
            state.getParameter ("character")->setValueNotifyingHost ((float) character);
            // Taking b modulo 7, 3, 5 and 2 changes each value from block to block, in
            // ever-changing combinations.
            state.getParameter ("CompKnob")->setValueNotifyingHost ((float) (b % 7) / 7.0f);
            state.getParameter ("DryMix")->setValueNotifyingHost ((float) (b % 3) / 3.0f);
            state.getParameter ("OutKnob")->setValueNotifyingHost ((float) (b % 5) / 5.0f);
            state.getParameter ("boostButton")->setValueNotifyingHost ((float) (b % 2));
            process (numSamples);
            // Records whether any block ran while a character switch was in progress.
            characterSwitched = characterSwitched || processor.getSignalChain().isSwitchingCharacter();
            ++b;
            return numSamples;
        };

        // Every fourth block, where b % 4 is 3, is 2048 samples long; the others are 512 − 7 × (b
        // % 40). For example, b 5 gives 477 and b 38 gives 246.
        auto variedLength = [&] { return b % 4 == 3 ? 2048 : 512 - 7 * (b % 40); };

        // Character changes: two that complete, one turned back during the
        // warm-up, one turned back during the crossfade.
        for (int i = 0; i < 2; ++i)
            runBlock (0, variedLength());

        // Switches to character 1 and back to 0, running blocks until each switch has finished.
        for (const auto character : { 1, 0 })
        {
            runBlock (character, variedLength());

            while (processor.getSignalChain().isSwitchingCharacter())
                runBlock (character, variedLength());
        }

        runBlock (1, 512);
        ASSERT_TRUE (processor.getSignalChain().isSwitchingCharacter());
        runBlock (0, 512);
        // Turning back to 0 in the block after starting a switch, during the warm-up, ends that
        // switch at once.
        ASSERT_FALSE (processor.getSignalChain().isSwitchingCharacter());

        // The number of samples from the start of a switch to the middle of its crossfade: the
        // warm-up time plus half the crossfade time, multiplied by the rate.
        const auto midCrossfade = (int) ((SignalChain::characterWarmUpSeconds + 0.5 * SignalChain::characterCrossfadeSeconds) * sampleRate);

        for (int elapsed = 0; elapsed < midCrossfade;)
            elapsed += runBlock (1, 256);

        ASSERT_TRUE (processor.getSignalChain().isSwitchingCharacter());
        // Halfway through the crossfade, the character playing is still the old one.
        ASSERT_EQ (processor.getSignalChain().getPlayingCharacter(), 0);
        runBlock (0, 256);
        ASSERT_TRUE (processor.getSignalChain().isSwitchingCharacter());   // turning round

        // The trailing blocks give the turned-back switch time to finish, while allocations are
        // still being counted.
        for (int i = 0; i < 8; ++i)
            runBlock (0, variedLength());

        EXPECT_TRUE (characterSwitched);
        EXPECT_EQ (allocationCount, 0);
        EXPECT_EQ (openCount, 0);
    }
}
