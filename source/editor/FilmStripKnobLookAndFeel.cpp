/*
 * Draws a rotary slider as one frame cut from a vertical film strip. The slider's value is mapped
 * to a frame index, the index to a source rectangle, and that rectangle is drawn unscaled at the
 * rotary area's top-left.
 */
#include "editor/FilmStripKnobLookAndFeel.h"

#include <cmath>

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (juce::Image strip, int frameWidthToUse, int frameHeightToUse)
    : knobStrip (std::move (strip)),
      stripFrameWidth (frameWidthToUse),
      stripFrameHeight (frameHeightToUse)
{
}

FilmStripKnobLookAndFeel::~FilmStripKnobLookAndFeel() = default;

int FilmStripKnobLookAndFeel::frameIndex (double value, double minimum, double maximum) noexcept
{
    // An empty or reversed range, or a NaN bound, fails this test and shows frame 0.
    if (! (maximum > minimum))
        return 0;

    // For a 0 to 10 slider at 5: 5 / 10 * 63 = 31.5, and the ceiling gives frame 32.
    const auto position = std::ceil ((value - minimum) / (maximum - minimum) * 63.0);

    // Catches values at or below the minimum, and NaN, as frame 0.
    if (! (position > 0.0))
        return 0;

    return position >= 63.0 ? 63 : (int) position;
}

juce::Rectangle<int> FilmStripKnobLookAndFeel::frameArea (int frame) const noexcept
{
    // Frame 3 of a 193-pixel strip starts at y = 579.
    return { 0, frame * stripFrameHeight, stripFrameWidth, stripFrameHeight };
}

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int,
                                                 float, float, float, juce::Slider& slider)
{
    // An image that failed to decode draws nothing.
    if (! knobStrip.isValid())
        return;

    const auto source = frameArea (frameIndex (slider.getValue(), slider.getMinimum(), slider.getMaximum()));

    g.drawImage (knobStrip, x, y, stripFrameWidth, stripFrameHeight,
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}
