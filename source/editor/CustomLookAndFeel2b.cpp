/*
 * Builds the CompKnob look by handing the compiled-in compress film strip and its 285 x 311 frame
 * size to the film-strip base.
 */
#include "editor/CustomLookAndFeel2b.h"

#include "BinaryData.h"

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (BinaryData::knob_compress_png, BinaryData::knob_compress_pngSize),
                                frameWidth, frameHeight)
{
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;
