/*
 * Decodes every picture compiled into the plugin and checks what the drawing and layout code
 * depend on: each strip's size, whole frames and frame count, full opacity or a transparent margin
 * around a drawn icon, the preset icons' released and held brightness, the meter bar's growth, the
 * seamless fit of every film strip onto the background, and the interface font's coverage of a
 * fixed character set. The `pictures` table feeds both the parameterised geometry suite and
 * `decodeByName`, so adding a picture there puts it under every geometry check.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The pictures the editor is drawn from: their geometry, their opacity, and the
// promises the drawing code and the layout rely on.
namespace
{
    // One embedded PNG: `width` and `height` are the whole strip, `frameHeight` is one frame, and
    // `frames` must equal height / frameHeight (knob_compress: 19904 / 311 = 64); `opaque` selects
    // the all-alpha-255 check instead of the transparent-margin check.
    struct Picture
    {
        const char* name;
        const char* data;
        int size;
        int width, height, frameHeight, frames;
        bool opaque;
    };

    // Every film strip here has 64 or 2 frames (meter_strip: 64 × 630 = 40320); the background is
    // a single 1239 × 1440 frame, the design size the editor scales from.
    const Picture pictures[] = {
        { "background",      BinaryData::background_png,      BinaryData::background_pngSize,      1239, 1440,  1440, 1,  true },
        { "knob_compress",   BinaryData::knob_compress_png,   BinaryData::knob_compress_pngSize,   285,  19904, 311,  64, true },
        { "knob_output",     BinaryData::knob_output_png,     BinaryData::knob_output_pngSize,     286,  21184, 331,  64, true },
        { "knob_input_adj",  BinaryData::knob_input_adj_png,  BinaryData::knob_input_adj_pngSize,  194,  12352, 193,  64, true },
        { "knob_output_adj", BinaryData::knob_output_adj_png, BinaryData::knob_output_adj_pngSize, 195,  14208, 222,  64, true },
        { "knob_dry_mix",    BinaryData::knob_dry_mix_png,    BinaryData::knob_dry_mix_pngSize,    289,  20864, 326,  64, true },
        { "boost_switch",    BinaryData::boost_switch_png,    BinaryData::boost_switch_pngSize,    181,  510,   255,  2,  true },
        { "character_switch", BinaryData::character_switch_png, BinaryData::character_switch_pngSize, 188, 364,  182,  2,  true },
        { "meter_strip",     BinaryData::meter_strip_png,     BinaryData::meter_strip_pngSize,     69,   40320, 630,  64, true },
        { "button_save",     BinaryData::button_save_png,     BinaryData::button_save_pngSize,     60,   120,   60,   2,  false },
        { "button_delete",   BinaryData::button_delete_png,   BinaryData::button_delete_pngSize,   60,   120,   60,   2,  false },
        { "button_previous", BinaryData::button_previous_png, BinaryData::button_previous_pngSize, 60,   120,   60,   2,  false },
        { "button_next",     BinaryData::button_next_png,     BinaryData::button_next_pngSize,     60,   120,   60,   2,  false },
    };

    // An image that fails to decode comes back invalid, and every caller asserts validity before
    // reading pixels.
    juce::Image decode (const Picture& p)
    {
        return juce::ImageCache::getFromMemory (p.data, p.size);
    }

    // Linear lookup by name; an unknown name gives an invalid image, which the callers'
    // ASSERT_TRUE turns into a failure instead of reads from an empty image.
    juce::Image decodeByName (const juce::String& name)
    {
        for (const auto& p : pictures)
            if (name == p.name)
                return decode (p);

        return {};
    }

    float brightness (juce::Colour c)
    {
        // A fully transparent pixel scores 0, so it can never be taken as the brightest pixel of
        // an icon.
        return c.getAlpha() == 0 ? 0.0f : c.getPerceivedBrightness();
    }

    /** Largest channel difference between two pictures over an area of each. */
    int largestDifference (const juce::Image& a, juce::Point<int> originA,
                           const juce::Image& b, juce::Point<int> originB, juce::Rectangle<int> area)
    {
        // `area` is in local coordinates and is offset by each picture's own origin, so one
        // rectangle can name a frame inside a strip and the matching spot on the background; alpha
        // is ignored, and the result is the largest per-channel gap (red 200 against 194 gives 6,
        // the tolerance used below).
        int worst = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (originA.x + x, originA.y + y);
                const auto q = b.getPixelAt (originB.x + x, originB.y + y);
                // The three-argument jmax folds the red and green gaps in at once; blue is folded
                // in on the next line.
                worst = juce::jmax (worst, std::abs ((int) p.getRed() - (int) q.getRed()),
                                    std::abs ((int) p.getGreen() - (int) q.getGreen()));
                worst = juce::jmax (worst, std::abs ((int) p.getBlue() - (int) q.getBlue()));
            }

        return worst;
    }
}

