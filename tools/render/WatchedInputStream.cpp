/*
 * Wraps and owns another stream, forwarding every call to it unchanged; reads are only noted after
 * startWatching, so header reads before that leave no trace. Short reads, empty reads, exhaustion
 * seen through isExhausted, and the position where the first watched read began are kept as sticky
 * flags.
 */
#include "WatchedInputStream.h"

WatchedInputStream::WatchedInputStream (std::unique_ptr<juce::InputStream> sourceStream)
    : source (std::move (sourceStream))
{
    jassert (source != nullptr);
}

void WatchedInputStream::startWatching() noexcept
{
    watching = true;
}

juce::int64 WatchedInputStream::getTotalLength()
{
    return source->getTotalLength();
}

bool WatchedInputStream::isExhausted()
{
    const auto exhausted = source->isExhausted();

    if (watching && exhausted)
        reportedExhaustion = true;

    return exhausted;
}

int WatchedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (watching && firstWatchedReadPosition < 0)
        firstWatchedReadPosition = source->getPosition();

    const auto bytesRead = source->read (destBuffer, maxBytesToRead);

    // A request for zero bytes is never counted as short.
    if (watching && maxBytesToRead > 0 && bytesRead < maxBytesToRead)
    {
        shortRead = true;

        if (bytesRead <= 0)
            emptyRead = true;
    }

    return bytesRead;
}

juce::int64 WatchedInputStream::getPosition()
{
    return source->getPosition();
}

bool WatchedInputStream::setPosition (juce::int64 newPosition)
{
    return source->setPosition (newPosition);
}
