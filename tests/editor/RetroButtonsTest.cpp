/*
 * Tests two picture-strip buttons, each of which uses one half of a two-frame picture as its
 * source. The toggle picks its frame by toggle state and the simple button by whether it is held
 * down. The helpers load the pictures from embedded data, paint a button into a transparent image
 * the size of its bounds, and compare pixels. The toggle stretches its frame over the whole
 * component, while the simple button draws it unscaled into its top half only; with no picture,
 * neither draws anything.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"

namespace
{
    juce::Image switchPicture()
    {
        return juce::ImageCache::getFromMemory (BinaryData::boost_switch_png, BinaryData::boost_switch_pngSize);
    }

    juce::Image savePicture()
    {
        return juce::ImageCache::getFromMemory (BinaryData::button_save_png, BinaryData::button_save_pngSize);
    }

    juce::Image paintWith (juce::Component& component, const std::function<void (juce::Graphics&)>& paint)
    {
        // The last argument clears the image, so every pixel that paint leaves untouched has alpha
        // 0, which the emptiness checks below rely on.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    /** Whether the image shows the given rows of a picture, unscaled, from its top-left. */
    ::testing::AssertionResult showsRows (const juce::Image& image, const juce::Image& picture, int firstRow, int rows)
    {
        // Only the picture's width and the requested rows are compared, and a failure names the
        // first differing pixel in image coordinates.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (image.getPixelAt (x, y) != picture.getPixelAt (x, firstRow + y))
                    return ::testing::AssertionFailure() << "differs at " << x << ", " << y;

        return ::testing::AssertionSuccess();
    }
}

TEST (Retrotogglebutton, SourceIsTheTopHalfWhileOnAndTheBottomHalfWhileOff)
{
    const auto picture = switchPicture();
    ASSERT_TRUE (picture.isValid());

    // The expected areas show the switch picture as two stacked 181 x 255 frames: on in rows 0 to
    // 254, off in rows 255 to 509.
    EXPECT_EQ (Retrotogglebutton::sourceArea (picture, true), juce::Rectangle<int> (0, 0, 181, 255));
    EXPECT_EQ (Retrotogglebutton::sourceArea (picture, false), juce::Rectangle<int> (0, 255, 181, 255));
    EXPECT_TRUE (Retrotogglebutton::sourceArea ({}, true).isEmpty());
}

TEST (Retrotogglebutton, PaintsTheFrameOfItsStateOverTheWholeComponent)
{
    Retrotogglebutton button ("boostButton");
    button.switchImage = switchPicture();
    button.setBounds (0, 0, 181, 255);

    // The same value is passed for both highlight and down, so the frame painted must depend on
    // the toggle state alone.
    for (const auto on : { true, false })
    {
        button.setToggleState (on, juce::dontSendNotification);

        for (const auto down : { false, true })
        {
            const auto image = paintWith (button, [&] (juce::Graphics& g) { button.paintButton (g, down, down); });
            EXPECT_TRUE (showsRows (image, button.switchImage, on ? 0 : 255, 255)) << "on " << on << " down " << down;
        }
    }
}

TEST (Retrotogglebutton, StretchesTheFrameToTheComponent)
{
    Retrotogglebutton button ("boostButton");
    button.switchImage = switchPicture();
    button.setBounds (0, 0, 362, 510);
    button.setToggleState (false, juce::dontSendNotification);

    const auto image = paintWith (button, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    // The reference is the off frame doubled in both directions. Resampling may differ by a shade,
    // so the test compares mean perceived brightness rather than exact pixels.
    const auto expected = button.switchImage.getClippedImage ({ 0, 255, 181, 255 }).rescaled (362, 510);

    auto difference = 0.0;
    for (int y = 0; y < 510; ++y)
        for (int x = 0; x < 362; ++x)
            difference += std::abs (image.getPixelAt (x, y).getPerceivedBrightness()
                                    - expected.getPixelAt (x, y).getPerceivedBrightness());

    // Mean absolute difference per pixel, over 362 x 510 pixels, must stay below 0.01.
    EXPECT_LT (difference / (362.0 * 510.0), 0.01);
}

TEST (RetroCircuitSimpleButton, SourceIsTheTopHalfUnlessHeldDown)
{
    const auto picture = savePicture();
    ASSERT_TRUE (picture.isValid());

    // Frames are 60 x 60: up in rows 0 to 59, down in rows 60 to 119.
    EXPECT_EQ (RetroCircuitSimpleButton::sourceArea (picture, false), juce::Rectangle<int> (0, 0, 60, 60));
    EXPECT_EQ (RetroCircuitSimpleButton::sourceArea (picture, true), juce::Rectangle<int> (0, 60, 60, 60));
    EXPECT_TRUE (RetroCircuitSimpleButton::sourceArea ({}, true).isEmpty());
}

TEST (RetroCircuitSimpleButton, PaintsTheIconIntoTheTopHalfOnly)
{
    RetroCircuitSimpleButton button ("Save Button");
    button.buttonImage = savePicture();
    button.setBounds (0, 0, 60, 120);

    // Highlight is varied too, to show that only the down flag chooses the frame.
    for (const auto down : { false, true })
        for (const auto highlighted : { false, true })
        {
            const auto image = paintWith (button, [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
            EXPECT_TRUE (showsRows (image, button.buttonImage, down ? 60 : 0, 60)) << "down " << down;

            // ASSERT stops at the first painted pixel instead of reporting thousands of failures.
            for (int y = 60; y < 120; ++y)
                for (int x = 0; x < 60; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "bottom half painted at " << x << ", " << y;
        }
}

TEST (RetroButtons, DrawNothingWithoutAPicture)
{
    Retrotogglebutton toggle ("boostButton");
    toggle.setBounds (0, 0, 50, 50);
    RetroCircuitSimpleButton button ("Save Button");
    button.setBounds (0, 0, 50, 50);

    // Both flags are set and no picture is assigned, so any drawing at all would show as a nonzero
    // alpha.
    const auto toggleImage = paintWith (toggle, [&] (juce::Graphics& g) { toggle.paintButton (g, true, true); });
    const auto buttonImage = paintWith (button, [&] (juce::Graphics& g) { button.paintButton (g, true, true); });

    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
        {
            ASSERT_EQ (toggleImage.getPixelAt (x, y).getAlpha(), 0);
            ASSERT_EQ (buttonImage.getPixelAt (x, y).getAlpha(), 0);
        }
}
