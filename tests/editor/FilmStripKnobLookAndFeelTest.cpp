/*
 * Tests `FilmStripKnobLookAndFeel` and its knob subclasses: `frameIndex` must turn a value in a
 * range into one of 64 frames, each look's strip must have the expected frame size and default
 * source rectangle, painting a rotary slider must copy exactly the chosen frame at its own size
 * into the top-left corner with nothing else drawn, a look without a strip must draw nothing, and
 * neighbouring frames must differ so turning a knob is visible.
 */
#include <gtest/gtest.h>

#include "editor/KnobLooks.h"

namespace
{
    // Ranges and values reach the knobs as the parameters' floats.
    struct FrameCase
    {
        const char* name;
        float minimum, maximum, value;
        int frame;
    };

    // The expected frames follow (value - minimum) / (maximum - minimum) × 63 rounded up: -12 to
    // 12 at 0 gives 31.5 and so 32, -11.9 gives 0.26 and so 1, the compress default 0.0558 gives
    // 8.49 and so 9, and dry mix 0 gives 56.25 and so 57; only the exact minimum gives 0.
    const FrameCase frameCases[] = {
        { "CompressMinimum",        0.01f,   0.35f,  0.01f,   0 },
        { "CompressSmallestStep",   0.01f,   0.35f,  0.0101f, 1 },
        { "CompressDefault",        0.01f,   0.35f,  0.0558f, 9 },
        { "CompressMaximum",        0.01f,   0.35f,  0.35f,   63 },
        { "DecibelsMinimum",        -12.0f,  12.0f,  -12.0f,  0 },
        { "DecibelsAboveMinimum",   -12.0f,  12.0f,  -11.9f,  1 },
        { "DecibelsDefault",        -12.0f,  12.0f,  0.0f,    32 },
        { "DecibelsBelowMaximum",   -12.0f,  12.0f,  11.9f,   63 },
        { "DecibelsMaximum",        -12.0f,  12.0f,  12.0f,   63 },
        { "DryMixDefault",          -100.0f, 12.0f,  -100.0f, 0 },
        { "DryMixUnity",            -100.0f, 12.0f,  0.0f,    57 },
        { "DryMixMaximum",          -100.0f, 12.0f,  12.0f,   63 },
    };

    class FrameIndex : public ::testing::TestWithParam<FrameCase> {};

    TEST_P (FrameIndex, RoundsThePositionInTheRangeUp)
    {
        const auto& c = GetParam();
        EXPECT_EQ (FilmStripKnobLookAndFeel::frameIndex (c.value, c.minimum, c.maximum), c.frame);
    }

    INSTANTIATE_TEST_SUITE_P (Knobs, FrameIndex, ::testing::ValuesIn (frameCases),
                              [] (const auto& testCase) { return std::string (testCase.param.name); });

    // `defaultSourceY` is the default value's frame times the frame height: CompKnob 9 × 311 =
    // 2799, OutKnob 32 × 331 = 10592, DryMix frame 0 gives 0; the component size can be smaller or
    // larger than the frame.
    struct KnobCase
    {
        const char* name;
        std::function<std::unique_ptr<FilmStripKnobLookAndFeel>()> makeLook;
        int frameWidth, frameHeight;
        int componentWidth, componentHeight;
        double minimum, maximum, defaultValue;
        int defaultSourceY;
    };

    // Returns a factory rather than a look, so each test builds its own fresh look object.
    template <typename Look>
    std::function<std::unique_ptr<FilmStripKnobLookAndFeel>()> maker()
    {
        return [] { return std::make_unique<Look>(); };
    }

    const KnobCase knobCases[] = {
        { "CompKnob",   maker<CustomLookAndFeel2b>(), 285, 311, 282, 284, 0.01,   0.35, 0.0558,  2799 },
        { "OutKnob",    maker<CustomLookAndFeel3a>(), 286, 331, 286, 331, -12.0,  12.0, 0.0,     10592 },
        { "InputKnob",  maker<CustomLookAndFeel3b>(), 194, 193, 194, 193, -12.0,  12.0, 0.0,     6176 },
        { "OutputKnob", maker<CustomLookAndFeel3c>(), 195, 222, 195, 222, -12.0,  12.0, 0.0,     7104 },
        { "DryMix",     maker<CustomLookAndFeel3d>(), 289, 326, 292, 325, -100.0, 12.0, -100.0,  0 },
    };

    class KnobLook : public ::testing::TestWithParam<KnobCase> {};

