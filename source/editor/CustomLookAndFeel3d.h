#pragma once

#include "editor/FilmStripKnobLookAndFeel.h"

/** The look of the "DryMix" knob: its film strip of 64 frames of 289 x 326 pixels. */
class CustomLookAndFeel3d : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 289;
    static constexpr int frameHeight = 326;

    CustomLookAndFeel3d();
    ~CustomLookAndFeel3d() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3d)
};
