#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <utility>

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

std::function<juce::Rectangle<int>()>& LarkspanAudioProcessorEditor::displayAreaOverride()
{
    static std::function<juce::Rectangle<int>()> area;
    return area;
}

juce::Rectangle<int> LarkspanAudioProcessorEditor::getUsableArea() const
{
    if (const auto& fakeDisplay = displayAreaOverride())
        return fakeDisplay();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (isShowing())
        display = displays.getDisplayForRect (getScreenBounds());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

double LarkspanAudioProcessorEditor::getLargestFittingRatio() const
{
    const auto area = getUsableArea();

    if (area.isEmpty())
        return 1.0;

    // The window around the editor: the title bar and message bar of the
    // standalone's window as measured once it was on screen, never taken as
    // less than a host's tool bar and frame may need.
    const auto chromeWidth = juce::jmax (assumedChromeWidth, measuredChrome.x);
    const auto chromeHeight = juce::jmax (assumedChromeHeight, measuredChrome.y);

    const auto fitting = juce::jmin (1.0,
                                     (double) (area.getWidth() - chromeWidth) / (double) designWidth,
                                     (double) (area.getHeight() - chromeHeight) / (double) designHeight);
    return sanitiseSizeRatio (fitting);
}

void LarkspanAudioProcessorEditor::ScreenFittingConstrainer::updateLimits()
{
    const auto ratio = editor.getLargestFittingRatio();
    setSizeLimits (minimumWidth, minimumHeight,
                   juce::jmax (minimumWidth, (int) (designWidth * ratio)),
                   juce::jmax (minimumHeight, (int) (designHeight * ratio)));
}

void LarkspanAudioProcessorEditor::ScreenFittingConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                         const juce::Rectangle<int>& previousBounds,
                                                                         const juce::Rectangle<int>& limits,
                                                                         bool isStretchingTop, bool isStretchingLeft,
                                                                         bool isStretchingBottom, bool isStretchingRight)
{
    // The display's usable area is looked up at every resize: the window may
    // have moved to another display since the last one.
    updateLimits();
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                             isStretchingBottom, isStretchingRight);

    // The minimum 309 x 360 is not exactly of the aspect ratio, and JUCE's
    // rounding can land a pixel under it (309 x 359); the minimum wins.
    const auto width = juce::jmax (bounds.getWidth(), getMinimumWidth());
    const auto height = juce::jmax (bounds.getHeight(), getMinimumHeight());

    if (isStretchingLeft)
        bounds.setLeft (bounds.getRight() - width);
    else
        bounds.setWidth (width);

    if (isStretchingTop)
        bounds.setTop (bounds.getBottom() - height);
    else
        bounds.setHeight (height);
}

void LarkspanAudioProcessorEditor::parentHierarchyChanged()
{
    AudioProcessorEditor::parentHierarchyChanged();

    // Once the window is on screen its display and its real frame are known:
    // check the size again after the window has settled.
    triggerAsyncUpdate();
}

