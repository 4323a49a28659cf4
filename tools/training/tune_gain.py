"""Loudness of a -18 dBFS RMS program through the plug-in's whole chain, per Compress value.

Chain per channel: x -> *(2.5*comp) -> reference compressor -> *0.2 -> make-up (26.7 - 52*comp dB),
Output at 0 dB.  Prints, for each reference, the network-input level, the mean gain reduction and
the output loudness (RMS, dB re full scale) for comp = 0.01 ... 0.35.

  /usr/bin/python3 tools/training/tune_gain.py [--markdown | --doc]

--doc writes the markdown tables into docs/models.md between <!-- tune --> and <!-- /tune -->.
"""
import os
import sys
import math
import numpy as np
import refcomp
import material

COMPS = [0.01, 0.03, 0.06, 0.1, 0.167, 0.25, 0.35]


def program():
    """Program material of the validation split: speech, band renderings and sounds, each at -18 dBFS RMS."""
    items = [a for a in material.recordings("val") if len(a) > 2 * material.FS]
    return [a.astype(np.float64) / np.sqrt(np.mean(a.astype(np.float64) ** 2)) * 10 ** (-18 / 20) for a in items]


def table(p, items):
    rows = []
    for c in COMPS:
        outs, grs, ins = [], [], []
        for a in items:
            xin = a * refcomp.DRIVE * c
            y, gr = refcomp.compress(xin, p, return_gr=True)
            g = 10 ** (refcomp.chain_gain_db(c) / 20) / (refcomp.DRIVE * c)
            outs.append(np.mean((y * g) ** 2))
            ins.append(np.mean(xin ** 2))
            grs.append(np.mean(gr))
        rows.append((c, 10 * math.log10(np.mean(ins)), refcomp.chain_gain_db(c),
                     float(np.mean(grs)), 10 * math.log10(np.mean(outs))))
    return rows


def main():
    doc = "--doc" in sys.argv
    md = "--markdown" in sys.argv or doc
    if doc:
        import io
        import contextlib
        buf = io.StringIO()
        with contextlib.redirect_stdout(buf):
            tables()
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "models.md")
        text = open(path).read()
        a, b = "<!-- tune -->", "<!-- /tune -->"
        text = text[:text.index(a) + len(a)] + "\n" + buf.getvalue() + "\n" + text[text.index(b):]
        with open(path, "w") as f:
            f.write(text)
        print(buf.getvalue())
    else:
        tables(md)


def tables(md=True):
    items = program()
    for name, p in refcomp.MODELS.items():
        rows = table(p, items)
        louds = [r[4] for r in rows if r[0] >= 0.03]
        if md:
            print(f"\n{name}: program at -18 dBFS RMS, Output 0 dB\n")
            print("| Compress | network input (dB RMS) | chain gain without network (dB) | mean GR (dB) | output (dB RMS) |")
            print("|---|---|---|---|---|")
            for r in rows:
                print(f"| {r[0]:.3f} | {r[1]:.1f} | {r[2]:.1f} | {r[3]:.1f} | {r[4]:.1f} |")
            print(f"\nspread over comp 0.03 ... 0.35: {min(louds):.1f} ... {max(louds):.1f} dB")
        else:
            print(name)
            for r in rows:
                print("  comp %.3f  in %6.1f  chain %5.1f  GR %5.1f  out %6.1f" % r)
            print("  out range (0.03..0.35): %.1f .. %.1f" % (min(louds), max(louds)))


if __name__ == "__main__":
    main()
