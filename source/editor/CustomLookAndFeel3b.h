#pragma once

#include "editor/FilmStripKnobLookAndFeel.h"

/** The look of the "InputKnob" knob: its film strip of 64 frames of 194 x 193 pixels. */
class CustomLookAndFeel3b : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 194;
    static constexpr int frameHeight = 193;

    CustomLookAndFeel3b();
    ~CustomLookAndFeel3b() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3b)
};
