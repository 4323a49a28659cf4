"""Evaluate a trained model file against its reference and draw the plots.

  /usr/bin/python3 tools/training/evaluate.py vell1 [vell2]

For each model it measures (all in float32 PyTorch, network run from rest as one sequence):
  * test ESR (plain and pre-emphasised with 0.85) on held-out material:
      - "program": the test recordings, each run whole at network-input RMS levels of
        -40, -30 and -20 dB (Compress 0.03, 0.1 and 0.3 for a -18 dBFS RMS program);
      - "clips": 96 held-out 1.5 s clips over the whole level range, ESR per clip (level balanced);
  * static curve: steady 1 kHz tone, -60 ... +6 dBFS peak at the network input, gain after 1 s;
  * attack and release times from 1 kHz tone bursts (63 % of the gain change);
  * gain reduction over time on a real voice (alsa-utils) and a drum-kit groove (fluid-soundfont-gm);
  * loudness of a -18 dBFS RMS program through the whole plug-in chain versus Compress;
  * stability: 60 s of silence, full-scale square waves and inputs up to 4.0 in amplitude.
Results go to tools/training/work/eval_<model>.json, docs/images/<model>_*.png and are written into
docs/models.md between the markers <!-- results:<model> --> and <!-- /results:<model> -->.
The C++ engine's cross-check fixtures for the shipped files come from tools/model/make_shipped_fixtures.sh.
"""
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
import matplotlib  # noqa: E402
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
FS = refcomp.FS
IMG = os.path.join(ROOT, "docs", "images")


from scipy.signal import butter, lfilter  # noqa: E402
_HP = butter(2, 20.0, "highpass", fs=FS)


def hp(y, axis=-1):
    """The plug-in's 20 Hz second-order (Q = 1/sqrt 2) high-pass after the network."""
    return lfilter(_HP[0], _HP[1], np.asarray(y, np.float64), axis=axis)


def run_many(net, p, signals):
    """Run many 1-D signals through network and reference as one zero-padded batch (each from rest)."""
    n = max(len(a) for a in signals)
    X = np.zeros((len(signals), n), np.float32)
    for i, a in enumerate(signals):
        X[i, :len(a)] = a
    Y = hp(lstm_model.run_batch(net, X, chunk=24000), axis=1)
    T = hp(refcomp.compress(X.astype(np.float64), p), axis=1)
    return [Y[i, :len(a)] for i, a in enumerate(signals)], [T[i, :len(a)] for i, a in enumerate(signals)]


def esr(y, t):
    y = np.asarray(y, np.float64)
    t = np.asarray(t, np.float64)
    e = y - t
    plain = np.sum(e ** 2) / np.sum(t ** 2)
    ep = e[1:] - 0.85 * e[:-1]
    tp = t[1:] - 0.85 * t[:-1]
    return plain, np.sum(ep ** 2) / np.sum(tp ** 2)


def tone(level_db, n, f=1000.0):
    return (10 ** (level_db / 20) * np.sin(2 * np.pi * f * np.arange(n) / FS)).astype(np.float32)


def period_gain_db(y, x, w=48):
    """Gain in dB from RMS over sliding windows of one 1 kHz period (DC removed from y)."""
    k = np.ones(w) / w
    py = np.convolve((y - np.mean(y)) ** 2, k, "same")
    px = np.convolve(x.astype(np.float64) ** 2, k, "same")
    return 10 * np.log10((py + 1e-20) / (px + 1e-20))


def crossing_time(g, start, end, frac=1 - math.exp(-1)):
    """Time (s) after `start` at which g has covered `frac` of its change from g[start-1] to mean(g[end-4800:end])."""
    g0 = np.mean(g[start - 480:start - 48])
    g1 = np.mean(g[end - 4800:end - 48])
    target = g0 + frac * (g1 - g0)
    seg = g[start:end]
    if g1 < g0:
        idx = np.nonzero(seg <= target)[0]
    else:
        idx = np.nonzero(seg >= target)[0]
    return (idx[0] / FS) if len(idx) else float("nan"), g0, g1


