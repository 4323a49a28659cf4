#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary-slider look that shows one frame of a 64-frame film strip.

    The frames are stacked vertically, frame 0 (minimum) at the top. The frame
    follows the slider's value linearly, rounded up, and is drawn at its own size
    from the top-left of the rotary area, whatever the component's size.
*/
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int numFrames = 64;

    FilmStripKnobLookAndFeel (juce::Image strip, int frameWidthToUse, int frameHeightToUse);
    ~FilmStripKnobLookAndFeel() override;

    /** The strip frame for a value in [minimum, maximum]: ceil of the value's
        position in the range times 63, limited to the strip.
    */
    static int frameIndex (double value, double minimum, double maximum) noexcept;

    /** The area of the strip that holds the given frame. */
    juce::Rectangle<int> frameArea (int frame) const noexcept;

    int getFrameWidth() const noexcept  { return stripFrameWidth; }
    int getFrameHeight() const noexcept { return stripFrameHeight; }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    juce::Image knobStrip;

private:
    const int stripFrameWidth;
    const int stripFrameHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};
