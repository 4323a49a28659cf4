"""Evaluate model files against their references, through the plug-in's whole chain at 48 kHz.

  /usr/bin/python3 tools/training/evaluate.py vell1 [vell2]                 # resources/<model>.json, v3 references
  /usr/bin/python3 tools/training/evaluate.py vell1 --file F.json --tag after
  /usr/bin/python3 tools/training/evaluate.py vell1 vell2 --ref v2 --tag before   # the models-v2 pair

The chain per channel (Input and Output at 0 dB, boost switch on, DryMix -100 dB):
host x -> x (2.5 Compress) -> network (output + input) -> 20 Hz high-pass -> x 0.2 ->
make-up (26.7 - 52 Compress dB).  Every figure is measured on the chain output of the model
and of its reference (the reference compressor in place of the network), network in float32
PyTorch from rest.  Figures (the goals of issue 14):

  * THD+N of 50 Hz, 100 Hz and 1 kHz tones, host level -40 ... 0 dBFS, Compress 0.05 / 0.2 / 0.35:
    power of everything but the fundamental and DC (10 Hz ... 24 kHz, so aliases count) over
    the fundamental, last 0.5 s of a 1.5 s tone (whole periods, rectangular window);
  * IMD SMPTE: 60 Hz + 7 kHz at 4:1, host peak -20 / -10 / 0 dBFS, same Compress values: RMS sum
    of the sidebands 7 kHz +- n 60 Hz (n = 1 ... 4) over the 7 kHz amplitude;
  * aliasing: 10 kHz and 15 kHz tones at host -12 and 0 dBFS, Compress 0.2 and 0.35: the largest
    spectral line other than the fundamental and DC, relative to the fundamental;
  * residual after a 5 ms gain fit on held-out program material (a mix of the held-out drum,
    bass and chord renderings, the bass alone, the real voice of alsa-utils, speech, drums) at
    -18 dBFS RMS, Compress 0.0558 / 0.2 / 0.35: the output is fitted as g x HP(drive x) in every
    5 ms window; residual energy over output energy;
  * below the threshold: program at -18 dBFS RMS and Compress 0.01 (network input -50 dB RMS),
    and a 1 kHz tone at -50 dBFS at the network: the network's own output (output - input, after
    the high-pass) relative to the input;
  * drum transients at Compress 0.25 (test drum recordings at -18 dBFS RMS): share of the settled
    gain reduction (5 ... 30 ms after a hit) applied within 1 ms of the hit, mean over hits; and
    the crest factor change (output over input, whole track, 10 ms RMS windows vs peak);
  * dip after a loud passage: 1 kHz tone -35 -> 0 -> -35 dBFS at the network (1 s loud): the
    largest gain reduction beyond the loud passage's settled one in the 0.5 s after it ends, and
    the largest excess over the reference's gain reduction;
  * static curve: 1 kHz tone, host -60 ... +12 dBFS at Compress 0.35, gain reduction after 1 s;
  * attack and release (63 % of the gain change) for bursts -45 -> -15 and -35 -> 0 dBFS at the
    network;
  * release memory: the release (63 %) after a -15 dBFS passage of 0.05, 0.1, 0.3, 0.6, 1.0 and
    1.5 s from -45 dBFS at the network, 1 kHz (vell1's reference releases faster after short
    passages);
  * test ESR (plain / pre-emphasised 0.85) on the test program at every drive level (Compress
    0.01, 0.0558, 0.1, 0.2, 0.35) and on 96 held-out clips over -72 ... +3 dB RMS;
  * gain movement: 1 ms gain jitter (RMS of the 1 ms gain fit around its 10 ms average, dB) and
    the standard deviation of the 10 ms gain reduction on the mix at Compress 0.2;
  * mean gain reduction and loudness of a -18 dBFS RMS program (validation material) vs Compress;
  * the gain-reduction meter: the editor's figure (emulated: 4 ms hops over 20 ms windows, the
    plug-in's RMS followers) on the mix at Compress 0.01 / 0.0558 / 0.35, mean over the second
    half, against the reduction measured from the energies over the same span;
  * steady tones (50 Hz ... 5 kHz, -40 ... +8 dB at the network, 4 s): the largest step of the
    gain between successive 20 ms windows after the first second, and its spread;
  * Compress steps 0.05 -> 0.3 -> 0.05 (50 ms glides) on 100 and 200 Hz tones: the sharpest second
    difference during the changes over the settled signal's (a gain that steps instead of gliding);
  * stability: 60 s of silence, full-scale squares and inputs of amplitude 4.0 at the network.

Plots (docs/images/<model>_*.png): static curve, attack and release, gain reduction on real
material, spectrogram of a log sweep at -12 dBFS through the chain (Compress 0.2).
Results: tools/training/work/eval_<model>_<tag>.json; `--doc` writes the table into
docs/models.md between <!-- results:<model>:<tag> --> and <!-- /results:<model>:<tag> -->.
"""
import argparse
import json
import math
import os
import sys
import numpy as np
import torch

torch.set_num_threads(1)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import refcomp  # noqa: E402
import material  # noqa: E402
import lstm_model  # noqa: E402
from scipy.signal import butter, lfilter  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
FS = refcomp.FS
IMG = os.path.join(ROOT, "docs", "images")
_HP = butter(2, 20.0, "highpass", fs=FS)
COMPS3 = (0.05, 0.2, 0.35)


def hp(y, axis=-1):
    """The plug-in's 20 Hz second-order (Q = 1/sqrt 2) high-pass after the network."""
    return lfilter(_HP[0], _HP[1], np.asarray(y, np.float64), axis=axis)


def post_gain(comp):
    """Linear gain after the network and the high-pass: trim 0.2 and the make-up."""
    return 0.2 * 10 ** ((26.7 - 52 * comp) / 20)


