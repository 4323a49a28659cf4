"""Reference compressors: the characters the two Plumtide networks learn.

Both references are feed-forward compressors working on the signal that enters
the network (after input gain and the drive of Compress x 2.5).  They share one
structure:

  1. level detector: mean square of the input through a one-pole low-pass
     (time constant ``t_det``); level L = 10*log10(ms) in dB RMS re full scale
     (a steady sine of peak level P dBFS reads P - 3.01 dB);
  2. gain computer: soft-knee curve with threshold ``thr`` (dB RMS), knee
     width ``knee`` (dB) and ratio ``ratio``; it gives the target gain
     reduction GR_t(L) >= 0 in dB;
  3. ballistics in the dB domain: GR follows GR_t with a one-pole attack
     (``t_att``) when GR_t rises and a one-pole release when it falls.  The
     opto character ("vell1") makes the release program dependent: a slow
     memory of the gain reduction (``t_mem``) moves the release time from
     ``t_rel`` (after short peaks) to ``t_rel_slow`` (after sustained
     compression of ``mem_full`` dB or more), like the slow recovery of an
     optical cell after long exposure;
  4. output y = x * 10^((makeup - GR)/20): a fixed make-up gain that restores
     the level lost in the processor's chain around the network.

The network is trained so that  net(x) + x  ==  y.

Time constants are chosen so that a 40-unit LSTM can learn them with the
training windows used in train.py (seconds-long clips, state carried across
truncated back-propagation chunks).
"""
import math
import numpy as np
from scipy.signal import lfilter

FS = 48000

# Chain constants of the plug-in around the network (per channel):
#   x_host -> *(2.5*comp) -> network -> 20 Hz HP -> *0.2 -> make-up (Output + 26.7 - 52*comp dB)
DRIVE = 2.5
TRIM_DB = 20 * math.log10(0.2)


def chain_gain_db(comp, output_db=0.0):
    """Gain of the chain excluding the network, in dB (the 20 Hz HP is ignored)."""
    return 20 * math.log10(DRIVE * comp) + TRIM_DB + output_db + 26.7 - 52 * comp


VELL1 = dict(  # smooth, program-dependent, opto style
    name="vell1",
    t_det=0.004, thr=-42.0, knee=12.0, ratio=1.4, makeup=12.0,
    t_att=0.010, t_rel=0.150, t_rel_slow=0.400, t_mem=1.0, mem_full=6.0,
)

VELL2 = dict(  # faster and punchier: near-peak detector, harder knee, higher ratio
    name="vell2",
    t_det=0.001, thr=-39.0, knee=8.0, ratio=1.5, makeup=12.7,
    t_att=0.0025, t_rel=0.080, t_rel_slow=0.080, t_mem=1.0, mem_full=6.0,
)

MODELS = {"vell1": VELL1, "vell2": VELL2}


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
    """Steady-state gain (dB) of the reference for a sine of the given peak level."""
    return p["makeup"] - static_gr(np.asarray(level_dbfs_sine) - 10 * math.log10(2.0), p)


def compress(x, p, fs=FS, return_gr=False):
    """Run the reference on x (1-D, or 2-D: independent clips in rows, each from rest).

    Returns y (same shape, float64) and optionally the gain reduction GR (dB)."""
    x = np.asarray(x, dtype=np.float64)
    one = x.ndim == 1
    X = x[None, :] if one else x
    ad = math.exp(-1.0 / (p["t_det"] * fs))
    ms = lfilter([1 - ad], [1, -ad], X * X, axis=1)
    grt = static_gr(10 * np.log10(ms + 1e-20), p)
    aa = math.exp(-1.0 / (p["t_att"] * fs))
    r_fast = 1.0 / (p["t_rel"] * fs)
    r_slow = 1.0 / (p["t_rel_slow"] * fs)
    am = math.exp(-1.0 / (p["t_mem"] * fs))
    inv_full = 1.0 / p["mem_full"]
    N, T = X.shape
    GR = np.empty((N, T))
    if N == 1:
        g = 0.0
        mem = 0.0
        row = grt[0]
        out = GR[0]
        for n in range(T):
            t = row[n]
            if t > g:
                g = t + aa * (g - t)
            else:
                s = mem * inv_full
                if s > 1.0:
                    s = 1.0
                r = r_fast + (r_slow - r_fast) * s
                g = g + r * (t - g)
            mem = g + am * (mem - g)
            out[n] = g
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
    y = X * 10.0 ** ((p["makeup"] - GR) / 20.0)
    if one:
        y, GR = y[0], GR[0]
    return (y, GR) if return_gr else y
