#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    juce::Image imageFromMemory (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    const juce::Identifier sizeRatioKey { "sizeRatio" };
}

juce::String& LarkspanAudioProcessorEditor::settingsFolderOverride()
{
    static juce::String folder;
    return folder;
}

juce::PropertiesFile::Options LarkspanAudioProcessorEditor::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Plumtide";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.folderName = settingsFolderOverride();
    return options;
}

double LarkspanAudioProcessorEditor::sanitiseSizeRatio (double storedRatio) noexcept
{
    // A hand-edited or damaged value must still open a usable window: the
    // smallest ratio is the one that keeps both minimum sides.
    if (std::isnan (storedRatio))
        return 0.5;

    const auto smallest = juce::jmax ((double) minimumWidth / (double) designWidth,
                                      (double) minimumHeight / (double) designHeight);
    return juce::jlimit (smallest, 1.0, storedRatio);
}

LarkspanAudioProcessorEditor::LarkspanAudioProcessorEditor (LarkspanAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      presetBox (*p.presetManager),
      gainReductionMeter (p.meterTask)
{
    struct KnobSetup
    {
        std::unique_ptr<juce::Slider>& knob;
        const char* id;
        juce::LookAndFeel& look;
        bool showsDecibels;
    };

    const KnobSetup knobs[] = {
        { compKnob, ParameterIds::compress, compKnobLook, false },
        { outKnob, ParameterIds::output, outKnobLook, true },
        { dryMixKnob, ParameterIds::dryMix, dryMixLook, true },
        { inputKnob, ParameterIds::inputAdj, inputKnobLook, true },
        { outputKnob, ParameterIds::outputAdj, outputKnobLook, true },
    };

    for (const auto& setup : knobs)
    {
        setup.knob = std::make_unique<juce::Slider> (setup.id);
        auto& knob = *setup.knob;
        addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 100);
        knob.setLookAndFeel (&setup.look);

        if (setup.showsDecibels)
        {
            knob.setPopupDisplayEnabled (true, false, this);
            knob.setTextValueSuffix (" dB");
        }
    }

    boostSwitch.switchImage = imageFromMemory (BinaryData::boost_switch_png, BinaryData::boost_switch_pngSize);
    boostSwitch.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (boostSwitch);

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    struct ButtonSetup
    {
        RetroCircuitSimpleButton& button;
        const char* data;
        int size;
        std::function<void()> action;
    };

    const ButtonSetup buttons[] = {
        { saveButton, BinaryData::button_save_png, BinaryData::button_save_pngSize, [this] { presetBox.saveAction(); } },
        { deleteButton, BinaryData::button_delete_png, BinaryData::button_delete_pngSize, [this] { presetBox.deleteAction(); } },
        { previousButton, BinaryData::button_previous_png, BinaryData::button_previous_pngSize, [this] { presetBox.previousAction(); } },
        { nextButton, BinaryData::button_next_png, BinaryData::button_next_pngSize, [this] { presetBox.nextAction(); } },
    };

    for (const auto& setup : buttons)
    {
        setup.button.buttonImage = imageFromMemory (setup.data, setup.size);
        setup.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setup.button.onClick = setup.action;
        addAndMakeVisible (setup.button);
    }

    auto& state = *audioProcessor.valueTreeState;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    compKnobAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::compress, *compKnob);
    outKnobAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::output, *outKnob);
    dryMixAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dryMix, *dryMixKnob);
    inputKnobAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::inputAdj, *inputKnob);
    outputKnobAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::outputAdj, *outputKnob);
    boostAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParameterIds::boost,
                                                                                              boostSwitch);

    addAndMakeVisible (gainReductionMeter);

    // Each opening of the window restarts the network from a fresh load.
    audioProcessor.loadConfig (audioProcessor.modelFiles.front());

    appProperties.setStorageParameters (getSettingsOptions());

    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        sizeConstrainer->setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    }

    auto ratio = 0.5;

    if (auto* settings = appProperties.getCommonSettings (true))
        ratio = settings->getDoubleValue (sizeRatioKey, 0.5);

    ratio = sanitiseSizeRatio (ratio);

    setResizable (true, true);

    // The ratio is stored from a single-precision scale, so width / 1239 can
    // come back a hair under the width it was taken from; the small allowance
    // lets a window reopen at the size it was closed at instead of shrinking
    // by a pixel every time.
    constexpr double roundingAllowance = 1.0e-3;
    setSize ((int) (designWidth * ratio + roundingAllowance), (int) (designHeight * ratio + roundingAllowance));
}

LarkspanAudioProcessorEditor::~LarkspanAudioProcessorEditor()
{
    for (auto* knob : { compKnob.get(), outKnob.get(), dryMixKnob.get(), inputKnob.get(), outputKnob.get() })
        knob->setLookAndFeel (nullptr);

    boostSwitch.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
}

void LarkspanAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Red shows only if the background picture could not be decoded.
    g.fillAll (juce::Colours::red);
    backgroundImage = imageFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight);
}

void LarkspanAudioProcessorEditor::resized()
{
    const auto scale = (float) getWidth() / (float) designWidth;

    if (auto* settings = appProperties.getCommonSettings (true))
        settings->setValue (sizeRatioKey, (double) scale);

    struct Placement
    {
        juce::Component* child;
        int x, y, w, h;
    };

    const Placement layout[] = {
        { compKnob.get(), 480, 245, 282, 284 },
        { outKnob.get(), 476, 566, 286, 331 },
        { inputKnob.get(), 776, 530, 194, 193 },
        { outputKnob.get(), 777, 726, 195, 222 },
        { dryMixKnob.get(), 477, 912, 292, 325 },
        { &boostSwitch, 788, 961, 181, 255 },
        { &gainReductionMeter, 248, 448, 69, 630 },
        { &presetBox, 361, 15, 310, 80 },
        { &saveButton, 824, 24, 60, 120 },
        { &deleteButton, 880, 24, 60, 120 },
        { &previousButton, 700, 24, 60, 120 },
        { &nextButton, 742, 24, 60, 120 },
    };

    for (const auto& place : layout)
    {
        place.child->setTransform (juce::AffineTransform::scale (scale));
        place.child->setBounds (place.x, place.y, place.w, place.h);
    }
}
