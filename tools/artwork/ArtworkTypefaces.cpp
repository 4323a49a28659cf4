/*
 * Loads the three Lato weights from TrueType files and hands out fonts of a chosen height and
 * tracking. A missing, unreadable or empty file leaves its typeface null, so callers check isValid
 * before asking for fonts.
 */
#include "ArtworkTypefaces.h"

ArtworkTypefaces::ArtworkTypefaces (const juce::File& fontFolder)
    : regularTypeface (load (fontFolder.getChildFile ("Lato-Regular.ttf"))),
      boldTypeface (load (fontFolder.getChildFile ("Lato-Bold.ttf"))),
      blackTypeface (load (fontFolder.getChildFile ("Lato-Black.ttf")))
{
}

bool ArtworkTypefaces::isValid() const noexcept
{
    return regularTypeface != nullptr && boldTypeface != nullptr && blackTypeface != nullptr;
}

juce::Font ArtworkTypefaces::regular (float height, float tracking) const { return make (regularTypeface, height, tracking); }
juce::Font ArtworkTypefaces::bold (float height, float tracking) const    { return make (boldTypeface, height, tracking); }
juce::Font ArtworkTypefaces::black (float height, float tracking) const   { return make (blackTypeface, height, tracking); }

juce::Typeface::Ptr ArtworkTypefaces::load (const juce::File& file)
{
    juce::MemoryBlock data;

    // An empty or unreadable file gives nullptr instead of a typeface, which isValid then reports.
    if (! file.loadFileAsData (data) || data.isEmpty())
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Font ArtworkTypefaces::make (juce::Typeface::Ptr typeface, float height, float tracking)
{
    juce::Font font (typeface);
    font.setHeight (height);
    // Tracking is the extra kerning factor: a fraction of the font height added after each
    // character.
    font.setExtraKerningFactor (tracking);
    return font;
}
