/*
 * Builds the DryMix look by handing the compiled-in dry-mix film strip and its 289 x 326 frame
 * size to the film-strip base.
 */
#include "editor/CustomLookAndFeel3d.h"

#include "BinaryData.h"

CustomLookAndFeel3d::CustomLookAndFeel3d()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (BinaryData::knob_dry_mix_png, BinaryData::knob_dry_mix_pngSize),
                                frameWidth, frameHeight)
{
}

CustomLookAndFeel3d::~CustomLookAndFeel3d() = default;
