#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything sits in the editor's design space (1239 x 1440 pixels), and
    the film-strip geometry of every picture. The bounds of the controls are the
    editor's layout; the rest is the artwork's own design.
*/
namespace ArtworkLayout
{
    constexpr int designWidth = 1239;
    constexpr int designHeight = 1440;

    constexpr int knobFrames = 64;
    constexpr int meterFrames = 64;

    // Component bounds of the controls in the editor.
    const juce::Rectangle<int> compKnobBounds    { 480, 245, 282, 284 };
    const juce::Rectangle<int> outKnobBounds     { 476, 566, 286, 331 };
    const juce::Rectangle<int> inputKnobBounds   { 776, 530, 194, 193 };
    const juce::Rectangle<int> outputKnobBounds  { 777, 726, 195, 222 };
    const juce::Rectangle<int> dryMixKnobBounds  { 477, 912, 292, 325 };
    const juce::Rectangle<int> boostSwitchBounds { 788, 961, 181, 255 };
    const juce::Rectangle<int> characterSwitchBounds { 780, 212, 188, 182 };
    const juce::Rectangle<int> meterBounds       { 248, 448, 69, 630 };
    const juce::Rectangle<int> presetBoxBounds   { 361, 15, 310, 80 };
    const juce::Rectangle<int> saveButtonBounds     { 824, 24, 60, 120 };
    const juce::Rectangle<int> deleteButtonBounds   { 880, 24, 60, 120 };
    const juce::Rectangle<int> previousButtonBounds { 700, 24, 60, 120 };
    const juce::Rectangle<int> nextButtonBounds     { 742, 24, 60, 120 };

    // Frame sizes of the strips (a knob frame is drawn at its own size from the
    // component's top-left, so it may be larger or smaller than the component).
    constexpr int compKnobFrameWidth = 285,   compKnobFrameHeight = 311;
    constexpr int outKnobFrameWidth = 286,    outKnobFrameHeight = 331;
    constexpr int inputKnobFrameWidth = 194,  inputKnobFrameHeight = 193;
    constexpr int outputKnobFrameWidth = 195, outputKnobFrameHeight = 222;
    constexpr int dryMixFrameWidth = 289,     dryMixFrameHeight = 326;
    constexpr int iconSize = 60;

    // The artwork's own geometry.
    constexpr float topBarHeight = 104.0f;
    const juce::Rectangle<float> presetField { 345.0f, 22.0f, 455.0f, 64.0f };
    const juce::Rectangle<float> fileField   { 822.0f, 22.0f, 120.0f, 64.0f };
    const juce::Rectangle<float> faceplate   { 20.0f, 124.0f, 1199.0f, 1296.0f };

    constexpr float centreColumnX = 620.0f;
    constexpr float sideColumnX = 874.0f;
    const juce::Point<float> compKnobCentre   { centreColumnX, 385.0f };
    const juce::Point<float> outKnobCentre    { centreColumnX, 720.0f };
    const juce::Point<float> dryMixKnobCentre { centreColumnX, 1055.0f };
    const juce::Point<float> inputKnobCentre  { sideColumnX, 627.0f };
    const juce::Point<float> outputKnobCentre { sideColumnX, 820.0f };

    // The Character switch, from the top of its component: lamps (the boost
    // lamp scaled), the names under them, the toggle's pivot; its caption's
    // baseline is this far below the component.
    constexpr float characterLampSpacing = 48.0f;
    constexpr float characterLampScale = 0.8f;
    constexpr float characterLampDrop = 30.0f;
    constexpr float characterNameDrop = 74.0f;
    constexpr float characterPivotDrop = 130.0f;
    constexpr float characterCaptionDrop = 28.0f;

    // Captions are printed with their baseline this far below a knob's centre.
    constexpr float largeCaptionDrop = 132.0f;
    constexpr float smallCaptionDrop = 114.0f;

    // The lit part of the meter: 63 segments from the top of the slot down.
    const juce::Rectangle<float> meterGlass { 256.0f, 456.0f, 53.0f, 614.0f };
    constexpr int meterSegments = 63;

    // A knob's pointer angle (radians, clockwise from straight up) for a frame.
    inline float pointerAngle (int frame) noexcept
    {
        const auto sweep = juce::MathConstants<float>::pi * 1.5f;
        return -0.5f * sweep + sweep * (float) frame / (float) (knobFrames - 1);
    }
}
