#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the Plumtide design: a dark charcoal faceplate under a black
    tool bar, warm off-white print, a plum accent and a red meter.
*/
namespace ArtworkPalette
{
    const juce::Colour chassis      { 0xff0e0f11 };
    const juce::Colour barTop       { 0xff1c1d21 };
    const juce::Colour barBottom    { 0xff121316 };
    const juce::Colour field        { 0xff08090a };
    const juce::Colour faceplate    { 0xff29272d };
    const juce::Colour bevelLight   { 0xff3d4047 };
    const juce::Colour bevelDark    { 0xff131417 };
    const juce::Colour engraveDark  { 0xff17181b };
    const juce::Colour engraveLight { 0xff34373d };

    const juce::Colour caption      { 0xffebe5da };
    const juce::Colour scaleText    { 0xffaaa59c };
    const juce::Colour tickMajor    { 0xffc9c3b8 };
    const juce::Colour tickMinor    { 0xff75726d };
    const juce::Colour subtleText   { 0xff8b8780 };

    const juce::Colour plum         { 0xffb66fb0 };

    const juce::Colour pointer      { 0xfff4efe6 };
    const juce::Colour meterRed     { 0xffff2b1c };
    const juce::Colour lampLit      { 0xffff7a2e };
}
