"""Train the Plumtide models against their reference compressors (models v3).

  OPENBLAS_NUM_THREADS=1 nice -n 5 /usr/bin/python3 tools/training/train.py --models vell1 vell2 \
      --steps 12000 [--run v3m --structure multipliers]

Reproducible and resumable:
  * the budget is counted in optimiser steps per model (``--steps``), not in wall-clock time; the
    learning rate follows a cosine over that budget, so the schedule does not depend on the machine;
  * every random choice comes from fixed seeds (material, clip pools, initialisation, batch
    order); the numpy and torch generator states are part of the checkpoint;
  * one process trains all the models it is given, one batch each in turn, on one CPU core (the
    models share nothing, so train_all.sh runs a process per model when there is a core for each);
  * everything is written into the work folder tools/training/work/<run>/ (git-ignored):
    <model>_latest.pt (network, optimiser, generator states, step, history), <model>_best.pt,
    <model>_best.json (model file of the best validation score) and the log; a run restarts from
    <model>_latest.pt when it exists, else from the committed checkpoint
    tools/training/checkpoints/<run>/<model>.pt when ``--from-committed`` is given, else from a
    new initialisation;
  * resources/ is never written here: `export.py` replaces resources/<model>.json explicitly,
    and `export.py --checkpoint` copies the latest state to tools/training/checkpoints/<run>/ to
    be committed.

Recipe:
  * clips of ``--clip`` seconds (default 2 s), each starting from rest (network and reference),
    at RMS levels spread over -72 ... +9 dB (peaks up to +12 dBFS), half with level steps; a
    curriculum uses only mid levels (-55 ... -5 dB) for the first 10 % of the steps; run v4o adds
    160 steady tones (-72 ... +9 dB RMS) to the pool of 1,024 from the steps in STEADY_FROM on,
    and from STEADY_SHARE_FROM on draws 30 % of every batch from them; from HELD_FROM on, 15 %
    of every batch are 160 clips of a loud passage held 0.5-1.2 s between quiet stretches (the
    runs in HELD_WIDE: 25 %, passages of 50 ms to 1.4 s; in HELD_BURSTS also trains of hits);
  * truncated back-propagation in chunks of 4800 samples (100 ms), state carried across chunks;
  * loss per clip, normalised by that clip's energy (level balanced): ESR + pre-emphasised ESR
    (0.85) + ``--env-weight`` x 5 ms envelope error in dB + ``--res-weight`` x the residual after
    fitting the error as gain x input in 5 ms windows (zero for an error that is only a wrong
    gain, so it charges what the reference does not have: harmonics, intermodulation, a gain that
    follows the waveform)
    + ``--gain-weight`` x the squared error of the 1 ms implied gain (least-squares fit of the
    output to the input per 1 ms, regularised by the clip's level) against the reference's,
    weighted by the window's energy share;
  * + ``--cell-weight`` x how far the detectors' cells are driven beyond +-``--cell-bound``
    (cell_bound_penalty): unbounded, they became integrators that flip a gain step long after a
    level change;
  * a step whose chunk loss exceeds ``--spike`` times the median of the last 200 is skipped;
  * initialisation (lstm_model.py): ``multiplier`` (default) builds units that multiply the input
    by a slow value beside slow detector units; ``time-constants`` is the models-v2 start;
  * structure: ``multipliers`` (default, run v3m) projects the weights after every step so that
    the multiplier units stay linear in the sample and the output layer reads only them
    (lstm_model.keep_multipliers_linear); ``free`` (run v3) lets every weight move.  Trained
    freely, the networks formed their gain from the curvature of the gates, and their THD+N at
    10-20 dB of reduction stayed at -16 ... -31 dB (docs/models.md);
  * Adam, learning rate ``--lr`` with a cosine decay over the step budget to ``--lr-end``,
    gradient clipping at 1.0;
  * an exponential moving average of the weights (``--ema``, per step) is kept beside them: at a
    high learning rate the weights jump between evaluations, and their average is often the better
    network.  It is passive (it never feeds back into the optimiser), both are validated, and the
    better of the two becomes <model>_best.
"""
import argparse
import copy
import math
import os
import shutil
import sys
import time
import numpy as np
import torch
import torch.nn.functional as F
from scipy.signal import butter, lfilter

torch.set_num_threads(1)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import refcomp  # noqa: E402
import material  # noqa: E402
import lstm_model  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
COMMITTED = os.path.join(HERE, "checkpoints")
_HP = butter(2, 20.0, "highpass", fs=refcomp.FS)
SEEDS = {"vell1": 1, "vell2": 2}
# RMS levels of the clips at the network's input.  The top was +3 dB until run v3m reached step 2,800 (vell1) and 2,600 (vell2):
# a sine at +12 dBFS through Compress 0.35 reaches the network at +7.9 dB RMS, and networks that
# had never heard such a level stopped compressing above 0 dBFS (15.7 dB of reduction at +12 dBFS
# where the reference makes 27).  Clips are still limited to peaks of +12 dBFS, so the loudest
# ones are tones and dense synthetic material.
LEVELS = (-72.0, 9.0)
# Steady tones join the training clips from these steps on (run -> model -> step): run v4o's
# networks learned the program as well as run v3m's but compressed held tones 1-3 dB too much from
# -34 to -4 dB RMS at the network (static curve within 3.2 dB at vell1 step 5,700, 2.6 at 7,000),
# where the pool held only a dozen steady tones, and vell2's small-signal gain was 0.04 dB off one
# (a 1 kHz tone 40 dB under the threshold passed within only -47 dB).  Gated by step, so a run resumed from a
# checkpoint before the gate follows the same course (the gates are the steps of the committed
# checkpoints the first run with steady tones resumed from).
STEADY_FROM = {"v4o": {"vell1": 7100, "vell2": 4900}, "v4l": {"vell1": 7100}, "v4r": {"vell2": 4900},
               "v4m": {"vell1": 7100}, "v4s": {"vell2": 4900},
               "v4n": {"vell1": 7100}, "v3h": {"vell1": 8200}, "v4t": {"vell2": 4900}, "v3l": {"vell1": 8200},
               "v3t": {"vell1": 8200}, "v4u": {"vell2": 4900}, "v4v": {"vell2": 4900},
               "v4w": {"vell2": 4900}, "v4x": {"vell2": 4900}}
