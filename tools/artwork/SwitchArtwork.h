#pragma once

#include <juce_graphics/juce_graphics.h>

class ArtworkTypefaces;

/** The boost switch: a lamp with the state word under it and a chrome bat-lever
    toggle, up for ON (lamp lit) and down for OFF (lamp dark). The caption is
    panel print.
*/
class SwitchArtwork
{
public:
    explicit SwitchArtwork (const ArtworkTypefaces& typefacesToUse) noexcept;

    void draw (juce::Graphics& g, bool on) const;

    /** The lamp: a chrome ring around a red lens, glowing when lit. */
    static void drawLamp (juce::Graphics& g, juce::Point<float> centre, bool lit);

    /** The toggle on its hexagonal nut, its lever pointing along the given unit
        vector (up is (0, -1)); the light stays above, whatever the lever does.
    */
    static void drawToggle (juce::Graphics& g, juce::Point<float> pivot, juce::Point<float> direction);

private:

    const ArtworkTypefaces& typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchArtwork)
};
