#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Passes reads through to another stream and, once watching has started,
    notes reads that come back with fewer bytes than asked for. JUCE's audio
    readers fill what a file lacks with silence and say nothing, so this is how
    plumtide-render tells that a file ends before the length its header gives.
*/
class WatchedInputStream : public juce::InputStream
{
public:
    explicit WatchedInputStream (std::unique_ptr<juce::InputStream> source);

    /** From now on, short reads are noted (header parsing may read past the end harmlessly). */
    void startWatching() noexcept;

    /** A read since watching started returned fewer bytes than asked for. */
    bool hasMetShortRead() const noexcept      { return shortRead; }

    /** A read since watching started returned nothing at all. */
    bool hasMetEmptyRead() const noexcept      { return emptyRead; }

    /** Since watching started, the stream was asked whether it was exhausted
        while it was (a decoder that checks before reading asks this instead
        of reading nothing). */
    bool hasReportedExhaustion() const noexcept { return reportedExhaustion; }

    /** Where the first read after watching started began, or -1 before any. */
    juce::int64 getFirstWatchedReadPosition() const noexcept  { return firstWatchedReadPosition; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    bool watching = false;
    bool shortRead = false;
    bool emptyRead = false;
    bool reportedExhaustion = false;
    juce::int64 firstWatchedReadPosition = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WatchedInputStream)
};