class PictureGeometry : public ::testing::TestWithParam<Picture> {};

// Height must split into whole frames and give exactly `frames` of them, so drawing code that
// picks frame n at y = n × frameHeight never reads past the strip.
TEST_P (PictureGeometry, DecodesWithItsSizeAndWholeFrames)
{
    const auto& p = GetParam();
    const auto image = decode (p);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), p.width);
    EXPECT_EQ (image.getHeight(), p.height);
    EXPECT_EQ (image.getHeight() % p.frameHeight, 0);
    EXPECT_EQ (image.getHeight() / p.frameHeight, p.frames);
}

TEST_P (PictureGeometry, OpaqueOrTransparentAroundTheIcon)
{
    const auto& p = GetParam();
    const auto image = decode (p);
    ASSERT_TRUE (image.isValid());

    if (p.opaque)
    {
        // BitmapData reads the pixels directly for the full-image scan; ASSERT_EQ stops at the
        // first bad pixel, so a broken picture reports one failure and not thousands.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (pixels.getPixelColour (x, y).getAlpha(), 255) << p.name << " at " << x << ", " << y;

        return;
    }

    // Non-opaque strips are checked frame by frame: the four corners and a point three pixels in
    // from the left edge at mid-height must be fully transparent, and the 20 × 20 square starting
    // at (20, 20) must hold at least one fully opaque pixel.
    for (int frame = 0; frame < p.frames; ++frame)
    {
        const auto top = frame * p.frameHeight;

        for (const auto corner : { juce::Point<int> (0, 0), { p.width - 1, 0 }, { 0, p.frameHeight - 1 },
                                    { p.width - 1, p.frameHeight - 1 }, { 3, p.frameHeight / 2 } })
            EXPECT_EQ (image.getPixelAt (corner.x, top + corner.y).getAlpha(), 0) << p.name << " frame " << frame;

        auto drawn = false;
        for (int y = 20; y < 40; ++y)
            for (int x = 20; x < 40; ++x)
                drawn = drawn || image.getPixelAt (x, top + y).getAlpha() == 255;

        EXPECT_TRUE (drawn) << p.name << ": no icon in the middle of frame " << frame;
    }
}

