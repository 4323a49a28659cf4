// plumtide-artwork: draws the editor's pictures.
//
//   plumtide-artwork render <font folder> <output folder>
//       writes the background, the five knob strips, the two switches, the four icons
//       and the meter strip as truecolour PNG files;
//   plumtide-artwork preview <resource folder> <output folder>
//       writes artwork-preview.png and artwork-preview-half.png, the editor at
//       full and at half size with every control at its default.

#include "ArtworkLayout.h"
#include "ArtworkTypefaces.h"
#include "CharacterSwitchArtwork.h"
#include "IconArtwork.h"
#include "KnobArtwork.h"
#include "MeterArtwork.h"
#include "PanelArtwork.h"
#include "PreviewComposer.h"
#include "SwitchArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    // Writes the image as PNG to the file and returns false after naming the path on std::cerr if
    // the stream cannot open or the encoder fails.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // Removing the old file first matters because FileOutputStream writes at the end of an
        // existing file rather than replacing it.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        return true;
    }

    /** A strip of frames of the given size whose frame k shows the panel under the
        component's top-left corner with paintFrame (g, k) drawn over it.
    */
    juce::Image makeStrip (const juce::Image& panel, juce::Point<int> origin, int frameWidth, int frameHeight, int frames,
                           const std::function<void (juce::Graphics&, int)>& paintFrame)
    {
        // Frames are stacked vertically in an opaque RGB image, frame k owning rows k *
        // frameHeight up to (k + 1) * frameHeight; e.g. 64 compress-knob frames of 311 px make a
        // strip 19904 px tall.
        juce::Image strip (juce::Image::RGB, frameWidth, frameHeight * frames, true);

        for (int k = 0; k < frames; ++k)
        {
            // A new Graphics for each frame, so the clip and origin below start afresh for every k
            // instead of accumulating.
            juce::Graphics g (strip);
            // The clip stops the panel and the frame's painting from spilling into neighbouring
            // frames.
            g.reduceClipRegion (0, k * frameHeight, frameWidth, frameHeight);
            // Shifting by the component's top-left lets the panel and paintFrame work in
            // design-space coordinates; e.g. for the compress knob at (480, 245), frame 2 maps
            // design point (480, 245) to strip pixel (0, 622).
            g.setOrigin ({ -origin.x, k * frameHeight - origin.y });
            // The panel goes down first so each frame carries the background the component covers,
            // and the control is drawn onto it.
            g.drawImageAt (panel, 0, 0);
            paintFrame (g, k);
        }

        return strip;
    }

    // One knob strip: output file name, component bounds, frame size, the knob's centre in design
    // space and the drawing style.
    struct KnobStrip
    {
        const char* fileName;
        juce::Rectangle<int> bounds;
        int frameWidth, frameHeight;
        juce::Point<float> centre;
        KnobArtwork::Style style;
    };

    bool render (const juce::File& fontFolder, const juce::File& outputFolder)
    {
        using namespace ArtworkLayout;

        ArtworkTypefaces typefaces (fontFolder);

        // Without all three font files nothing is written and the tool fails.
        if (! typefaces.isValid())
        {
            std::cerr << "Lato fonts not found in " << fontFolder.getFullPathName() << "\n";
            return false;
        }

        // If the folder cannot be made, the failure surfaces as errors from each writePng below.
        outputFolder.createDirectory();
        // Rendered once and reused as the ground under every strip frame.
        const auto panel = PanelArtwork (typefaces).render();
        // ok gathers results; later writes are called before being ANDed with ok, so every file is
        // still attempted after one fails.
        auto ok = writePng (panel, outputFolder.getChildFile ("background.png"));

        const KnobStrip knobs[] = {
            { "knob_compress.png",   compKnobBounds,   compKnobFrameWidth,   compKnobFrameHeight,   compKnobCentre,   KnobArtwork::Style::large },
            { "knob_output.png",     outKnobBounds,    outKnobFrameWidth,    outKnobFrameHeight,    outKnobCentre,    KnobArtwork::Style::large },
            { "knob_input_adj.png",  inputKnobBounds,  inputKnobFrameWidth,  inputKnobFrameHeight,  inputKnobCentre,  KnobArtwork::Style::small },
            { "knob_output_adj.png", outputKnobBounds, outputKnobFrameWidth, outputKnobFrameHeight, outputKnobCentre, KnobArtwork::Style::small },
            { "knob_dry_mix.png",    dryMixKnobBounds, dryMixFrameWidth,     dryMixFrameHeight,     dryMixKnobCentre, KnobArtwork::Style::large },
        };

        for (const auto& knob : knobs)
        {
            const KnobArtwork artwork (knob.style);

            // The knob must lie inside the part of the frame that the component shows.
            const auto shown = knob.bounds.getIntersection (knob.bounds.withSize (knob.frameWidth, knob.frameHeight)).toFloat();
            // shown is what the component displays of a frame anchored at its top-left; covered is
            // the square of radius coveredRadius round the knob centre. E.g. the compress knob:
            // shown is (480, 245, 282, 284) and covered spans x 502 to 738, y 267 to 503, inside
            // it, so no warning.
            const auto covered = juce::Rectangle<float> (2.0f * artwork.coveredRadius(), 2.0f * artwork.coveredRadius())
                                     .withCentre (knob.centre);

            // Only a warning; the strip is written regardless.
            if (! shown.contains (covered))
                std::cerr << "warning: " << knob.fileName << " is clipped by its component\n";

            // Frame k gets pointerAngle (k), so the 64 frames sweep from -135 to +135 degrees
            // about straight up.
            const auto strip = makeStrip (panel, knob.bounds.getPosition(), knob.frameWidth, knob.frameHeight, knobFrames,
                                          [&] (juce::Graphics& g, int k) { artwork.draw (g, knob.centre, pointerAngle (k)); });
            ok = writePng (strip, outputFolder.getChildFile (knob.fileName)) && ok;
        }

        const SwitchArtwork switchArtwork (typefaces);
        // Two frames: frame 0 drawn off and frame 1 on.
        const auto switchStrip = makeStrip (panel, boostSwitchBounds.getPosition(), boostSwitchBounds.getWidth(),
                                            boostSwitchBounds.getHeight(), 2,
                                            [&] (juce::Graphics& g, int k) { switchArtwork.draw (g, k == 1); });
        ok = writePng (switchStrip, outputFolder.getChildFile ("boost_switch.png")) && ok;

        // Top frame for the switch's "on" state, which is choice 1 (PUNCHY).
        const CharacterSwitchArtwork characterArtwork (typefaces);
        // 1 - k puts choice 1 in frame 0 and choice 0 in frame 1.
        const auto characterStrip = makeStrip (panel, characterSwitchBounds.getPosition(), characterSwitchBounds.getWidth(),
                                               characterSwitchBounds.getHeight(), 2,
                                               [&] (juce::Graphics& g, int k) { characterArtwork.draw (g, 1 - k); });
        ok = writePng (characterStrip, outputFolder.getChildFile ("character_switch.png")) && ok;

        const MeterArtwork meterArtwork;
        const auto meterStrip = makeStrip (panel, meterBounds.getPosition(), meterBounds.getWidth(), meterBounds.getHeight(),
                                           meterFrames, [&] (juce::Graphics& g, int k) { meterArtwork.draw (g, k); });
        ok = writePng (meterStrip, outputFolder.getChildFile ("meter_strip.png")) && ok;

        const std::pair<const char*, IconArtwork::Kind> icons[] = {
            { "button_save.png",     IconArtwork::Kind::save },
            { "button_delete.png",   IconArtwork::Kind::remove },
            { "button_previous.png", IconArtwork::Kind::previous },
            { "button_next.png",     IconArtwork::Kind::next },
        };

        for (const auto& [fileName, kind] : icons)
        {
            // Icons skip makeStrip: transparent ARGB with no panel under them, two 60 px squares
            // with the dim state in frame 0 and the bright in frame 1.
            juce::Image icon (juce::Image::ARGB, iconSize, 2 * iconSize, true);
            const IconArtwork artwork (kind);

            for (int k = 0; k < 2; ++k)
            {
                juce::Graphics g (icon);
                g.reduceClipRegion (0, k * iconSize, iconSize, iconSize);
                // Only a shift down by the frame row; icon paths are drawn in their own 60 x 60
                // coordinates, not design space.
                g.setOrigin ({ 0, k * iconSize });
                artwork.draw (g, k == 1);
            }

            ok = writePng (icon, outputFolder.getChildFile (fileName)) && ok;
        }

        return ok;
    }

    // Composes the editor at scales 1.0 and 0.5 from the resource folder; both files are attempted
    // and either failing returns false.
    bool preview (const juce::File& resourceFolder, const juce::File& outputFolder)
    {
        outputFolder.createDirectory();
        const PreviewComposer composer (resourceFolder);
        const auto full = writePng (composer.compose (1.0),
                                    outputFolder.getChildFile ("artwork-preview.png"));
        const auto half = writePng (composer.compose (0.5),
                                    outputFolder.getChildFile ("artwork-preview-half.png"));
        return full && half;
    }
}

// Exit status is 0 on success, 1 when render or preview fails and 2 after printing usage for any
// other arguments.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Exactly three arguments after the program name are accepted, and the mode word must match
    // exactly.
    if (argc == 4 && juce::String (argv[1]) == "render")
        return render (juce::File (argv[2]), juce::File (argv[3])) ? 0 : 1;

    if (argc == 4 && juce::String (argv[1]) == "preview")
        return preview (juce::File (argv[2]), juce::File (argv[3])) ? 0 : 1;

    std::cerr << "usage: plumtide-artwork render <font folder> <output folder>\n"
                 "       plumtide-artwork preview <resource folder> <output folder>\n";
    return 2;
}
