#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float min, max, interval, defaultValue;
        const char* defaultText;
    };

    const ParameterRow expectedRows[] = {
        { "CompKnob",    "Compress",   0.01f,   0.35f, 0.0001f, 0.0558f,  "0.0558" },
        { "OutKnob",     "Output",    -12.0f,  12.0f,  0.1f,    0.0f,     "0.0" },
        { "DryMix",      "Dry Mix",   -100.0f, 12.0f,  0.1f,   -100.0f,   "-100.0" },
        { "InputKnob",   "Input Adj", -12.0f,  12.0f,  0.1f,    0.0f,     "0.0" },
        { "OutputKnob",  "Output Adj",-12.0f,  12.0f,  0.1f,    0.0f,     "0.0" },
    };

    struct ProcessorFixture : public ::testing::Test
    {
        LarkspanAudioProcessor processor;
    };
}

TEST_F (ProcessorFixture, ParametersAppearInTableOrderWithTheirDefinitions)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 6);

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = expectedRows[i];
        SCOPED_TRACE (row.id);

        auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.id);
        EXPECT_FLOAT_EQ (p->range.start, row.min);
        EXPECT_FLOAT_EQ (p->range.end, row.max);
        EXPECT_FLOAT_EQ (p->range.interval, row.interval);
        EXPECT_FLOAT_EQ (p->range.skew, 1.0f);
        EXPECT_FALSE (p->range.symmetricSkew);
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
    EXPECT_EQ (boost->getLabel(), "boostButton");
    EXPECT_TRUE (boost->get());
    EXPECT_EQ (boost->getCurrentValueAsText(), "On");
    EXPECT_FLOAT_EQ (processor.valueTreeState->getRawParameterValue ("boostButton")->load(), 1.0f);
}

TEST_F (ProcessorFixture, NormalisedValuesAreLinearInThePlainValue)
{
    auto& state = *processor.valueTreeState;

    for (const auto* id : { "InputKnob", "OutputKnob", "OutKnob" })
        EXPECT_FLOAT_EQ (state.getParameter (id)->convertFrom0to1 (0.5f), 0.0f) << id;

    EXPECT_FLOAT_EQ (state.getParameter ("DryMix")->convertFrom0to1 (0.0f), -100.0f);
    EXPECT_FLOAT_EQ (state.getParameter ("CompKnob")->convertTo0to1 (0.18f), 0.5f);
}

TEST_F (ProcessorFixture, TextIsParsedSnappedAndClamped)
{
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] = {
        { "InputKnob", "13",     12.0f },
        { "InputKnob", "-3.46",  -3.5f },
        { "InputKnob", "-40",   -12.0f },
        { "DryMix",    "-100",  -100.0f },
        { "DryMix",    "5.04",    5.0f },
        { "CompKnob",  "0.12345", 0.1235f },
        { "CompKnob",  "0",       0.01f },
    };

    for (const auto& c : cases)
    {
        auto* p = processor.valueTreeState->getParameter (c.id);
        const auto plain = p->convertFrom0to1 (p->getValueForText (c.text));
        EXPECT_NEAR (plain, c.expected, 1.0e-5f) << c.id << " '" << c.text << "'";
    }

    auto* boost = processor.valueTreeState->getParameter ("boostButton");

    for (const auto* on : { "on", "Yes", "TRUE", "1", "7" })
        EXPECT_FLOAT_EQ (boost->getValueForText (on), 1.0f) << on;

    for (const auto* off : { "off", "No", "false", "0" })
        EXPECT_FLOAT_EQ (boost->getValueForText (off), 0.0f) << off;

    EXPECT_EQ (boost->getText (0.0f, 100), "Off");
    EXPECT_EQ (processor.valueTreeState->getParameter ("CompKnob")->getText (0.5f, 3), "0.1");
}