// Each instance is named after its picture, so a failure names the file that broke.
INSTANTIATE_TEST_SUITE_P (Artwork, PictureGeometry, ::testing::ValuesIn (pictures),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Frame 0 is the released look and frame 1 the held look of each 60 × 60 icon; only fully opaque
// pixels count, so antialiased edges do not lower or raise the result.
TEST (PresetIcons, DimmedWhenReleasedAndWhiteWhenHeld)
{
    for (const auto* name : { "button_save", "button_delete", "button_previous", "button_next" })
    {
        const auto image = decodeByName (name);
        ASSERT_TRUE (image.isValid()) << name;

        float brightest[2] = { 0.0f, 0.0f };

        for (int frame = 0; frame < 2; ++frame)
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                {
                    const auto c = image.getPixelAt (x, 60 * frame + y);
                    if (c.getAlpha() == 255)
                        brightest[frame] = juce::jmax (brightest[frame], brightness (c));
                }

        // Held must reach near-white (above 0.98); released must stay visibly dimmed, between 0.3
        // and 0.8, so the two states can be told apart.
        EXPECT_GT (brightest[1], 0.98f) << name;
        EXPECT_LT (brightest[0], 0.8f) << name;
        EXPECT_GT (brightest[0], 0.3f) << name;
    }
}

TEST (MeterStrip, RedBarGrowsFromTheTopUntilTheSlotIsFull)
{
    const auto strip = decodeByName ("meter_strip");
    ASSERT_TRUE (strip.isValid());

    // Only strongly red pixels count, so darker slot shading is not read as part of the bar.
    const auto isRed = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90; };
    // Starting at -1 lets frame 1 pass the growth check with a bar ending at any row.
    int previousEnd = -1;

    for (int frame = 0; frame < 64; ++frame)
    {
        // The lowest red row of the centre column, and whether red runs from the top to it.
        int lowest = -1, highest = -1;

        // Column 34 is the middle of the 69-pixel-wide strip; `highest` keeps the first red row
        // found going down and `lowest` the last.
        for (int y = 0; y < 630; ++y)
            if (isRed (strip.getPixelAt (34, 630 * frame + y)))
            {
                lowest = y;
                if (highest < 0)
                    highest = y;
            }

        if (frame == 0)
        {
            EXPECT_EQ (lowest, -1) << "the empty slot shows red";
            continue;
        }

        ASSERT_GE (lowest, 0) << "frame " << frame << " shows no bar";
        EXPECT_LT (highest, 20) << "frame " << frame << " does not start at the top";
        // Each frame's bar must end strictly lower than the previous frame's, so no two of the 63
        // non-empty frames show the same length.
        EXPECT_GT (lowest, previousEnd) << "frame " << frame << " does not grow";
        previousEnd = lowest;
    }

    // The last frame's bar must reach past row 600 of the 630-row slot.
    EXPECT_GT (previousEnd, 600) << "the last frame does not fill the slot";
}

// Every strip frame is a tile of the background with the control drawn on it,
// so the edge of each control's visible area must match the background under it.
TEST (FilmStrips, SitSeamlesslyOnTheBackground)
{
    // `component` is the control's position and size on the 1239 × 1440 background, matching the
    // editor's design layout; the frame size can differ from it.
    struct Tile { const char* strip; juce::Rectangle<int> component; int frameWidth, frameHeight, frames; };

    const Tile tiles[] = {
        { "knob_compress",   { 480, 245, 282, 284 }, 285, 311, 64 },
        { "knob_output",     { 476, 566, 286, 331 }, 286, 331, 64 },
        { "knob_input_adj",  { 776, 530, 194, 193 }, 194, 193, 64 },
        { "knob_output_adj", { 777, 726, 195, 222 }, 195, 222, 64 },
        { "knob_dry_mix",    { 477, 912, 292, 325 }, 289, 326, 64 },
        { "boost_switch",    { 788, 961, 181, 255 }, 181, 255, 2 },
        { "character_switch", { 780, 212, 188, 182 }, 188, 182, 2 },
        { "meter_strip",     { 248, 448, 69, 630 },  69,  630, 64 },
    };

    const auto background = decodeByName ("background");
    ASSERT_TRUE (background.isValid());

    for (const auto& tile : tiles)
    {
        const auto strip = decodeByName (tile.strip);
        ASSERT_TRUE (strip.isValid()) << tile.strip;

        // Only the overlap of frame and component is on screen: knob_compress's 285 × 311 frame in
        // a 282 × 284 component shows 282 × 284, and knob_dry_mix's 289 × 326 frame in 292 × 325
        // shows 289 × 325.
        const auto shown = juce::Rectangle<int> (juce::jmin (tile.frameWidth, tile.component.getWidth()),
                                                 juce::jmin (tile.frameHeight, tile.component.getHeight()));
        // Two-pixel bands along the top, bottom, left and right of the shown area, in local
        // coordinates; withTrimmedTop (height - 2) leaves only the bottom two rows.
        const juce::Rectangle<int> edges[] = { shown.withHeight (2), shown.withTrimmedTop (shown.getHeight() - 2),
                                               shown.withWidth (2), shown.withTrimmedLeft (shown.getWidth() - 2) };

        // The first, middle and last frames: 0, 32 and 63 for 64-frame strips, and 0, 1 and 1 for
        // two-frame switches.
        for (const auto frame : { 0, tile.frames / 2, tile.frames - 1 })
            for (const auto& edge : edges)
                EXPECT_LE (largestDifference (strip, { 0, frame * tile.frameHeight },
                                              background, tile.component.getPosition(), edge), 6)
                    << tile.strip << " frame " << frame;
    }

    // The meter's empty frame is the slot printed on the background.
    const auto meter = decodeByName ("meter_strip");
    // The whole of frame 0 is compared, not just its edges, since that empty frame must reproduce
    // the slot exactly.
    EXPECT_LE (largestDifference (meter, {}, background, { 248, 448 }, { 69, 630 }), 6);
}