def main(name, path=None, quick=False):
    p = refcomp.MODELS[name]
    path = path or os.path.join(ROOT, "resources", name + ".json")
    net = lstm_model.load(path)
    res = {"model": name, "file": os.path.relpath(path, ROOT)}
    img = os.path.join(HERE, "work") if quick else IMG

    # ---------------------------------------------------------------- test ESR
    recs = material.recordings("test")
    prog = {}
    lv = (-40.0, -30.0, -20.0)
    sigs = [(a.astype(np.float64) * 10 ** (lev / 20)).astype(np.float32) for lev in lv for a in recs]
    ys, ts = run_many(net, p, sigs)
    for k, lev in enumerate(lv):
        errs = np.zeros(2)
        sums = np.zeros(2)
        for i in range(k * len(recs), (k + 1) * len(recs)):
            t, e = ts[i], ys[i] - ts[i]
            errs += [np.sum(e ** 2), np.sum((e[1:] - 0.85 * e[:-1]) ** 2)]
            sums += [np.sum(t ** 2), np.sum((t[1:] - 0.85 * t[:-1]) ** 2)]
        prog[str(int(lev))] = (errs / sums).tolist()
    res["test_program_esr"] = prog
    res["test_program_seconds"] = sum(len(a) for a in recs) / FS
    xc, _ = material.make_clips("test", 96, int(1.5 * FS), 3000)
    tc = hp(refcomp.compress(xc.astype(np.float64), p), axis=1)
    yc = hp(lstm_model.run_batch(net, xc, chunk=24000), axis=1)
    per = [esr(yc[i], tc[i]) for i in range(len(xc))]
    res["test_clips_esr_mean"] = [float(np.mean([q[0] for q in per])), float(np.mean([q[1] for q in per]))]
    res["test_clips_esr_median"] = [float(np.median([q[0] for q in per])), float(np.median([q[1] for q in per]))]

    # ---------------------------------------------------------------- static curve
    levels = np.arange(-60, 7, 2.0)
    n = FS
    X = np.stack([tone(l, n) for l in levels])
    Y = lstm_model.run_batch(net, X, chunk=24000).astype(np.float64)
    T = refcomp.compress(X.astype(np.float64), p)
    tail = slice(n - 9600, n)

    def gdb(y, x):
        yy = y[tail] - np.mean(y[tail])
        return 10 * np.log10(np.mean(yy ** 2) / np.mean(x[tail].astype(np.float64) ** 2))
    gm = np.array([gdb(Y[i], X[i]) for i in range(len(levels))])
    gr = np.array([gdb(T[i], X[i]) for i in range(len(levels))])
    res["static_max_dev_db"] = float(np.max(np.abs(gm - gr)))
    res["static_dev_at"] = float(levels[int(np.argmax(np.abs(gm - gr)))])
    res["static_table"] = [[float(l), float(a), float(b)] for l, a, b in zip(levels, gr, gm)]
    fig, ax = plt.subplots(1, 2, figsize=(11, 4))
    ax[0].plot(levels, levels + gr, "k-", label="reference")
    ax[0].plot(levels, levels + gm, "r--", label="model")
    ax[0].set_xlabel("input level (dBFS, 1 kHz sine peak)")
    ax[0].set_ylabel("output level (dBFS)")
    ax[0].grid(True)
    ax[0].legend()
    ax[0].set_title(f"{name}: static curve")
    ax[1].plot(levels, gm - gr, "b.-")
    ax[1].axhspan(-0.5, 0.5, color="g", alpha=0.15)
    ax[1].set_xlabel("input level (dBFS)")
    ax[1].set_ylabel("model - reference (dB)")
    ax[1].grid(True)
    ax[1].set_title("deviation (goal band +-0.5 dB shaded)")
    fig.tight_layout()
    fig.savefig(os.path.join(img, f"{name}_static.png"), dpi=90)
    plt.close(fig)

    # ---------------------------------------------------------------- attack / release
    ar = []
    fig, axs = plt.subplots(1, 2, figsize=(11, 4))
    steps = [(-45.0, -15.0), (-35.0, 0.0)]
    for k, (lo, hi) in enumerate(steps):
        a0, a1, a2 = int(1.0 * FS), int(2.0 * FS), int(4.0 * FS)
        env = np.full(a2, 10 ** (lo / 20))
        env[a0:a1] = 10 ** (hi / 20)
        x = (env * np.sin(2 * np.pi * 1000 * np.arange(a2) / FS)).astype(np.float32)
        y = lstm_model.run(net, x).astype(np.float64)
        t = refcomp.compress(x.astype(np.float64), p)
        gy = period_gain_db(y, x)
        gt = period_gain_db(t, x)
        att_m = crossing_time(gy, a0, a1)[0]
        att_r = crossing_time(gt, a0, a1)[0]
        rel_m = crossing_time(gy, a1, a2)[0]
        rel_r = crossing_time(gt, a1, a2)[0]
        ar.append(dict(low=lo, high=hi, attack_ref_ms=att_r * 1e3, attack_model_ms=att_m * 1e3,
                       release_ref_ms=rel_r * 1e3, release_model_ms=rel_m * 1e3))
        tt = np.arange(a2) / FS
        sl = slice(int(0.9 * FS), a2 - 48)
        axs[k].plot(tt[sl], gt[sl], "k-", label="reference")
        axs[k].plot(tt[sl], gy[sl], "r--", label="model")
        axs[k].set_title(f"{name}: 1 kHz burst {lo:.0f} -> {hi:.0f} -> {lo:.0f} dBFS")
        axs[k].set_xlabel("time (s)")
        axs[k].set_ylabel("gain (dB)")
        axs[k].grid(True)
        axs[k].legend()
    fig.tight_layout()
    fig.savefig(os.path.join(img, f"{name}_attack_release.png"), dpi=90)
    plt.close(fig)
    res["attack_release"] = ar

    # ---------------------------------------------------------------- GR on real material
    comp = 0.167
    fig, axs = plt.subplots(2, 1, figsize=(11, 6))
    grres = {}
    reals = [("voice (alsa-utils recordings)", material.test_voice_recording()),
             ("drum kit groove (fluid-soundfont-gm)", material.test_drum_recording())]
    xs = []
    for label, a in reals:
        a = a.astype(np.float64)
        xs.append((a / np.sqrt(np.mean(a ** 2)) * 10 ** (-18 / 20) * refcomp.DRIVE * comp).astype(np.float32))
    ys, ts = run_many(net, p, xs)
    for k, (label, _) in enumerate(reals):
        x, y, t = xs[k], ys[k], ts[k]
        w = 480
        nb = len(x) // w
        ex = np.mean(x[:nb * w].astype(np.float64).reshape(nb, w) ** 2, 1)
        yy = y
        ey = np.mean(yy[:nb * w].reshape(nb, w) ** 2, 1)
        et = np.mean(t[:nb * w].reshape(nb, w) ** 2, 1)
        ok = ex > 10 ** (-70 / 10)
        grm = p["makeup"] - 10 * np.log10((ey + 1e-20) / (ex + 1e-20))
        grt = p["makeup"] - 10 * np.log10((et + 1e-20) / (ex + 1e-20))
        tt = np.arange(nb) * w / FS
        axs[k].plot(tt, np.where(ok, grt, np.nan), "k-", lw=1, label="reference")
        axs[k].plot(tt, np.where(ok, grm, np.nan), "r-", lw=1, alpha=0.8, label="model")
        axs[k].set_ylabel("gain reduction (dB)")
        axs[k].set_title(f"{name}: {label}, -18 dBFS RMS program, Compress {comp}")
        axs[k].grid(True)
        axs[k].legend()
        key = "voice" if k == 0 else "drums"
        grres[key] = dict(rms_diff_db=float(np.sqrt(np.mean((grm[ok] - grt[ok]) ** 2))),
                          mean_gr_ref_db=float(np.mean(grt[ok])), mean_gr_model_db=float(np.mean(grm[ok])),
                          esr=esr(y, t)[0])
    axs[1].set_xlabel("time (s)")
    fig.tight_layout()
    fig.savefig(os.path.join(img, f"{name}_gain_reduction.png"), dpi=90)
    plt.close(fig)
    res["gain_reduction_real"] = grres

    # ---------------------------------------------------------------- loudness through the chain
    import tune_gain
    items = tune_gain.program()
    loud = []
    comps = (0.03, 0.1, 0.167, 0.25, 0.35)
    sigs = [(a * refcomp.DRIVE * c).astype(np.float32) for c in comps for a in items]
    ys, ts = run_many(net, p, sigs)
    for k, c in enumerate(comps):
        g = 10 ** (refcomp.chain_gain_db(c) / 20) / (refcomp.DRIVE * c)
        sl = range(k * len(items), (k + 1) * len(items))
        om = [np.mean((ys[i] * g) ** 2) for i in sl]
        orf = [np.mean((ts[i] * g) ** 2) for i in sl]
        loud.append([c, 10 * math.log10(np.mean(orf)), 10 * math.log10(np.mean(om))])
    res["loudness_vs_comp"] = loud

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
    stab = {}
    for i, k in enumerate(sigs):
        y = Y[i]
        fin = bool(np.all(np.isfinite(y)))
        last = y[-FS:].astype(np.float64)
        stab[k] = dict(finite=fin, max_abs=float(np.max(np.abs(y))),
                       last_second_rms=float(np.sqrt(np.mean(last ** 2))),
                       last_second_dc=float(np.mean(last)),
                       input_rms=float(np.sqrt(np.mean(S[i].astype(np.float64) ** 2))))
    res["stability_60s"] = stab

    if quick:  # trial run on another file: report only
        write_markdown(name, res, to_doc=False)
        return res
    with open(os.path.join(HERE, "work", f"eval_{name}.json"), "w") as f:
        json.dump(res, f, indent=1)
    write_markdown(name, res)
    return res


