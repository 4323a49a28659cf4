#pragma once

#include "editor/FilmStripKnobLookAndFeel.h"

/** The look of the "OutputKnob" knob: its film strip of 64 frames of 195 x 222 pixels. */
class CustomLookAndFeel3c : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 195;
    static constexpr int frameHeight = 222;

    CustomLookAndFeel3c();
    ~CustomLookAndFeel3c() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3c)
};
