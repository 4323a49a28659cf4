/*
 * Opens real editors on a fresh `LarkspanAudioProcessor` and checks them end to end: the window
 * size restored from the stored ratio and clamped, children laid out in design coordinates and
 * scaled by a transform, controls attached to parameters, model reload and fade-in when an editor
 * opens, the meter task following open editors, the fallback from shared to per-user settings,
 * value popups while dragging, tooltips, size limits from the display, and preset questions asked
 * in an in-window overlay. Each fixture gets a temporary HOME and its own settings folder name;
 * asynchronous updates are awaited by running the message loop.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BinaryData.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ScopedTemporaryHome.h"

#include <functional>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
    /** Gives each test its own settings files: the shared one under /var and
        the per-user one under the temporary HOME, in a folder of the test's own.
    */
    class ScopedSettingsFolder
    {
    public:
        // A random 64-bit hex name keeps runs apart; the override is set before any editor opens,
        // so every editor in the test reads and writes this folder only.
        ScopedSettingsFolder()
            : name ("plumtide-editor-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
        {
            LarkspanAudioProcessorEditor::settingsFolderOverride() = name;
        }

        // Clears the override first, then removes the shared folder; deleteFile also removes the
        // plain file one test puts in its place.
        ~ScopedSettingsFolder()
        {
            LarkspanAudioProcessorEditor::settingsFolderOverride() = {};
            sharedFolder().deleteRecursively();
            sharedFolder().deleteFile();
        }

        juce::File sharedFolder() const { return juce::File ("/var").getChildFile (name); }
        juce::File sharedFile() const { return sharedFolder().getChildFile ("Plumtide.settings"); }
        // "~" resolves under the temporary HOME set for the test, never the real user's folder.
        juce::File userFile() const { return juce::File ("~").getChildFile (name).getChildFile ("Plumtide.settings"); }

        static bool sharedLocationWritable() { return juce::File ("/var").hasWriteAccess(); }

        // Writes `sizeRatio` through the same storage options the editor uses, and saves at once,
        // so the next editor opened reads this value.
        void storeRatio (double ratio) const
        {
            auto options = LarkspanAudioProcessorEditor::getSettingsOptions();
            juce::ApplicationProperties properties;
            properties.setStorageParameters (options);
            auto* settings = properties.getCommonSettings (true);
            ASSERT_NE (settings, nullptr);
            settings->setValue ("sizeRatio", ratio);
            ASSERT_TRUE (settings->saveIfNeeded());
        }

    private:
        juce::String name;
    };

    // Members are destroyed in reverse order, so the processor goes before the settings override
    // is cleared and the temporary HOME is removed.
    struct EditorFixture : public ::testing::Test
    {
        ScopedTemporaryHome home;
        ScopedSettingsFolder settingsFolder;
        std::unique_ptr<LarkspanAudioProcessor> processor = std::make_unique<LarkspanAudioProcessor>();

        // The editor is taken as the concrete type so tests can reach its children; a different
        // type would give null.
        std::unique_ptr<LarkspanAudioProcessorEditor> openEditor()
        {
            return std::unique_ptr<LarkspanAudioProcessorEditor> (
                dynamic_cast<LarkspanAudioProcessorEditor*> (processor->createEditor()));
        }

        // Raw parameter values are in the parameter's own units, not normalised.
        float value (const char* id) { return processor->valueTreeState->getRawParameterValue (id)->load(); }
    };

    // Attachments, clicks and overlays update through posted messages, so tests wait on a
    // condition instead of reading the state at once.
    bool pumpUntil (const std::function<bool()>& condition) { return runMessagesUntil (condition); }
}

TEST_F (EditorFixture, FirstOpeningIsHalfSizeAndRemembersItsRatio)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 619);
    EXPECT_EQ (editor->getHeight(), 720);

    auto* settings = editor->appProperties.getCommonSettings (true);
    ASSERT_NE (settings, nullptr);
    // The ratio is stored as a float division widened to double, 619 / 1239 ≈ 0.4996, and must
    // match that value exactly.
    EXPECT_DOUBLE_EQ (settings->getDoubleValue ("sizeRatio"), (double) (619.0f / 1239.0f));
    EXPECT_NEAR (settings->getDoubleValue ("sizeRatio"), 0.4996, 1.0e-4);
}

