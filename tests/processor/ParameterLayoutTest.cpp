/*
 * Checks the processor's parameter list against a table: five float knobs, then the boost switch,
 * then the character choice, each with its ID, name, range, default and texts. The fixture builds
 * a fresh processor for each test, so every test starts from the defaults. Further tests check
 * that normalisation is linear in the plain value. They also check that typed text is parsed,
 * snapped to the step and clamped into range, for the knobs, the inverted boost switch and the
 * character choice.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
    // One expected float parameter: its range and step, its default as a plain value, and the text
    // and unit label a host shows at that default.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float min, max, interval, defaultValue;
        const char* defaultText;
        const char* label;
    };

    // Texts and labels in the panel's units (parameter texts both ways: ParameterTextTest).
    const ParameterRow expectedRows[] = {
        { "CompKnob",    "Compress",   0.01f,   0.35f, 0.0001f, 0.0558f,  "1.3 (0.0558)", "" },
        { "OutKnob",     "Output",    -12.0f,  12.0f,  0.1f,    0.0f,     "0.0",    "dB" },
        { "DryMix",      "Dry Mix",   -100.0f, 12.0f,  0.1f,   -100.0f,   "-inf",   "dB" },
        { "InputKnob",   "Input Adj", -12.0f,  12.0f,  0.1f,    0.0f,     "0.0",    "dB" },
        { "OutputKnob",  "Output Adj",-12.0f,  12.0f,  0.1f,    0.0f,     "0.0",    "dB" },
    };

    struct ProcessorFixture : public ::testing::Test
    {
        LarkspanAudioProcessor processor;
    };
}

TEST_F (ProcessorFixture, ParametersAppearInTableOrderWithTheirDefinitions)
{
    const auto& params = processor.getParameters();
    // Seven in all: the five table rows, then boost, then character; the indexes used below depend
    // on this order.
    ASSERT_EQ (params.size(), 7);

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = expectedRows[i];
        SCOPED_TRACE (row.id);

        // dynamic_cast gives null if the parameter at this index has another type, and the ASSERT
        // stops the test before that null is used.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_FLOAT_EQ (p->range.start, row.min);
        EXPECT_FLOAT_EQ (p->range.end, row.max);
        EXPECT_FLOAT_EQ (p->range.interval, row.interval);
        // A skew of 1 with no symmetric skew keeps the normalised value linear, which the next
        // test relies on.
        EXPECT_FLOAT_EQ (p->range.skew, 1.0f);
        EXPECT_FALSE (p->range.symmetricSkew);
        // DryMix starts at its floor, -100, which its text shows as "-inf".
        EXPECT_FLOAT_EQ (p->get(), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p->getVersionHint(), 0);
    }

    auto* boost = dynamic_cast<juce::AudioParameterBool*> (params[5]);
    ASSERT_NE (boost, nullptr);
    EXPECT_EQ (boost->getParameterID(), "boostButton");
    EXPECT_EQ (boost->getName (100), "Boost Switch");
    EXPECT_EQ (boost->getLabel(), "");
    EXPECT_TRUE (boost->get());
    // On (1, the default) bypasses the shelf: the boost is off.
    EXPECT_EQ (boost->getCurrentValueAsText(), "Boost off");
    // The raw value read through the value tree state must agree with the parameter: 1.0, the
    // bypassing default.
    EXPECT_FLOAT_EQ (processor.valueTreeState->getRawParameterValue ("boostButton")->load(), 1.0f);

    // Character came later: last, with a higher version hint than the others.
    auto* character = dynamic_cast<juce::AudioParameterChoice*> (params[6]);
    ASSERT_NE (character, nullptr);
    EXPECT_EQ (character->getParameterID(), "character");
    EXPECT_EQ (character->getName (100), "Character");
    EXPECT_EQ (character->choices, juce::StringArray ({ "Smooth", "Punchy" }));
    EXPECT_EQ (character->getIndex(), 0);
    EXPECT_EQ (character->getCurrentValueAsText(), "Smooth");
    EXPECT_EQ (character->getVersionHint(), 1);
    const juce::AudioProcessorParameter& asSeenByHost = *character;
    // Two choices give two steps, so hosts treat the parameter as discrete.
    EXPECT_EQ (asSeenByHost.getNumSteps(), 2);
    EXPECT_TRUE (asSeenByHost.isDiscrete());
    EXPECT_TRUE (character->isAutomatable());
}

TEST_F (ProcessorFixture, NormalisedValuesAreLinearInThePlainValue)
{
    auto& state = *processor.valueTreeState;

    // These ranges run from -12 to 12, so normalised 0.5 lands on 0 dB.
    for (const auto* id : { "InputKnob", "OutputKnob", "OutKnob" })
        EXPECT_FLOAT_EQ (state.getParameter (id)->convertFrom0to1 (0.5f), 0.0f) << id;

    EXPECT_FLOAT_EQ (state.getParameter ("DryMix")->convertFrom0to1 (0.0f), -100.0f);
    // CompKnob spans 0.01 to 0.35, so (0.18 - 0.01) / 0.34 = 0.5.
    EXPECT_FLOAT_EQ (state.getParameter ("CompKnob")->convertTo0to1 (0.18f), 0.5f);
}

TEST_F (ProcessorFixture, TextIsParsedSnappedAndClamped)
{
    struct Case { const char* id; const char* text; float expected; };
    // Panel 5 is half of 0.01 to 0.35, so 0.18; the bracketed 0.12345 snaps to the 0.0001 step as
    // 0.1235; 0 and 12 clamp to the range ends.
    const Case cases[] = {
        { "InputKnob", "13",     12.0f },
        { "InputKnob", "-3.46",  -3.5f },
        { "InputKnob", "-40",   -12.0f },
        { "DryMix",    "-100",  -100.0f },
        { "DryMix",    "5.04",    5.0f },
        // Compress reads a bare number on the panel's 0-10 scale, and the
        // amount in brackets exactly.
        { "CompKnob",  "5",       0.18f },
        { "CompKnob",  "1.3 (0.12345)", 0.1235f },
        { "CompKnob",  "0",       0.01f },
        { "CompKnob",  "12",      0.35f },
    };

    for (const auto& c : cases)
    {
        auto* p = processor.valueTreeState->getParameter (c.id);
        // The text goes to a normalised value and back to plain, so both snapping and clamping
        // apply: "-3.46" snaps to the 0.1 step as -3.5, and "13" clamps to 12.
        const auto plain = p->convertFrom0to1 (p->getValueForText (c.text));
        EXPECT_NEAR (plain, c.expected, 1.0e-5f) << c.id << " '" << c.text << "'";
    }

    auto* boost = processor.valueTreeState->getParameter ("boostButton");

    // Words name the boost (on = shelf engaged = value 0); numbers and
    // true/false are the raw value.
    for (const auto* bypassed : { "off", "Boost off", "No", "true", "1", "7" })
        EXPECT_FLOAT_EQ (boost->getValueForText (bypassed), 1.0f) << bypassed;

    // "false" and "0" are the raw value 0, which engages the shelf.
    for (const auto* engaged : { "on", "Boost on", "YES", "false", "0" })
        EXPECT_FLOAT_EQ (boost->getValueForText (engaged), 0.0f) << engaged;

    EXPECT_EQ (boost->getText (0.0f, 100), "Boost on");
    // With only three characters of room the text becomes "On".
    EXPECT_EQ (boost->getText (0.0f, 3), "On");
    // Compress at normalised 0.5 with three characters of room gives the panel figure "5.0" alone,
    // without the bracketed amount.
    EXPECT_EQ (processor.valueTreeState->getParameter ("CompKnob")->getText (0.5f, 3), "5.0");

    // Character by name in any case, its first letters, or the index; other
    // texts give the default.
    auto* character = processor.valueTreeState->getParameter ("character");

    // "P" matches Punchy by its first letter; "vell" and the empty text match nothing and give
    // index 0. convertFrom0to1 turns the normalised result back into an index.
    for (const auto& [text, index] : { std::pair { "Punchy", 1 }, std::pair { "punchy", 1 }, std::pair { "P", 1 },
                                       std::pair { "1", 1 }, std::pair { "SMOOTH", 0 }, std::pair { "0", 0 },
                                       std::pair { "vell", 0 }, std::pair { "", 0 } })
        EXPECT_FLOAT_EQ (character->convertFrom0to1 (character->getValueForText (text)), (float) index) << "'" << text << "'";

    EXPECT_EQ (character->getText (1.0f, 100), "Punchy");
    // Three characters of room cut "Smooth" to "Smo".
    EXPECT_EQ (character->getText (0.0f, 3), "Smo");
}