void LarkspanAudioProcessorEditor::handleAsyncUpdate()
{
    if (! isShowing())
        return;

    // Measured here, with the window settled around the editor, and not while
    // a resize is under way, when the window's size is the one requested.
    // Only the standalone's own window is measured: a host's window may be
    // larger than the editor inside it (an LV2 host keeps its own size).
    if (auto* top = getTopLevelComponent();
        top != nullptr && top != this && juce::JUCEApplicationBase::isStandaloneApp())
    {
        auto outer = top->getScreenBounds();

        if (auto* peer = top->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                outer = frame->addedTo (outer);

        // Anything larger is not a window's decoration but a mistake.
        constexpr int largestChrome = 400;
        measuredChrome = { juce::jlimit (0, largestChrome, outer.getWidth() - getWidth()),
                           juce::jlimit (0, largestChrome, outer.getHeight() - getHeight()) };
    }

    const auto ratio = getLargestFittingRatio();
    const auto width = (int) (designWidth * ratio);

    if (getWidth() > width)
        setSize (width, (int) (designHeight * ratio));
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
        const char* tooltip;
    };

    const KnobSetup knobs[] = {
        { compKnob, ParameterIds::compress, compKnobLook,
          "Compress (0 to 10): how hard the signal drives the neural compressor. "
          "Turn it up for more gain reduction; the level is made up as you turn." },
        { outKnob, ParameterIds::output, outKnobLook,
          "Output (-12 to +12 dB): make-up level of the compressed signal. The dry signal is not affected." },
        { dryMixKnob, ParameterIds::dryMix, dryMixLook,
          "Dry Mix (Off to +12 dB): level of the untouched input added back, for parallel compression." },
        { inputKnob, ParameterIds::inputAdj, inputKnobLook,
          "Input Adj (-12 to +12 dB): level into the compressor. More input, more compression." },
        { outputKnob, ParameterIds::outputAdj, outputKnobLook,
          "Output Adj (-12 to +12 dB): final level of everything, compressed and dry." },
    };

    for (const auto& setup : knobs)
    {
        setup.knob = std::make_unique<juce::Slider> (setup.id);
        auto& knob = *setup.knob;
        addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 100);
        knob.setLookAndFeel (&setup.look);
        // Every knob shows its value in a bubble while it is turned.
        knob.setPopupDisplayEnabled (true, false, this);
        knob.setTooltip (setup.tooltip);
    }

    boostSwitch.switchImage = imageFromMemory (BinaryData::boost_switch_png, BinaryData::boost_switch_pngSize);
    boostSwitch.setToggleState (true, juce::dontSendNotification);
    boostSwitch.setTooltip ("Boost: lamp lit (ON) adds a resonant low shelf at 120 Hz to the compressed signal; "
                            "lamp dark (OFF) leaves it out.");
    addAndMakeVisible (boostSwitch);

    characterSwitch.switchImage = imageFromMemory (BinaryData::character_switch_png, BinaryData::character_switch_pngSize);
    characterSwitch.setTooltip ("Character: SMOOTH compresses gently, like an optical compressor, with a slow "
                                "release; PUNCHY attacks and releases faster. Click to switch; the change "
                                "crosses over in under 0.1 s.");
    addAndMakeVisible (characterSwitch);

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);
    presetBox.setTooltip ("Presets: pick one to load it. A \"*\" after the name means the settings have changed "
                          "since it was loaded or saved.");
    presetBox.setPrompter (&presetMessages);

    struct ButtonSetup
    {
        RetroCircuitSimpleButton& button;
        const char* data;
        int size;
        std::function<void()> action;
        const char* tooltip;
    };

    const ButtonSetup buttons[] = {
        { saveButton, BinaryData::button_save_png, BinaryData::button_save_pngSize, [this] { presetBox.saveAction(); },
          "Save the current settings as a preset file" },
        { deleteButton, BinaryData::button_delete_png, BinaryData::button_delete_pngSize, [this] { presetBox.deleteAction(); },
          "Delete the selected preset's file (asks first)" },
        { previousButton, BinaryData::button_previous_png, BinaryData::button_previous_pngSize, [this] { presetBox.previousAction(); },
          "Load the previous preset (asks first if the settings have unsaved changes)" },
        { nextButton, BinaryData::button_next_png, BinaryData::button_next_pngSize, [this] { presetBox.nextAction(); },
          "Load the next preset (asks first if the settings have unsaved changes)" },
    };

    for (const auto& setup : buttons)
    {
        setup.button.buttonImage = imageFromMemory (setup.data, setup.size);
        setup.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setup.button.onClick = setup.action;
        setup.button.setTooltip (setup.tooltip);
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
    // A two-way choice drives a toggle: the attachment sets its plain value,
    // the choice's index, to 1 when on and 0 when off.
    characterAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParameterIds::character,
                                                                                                  characterSwitch);

    // The bubbles speak the panel's units: Compress on its 0-10 scale (the
    // host text adds the raw amount in brackets), decibels with their unit,
    // and Dry Mix at its minimum as the panel's OFF.
    const auto parameterText = [&state] (const char* id) -> std::function<juce::String (double)>
    {
        auto* parameter = state.getParameter (id);
        return [parameter] (double value) { return parameter->getText (parameter->convertTo0to1 ((float) value), 0); };
    };

    compKnob->textFromValueFunction = [text = parameterText (ParameterIds::compress)] (double value)
    {
        return text (value).upToFirstOccurrenceOf (" (", false, false);
    };

    for (const auto& [knob, id] : { std::pair { outKnob.get(), ParameterIds::output },
                                    std::pair { inputKnob.get(), ParameterIds::inputAdj },
                                    std::pair { outputKnob.get(), ParameterIds::outputAdj } })
        knob->textFromValueFunction = [text = parameterText (id)] (double value) { return text (value) + " dB"; };

    dryMixKnob->textFromValueFunction = [text = parameterText (ParameterIds::dryMix), minimum = dryMixKnob->getMinimum()] (double value)
    {
        return value <= minimum ? juce::String ("Off") : text (value) + " dB";
    };

    addAndMakeVisible (gainReductionMeter);
    meterTooltipArea.setTooltip ("Gain reduction: how far the compressor pulls the level down, in dB.");
    addAndMakeVisible (meterTooltipArea);

    addChildComponent (presetMessages);

    // Each opening of the window restarts the network of the character
    // chosen from a fresh load of its model.
    const auto character = (size_t) juce::jlimit (0, (int) audioProcessor.modelFiles.size() - 1,
                                                  audioProcessor.parameters->character.getIndex());
    audioProcessor.loadConfig (audioProcessor.modelFiles[character]);

    appProperties.setStorageParameters (getSettingsOptions());

    screenConstrainer.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    screenConstrainer.setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    setConstrainer (&screenConstrainer);

    auto ratio = 0.5;

    if (auto* settings = appProperties.getCommonSettings (true))
        ratio = settings->getDoubleValue (sizeRatioKey, 0.5);

    // A size remembered from a larger display (or dragged too large before)
    // opens as large as fits into this display's usable area.
    ratio = juce::jmin (sanitiseSizeRatio (ratio), getLargestFittingRatio());
    screenConstrainer.updateLimits();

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
    cancelPendingUpdate();
    presetBox.setPrompter (nullptr);

    for (auto* knob : { compKnob.get(), outKnob.get(), dryMixKnob.get(), inputKnob.get(), outputKnob.get() })
        knob->setLookAndFeel (nullptr);

    boostSwitch.setLookAndFeel (nullptr);
    characterSwitch.setLookAndFeel (nullptr);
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
        { &characterSwitch, 780, 212, 188, 182 },
        { &gainReductionMeter, 248, 448, 69, 630 },
        { &meterTooltipArea, 248, 448, 69, 630 },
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

    // Messages are laid out in real pixels, to stay readable when small.
    presetMessages.setBounds (getLocalBounds());
}
