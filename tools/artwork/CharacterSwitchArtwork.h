#pragma once

#include <juce_graphics/juce_graphics.h>

class ArtworkTypefaces;

/** The Character switch: a lamp over each of its two names, SMOOTH on the
    left and PUNCHY on the right, and between them below a chrome bat-lever
    toggle leaning towards the chosen one, whose lamp is lit and whose name
    is printed bright. The caption under it is panel print.
*/
class CharacterSwitchArtwork
{
public:
    explicit CharacterSwitchArtwork (const ArtworkTypefaces& typefacesToUse) noexcept;

    /** Draws the switch with choice 0 (SMOOTH) or 1 (PUNCHY) selected. */
    void draw (juce::Graphics& g, int choice) const;

    /** How far the lever leans from upright, in radians. */
    static constexpr float leverLean = 0.66f;

private:
    const ArtworkTypefaces& typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharacterSwitchArtwork)
};
