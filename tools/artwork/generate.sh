#!/usr/bin/env bash
# Regenerates the editor's artwork, the interface font and the previews:
#
#   resources/*.png                 background, knob strips, the two switches, icons, meter strip
#   resources/interface_font.ttf    subset of Lato Regular, renamed "Plumtide Sans"
#   resources/interface_font-LICENSE.txt
#   docs/images/artwork-preview.png, artwork-preview-half.png
#
# Usage: tools/artwork/generate.sh [build folder]   (default: build/artwork)
# Needs the Debian packages of `scripts/setup artwork` (fonts-lato, pngquant,
# python3-fonttools). The same inputs give byte-identical files.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/artwork}"
fonts=/usr/share/fonts/truetype/lato
python=/usr/bin/python3

for f in "$fonts/Lato-Regular.ttf" "$fonts/Lato-Bold.ttf" "$fonts/Lato-Black.ttf" /usr/share/doc/fonts-lato/copyright; do
    [ -f "$f" ] || { echo "generate.sh: $f is missing; run scripts/setup artwork" >&2; exit 1; }
done
command -v pngquant >/dev/null || { echo "generate.sh: pngquant is missing; run scripts/setup artwork" >&2; exit 1; }
"$python" -c "import fontTools" 2>/dev/null || { echo "generate.sh: python3-fonttools is missing; run scripts/setup artwork" >&2; exit 1; }

tool="${PLUMTIDE_ARTWORK_TOOL:-}"
if [ -z "$tool" ]; then
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target plumtide-artwork
    tool="$build/tools/artwork/plumtide-artwork"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 1. Pictures: drawn in truecolour, then reduced to 256-colour palettes.
"$tool" render "$fonts" "$work/raw"
for picture in "$work"/raw/*.png; do
    pngquant --speed 1 --strip --force --output "$root/resources/$(basename "$picture")" 256 "$picture"
done

# 2. Interface font and its licence.
"$python" "$root/tools/artwork/subset_font.py" "$fonts/Lato-Regular.ttf" "$root/resources/interface_font.ttf"
{
    echo "resources/interface_font.ttf (\"Plumtide Sans\") is a subset of Lato Regular 2.007 by"
    echo "Łukasz Dziedzic, cut down to Latin-1 and Windows-1252 characters and renamed, as the"
    echo "licence below requires of modified versions (\"Lato\" is a Reserved Font Name). It is"
    echo "distributed under the SIL Open Font License, Version 1.1, reproduced below."
    echo
    echo "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007"
    echo
    "$python" -c "import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])['name'].getDebugName(0).strip())" \
        "$fonts/Lato-Regular.ttf" 2>/dev/null
    echo
    # The licence text as Debian's fonts-lato package carries it.
    sed -n '/^License: OFL-1.1/,/^[A-Z][a-zA-Z-]*:/p' /usr/share/doc/fonts-lato/copyright \
        | sed '1d;$d' | sed -e 's/^ \.$//' -e 's/^ //' | sed '/^[A-Z][a-zA-Z-]*:/d'
} > "$root/resources/interface_font-LICENSE.txt"

# 3. Previews of the editor, composed from the finished files.
"$tool" preview "$root/resources" "$work/preview"
mkdir -p "$root/docs/images"
for preview in "$work"/preview/*.png; do
    pngquant --speed 1 --strip --force --output "$root/docs/images/$(basename "$preview")" 256 "$preview"
done

ls -l "$root"/resources/*.png "$root/resources/interface_font.ttf" "$root"/docs/images/artwork-preview*.png