STEADY_CLIPS = 160
STEADY_LEVELS = LEVELS
# Drawn at random among the program, the steady tones made 14 % of a batch, and after 800 steps
# vell1 still compressed the pool's own held tones 1-2 dB too much (settled within 0.5 s, no
# drift; larger for high tones): from these steps on, a fixed share of every batch is steady tones.
STEADY_SHARE_FROM = {"v4o": {"vell1": 8000, "vell2": 5800}, "v4l": {"vell1": 8000}, "v4r": {"vell2": 5800},
                     "v4m": {"vell1": 8000}, "v4s": {"vell2": 5800},
                     "v4n": {"vell1": 8000}, "v3h": {"vell1": 8200}, "v4t": {"vell2": 5800},
                     "v3l": {"vell1": 8200}, "v3t": {"vell1": 8200}, "v4u": {"vell2": 5800},
                     "v4v": {"vell2": 5800}, "v4w": {"vell2": 5800},
                     "v4x": {"vell2": 5800}}
STEADY_SHARE = 0.3
# Runs whose steady tones also hold STEADY_CLIPS treble tones (3 ... 18 kHz, -40 ... +9 dB RMS) from
# these steps on, their non-gain error weighing TREBLE_RES times as much: v4s's vell2 made an image of
# -38 dB from a 15 kHz tone at 0 dBFS (its third harmonic folded to 3 kHz), which the steady tones
# (40 Hz ... 10 kHz) never showed it, and on a tone an image that size is 0.02 % of the clip's
# energy, too little beside the program's error to be learned away at equal weight.
TREBLE_FROM = {"v4t": {"vell2": 15500}, "v3t": {"vell1": 8200}, "v4u": {"vell2": 15500},
               "v4v": {"vell2": 15500}, "v4w": {"vell2": 15500},
               "v4x": {"vell2": 15500}}
TREBLE_BAND = (3000.0, 18000.0)
TREBLE_LEVELS = (-40.0, 9.0)
TREBLE_RES = 10.0
# Runs whose treble tones weigh more, from their branch point on: at 10x, v4t's images fell from
# -38 to -46 dB in 3,000 steps and v4u's 1,000 further steps moved them by 0.5 dB only.
TREBLE_RES_RUN = {"v4v": 30.0, "v4w": 100.0, "v4x": 100.0}
# Held loud passages and their release join from these steps on, a fixed share of every batch
# (taken from the program's share): with steady tones vell2's release after a 1 s passage at
# 0 dBFS grew 40 % slower than its reference's, and vell1 had not learned its reference's program
# memory (release 31 % quick after a 1 s passage at -15 dBFS); 2 s program clips seldom hold a
# loud passage that long followed by its release.
HELD_FROM = {"v4o": {"vell1": 10700, "vell2": 8600}, "v4l": {"vell1": 10700}, "v4r": {"vell2": 8600},
             "v4m": {"vell1": 11500}, "v4s": {"vell2": 13500},
             "v4n": {"vell1": 11500}, "v3h": {"vell1": 8200}, "v4t": {"vell2": 13500}, "v3l": {"vell1": 8200},
             "v4u": {"vell2": 13500}, "v4v": {"vell2": 13500}, "v4w": {"vell2": 13500},
             "v4x": {"vell2": 13500}}
HELD_CLIPS = 160
HELD_SHARE = 0.15
# Runs whose held passages last from 50 ms to 1.4 s (log-uniform) instead of 0.5-1.2 s, and make a
# larger share of the batch: vell1's reference releases in about 200 ms after a passage of
# 0.1 s and 540 ms after one of a second, and with passages of 0.5-1.2 s alone the networks
# met a single release time there and learned none of that dependence (after 0.05 ... 1.5 s:
# 311 ... 406 ms at v4o's end).
HELD_WIDE = {"v4m": ((0.05, 1.4), 0.25), "v4s": ((0.05, 1.4), 0.25), "v4n": ((0.05, 1.4), 0.25),
             "v3h": ((0.05, 1.4), 0.25), "v4t": ((0.05, 1.4), 0.25), "v3l": ((0.05, 1.4), 0.25),
             "v4u": ((0.05, 1.4), 0.25), "v4v": ((0.05, 1.4), 0.25), "v4w": ((0.05, 1.4), 0.25),
             "v4x": ((0.05, 1.4), 0.25)}
# Runs whose held clips also hold 160 trains of decaying hits (material.burst_clips): with the
# short passages alone v4m's vell1 released faster after every passage, long ones too, and still
# more between drum hits (mean reduction on the test drum groove at Compress 0.2 6.5 dB against
# the reference's 8.7, 3.7 against 7.0 between the hits): a release that depends on the past
# second has to tell a single short passage from a train of them.
HELD_BURSTS = {"v4n", "v3h", "v3l"}
# The envelope term's floor, 30 dB under the clip's mean energy, hid the release after a drop of
# 30 dB or more (the evaluation's passages drop 30 and 35 dB) and the energy-normalised terms
# hardly see it either: from these steps on a held clip's floor is 30 dB under its quiet tail
# (the last 0.4 s of the reference's output) and its envelope term weighs HELD_ENV times as much.
HELD_LOSS_FROM = {"v4l": {"vell1": 11700}, "v4r": {"vell2": 12000}, "v4m": {"vell1": 11500},
                  "v4s": {"vell2": 13500}, "v4n": {"vell1": 11500}, "v3h": {"vell1": 8200},
                  "v4t": {"vell2": 13500}, "v3l": {"vell1": 8200}, "v4u": {"vell2": 13500},
                  "v4v": {"vell2": 13500}, "v4w": {"vell2": 13500}, "v4x": {"vell2": 13500}}