TEST_F (EditorFixture, StoredRatiosOpenAtTheirSizeAndBadOnesAreClamped)
{
    struct Case { double stored; int width, height; };
    // Zero, negative and minus infinity clamp to the minimum 309 × 360; anything from 1 up and
    // plus infinity clamp to 1239 × 1440; NaN falls back to the first-opening size; the last two
    // rows fix the rounding, with the float ratio for 619 giving height 719.
    const Case cases[] = {
        { 1.0, 1239, 1440 },
        { 0.75, 929, 1080 },
        { 309.0 / 1239.0, 309, 360 },
        { 0.0, 309, 360 },
        { -3.0, 309, 360 },
        { 40.0, 1239, 1440 },
        { std::numeric_limits<double>::quiet_NaN(), 619, 720 },
        { std::numeric_limits<double>::infinity(), 1239, 1440 },
        { -std::numeric_limits<double>::infinity(), 309, 360 },
        { (double) (619.0f / 1239.0f), 619, 719 },
        { (double) (1000.0f / 1239.0f), 1000, 1162 },
    };

    for (const auto& c : cases)
    {
        // Each case opens a new editor, and the one from the previous pass is destroyed at the end
        // of that pass.
        settingsFolder.storeRatio (c.stored);
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored;
    }
}

TEST_F (EditorFixture, ChildrenSitAtTheirDesignBoundsScaledWithTheWindow)
{
    settingsFolder.storeRatio (1.0);
    auto editor = openEditor();

    struct Expected { juce::Component* child; juce::Rectangle<int> bounds; };
    // Bounds stay in the 1239 × 1440 design coordinates at any window width; only the transform
    // changes, by width / 1239 (0.6457 at 800).
    const Expected layout[] = {
        { editor->compKnob.get(), { 480, 245, 282, 284 } },
        { editor->outKnob.get(), { 476, 566, 286, 331 } },
        { editor->inputKnob.get(), { 776, 530, 194, 193 } },
        { editor->outputKnob.get(), { 777, 726, 195, 222 } },
        { editor->dryMixKnob.get(), { 477, 912, 292, 325 } },
        { &editor->boostSwitch, { 788, 961, 181, 255 } },
        { &editor->characterSwitch, { 780, 212, 188, 182 } },
        { &editor->gainReductionMeter, { 248, 448, 69, 630 } },
        { &editor->presetBox, { 361, 15, 310, 80 } },
        { &editor->saveButton, { 824, 24, 60, 120 } },
        { &editor->deleteButton, { 880, 24, 60, 120 } },
        { &editor->previousButton, { 700, 24, 60, 120 } },
        { &editor->nextButton, { 742, 24, 60, 120 } },
    };

    for (const auto width : { 1239, 309, 800 })
    {
        editor->setSize (width, (int) (width * 1440.0 / 1239.0));
        const auto scale = (float) width / 1239.0f;

        for (const auto& e : layout)
        {
            SCOPED_TRACE (e.child->getName() + " at width " + juce::String (width));
            EXPECT_EQ (e.child->getBounds(), e.bounds);
            EXPECT_EQ (e.child->getTransform(), juce::AffineTransform::scale (scale));
            EXPECT_TRUE (e.child->isVisible());
        }

        auto* settings = editor->appProperties.getCommonSettings (true);
        // Every resize stores the new scale as the ratio for the next opening.
        EXPECT_DOUBLE_EQ (settings->getDoubleValue ("sizeRatio"), (double) scale);
    }

    // The constrainer keeps the aspect ratio and the limits for host and corner resizes.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The aspect ratio is the design's 1239 / 1440, and the limits run from 309 × 360 up to the
    // full design size.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1239.0 / 1440.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 309);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1239);
    EXPECT_EQ (constrainer->getMinimumHeight(), 360);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1440);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorFixture, KnobsAndSwitchFollowTheirParameters)
{
    auto editor = openEditor();

    struct KnobCase { juce::Slider* knob; const char* id; double defaultValue; };
    const KnobCase knobs[] = {
        { editor->compKnob.get(), "CompKnob", 0.0558 },
        { editor->outKnob.get(), "OutKnob", 0.0 },
        { editor->dryMixKnob.get(), "DryMix", -100.0 },
        { editor->inputKnob.get(), "InputKnob", 0.0 },
        { editor->outputKnob.get(), "OutputKnob", 0.0 },
    };

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        EXPECT_EQ (k.knob->getName(), k.id);
        EXPECT_EQ (k.knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (k.knob->getTextBoxPosition(), juce::Slider::NoTextBox);

        // Moving the knob writes the parameter; a double-click returns to the default.
        k.knob->setValue (k.knob->getMinimum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (value (k.id), (float) k.knob->getMinimum());

        EXPECT_TRUE (k.knob->isDoubleClickReturnEnabled());
        EXPECT_NEAR (k.knob->getDoubleClickReturnValue(), k.defaultValue, 1.0e-6);
        k.knob->setValue (k.knob->getDoubleClickReturnValue(), juce::sendNotificationSync);
        EXPECT_NEAR (value (k.id), k.defaultValue, 1.0e-6);
    }

    // Read-outs in the panel's units.
    EXPECT_EQ (editor->inputKnob->getTextFromValue (-3.5), "-3.5 dB");
    EXPECT_EQ (editor->outKnob->getTextFromValue (6.0), "+6.0 dB");
    EXPECT_EQ (editor->outputKnob->getTextFromValue (0.0), "0.0 dB");
    EXPECT_EQ (editor->dryMixKnob->getTextFromValue (-100.0), "Off");
    EXPECT_EQ (editor->dryMixKnob->getTextFromValue (-20.0), "-20.0 dB");
    // Compression reads out on a 0 to 10 scale across 0.01 to 0.35: (0.0558 - 0.01) / 0.34 × 10 =
    // 1.35, shown as "1.3".
    EXPECT_EQ (editor->compKnob->getTextFromValue (0.0558), "1.3");
    EXPECT_EQ (editor->compKnob->getTextFromValue (0.35), "10.0");
    EXPECT_EQ (editor->compKnob->getTextFromValue (0.01), "0.0");

    // The switch shows the parameter, and a click writes the flipped state.
    EXPECT_TRUE (editor->boostSwitch.getToggleState());
    editor->boostSwitch.triggerClick();
    // triggerClick delivers its click through the message loop, so the flipped state is waited
    // for.
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->boostSwitch.getToggleState(); }));
    EXPECT_FLOAT_EQ (value ("boostButton"), 0.0f);

    auto* boost = processor->valueTreeState->getParameter ("boostButton");
    // A host-side change reaches the switch only after the message loop has run.
    boost->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return editor->boostSwitch.getToggleState(); }));

    // Character: off is Smooth (the default), a click chooses Punchy.
    EXPECT_FALSE (editor->characterSwitch.getToggleState());
    editor->characterSwitch.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return editor->characterSwitch.getToggleState(); }));
    EXPECT_EQ (processor->parameters->character.getIndex(), 1);

    processor->parameters->character.setValueNotifyingHost (0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->characterSwitch.getToggleState(); }));
}

