/*
 * Paints one knob's printed scale, a tick per mark at its normalised position on a 270 degree arc,
 * with text beside the labelled marks. linear builds evenly spaced mark lists, the constructor
 * stores them unchanged, and draw walks them in order, so a mark is major exactly when its label
 * is non-empty.
 */
#include "KnobScaleArtwork.h"

#include "ArtworkLayout.h"
#include "ArtworkPalette.h"
#include "ArtworkText.h"
#include "ArtworkTypefaces.h"

KnobScaleArtwork::KnobScaleArtwork (std::vector<Mark> marksToUse, float tickRadiusToUse, float tickLengthToUse,
                                    float labelRadiusToUse, float labelHeightToUse)
    : marks (std::move (marksToUse)),
      tickRadius (tickRadiusToUse),
      tickLength (tickLengthToUse),
      labelRadius (labelRadiusToUse),
      labelHeight (labelHeightToUse)
{
}

std::vector<KnobScaleArtwork::Mark> KnobScaleArtwork::linear (double minimum, double maximum, double step, int labelEvery,
                                                              const std::function<juce::String (double)>& labelFor)
{
    std::vector<Mark> result;
    // Rounding the span over the step keeps the count exact despite floating error: 0 to 10 in
    // steps of 1 gives 10, so the loop makes 11 marks, both ends included.
    const auto count = juce::roundToInt ((maximum - minimum) / step);

    for (int i = 0; i <= count; ++i)
    {
        const auto value = minimum + step * (double) i;
        // With labelEvery 2 on 0 to 10, labels fall on 0, 2, 4, 6, 8 and 10; the rest get empty
        // labels and become minor ticks.
        result.push_back ({ (float) ((value - minimum) / (maximum - minimum)),
                            i % labelEvery == 0 ? labelFor (value) : juce::String() });
    }

    return result;
}

void KnobScaleArtwork::draw (juce::Graphics& g, const ArtworkTypefaces& typefaces, juce::Point<float> centre) const
{
    const auto sweep = juce::MathConstants<float>::pi * 1.5f;
    const auto font = typefaces.bold (labelHeight);

    for (const auto& mark : marks)
    {
        // JUCE measures angles clockwise from straight up, so position 0 sits at -135 degrees, 0.5
        // at the top and 1 at +135 degrees.
        const auto angle = -0.5f * sweep + sweep * mark.position;
        const auto major = mark.label.isNotEmpty();
        // Minor ticks start 30% of the length further out: with radius 102 and length 11, a major
        // tick spans 102 to 113 and a minor one 105.3 to 113.
        const auto inner = major ? tickRadius : tickRadius + 0.3f * tickLength;

        g.setColour (major ? ArtworkPalette::tickMajor : ArtworkPalette::tickMinor);
        juce::Path tick;
        tick.startNewSubPath (centre.getPointOnCircumference (inner, angle));
        tick.lineTo (centre.getPointOnCircumference (tickRadius + tickLength, angle));
        g.strokePath (tick, juce::PathStrokeType (major ? 3.0f : 2.0f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));

        if (major)
        {
            g.setColour (ArtworkPalette::scaleText);
            ArtworkText::drawAround (g, mark.label, font, centre.getPointOnCircumference (labelRadius, angle));
        }
    }
}