HELD_ENV = 5.0
# Runs whose multipliers' cell-candidate weight is bounded tighter than lstm_model.W_MAX, from
# their branch point on.  The multiplier is tanh(w x), and on a loud tone its cubic term is a third
# harmonic: with w divided by 10 and the output weights multiplied by 10 (the same network to first
# order) v4t's worst image (15 kHz at 0 dBFS, third harmonic folded to 3 kHz) fell from -46.1 to
# -51.4 dB untrained.  The branch's weights and weight average are rescaled so, and the optimiser
# works on those weights in their old units (Job.scaled_step): Adam's steps are about the learning
# rate whatever a weight's scale, so unscaled steps would move the small weights ten times as far.
MULT_W_MAX = {"v4x": 0.006}


# Runs that start from another run's committed checkpoint (run -> model -> (run, step)): v4l goes
# on from v4o's vell1 at step 11,500 (its learning rate down to 6e-5 of 3e-3), back-propagating
# through 0.5 s instead of 100 ms (``--chunk``), with a new cosine from that step (``--restart``).
# Its reference's release depends on how long the level was high over about a second, and a
# gradient that reaches back 100 ms cannot teach that: v4o's vell1 released 30 % quicker than the
# reference after a 1 s passage at -15 dBFS.
# v4r goes on from v4o's finished vell2 with the held clips' release made visible to the loss
# (HELD_LOSS_FROM) and a new cosine: its release after a 0 dBFS passage stayed 40 % slow.
# v4m goes on from the same vell1 step as v4l with 100 ms windows and held passages of every
# length (HELD_WIDE), v4n as v4m with trains of hits among them (HELD_BURSTS); v3h gives the
# same clips (and the steady tones) to the shipped vell1 of run v3m, whose free detectors hold
# the reference's memory better than the odd network's 14 mirrored pairs (a linear read-out of
# the hidden state explains 85 % of the memory's variance on held and hit-train clips, against
# 76 % for v4o's vell1 of step 11,500).  v4s goes on from v4r's end with v4m's held clips:
# v4r's release was still 20-35 % slow after the evaluation's passages.  v4t goes on from v4s's end
# with treble tones (TREBLE_FROM).  v3l goes on from v3h's step 10,000 with the same clips,
# back-propagating through 0.5 s (``--chunk``): v3h's hidden state holds the memory (see above) but
# its releases after 0.05 ... 1.5 s passages spread only 288 ... 451 ms against the reference's
# 204 ... 541, and through 100 ms windows no gradient joins a release to the passage before it.
# v3t gives the shipped vell1 of run v3m the steady and treble tones alone: v3h's steady tones
# brought its static curve and distortion closer, and its held clips sped up every release,
# between drum hits and bass notes too, which cost it test ESR.  v4u goes on from v4t's end with
# the same clips and a new cosine from 3e-4: v4t's images were still falling when its budget ended.
# v4v and v4w go on from the same step with the same clips, the treble tones' error weighing 30x and
# 100x (TREBLE_RES_RUN): v4u's images stopped falling at 10x.  v4x is v4w with linear multipliers
# (MULT_W_MAX).
BRANCHES = {"v4l": {"vell1": ("v4o", 11500)}, "v4r": {"vell2": ("v4o", 12000)}, "v4m": {"vell1": ("v4o", 11500)},
            "v4s": {"vell2": ("v4r", 13500)}, "v4n": {"vell1": ("v4o", 11500)},
            "v3h": {"vell1": ("v3m", 8200)}, "v4t": {"vell2": ("v4s", 15500)},
            "v3l": {"vell1": ("v3h", 10000)}, "v3t": {"vell1": ("v3m", 8200)},
            "v4u": {"vell2": ("v4t", 18500)}, "v4v": {"vell2": ("v4t", 18500)},
            "v4w": {"vell2": ("v4t", 18500)}, "v4x": {"vell2": ("v4t", 18500)}}


def build_set(split, n, clip_len, seed, p, level_range=LEVELS, passage=None, band=None):
    """Clips and the reference's output, cached in the work folder (the build takes minutes on a
    busy machine; the cache key holds everything the result depends on)."""
    import hashlib
    import json
    key = [split, n, clip_len, seed, sorted(p.items()), level_range]
    if passage is not None:  # keeps the keys of the pools built before
        key.append(list(passage))
    if band is not None:
        key.append(["band", list(band)])
    key = json.dumps(key, sort_keys=True)
    path = os.path.join(HERE, "work", "pools", hashlib.sha1(key.encode()).hexdigest()[:16] + ".npz")
    if os.path.exists(path):
        d = np.load(path)
        return d["x"], d["y"], d["lev"]
    if split == "steady":
        x, lev = material.steady_clips(n, clip_len, seed, level_range, band)
    elif split == "bursts":
        x, lev = material.burst_clips(n, clip_len, seed, level_range)
    elif split == "held":
        x, lev = material.held_clips(n, clip_len, seed, level_range, passage)
    else:
        x, lev = material.make_clips(split, n, clip_len, seed, level_range)
    y = np.empty_like(x)
    for s in range(0, n, 128):
        y[s:s + 128] = refcomp.compress(x[s:s + 128].astype(np.float64), p).astype(np.float32)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = f"{path}.tmp{os.getpid()}.npz"
    np.savez(tmp, x=x, y=y, lev=lev)
    os.replace(tmp, path)
    return x, y, lev


