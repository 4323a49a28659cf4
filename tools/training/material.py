"""Training material: synthetic signals and real recordings from Debian packages.

Everything is rendered at 48 kHz, mono, float32, and cached under
tools/training/work/material/.  Sources (licences in docs/models.md):

  * espeak-ng           synthetic speech of our own texts, several voices
  * fluidsynth + fluid-soundfont-gm
                        General MIDI renderings of MIDI files written here
                        (drum grooves, bass, piano, strings, guitar, organ,
                        brass, leads); the soundfont's instruments are sampled
                        recordings
  * alsa-utils          recorded speech WAVs in /usr/share/sounds/alsa
  * sound-theme-freedesktop
                        short recorded and designed sounds

Material is split by source into train / val / test so that nothing heard in
training is used for validation or testing.  The real voice (alsa-utils) and
a dedicated drum groove are kept for the test set only.
"""
import os
import struct
import subprocess
import glob
import numpy as np

FS = 48000
HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work")
MAT = os.path.join(WORK, "material")
SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def _tmp(path):
    """A private name beside path (same extension, for sox and fluidsynth): train_all.sh starts a
    process per model, and on a fresh machine both build the same material at once, so every file
    is written under a name of this process and renamed into place when complete."""
    stem, ext = os.path.splitext(path)
    _tmp.count = getattr(_tmp, "count", 0) + 1
    return f"{stem}.tmp{os.getpid()}_{_tmp.count}{ext}"


def _run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_audio(path):
    """Decode any sox-readable file to 48 kHz mono float32."""
    raw = subprocess.run(["sox", path, "-t", "f32", "-r", str(FS), "-c", "1", "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).copy()


# ---------------------------------------------------------------- speech
TEXTS = [
    "The river bends twice before it reaches the old mill, and the water there runs slow and dark.",
    "Put the kettle on, please; we have a long evening of mixing ahead of us and nobody has eaten.",
    "Seven bright lanterns swung above the harbour while the fishermen counted their catch.",
    "A compressor should hold the voice steady without pumping or breathing on every syllable.",
    "She said the train would leave at a quarter past nine, but it was late again, as always.",
    "Drums, bass and a warm piano filled the small room until the neighbours knocked on the wall.",
    "One, two, three, four. Check, check. Is this microphone on? Can you hear me at the back?",
    "Quietly now: the baby is asleep, and the cat is curled up on the windowsill in the sun.",
    "Thunder rolled over the valley and every window in the village rattled in its frame.",
    "Numbers like forty two, three hundred and seventeen, and nine thousand are easy to read aloud.",
    "Welcome aboard. Please keep your seatbelt fastened while the sign above you is illuminated.",
    "The recipe calls for two cups of flour, a pinch of salt, and far more butter than seems wise.",
]
VOICES_TRAIN = ["en", "en-us", "de", "fr", "es", "it", "en+f3", "en-us+m3", "nl", "pt"]
VOICES_VAL = ["en+f2", "sv"]
VOICES_TEST = ["en-gb-x-rp+f4", "pl"]


def espeak(text, voice, speed, pitch, path):
    if not os.path.exists(path):
        raw, conv = _tmp(path), _tmp(path)
        _run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", raw, text])
        _run(["sox", raw, "-r", str(FS), "-c", "1", "-b", "32", "-e", "floating-point", conv])
        os.remove(raw)
        os.replace(conv, path)
    return read_audio(path)


def speech(split):
    rng = np.random.default_rng({"train": 1, "val": 2, "test": 3}[split])
    voices = {"train": VOICES_TRAIN, "val": VOICES_VAL, "test": VOICES_TEST}[split]
    texts = {"train": TEXTS[:8], "val": TEXTS[8:10], "test": TEXTS[10:]}[split]
    out = []
    for i, t in enumerate(texts):
        for v in voices:
            if split == "train" and rng.random() < 0.5:
                continue
            sp = int(rng.integers(120, 200))
            pi = int(rng.integers(25, 75))
            p = os.path.join(MAT, f"speech_{split}_{i}_{v.replace('+', '_')}.wav")
            try:
                out.append(espeak(t, v, sp, pi, p))
            except subprocess.CalledProcessError:
                continue
    return out


# ---------------------------------------------------------------- MIDI
def _vlq(n):
    b = [n & 0x7F]
    n >>= 7
    while n:
        b.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(b))


def write_midi(path, notes, programs, bpm=120, tpq=480):
    """notes: list of (start_beats, dur_beats, channel, key, velocity)."""
    ev = []
    for ch, prog in programs.items():
        ev.append((0, 0, bytes([0xC0 | ch, prog])))
    for st, du, ch, key, vel in notes:
        t0 = int(round(st * tpq))
        t1 = int(round((st + du) * tpq))
        ev.append((t0, 2, bytes([0x90 | ch, key, vel])))
        ev.append((max(t1, t0 + 1), 1, bytes([0x80 | ch, key, 0])))
    ev.sort(key=lambda e: (e[0], e[1]))
    trk = bytearray()
    trk += _vlq(0) + b"\xff\x51\x03" + int(60e6 / bpm).to_bytes(3, "big")
    last = 0
    for t, _, data in ev:
        trk += _vlq(t - last) + data
        last = t
    trk += _vlq(tpq * 2) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpq))
        f.write(b"MTrk" + struct.pack(">I", len(trk)) + trk)


