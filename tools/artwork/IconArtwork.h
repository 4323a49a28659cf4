#pragma once

#include <juce_graphics/juce_graphics.h>

/** The preset buttons' icons, drawn in a 60 x 60 square on a transparent ground:
    dimmed for the released button, bright white while it is held down.
*/
class IconArtwork
{
public:
    enum class Kind { save, remove, previous, next };

    explicit IconArtwork (Kind kindToUse) noexcept;

    void draw (juce::Graphics& g, bool bright) const;

private:
    juce::Path floppyDisk() const;
    juce::Path bin() const;
    juce::Path chevron (bool pointsLeft) const;

    const Kind kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconArtwork)
};
