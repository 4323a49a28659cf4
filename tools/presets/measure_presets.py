"""Measures the factory presets on real material and prints the table of docs/presets.md.

    /usr/bin/python3 tools/presets/measure_presets.py [--render PATH] [--write] [--doc]

Every preset file in resources/presets/ is rendered by plumtide-render (--preset)
over the test program it is meant for (programs.py) and measured:

  mean GR      how far the processed path stays below the gain the same settings
               give a quiet copy of the program (40 dB down, far below any
               threshold), in dB, averaged over the active 100 ms windows; both
               rendered with the shelf and the dry path off, so that it is the
               network's work alone, and any make-up (the Output knob, the fixed
               make-up, a gain the network itself has at low levels) cancels
  loudness     integrated loudness (ITU-R BS.1770, K-weighted, gated) of the
               output minus that of the input, LU
  level range  10th to 95th percentile of the 100 ms levels over the active
               windows (input within 30 dB of its loudest window), dB, in / out
  crest        peak to RMS of the whole program, dB, in / out
  peak         sample peak of the output, dBFS

--write first regenerates the preset files from PRESETS below (the tuned values),
through the render tool's --save-preset, so each file holds exactly what the
plug-in's Save would write. --doc rewrites the table in docs/presets.md.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import lfilter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PRESET_DIR = os.path.join(ROOT, "resources", "presets")
DOC = os.path.join(ROOT, "docs", "presets.md")
sys.path.insert(0, HERE)
import programs  # noqa: E402

# name, resource file, program, what it is for, target mean GR (dB), target
# loudness change (LU), the knob that sets the loudness, and the settings
# (parameter ID: value; the render tool's defaults fill in the rest: Output 0,
# Dry Mix OFF, Input Adj 0, Output Adj 0, Boost off = boostButton 1, character
# 0 = Smooth).
# --tune searches Compress for the GR target and the loudness knob for the
# loudness target, starting from these settings, and prints the values found.
PRESETS = [
    ("Vocal Leveller", "vocal_leveller.rcp", "vocal", "3-6 dB, phrases evened out", 4.5, 0.0, "OutKnob",
     {"CompKnob": 0.1462, "InputKnob": 6.0, "OutKnob": 3.4}),
    ("Voice-over", "voice_over.rcp", "vocal", "heavier levelling for speech", 6.5, 0.0, "OutKnob",
     {"CompKnob": 0.1422, "InputKnob": 10.0, "OutKnob": 2.5, "character": 1}),
    # The dry drums 8 dB under keep more of the hits' edge.
    ("Drum Bus", "drum_bus.rcp", "drums", "2-4 dB, crest kept", 3.0, 0.0, "OutKnob",
     {"CompKnob": 0.0956, "InputKnob": 4.0, "OutKnob": -0.6, "DryMix": -8.0}),
    # As much reduction as the network gives (Compress and Input Adj at their
    # ends), the crushed copy under the dry drums (Output), the blend 1 LU
    # louder than the input (Output Adj).
    ("Parallel Crush", "parallel_crush.rcp", "drums", "heavy reduction under the dry drums", 12.0, 1.0, "OutputKnob",
     {"CompKnob": 0.35, "InputKnob": 12.0, "OutKnob": -11.0, "DryMix": 0.0, "OutputKnob": 0.1, "character": 1}),
    ("Bass Weight", "bass_weight.rcp", "bass", "steady notes, low shelf on", 4.0, 0.0, "OutKnob",
     {"CompKnob": 0.1076, "InputKnob": 0.0, "OutKnob": 8.5, "boostButton": 0, "character": 1}),
    ("Mix Glue", "mix_glue.rcp", "mix", "1-2 dB on the mix bus", 1.5, 0.0, "OutKnob",
     {"CompKnob": 0.0771, "InputKnob": 0.0, "OutKnob": 7.6}),
    ("Gentle", "gentle.rcp", "vocal", "about 1 dB, barely there", 1.0, 0.0, "OutKnob",
     {"CompKnob": 0.1062, "InputKnob": 0.0, "OutKnob": 6.0}),
]

FS = programs.FS
CHARACTERS = ["Smooth", "Punchy"]   # the character parameter's choices, in order
WINDOW = FS // 10
# How far below the program the quiet copy runs that gives the chain's gain
# without any reduction (the network's own gain at low levels included).
QUIET_DB = -40.0


def window_levels(x):
    n = len(x) // WINDOW * WINDOW
    return 10 * np.log10(np.mean(x[:n].reshape(-1, WINDOW) ** 2, 1) + 1e-20)


def active(x_levels):
    return x_levels > np.max(x_levels) - 30


def level_range(y, x):
    ly = window_levels(y)[active(window_levels(x))]
    return float(np.percentile(ly, 95) - np.percentile(ly, 10))


def loudness(x):
    """Integrated loudness of a mono 48 kHz signal (BS.1770-4), LUFS."""
    y = lfilter([1.53512485958697, -2.69169618940638, 1.19839281085285],
                [1.0, -1.69065929318241, 0.73248077421585], x)
    y = lfilter([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621], y)
    block, hop = int(0.4 * FS), int(0.1 * FS)
    ms = np.array([np.mean(y[i:i + block] ** 2) for i in range(0, len(y) - block + 1, hop)])
    lk = -0.691 + 10 * np.log10(ms + 1e-20)
    ms = ms[lk > -70]
    rel = -0.691 + 10 * np.log10(np.mean(ms)) - 10
    ms = ms[-0.691 + 10 * np.log10(ms) > rel]
    return -0.691 + 10 * math.log10(np.mean(ms))


def crest(x):
    return 20 * math.log10(np.max(np.abs(x)) / np.sqrt(np.mean(x ** 2)))


def read(path):
    rate, x = wavfile.read(path)
    assert rate == FS
    return x.astype(np.float64)


def render(tool, home, args):
    env = dict(os.environ, HOME=home)   # the tool's processor writes into ~/Documents
    subprocess.run([tool, "--no-progress"] + args, check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def settings_of(values):
    p = {"CompKnob": 0.0558, "OutKnob": 0.0, "DryMix": -100.0, "InputKnob": 0.0, "OutputKnob": 0.0, "boostButton": 1,
         "character": 0}
    p.update(values)
    return p


def preset_args(values):
    args = []
    for k, v in settings_of(values).items():
        args += ["--" + k, str(v)]
    return args


def write_presets(tool, home):
    os.makedirs(PRESET_DIR, exist_ok=True)
    for name, stem, *_, values in PRESETS:
        # Named after the preset: the plug-in installs it under that name.
        target = os.path.join(home, name + ".rcp")
        render(tool, home, preset_args(values) + ["--save-preset", target])
        os.replace(target, os.path.join(PRESET_DIR, stem))


class Program:
    def __init__(self, path, home):
        self.path = path
        self.x = read(path)
        self.lx = window_levels(self.x)
        self.on = active(self.lx)
        self.lin = loudness(self.x)
        self.quiet = os.path.join(home, os.path.basename(path) + ".quiet.wav")
        wavfile.write(self.quiet, FS, (self.x * 10 ** (QUIET_DB / 20)).astype(np.float32))


def measure_one(tool, home, prog, settings):
    """settings: render tool arguments (a --preset file, or parameters)."""
    full, wet, quiet = (os.path.join(home, n + ".wav") for n in ("full", "wet", "quiet"))
    wet_only = ["--DryMix", "-100", "--boostButton", "1"]
    render(tool, home, [prog.path, "--float"] + settings + ["-o", full])
    render(tool, home, [prog.path, "--float"] + settings + wet_only + ["-o", wet])
    render(tool, home, [prog.quiet, "--float"] + settings + wet_only + ["-o", quiet])
    y, w, q = read(full), read(wet), read(quiet)
    g0 = np.mean((window_levels(q) - window_levels(prog.x * 10 ** (QUIET_DB / 20)))[prog.on])
    gr = float(np.mean((prog.lx + g0 - window_levels(w))[prog.on]))
    return dict(gr=gr, loud=loudness(y) - prog.lin, lin=prog.lin,
                rin=level_range(prog.x, prog.x), rout=level_range(y, prog.x),
                cin=crest(prog.x), cout=crest(y), peak=20 * math.log10(np.max(np.abs(y))))


def overrides(values):
    """Arguments that set the given parameters over the settings of a --preset."""
    args = []
    for k, v in values.items():
        args += ["--" + k, str(v)]
    return args


def read_settings(tool, home, preset):
    """The settings a preset file holds, as the render tool reports them."""
    env = dict(os.environ, HOME=home)
    out = subprocess.run([tool, "--demo", "--report", "--report-interval", "60000", "--preset", preset],
                         check=True, env=env, capture_output=True, text=True).stdout
    p = {}
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("--") and "now" in parts:
            value = parts[parts.index("now") + 1]
            if "(" in line and parts[0] == "--CompKnob":
                value = line[line.index("(") + 1: line.index(")")]
            if parts[0] == "--character":
                value = str(CHARACTERS.index(value))
            p[parts[0][2:]] = float(value.replace("-inf", "-100"))
    return p


def measure(tool, home, work):
    paths = programs.write_all(work)
    progs = {}
    rows = []
    for name, stem, program, use, *_ in PRESETS:
        preset = os.path.join(PRESET_DIR, stem)
        if program not in progs:
            progs[program] = Program(paths[program], home)
        r = measure_one(tool, home, progs[program], ["--preset", preset])
        r.update(name=name, program=program, use=use, p=read_settings(tool, home, preset))
        rows.append(r)
    return rows


def tune(tool, home, work, only):
    """Finds Compress for each preset's GR target (bisection, GR rises with
    Compress), then the loudness knob for its loudness target; prints PRESETS."""
    paths = programs.write_all(work)
    progs = {}
    for name, stem, program, use, gr_target, loud_target, loud_knob, values in PRESETS:
        if only and name not in only:
            continue
        if program not in progs:
            progs[program] = Program(paths[program], home)
        prog = progs[program]
        v = dict(values)
        lo, hi = 0.01, 0.35
        for _ in range(9):
            v["CompKnob"] = round((lo + hi) / 2, 4)
            r = measure_one(tool, home, prog, preset_args(v))
            lo, hi = (v["CompKnob"], hi) if r["gr"] < gr_target else (lo, v["CompKnob"])
        for _ in range(3):
            r = measure_one(tool, home, prog, preset_args(v))
            v[loud_knob] = round(max(-12.0, min(12.0, v.get(loud_knob, 0.0) + loud_target - r["loud"])), 1)
        r = measure_one(tool, home, prog, preset_args(v))
        print("    (%r, %r, %r, %r, %r, %r, %r,\n     %r),  # GR %.1f, loudness %+.1f" % (
            name, stem, program, use, gr_target, loud_target, loud_knob, v, r["gr"], r["loud"]))


def describe(p):
    parts = [CHARACTERS[int(p.get("character", 0))], "Compress %.3f" % p["CompKnob"]]
    if p["InputKnob"]:
        parts.append("Input Adj %+.1f dB" % p["InputKnob"])
    parts.append("Output %+.1f dB" % p["OutKnob"])
    if p["DryMix"] > -100:
        parts.append("Dry Mix %+.1f dB" % p["DryMix"])
    if p["OutputKnob"]:
        parts.append("Output Adj %+.1f dB" % p["OutputKnob"])
    if p["boostButton"] == 0:
        parts.append("Boost on")
    return ", ".join(parts)


def table(rows):
    lines = ["| Preset | for | program (loudness) | settings | mean GR (dB) | loudness change (LU) "
             "| level range in / out (dB) | crest in / out (dB) | peak out (dBFS) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        r = {k: (round(v, 1) + 0.0 if isinstance(v, float) else v) for k, v in r.items()}   # no "-0.0"
        lines.append("| %s | %s | %s (%.1f LUFS) | %s | %.1f | %+.1f | %.1f / %.1f | %.1f / %.1f | %.1f |" % (
            r["name"], r["use"], r["program"], r["lin"], describe(r["p"]), r["gr"], r["loud"],
            r["rin"], r["rout"], r["cin"], r["cout"], r["peak"]))
    return "\n".join(lines)


def update_doc(text):
    marker = "<!-- measured -->"
    doc = open(DOC).read()
    head, _, rest = doc.partition(marker)
    _, _, tail = rest.partition(marker)
    open(DOC, "w").write(head + marker + "\n\n" + text + "\n\n" + marker + tail)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--render", default=os.path.join(ROOT, "build", "release", "tools", "render", "plumtide-render"))
    ap.add_argument("--write", action="store_true", help="regenerate resources/presets/ from PRESETS first")
    ap.add_argument("--doc", action="store_true", help="rewrite the measured table in docs/presets.md")
    ap.add_argument("--tune", action="store_true", help="search settings for the targets in PRESETS and print them")
    ap.add_argument("--only", default="", help="with --tune: the presets to tune, by name, comma-separated")
    args = ap.parse_args()
    if not os.access(args.render, os.X_OK):
        sys.exit("no render tool at %s (build it, or give --render)" % args.render)
    with tempfile.TemporaryDirectory(prefix="plumtide-presets-") as home:
        if args.tune:
            tune(args.render, home, os.path.join(HERE, "work"), [n for n in args.only.split(",") if n])
            return
        if args.write:
            write_presets(args.render, home)
        text = table(measure(args.render, home, os.path.join(HERE, "work")))
    print(text)
    if args.doc:
        update_doc(text)


if __name__ == "__main__":
    main()
