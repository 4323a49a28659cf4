/*
 * Builds a preview image of the editor at a given size from resource files on disk. compose places
 * real editor widgets, loaded with their strips and pictures, onto a component painted with
 * background.png, sets their values or states, and snapshots the whole. Each widget is placed in
 * design coordinates and scaled by the panel's width ratio, so the panel needs its final size
 * before anything is placed.
 */
#include "PreviewComposer.h"

#include "ArtworkLayout.h"

#include "editor/FilmStripKnobLookAndFeel.h"
#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"

namespace
{
    struct KnobSetting
    {
        const char* strip;
        int frameWidth, frameHeight;
        juce::Rectangle<int> bounds;
        double minimum, maximum, interval, value;
    };

    struct ButtonSetting
    {
        const char* picture;
        juce::Rectangle<int> bounds;
    };

    /** Stands in for the editor: paints the background stretched over itself
        and gives every child the same scale transform.
    */
    class PreviewPanel : public juce::Component
    {
    public:
        explicit PreviewPanel (juce::Image backgroundToUse) : background (std::move (backgroundToUse)) {}

        void paint (juce::Graphics& g) override
        {
            // Red shows only where the stretched background draws nothing, for example when
            // background.png failed to load.
            g.fillAll (juce::Colours::red);
            g.drawImage (background, 0, 0, getWidth(), getHeight(),
                         0, 0, ArtworkLayout::designWidth, ArtworkLayout::designHeight);
        }

        void place (juce::Component& child, juce::Rectangle<int> designBounds)
        {
            addAndMakeVisible (child);
            // One width-based factor scales both axes, so designBounds stay in design coordinates
            // and the transform maps them onto the resized panel.
            child.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) ArtworkLayout::designWidth));
            child.setBounds (designBounds);
        }

    private:
        juce::Image background;
    };
}

PreviewComposer::PreviewComposer (const juce::File& resourceFolderToUse)
    : resourceFolder (resourceFolderToUse)
{
}

juce::Image PreviewComposer::load (const char* fileName) const
{
    // A missing or unreadable file gives a null image, not an error.
    return juce::ImageFileFormat::loadFrom (resourceFolder.getChildFile (fileName));
}

juce::Image PreviewComposer::compose (double sizeRatio) const
{
    using namespace ArtworkLayout;

    const KnobSetting knobs[] = {
        { "knob_compress.png",   compKnobFrameWidth,   compKnobFrameHeight,   compKnobBounds,   0.01,   0.35, 0.0001, 0.0558 },
        { "knob_output.png",     outKnobFrameWidth,    outKnobFrameHeight,    outKnobBounds,    -12.0,  12.0, 0.1,    0.0 },
        { "knob_input_adj.png",  inputKnobFrameWidth,  inputKnobFrameHeight,  inputKnobBounds,  -12.0,  12.0, 0.1,    0.0 },
        { "knob_output_adj.png", outputKnobFrameWidth, outputKnobFrameHeight, outputKnobBounds, -12.0,  12.0, 0.1,    0.0 },
        { "knob_dry_mix.png",    dryMixFrameWidth,     dryMixFrameHeight,     dryMixKnobBounds, -100.0, 12.0, 0.1,    -100.0 },
    };

    const ButtonSetting buttons[] = {
        { "button_save.png",     saveButtonBounds },
        { "button_delete.png",   deleteButtonBounds },
        { "button_previous.png", previousButtonBounds },
        { "button_next.png",     nextButtonBounds },
    };

    PreviewPanel panel (load ("background.png"));
    // Sizes truncate toward zero; this must come before every place call because place reads the
    // panel's width.
    panel.setSize ((int) (designWidth * sizeRatio), (int) (designHeight * sizeRatio));

    // Declared before the sliders so they are destroyed after them, since each slider keeps a
    // pointer to its look-and-feel.
    std::vector<std::unique_ptr<FilmStripKnobLookAndFeel>> looks;
    std::vector<std::unique_ptr<juce::Slider>> sliders;

    for (const auto& knob : knobs)
    {
        looks.push_back (std::make_unique<FilmStripKnobLookAndFeel> (load (knob.strip), knob.frameWidth, knob.frameHeight));
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setRange (knob.minimum, knob.maximum, knob.interval);
        slider->setValue (knob.value, juce::dontSendNotification);
        slider->setLookAndFeel (looks.back().get());
        panel.place (*slider, knob.bounds);
        sliders.push_back (std::move (slider));
    }

    Retrotogglebutton boostSwitch ("boostButton");
    boostSwitch.switchImage = load ("boost_switch.png");
    // dontSendNotification sets the shown state without triggering listeners.
    boostSwitch.setToggleState (true, juce::dontSendNotification);
    panel.place (boostSwitch, boostSwitchBounds);

    Retrotogglebutton characterSwitch ("character");
    characterSwitch.switchImage = load ("character_switch.png");
    characterSwitch.setToggleState (false, juce::dontSendNotification);
    panel.place (characterSwitch, characterSwitchBounds);

    std::vector<std::unique_ptr<RetroCircuitSimpleButton>> presetButtons;

    for (const auto& button : buttons)
    {
        presetButtons.push_back (std::make_unique<RetroCircuitSimpleButton> (button.picture));
        presetButtons.back()->buttonImage = load (button.picture);
        panel.place (*presetButtons.back(), button.bounds);
    }

    juce::ImageComponent meter;
    // Shows only the strip's top-left rectangle of meterBounds' size, stretched to fit.
    meter.setImage (load ("meter_strip.png").getClippedImage (meterBounds.withPosition (0, 0)),
                    juce::RectanglePlacement::stretchToFit);
    panel.place (meter, meterBounds);

    // Captures the panel with its children at scale 1, so the image has the panel's scaled pixel
    // size.
    auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

    // Detaches each slider from its look-and-feel before both vectors are destroyed on return.
    for (auto& slider : sliders)
        slider->setLookAndFeel (nullptr);

    return snapshot;
}
