#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetPrompter.h"

#include <vector>

/**
    The preset box's messages and questions, drawn inside the editor: a dimmed
    layer over the whole window with a small panel holding the text and one or
    two buttons. It is a child component, not a window of its own, so it works
    the same in every host, runs no modal loop, and goes away with the editor
    (a question still open then is simply dropped).

    While it shows, it covers the controls, so nothing else is clicked by
    mistake; host automation carries on underneath. It is laid out in real
    pixels, not in the scaled design space, so it stays readable at the
    smallest window size.
*/
class PresetMessageOverlay : public juce::Component,
                             public PresetPrompter
{
public:
    PresetMessageOverlay();
    ~PresetMessageOverlay() override;

    void showMessage (const juce::String& title, const juce::String& message) override;
    void askToConfirm (const juce::String& title, const juce::String& message,
                       const juce::String& confirmButtonText,
                       std::function<void (bool confirmed)> onAnswer) override;

    /** What the buttons do: hides the overlay and passes the answer on. */
    void answer (bool confirmed);

    bool isAsking() const noexcept { return isVisible(); }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::TextButton confirmButton, cancelButton;

private:
    void open (const juce::String& newTitle, const juce::String& newMessage,
               const juce::String& confirmText, bool withCancel, std::function<void (bool)> onAnswer);

    juce::Rectangle<int> getPanelBounds() const;
    juce::Font getFont (float height) const;
    std::vector<juce::TextLayout> layoutMessage (float width) const;
    float getMessageHeight (float width) const;

    std::function<void (bool)> pendingAnswer;
    juce::String title, message;
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMessageOverlay)
};