TEST (InterfaceFont, CoversLatin1AndWindows1252)
{
    // The typeface is built from the embedded font bytes; null means the data could not be loaded,
    // and the assert stops the test there.
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::interface_font_ttf,
                                                             (size_t) BinaryData::interface_font_ttfSize);
    ASSERT_NE (typeface, nullptr);

    juce::String characters;
    // Printable ASCII from space to tilde, then 0xa0 to 0xff, then the extra characters given as
    // UTF-8 bytes below.
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        characters += juce::String::charToString (c);
    for (juce::juce_wchar c = 0xa0; c <= 0xff; ++c)
        characters += juce::String::charToString (c);
    characters += juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac\xe2\x80\x9a\xc6\x92\xe2\x80\x9e\xe2\x80\xa6\xe2\x80\xa0\xe2\x80\xa1"
                                          "\xcb\x86\xe2\x80\xb0\xc5\xa0\xe2\x80\xb9\xc5\x92\xc5\xbd\xe2\x80\x98\xe2\x80\x99"
                                          "\xe2\x80\x9c\xe2\x80\x9d\xe2\x80\xa2\xe2\x80\x93\xe2\x80\x94\xcb\x9c\xe2\x84\xa2"
                                          "\xc5\xa1\xe2\x80\xba\xc5\x93\xc5\xbe\xc5\xb8"));

    // A character the font lacks is drawn as its "missing" box; every character
    // of the set must have a shape of its own.
    juce::Path missing;
    // This outline is the reference for the box the font draws in place of a glyph it lacks;
    // asserting that it is not empty keeps the inequality checks below from passing against an
    // empty path.
    typeface->getOutlineForGlyph ((int) 0x416, missing);
    ASSERT_FALSE (missing.isEmpty());

    // Iterating a juce::String yields whole code points, so each multi-byte UTF-8 character is
    // checked as one character.
    for (const auto c : characters)
    {
        // The two space characters have no outline, so an empty shape is correct for them.
        if (c == ' ' || c == 0xa0)
            continue;

        juce::Path shape;
        typeface->getOutlineForGlyph ((int) c, shape);
        EXPECT_FALSE (shape.isEmpty()) << "U+" << juce::String::toHexString ((int) c);
        // Comparing path strings catches a character that falls back to the box, which the
        // emptiness check alone would let through.
        EXPECT_NE (shape.toString(), missing.toString()) << "U+" << juce::String::toHexString ((int) c);
    }
}