def drum_pattern(rng, bars, busy):
    notes = []
    for bar in range(bars):
        b0 = bar * 4
        for s in range(16):
            t = b0 + s / 4
            acc = 1.0 if s % 4 == 0 else 0.75
            if s in (0, 8) or (busy and rng.random() < 0.15):
                notes.append((t, 0.2, 9, 36, int(np.clip(rng.normal(110, 12) * acc, 30, 127))))
            if s in (4, 12) or (busy and rng.random() < 0.08):
                notes.append((t, 0.2, 9, 38 if rng.random() < 0.8 else 40, int(np.clip(rng.normal(105, 15), 20, 127))))
            if s % 2 == 0 or busy:
                if rng.random() < 0.9:
                    notes.append((t, 0.1, 9, 42 if rng.random() < 0.85 else 46, int(np.clip(rng.normal(70, 20) * acc, 15, 127))))
        if rng.random() < 0.35:
            for k, key in enumerate(rng.choice([50, 48, 47, 45, 43, 41], size=4)):
                notes.append((b0 + 3 + k / 4, 0.2, 9, int(key), int(rng.integers(70, 127))))
        if bar % 4 == 0:
            notes.append((b0, 1.0, 9, 49 if rng.random() < 0.7 else 57, int(rng.integers(80, 127))))
    return notes


def melodic_part(rng, bars, ch, kind):
    notes = []
    root = int(rng.integers(36, 48))
    scale = [0, 2, 3, 5, 7, 8, 10, 12]
    for bar in range(bars):
        b0 = bar * 4
        if kind == "bass":
            for s in range(8):
                if rng.random() < 0.8:
                    k = root + scale[int(rng.integers(0, 5))] - 12 * (rng.random() < 0.3)
                    notes.append((b0 + s / 2, 0.45 * rng.uniform(0.3, 1), ch, int(k), int(rng.integers(50, 127))))
        elif kind == "chords":
            for h in range(int(rng.choice([1, 2, 4]))):
                dur = 4 / max(1, h + 1)
                base = root + 12 + scale[int(rng.integers(0, 7))]
                vel = int(rng.integers(35, 120))
                for iv in (0, 3, 7, 10)[: int(rng.integers(2, 5))]:
                    notes.append((b0 + h * dur, dur * 0.95, ch, int(base + iv), vel))
        else:  # lead
            t = 0.0
            while t < 4:
                du = float(rng.choice([0.25, 0.5, 1.0, 1.5]))
                if rng.random() < 0.85:
                    notes.append((b0 + t, du * 0.9, ch, int(root + 24 + scale[int(rng.integers(0, 8))]), int(rng.integers(40, 127))))
                t += du
    return notes