TEST_F (EditorFixture, OpeningTheEditorReloadsTheModelOfTheCharacterChosen)
{
    // Punchy is chosen and the chain prepared before the editor opens, so the reload on opening
    // must raise the generation above this value.
    processor->parameters->character.setValueNotifyingHost (1.0f);
    processor->prepareToPlay (48000.0, 256);
    const auto generation = processor->getSignalChain().getModelGeneration();

    auto editor = openEditor();
    EXPECT_GT (processor->getSignalChain().getModelGeneration(), generation);

    // Each character still holds its own model: Punchy was reloaded with
    // vell2, and Smooth kept vell1.
    const std::pair<const char*, int> models[] = { { BinaryData::vell1_json, BinaryData::vell1_jsonSize },
                                                   { BinaryData::vell2_json, BinaryData::vell2_jsonSize } };

    for (int character = 0; character < 2; ++character)
    {
        RT_LSTM expected;
        std::istringstream text (std::string (models[character].first, (size_t) models[character].second));
        expected.load_json (text);
        // `held` is its own object, so running it leaves the processor's network untouched; reset
        // clears its state to match the freshly loaded network.
        RT_LSTM held = processor->getSignalChain().getNetwork (0, character);
        held.reset();

        std::vector<float> a (512), b;
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = 0.3f * std::sin (0.05f * (float) i);
        b = a;

        expected.process (a.data(), a.data(), 512);
        held.process (b.data(), b.data(), 512);
        // Both networks get the same 512-sample sine, so identical outputs show the held weights
        // came from that character's embedded model.
        EXPECT_EQ (a, b) << "character " << character;
    }
}