class Chain:
    """Whole chain with either the network or the reference in the middle."""

    def __init__(self, net, p):
        self.net, self.p = net, p

    def network(self, X, which):
        X = np.asarray(X, np.float32)
        if which == "model":
            return lstm_model.run_batch(self.net, X, chunk=24000).astype(np.float64)
        return refcomp.compress(X.astype(np.float64), self.p)

    def run(self, host, comps, which):
        """host: [N, T] host-level signals, comps: N Compress values -> chain outputs [N, T]."""
        host = np.atleast_2d(host)
        d = np.asarray(comps, np.float64)[:, None] * refcomp.DRIVE
        Y = hp(self.network(host * d, which), axis=1)
        return Y * np.array([post_gain(c) for c in comps])[:, None]

    def both(self, host, comps):
        return self.run(host, comps, "model"), self.run(host, comps, "reference")


def sine(f, level_db, n, phase=0.0):
    return 10 ** (level_db / 20) * np.sin(2 * np.pi * f * np.arange(n) / FS + phase)


def spectrum(y, n=24000):
    seg = np.asarray(y[-n:], np.float64)
    return np.abs(np.fft.rfft(seg)) ** 2  # whole periods: no window needed


def thdn_db(y, f, n=24000):
    S = spectrum(y, n)
    k = int(round(f * n / FS))
    lo = int(round(10 * n / FS))
    tot = S[lo:].sum()
    return 10 * math.log10(max(tot - S[k], 1e-30) / S[k])


def imd_db(y, n=48000):
    S = spectrum(y, n)
    df = FS / n
    k7 = int(round(7000 / df))
    kl = int(round(60 / df))
    side = sum(S[k7 + m * kl] + S[k7 - m * kl] for m in range(1, 5))
    return 10 * math.log10(side / S[k7])


def spur_db(y, f, n=24000):
    S = spectrum(y, n)
    k = int(round(f * n / FS))
    T = S.copy()
    T[:int(round(20 * n / FS))] = 0
    T[k] = 0
    j = int(np.argmax(T))
    return 10 * math.log10(T[j] / S[k]), j * FS / n