    /** Paints a knob as the editor shows it: a rotary slider without a text box. */
    juce::Image paintKnob (juce::LookAndFeel& look, const KnobCase& c, double value)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // Range and value go through float, as the parameters' values do, so the slider's position
        // matches the `frameIndex` the test computes from floats.
        slider.setRange ((double) (float) c.minimum, (double) (float) c.maximum);
        slider.setValue ((double) (float) value, juce::dontSendNotification);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, c.componentWidth, c.componentHeight);

        // The image is cleared to transparent, so any pixel the look did not draw reads as alpha
        // 0.
        juce::Image image (juce::Image::ARGB, c.componentWidth, c.componentHeight, true);
        {
            juce::Graphics g (image);
            slider.paintEntireComponent (g, false);
        }

        // Detaches the look before the slider goes out of scope, leaving the slider with no
        // pointer into the caller's look.
        slider.setLookAndFeel (nullptr);
        return image;
    }

    TEST_P (KnobLook, FrameGeometryAndDefaultSourceRows)
    {
        const auto& c = GetParam();
        const auto look = c.makeLook();

        ASSERT_TRUE (look->knobStrip.isValid());
        EXPECT_EQ (look->getFrameWidth(), c.frameWidth);
        EXPECT_EQ (look->getFrameHeight(), c.frameHeight);
        EXPECT_EQ (look->knobStrip.getHeight(), 64 * c.frameHeight);

        const auto frame = FilmStripKnobLookAndFeel::frameIndex ((float) c.defaultValue, (float) c.minimum, (float) c.maximum);
        // The source rectangle for a frame starts at x 0 and y frame × frameHeight and is one
        // frame in size.
        EXPECT_EQ (look->frameArea (frame), juce::Rectangle<int> (0, c.defaultSourceY, c.frameWidth, c.frameHeight));
    }

    // No scaling or centring is allowed: inside the frame's size every pixel must equal the
    // strip's, and outside it every pixel must be transparent; for CompKnob the 282 × 284
    // component is smaller than its frame, so only the frame's top-left part is compared, while
    // DryMix's three extra columns must stay empty.
    TEST_P (KnobLook, DrawsTheValuesFrameAtItsOwnSizeFromTheTopLeft)
    {
        const auto& c = GetParam();
        const auto look = c.makeLook();
        const auto& strip = look->knobStrip;
        ASSERT_TRUE (strip.isValid());

        for (const auto value : { c.minimum, c.defaultValue, 0.5 * (c.minimum + c.maximum), c.maximum })
        {
            const auto image = paintKnob (*look, c, value);
            const auto frame = FilmStripKnobLookAndFeel::frameIndex ((float) value, (float) c.minimum, (float) c.maximum);

            for (int y = 0; y < c.componentHeight; ++y)
                for (int x = 0; x < c.componentWidth; ++x)
                {
                    const auto drawn = image.getPixelAt (x, y);

                    if (x < c.frameWidth && y < c.frameHeight)
                        ASSERT_EQ (drawn, strip.getPixelAt (x, frame * c.frameHeight + y))
                            << c.name << " value " << value << " at " << x << ", " << y;
                    else
                        ASSERT_EQ (drawn.getAlpha(), 0) << c.name << ": painted outside its frame at " << x << ", " << y;
                }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Knobs, KnobLook, ::testing::ValuesIn (knobCases),
                              [] (const auto& testCase) { return std::string (testCase.param.name); });

    TEST (FilmStripKnobLookAndFeel, DrawsNothingWithoutAStrip)
    {
        // A look built with an empty image; the case's factory is left empty because only
        // `paintKnob` uses the case here.
        FilmStripKnobLookAndFeel look ({}, 100, 100);
        const KnobCase c { "Empty", {}, 100, 100, 100, 100, 0.0, 1.0, 0.5, 0 };

        const auto image = paintKnob (look, c, 0.5);

        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }

    TEST (FilmStripKnobLookAndFeel, NeighbouringFramesDiffer)
    {
        // Picking a frame is only visible if the frames differ: the pointer turns.
        CustomLookAndFeel3b look;
        const auto& strip = look.knobStrip;
        ASSERT_TRUE (strip.isValid());

        for (int frame = 0; frame < 63; ++frame)
        {
            auto differs = false;
            // Compares the 114 × 113 middle region of each 194 × 193 frame with the next frame;
            // both loops stop at the first differing pixel, and all 63 neighbouring pairs are
            // checked.
            for (int y = 40; y < 153 && ! differs; ++y)
                for (int x = 40; x < 154 && ! differs; ++x)
                    differs = strip.getPixelAt (x, frame * 193 + y) != strip.getPixelAt (x, (frame + 1) * 193 + y);

            EXPECT_TRUE (differs) << "frames " << frame << " and " << frame + 1;
        }
    }
}
