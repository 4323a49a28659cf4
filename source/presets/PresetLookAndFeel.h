#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The look of the preset box and its menu: a transparent box and a black
    menu with antique white items, both in the plug-in's embedded font.
*/
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    static constexpr float fontHeight = 25.0f;
    static constexpr juce::uint32 menuBackgroundArgb = 0xff000000;
    static constexpr juce::uint32 itemTextArgb = 0xfffaebd7;

    float cornerSize = 0.0f;

private:
    juce::Font makeFont() const;
    void fillShape (juce::Graphics& g, juce::Rectangle<int> area) const;

    // Parsing the font bytes is costly and both the box and every menu item
    // need them, so the typeface is made once.
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
