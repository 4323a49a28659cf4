#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "editor/KnobLooks.h"
#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"
#include "metering/GainReductionMeter.h"
#include "presets/PresetBox.h"
#include "presets/PresetLookAndFeel.h"
#include "presets/PresetMessageOverlay.h"

#include <functional>
#include <memory>

class LarkspanAudioProcessor;

/**
    The plug-in's window: every child is placed in the background picture's
    1239 x 1440 design space and the whole layout is scaled with the window,
    whose size is remembered across openings.
*/
class LarkspanAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::AsyncUpdater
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

    /** Tests stand in for the display: when set, it gives the usable area
        (juce::Displays::Display::userArea) of the display the window is on.
    */
    static std::function<juce::Rectangle<int>()>& displayAreaOverride();

    /** Room that the window around the editor takes when it cannot be
        measured yet (before the editor is on screen, or inside a host's
        window): title bar, host tool bar and frame.
    */
    static constexpr int assumedChromeWidth = 16;
    static constexpr int assumedChromeHeight = 100;

    /** The largest size ratio at which the editor and the window around it
        fit into the usable area of its display, at most 1 and never below
        the minimum size's ratio; 1 when no display is known.
    */
    double getLargestFittingRatio() const;

    /** Keeps every resize (corner, host or window manager) inside the
        display's usable area, besides the aspect ratio and the size limits.
    */
    class ScreenFittingConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit ScreenFittingConstrainer (const LarkspanAudioProcessorEditor& editorToFit) : editor (editorToFit) {}

        void updateLimits();

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

    private:
        const LarkspanAudioProcessorEditor& editor;
    };

    /** An empty area over a control that takes no mouse input of its own
        (the meter), so that it can carry a tooltip.
    */
    struct TooltipArea : public juce::Component, public juce::SettableTooltipClient
    {
        TooltipArea() { setInterceptsMouseClicks (true, false); }
    };

    // Children, in declaration order: destruction (the reverse) relies on it.
    // The constrainer goes first so that it outlives everything using it.
    ScreenFittingConstrainer screenConstrainer { *this };
    juce::Image backgroundImage;
    LarkspanAudioProcessor& audioProcessor;
    PresetBox presetBox;
    CustomLookAndFeel2b compKnobLook;
    CustomLookAndFeel3a outKnobLook;
    CustomLookAndFeel3b inputKnobLook;
    CustomLookAndFeel3c outputKnobLook;
    CustomLookAndFeel3d dryMixLook;
    GainReductionMeter gainReductionMeter;
    TooltipArea meterTooltipArea;
    Retrotogglebutton boostSwitch { "boostButton" };
    Retrotogglebutton characterSwitch { "character" };   // on = the second choice (Punchy)
    PresetLookAndFeel presetLookAndFeel;
    RetroCircuitSimpleButton saveButton { "Save Button" };
    RetroCircuitSimpleButton deleteButton { "Delete Button" };
    RetroCircuitSimpleButton previousButton { "Previous Preset Button" };
    RetroCircuitSimpleButton nextButton { "Next Preset Button" };
    // After presetBox: it goes first, so no answer reaches a box that is gone.
    PresetMessageOverlay presetMessages;
    std::unique_ptr<juce::Slider> compKnob, outKnob, inputKnob, outputKnob, dryMixKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> compKnobAttachment, outKnobAttachment,
        inputKnobAttachment, outputKnobAttachment, dryMixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> boostAttachment, characterAttachment;
    juce::ApplicationProperties appProperties;
    juce::TooltipWindow tooltipWindow { this, 600 };

    void parentHierarchyChanged() override;

private:
    void handleAsyncUpdate() override;
    juce::Rectangle<int> getUsableArea() const;

    juce::Point<int> measuredChrome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspanAudioProcessorEditor)
};
