/*
 * Draws pieces of the preset menu and combo box with PresetLookAndFeel into offscreen ARGB images
 * and checks their pixels. The helpers draw one item over the menu background, find the smallest
 * rectangle of pixels that differ from a given background, and search an area for one colour. The
 * tests compare those results with expected strips, margins and colours. The expected geometry
 * puts item content inside a 1 px border and a 5 px margin on each side, with a 25 px tick strip
 * on the left.
 */
#include <gtest/gtest.h>

#include "presets/PresetLookAndFeel.h"

#include "BinaryData.h"

#include <vector>

namespace
{
    // The menu background colour; paintedBounds measured against it finds whatever an item draws
    // on top.
    const juce::Colour black (0xff000000);
    const juce::Colour antiqueWhite (0xfffaebd7);

    struct ItemLook
    {
        bool isSeparator = false;
        bool isActive = true;
        bool isHighlighted = false;
        bool isTicked = false;
        bool hasSubMenu = false;
        juce::String text;
    };

    /** Draws one item the way the menu does: over the menu background. */
    juce::Image drawItem (PresetLookAndFeel& lf, const ItemLook& look, int width, int height)
    {
        // The image starts fully transparent, so any part the background failed to paint would
        // differ from black.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, width, height);

        // A colour that no test expects; an item drawn in it instead of its own text colour would
        // fail the colour checks.
        const juce::Colour ignoredColour (0xff00ff00);
        lf.drawPopupMenuItem (g, { width, height }, look.isSeparator, look.isActive, look.isHighlighted,
                              look.isTicked, look.hasSubMenu, look.text, {}, nullptr, &ignoredColour);
        return image;
    }

    /** Columns and rows holding a pixel that differs from the background. */
    juce::Rectangle<int> paintedBounds (const juce::Image& image, juce::Colour background)
    {
        // Stays empty when every pixel matches the background; otherwise it grows to cover every
        // differing pixel. For example, differing pixels at (3,4) and (10,6) give x 3, y 4, width
        // 8, height 3.
        juce::Rectangle<int> bounds;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != background)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }

    // The area is half-open, so its right and bottom edges are not searched.
    bool hasPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) == colour)
                    return true;

        return false;
    }

    // The name of the typeface built from the font bytes in BinaryData, so fonts can be compared
    // by name.
    juce::String embeddedTypefaceName()
    {
        return juce::Typeface::createSystemTypefaceFor (BinaryData::interface_font_ttf,
                                                        (size_t) BinaryData::interface_font_ttfSize)->getName();
    }
}

TEST (PresetLookAndFeel, MenuBackgroundIsBlackToTheEdges)
{
    PresetLookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, 60, 40);

    // An empty painted area means every pixel of the 60×40 image is black, corners and edges
    // included.
    EXPECT_TRUE (paintedBounds (image, black).isEmpty());
}

TEST (PresetLookAndFeel, ItemTextIsAntiqueWhiteWhetherActiveOrNot)
{
    PresetLookAndFeel lf;

    for (const auto active : { true, false })
    {
        ItemLook look;
        look.isActive = active;
        look.isHighlighted = ! active;   // an inactive item is never highlighted
        look.text = "HIMH";

        const auto image = drawItem (lf, look, 200, 40);
        // The text starts at x 31 (1 px border, 5 px margin, 25 px tick strip) and runs to the
        // right edge, giving a width of 169.
        const juce::Rectangle<int> textArea (1 + 5 + 25, 0, 200 - 31, 40);

        EXPECT_TRUE (hasPixel (image, textArea, antiqueWhite)) << active;
        // In the inactive round the highlight flag is set, yet (1,1) must stay black, so an
        // inactive item draws no highlight.
        EXPECT_EQ (image.getPixelAt (1, 1), black) << active;
        // Nothing may be painted to the left of the text area.
        EXPECT_TRUE (paintedBounds (image, black).getX() >= textArea.getX()) << active;
    }
}

TEST (PresetLookAndFeel, HighlightFillsTheItemMinusOnePixel)
{
    PresetLookAndFeel lf;
    const auto highlight = lf.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    // If the highlight colour were black, the fill checks below could not tell the highlight from
    // the background.
    ASSERT_NE (highlight, black);

    ItemLook look;
    look.isHighlighted = true;
    look.text = "Punchy";
    const auto image = drawItem (lf, look, 200, 40);

    // Rows 0 and 39 stay black, and rows 1 and 38 are highlighted only for x 1 to 198. Together
    // with the column checks below, this leaves a one-pixel black frame around the fill.
    for (int x = 0; x < 200; ++x)
    {
        const auto inside = x >= 1 && x < 199;
        EXPECT_EQ (image.getPixelAt (x, 0), black) << x;
        EXPECT_EQ (image.getPixelAt (x, 39), black) << x;
        EXPECT_EQ (image.getPixelAt (x, 1), inside ? highlight : black) << x;
        EXPECT_EQ (image.getPixelAt (x, 38), inside ? highlight : black) << x;
    }

    for (int y = 1; y < 39; ++y)
    {
        EXPECT_EQ (image.getPixelAt (0, y), black) << y;
        EXPECT_EQ (image.getPixelAt (1, y), highlight) << y;
        EXPECT_EQ (image.getPixelAt (198, y), highlight) << y;
        EXPECT_EQ (image.getPixelAt (199, y), black) << y;
    }

    // The highlighted text colour must appear inside the text columns, between the frame rows.
    EXPECT_TRUE (hasPixel (image, { 31, 1, 160, 38 },
                           lf.findColour (juce::PopupMenu::highlightedTextColourId)));
}

