// Opens Plumtide's editor through JUCE's hosting classes, as a host does: the
// VST3's with no display at all, and the VST3's and the LV2's in a real window
// (the "OnDisplay" tests, which need an X server with a window manager; see
// on-virtual-display). Audio keeps flowing while the editor is open and after
// it has closed, and the window reopens at the size it was last given.
//
// The plug-in remembers its window size in a settings file that may be shared
// by every process of the user (/var/.Plumtide when writable, whatever HOME
// says), so each test starts by forgetting the stored size, reads the file
// when it needs the remembered size, and puts the file back as it found it.

#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    constexpr int designWidth = 1239;
    constexpr int designHeight = 1440;
    constexpr int minimumWidth = 309;
    constexpr int minimumHeight = 360;

    bool hasDisplay()
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    /** The plug-in's own settings: the shared file, or the per-user one when
        the shared one cannot be written. */
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Plumtide";
        options.filenameSuffix = "settings";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = true;
        return options;
    }

    juce::File settingsFile()
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (settingsOptions());
        auto* settings = properties.getCommonSettings (true);
        return settings != nullptr ? settings->getFile() : juce::File();
    }

    /** The window size the plug-in opens at for what its settings file holds now. */
    juce::Rectangle<int> rememberedSize()
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (settingsOptions());
        auto ratio = 0.5;

        if (auto* settings = properties.getCommonSettings (true))
            ratio = settings->getDoubleValue ("sizeRatio", 0.5);

        if (! std::isfinite (ratio))
            ratio = 0.5;

        // The ratio is stored as a float: the width it was stored from is
        // within a thousandth of a pixel of designWidth * ratio.
        ratio = juce::jlimit ((double) minimumWidth / designWidth, 1.0, ratio);
        return { (int) (designWidth * ratio + 1.0e-3), (int) (designHeight * ratio + 1.0e-3) };
    }

    /** Forgets the remembered window size, as on a first start. */
    void forgetRememberedSize()
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (settingsOptions());

        if (auto* settings = properties.getCommonSettings (true))
        {
            settings->removeValue ("sizeRatio");
            EXPECT_TRUE (settings->saveIfNeeded()) << settings->getFile().getFullPathName();
        }
    }

    /** Puts the settings file back as it was when the object was made. */
    class SettingsFileRestorer
    {
    public:
        SettingsFileRestorer() : file (settingsFile())
        {
            if (file.existsAsFile())
                original = file.loadFileAsString();
        }

        ~SettingsFileRestorer()
        {
            if (original.has_value())
                file.replaceWithText (*original);
            else
                file.deleteFile();
        }

    private:
        juce::File file;
        std::optional<juce::String> original;

        JUCE_DECLARE_NON_COPYABLE (SettingsFileRestorer)
    };

    juce::File vst3Bundle()
    {
        return juce::File (PLUMTIDE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    juce::File lv2Bundle()
    {
        return juce::File (PLUMTIDE_LV2_BINARY).getParentDirectory();
    }

    bool waitUntil (const std::function<bool()>& condition) { return runMessagesUntil (condition); }

    void deliverPendingMessages() { EXPECT_TRUE (deliverPostedMessages()); }

    bool isProportional (juce::Rectangle<int> size)
    {
        // Sizes are whole pixels: allow one pixel of rounding on either side.
        return std::abs (size.getHeight() - size.getWidth() * (double) designHeight / designWidth) <= 1.5;
    }

    bool isWithinLimits (juce::Rectangle<int> size)
    {
        return size.getWidth() >= minimumWidth && size.getWidth() <= designWidth
               && size.getHeight() >= minimumHeight && size.getHeight() <= designHeight;
    }

    /** Feeds a 330 Hz sine at -18 dBFS through the plug-in and returns the
        output's RMS in dBFS over the last quarter of the processed time. Every
        output sample must be finite. */
    double processSine (juce::AudioPluginInstance& instance, double seconds)
    {
        static double phase = 0.0;
        const auto gain = juce::Decibels::decibelsToGain (-18.0);
        const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        const int measuredFrom = blocks - juce::jmax (1, blocks / 4);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int count = 0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = (float) (gain * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 330.0 / sampleRate;
                block.setSample (0, i, value);
                block.setSample (1, i, value);
            }

            instance.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = block.getSample (ch, i);

                    if (! std::isfinite (sample))
                    {
                        ADD_FAILURE() << "non-finite output in block " << b << ", channel " << ch;
                        return -1000.0;
                    }

                    if (b >= measuredFrom)
                    {
                        sum += (double) sample * sample;
                        ++count;
                    }
                }
            }
        }

        return juce::Decibels::gainToDecibels (std::sqrt (sum / juce::jmax (1, count)), -1000.0);
    }

    void expectAudioFlows (juce::AudioPluginInstance& instance, const char* when)
    {
        // Long enough for the network's reload after an opening to have faded in.
        EXPECT_GT (processSine (instance, 0.5), -40.0) << "output level " << when;
    }

    std::unique_ptr<juce::AudioPluginInstance> prepare (std::unique_ptr<juce::AudioPluginInstance> instance)
    {
        if (instance == nullptr)
            return instance;

        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (instance->setBusesLayout (layout));
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> createVst3Instance()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, vst3Bundle().getFullPathName());

        if (descriptions.size() != 1)
        {
            ADD_FAILURE() << "no single VST3 plug-in in " << vst3Bundle().getFullPathName();
            return {};
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return prepare (std::move (instance));
    }

    std::unique_ptr<juce::AudioPluginInstance> createLv2Instance()
    {
        // JUCE's LV2 host ignores LV2_PATH: search the build folder, pick by URI.
        juce::LV2PluginFormat format;
        const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()),
                                                        true, false);

        if (! uris.contains (PLUMTIDE_LV2_URI))
        {
            ADD_FAILURE() << "no " << PLUMTIDE_LV2_URI << " in " << uris.joinIntoString (", ");
            return {};
        }

        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, PLUMTIDE_LV2_URI);

        if (descriptions.size() != 1)
        {
            ADD_FAILURE() << "no single LV2 plug-in for " << PLUMTIDE_LV2_URI;
            return {};
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return prepare (std::move (instance));
    }

    std::string describe (juce::Rectangle<int> size)
    {
        return std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight());
    }

    /** Opens the editor as a host does and checks it opened at the remembered size. */
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
    {
        const auto expected = rememberedSize();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor";
            return editor;
        }

        EXPECT_EQ (instance.getActiveEditor(), editor.get());
        // The height follows from the width; rounding it to the fixed
        // proportions may add a pixel.
        const auto opensAtRememberedSize = [&]
        {
            return editor->getWidth() == expected.getWidth() && std::abs (editor->getHeight() - expected.getHeight()) <= 1;
        };

        EXPECT_TRUE (waitUntil (opensAtRememberedSize))
            << "opened at " << describe (editor->getLocalBounds()) << ", remembered size " << describe (expected);
        return editor;
    }

    /** JUCE 7.0.5's host-side X11 embedding (the window of an LV2 UI, and of a
        VST3 editor on Linux: seen in gdb for both, the VST3 case once in about
        ten runs under load) answers X events with calls that refer to itself,
        posted when the event arrives;
        destroying it with one still pending is a use-after-free in JUCE. The
        events come from the X server in their own time and nothing in JUCE's
        public API says when the last has arrived, so this one place lets the
        X traffic settle for a fixed time. Everything else waits on a condition.
    */
    void letX11EmbeddingSettle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    void closeEditor (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor,
                      bool embeddedInX11 = false)
    {
        if (embeddedInX11)
            letX11EmbeddingSettle();

        // Calls posted by the editor's own components run while it still exists.
        deliverPendingMessages();
        editor = nullptr;
        EXPECT_EQ (instance.getActiveEditor(), nullptr);
        deliverPendingMessages();
    }

    /** Shows the host's editor in a window of its own, as a host does. */
    void showOnDesktop (juce::AudioProcessorEditor& editor)
    {
        editor.setVisible (false);
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor.setVisible (true);
        ASSERT_NE (editor.getPeer(), nullptr);
        EXPECT_TRUE (waitUntil ([&] { return editor.isShowing(); }));
        deliverPendingMessages();
    }

    /** Host resizes: a proportional size within the limits is kept, others
        are brought into the plug-in's limits and proportions (to a pixel).
        Ends at 900 x 1046. */
    void resizeAsAHost (juce::AudioProcessorEditor& editor)
    {
        struct Request
        {
            juce::Rectangle<int> asked, expected;
        };

        for (const auto& request : { Request { { 900, 1046 }, { 900, 1046 } },
                                     Request { { 2000, 1800 }, { designWidth, designHeight } },
                                     Request { { 100, 100 }, { minimumWidth, minimumHeight } },
                                     Request { { 700, 1200 }, { 700, 814 } },
                                     Request { { 900, 1046 }, { 900, 1046 } } })
        {
            editor.setSize (request.asked.getWidth(), request.asked.getHeight());

            const auto resized = [&]
            {
                const auto size = editor.getLocalBounds();
                return std::abs (size.getWidth() - request.expected.getWidth()) <= 1
                       && std::abs (size.getHeight() - request.expected.getHeight()) <= 1
                       && isWithinLimits (size) && isProportional (size);
            };

            EXPECT_TRUE (waitUntil (resized)) << "asked for " << describe (request.asked) << ", the window is "
                                              << describe (editor.getLocalBounds()) << ", expected about "
                                              << describe (request.expected);

            // The embedded window's answers to this size can still be on their way;
            // taken now, they cannot be replayed over the next request (under load
            // a late one reset the editor to an earlier size).
            letX11EmbeddingSettle();
            EXPECT_TRUE (resized()) << "after the X traffic settled the window is " << describe (editor.getLocalBounds());
        }

        EXPECT_EQ (describe (editor.getLocalBounds()), "900 x 1046");
    }
}