def render_midi(name, notes, programs, bpm):
    mid = os.path.join(MAT, name + ".mid")
    wav = os.path.join(MAT, name + ".wav")
    if not os.path.exists(wav):
        mid_tmp, wav_tmp = _tmp(mid), _tmp(wav)
        write_midi(mid_tmp, notes, programs, bpm)
        _run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(FS), "-F", wav_tmp, SF2, mid_tmp])
        os.replace(mid_tmp, mid)
        os.replace(wav_tmp, wav)
    return read_audio(wav)


def midi_set(split):
    seed = {"train": 10, "val": 20, "test": 30}[split]
    n = {"train": 14, "val": 3, "test": 3}[split]
    rng = np.random.default_rng(seed)
    out = []
    for i in range(n):
        bpm = int(rng.integers(70, 160))
        bars = 4
        kind = i % 4
        if kind == 0:  # drums alone
            notes, progs = drum_pattern(rng, bars, rng.random() < 0.5), {}
        elif kind == 1:  # bass
            notes, progs = melodic_part(rng, bars, 0, "bass"), {0: int(rng.integers(32, 40))}
        elif kind == 2:  # chords: piano, organ, strings, guitar, brass
            notes = melodic_part(rng, bars, 0, "chords")
            progs = {0: int(rng.choice([0, 1, 4, 16, 19, 24, 25, 29, 48, 49, 61, 89]))}
        else:  # full band
            notes = drum_pattern(rng, bars, False) + melodic_part(rng, bars, 0, "bass") \
                + melodic_part(rng, bars, 1, "chords") + melodic_part(rng, bars, 2, "lead")
            progs = {0: int(rng.integers(32, 40)), 1: int(rng.choice([0, 4, 48, 19])),
                     2: int(rng.choice([56, 65, 73, 80, 81, 30]))}
        out.append(render_midi(f"midi_{split}_{i}", notes, progs, bpm))
    return out


def test_drum_recording():
    """A drum-kit groove (sampled acoustic kit of the GM soundfont), test only."""
    rng = np.random.default_rng(99)
    return render_midi("drums_test_groove", drum_pattern(rng, 4, True), {}, 100)


def test_voice_recording():
    """Real recorded speech from alsa-utils, test only."""
    files = sorted(glob.glob("/usr/share/sounds/alsa/*.wav"))
    files = [f for f in files if "Noise" not in f]
    gap = np.zeros(int(0.3 * FS), np.float32)
    parts = []
    for f in files:
        parts += [read_audio(f), gap]
    return np.concatenate(parts)


def freedesktop(split):
    files = sorted(glob.glob("/usr/share/sounds/freedesktop/stereo/*.oga"))
    files = [f for f in files if "audio-channel" not in f]
    sel = {"train": [f for i, f in enumerate(files) if i % 5 not in (1, 3)],
           "val": [f for i, f in enumerate(files) if i % 5 == 1],
           "test": [f for i, f in enumerate(files) if i % 5 == 3]}[split]
    return [read_audio(f) for f in sel]


