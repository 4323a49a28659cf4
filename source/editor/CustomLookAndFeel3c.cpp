/*
 * Builds the OutputKnob look by handing the compiled-in output-adjust film strip and its 195 x 222
 * frame size to the film-strip base.
 */
#include "editor/CustomLookAndFeel3c.h"

#include "BinaryData.h"

CustomLookAndFeel3c::CustomLookAndFeel3c()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (BinaryData::knob_output_adj_png, BinaryData::knob_output_adj_pngSize),
                                frameWidth, frameHeight)
{
}

CustomLookAndFeel3c::~CustomLookAndFeel3c() = default;
