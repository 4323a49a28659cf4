#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Composes a picture of the editor from the finished resource files: the
    background with every control at its parameter default, placed and scaled as
    the editor does it, drawn by the plug-in's own knob, switch and button classes.
*/
class PreviewComposer
{
public:
    explicit PreviewComposer (const juce::File& resourceFolderToUse);

    /** The editor at a size ratio, as it opens with that ratio remembered (0.5 at first). */
    juce::Image compose (double sizeRatio) const;

private:
    juce::Image load (const char* fileName) const;

    const juce::File resourceFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewComposer)
};
