#pragma once

#include <juce_graphics/juce_graphics.h>

class ArtworkTypefaces;

/** The editor's background: tool bar with the preset fields, faceplate with all
    printed scales and captions, the empty meter slot and the name. Knobs,
    switch, icons and the meter's light are drawn on top of it by their strips,
    which start from the same panel so that every frame sits seamlessly on it.
*/
class PanelArtwork
{
public:
    explicit PanelArtwork (const ArtworkTypefaces& typefacesToUse) noexcept;

    juce::Image render() const;

private:
    void drawToolBar (juce::Graphics& g) const;
    void drawFaceplate (juce::Graphics& g) const;
    void drawKnobScales (juce::Graphics& g) const;
    void drawMeterSection (juce::Graphics& g) const;
    void drawCaptions (juce::Graphics& g) const;
    void drawBranding (juce::Graphics& g) const;

    static void drawRecessedField (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
    static void drawEngravedLine (juce::Graphics& g, juce::Line<float> line);
    static void drawScrew (juce::Graphics& g, juce::Point<float> centre, float angle);

    const ArtworkTypefaces& typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelArtwork)
};