//==============================================================================
TEST (HostedEditor, Vst3EditorOpensAndClosesWithoutADisplay)
{
    if (hasDisplay())
        GTEST_SKIP() << "runs without a display only";

    SettingsFileRestorer restorer;
    forgetRememberedSize();
    auto instance = createVst3Instance();
    ASSERT_NE (instance, nullptr);
    expectAudioFlows (*instance, "before the editor opened");

    // A first opening: the default size.
    const auto steadyLevel = processSine (*instance, 0.5);
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    const auto firstSize = editor->getLocalBounds();
    EXPECT_EQ (describe (firstSize), "619 x 720");

    // Opening the editor restarts the network from a fresh load: a silent
    // block, two fading in, then the compressor starts from rest (so the
    // first block after the fade is a little louder, as after any attack)
    // and settles at the level it had before.
    const auto blockSeconds = blockSize / sampleRate;
    EXPECT_LT (processSine (*instance, blockSeconds), steadyLevel - 60.0);
    processSine (*instance, 2 * blockSeconds);
    EXPECT_NEAR (processSine (*instance, blockSeconds), steadyLevel, 3.0);
    EXPECT_NEAR (processSine (*instance, 1.0), steadyLevel, 0.5);
    expectAudioFlows (*instance, "with the editor open");

    // A second request while it is open gives the same editor.
    EXPECT_EQ (instance->createEditorIfNeeded(), editor.get());

    closeEditor (*instance, editor);
    expectAudioFlows (*instance, "after the editor closed");

    // Reopened, it comes back at the width it had (the height follows from
    // the remembered ratio, to a pixel).
    editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), firstSize.getWidth()) << describe (editor->getLocalBounds());
    EXPECT_NEAR (editor->getHeight(), firstSize.getHeight(), 1) << describe (editor->getLocalBounds());
    expectAudioFlows (*instance, "with the editor reopened");
    closeEditor (*instance, editor);

    // Many openings on one instance.
    for (int i = 0; i < 5; ++i)
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        processSine (*instance, 0.05);
        closeEditor (*instance, editor);
    }

    expectAudioFlows (*instance, "after five more openings");
}

