/*
 * Checks how the processor saves and restores its host state. getStateInformation writes the value
 * tree as bytes: two preset properties on the root and one PARAM child per parameter.
 * setStateInformation must bring that back exactly, accept a tree whose root has another type,
 * fill in Character when an older state lacks it, and leave the current state untouched when the
 * bytes are damaged. Each fixture test gets a fresh processor and helpers that set, read and
 * serialise parameters in plain units. A separate test checks which bus layouts the processor
 * accepts.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedTemporaryHome.h"

namespace
{
    // A fresh processor for each test, so values set in one test never reach another.
    struct HostState : public ::testing::Test
    {
        // Declared before the processor, so it is constructed before it and destroyed after it.
        // Swapping the two members would build or tear down the processor outside the scope that
        // home sets up.
        ScopedTemporaryHome home;
        LarkspanAudioProcessor processor;

        // The tests use both the parameters and the state tree behind them, so the whole value
        // tree state is exposed rather than single values.
        juce::AudioProcessorValueTreeState& state() { return *processor.valueTreeState; }

        // Reads the raw parameter value, which is in the parameter's plain units, the same units
        // that set takes. The id must name an existing parameter.
        float value (const char* id) { return state().getRawParameterValue (id)->load(); }

        // Takes a plain value and converts it to the 0..1 form that setValueNotifyingHost expects.
        // Host and listeners therefore see the change exactly as if a knob had moved.
        void set (const char* id, float plain)
        {
            auto* p = state().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        // Serialises into a new block on each call. Tests can then compare two calls byte for
        // byte, or keep one as a snapshot.
        juce::MemoryBlock blob()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        void restore (const juce::MemoryBlock& block)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }
    };
}

// The blob of an untouched processor, parsed back into a tree: root type, both preset properties
// in order, and every parameter at its default.
TEST_F (HostState, DefaultBlobHoldsEveryParameterAndThePresetProperties)
{
    const auto tree = juce::ValueTree::readFromData (blob().getData(), blob().getSize());

    ASSERT_TRUE (tree.hasType ("Plumtide"));
    // Exactly two properties, with the preset name first and the modified flag second. An extra or
    // reordered property fails here.
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) tree["Preset_Has_Been_Modified"]);

    // Defaults in plain units. The order does not matter because each child is looked up by its
    // id.
    const std::pair<const char*, double> defaults[] = {
        { "CompKnob", 0.0558 }, { "OutKnob", 0.0 }, { "DryMix", -100.0 },
        { "InputKnob", 0.0 }, { "OutputKnob", 0.0 }, { "boostButton", 1.0 }, { "character", 0.0 },
    };

    // Seven children means no parameter is missing and none is extra.
    ASSERT_EQ (tree.getNumChildren(), 7);

    for (const auto& [id, expected] : defaults)
    {
        const auto child = tree.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_NEAR ((double) child["value"], expected, 1.0e-6) << id;
    }
}

// Saves a changed state, restores the defaults, then restores the changed state. Both directions
// must carry the parameters and the preset properties.
TEST_F (HostState, RoundTripRestoresValuesAndPresetProperties)
{
    // Taken before any change, so restoring it later must undo every set below.
    const auto defaults = blob();

    set ("CompKnob", 0.2f);
    set ("DryMix", -6.0f);
    set ("boostButton", 0.0f);
    set ("character", 1.0f);
    // These properties sit on the tree itself, not in any parameter, and must still travel in the
    // blob.
    state().state.setProperty ("Current_Selected_Preset", "Punchy", nullptr);
    state().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    const auto changed = blob();
    restore (defaults);

    EXPECT_NEAR (value ("CompKnob"), 0.0558f, 1.0e-6f);
    EXPECT_FLOAT_EQ (value ("DryMix"), -100.0f);
    EXPECT_FLOAT_EQ (value ("boostButton"), 1.0f);
    EXPECT_FLOAT_EQ (value ("character"), 0.0f);
    EXPECT_EQ (state().state["Current_Selected_Preset"].toString(), "Default");

    restore (changed);
    EXPECT_NEAR (value ("CompKnob"), 0.2f, 1.0e-6f);
    EXPECT_FLOAT_EQ (value ("DryMix"), -6.0f);
    EXPECT_FLOAT_EQ (value ("boostButton"), 0.0f);
    EXPECT_FLOAT_EQ (value ("character"), 1.0f);
    // The settings read for processing must follow the restored parameter, not only the parameter
    // value itself.
    EXPECT_EQ (processor.readSettings().character, 1);
    EXPECT_EQ (state().state["Current_Selected_Preset"].toString(), "Punchy");
    EXPECT_TRUE ((bool) state().state["Preset_Has_Been_Modified"]);
    // Saving again right after a restore must give identical bytes, so nothing was dropped, added
    // or reordered on the way.
    EXPECT_EQ (blob(), changed);
}

TEST_F (HostState, ChangeJustBeforeSavingIsInTheBlob)
{
    // No delay between setting and saving: the blob must already hold the new value.
    set ("InputKnob", 4.5f);
    const auto tree = juce::ValueTree::readFromData (blob().getData(), blob().getSize());
    EXPECT_NEAR ((double) tree.getChildWithProperty ("id", "InputKnob")["value"], 4.5, 1.0e-6);
}

// A tree whose root has another type and names only InputKnob. The root type is adopted, InputKnob
// takes the tree's value, and OutKnob keeps the value it had before the load. OutKnob's PARAM
// child must also stay in the state tree.
TEST_F (HostState, ForeignRootTypeReplacesStateAndKeepsUnmentionedParameters)
{
    set ("OutKnob", 3.0f);

    juce::ValueTree foreign ("SomethingElse");
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "InputKnob", nullptr).setProperty ("value", -7.0, nullptr);
    foreign.appendChild (param, nullptr);

    juce::MemoryOutputStream out;
    foreign.writeToStream (out);
    processor.setStateInformation (out.getData(), (int) out.getDataSize());

    EXPECT_TRUE (state().state.hasType ("SomethingElse"));
    EXPECT_FLOAT_EQ (value ("InputKnob"), -7.0f);
    EXPECT_FLOAT_EQ (value ("OutKnob"), 3.0f);
    EXPECT_TRUE (state().state.getChildWithProperty ("id", "OutKnob").isValid());
}

TEST_F (HostState, StatesSavedBeforeCharacterExistedLoadAsSmooth)
{
    // A state of the six older parameters, as saved before Character existed.
    set ("CompKnob", 0.2f);
    auto tree = juce::ValueTree::readFromData (blob().getData(), blob().getSize());
    // Removing the character child leaves the six children of the older layout, which the next
    // line confirms.
    tree.removeChild (tree.getChildWithProperty ("id", "character"), nullptr);
    ASSERT_EQ (tree.getNumChildren(), 6);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    // Whatever this instance plays, the old state brings back Smooth, while
    // the other parameters take the state's values.
    set ("character", 1.0f);
    // Changed after saving, so that a correct restore visibly brings CompKnob back to 0.2.
    set ("CompKnob", 0.3f);
    restore (out.getMemoryBlock());

    // A missing Character falls back to 0 (Smooth), not to this instance's current 1. Its PARAM
    // child is added back to the tree.
    EXPECT_FLOAT_EQ (value ("character"), 0.0f);
    EXPECT_EQ (processor.readSettings().character, 0);
    EXPECT_NEAR (value ("CompKnob"), 0.2f, 1.0e-6f);
    EXPECT_TRUE (state().state.getChildWithProperty ("id", "character").isValid());
}

// A block that already holds 47 bytes must end up equal to a fresh blob. The old content is
// replaced, not kept in front.
TEST_F (HostState, BlobOverwritesTheBlockInsteadOfAppending)
{
    juce::MemoryBlock block;
    block.append ("previous content that is long enough to notice", 47);
    processor.getStateInformation (block);
    EXPECT_EQ (block, blob());
}

// Each damaged blob must be refused as a whole. The tree's XML and the parameter values have to
// stay exactly as they were before the load.
TEST_F (HostState, DamagedBytesAreRefusedAndTheStateKept)
{
    set ("CompKnob", 0.3f);
    set ("OutputKnob", -2.0f);
    set ("character", 1.0f);
    // The good blob and an XML snapshot are taken before the damaged loads, for the comparisons
    // inside the loop.
    const auto good = blob();
    const auto before = state().state.toXmlString();

    std::vector<juce::MemoryBlock> damaged;
    damaged.emplace_back();                                        // empty
    damaged.emplace_back (good.getData(), 1);                      // type name cut
    damaged.emplace_back (good.getData(), good.getSize() / 2);     // truncated mid-way
    damaged.emplace_back (good.getData(), good.getSize() - 3);     // last value cut
    // The constructor's second argument zero-fills the three bytes.
    damaged.emplace_back (3, true);                                // three zero bytes: invalid tree

    {
        // A stored value that is not a finite number.
        auto tree = juce::ValueTree::readFromData (good.getData(), good.getSize());
        // The tree itself still parses; only this one value is NaN, so the refusal must come from
        // checking the values.
        tree.getChildWithProperty ("id", "CompKnob").setProperty ("value", std::nan (""), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        damaged.push_back (out.getMemoryBlock());
    }

    // The same three parameters are checked after every case, so a partly applied load also fails.
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        processor.setStateInformation (damaged[i].getData(), (int) damaged[i].getSize());
        EXPECT_EQ (state().state.toXmlString(), before) << "case " << i;
        EXPECT_NEAR (value ("CompKnob"), 0.3f, 1.0e-6f) << "case " << i;
        EXPECT_FLOAT_EQ (value ("OutputKnob"), -2.0f) << "case " << i;
        EXPECT_FLOAT_EQ (value ("character"), 1.0f) << "case " << i;
    }

    // Padding after an intact blob is harmless.
    set ("CompKnob", 0.1f);
    // Four zero bytes after an intact blob: the blob still loads, bringing CompKnob from 0.1 back
    // to the stored 0.3.
    auto padded = good;
    padded.append ("\0\0\0\0", 4);
    restore (padded);
    EXPECT_NEAR (value ("CompKnob"), 0.3f, 1.0e-6f);
}

// Only layouts with mono in and mono out, or stereo in and stereo out, are accepted. Mismatched,
// multichannel and disabled sides are refused.
TEST (BusLayouts, OnlyMatchingMonoOrStereoIsAccepted)
{
    ScopedTemporaryHome home;
    LarkspanAudioProcessor processor;

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    // Each case builds a layout of one input bus and one output bus, so only the channel sets
    // differ.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}
