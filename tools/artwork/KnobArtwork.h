#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws a knob seen from the front, lit from above: the large skirted knob with
    a dark metal cap, or the small black knob with a white bar. Only the parts
    that turn (pointer, grip ridges) follow the angle; the lighting stays put.
*/
class KnobArtwork
{
public:
    enum class Style { large, small };

    explicit KnobArtwork (Style styleToUse) noexcept;

    /** Radius of everything the knob covers, its shadow included. */
    float coveredRadius() const noexcept;

    /** Radius the printed scale must keep clear of. */
    float outerRadius() const noexcept;

    void draw (juce::Graphics& g, juce::Point<float> centre, float angle) const;

private:
    void drawShadow (juce::Graphics& g, juce::Point<float> centre) const;
    void drawLarge (juce::Graphics& g, juce::Point<float> centre, float angle) const;
    void drawSmall (juce::Graphics& g, juce::Point<float> centre, float angle) const;

    static void drawGrip (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                          int ridges, float angle, juce::Colour dark, juce::Colour light);
    static void drawBrushedFace (juce::Graphics& g, juce::Point<float> centre, float radius,
                                 float baseLevel, float sheen);
    static void drawPointer (juce::Graphics& g, juce::Point<float> centre, float fromRadius, float toRadius,
                             float thickness, float angle, juce::Colour colour);

    const Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobArtwork)
};
