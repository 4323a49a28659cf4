#pragma once

#include <juce_graphics/juce_graphics.h>

/** Printing single lines of text on a baseline, as panel print is set. */
class ArtworkText
{
public:
    enum class Anchor { left, centre, right };

    static void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, Anchor anchor);

    /** Draws the text centred on a point (horizontally and on its cap height). */
    static void drawAround (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                            juce::Point<float> centre);

    /** The advance width of the text without the tracking after its last letter. */
    static float width (const juce::String& text, const juce::Font& font);

private:
    ArtworkText() = delete;
};
