#!/usr/bin/python3
"""Makes the interface font: Lato Regular cut down to printable ASCII, Latin-1
and the punctuation, currency and typographic marks of Windows-1252, kept as
TrueType. Lato's licence reserves its name for the unmodified font, so the
subset carries a name of its own.

    subset_font.py <Lato-Regular.ttf> <output.ttf>
"""

import logging
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Plumtide Sans"
POSTSCRIPT_NAME = "PlumtideSans-Regular"


def characters():
    ascii_printable = range(0x20, 0x7F)
    latin1 = range(0xA0, 0x100)
    windows1252 = bytes(range(0x80, 0xA0)).decode("cp1252", errors="ignore")
    return sorted(set(ascii_printable) | set(latin1) | {ord(c) for c in windows1252})


def rename(font):
    names = font["name"]
    version = names.getDebugName(5) or "Version 1.0"
    names.names = [n for n in names.names
                   if n.platformID == 3 and n.nameID not in (1, 2, 3, 4, 6, 10, 16, 17, 18, 21, 22)]
    for name_id, text in {1: FAMILY,
                          2: "Regular",
                          3: POSTSCRIPT_NAME + ";" + version,
                          4: FAMILY + " Regular",
                          6: POSTSCRIPT_NAME,
                          10: "Subset of Lato Regular made for the Plumtide plug-in interface."}.items():
        names.setName(text, name_id, 3, 1, 0x409)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)

    options = subset.Options()
    options.layout_features = ["kern"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    # The plug-in draws glyph outlines itself and has no use for hinting.
    options.hinting = False

    # Lato's creation date is stored oddly; fontTools warns about it on every load.
    logging.getLogger("fontTools").setLevel(logging.ERROR)

    font = TTFont(sys.argv[1], recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=characters())
    subsetter.subset(font)
    rename(font)
    font.save(sys.argv[2])


if __name__ == "__main__":
    main()
