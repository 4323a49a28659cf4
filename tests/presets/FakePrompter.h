#pragma once

#include "presets/PresetPrompter.h"

#include <functional>
#include <vector>

/** Stands in for the user at the preset box's messages and questions: each
    is recorded; a question waits until the test answers it, like the real
    overlay, which answers long after the action has returned.
*/
class FakePrompter : public PresetPrompter
{
public:
    struct Prompt
    {
        juce::String title, message, confirmText;
        bool isQuestion = false;
    };

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        prompts.push_back ({ title, message, {}, false });
    }

    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                       std::function<void (bool)> onAnswer) override
    {
        prompts.push_back ({ title, message, confirmText, true });
        pending = std::move (onAnswer);
    }

    bool isAsking() const { return pending != nullptr; }

    /** Answers the open question; false when there was none. */
    bool answer (bool confirmed)
    {
        auto callback = std::exchange (pending, nullptr);

        if (callback == nullptr)
            return false;

        callback (confirmed);
        return true;
    }

    std::vector<Prompt> prompts;

private:
    std::function<void (bool)> pending;
};
