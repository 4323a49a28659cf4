#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The boost and Character switches: a toggle button drawn from a two-frame picture.

    The top frame is shown while the toggle is on, the bottom frame while it is
    off; the frame is stretched over the whole component.
*/
class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton (const juce::String& buttonName);
    ~Retrotogglebutton() override;

    /** The part of a two-frame picture shown for a toggle state. */
    static juce::Rectangle<int> sourceArea (const juce::Image& picture, bool toggledOn) noexcept;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image switchImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};