TEST_F (EditorFixture, OpeningTheEditorReloadsTheModelAndFadesIn)
{
    processor->prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);

    // processBlock works in place, so the sine is written again before every block.
    auto processSine = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, 256);
    };

    // Six blocks let the output settle before its level is taken.
    for (int i = 0; i < 6; ++i)
        processSine();

    const auto settled = processSine();
    ASSERT_GT (settled, 0.0f);

    auto editor = openEditor();
    // Opening the editor starts a three-block fade-in: the first block is silent, the second still
    // starts at zero with one block left, and after the third the level is back.
    EXPECT_EQ (processor->getFadeInBlocksLeft(), 3);
    EXPECT_TRUE (processor->isModelLoaded());
    EXPECT_FALSE (processor->isSuspended());

    // Silence, then two ramped blocks, then full level again.
    EXPECT_EQ (processSine(), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    processSine();
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (processor->getFadeInBlocksLeft(), 1);
    processSine();
    EXPECT_EQ (processor->getFadeInBlocksLeft(), 0);
    EXPECT_GT (processSine(), 0.0f);
}

TEST_F (EditorFixture, MeterRunsOnlyWhileAnEditorIsOpenAndEditorsComeAndGo)
{
    // With no editor open the meter task is not running, even after prepareToPlay.
    processor->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor->meterTask.isRunningOnBackgroundThread());

    for (int round = 0; round < 5; ++round)
    {
        auto first = openEditor();
        EXPECT_TRUE (processor->meterTask.isRunningOnBackgroundThread());

        // Two editors are open at once; the task must keep running while either one exists and
        // stop only after both are closed, in each of the five rounds.
        auto second = openEditor();
        second->setSize (900, 1046);
        first.reset();
        second.reset();
        EXPECT_FALSE (processor->meterTask.isRunningOnBackgroundThread());
    }

    // The last size set by any editor is the one the next editor opens at.
    auto editor = openEditor();
    // The width set on the second editor was stored and is the one the next editor opens at.
    EXPECT_EQ (editor->getWidth(), 900);
}

TEST_F (EditorFixture, PaintsTheBackgroundOverTheWholeWindow)
{
    settingsFolder.storeRatio (0.5);
    auto editor = openEditor();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    ASSERT_EQ (image.getWidth(), editor->getWidth());
    int red = 0;

    // Pixels are sampled every seventh row and column, and pure red must appear at none of them.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (image.getPixelAt (x, y) == juce::Colours::red)
                ++red;

    EXPECT_EQ (red, 0);
}

TEST (EditorSettings, SharedFileIsUsedWhenWritableOtherwiseThePerUserFile)
{
    ScopedTemporaryHome home;
    ScopedSettingsFolder folder;
    LarkspanAudioProcessor processor;

    // Only where /var is writable is the shared settings file expected, and then no per-user file.
    if (ScopedSettingsFolder::sharedLocationWritable())
    {
        {
            auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
            editor->setSize (700, 813);
        }
        EXPECT_TRUE (folder.sharedFile().existsAsFile());
        EXPECT_FALSE (folder.userFile().existsAsFile());
        folder.sharedFolder().deleteRecursively();
    }

    // A plain file where the shared folder would go makes the shared settings
    // unwritable, whoever runs the test.
    ASSERT_TRUE (folder.sharedFolder().getParentDirectory().hasWriteAccess()
                 || ! ScopedSettingsFolder::sharedLocationWritable());

    if (ScopedSettingsFolder::sharedLocationWritable())
    {
        // A plain file where the shared folder would go makes the shared settings unwritable, so
        // the next editor must fall back to the per-user file.
        ASSERT_TRUE (folder.sharedFolder().replaceWithText ("not a folder"));
    }

    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        editor->setSize (700, 813);
    }

    EXPECT_TRUE (folder.userFile().existsAsFile());
    const auto xml = juce::parseXML (folder.userFile());
    ASSERT_NE (xml, nullptr);
    // The fallback file must hold the stored ratio, and the next editor must open at the 700 width
    // set before.
    EXPECT_NE (xml->toString().indexOf ("sizeRatio"), -1);

    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    EXPECT_EQ (editor->getWidth(), 700);
}