def write_markdown(name, r, to_doc=True):
    L = []
    pr = r["test_program_esr"]
    L.append(f"Measured by `tools/training/evaluate.py` on `{r['file']}`.\n")
    L.append("| Measure | Goal | Result |")
    L.append("|---|---|---|")
    for lev in ("-40", "-30", "-20"):
        e = pr[lev]
        L.append(f"| test ESR, program at {lev} dB RMS (plain / pre-emphasised) | <= 1 % | "
                 f"{100 * e[0]:.2f} % / {100 * e[1]:.2f} % |")
    c = r["test_clips_esr_mean"]
    m = r["test_clips_esr_median"]
    L.append(f"| test ESR, 96 clips over -72 ... +3 dB RMS, mean (median) per clip, plain / pre-emph. | <= 1 % | "
             f"{100 * c[0]:.2f} % ({100 * m[0]:.2f} %) / {100 * c[1]:.2f} % ({100 * m[1]:.2f} %) |")
    L.append(f"| static curve, max deviation over -60 ... +6 dBFS | <= 0.5 dB | "
             f"{r['static_max_dev_db']:.2f} dB (at {r['static_dev_at']:.0f} dBFS) |")
    for a in r["attack_release"]:
        L.append(f"| attack, burst {a['low']:.0f} -> {a['high']:.0f} dBFS (reference / model) | within 10 % | "
                 f"{a['attack_ref_ms']:.1f} ms / {a['attack_model_ms']:.1f} ms "
                 f"({100 * (a['attack_model_ms'] / a['attack_ref_ms'] - 1):+.0f} %) |")
        L.append(f"| release, burst {a['high']:.0f} -> {a['low']:.0f} dBFS (reference / model) | within 10 % | "
                 f"{a['release_ref_ms']:.0f} ms / {a['release_model_ms']:.0f} ms "
                 f"({100 * (a['release_model_ms'] / a['release_ref_ms'] - 1):+.0f} %) |")
    for k, g in r["gain_reduction_real"].items():
        L.append(f"| {k}: mean GR reference / model, RMS difference of GR (10 ms windows) | - | "
                 f"{g['mean_gr_ref_db']:.1f} dB / {g['mean_gr_model_db']:.1f} dB, {g['rms_diff_db']:.2f} dB |")
    L.append("")
    L.append("Loudness of a -18 dBFS RMS program (validation material) through the whole chain, Output 0 dB:\n")
    L.append("| Compress | reference (dB RMS) | model (dB RMS) |")
    L.append("|---|---|---|")
    for cc, a, b in r["loudness_vs_comp"]:
        L.append(f"| {cc:.3f} | {a:.1f} | {b:.1f} |")
    L.append("")
    L.append("Stability, 60 s from rest (PyTorch, float32):\n")
    L.append("| Input | finite | max abs output | RMS of last second (input RMS) | DC of last second |")
    L.append("|---|---|---|---|---|")
    for k, s in r["stability_60s"].items():
        L.append(f"| {k} | {'yes' if s['finite'] else 'NO'} | {s['max_abs']:.3g} | "
                 f"{s['last_second_rms']:.3g} ({s['input_rms']:.3g}) | {s['last_second_dc']:.2g} |")
    L.append("")
    L.append(f"![{name} static curve](images/{name}_static.png)\n")
    L.append(f"![{name} attack and release](images/{name}_attack_release.png)\n")
    L.append(f"![{name} gain reduction on real material](images/{name}_gain_reduction.png)\n")
    text = "\n".join(L)
    md = os.path.join(ROOT, "docs", "models.md")
    if not to_doc or not os.path.exists(md):
        print(text)
        return
    doc = open(md).read()
    a = f"<!-- results:{name} -->"
    b = f"<!-- /results:{name} -->"
    if a in doc and b in doc:
        doc = doc[:doc.index(a) + len(a)] + "\n" + text + "\n" + doc[doc.index(b):]
        with open(md, "w") as f:
            f.write(doc)
    else:
        print(text)


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("models", nargs="*", default=["vell1", "vell2"])
    ap.add_argument("--file", help="evaluate this model file instead (trial run, short stability test)")
    ap.add_argument("--doc-only", action="store_true",
                    help="only rewrite docs/models.md from tools/training/work/eval_<model>.json")
    a = ap.parse_args()
    if a.doc_only:
        for nm in a.models:
            with open(os.path.join(HERE, "work", f"eval_{nm}.json")) as f:
                write_markdown(nm, json.load(f))
        sys.exit(0)
    os.makedirs(IMG, exist_ok=True)
    for nm in a.models:
        r = main(nm, a.file, quick=bool(a.file))
        print(json.dumps({k: r[k] for k in ("test_program_esr", "test_clips_esr_mean", "static_max_dev_db",
                                             "attack_release")}, indent=1))
