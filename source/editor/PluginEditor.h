#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "editor/KnobLooks.h"
#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"
#include "metering/GainReductionMeter.h"
#include "presets/PresetBox.h"
#include "presets/PresetLookAndFeel.h"

#include <memory>

class LarkspanAudioProcessor;

/**
    The plug-in's window: every child is placed in the background picture's
    1239 x 1440 design space and the whole layout is scaled with the window,
    whose size is remembered across openings.
*/
class LarkspanAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LarkspanAudioProcessorEditor (LarkspanAudioProcessor&);
    ~LarkspanAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int designWidth = 1239;
    static constexpr int designHeight = 1440;
    static constexpr int minimumWidth = 309;
    static constexpr int minimumHeight = 360;

    /** Settings-file options: the shared file with a per-user fallback. */
    static juce::PropertiesFile::Options getSettingsOptions();

    /** Tests move the settings files away from the real locations by naming
        a folder (relative to the shared and per-user roots, or absolute). */
    static juce::String& settingsFolderOverride();

    /** Turns a stored size ratio into one the window can open at. */
    static double sanitiseSizeRatio (double storedRatio) noexcept;

    // Children, in declaration order: destruction (the reverse) relies on it.
    juce::Image backgroundImage;
    LarkspanAudioProcessor& audioProcessor;
    PresetBox presetBox;
    CustomLookAndFeel2b compKnobLook;
    CustomLookAndFeel3a outKnobLook;
    CustomLookAndFeel3b inputKnobLook;
    CustomLookAndFeel3c outputKnobLook;
    CustomLookAndFeel3d dryMixLook;
    GainReductionMeter gainReductionMeter;
    Retrotogglebutton boostSwitch { "boostButton" };
    PresetLookAndFeel presetLookAndFeel;
    RetroCircuitSimpleButton saveButton { "Save Button" };
    RetroCircuitSimpleButton deleteButton { "Delete Button" };
    RetroCircuitSimpleButton previousButton { "Previous Preset Button" };
    RetroCircuitSimpleButton nextButton { "Next Preset Button" };
    std::unique_ptr<juce::Slider> compKnob, outKnob, inputKnob, outputKnob, dryMixKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> compKnobAttachment, outKnobAttachment,
        inputKnobAttachment, outputKnobAttachment, dryMixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> boostAttachment;
    juce::ApplicationProperties appProperties;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspanAudioProcessorEditor)
};
