/*
 * Draws the two-way Character switch in design-space coordinates from ArtworkLayout: for each
 * choice a scaled-down boost lamp with its name beneath, lit and brightened when chosen, then one
 * toggle lever leaning towards the chosen side.
 */
#include "CharacterSwitchArtwork.h"

#include "ArtworkLayout.h"
#include "ArtworkPalette.h"
#include "ArtworkText.h"
#include "ArtworkTypefaces.h"
#include "SwitchArtwork.h"

#include <cmath>

CharacterSwitchArtwork::CharacterSwitchArtwork (const ArtworkTypefaces& typefacesToUse) noexcept
    : typefaces (typefacesToUse)
{
}

void CharacterSwitchArtwork::draw (juce::Graphics& g, int choice) const
{
    using namespace ArtworkLayout;

    const auto bounds = characterSwitchBounds.toFloat();
    const auto x = bounds.getCentreX();
    const char* const names[] = { "SMOOTH", "PUNCHY" };

    for (int i = 0; i < 2; ++i)
    {
        // Lamps sit characterLampSpacing either side of the column; with bounds starting at x 780
        // and 188 wide, the centre 874 puts them at 826 and 922.
        const auto lampX = x + (i == 0 ? -characterLampSpacing : characterLampSpacing);
        const auto lampCentre = juce::Point<float> (lampX, bounds.getY() + characterLampDrop);
        const auto chosen = i == choice;

        // The boost lamp, a size smaller: two of them share the column.
        {
            // The saved state confines the 0.8 scale about the lamp's centre to the lamp, so the
            // name drawn next stays full size.
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale (characterLampScale, characterLampScale, lampCentre.x, lampCentre.y));
            SwitchArtwork::drawLamp (g, lampCentre, chosen);
        }

        g.setColour (chosen ? ArtworkPalette::lampLit.brighter (0.35f) : ArtworkPalette::subtleText);
        ArtworkText::draw (g, names[i], typefaces.black (16.5f, 0.08f), lampX, bounds.getY() + characterNameDrop,
                           ArtworkText::Anchor::centre);
    }

    const auto lean = choice == 0 ? -leverLean : leverLean;
    // The lever direction is up tilted by lean radians: about (0.61, -0.79) for PUNCHY and its
    // mirror (-0.61, -0.79) for SMOOTH.
    SwitchArtwork::drawToggle (g, { x, bounds.getY() + characterPivotDrop }, { std::sin (lean), -std::cos (lean) });
}
