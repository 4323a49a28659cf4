#pragma once

#include "editor/FilmStripKnobLookAndFeel.h"

/** The look of the "OutKnob" knob: its film strip of 64 frames of 286 x 331 pixels. */
class CustomLookAndFeel3a : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 286;
    static constexpr int frameHeight = 331;

    CustomLookAndFeel3a();
    ~CustomLookAndFeel3a() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3a)
};