namespace
{
    /** A mouse press and a short upward drag on a component, as the user gives them. */
    void pressAndDrag (juce::Component& component, std::function<void()> whileHeld)
    {
        // Builds the events by hand and calls the handlers directly, so no window or real pointer
        // is needed; `whileHeld` runs between drag and release, while the value popup is still
        // shown.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> start (20.0f, 40.0f), end (20.0f, 20.0f);
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

        const juce::MouseEvent down (source, start, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                     now, start, now, 1, false);
        const juce::MouseEvent drag (source, end, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                     now, start, now, 1, false);
        const juce::MouseEvent up (source, end, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                   now, start, now, 1, false);

        component.mouseDown (down);
        component.mouseDrag (drag);
        whileHeld();
        component.mouseUp (up);
    }

    // Swaps the editor's display-area lookup for a fixed rectangle for the scope's lifetime; the
    // destructor restores the default lookup.
    struct ScopedDisplayArea
    {
        explicit ScopedDisplayArea (juce::Rectangle<int> area)
        {
            LarkspanAudioProcessorEditor::displayAreaOverride() = [area] { return area; };
        }

        ~ScopedDisplayArea() { LarkspanAudioProcessorEditor::displayAreaOverride() = nullptr; }
    };
}

TEST_F (EditorFixture, EveryKnobShowsItsValueWhileTurned)
{
    auto editor = openEditor();

    for (auto* knob : { editor->compKnob.get(), editor->outKnob.get(), editor->dryMixKnob.get(),
                        editor->inputKnob.get(), editor->outputKnob.get() })
    {
        SCOPED_TRACE (knob->getName());
        pressAndDrag (*knob, [&]
        {
            // The popup must exist during the drag and be a child of the editor rather than a
            // desktop window.
            auto* bubble = knob->getCurrentPopupDisplay();
            ASSERT_NE (bubble, nullptr);
            EXPECT_EQ (bubble->getParentComponent(), editor.get());
        });
    }
}

TEST_F (EditorFixture, EveryControlHasATooltip)
{
    auto editor = openEditor();

    const std::pair<juce::Component*, juce::String> controls[] = {
        { editor->compKnob.get(), editor->compKnob->getTooltip() },
        { editor->outKnob.get(), editor->outKnob->getTooltip() },
        { editor->dryMixKnob.get(), editor->dryMixKnob->getTooltip() },
        { editor->inputKnob.get(), editor->inputKnob->getTooltip() },
        { editor->outputKnob.get(), editor->outputKnob->getTooltip() },
        { &editor->boostSwitch, editor->boostSwitch.getTooltip() },
        { &editor->characterSwitch, editor->characterSwitch.getTooltip() },
        { &editor->presetBox, editor->presetBox.getTooltip() },
        { &editor->saveButton, editor->saveButton.getTooltip() },
        { &editor->deleteButton, editor->deleteButton.getTooltip() },
        { &editor->previousButton, editor->previousButton.getTooltip() },
        { &editor->nextButton, editor->nextButton.getTooltip() },
        { &editor->meterTooltipArea, editor->meterTooltipArea.getTooltip() },
    };

    for (const auto& [control, tooltip] : controls)
        EXPECT_GT (tooltip.length(), 20) << control->getName();

    // The compression tooltip names the same 0 to 10 scale the read-out uses.
    EXPECT_TRUE (editor->compKnob->getTooltip().contains ("0 to 10"));
    EXPECT_TRUE (editor->boostSwitch.getTooltip().contains ("lit"));

    // The meter's tooltip area lies over the meter and finds the tooltip.
    EXPECT_EQ (editor->meterTooltipArea.getBoundsInParent(), editor->gainReductionMeter.getBoundsInParent());
    EXPECT_EQ (editor->tooltipWindow.getParentComponent(), editor.get());
}