//==============================================================================
/** How one format's host treats the editor's window. */
struct OnDisplayCase
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginInstance>()> create;
    // VST3: the host's window follows the plug-in's constraints (checkSizeConstraint, then
    // onSize). LV2: the host sizes its own window as it likes and tells the UI
    // (ui:resize); JUCE's LV2 UI keeps the editor inside it within its limits and
    // proportions, which is what the plug-in remembers.
    bool hostFollowsConstraints;
};

class HostedEditorOnDisplay : public ::testing::TestWithParam<OnDisplayCase> {};

TEST_P (HostedEditorOnDisplay, ResizesAndReopensOnDisplay)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display with a window manager (tests/hosting/on-virtual-display)";

    SettingsFileRestorer restorer;
    forgetRememberedSize();
    auto instance = GetParam().create();
    ASSERT_NE (instance, nullptr);
    expectAudioFlows (*instance, "before the editor opened");

    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    showOnDesktop (*editor);
    expectAudioFlows (*instance, "with the editor shown");

    if (GetParam().hostFollowsConstraints)
    {
        resizeAsAHost (*editor);
    }
    else
    {
        editor->setSize (100, 100);
        const auto remembersASmallSizeWithinLimits = []
        {
            const auto size = rememberedSize();
            return isWithinLimits (size) && isProportional (size) && size.getWidth() <= 320;
        };
        EXPECT_TRUE (waitUntil (remembersASmallSizeWithinLimits)) << describe (rememberedSize());
        closeEditor (*instance, editor, true);
        EXPECT_TRUE (isWithinLimits (rememberedSize()) && isProportional (rememberedSize())) << describe (rememberedSize());
        EXPECT_LE (rememberedSize().getWidth(), 320) << describe (rememberedSize());

        editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        showOnDesktop (*editor);
        editor->setSize (900, 1046);
        EXPECT_TRUE (waitUntil ([&] { return editor->getLocalBounds() == juce::Rectangle<int> (900, 1046); }))
            << describe (editor->getLocalBounds());
        deliverPendingMessages();
    }

    expectAudioFlows (*instance, "after resizing");

    closeEditor (*instance, editor, true);
    EXPECT_EQ (describe (rememberedSize()), "900 x 1046");
    expectAudioFlows (*instance, "after the editor closed");

    editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    showOnDesktop (*editor);
    EXPECT_EQ (describe (editor->getLocalBounds()), "900 x 1046");
    closeEditor (*instance, editor, true);
    expectAudioFlows (*instance, "after the editor closed again");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditorOnDisplay,
                          ::testing::Values (OnDisplayCase { "VST3", createVst3Instance, true },
                                             OnDisplayCase { "LV2", createLv2Instance, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
