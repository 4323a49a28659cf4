/*
 * Builds the OutKnob look by handing the compiled-in output film strip and its 286 x 331 frame
 * size to the film-strip base.
 */
#include "editor/CustomLookAndFeel3a.h"

#include "BinaryData.h"

CustomLookAndFeel3a::CustomLookAndFeel3a()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (BinaryData::knob_output_png, BinaryData::knob_output_pngSize),
                                frameWidth, frameHeight)
{
}

CustomLookAndFeel3a::~CustomLookAndFeel3a() = default;
