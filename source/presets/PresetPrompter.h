#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    How the preset box talks to the user: a message, or a question answered
    later. Both return at once (no modal loop); the answer arrives on the
    message thread when the user gives it, and never arrives if the prompter
    is destroyed first. The editor supplies one drawn inside its own window
    (PresetMessageOverlay); tests supply a stand-in.
*/
class PresetPrompter
{
public:
    virtual ~PresetPrompter() = default;

    /** Tells the user something, with a button to close the message. */
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;

    /** Asks a question with two buttons: confirmButtonText (answer true) and
        Cancel (answer false).
    */
    virtual void askToConfirm (const juce::String& title, const juce::String& message,
                               const juce::String& confirmButtonText,
                               std::function<void (bool confirmed)> onAnswer) = 0;
};