TEST (PresetLookAndFeel, TickAndSubMenuArrowStayInTheirStrips)
{
    PresetLookAndFeel lf;
    // The expected arrow strip is sized from the popup font's ascent.
    const auto arrowWidth = (int) lf.getPopupMenuFont().getAscent();

    struct Case { bool ticked; bool subMenu; juce::Rectangle<int> strip; };

    // Content starts after 1 px of border and 5 px of margin on each side.
    for (const auto& c : { Case { true, false, { 6, 0, 25, 30 } },
                           Case { false, true, { 194 - arrowWidth - 1, 0, arrowWidth + 3, 30 } } })
    {
        ItemLook look;
        look.isTicked = c.ticked;
        look.hasSubMenu = c.subMenu;
        const auto image = drawItem (lf, look, 200, 30);
        const auto painted = paintedBounds (image, black);

        EXPECT_FALSE (painted.isEmpty()) << c.ticked;
        EXPECT_TRUE (c.strip.contains (painted)) << c.ticked << " " << painted.toString();
        // Each glyph is vertically centred in the 30 px row, to within 2 px.
        EXPECT_NEAR (painted.getCentreY(), 15, 2) << c.ticked;
    }

    // An item with no text, tick, arrow or highlight paints only the background.
    EXPECT_TRUE (paintedBounds (drawItem (lf, {}, 200, 30), black).isEmpty());
}

TEST (PresetLookAndFeel, SeparatorIsOneFaintRowWithinTheMargins)
{
    PresetLookAndFeel lf;
    // The separator uses the text colour with a fixed alpha; only alpha and red are compared
    // below.
    const auto expected = lf.findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c);

    // The image is 20 px tall for every case. Each height places the line within 1 px of its
    // middle, spanning x 5 to 94 inside the 5 px margins.
    for (const auto height : { 1, 9, 20 })
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, { 0, 0, 100, height }, true, true, false, false, false, {}, {}, nullptr, nullptr);

        // No menu background is drawn here, so differences are measured against transparent.
        const auto painted = paintedBounds (image, juce::Colours::transparentBlack);
        EXPECT_EQ (painted.getHeight(), 1) << height;
        EXPECT_EQ (painted.getX(), 5) << height;
        EXPECT_EQ (painted.getRight(), 95) << height;
        EXPECT_NEAR (painted.getY(), height / 2, 1) << height;

        const auto pixel = image.getPixelAt (50, painted.getY());
        // The tolerance of 2 allows for rounding when the faint line is blended.
        EXPECT_NEAR (pixel.getAlpha(), expected.getAlpha(), 2) << height;
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2) << height;
    }

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    // A separator with zero height at y 10 must paint nothing.
    lf.drawPopupMenuItem (g, { 0, 10, 100, 0 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    EXPECT_TRUE (paintedBounds (image, juce::Colours::transparentBlack).isEmpty());
}

TEST (PresetLookAndFeel, ComboBoxIsTransparentAndUsesTheEmbeddedFont)
{
    PresetLookAndFeel lf;
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.setBounds (0, 0, 240, 40);
    box.setText ("Default", juce::dontSendNotification);

    const auto font = lf.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 25.0f);
    EXPECT_EQ (font.getTypefaceName(), embeddedTypefaceName());

    // The text shown by the box is expected in its first child, which must be a Label using the
    // same font.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 25.0f);
    EXPECT_EQ (label->getFont().getTypefaceName(), embeddedTypefaceName());

    juce::Image image (juce::Image::ARGB, 240, 40, true);
    {
        juce::Graphics g (image);
        box.paintEntireComponent (g, true);
    }

    // Where the outline and the background would be, nothing is painted.
    for (int x = 0; x < 240; ++x)
    {
        EXPECT_EQ (image.getPixelAt (x, 0).getAlpha(), 0) << x;
        EXPECT_EQ (image.getPixelAt (x, 39).getAlpha(), 0) << x;
    }

    for (int y = 0; y < 40; ++y)
        EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 0) << y;

    EXPECT_FALSE (paintedBounds (image, juce::Colours::transparentBlack).isEmpty());   // the text is there

    // The look-and-feel is detached from the box before either object goes out of scope.
    box.setLookAndFeel (nullptr);
}