def recordings(split):
    """Real and rendered material of one split, as a list of 1-D arrays."""
    os.makedirs(MAT, exist_ok=True)
    cache = os.path.join(MAT, f"recordings_{split}.npz")
    if os.path.exists(cache):
        d = np.load(cache)
        return [d[k] for k in sorted(d.files, key=lambda s: int(s[1:]))]
    items = speech(split) + midi_set(split) + freedesktop(split)
    if split == "test":
        items += [test_voice_recording(), test_drum_recording()]
    items = [a / (np.sqrt(np.mean(a.astype(np.float64) ** 2)) + 1e-12) for a in items if len(a) > FS // 10]
    tmp = _tmp(cache)
    np.savez(tmp, **{f"a{i}": a.astype(np.float32) for i, a in enumerate(items)})
    os.replace(tmp, cache)
    return items


# ---------------------------------------------------------------- synthetic
def _onepole(x, a):
    from scipy.signal import lfilter
    return lfilter([1 - a], [1, -a], x)


def synth_clip(rng, n):
    t = np.arange(n) / FS
    kind = rng.integers(0, 8)
    if kind == 0:  # tone bursts
        f = np.exp(rng.uniform(np.log(40), np.log(8000)))
        y = np.sin(2 * np.pi * f * t + rng.uniform(0, 6.3))
        env = np.zeros(n)
        pos = 0
        while pos < n:
            on = int(rng.uniform(0.01, 0.7) * FS)
            off = int(rng.uniform(0.01, 0.7) * FS)
            env[pos:pos + on] = 10 ** (rng.uniform(-30, 0) / 20)
            pos += on + off
        y *= _onepole(env, np.exp(-1 / (0.0005 * FS)))
    elif kind == 1:  # sustained tones / chords with vibrato
        y = np.zeros(n)
        for _ in range(rng.integers(1, 4)):
            f = np.exp(rng.uniform(np.log(50), np.log(2000)))
            vib = 1 + 0.01 * rng.random() * np.sin(2 * np.pi * rng.uniform(3, 7) * t)
            ph = np.cumsum(2 * np.pi * f * vib / FS)
            y += np.sin(ph) + 0.3 * rng.random() * np.sin(2 * ph)
    elif kind == 2:  # log sweep
        f0, f1 = np.exp(rng.uniform(np.log(30), np.log(12000), 2))
        f = f0 * (f1 / f0) ** (t / t[-1])
        y = np.sin(np.cumsum(2 * np.pi * f / FS))
    elif kind == 3:  # noise bursts with envelopes
        y = np.zeros(n)
        pos = int(rng.uniform(0, 0.2) * FS)
        while pos < n:
            ln = int(rng.uniform(0.02, 0.6) * FS)
            seg = rng.standard_normal(ln)
            seg = _onepole(seg, rng.uniform(0, 0.98))
            if rng.random() < 0.5:
                seg = np.diff(seg, prepend=0.0)
            e = np.exp(-np.arange(ln) / (rng.uniform(0.005, 0.4) * FS))
            if rng.random() < 0.4:
                e = np.minimum(1, np.arange(ln) / (rng.uniform(0.001, 0.1) * FS)) * np.exp(-np.arange(ln) / (0.5 * FS))
            y[pos:pos + ln] += (seg * e)[: n - pos] * 10 ** (rng.uniform(-20, 0) / 20)
            pos += ln + int(rng.uniform(0, 0.5) * FS)
    elif kind == 4:  # plucked strings (Karplus-Strong)
        y = np.zeros(n)
        pos = 0
        while pos < n:
            f = np.exp(rng.uniform(np.log(60), np.log(1500)))
            per = max(2, int(FS / f))
            ln = min(n - pos, int(rng.uniform(0.1, 1.2) * FS))
            dec = rng.uniform(0.985, 0.999)
            exc = np.zeros(ln)
            exc[:per] = rng.uniform(-1, 1, min(per, ln))
            den = np.zeros(per + 2)
            den[0] = 1.0
            den[per] = den[per + 1] = -0.5 * dec
            from scipy.signal import lfilter
            out = lfilter([1.0], den, exc)
            y[pos:pos + ln] += out * 10 ** (rng.uniform(-15, 0) / 20)
            pos += int(rng.uniform(0.08, 0.6) * FS)
    elif kind == 5:  # drum-like hits
        y = np.zeros(n)
        pos = int(rng.uniform(0, 0.1) * FS)
        while pos < n:
            ln = min(n - pos, int(0.5 * FS))
            tt = np.arange(ln) / FS
            w = rng.integers(0, 3)
            if w == 0:  # kick
                f = 45 + 120 * np.exp(-tt / 0.03)
                s = np.sin(np.cumsum(2 * np.pi * f / FS)) * np.exp(-tt / rng.uniform(0.08, 0.35))
            elif w == 1:  # snare
                s = (0.6 * np.sin(2 * np.pi * 190 * tt) + rng.standard_normal(ln)) * np.exp(-tt / rng.uniform(0.04, 0.15))
            else:  # hat
                s = np.diff(rng.standard_normal(ln), prepend=0) * np.exp(-tt / rng.uniform(0.01, 0.08))
            y[pos:pos + ln] += s * 10 ** (rng.uniform(-18, 0) / 20)
            pos += int(rng.choice([0.125, 0.25, 0.375, 0.5]) * FS * rng.uniform(0.8, 1.2))
    elif kind == 6:  # single transient then silence (release into silence)
        y = np.zeros(n)
        pos = int(rng.uniform(0, 0.3) * FS)
        ln = int(rng.uniform(0.01, 0.4) * FS)
        y[pos:pos + ln] = np.sin(2 * np.pi * rng.uniform(80, 3000) * t[:ln]) if rng.random() < 0.5 else rng.standard_normal(ln)
    else:  # amplitude-modulated tone (slow tremolo over a wide range)
        f = np.exp(rng.uniform(np.log(60), np.log(4000)))
        m = rng.uniform(0.5, 6)
        y = np.sin(2 * np.pi * f * t) * 10 ** (rng.uniform(10, 30) * (np.sin(2 * np.pi * m * t) - 1) / 40)
    r = np.sqrt(np.mean(y ** 2)) + 1e-12
    return y / r


def _within_range(y):
    """The clip with its peaks held to 4.0 (the network's input range ends near +12 dBFS), and
    its RMS level in dB."""
    pk = np.max(np.abs(y))
    if pk > 4.0:
        y = y * (4.0 / pk)
    return y, 20 * np.log10(np.sqrt(np.mean(y ** 2)) + 1e-12)


def _partials(rng, t, f_high, f_low=40.0):
    """One tone (70 %) or two to three, f_low ... f_high, the others 0-12 dB under the first."""
    y = np.zeros(len(t))
    for k in range(1 if rng.random() < 0.7 else int(rng.integers(2, 4))):
        f = np.exp(rng.uniform(np.log(f_low), np.log(f_high)))
        y += 10 ** (rng.uniform(-12, 0) / 20 if k else 0.0) * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.3))
    return y


