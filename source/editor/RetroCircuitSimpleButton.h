#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A push button drawn from a two-frame icon: the top frame normally, the bottom
    frame while it is held down. The icon fills the top half of the component;
    the bottom half stays unpainted but still takes clicks.
*/
class RetroCircuitSimpleButton : public juce::Button
{
public:
    explicit RetroCircuitSimpleButton (const juce::String& buttonName);
    ~RetroCircuitSimpleButton() override;

    /** The part of a two-frame picture shown for the held-down state. */
    static juce::Rectangle<int> sourceArea (const juce::Image& picture, bool isDown) noexcept;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image buttonImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetroCircuitSimpleButton)
};
