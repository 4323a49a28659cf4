/*
 * Draws a push button from a two-frame picture: the frame follows the press state and fills only
 * the component's top half.
 */
#include "editor/RetroCircuitSimpleButton.h"

RetroCircuitSimpleButton::RetroCircuitSimpleButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
}

RetroCircuitSimpleButton::~RetroCircuitSimpleButton() = default;

juce::Rectangle<int> RetroCircuitSimpleButton::sourceArea (const juce::Image& picture, bool isDown) noexcept
{
    // Integer halving: a 41-row picture gives half 20, so the down frame starts at row 20 and row
    // 40 is never shown.
    const auto half = picture.getHeight() / 2;
    return { 0, isDown ? half : 0, picture.getWidth(), half };
}

void RetroCircuitSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto source = sourceArea (buttonImage, shouldDrawButtonAsDown);

    g.drawImage (buttonImage, 0, 0, getWidth(), getHeight() / 2,
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}