def steady_clips(n_clips, clip_len, seed, level_range, band=None):
    """Steady tones at one level each, from rest: one to three partials (``band``, 40 Hz ... 10 kHz
    by default), no vibrato, no level step.  Program material holds few of them, and a network can
    learn the program well and still misjudge a held tone by a few dB (the static curve).

    Returns (clips float32 [n_clips, clip_len], rms levels in dB)."""
    f_low, f_high = band or (40.0, 10000.0)
    rng = np.random.default_rng(seed)
    t = np.arange(clip_len) / FS
    clips = np.zeros((n_clips, clip_len))
    levels = np.zeros(n_clips)
    for i in range(n_clips):
        y = _partials(rng, t, f_high, f_low)
        lev = rng.uniform(*level_range)
        y *= 10 ** (lev / 20) / (np.sqrt(np.mean(y ** 2)) + 1e-12)
        clips[i], levels[i] = _within_range(y)
    return clips.astype(np.float32), levels


def _quiet_then_loud(rng, t, level_range):
    """What the held-passage and hit-train clips share: a carrier of unit RMS (one to three
    partials, or band-limited noise), a loud level within 45 dB of the range's top, a quiet one
    12-40 dB under it, and where the loud part starts (0.15-0.4 s)."""
    if rng.random() < 0.75:
        y = _partials(rng, t, 8000)
    else:  # band-limited noise
        y = _onepole(rng.standard_normal(len(t)), np.exp(-2 * np.pi * rng.uniform(500, 8000) / FS))
    y /= np.sqrt(np.mean(y ** 2)) + 1e-12
    loud = rng.uniform(level_range[1] - 45.0, level_range[1])
    quiet = loud - rng.uniform(12.0, 40.0)
    return y, loud, quiet, int(rng.uniform(0.15, 0.4) * FS)


def held_clips(n_clips, clip_len, seed, level_range, passage=None):
    """A steady quiet tone or noise, a loud passage of 0.5-1.2 s, then the quiet level again for
    the rest of the clip (at least 0.6 s): the release after a held loud passage, which program
    clips of 2 s seldom hold (their level steps fall anywhere, most loud stretches are short).
    ``passage`` = (shortest, longest) draws the passage's length log-uniformly from that range
    instead: a release that depends on how long the level was high is only learned from passages
    of very different lengths side by side.

    Returns (clips float32 [n_clips, clip_len], rms levels in dB)."""
    rng = np.random.default_rng(seed)
    t = np.arange(clip_len) / FS
    clips = np.zeros((n_clips, clip_len))
    levels = np.zeros(n_clips)
    for i in range(n_clips):
        y, loud, quiet, a0 = _quiet_then_loud(rng, t, level_range)
        if passage is None:
            length = rng.uniform(0.5, 1.2)
        else:
            length = float(np.exp(rng.uniform(np.log(passage[0]), np.log(passage[1]))))
        a1 = min(a0 + int(length * FS), clip_len - int(0.6 * FS))
        env_db = np.full(clip_len, quiet)
        env_db[a0:a1] = loud
        env = _onepole(10 ** (env_db / 20), np.exp(-1 / (0.0005 * FS)))
        env[:a0] = 10 ** (quiet / 20)
        y = y * env
        clips[i], levels[i] = _within_range(y)
    return clips.astype(np.float32), levels


