/*
 * Draws the preset box and its drop-down menu in one embedded typeface. The constructor builds
 * that typeface once from the embedded font bytes and makes the box's outline and background fully
 * transparent. makeFont turns the typeface into a font of fontHeight for both the box text and
 * every menu row. fillShape does every fill (menu background, separator lines, highlights), so
 * that cornerSize rounds them all alike. JUCE calls drawPopupMenuBackground for each menu window
 * and drawPopupMenuItem for each row.
 */
#include "presets/PresetLookAndFeel.h"

#include "BinaryData.h"

PresetLookAndFeel::PresetLookAndFeel()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::interface_font_ttf,
                                                         (size_t) BinaryData::interface_font_ttfSize))
{
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));

    // Our own background drawing paints black; JUCE's menu window still reads
    // this colour for its opacity and its scroll arrows.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3e4042));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::makeFont() const
{
    // When the font bytes could not be turned into a typeface, the default font is used at the
    // same height, so text still draws.
    if (typeface == nullptr)
        return juce::Font (fontHeight);

    return juce::Font (typeface).withHeight (fontHeight);
}

void PresetLookAndFeel::fillShape (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Square corners go through the rectangle fill: the path renderer leaves
    // the right-hand column of a sharp-cornered path slightly translucent,
    // which would let the menu window show through at the edge.
    if (cornerSize <= 0.0f)
        g.fillRect (area);
    else
        g.fillRoundedRectangle (area.toFloat(), cornerSize);
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The background is painted in menuBackgroundArgb, not in the PopupMenu background colour set
    // in the constructor.
    g.setColour (juce::Colour (menuBackgroundArgb));
    fillShape (g, juce::Rectangle<int> (width, height));
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont();
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted,
                                           bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // This places a one-pixel line at the vertical middle of the separator's row: for a height
        // of 9, 4 rows are skipped and the line sits on the fifth.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        fillShape (g, r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);

    // Disabled entries keep the same text colour: in this menu they are only
    // the "no presets" note and empty folders, which should stay readable.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        fillShape (g, r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (juce::Colour (itemTextArgb));
    }

    // The horizontal inset is at most 5 pixels and shrinks on narrow menus: a 60-pixel item is
    // inset by 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    const auto font = makeFont();
    g.setFont (font);

    // The 25-pixel icon column is always taken, so names line up whether or not an item is ticked.
    // An item with an icon gives up a further 25 pixels.
    const auto iconArea = r.removeFromLeft (25).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (25);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // The arrow's height comes from getPopupMenuFont's ascent, not from makeFont. It sits in
        // the rightmost h pixels, centred on the row.
        const auto h = getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) h).getX();
        const auto m = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x, m - h * 0.5f);
        arrow.lineTo (x + 0.6f * h, m);
        arrow.lineTo (x, m + h * 0.5f);

        g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    r.removeFromRight (3);
    // Names too wide for one line are squeezed or shortened by drawFittedText rather than wrapped
    // onto a second line.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}
