"""Test programs for tuning the factory presets, written as 48 kHz mono WAVs.

Built from the test split of the training material (tools/training/material.py:
real recorded speech, a sampled acoustic drum groove, General MIDI bass and
chords rendered by fluidsynth), never from what the networks were trained on.
Each program peaks at -3 dBFS, as a track or bus recorded with some headroom
does, and the vocal is given the uneven phrase levels a levelling compressor
is used for.
"""
import os
import sys

import numpy as np
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "training"))
import material  # noqa: E402

FS = material.FS


def _at_rms(x, db):
    x = x.astype(np.float64)
    return x / (np.sqrt(np.mean(x ** 2)) + 1e-12) * 10 ** (db / 20)


def _trim_silence(x, threshold_db=-60.0):
    level = 20 * np.log10(np.abs(x) + 1e-12)
    idx = np.nonzero(level > threshold_db + 20 * np.log10(np.max(np.abs(x)) + 1e-12))[0]
    return x[idx[0]: idx[-1] + 1] if len(idx) else x


def _peak_at(x, db=-3.0):
    return x / np.max(np.abs(x)) * 10 ** (db / 20)


def _loop_to(x, seconds):
    n = int(seconds * FS)
    reps = int(np.ceil(n / len(x)))
    return np.tile(x, reps)[:n]


def vocal():
    """Real and synthetic speech phrases whose levels wander over 12 dB, as an
    unevenly sung or spoken vocal does."""
    phrases = [_trim_silence(p) for p in [material.test_voice_recording()] + material.speech("test")]
    levels = [-20, -28, -16, -24, -19, -27, -17, -22, -25, -18]
    gap = np.zeros(int(0.25 * FS))
    parts = []
    for i, p in enumerate(phrases):
        parts += [_at_rms(p, levels[i % len(levels)]), gap]
    return _peak_at(np.concatenate(parts))


def drums():
    """The sampled acoustic kit groove, 16 s."""
    return _peak_at(_loop_to(material.test_drum_recording(), 16))


def _midi_test():
    os.makedirs(material.MAT, exist_ok=True)
    return material.midi_set("test")  # [drums alone, bass, chords]


def bass():
    """A General MIDI bass line, 16 s."""
    return _peak_at(_loop_to(_midi_test()[1], 16))


def mix():
    """Drums, bass and chords summed like a small mix, 16 s."""
    midi = _midi_test()
    parts = [_at_rms(_loop_to(material.test_drum_recording(), 16), -20),
             _at_rms(_loop_to(midi[1], 16), -22),
             _at_rms(_loop_to(midi[2], 16), -23)]
    return _peak_at(sum(parts))


PROGRAMS = {"vocal": vocal, "drums": drums, "bass": bass, "mix": mix}


def write_all(folder):
    """Writes <folder>/<program>.wav (32-bit float) unless present; returns the paths."""
    os.makedirs(folder, exist_ok=True)
    os.makedirs(material.MAT, exist_ok=True)
    paths = {}
    for name, make in PROGRAMS.items():
        path = os.path.join(folder, name + ".wav")
        if not os.path.exists(path):
            x = make()
            assert np.max(np.abs(x)) < 1.0, f"{name} clips at {np.max(np.abs(x))}"
            wavfile.write(path + ".tmp", FS, x.astype(np.float32))
            os.replace(path + ".tmp", path)
        paths[name] = path
    return paths


if __name__ == "__main__":
    for name, path in write_all(os.path.join(HERE, "work")).items():
        print(name, path)