def window_fit(y, x, w):
    """Least-squares gain per window of w samples: y ~ g x.  y, x: [B, T] (T multiple of w)."""
    B, T = y.shape
    yw = y.reshape(B, T // w, w)
    xw = x.reshape(B, T // w, w)
    exx = xw.pow(2).sum(2)
    g = (yw * xw).sum(2) / (exx + 1e-12)
    return g, yw, xw, exx


_TREND = {}


def _trend_basis(T):
    """Orthonormal basis [T, 3] of constant, linear and quadratic trends over T samples."""
    if T not in _TREND:
        t = torch.linspace(-1.0, 1.0, T, dtype=torch.float64)
        q, _ = torch.linalg.qr(torch.stack([torch.ones_like(t), t, t * t], 1))
        _TREND[T] = q.to(torch.float32)
    return _TREND[T]


def clip_loss(pred, tgt, x, e, ep, a, floor=None, env_w=None, res_w=None):
    """pred, tgt, x: [B, T]; e, ep: per-clip energies (plain, pre-emphasised) of the target;
    floor, env_w: per-clip floor (energy) and weight of the envelope term, when not e / 1000 and 1;
    res_w: per-clip weight of the residual term, when not 1."""
    err = pred - tgt
    # the plug-in's 20 Hz high-pass follows the network, so drift slower than that is never
    # heard: the error's mean, slope and curvature over the chunk are not charged.  Measured on
    # the step-1000 networks: 85-96 % of the error on clips below -47 dB RMS lay under 20 Hz
    # (a settling offset of about 5e-4), and it made up most of their per-clip ESR
    err = err - (err @ _trend_basis(err.shape[1])) @ _trend_basis(err.shape[1]).T
    # the other terms judge the output as heard too: the target plus the trend-free error (the
    # raw output's drift made the 5 ms-fit residual of clips below -60 dB RMS 15 dB worse than
    # what is left after the high-pass, so those clips led the residual term and its validation)
    pred = tgt + err
    esr = (err.pow(2).mean(1) / e).mean()
    dp = err[:, 1:] - 0.85 * err[:, :-1]
    esr_p = (dp.pow(2).mean(1) / ep).mean()
    loss = esr + esr_p
    terms = [esr, esr_p]
    T = (pred.shape[1] // 240) * 240
    if a.env_weight > 0:
        py = pred[:, :T].reshape(pred.shape[0], -1, 240).pow(2).mean(2)
        ty = tgt[:, :T].reshape(tgt.shape[0], -1, 240).pow(2).mean(2)
        fl = (e * 1e-3 if floor is None else floor).unsqueeze(1)
        d = (10 * torch.log10(py + fl) - 10 * torch.log10(ty + fl)).abs()
        env = d.mean() if env_w is None else (d.mean(1) * env_w).mean()
        loss = loss + a.env_weight * env
    else:
        env = torch.tensor(0.0)
    terms.append(env)
    if a.res_weight > 0:
        # what of the error is not a gain: harmonics, intermodulation, a gain that follows the
        # waveform.  Fitting the error, not the output: the output's residual includes the
        # reference's own (a gain that moves within 5 ms), and charging that asked the network
        # to cancel it, against the ESR terms (on vell2's loud validation clips the reference's
        # residual was as large as the network's)
        xc = x[:, :T] - x[:, :T].mean(1, keepdim=True)
        g, yw, xw, _ = window_fit(err[:, :T], xc, 240)
        r = yw - g.unsqueeze(2) * xw
        res = r.pow(2).sum((1, 2)) / T / e
        res = res.mean() if res_w is None else (res * res_w).mean()
        loss = loss + a.res_weight * res
    else:
        res = torch.tensor(0.0)
    terms.append(res)
    if a.gain_weight > 0:
        T1 = (pred.shape[1] // 48) * 48
        B = pred.shape[0]
        xw = (x[:, :T1] - x[:, :T1].mean(1, keepdim=True)).reshape(B, -1, 48)
        exx = xw.pow(2).sum(2)
        # regularised fit: windows far below the level of the chunk, and chunks far below the
        # level of their clip (a quiet start before a level step), count for little
        floor = 0.01 * exx.mean(1, keepdim=True) + 0.5 * e.unsqueeze(1) * 48 + 1e-12
        den = exx + floor
        pc = pred[:, :T1] - pred[:, :T1].mean(1, keepdim=True)
        gm = (pc.reshape(B, -1, 48) * xw).sum(2) / den
        gt = (tgt[:, :T1].reshape(B, -1, 48) * xw).sum(2) / den
        wgt = exx / (exx.mean(1, keepdim=True) + e.unsqueeze(1) * 48 + 1e-12)
        gerr = ((gm - gt).pow(2) * wgt).mean()
        loss = loss + a.gain_weight * gerr
    else:
        gerr = torch.tensor(0.0)
    terms.append(gerr)
    return loss, terms


def evaluate(net, xv, yv, ev, evp):
    """Validation: per-clip ESR, pre-emphasised ESR, global ESR, the 5 ms-fit residual of the
    output and that of the error (the network's own non-gain error), per clip."""
    pred = lstm_model.run_batch(net, xv, chunk=24000).astype(np.float64)
    # judged as heard: through the plug-in's 20 Hz high-pass
    err = lfilter(_HP[0], _HP[1], pred - yv, axis=1)
    pred = yv + err
    esr_clip = np.mean(np.mean(err ** 2, 1) / ev)
    dp = err[:, 1:] - 0.85 * err[:, :-1]
    esrp_clip = np.mean(np.mean(dp ** 2, 1) / evp)
    esr_global = np.sum(err ** 2) / np.sum(yv.astype(np.float64) ** 2)
    T = (pred.shape[1] // 240) * 240
    pc = pred[:, :T] - pred[:, :T].mean(1, keepdims=True)
    yw = pc.reshape(len(pc), -1, 240)
    xc = xv[:, :T].astype(np.float64)
    xw = (xc - xc.mean(1, keepdims=True)).reshape(len(pc), -1, 240)
    g = (yw * xw).sum(2) / ((xw ** 2).sum(2) + 1e-12)
    res = np.mean(np.sum((yw - g[:, :, None] * xw) ** 2, (1, 2)) / T / ev)
    ew = (err[:, :T] - err[:, :T].mean(1, keepdims=True)).reshape(len(pc), -1, 240)
    ge = (ew * xw).sum(2) / ((xw ** 2).sum(2) + 1e-12)
    res_err = np.mean(np.sum((ew - ge[:, :, None] * xw) ** 2, (1, 2)) / T / ev)
    return esr_clip, esrp_clip, esr_global, res, res_err


def cell_bound_penalty(net, x, h, h0, units, bound):
    """How far the cells of ``units`` may be driven beyond +-``bound``: mean of
    relu(log|q| - log bound)^2, where q = i g / (1 - f) is the value each cell is pulled towards.

    c_t = f c_{t-1} + (1 - f) q_t, so |q| <= bound at every sample keeps |c| <= bound from rest.
    Unbounded, detectors became integrators with |c| in the thousands (forget gate 1.0000 in
    float32): tanh(c) then sits at +-1 and, when a level change reverses the integrator's input,
    crosses over within a dozen samples, hundreds of milliseconds later.  The multipliers' gates
    read that as a gain step: 0.5 dB and a click, 310 ms after a Compress step (vell1, step 2800).
    The gates are recomputed from the layer's outputs, in parallel over the chunk (x: [B, T],
    h: [B, T, H], h0: [B, H] the output before the chunk)."""
    H = lstm_model.HIDDEN
    rec = net.rec
    hp = torch.cat([h0.unsqueeze(1), h[:, :-1]], 1)
    Wi, Ui = rec.weight_ih_l0[:3 * H, 0], rec.weight_hh_l0[:3 * H]
    b = rec.bias_ih_l0[:3 * H] + rec.bias_hh_l0[:3 * H]
    z = x.unsqueeze(-1) * Wi + hp @ Ui.T + b
    zi, zf, zg = z[..., units], z[..., H + units], z[..., 2 * H + units]
    logq = -F.softplus(-zi) + torch.log(torch.tanh(zg).abs() + 1e-30) + F.softplus(zf)
    return F.relu(logq - math.log(bound)).pow(2).mean()


def energies(y):
    y = y.astype(np.float64)
    e = np.mean(y ** 2, 1) + 1e-10
    d = y[:, 1:] - 0.85 * y[:, :-1]
    ep = np.mean(d ** 2, 1) + 1e-10
    return e, ep


def reference_key(p):
    """The reference's settings and the validation measure as text: a checkpoint remembers what it
    was trained and judged against."""
    return (repr(sorted(p.items()))
            + " | validation error and residual through the 20 Hz high-pass, scored on the error's residual"
            + f" | clips over {LEVELS[0]:g} ... {LEVELS[1]:+g} dB RMS | detector cells bounded")


class Job:
    """Training state of one model."""

    def __init__(self, name, a, work):
        self.name = name
        self.a = a
        self.p = refcomp.MODELS[name]
        seed = SEEDS[name] + a.seed_offset
        self.L = int(a.clip * refcomp.FS)
        t0 = time.time()
        self.xt, self.yt, self.lt = build_set("train", a.pool, self.L, 1000 + seed, self.p)
        self.xv, self.yv, _ = build_set("val", a.val, self.L, 2000, self.p)
        self.steady_from = STEADY_FROM.get(a.run, {}).get(name)
        self.n_program = len(self.lt)
        if self.steady_from is not None:
            self.add_clips(*build_set("steady", STEADY_CLIPS, self.L, 3000 + seed, self.p, STEADY_LEVELS))
        self.treble_from = TREBLE_FROM.get(a.run, {}).get(name)
        self.n_plain_steady = len(self.lt)
        if self.treble_from is not None:  # drawn with the steady tones
            self.add_clips(*build_set("steady", STEADY_CLIPS, self.L, 6000 + seed, self.p, TREBLE_LEVELS,
                                      band=TREBLE_BAND))
        self.held_from = HELD_FROM.get(a.run, {}).get(name)
        self.n_steady = len(self.lt)
        if self.held_from is not None:
            wide = HELD_WIDE.get(a.run)
            self.add_clips(*build_set("held", HELD_CLIPS, self.L, 4000 + seed, self.p, STEADY_LEVELS,
                                      None if wide is None else wide[0]))
            if a.run in HELD_BURSTS:
                self.add_clips(*build_set("bursts", HELD_CLIPS, self.L, 5000 + seed, self.p, STEADY_LEVELS))
        self.et, self.ept = energies(self.yt)
        self.floor = self.et * 1e-3
        self.floor[self.n_steady:] = 1e-3 * np.mean(self.yt[self.n_steady:, -int(0.4 * refcomp.FS):].astype(np.float64) ** 2, 1) + 1e-12
        self.ev, self.evp = energies(self.yv)
        steady = "" if self.steady_from is None else f" (+{STEADY_CLIPS} steady tones from step {self.steady_from})"
        if self.treble_from is not None:
            steady += f" (+{STEADY_CLIPS} treble tones from step {self.treble_from})"
        if self.held_from is not None:
            steady += f" (+{len(self.lt) - self.n_steady} held passages from step {self.held_from})"
        log(f"{name}: {a.pool} training clips{steady}, {a.val} validation clips of {a.clip} s, "
            f"built in {time.time() - t0:.0f} s")
        self.net = lstm_model.Net()
        self.mult = None
        self.pairs = None
        self.ema = None
        self.opt = torch.optim.Adam(self.net.parameters(), lr=a.lr)
        self.rng = np.random.default_rng(seed)
        self.torch_gen = torch.Generator().manual_seed(seed)
        self.step = 0
        self.recent = []
        self.skipped = 0
        self.best = float("inf")
        self.hist = []
        self.hist_ema = []
        self.latest = os.path.join(work, name + "_latest.pt")
        self.best_pt = os.path.join(work, name + "_best.pt")
        self.best_json = os.path.join(work, name + "_best.json")
        src = None
        branch = BRANCHES.get(a.run, {}).get(name)
        self.w_max = lstm_model.W_MAX
        self.w_scale = None
        if os.path.exists(self.latest):
            src = self.latest
        elif a.from_committed and os.path.exists(os.path.join(COMMITTED, a.run, name + ".pt")):
            src = os.path.join(COMMITTED, a.run, name + ".pt")
        elif a.from_committed and branch is not None:
            src = os.path.join(COMMITTED, branch[0], name + ".pt")
        if src:
            self.load(src)
            if branch is not None and src.startswith(os.path.join(COMMITTED, branch[0])) and self.step != branch[1]:
                raise SystemExit(f"run {a.run} branches from {branch[0]} at step {branch[1]}, "
                                 f"{os.path.relpath(src, ROOT)} holds step {self.step}")
            log(f"{name}: resumed from {os.path.relpath(src, ROOT)} at step {self.step}")
            w_max = MULT_W_MAX.get(a.run)
            if w_max is not None:
                self.w_scale = w_max / self.w_max
                if branch is not None and src.startswith(os.path.join(COMMITTED, branch[0])):  # its own are rescaled
                    self.rescale_multipliers(self.w_scale)
                    log(f"{name}: multipliers' cell weights rescaled by {self.w_scale:g}")
                self.w_max = w_max
                self.keep_structure()
        else:
            mult = lstm_model.INITS[a.init](self.net, seed)
            if a.structure in ("multipliers", "odd"):
                if mult is None:
                    raise SystemExit(f"the {a.structure} structure needs the multiplier initialisation")
                self.mult = [int(u) for u in mult]
            if a.structure == "odd":
                self.pairs = [(int(p), int(q)) for p, q in lstm_model.mirror_detectors(self.net, self.mult)]
            self.keep_structure()
            if a.structure == "odd":
                self.check_odd()
            log(f"{name}: new network, initialisation '{a.init}', structure '{a.structure}'")
        if self.ema is None:
            self.ema = self.average_from(self.net)

    def add_clips(self, x, y, lev):
        """Appends clips and the reference's output to the training pool."""
        self.xt = np.concatenate([self.xt, x])
        self.yt = np.concatenate([self.yt, y])
        self.lt = np.concatenate([self.lt, lev])

    @staticmethod
    def average_from(net):
        ema = copy.deepcopy(net)
        for q in ema.parameters():
            q.requires_grad_(False)
        return ema

    @property
    def detectors(self):
        """Every unit but the multipliers (all of them in the free structure)."""
        skip = set(self.mult or [])
        return torch.tensor([u for u in range(lstm_model.HIDDEN) if u not in skip], dtype=torch.long)

    def multiplier_weights(self):
        """Rows of the multipliers' cell candidates in weight_ih_l0, and their columns in lin.weight."""
        return [2 * lstm_model.HIDDEN + int(u) for u in self.mult], [int(u) for u in self.mult]

    def rescale_multipliers(self, scale):
        """w -> scale w on the multipliers' cell candidates and 1 / scale on their output weights,
        in the weights and their average (Adam's moments stay: scaled_step works in the old units)."""
        rows, cols = self.multiplier_weights()
        with torch.no_grad():
            for net in (self.net, self.ema):
                net.rec.weight_ih_l0[rows, 0] *= scale
                net.lin.weight[0, cols] /= scale

    def scaled_step(self):
        """Clip the gradient and take one optimiser step.  On rescaled multipliers the step is taken
        in the weights' old units (gradients and steps scaled), which is the course the network
        followed before the rescaling, up to the tanh it removes."""
        if self.w_scale is None:
            torch.nn.utils.clip_grad_norm_(self.net.parameters(), 1.0)
            self.opt.step()
            return
        rows, cols = self.multiplier_weights()
        W, lin = self.net.rec.weight_ih_l0, self.net.lin.weight
        with torch.no_grad():
            W.grad[rows, 0] *= self.w_scale
            lin.grad[0, cols] /= self.w_scale
            torch.nn.utils.clip_grad_norm_(self.net.parameters(), 1.0)
            w0, l0 = W[rows, 0].clone(), lin[0, cols].clone()
            self.opt.step()
            W[rows, 0] = w0 + self.w_scale * (W[rows, 0] - w0)
            lin[0, cols] = l0 + (lin[0, cols] - l0) / self.w_scale

    def keep_structure(self):
        for net in (self.net, self.ema):
            if net is None:
                continue
            if self.pairs is not None:
                lstm_model.keep_odd(net, self.mult, self.pairs, self.w_max)
            elif self.mult is not None:
                lstm_model.keep_multipliers_linear(net, self.mult, self.w_max)

    def check_odd(self):
        """The odd structure holds: on a signal and its negation the network's outputs (before
        the skip) are negatives of each other, to float32 rounding."""
        x = torch.as_tensor(self.xv[:4, :9600]).unsqueeze(-1)
        with torch.no_grad():
            y = self.net(x)[0] - x
            yn = self.net(-x)[0] + x
        err = float((y + yn).abs().max())
        scale = float(y.abs().max()) + 1e-12
        if not err <= 1e-4 * scale:
            raise SystemExit(f"{self.name}: network not odd: |y(x) + y(-x)| {err:.3g} against |y| {scale:.3g}")

    def update_average(self):
        d = self.a.ema
        with torch.no_grad():
            for qa, q in zip(self.ema.parameters(), self.net.parameters()):
                qa.mul_(d).add_(q, alpha=1.0 - d)

    def state(self):
        return dict(net=self.net.state_dict(), opt=self.opt.state_dict(), step=self.step, best=self.best,
                    recent=self.recent, skipped=self.skipped, reference=reference_key(self.p),
                    hist=self.hist, hist_ema=self.hist_ema, ema=self.ema.state_dict(), mult=self.mult, pairs=self.pairs,
                    rng=self.rng.bit_generator.state, torch_gen=self.torch_gen.get_state(),
                    args=vars(self.a), model=self.name)

    def load(self, path):
        s = torch.load(path)
        self.net.load_state_dict(s["net"])
        self.opt.load_state_dict(s["opt"])
        self.step = s["step"]
        self.best = s["best"]
        self.hist = s["hist"]
        self.hist_ema = s.get("hist_ema", [])
        self.mult = s.get("mult")
        self.pairs = s.get("pairs")
        structure = "odd" if self.pairs is not None else "multipliers" if self.mult is not None else "free"
        if structure != self.a.structure:
            raise SystemExit(f"{path} was trained with --structure {structure}")
        # a checkpoint written before the average was kept starts it from its weights
        self.ema = self.average_from(self.net)
        if "ema" in s:
            self.ema.load_state_dict(s["ema"])
        self.keep_structure()
        self.recent = s.get("recent", [])
        self.skipped = s.get("skipped", 0)
        self.rng.bit_generator.state = s["rng"]
        self.torch_gen.set_state(s["torch_gen"])
        if s.get("reference") != reference_key(self.p):
            # a warm start from a network trained on another reference: its validation scores
            # were measured against other targets, so they must not stop a better network of
            # this reference from being kept; the loss history of the spike guard goes too
            log(f"{self.name}: the checkpoint was trained on another reference or judged by another measure; "
                f"warm start, validation history reset")
            self.best = float("inf")
            self.recent = []

    def save(self):
        tmp = self.latest + ".tmp"
        torch.save(self.state(), tmp)
        os.replace(tmp, self.latest)

    def lr(self):
        a = self.a
        k = self.step - a.restart
        frac = min(1.0, k / max(1, a.steps - a.restart))
        if k < a.warmup:
            return a.lr * (k + 1) / a.warmup
        return a.lr_end + 0.5 * (a.lr - a.lr_end) * (1 + math.cos(math.pi * frac))

    def batch(self):
        """One batch of whole clips: one optimiser step per 100 ms chunk."""
        a = self.a
        if self.step < 0.1 * a.steps:
            elig = np.nonzero((self.lt[:self.n_program] > -55) & (self.lt[:self.n_program] < -5))[0]
        elif self.steady_from is not None and self.step >= self.steady_from:
            elig = np.arange(self.n_steady)
        else:
            elig = np.arange(self.n_program)
        share_from = STEADY_SHARE_FROM.get(a.run, {}).get(self.name)
        if self.steady_from is not None and share_from is not None and self.step >= share_from:
            n_steady = int(round(STEADY_SHARE * a.batch))
            n_held = int(round(HELD_WIDE.get(a.run, (None, HELD_SHARE))[1] * a.batch)) if self.held_from is not None and self.step >= self.held_from else 0
            parts = [self.rng.choice(self.n_program, size=a.batch - n_steady - n_held, replace=False),
                     self.n_program + self.rng.choice(self.n_steady - self.n_program, size=n_steady, replace=False)]
            if n_held:  # drawn after the others, so the course before the gate is unchanged
                parts.append(self.n_steady + self.rng.choice(len(self.lt) - self.n_steady, size=n_held, replace=False))
            idx = np.concatenate(parts)
        else:
            idx = self.rng.choice(elig, size=a.batch, replace=False)
        sign = torch.tensor(np.where(self.rng.random(a.batch) < 0.5, -1.0, 1.0), dtype=torch.float32).unsqueeze(1)
        X = torch.from_numpy(self.xt[idx]) * sign
        Y = torch.from_numpy(self.yt[idx]) * sign
        e = torch.tensor(self.et[idx], dtype=torch.float32)
        floor = env_w = None
        held_loss = HELD_LOSS_FROM.get(a.run, {}).get(self.name)
        if held_loss is not None and self.step >= held_loss:
            floor = torch.tensor(self.floor[idx], dtype=torch.float32)
            env_w = torch.tensor(np.where(idx >= self.n_steady, HELD_ENV, 1.0), dtype=torch.float32)
        res_w = None
        if self.treble_from is not None and self.step >= self.treble_from:
            res_w = torch.tensor(np.where((idx >= self.n_plain_steady) & (idx < self.n_steady),
                                          TREBLE_RES_RUN.get(a.run, TREBLE_RES), 1.0),
                                 dtype=torch.float32)
        ep = torch.tensor(self.ept[idx], dtype=torch.float32)
        state = None
        acc = np.zeros(8)
        nch = 0
        for s in range(0, self.L, a.chunk):
            for gr in self.opt.param_groups:
                gr["lr"] = self.lr()
            xb = X[:, s:s + a.chunk]
            yb = Y[:, s:s + a.chunk]
            h0 = state[0][0] if state is not None else torch.zeros(xb.shape[0], lstm_model.HIDDEN)
            h, state = self.net.rec(xb.unsqueeze(-1), state)
            pred = self.net.lin(h) + xb.unsqueeze(-1)
            loss, terms = clip_loss(pred.squeeze(-1), yb, xb, e, ep, a, floor, env_w, res_w)
            if a.cell_weight > 0:
                cells = cell_bound_penalty(self.net, xb, h, h0, self.detectors, a.cell_bound)
                loss = loss + a.cell_weight * cells
                terms = list(terms) + [cells]
            else:
                terms = list(terms) + [torch.zeros(())]
            lv = loss.item()
            if not np.isfinite(lv) or (self.recent and lv > a.spike * np.median(self.recent)):
                # a chunk whose loss jumps far above the recent ones is not learned from: one such
                # step fills Adam's second moments and stalls training for hundreds of steps
                self.skipped += 1
                state = (state[0].detach(), state[1].detach())
                self.step += 1
                nch += 1
                acc += [lv if np.isfinite(lv) else 0.0] + [t.item() for t in terms] + [self.lr()]
                continue
            self.recent = (self.recent + [lv])[-200:]
            self.opt.zero_grad()
            loss.backward()
            self.scaled_step()
            self.keep_structure()
            self.update_average()
            state = (state[0].detach(), state[1].detach())
            acc += [loss.item()] + [t.item() for t in terms] + [self.lr()]
            nch += 1
            self.step += 1
        return acc / nch

    def validate(self):
        if self.pairs is not None:
            self.check_odd()
        for net, hist, what in ((self.net, self.hist, "weights"), (self.ema, self.hist_ema, "average")):
            vc, vpc, vg, vres, verr = evaluate(net, self.xv, self.yv, self.ev, self.evp)
            score = vc + vpc + self.a.res_weight * verr
            tag = ""
            if np.isfinite(score) and score < self.best:
                self.best = score
                torch.save(net.state_dict(), self.best_pt)
                lstm_model.export(net, self.best_json)
                tag = "  -> best"
            hist.append((self.step, vc, vpc, vg, vres, verr))
            log(f"  {self.name} VAL step {self.step} {what:>7}: per-clip ESR {vc:.5f}  pre-emph {vpc:.5f}  "
                f"global {vg:.5f}  residual(5 ms fit) {vres:.2e} ({10 * math.log10(vres + 1e-30):.1f} dB)  "
                f"non-gain error {10 * math.log10(verr + 1e-30):.1f} dB{tag}")


LOGF = None


def log(msg):
    print(msg, flush=True)
    if LOGF:
        with open(LOGF, "a") as f:
            f.write(msg + "\n")


def main():
    global LOGF
    ap = argparse.ArgumentParser()
    ap.add_argument("--models", nargs="+", default=["vell1", "vell2"], choices=list(refcomp.MODELS))
    ap.add_argument("--steps", type=int, default=12000, help="optimiser steps per model (the budget)")
    ap.add_argument("--stop-after", type=int, default=None,
                    help="stop once every model has reached this step (a session's share of the budget)")
    ap.add_argument("--run", default="v3m", help="work folder tools/training/work/<run>/")
    ap.add_argument("--from-committed", action="store_true",
                    help="without a latest state in the work folder, resume from tools/training/checkpoints/<run>/")
    ap.add_argument("--pool", type=int, default=1024)
    ap.add_argument("--val", type=int, default=32)
    ap.add_argument("--clip", type=float, default=2.0)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--chunk", type=int, default=4800)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--lr-end", type=float, default=5e-5)
    ap.add_argument("--warmup", type=int, default=100)
    ap.add_argument("--restart", type=int, default=0,
                    help="step at which the warm-up and cosine of the learning rate start (a run going on from another)")
    ap.add_argument("--env-weight", type=float, default=0.02)
    ap.add_argument("--res-weight", type=float, default=3.0)
    ap.add_argument("--gain-weight", type=float, default=1.0)
    ap.add_argument("--cell-bound", type=float, default=3.0,
                    help="bound on the detectors' cell states (see cell_bound_penalty)")
    ap.add_argument("--cell-weight", type=float, default=1.0, help="0: cells unbounded (before step 3000)")
    ap.add_argument("--val-every", type=int, default=200, help="steps")
    ap.add_argument("--save-every", type=int, default=100, help="steps")
    ap.add_argument("--spike", type=float, default=20.0,
                    help="skip a step whose chunk loss exceeds this many times the median of the last 200")
    ap.add_argument("--ema", type=float, default=0.998,
                    help="decay per step of the weight average that is validated beside the weights")
    ap.add_argument("--structure", choices=["free", "multipliers", "odd"], default="multipliers",
                    help="multipliers: keep the multiplier units linear (lstm_model.keep_multipliers_linear); "
                         "odd: that, with mirrored detector pairs, so out(-x) = -out(x) (lstm_model.keep_odd)")
    ap.add_argument("--seed-offset", type=int, default=0)
    ap.add_argument("--init", choices=list(lstm_model.INITS), default="multiplier")
    a = ap.parse_args()

    work = os.path.join(HERE, "work", a.run)
    os.makedirs(work, exist_ok=True)
    LOGF = os.path.join(work, "train.log")
    log(f"=== train.py {' '.join(sys.argv[1:])}  (pid {os.getpid()}, {time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())})")
    jobs = [Job(m, a, work) for m in a.models]
    start = time.time()
    seen = 0
    last_save = {j.name: j.step for j in jobs}
    last_val = {j.name: j.step for j in jobs}
    stop = min(a.steps, a.stop_after) if a.stop_after else a.steps
    while any(j.step < stop for j in jobs):
        for j in jobs:
            if j.step >= stop:
                continue
            acc = j.batch()
            seen += a.batch * j.L
            el = time.time() - start
            log(f"[{el / 60:6.1f} min] {j.name} step {j.step:6d} lr {acc[7]:.2e} loss {acc[0]:.4f} esr {acc[1]:.5f} "
                f"esr_pre {acc[2]:.5f} env_dB {acc[3]:.3f} res {acc[4]:.2e} gain {acc[5]:.2e} cells {acc[6]:.2e} "
                f"skipped {j.skipped}  "
                f"{seen / el:.0f} samples/s")
            if not np.isfinite(acc[0]):
                log(f"{j.name}: loss not finite, going back to the latest checkpoint")
                j.load(j.latest)
                continue
            if j.step - last_val[j.name] >= a.val_every or j.step >= stop:
                j.validate()
                last_val[j.name] = j.step
            if j.step - last_save[j.name] >= a.save_every or j.step >= stop:
                j.save()
                last_save[j.name] = j.step
    for j in jobs:
        j.save()
        log(f"done: {j.name} at step {j.step}, best validation score {j.best:.5f}, {os.path.relpath(j.best_json, ROOT)}")


if __name__ == "__main__":
    main()
