#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Delivers messages until the condition holds; false after a generous limit,
    so that a fault fails the test instead of hanging it. Never a fixed wait:
    it returns as soon as the condition is true.
*/
inline bool runMessagesUntil (const std::function<bool()>& condition, int limitMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

/** Delivers every message posted so far: they run in order, so once a marker
    posted now has run, so has everything posted before it.
*/
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return runMessagesUntil ([delivered] { return *delivered; });
}
