/*
 * Turns every parameter's value into text and reads text back into a value, the same way a host
 * does. A fixture builds one processor per test. textOf turns a plain value into a normalised one
 * and asks for its text; valueOf reads text into a normalised value and converts it back to plain.
 * The tests cover fixed expected texts, a sweep through every step of each float range, typed
 * input with units or extra spaces, and the boost switch's named states.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

// The host-visible texts of every parameter, both ways: value to text in the
// panel's units, and text back to the same value.
namespace
{
    struct ParameterTexts : public ::testing::Test
    {
        LarkspanAudioProcessor processor;

        juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState->getParameter (id); }

        // A maximumLength of 0 gives the full text, as the cases that pass no length show.
        juce::String textOf (const char* id, float plain, int maximumLength = 0)
        {
            auto& p = parameter (id);
            return p.getText (p.convertTo0to1 (plain), maximumLength);
        }

        // The inverse of textOf; the result passes through convertFrom0to1, so it is already
        // clamped to the range.
        float valueOf (const char* id, const juce::String& text)
        {
            auto& p = parameter (id);
            return p.convertFrom0to1 (p.getValueForText (text));
        }
    };
}

TEST_F (ParameterTexts, ValuesShowInThePanelsUnits)
{
    struct Case { const char* id; float plain; const char* text; };
    // Positive values carry "+", zero and negative ones do not; only DryMix's floor, -100, reads
    // "-inf", while -99.9 still shows its number. InputKnob 0.04 shows as "0.0" at one decimal.
    const Case cases[] = {
        { "CompKnob", 0.0558f, "1.3 (0.0558)" },
        { "CompKnob", 0.01f, "0.0 (0.0100)" },
        { "CompKnob", 0.35f, "10.0 (0.3500)" },
        { "CompKnob", 0.18f, "5.0 (0.1800)" },
        { "OutKnob", 0.0f, "0.0" },
        { "OutKnob", 3.0f, "+3.0" },
        { "OutKnob", -12.0f, "-12.0" },
        { "InputKnob", -3.5f, "-3.5" },
        { "InputKnob", 0.04f, "0.0" },
        { "OutputKnob", 12.0f, "+12.0" },
        { "DryMix", -100.0f, "-inf" },
        { "DryMix", -99.9f, "-99.9" },
        { "DryMix", -20.0f, "-20.0" },
        { "DryMix", 12.0f, "+12.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.plain), c.text) << c.id << " " << c.plain;

    for (const auto* id : { "OutKnob", "DryMix", "InputKnob", "OutputKnob" })
        EXPECT_EQ (parameter (id).getLabel(), "dB") << id;

    // Hosts with little room: the panel figure alone, or the text cut.
    EXPECT_EQ (textOf ("CompKnob", 0.0558f, 8), "1.3");
    // Twelve characters fit the whole "1.3 (0.0558)", so nothing is dropped.
    EXPECT_EQ (textOf ("CompKnob", 0.0558f, 12), "1.3 (0.0558)");
    // With three characters DryMix is cut to "-20".
    EXPECT_EQ (textOf ("DryMix", -20.0f, 3), "-20");
}

TEST_F (ParameterTexts, EveryValueReadsBackFromItsText)
{
    for (const auto* id : { "CompKnob", "OutKnob", "DryMix", "InputKnob", "OutputKnob" })
    {
        auto& p = parameter (id);
        const auto& range = p.getNormalisableRange();
        // The number of steps in the range, e.g. CompKnob (0.35 - 0.01) / 0.0001 = 3400, so 3401
        // values are checked; rounding keeps a quotient just below a whole number from losing a
        // step.
        const auto steps = juce::roundToInt ((range.end - range.start) / range.interval);

        for (int i = 0; i <= steps; ++i)
        {
            // Snapping removes the float error of start + i * interval, so the value is one the
            // parameter can hold.
            const auto plain = range.snapToLegalValue (range.start + (float) i * range.interval);
            const auto text = textOf (id, plain);
            // The tolerance is a hundredth of a step, so reading back a neighbouring step fails;
            // ASSERT stops at the first failure instead of repeating it thousands of times.
            ASSERT_NEAR (valueOf (id, text), plain, range.interval * 0.01f) << id << " '" << text << "'";

            // With the unit a host may add, too.
            if (p.getLabel().isNotEmpty())
            {
                ASSERT_NEAR (valueOf (id, text + " " + p.getLabel()), plain, range.interval * 0.01f) << id << " '" << text << "'";
            }
        }
    }
}

TEST_F (ParameterTexts, TypedTextIsReadInThePanelsUnits)
{
    struct Case { const char* id; const char* text; float plain; };
    // Bare Compress numbers are on the panel's 0-10 scale: "1.3" is 0.01 + 0.13 * 0.34 = 0.0542,
    // and " 2.5 " is trimmed to 0.095. A bracketed "(0.2)" is taken as the amount itself. "off",
    // "-inf dB" and anything below -100 give DryMix's floor.
    const Case cases[] = {
        { "CompKnob", "1.3", 0.0542f },
        { "CompKnob", "10", 0.35f },
        { "CompKnob", " 2.5 ", 0.095f },
        { "CompKnob", "(0.2)", 0.2f },
        { "OutKnob", "+6 dB", 6.0f },
        { "OutKnob", "-6dB", -6.0f },
        { "OutKnob", "20", 12.0f },
        { "DryMix", "off", -100.0f },
        { "DryMix", "Off", -100.0f },
        { "DryMix", "-inf dB", -100.0f },
        { "DryMix", "-120", -100.0f },
        { "DryMix", "-6.04", -6.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueOf (c.id, c.text), c.plain, 1.0e-4f) << c.id << " '" << c.text << "'";
}

TEST_F (ParameterTexts, BoostSwitchNamesTheShelfState)
{
    auto& boost = parameter ("boostButton");

    // Value 1 (on, the default) bypasses the shelf: the panel's lamp is dark.
    EXPECT_EQ (boost.getText (1.0f, 0), "Boost off");
    EXPECT_EQ (boost.getText (0.0f, 0), "Boost on");
    EXPECT_EQ (boost.getCurrentValueAsText(), "Boost off");
    // The default is the normalised value 1.
    EXPECT_EQ (boost.getDefaultValue(), 1.0f);

    // Each state must survive a trip to text and back exactly.
    for (const auto value : { 0.0f, 1.0f })
        EXPECT_EQ (boost.getValueForText (boost.getText (value, 0)), value);

    // The LV2 metadata's scale points are made from these texts.
    EXPECT_EQ (boost.getAllValueStrings(), juce::StringArray ("Boost on", "Boost off"));
}
