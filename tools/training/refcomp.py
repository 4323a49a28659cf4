"""Reference compressors: the characters the two Plumtide networks learn (models v3).

Both references are feed-forward compressors working on the signal that enters the network
(after input gain and the drive of Compress x 2.5).  The network is trained so that
net(x) + x == y, so everything the reference does not change (quiet signals) is a network output
of zero.  Structure:

  1. smooth level detector: x^2 through ``det_order`` cascaded one-pole low-passes of time
     constant ``t_det`` each; level L = 10*log10(ms) in dB RMS re full scale (a steady sine of
     peak level P dBFS reads P - 3.01 dB).  The cascade keeps the ripple of the detector at twice
     the signal frequency small, which is what keeps the reference's own THD and IMD low;
  2. gain computer: soft-knee curve with threshold ``thr`` (dB RMS), knee width ``knee`` (dB) and
     ratio ``ratio``: target gain reduction GR_t(L) >= 0 in dB;
  3. ballistics in the dB domain: GR follows GR_t with a one-pole attack (``t_att``) while GR_t
     is above GR and a one-pole release while it is below.  vell1 (opto) makes the release
     program dependent: a slow memory of the gain reduction (``t_mem``) moves the release time
     from ``t_rel`` (after short peaks) to ``t_rel_slow`` (after sustained reduction of
     ``mem_full`` dB or more);
  4. a final one-pole smoothing of GR (``t_smooth``) rounds the corners where attack and
     release take over from each other, so the gain has no kinks at audio rate;
  5. output y = x * 10^(-GR/20): no make-up.  Below the threshold the output is the input.

Compress decides the level at the network: a -18 dBFS RMS program reaches it at -35.1 dB RMS
at the default Compress 0.0558 and at -19.2 dB RMS at the maximum 0.35.  Thresholds and ratios
are set (tune_gain.py) so that the default gives about 1-2 dB of mean gain reduction and the
maximum 8-12 dB.

The v2 references (make-up of about +12 dB below threshold, single one-pole detectors) that the
models shipped until models v3 were trained on are kept as VELL1_V2 / VELL2_V2 for comparisons.
"""
import math
import numpy as np
from scipy.signal import lfilter

FS = 48000

# Chain constants of the plug-in around the network (per channel):
#   x_host -> *(2.5*comp) -> network -> 20 Hz HP -> *0.2 -> make-up (Output + 26.7 - 52*comp dB)
DRIVE = 2.5
TRIM_DB = 20 * math.log10(0.2)
COMP_DEFAULT = 0.0558
COMP_MAX = 0.35


def chain_gain_db(comp, output_db=0.0):
    """Gain of the chain excluding the network, in dB (the 20 Hz HP is ignored)."""
    return 20 * math.log10(DRIVE * comp) + TRIM_DB + output_db + 26.7 - 52 * comp


VELL1 = dict(  # smooth, program-dependent, opto style
    name="vell1",
    t_det=0.008, det_order=3, thr=-35.5, knee=10.0, ratio=2.7, makeup=0.0,
    t_att=0.010, t_rel=0.120, t_rel_slow=0.500, t_mem=1.0, mem_full=6.0, t_smooth=0.005,
)

VELL2 = dict(  # faster and punchier, still lets the first milliseconds of a hit through
    name="vell2",
    t_det=0.004, det_order=3, thr=-36.0, knee=6.0, ratio=3.0, makeup=0.0,
    t_att=0.005, t_rel=0.100, t_rel_slow=0.100, t_mem=1.0, mem_full=6.0, t_smooth=0.003,
)

VELL1_V2 = dict(name="vell1", t_det=0.004, det_order=1, thr=-42.0, knee=12.0, ratio=1.4, makeup=12.0,
                t_att=0.010, t_rel=0.150, t_rel_slow=0.400, t_mem=1.0, mem_full=6.0, t_smooth=0.0)
VELL2_V2 = dict(name="vell2", t_det=0.001, det_order=1, thr=-39.0, knee=8.0, ratio=1.5, makeup=12.7,
                t_att=0.0025, t_rel=0.080, t_rel_slow=0.080, t_mem=1.0, mem_full=6.0, t_smooth=0.0)

MODELS = {"vell1": VELL1, "vell2": VELL2}
MODELS_V2 = {"vell1": VELL1_V2, "vell2": VELL2_V2}


def static_gr(L, p):
    """Target gain reduction (dB, >= 0) for detector level L (dB RMS)."""
    L = np.asarray(L, dtype=np.float64)
    slope = 1.0 - 1.0 / p["ratio"]
    d = L - p["thr"]
    w = p["knee"]
    gr = np.where(d <= -w / 2, 0.0,
                  np.where(d >= w / 2, slope * d, slope * (d + w / 2) ** 2 / (2 * w)))
    return gr


def static_gain_db(level_dbfs_sine, p):
    """Steady-state gain (dB) of the reference for a sine of the given peak level (ignores ripple)."""
    return p.get("makeup", 0.0) - static_gr(np.asarray(level_dbfs_sine) - 10 * math.log10(2.0), p)


def _ballistics(grt, p, fs):
    aa = math.exp(-1.0 / (p["t_att"] * fs))
    r_fast = 1.0 / (p["t_rel"] * fs)
    r_slow = 1.0 / (p["t_rel_slow"] * fs)
    am = math.exp(-1.0 / (p["t_mem"] * fs))
    inv_full = 1.0 / p["mem_full"]
    N, T = grt.shape
    GR = np.empty((N, T))
    if N == 1:
        g = 0.0
        mem = 0.0
        row = grt[0].tolist()
        out = [0.0] * T
        for n in range(T):
            t = row[n]
            if t > g:
                g = t + aa * (g - t)
            else:
                s = mem * inv_full
                if s > 1.0:
                    s = 1.0
                g = g + (r_fast + (r_slow - r_fast) * s) * (t - g)
            mem = g + am * (mem - g)
            out[n] = g
        GR[0] = out
    else:
        g = np.zeros(N)
        mem = np.zeros(N)
        for n in range(T):
            t = grt[:, n]
            s = np.minimum(mem * inv_full, 1.0)
            r = r_fast + (r_slow - r_fast) * s
            g = np.where(t > g, t + aa * (g - t), g + r * (t - g))
            mem = g + am * (mem - g)
            GR[:, n] = g
    return GR


def compress(x, p, fs=FS, return_gr=False):
    """Run the reference on x (1-D, or 2-D: independent clips in rows, each from rest).

    Returns y (same shape, float64) and optionally the gain reduction GR (dB)."""
    x = np.asarray(x, dtype=np.float64)
    one = x.ndim == 1
    X = x[None, :] if one else x
    ad = math.exp(-1.0 / (p["t_det"] * fs))
    ms = X * X
    for _ in range(p.get("det_order", 1)):
        ms = lfilter([1 - ad], [1, -ad], ms, axis=1)
    grt = static_gr(10 * np.log10(np.maximum(ms, 0.0) + 1e-20), p)
    GR = _ballistics(grt, p, fs)
    ts = p.get("t_smooth", 0.0)
    if ts > 0:
        a = math.exp(-1.0 / (ts * fs))
        GR = lfilter([1 - a], [1, -a], GR, axis=1)
    y = X * 10.0 ** ((p.get("makeup", 0.0) - GR) / 20.0)
    if one:
        y, GR = y[0], GR[0]
    return (y, GR) if return_gr else y