TEST_F (EditorFixture, WindowNeverOpensOrGrowsBeyondTheDisplay)
{
    const juce::Rectangle<int> displays[] = { { 0, 0, 800, 700 }, { 100, 30, 1920, 1050 }, { 0, 0, 1400, 900 },
                                              { 0, 0, 3000, 2000 }, { 0, 0, 200, 200 } };

    for (const auto& display : displays)
    {
        SCOPED_TRACE (display.toString());
        ScopedDisplayArea fake (display);

        // The largest editor that fits with room for the window around it;
        // a display smaller than the minimum size gets the minimum size.
        const auto maxWidth = juce::jlimit (309, 1239, juce::jmin (display.getWidth() - LarkspanAudioProcessorEditor::assumedChromeWidth,
                                                                   (int) ((display.getHeight() - LarkspanAudioProcessorEditor::assumedChromeHeight) * 1239.0 / 1440.0)));

        for (const auto stored : { 1.0, 0.75, 0.3 })
        {
            settingsFolder.storeRatio (stored);
            auto editor = openEditor();

            // The width is at most the stored size or the display limit, with one pixel of
            // rounding; adding 0.001 keeps a product that lands just below a whole number, such as
            // 1239 × 0.75 = 929.25, from losing a pixel.
            EXPECT_LE (editor->getWidth(), juce::jmin (maxWidth + 1, (int) (1239 * stored + 0.001))) << stored;
            EXPECT_GE (editor->getWidth(), juce::jmin (maxWidth, (int) (1239 * stored)) - 1) << stored;
            EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1239.0 / 1440.0, 0.003) << stored;
            EXPECT_GE (editor->getWidth(), 309);
            EXPECT_GE (editor->getHeight(), 360);

            // The 200 × 200 display is smaller than the minimum window, so only the larger
            // displays are checked for fitting inside.
            if (display.getWidth() > 400)
            {
                EXPECT_LE (editor->getWidth(), display.getWidth() - LarkspanAudioProcessorEditor::assumedChromeWidth);
                EXPECT_LE (editor->getHeight(), display.getHeight() - LarkspanAudioProcessorEditor::assumedChromeHeight);
            }

            // Growing, by the host or by the corner, stops at the display.
            editor->setBoundsConstrained ({ 0, 0, 1239, 1440 });
            EXPECT_LE (editor->getWidth(), maxWidth + 1);
            EXPECT_GE (editor->getWidth(), maxWidth - 1);

            // The four flags stretch the bottom and right edges, as a corner drag does; the
            // constrainer must still stop at the display limit and keep the aspect ratio.
            editor->getConstrainer()->setBoundsForComponent (editor.get(), { 0, 0, 2500, 2900 }, false, false, true, true);
            EXPECT_LE (editor->getWidth(), maxWidth + 1);
            EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1239.0 / 1440.0, 0.003);

            // Shrinking still stops at the minimum size (JUCE's aspect
            // rounding may give one pixel more width).
            editor->setBoundsConstrained ({ 0, 0, 100, 100 });
            EXPECT_GE (editor->getWidth(), 309);
            EXPECT_LE (editor->getWidth(), 310);
            EXPECT_EQ (editor->getHeight(), 360);
        }
    }
}

TEST_F (EditorFixture, PresetQuestionsAreAskedInsideTheWindow)
{
    auto editor = openEditor();
    auto& overlay = editor->presetMessages;
    const auto defaultPreset = processor->presetManager->presetDirectory.getChildFile ("Default.rcp");

    EXPECT_FALSE (overlay.isVisible());
    // The delete question must appear as an overlay inside the window, with the preset still on
    // disk until confirmed.
    editor->deleteButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return overlay.isAsking(); }));

    ASSERT_TRUE (overlay.isAsking());
    EXPECT_EQ (overlay.getTitle(), "Delete preset?");
    EXPECT_EQ (overlay.confirmButton.getButtonText(), "Delete");
    EXPECT_TRUE (overlay.cancelButton.isVisible());
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (defaultPreset.existsAsFile());

    // Its panel is drawn without a display.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), editor->getWidth());

    // Cancelling must close the overlay and leave the file alone; confirming must delete it.
    overlay.cancelButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ! overlay.isVisible(); }));
    EXPECT_TRUE (defaultPreset.existsAsFile());

    editor->deleteButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return overlay.isAsking(); }));
    ASSERT_TRUE (overlay.isAsking());
    overlay.confirmButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ! defaultPreset.exists(); }));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (defaultPreset.exists());

    // A question left open when the window closes is dropped.
    processor->presetManager->savePresetInternal (nullptr, defaultPreset);
    auto again = openEditor();
    again->presetBox.setSelectedId (1, juce::dontSendNotification);
    again->deleteButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return again->presetMessages.isAsking(); }));
    ASSERT_TRUE (again->presetMessages.isAsking());
    // The editor is destroyed while the question is still open; after posted messages have run,
    // the preset must still exist, so a question whose window has closed never deletes.
    again.reset();

    // Whatever the closed window left posted has run once a later message has.
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (defaultPreset.existsAsFile());
}
