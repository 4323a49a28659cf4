#pragma once

#include <juce_graphics/juce_graphics.h>

/** The typefaces the artwork prints with, loaded from TrueType files. */
class ArtworkTypefaces
{
public:
    /** Loads Lato Regular, Bold and Black from the given folder. */
    explicit ArtworkTypefaces (const juce::File& fontFolder);

    bool isValid() const noexcept;

    juce::Font regular (float height, float tracking = 0.0f) const;
    juce::Font bold (float height, float tracking = 0.0f) const;
    juce::Font black (float height, float tracking = 0.0f) const;

private:
    static juce::Typeface::Ptr load (const juce::File& file);
    static juce::Font make (juce::Typeface::Ptr typeface, float height, float tracking);

    juce::Typeface::Ptr regularTypeface, boldTypeface, blackTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtworkTypefaces)
};
