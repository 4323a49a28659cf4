/*
 * Draws a toggle switch from a two-frame picture, top frame when on and bottom frame when off,
 * stretched over the whole component.
 */
#include "editor/Retrotogglebutton.h"

Retrotogglebutton::Retrotogglebutton (const juce::String& buttonName)
    : juce::ToggleButton (buttonName)
{
}

Retrotogglebutton::~Retrotogglebutton() = default;

juce::Rectangle<int> Retrotogglebutton::sourceArea (const juce::Image& picture, bool toggledOn) noexcept
{
    const auto half = picture.getHeight() / 2;
    return { 0, toggledOn ? 0 : half, picture.getWidth(), half };
}

// Hover and press are ignored, so only the toggle state picks the frame.
void Retrotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto source = sourceArea (switchImage, getToggleState());

    g.drawImage (switchImage, 0, 0, getWidth(), getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}
