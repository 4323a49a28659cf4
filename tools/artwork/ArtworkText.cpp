/*
 * Sets panel print on a baseline: width measures a line laid out by a GlyphArrangement, draw
 * shifts the line left by none, half or all of that width to suit the anchor, and drawAround
 * centres it on a point using an assumed cap height.
 */
#include "ArtworkText.h"

float ArtworkText::width (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    if (glyphs.getNumGlyphs() == 0)
        return 0.0f;

    const auto& last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1);
    // The last glyph's right edge still includes the tracking added after it (extra kerning factor
    // times height), so that amount is taken off; e.g. height 16.5 with tracking 0.08 removes 1.32
    // px.
    return last.getRight() - font.getExtraKerningFactor() * font.getHeight();
}

void ArtworkText::draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                        float x, float baseline, Anchor anchor)
{
    const auto w = width (text, font);
    const auto left = anchor == Anchor::left ? x : (anchor == Anchor::centre ? x - 0.5f * w : x - w);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, left, baseline);
    glyphs.draw (g);
}

void ArtworkText::drawAround (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                              juce::Point<float> centre)
{
    // Lato's capitals and figures stand 0.6 of the font height above the baseline.
    const auto capHeight = 0.6f * font.getHeight();
    draw (g, text, font, centre.x, centre.y + 0.5f * capHeight, Anchor::centre);
}
