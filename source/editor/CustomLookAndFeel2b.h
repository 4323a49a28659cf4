#pragma once

#include "editor/FilmStripKnobLookAndFeel.h"

/** The look of the "CompKnob" knob: its film strip of 64 frames of 285 x 311 pixels. */
class CustomLookAndFeel2b : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 285;
    static constexpr int frameHeight = 311;

    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};
