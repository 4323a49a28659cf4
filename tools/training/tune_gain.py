"""What each reference does to a -18 dBFS RMS program through the plug-in's chain, per Compress.

Chain per channel: x -> *(2.5*comp) -> reference compressor -> *0.2 -> make-up (26.7 - 52*comp dB),
Output at 0 dB.  Prints, for each reference and comp = 0.01 ... 0.35 (default 0.0558): the level at
the network, the mean gain reduction, the short-term level range of the program (10th to 95th
percentile of its 100 ms levels over its active part, dB) before and after the reference, and the output loudness.
The references were tuned with it: about 1-2 dB of mean reduction at the default Compress, 8-12 dB
at the maximum, with the level range visibly reduced.

  /usr/bin/python3 tools/training/tune_gain.py [--markdown | --doc]

--doc writes the markdown tables into docs/models.md between <!-- tune --> and <!-- /tune -->.
"""
import os
import sys
import math
import numpy as np
import refcomp
import material

COMPS = [0.01, 0.03, refcomp.COMP_DEFAULT, 0.1, 0.167, 0.25, 0.35]


def program():
    """Program material of the validation split: speech, band renderings and sounds, each at -18 dBFS RMS."""
    items = [a for a in material.recordings("val") if len(a) > 2 * material.FS]
    return [a.astype(np.float64) / np.sqrt(np.mean(a.astype(np.float64) ** 2)) * 10 ** (-18 / 20) for a in items]


def level_range(y, x, w=4800):
    """10th to 95th percentile of the 100 ms levels of y, over the windows where x is within 30 dB of
    its loudest window (the active part of the program, the same windows before and after)."""
    T = (len(y) // w) * w
    lx = 10 * np.log10(np.mean(x[:T].reshape(-1, w) ** 2, 1) + 1e-20)
    lv = 10 * np.log10(np.mean(y[:T].reshape(-1, w) ** 2, 1) + 1e-20)[lx > np.max(lx) - 30]
    return float(np.percentile(lv, 95) - np.percentile(lv, 10))


def table(p, items):
    rows = []
    for c in COMPS:
        outs, grs, ins, rin, rout = [], [], [], [], []
        for a in items:
            xin = a * refcomp.DRIVE * c
            y, gr = refcomp.compress(xin, p, return_gr=True)
            g = 10 ** (refcomp.chain_gain_db(c) / 20) / (refcomp.DRIVE * c)
            outs.append(np.mean((y * g) ** 2))
            ins.append(np.mean(xin ** 2))
            grs.append(np.mean(gr))
            rin.append(level_range(xin, xin))
            rout.append(level_range(y, xin))
        rows.append((c, 10 * math.log10(np.mean(ins)), refcomp.chain_gain_db(c),
                     float(np.mean(grs)), float(np.mean(rin)), float(np.mean(rout)), 10 * math.log10(np.mean(outs))))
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
        if md:
            print(f"\n{name}: program at -18 dBFS RMS (validation material), Output 0 dB\n")
            print("| Compress | network input (dB RMS) | chain gain without network (dB) | mean GR (dB) "
                  "| level range in / out (dB) | output (dB RMS) |")
            print("|---|---|---|---|---|---|")
            for r in rows:
                print(f"| {r[0]:.4g} | {r[1]:.1f} | {r[2]:.1f} | {r[3]:.1f} | {r[4]:.1f} / {r[5]:.1f} | {r[6]:.1f} |")
        else:
            print(name)
            for r in rows:
                print("  comp %.4f  in %6.1f  chain %5.1f  GR %5.1f  range %5.1f -> %5.1f  out %6.1f" % r)


if __name__ == "__main__":
    main()