def burst_clips(n_clips, clip_len, seed, level_range):
    """A steady quiet tone or noise with a train of decaying hits on it (one every 80-400 ms for
    0.3-1.3 s, each falling back with a time constant of 15-100 ms), then the quiet level again
    for the rest of the clip (at least 0.6 s).  A program-dependent release keeps the gain down
    between the hits of a train, as it does after a held passage, and lets it rise quickly after
    a single short one: a network that has not learned which is which releases between drum hits.

    Returns (clips float32 [n_clips, clip_len], rms levels in dB)."""
    rng = np.random.default_rng(seed)
    t = np.arange(clip_len) / FS
    clips = np.zeros((n_clips, clip_len))
    levels = np.zeros(n_clips)
    for i in range(n_clips):
        y, loud, quiet, a0 = _quiet_then_loud(rng, t, level_range)
        a1 = min(a0 + int(rng.uniform(0.3, 1.3) * FS), clip_len - int(0.6 * FS))
        period = int(rng.uniform(0.08, 0.4) * FS)
        tau = rng.uniform(0.015, 0.1) * FS
        q, hit = 10 ** (quiet / 20), 10 ** (loud / 20)
        env = np.full(clip_len, q)
        for s in range(a0, a1, period):
            k = np.arange(clip_len - s)
            env[s:] = np.maximum(env[s:], q + (hit - q) * np.exp(-k / tau))
        env[a0:] = _onepole(env[a0:], np.exp(-1 / (0.0005 * FS)))
        clips[i], levels[i] = _within_range(y * env)
    return clips.astype(np.float32), levels


def make_clips(split, n_clips, clip_len, seed, level_range=(-72.0, 3.0)):
    """Clips at random RMS levels (dB re full scale), half of them with level steps.

    Returns (clips float32 [n_clips, clip_len], rms levels in dB)."""
    rng = np.random.default_rng(seed)
    recs = recordings(split)
    clips = np.zeros((n_clips, clip_len))
    levels = np.zeros(n_clips)
    for i in range(n_clips):
        if rng.random() < 0.45:
            y = synth_clip(rng, clip_len)
        else:
            a = recs[int(rng.integers(len(recs)))]
            if len(a) < clip_len:
                a = np.concatenate([a, np.zeros(clip_len - len(a) + 1, np.float32)])
            s = int(rng.integers(0, len(a) - clip_len + 1))
            y = a[s:s + clip_len].astype(np.float64)
            if rng.random() < 0.2:  # mix with a second source
                b = recs[int(rng.integers(len(recs)))]
                if len(b) >= clip_len:
                    s = int(rng.integers(0, len(b) - clip_len + 1))
                    y = y + b[s:s + clip_len] * 10 ** (rng.uniform(-12, 0) / 20)
        if rng.random() < 0.5:  # level steps (attack / release material)
            env_db = np.zeros(clip_len)
            for _ in range(rng.integers(1, 4)):
                p = int(rng.integers(int(0.05 * FS), clip_len))
                env_db[p:] += rng.uniform(-30, 30)
            env = _onepole(10 ** (env_db / 20), np.exp(-1 / (0.0005 * FS)))
            y = y * env
        r = np.sqrt(np.mean(y ** 2)) + 1e-12
        lev = rng.uniform(*level_range)
        y = y / r * 10 ** (lev / 20)
        clips[i], levels[i] = _within_range(y)
    return clips.astype(np.float32), levels
