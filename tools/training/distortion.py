"""Harmonic distortion of a steady 1 kHz tone through each model and its reference.

  /usr/bin/python3 tools/training/distortion.py [--doc]

THD = power of harmonics 2 ... 10 relative to the fundamental, from the last 0.5 s of a 1 s tone
(500 whole periods, so every harmonic falls on an FFT bin).  --doc writes the table into
docs/models.md between <!-- thd --> and <!-- /thd -->.
"""
import os
import sys
import numpy as np
import torch

torch.set_num_threads(1)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import refcomp  # noqa: E402
import lstm_model  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
FS = refcomp.FS
LEVELS = [-40.0, -30.0, -20.0, -10.0, 0.0]


def thd_db(y):
    seg = np.asarray(y[-FS // 2:], np.float64)
    seg = seg - seg.mean()
    S = np.abs(np.fft.rfft(seg)) ** 2
    k = 500  # bin of 1 kHz for 24000 samples
    return 10 * np.log10(sum(S[k * h] for h in range(2, 11)) / S[k])


def main():
    rows = ["| Model | " + " | ".join(f"{l:.0f} dBFS" for l in LEVELS) + " |",
            "|---|" + "---|" * len(LEVELS)]
    for name, p in refcomp.MODELS.items():
        net = lstm_model.load(os.path.join(ROOT, "resources", name + ".json"))
        X = np.stack([10 ** (l / 20) * np.sin(2 * np.pi * 1000 * np.arange(FS) / FS) for l in LEVELS]).astype(np.float32)
        Y = lstm_model.run_batch(net, X)
        T = refcomp.compress(X.astype(np.float64), p)
        rows.append(f"| {name} reference | " + " | ".join(f"{thd_db(T[i]):.1f} dB" for i in range(len(LEVELS))) + " |")
        rows.append(f"| {name} model | " + " | ".join(f"{thd_db(Y[i]):.1f} dB" for i in range(len(LEVELS))) + " |")
    text = "\n".join(rows)
    print(text)
    if "--doc" in sys.argv:
        path = os.path.join(ROOT, "docs", "models.md")
        doc = open(path).read()
        a, b = "<!-- thd -->", "<!-- /thd -->"
        doc = doc[:doc.index(a) + len(a)] + "\n" + text + "\n" + doc[doc.index(b):]
        with open(path, "w") as f:
            f.write(doc)


if __name__ == "__main__":
    main()
