#pragma once

#include "editor/FilmStripKnobLookAndFeel.h"

/** The five knobs of the panel differ only in their film strip and its frame size. */
enum class KnobStrip
{
    compress,
    output,
    inputAdj,
    outputAdj,
    dryMix
};

/** The film strip of one knob, compiled into the plug-in, and its frame size. */
struct KnobStripInfo
{
    juce::Image strip;
    int frameWidth;
    int frameHeight;

    static KnobStripInfo get (KnobStrip which);
};

/** The look of one of the panel's knobs. */
template <KnobStrip which>
class KnobLook : public FilmStripKnobLookAndFeel
{
public:
    KnobLook() : KnobLook (KnobStripInfo::get (which)) {}

private:
    explicit KnobLook (const KnobStripInfo& info)
        : FilmStripKnobLookAndFeel (info.strip, info.frameWidth, info.frameHeight)
    {
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLook)
};

using CustomLookAndFeel2b = KnobLook<KnobStrip::compress>;   // "CompKnob"
using CustomLookAndFeel3a = KnobLook<KnobStrip::output>;     // "OutKnob"
using CustomLookAndFeel3b = KnobLook<KnobStrip::inputAdj>;   // "InputKnob"
using CustomLookAndFeel3c = KnobLook<KnobStrip::outputAdj>;  // "OutputKnob"
using CustomLookAndFeel3d = KnobLook<KnobStrip::dryMix>;     // "DryMix"
