/*
 * Builds the InputKnob look by handing the compiled-in input-adjust film strip and its 194 x 193
 * frame size to the film-strip base.
 */
#include "editor/CustomLookAndFeel3b.h"

#include "BinaryData.h"

CustomLookAndFeel3b::CustomLookAndFeel3b()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (BinaryData::knob_input_adj_png, BinaryData::knob_input_adj_pngSize),
                                frameWidth, frameHeight)
{
}

CustomLookAndFeel3b::~CustomLookAndFeel3b() = default;