def fit_residual_db(out, ref_in, w=240):
    """Residual after fitting out as g x ref_in in windows of w samples, over the output energy."""
    T = (len(out) // w) * w
    yw = out[:T].reshape(-1, w)
    xw = ref_in[:T].reshape(-1, w)
    g = (yw * xw).sum(1) / ((xw ** 2).sum(1) + 1e-30)
    r = yw - g[:, None] * xw
    return 10 * math.log10(np.sum(r ** 2) / np.sum(yw ** 2)), g


def win_gain_db(out, ref_in, w):
    """Gain (dB) per window from energies, windows where the input is not silent."""
    T = (len(out) // w) * w
    ey = np.mean(out[:T].reshape(-1, w) ** 2, 1)
    ex = np.mean(ref_in[:T].reshape(-1, w) ** 2, 1)
    return 10 * np.log10((ey + 1e-30) / (ex + 1e-30)), ex


def esr(y, t):
    e = y - t
    ep = e[1:] - 0.85 * e[:-1]
    tp = t[1:] - 0.85 * t[:-1]
    return float(np.sum(e ** 2) / np.sum(t ** 2)), float(np.sum(ep ** 2) / np.sum(tp ** 2))


def norm18(a):
    a = np.asarray(a, np.float64)
    return a / np.sqrt(np.mean(a ** 2)) * 10 ** (-18 / 20)


def pad_stack(sigs):
    n = max(len(s) for s in sigs)
    X = np.zeros((len(sigs), n))
    for i, s in enumerate(sigs):
        X[i, :len(s)] = s
    return X


def programs():
    """Held-out program material at -18 dBFS RMS: name -> signal."""
    r = material.recordings("test")
    n = min(len(r[4]), len(r[5]), len(r[6]))
    mix = norm18(r[4][:n]) + norm18(r[5][:n]) * 0.8 + norm18(r[6][:n]) * 0.7
    n8 = 8 * FS  # at most 8 s of each: the evaluation has to run beside training on a shared machine
    return {"mix (drums+bass+chords)": norm18(mix[:n8]), "bass": norm18(r[5][:n8]),
            "voice (alsa-utils)": norm18(r[12][:n8]), "speech (espeak-ng)": norm18(np.concatenate([r[0], r[2]])[:n8]),
            "drums (groove)": norm18(r[13][:n8])}


def hits(x, thr_db=10.0):
    """Onsets: 1 ms energy jumps of thr_db over the 20 ms before, at least 50 ms apart."""
    w = 48
    e, _ = win_gain_db(x, np.ones_like(x), w)
    out = []
    last = -10 ** 9
    for i in range(21, len(e) - 40):
        prev = 10 * np.log10(np.mean(10 ** (e[i - 20:i] / 10)) + 1e-30)
        if e[i] > prev + thr_db and e[i] > np.max(e) - 40 and i - last > 50:
            out.append(i * w)
            last = i
    return out


def transient(out, ref_in, onsets, makeup=0.0):
    """Gain reduction within 1 ms of each hit as a share of the settled one (deepest 2 ms, 5 ... 30 ms
    after the hit), mean over hits: (share of the total reduction, share of the increase over the
    reduction just before the hit, hits counted)."""
    tot, inc = [], []
    for s in onsets:
        g0, _ = win_gain_db(out[s - 480:s - 48], ref_in[s - 480:s - 48], 432)
        g1, _ = win_gain_db(out[s:s + 48], ref_in[s:s + 48], 48)
        gs, _ = win_gain_db(out[s + 240:s + 1440], ref_in[s + 240:s + 1440], 96)
        gr0, gr1, grs = makeup - g0[0], makeup - g1[0], makeup - np.min(gs)
        if grs > 1.0:
            tot.append(gr1 / grs)
            if grs - gr0 > 1.0:
                inc.append((gr1 - gr0) / (grs - gr0))
    f = (lambda v: float(np.mean(v)) if v else float("nan"))
    return f(tot), f(inc), len(tot)


def meter_db(tap0, tap1, fs=FS):
    """The editor's gain-reduction figure over time, as the plug-in computes it: every 4 ms the
    latest 20 ms of both taps run through RMS followers (attack 100, release 1100 in the meter's
    units), and the figure is out_dB - in_dB less the trim between the taps.  Both taps are to be
    high-passed at 20 Hz, as the plug-in's are."""
    ka = math.exp(-2 * math.pi * 1000 / fs / 100.0)
    kr = math.exp(-2 * math.pi * 1000 / fs / 1100.0)
    win, hop = int(fs / 50), int(round(fs * 0.004))
    lv = [0.0, 0.0]
    out = []
    p0, p1 = (np.asarray(tap0, np.float64) ** 2).tolist(), (np.asarray(tap1, np.float64) ** 2).tolist()
    for end in range(win, len(p0) + 1, hop):
        for c, pw in enumerate((p0, p1)):
            v = lv[c]
            for s in pw[end - win:end]:
                v = (v - s) * (ka if s > v else kr) + s
            lv[c] = v
        out.append(0.0 if lv[0] <= 0 else 10 * math.log10(max(lv[1], 1e-30) / lv[0]) - 20 * math.log10(0.2))
    return np.array(out)


def crest_db(y):
    T = (len(y) // 480) * 480
    rms = np.sqrt(np.mean(y[:T].reshape(-1, 480) ** 2, 1))
    return 20 * math.log10(np.max(np.abs(y)) / np.sqrt(np.mean(rms ** 2)))


def measure(name, net, p, img_tag=None, quick=False):
    ch = Chain(net, p)
    mk = p.get("makeup", 0.0)  # the v2 references carry make-up inside: gain reduction = make-up - gain
    R = {"model": name, "makeup_db": mk}

    # ---------------------------------------------------------------- THD+N
    n = FS
    freqs = (50.0, 100.0, 1000.0)
    levels = (-40.0, -30.0, -20.0, -10.0, 0.0)
    cases = [(f, l, c) for f in freqs for l in levels for c in COMPS3]
    host = np.stack([sine(f, l, n) for f, l, c in cases])
    ym, yr = ch.both(host, [c for _, _, c in cases])
    R["thdn"] = [dict(f=f, level=l, comp=c, model=thdn_db(ym[i], f), reference=thdn_db(yr[i], f))
                 for i, (f, l, c) in enumerate(cases)]

    # ---------------------------------------------------------------- IMD SMPTE
    n = 2 * FS
    cases = [(l, c) for l in (-20.0, -10.0, 0.0) for c in COMPS3]
    t = np.arange(n) / FS
    sig = (0.8 * np.sin(2 * np.pi * 60 * t) + 0.2 * np.sin(2 * np.pi * 7000 * t))
    host = np.stack([sig * 10 ** (l / 20) for l, c in cases])
    ym, yr = ch.both(host, [c for _, c in cases])
    R["imd"] = [dict(level=l, comp=c, model=imd_db(ym[i]), reference=imd_db(yr[i])) for i, (l, c) in enumerate(cases)]

    # ---------------------------------------------------------------- aliasing
    n = int(1.5 * FS)
    cases = [(f, l, c) for f in (10000.0, 15000.0) for l in (-12.0, 0.0) for c in (0.2, 0.35)]
    host = np.stack([sine(f, l, n) for f, l, c in cases])
    ym, yr = ch.both(host, [c for _, _, c in cases])
    R["alias"] = []
    for i, (f, l, c) in enumerate(cases):
        sm, fm = spur_db(ym[i], f)
        sr, fr = spur_db(yr[i], f)
        R["alias"].append(dict(f=f, level=l, comp=c, model=sm, model_at=fm, reference=sr, reference_at=fr))

    # ---------------------------------------------------------------- program material
    progs = programs()
    names = list(progs)
    comps = (0.01, refcomp.COMP_DEFAULT, 0.2, 0.25, 0.35)
    cases = [(k, c) for c in comps for k in names]
    X = pad_stack([progs[k] for k, c in cases])
    cs = [c for _, c in cases]
    ym, yr = ch.both(X, cs)
    R["program"] = []
    for i, (k, c) in enumerate(cases):
        L = len(progs[k])
        drive = hp(progs[k] * refcomp.DRIVE * c)
        g = post_gain(c)
        m, r = ym[i, :L], yr[i, :L]
        e = esr(m, r)
        rm, gfit = fit_residual_db(m, drive * g)
        rr, _ = fit_residual_db(r, drive * g)
        gdb, ex = win_gain_db(m / g, drive, 480)
        gdb_r, _ = win_gain_db(r / g, drive, 480)
        ok = ex > np.max(ex) * 1e-5
        g1, ex1 = win_gain_db(m / g, drive, 48)
        sm10 = np.repeat(gdb, 10)[:len(g1)]
        ok1 = np.repeat(ok, 10)[:len(g1)] & (ex1 > np.max(ex1) * 1e-4)
        g1r, _ = win_gain_db(r / g, drive, 48)
        sm10r = np.repeat(gdb_r, 10)[:len(g1r)]
        below = below_r = None
        if c == 0.01:
            d = hp(progs[k] * refcomp.DRIVE * c)
            below = 10 * math.log10(np.sum((m / g - d) ** 2) / np.sum(d ** 2))
            below_r = 10 * math.log10(np.sum((r / g - d) ** 2) / np.sum(d ** 2) + 1e-30)
        R["program"].append(dict(
            item=k, comp=c, esr=e[0], esr_pre=e[1], residual_model=rm, residual_reference=rr,
            mean_gr_model=float(mk - np.mean(gdb[ok])), mean_gr_reference=float(mk - np.mean(gdb_r[ok])),
            gr_std_model=float(np.std(gdb[ok])), gr_std_reference=float(np.std(gdb_r[ok])),
            gr_rms_diff=float(np.sqrt(np.mean((gdb[ok] - gdb_r[ok]) ** 2))),
            jitter_model=float(np.sqrt(np.mean((g1 - sm10)[ok1[:len(g1)]] ** 2))),
            jitter_reference=float(np.sqrt(np.mean((g1r - sm10r)[ok1[:len(g1r)]] ** 2))),
            below_threshold_model=below, below_threshold_reference=below_r,
            crest_in=crest_db(progs[k]), crest_model=crest_db(m), crest_reference=crest_db(r)))
        if k.startswith("drums") and c == 0.25:
            on = hits(progs[k])
            R["transient"] = dict(model=transient(m / g, drive, on, mk), reference=transient(r / g, drive, on, mk),
                                  hits=len(on), crest_in=crest_db(progs[k]), crest_model=crest_db(m),
                                  crest_reference=crest_db(r))
        if k.startswith("mix") and c in (0.01, refcomp.COMP_DEFAULT, 0.35):
            # the meter against the reduction measured over the same span (the second half,
            # after the meter's slow release has settled)
            dn = progs[k] * refcomp.DRIVE * c
            half = L // 2
            for key, y in (("model", m), ("reference", r)):
                fig = meter_db(hp(dn), y / g * 0.2)
                fig = fig[len(fig) * half // L:]
                meas = 10 * math.log10(np.sum((y[half:] / g) ** 2) / np.sum(hp(dn)[half:] ** 2))
                R.setdefault("meter", []).append(dict(comp=c, which=key, meter=float(-np.mean(fig)),
                                                      measured=float(mk - meas)))
        if img_tag and k.startswith(("voice", "drums")) and c == 0.2:
            R.setdefault("_gr_traces", {})[k] = (gdb.tolist(), gdb_r.tolist(), ok.tolist())

    # tone below the threshold at the network
    x = sine(1000.0, -50.0, FS)
    for which in ("model", "reference"):
        y = hp(ch.network(x[None], which))[0]
        R["below_threshold_tone_" + which] = 10 * math.log10(
            np.sum((y - hp(x))[FS // 2:] ** 2) / np.sum(hp(x)[FS // 2:] ** 2) + 1e-30)

    # ---------------------------------------------------------------- dip after a loud passage, attack / release
    R["attack_release"] = []
    for lo, hi in ((-45.0, -15.0), (-35.0, 0.0)):
        a0, a1, a2 = FS, 2 * FS, 4 * FS
        env = np.full(a2, 10 ** (lo / 20))
        env[a0:a1] = 10 ** (hi / 20)
        x = env * np.sin(2 * np.pi * 1000 * np.arange(a2) / FS)
        # no high-pass here: its response to the loud tone outlasts the step by far more than
        # the quiet level; the mean (the network's offset) is removed instead
        ym = ch.network(x[None], "model")[0]
        yr = ch.network(x[None], "reference")[0]
        gm = period_gain_db(ym, x)
        gr = period_gain_db(yr, x)
        d = dict(low=lo, high=hi)
        for key, gg in (("model", gm), ("reference", gr)):
            d["attack_" + key] = crossing_time(gg, a0, a1) * 1e3
            d["release_" + key] = crossing_time(gg, a1, a2) * 1e3
            settled_loud = np.mean(gg[a1 - 4800:a1 - 48])
            d["dip_" + key] = float(max(0.0, settled_loud - np.min(gg[a1 + 48:a1 + FS // 2])))
        exc = (gr - gm)[a1 + 48:a1 + FS // 2]
        d["dip_vs_reference"] = float(max(0.0, np.max(exc)))
        d["dip_vs_reference_ms"] = float(np.sum(exc > 1.0) / FS * 1e3)
        d["_traces"] = (gm[int(0.9 * FS):a2 - 48:48].tolist(), gr[int(0.9 * FS):a2 - 48:48].tolist())
        R["attack_release"].append(d)

    # ---------------------------------------------------------------- release after passages of different lengths
    # vell1's reference releases faster after a short loud passage than after a held one (its
    # program memory); the bursts above hold the level for a second and cannot show that.
    lens = (0.05, 0.1, 0.3, 0.6, 1.0, 1.5)
    n = FS + int(max(lens) * FS) + 2 * FS
    env = np.full((len(lens), n), 10 ** (-45 / 20))
    for i, L in enumerate(lens):
        env[i, FS:FS + int(L * FS)] = 10 ** (-15 / 20)
    x = env * np.sin(2 * np.pi * 1000 * np.arange(n) / FS)
    R["release_memory"] = dict(passages=list(lens))
    for which in ("model", "reference"):
        y = ch.network(x, which)
        R["release_memory"][which] = [
            crossing_time(period_gain_db(y[i], x[i]), FS + int(L * FS), FS + int(L * FS) + 2 * FS) * 1e3
            for i, L in enumerate(lens)]

    # ---------------------------------------------------------------- static curve through the chain at Compress 0.35
    lv = np.arange(-60.0, 12.1, 2.0)
    host = np.stack([sine(1000.0, l, FS) for l in lv])
    ym, yr = ch.both(host, [0.35] * len(lv))
    g0 = 20 * math.log10(refcomp.DRIVE * 0.35 * post_gain(0.35))

    def gain(y, x):
        return 10 * math.log10(np.mean(y[-9600:] ** 2) / np.mean(x[-9600:] ** 2)) - g0
    st = [(float(l), gain(yr[i], host[i]), gain(ym[i], host[i])) for i, l in enumerate(lv)]
    R["static"] = st
    dev = [abs(b - a) for _, a, b in st]
    R["static_max_dev"] = float(max(dev))
    R["static_dev_at"] = st[int(np.argmax(dev))][0]

    # ---------------------------------------------------------------- test ESR on clips
    xc, _ = material.make_clips("test", 96, int(1.5 * FS), 3000)
    tc = hp(refcomp.compress(xc.astype(np.float64), p), axis=1)
    yc = hp(lstm_model.run_batch(net, xc, chunk=24000), axis=1)
    per = [esr(yc[i], tc[i]) for i in range(len(xc))]
    R["clips_esr_mean"] = [float(np.mean([q[0] for q in per])), float(np.mean([q[1] for q in per]))]
    R["clips_esr_median"] = [float(np.median([q[0] for q in per])), float(np.median([q[1] for q in per]))]

    # ---------------------------------------------------------------- steady tones
    # a steady tone must get a steady gain: a unit that flips between two states shows as a
    # sudden step of the gain (and a click) seconds after the tone began
    n = 4 * FS
    amps = [10 ** (l / 20) for l in range(-40, 9, 3)]
    cases = [(f, a_) for f in (50.0, 100.0, 200.0, 1000.0, 5000.0) for a_ in amps]
    t = np.arange(n) / FS
    X = np.stack([a_ * np.sin(2 * np.pi * f * t) for f, a_ in cases])
    R["steady"] = {}
    for which in ("model", "reference"):
        Y = ch.network(X, which)
        worst = (0.0, 0.0, 0.0, 0.0)
        for i, (f, a_) in enumerate(cases):
            w = int(round(FS / f * max(1, round(0.02 * f))))   # whole periods, about 20 ms
            s0 = FS
            k = (n - s0) // w
            xr = np.sqrt(np.mean(X[i, s0:s0 + k * w].reshape(k, w) ** 2, 1))
            yr_ = np.sqrt(np.mean(Y[i, s0:s0 + k * w].reshape(k, w) ** 2, 1))
            g = 20 * np.log10(yr_ / xr)
            step = float(np.max(np.abs(np.diff(g))))
            if step > worst[0]:
                worst = (step, float(g.max() - g.min()), f, 20 * math.log10(a_))
        R["steady"][which] = dict(step=worst[0], spread=worst[1], f=worst[2], level=worst[3])

    # ---------------------------------------------------------------- Compress steps
    # a level change must move the gain in a glide: a unit that crosses over from one saturated
    # state to the other steps the gain, a click the plug-in's Compress-step test hears.  Tones
    # held at Compress 0.05, stepped to 0.3 over 50 ms at 1.5 s and back at 3 s; per window of one
    # period the sharpest second difference over the window's RMS, its largest value during the
    # changes (1.2 s after each) over the largest in the settled holds
    n = int(4.5 * FS)
    comp = np.full(n, 0.05)
    g50, s1, s2 = int(0.05 * FS), int(1.5 * FS), int(3.0 * FS)
    comp[s1:s1 + g50] = 0.05 + 0.25 * np.arange(g50) / g50
    comp[s1 + g50:s2] = 0.3
    comp[s2:s2 + g50] = 0.3 - 0.25 * np.arange(g50) / g50
    cases = [(f, l) for f in (100.0, 200.0) for l in (-18.0, -12.0, -6.0)]
    t = np.arange(n) / FS
    X = np.stack([10 ** (l / 20) * np.sin(2 * np.pi * f * t) * comp * refcomp.DRIVE for f, l in cases])
    R["compress_steps"] = {}
    for which in ("model", "reference"):
        Y = hp(ch.network(X, which), axis=1) * 0.2 * 10 ** ((26.7 - 52 * comp) / 20)
        worst = (0.0, 0.0, 0.0)
        for i, (f, l) in enumerate(cases):
            w = int(FS / f)
            z = np.abs(Y[i, 2:] - 2 * Y[i, 1:-1] + Y[i, :-2])
            k = len(z) // w
            q = z[:k * w].reshape(k, w).max(1) / np.sqrt((Y[i, 2:2 + k * w] ** 2).reshape(k, w).mean(1))
            tw = (np.arange(k) * w + 2) / FS
            settled = q[((tw > 1.2) & (tw < 1.5)) | ((tw > 2.7) & (tw < 3.0)) | ((tw > 4.2) & (tw < 4.5))].max()
            ratio = float(q[((tw > 1.5) & (tw < 2.7)) | ((tw > 3.0) & (tw < 4.2))].max() / settled)
            if ratio > worst[0]:
                worst = (ratio, f, l)
        R["compress_steps"][which] = dict(ratio=worst[0], f=worst[1], level=worst[2])

    # ---------------------------------------------------------------- stability
    N = (6 if quick else 60) * FS
    tt = np.arange(N) / FS
    rng = np.random.default_rng(5)
    sigs = {
        "silence": np.zeros(N),
        "square 100 Hz, 1.0": np.sign(np.sin(2 * np.pi * 100 * tt + 0.1)),
        "square 1 kHz, 1.0": np.sign(np.sin(2 * np.pi * 1000 * tt + 0.1)),
        "square 50 Hz, 4.0": 4.0 * np.sign(np.sin(2 * np.pi * 50 * tt + 0.1)),
        "sine 200 Hz, 4.0": 4.0 * np.sin(2 * np.pi * 200 * tt),
        "noise, clipped at 4.0": np.clip(2.0 * rng.standard_normal(N), -4, 4),
    }
    S = np.stack(list(sigs.values())).astype(np.float32)
    Y = lstm_model.run_batch(net, S, chunk=48000)
    R["stability"] = {}
    R["stability_seconds"] = N // FS
    for i, k in enumerate(sigs):
        y = Y[i].astype(np.float64)
        last = y[-FS:]
        R["stability"][k] = dict(finite=bool(np.all(np.isfinite(y))), max_abs=float(np.max(np.abs(y))),
                                 last_rms=float(np.sqrt(np.mean(last ** 2))), last_dc=float(np.mean(last)),
                                 input_rms=float(np.sqrt(np.mean(S[i].astype(np.float64) ** 2))))

    # ---------------------------------------------------------------- sweep spectrogram
    if img_tag:
        T = 4 * FS
        tt = np.arange(T) / FS
        f0, f1 = 20.0, 20000.0
        ph = 2 * np.pi * f0 * T / FS / math.log(f1 / f0) * (np.exp(tt / tt[-1] * math.log(f1 / f0)) - 1)
        x = 10 ** (-12 / 20) * np.sin(ph)
        ym, yr = ch.both(x[None], [0.2])
        R["_sweep"] = (ym[0], yr[0])
    return R


def period_gain_db(y, x, w=48):
    k = np.ones(w) / w
    py = np.convolve((y - np.mean(y)) ** 2, k, "same")
    px = np.convolve(x.astype(np.float64) ** 2, k, "same")
    return 10 * np.log10((py + 1e-20) / (px + 1e-20))


def crossing_time(g, start, end, frac=1 - math.exp(-1)):
    g0 = np.mean(g[start - 480:start - 48])
    g1 = np.mean(g[end - 4800:end - 48])
    target = g0 + frac * (g1 - g0)
    seg = g[start:end]
    idx = np.nonzero(seg <= target)[0] if g1 < g0 else np.nonzero(seg >= target)[0]
    return (idx[0] / FS) if len(idx) else float("nan")


# -------------------------------------------------------------------- report
def rng_txt(v, fmt="{:.0f}"):
    v = [x for x in v if x is not None and np.isfinite(x)]
    if not v:
        return "-"
    a, b = min(v), max(v)
    return fmt.format(a) if abs(a - b) < 0.05 else (fmt.format(a) + " ... " + fmt.format(b))


def summary(R):
    """Headline figures: (label, goal, reference, model) rows."""
    rows = []
    for f in (50.0, 100.0, 1000.0):
        for c in COMPS3:
            s = [d for d in R["thdn"] if d["f"] == f and d["comp"] == c]
            rows.append((f"THD+N {f:.0f} Hz, -40 ... 0 dBFS, Compress {c}", "<= -50 dB",
                         rng_txt([d["reference"] for d in s]) + " dB", rng_txt([d["model"] for d in s]) + " dB"))
    rows.append(("IMD SMPTE 60 Hz + 7 kHz 4:1, -20 ... 0 dBFS, Compress 0.05 ... 0.35", "<= 1 % (-40 dB)",
                 rng_txt([d["reference"] for d in R["imd"]]) + " dB", rng_txt([d["model"] for d in R["imd"]]) + " dB"
                 + f" ({100 * 10 ** (max(d['model'] for d in R['imd']) / 20):.1f} % worst)"))
    for f in (10000.0, 15000.0):
        s = [d for d in R["alias"] if d["f"] == f]
        w = max(s, key=lambda d: d["model"])
        rows.append((f"largest image/spur of a {f / 1000:.0f} kHz tone, -12 / 0 dBFS, Compress 0.2 / 0.35", "<= -60 dB",
                     rng_txt([d["reference"] for d in s]) + " dB",
                     rng_txt([d["model"] for d in s]) + f" dB (worst at {w['model_at']:.0f} Hz)"))
    for item in ("mix (drums+bass+chords)", "bass", "voice (alsa-utils)", "speech (espeak-ng)", "drums (groove)"):
        s = [d for d in R["program"] if d["item"] == item and d["comp"] in (refcomp.COMP_DEFAULT, 0.2, 0.35)]
        rows.append((f"residual after 5 ms gain fit, {item}, Compress 0.0558 / 0.2 / 0.35", "<= -40 dB",
                     rng_txt([d["residual_reference"] for d in s], "{:.1f}") + " dB",
                     rng_txt([d["residual_model"] for d in s], "{:.1f}") + " dB"))
    bt = [d["below_threshold_model"] for d in R["program"] if d["comp"] == 0.01]
    btr = [d["below_threshold_reference"] for d in R["program"] if d["comp"] == 0.01]
    rows.append(("below threshold: output - input, program at Compress 0.01 (-50 dB RMS at the network)",
                 "<= -60 dB", rng_txt(btr, "{:.1f}") + " dB", rng_txt(bt, "{:.1f}") + " dB"))
    rows.append(("below threshold: output - input, 1 kHz at -50 dBFS at the network", "<= -60 dB",
                 f"{R['below_threshold_tone_reference']:.1f} dB", f"{R['below_threshold_tone_model']:.1f} dB"))
    t = R.get("transient")
    if t:
        rows.append((f"drums, Compress 0.25: share of settled GR applied within 1 ms of a hit, total (of the increase), "
                     f"{t['model'][2]} hits", "<= 65 %",
                     f"{100 * t['reference'][0]:.0f} % ({100 * t['reference'][1]:.0f} %)",
                     f"{100 * t['model'][0]:.0f} % ({100 * t['model'][1]:.0f} %)"))
        rows.append(("drums, Compress 0.25: crest factor change (output - input)", ">= 0 dB",
                     f"{t['crest_reference'] - t['crest_in']:+.1f} dB", f"{t['crest_model'] - t['crest_in']:+.1f} dB"))
    for d in R["attack_release"]:
        rows.append((f"dip after a loud passage {d['low']:.0f} -> {d['high']:.0f} -> {d['low']:.0f} dBFS (network)",
                     "< 1 dB", f"{d['dip_reference']:.1f} dB",
                     f"{d['dip_model']:.1f} dB; beyond reference {d['dip_vs_reference']:.1f} dB "
                     f"({d['dip_vs_reference_ms']:.0f} ms > 1 dB)"))
    rows.append(("static curve, Compress 0.35, host -60 ... +12 dBFS: max deviation from reference", "<= 0.5 dB", "0",
                 f"{R['static_max_dev']:.2f} dB (at {R['static_dev_at']:.0f} dBFS)"))
    st = {round(l): (a, b) for l, a, b in R["static"]}
    mk = R.get("makeup_db", 0.0)
    rows.append(("static curve, Compress 0.35: gain reduction at host -30 / 0 / +12 dBFS", "-",
                 " / ".join(f"{mk - st[k][0]:.1f}" for k in (-30, 0, 12)) + " dB",
                 " / ".join(f"{mk - st[k][1]:.1f}" for k in (-30, 0, 12)) + " dB"))
    for d in R["attack_release"]:
        for k in ("attack", "release"):
            a, b = d[k + "_reference"], d[k + "_model"]
            rows.append((f"{k}, burst {d['low']:.0f} <-> {d['high']:.0f} dBFS (network)", "within 10 %",
                         f"{a:.1f} ms", f"{b:.1f} ms ({100 * (b / a - 1):+.0f} %)"))
    rm = R.get("release_memory")
    if rm:
        dev = [100 * (b / a - 1) for a, b in zip(rm["reference"], rm["model"])]
        worst = max(range(len(dev)), key=lambda i: abs(dev[i]))
        rows.append(("release after a passage of " + " / ".join(f"{L:g}" for L in rm["passages"])
                     + " s, -45 -> -15 -> -45 dBFS (network)", "within 10 %",
                     " / ".join(f"{v:.0f}" for v in rm["reference"]) + " ms",
                     " / ".join(f"{v:.0f}" for v in rm["model"])
                     + f" ms ({dev[worst]:+.0f} % after {rm['passages'][worst]:g} s)"))
    for c in (0.01, refcomp.COMP_DEFAULT, 0.2, 0.25, 0.35):
        s = [d for d in R["program"] if d["comp"] == c]
        rows.append((f"test ESR, program at Compress {c} (network {-18 + 20 * math.log10(2.5 * c):.0f} dB RMS), "
                     "plain / pre-emph., worst item", "<= 1 %", "0",
                     f"{100 * max(d['esr'] for d in s):.2f} % / {100 * max(d['esr_pre'] for d in s):.2f} %"))
    rows.append(("test ESR, 96 clips -72 ... +3 dB RMS, mean (median), plain", "<= 1 %", "0",
                 f"{100 * R['clips_esr_mean'][0]:.2f} % ({100 * R['clips_esr_median'][0]:.2f} %)"))
    for c in (refcomp.COMP_DEFAULT, 0.35):
        s = [d for d in R["program"] if d["comp"] == c and d["item"].startswith("mix")][0]
        rows.append((f"mix at Compress {c}: mean GR, std of 10 ms GR, 1 ms gain jitter", "-",
                     f"{s['mean_gr_reference']:.1f} / {s['gr_std_reference']:.2f} / {s['jitter_reference']:.2f} dB",
                     f"{s['mean_gr_model']:.1f} / {s['gr_std_model']:.2f} / {s['jitter_model']:.2f} dB"))
    if R.get("meter"):
        def mt(which):
            def db(v):  # a reading of -0.001 dB is "0.0", not "-0.0"
                return f"{round(v, 1) + 0.0:.1f}"
            return " / ".join(f"{db(d['meter'])} ({db(d['measured'])})" for d in R["meter"] if d["which"] == which)
        rows.append(("gain-reduction meter on the mix, Compress 0.01 / 0.0558 / 0.35: mean reading (measured reduction)",
                     "within 1.5 dB; at rest when quiet", mt("reference") + " dB", mt("model") + " dB"))
    if "steady" in R:
        sm, sr = R["steady"]["model"], R["steady"]["reference"]
        rows.append(("steady tones 50 Hz ... 5 kHz, -40 ... +8 dB at the network, 1 ... 4 s: largest gain step "
                     "between 20 ms windows (spread)", "< 0.1 dB (ours, not of the issue)",
                     f"{sr['step']:.2f} ({sr['spread']:.2f}) dB",
                     f"{sm['step']:.2f} ({sm['spread']:.2f}) dB at {sm['f']:.0f} Hz, {sm['level']:.0f} dB"))
    if "compress_steps" in R:
        cm, cr = R["compress_steps"]["model"], R["compress_steps"]["reference"]
        rows.append(("Compress steps 0.05 <-> 0.3 (50 ms) on 100 / 200 Hz tones at -18 ... -6 dBFS: sharpest "
                     "second difference during the change over the settled signal's", "<= 1.5 (the plug-in's test)",
                     f"x{cr['ratio']:.1f}", f"x{cm['ratio']:.1f} ({cm['f']:.0f} Hz, {cm['level']:.0f} dBFS)"))
    st = R["stability"]
    ok = all(v["finite"] for v in st.values())
    worst = max(v["max_abs"] / max(v["input_rms"], 1e-9) for k, v in st.items() if k != "silence")
    rows.append((f"stability {R.get('stability_seconds', 60)} s: silence, squares 1.0, amplitude 4.0: finite; max |out| silence; max |out| / input RMS",
                 "finite, bounded", "-",
                 f"{'yes' if ok else 'NO'}; {st['silence']['max_abs']:.2g}; {worst:.2f}"))
    return rows


def markdown(name, R, label):
    L = [f"{label}\n", "| Measure (whole chain, 48 kHz) | Goal | Reference | Model |", "|---|---|---|---|"]
    for r in summary(R):
        L.append("| " + " | ".join(r) + " |")
    return "\n".join(L) + "\n"


def write_doc(key, text):
    """Replace one table of docs/models.md."""
    from models_doc import replace_section
    a = f"<!-- results:{key} -->"
    if replace_section(a, f"<!-- /results:{key} -->", text):
        return True
    print(f"(markers {a} not in docs/models.md)")
    return False


def plots(name, R, tag):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    os.makedirs(IMG, exist_ok=True)
    st = np.array(R["static"])
    fig, ax = plt.subplots(1, 2, figsize=(11, 4))
    ax[0].plot(st[:, 0], st[:, 0] + st[:, 1], "k-", label="reference")
    ax[0].plot(st[:, 0], st[:, 0] + st[:, 2], "r--", label="model")
    ax[0].plot(st[:, 0], st[:, 0], ":", color="grey", label="unity")
    ax[0].set_xlabel("host level (dBFS, 1 kHz sine peak), Compress 0.35")
    ax[0].set_ylabel("level after the network (dB, chain gains removed)")
    ax[0].grid(True)
    ax[0].legend()
    ax[0].set_title(f"{name}: static curve")
    ax[1].plot(st[:, 0], st[:, 2] - st[:, 1], "b.-")
    ax[1].axhspan(-0.5, 0.5, color="g", alpha=0.15)
    ax[1].set_xlabel("host level (dBFS)")
    ax[1].set_ylabel("model - reference (dB)")
    ax[1].grid(True)
    fig.tight_layout()
    fig.savefig(os.path.join(IMG, f"{name}_{tag}_static.png"), dpi=80)
    plt.close(fig)

    fig, axs = plt.subplots(1, 2, figsize=(11, 4))
    for k, d in enumerate(R["attack_release"]):
        gm, gr = d["_traces"]
        tt = 0.9 + np.arange(len(gm)) * 48 / FS
        axs[k].plot(tt, gr, "k-", label="reference")
        axs[k].plot(tt, gm, "r--", label="model")
        axs[k].set_title(f"{name}: 1 kHz burst {d['low']:.0f} -> {d['high']:.0f} -> {d['low']:.0f} dBFS")
        axs[k].set_xlabel("time (s)")
        axs[k].set_ylabel("gain (dB)")
        axs[k].grid(True)
        axs[k].legend()
    fig.tight_layout()
    fig.savefig(os.path.join(IMG, f"{name}_{tag}_attack_release.png"), dpi=80)
    plt.close(fig)

    tr = R.get("_gr_traces", {})
    fig, axs = plt.subplots(len(tr), 1, figsize=(11, 3 * len(tr)), squeeze=False)
    for k, (item, (gm, gr, ok)) in enumerate(tr.items()):
        gm, gr, ok = np.array(gm), np.array(gr), np.array(ok)
        tt = np.arange(len(gm)) * 480 / FS
        mk = R.get("makeup_db", 0.0)
        axs[k, 0].plot(tt, np.where(ok, mk - gr, np.nan), "k-", lw=1, label="reference")
        axs[k, 0].plot(tt, np.where(ok, mk - gm, np.nan), "r-", lw=1, alpha=0.8, label="model")
        axs[k, 0].set_ylabel("gain reduction (dB)")
        axs[k, 0].set_title(f"{name}: {item}, -18 dBFS RMS, Compress 0.2")
        axs[k, 0].grid(True)
        axs[k, 0].legend()
    axs[-1, 0].set_xlabel("time (s)")
    fig.tight_layout()
    fig.savefig(os.path.join(IMG, f"{name}_{tag}_gain_reduction.png"), dpi=80)
    plt.close(fig)

    if "_sweep" in R:
        ym, yr = R["_sweep"]
        fig, axs = plt.subplots(1, 2, figsize=(11, 4), sharey=True)
        for ax, y, lab in ((axs[0], yr, "reference"), (axs[1], ym, "model")):
            ax.specgram(y, NFFT=2048, Fs=FS, noverlap=1024, vmin=-150, vmax=0, cmap="magma")
            ax.set_title(f"{name} {lab}: log sweep -12 dBFS, Compress 0.2")
            ax.set_xlabel("time (s)")
        axs[0].set_ylabel("frequency (Hz)")
        fig.tight_layout()
        fig.savefig(os.path.join(IMG, f"{name}_sweep_{tag}.png"), dpi=80)
        plt.close(fig)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("models", nargs="*", default=["vell1", "vell2"])
    ap.add_argument("--file", help="model file (one model); default resources/<model>.json")
    ap.add_argument("--ref", choices=["v3", "v2"], default="v3", help="reference set (v2: what models v2 learned)")
    ap.add_argument("--tag", default="after", help="label of this evaluation: before / after / a run name")
    ap.add_argument("--doc", action="store_true", help="write the table into docs/models.md")
    ap.add_argument("--plots", action="store_true", help="write docs/images/<model>_*.png")
    ap.add_argument("--quick", action="store_true", help="6 s stability runs instead of 60 s")
    a = ap.parse_args()
    for nm in a.models:
        path = a.file or os.path.join(ROOT, "resources", nm + ".json")
        p = (refcomp.MODELS_V2 if a.ref == "v2" else refcomp.MODELS)[nm]
        net = lstm_model.load(path)
        R = measure(nm, net, p, img_tag=a.tag if a.plots else None, quick=a.quick)
        R["file"] = os.path.relpath(path, ROOT)
        R["reference_set"] = a.ref
        if a.plots:
            plots(nm, R, a.tag)
        R = {k: v for k, v in R.items() if not k.startswith("_")}
        os.makedirs(os.path.join(HERE, "work"), exist_ok=True)
        with open(os.path.join(HERE, "work", f"eval_{nm}_{a.tag}.json"), "w") as f:
            json.dump(R, f, indent=1)
        text = markdown(nm, R, f"Measured by `tools/training/evaluate.py` on `{R['file']}` against the "
                               f"{a.ref} reference ({a.tag}).")
        print(text, flush=True)
        if a.doc:
            write_doc(f"{nm}:{a.tag}", text)


if __name__ == "__main__":
    main()
