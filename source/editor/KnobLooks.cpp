/*
 * Looks up the compiled-in film strip and frame size of each knob, so that KnobLook can pass them
 * to the film-strip base without a class per knob.
 */
#include "editor/KnobLooks.h"

#include "BinaryData.h"

KnobStripInfo KnobStripInfo::get (KnobStrip which)
{
    struct Entry
    {
        const char* data;
        int size;
        int frameWidth;
        int frameHeight;
    };

    static const Entry entries[] = {
        { BinaryData::knob_compress_png,   BinaryData::knob_compress_pngSize,   285, 311 },
        { BinaryData::knob_output_png,     BinaryData::knob_output_pngSize,     286, 331 },
        { BinaryData::knob_input_adj_png,  BinaryData::knob_input_adj_pngSize,  194, 193 },
        { BinaryData::knob_output_adj_png, BinaryData::knob_output_adj_pngSize, 195, 222 },
        { BinaryData::knob_dry_mix_png,    BinaryData::knob_dry_mix_pngSize,    289, 326 },
    };

    // The table is indexed by the enumerator's value, so its rows must stay in the enum's order,
    // and which must be one of the five enumerators.
    const auto& e = entries[static_cast<size_t> (which)];
    return { juce::ImageCache::getFromMemory (e.data, e.size), e.frameWidth, e.frameHeight };
}
