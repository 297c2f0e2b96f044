"""Short synthesised effects, a looping tune and a looping rub, encoded to MP3 with lame."""
import math
import os
import random
import struct
import subprocess
import tempfile
import wave

RATE = 44100


def _env(i, n, attack=0.005, release=0.05):
    t = i / float(RATE)
    total = n / float(RATE)
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (total - t) / release) if release > 0 else 1.0
    return max(0.0, min(a, r))


def tone(dur, f0, f1=None, shape="sine", vol=0.6, attack=0.005, release=0.05, decay=0.0):
    """A tone gliding from f0 to f1 (exponentially), with optional exponential decay."""
    n = int(dur * RATE)
    f1 = f0 if f1 is None else f1
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / float(n)
        f = f0 * (f1 / f0) ** t
        phase += 2 * math.pi * f / RATE
        if shape == "sine":
            s = math.sin(phase)
        elif shape == "tri":
            s = 2.0 / math.pi * math.asin(math.sin(phase))
        else:  # soft square
            s = math.tanh(3 * math.sin(phase))
        g = _env(i, n, attack, release) * (math.exp(-decay * i / RATE) if decay else 1.0)
        out[i] = s * vol * g
    return out


def noise(dur, vol, seed, lowpass=0.2, attack=0.01, release=0.05, decay=0.0):
    rng = random.Random(seed)
    n = int(dur * RATE)
    out = [0.0] * n
    y = 0.0
    for i in range(n):
        y += lowpass * (rng.uniform(-1, 1) - y)
        g = _env(i, n, attack, release) * (math.exp(-decay * i / RATE) if decay else 1.0)
        out[i] = y * vol * g / max(lowpass, 0.05) ** 0.5
    return out


def mixin(dst, src, at=0.0, gain=1.0):
    start = int(at * RATE)
    need = start + len(src)
    if need > len(dst):
        dst.extend([0.0] * (need - len(dst)))
    for i, s in enumerate(src):
        dst[start + i] += s * gain
    return dst


def note(name_octave):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    n = names[name_octave[0]]
    rest = name_octave[1:]
    if rest.startswith("#"):
        n += 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((n + (octave - 4) * 12) / 12.0)


def music(dur):
    # Four bars at 100 bpm in C major: a bouncy melody over bass and chord plucks. The length
    # is a whole number of beats so the loop closes on the beat.
    beat = 60.0 / 100
    out = [0.0] * int(dur * RATE)
    chords = [("C3", "E4", "G4"), ("A2", "C4", "E4"), ("F2", "A3", "C4"), ("G2", "B3", "D4")]
    melody = ["E5", "G5", "A5", "G5", "E5", "D5", "C5", "D5",
              "E5", "E5", "D5", "C5", "A4", "C5", "D5", "E5",
              "F5", "A5", "G5", "F5", "E5", "C5", "D5", "E5",
              "D5", "B4", "G4", "B4", "D5", "C5", "B4", "G4"]
    bars = int(round(dur / (4 * beat)))
    for b in range(bars):
        bass, c1, c2 = chords[b % 4]
        t0 = b * 4 * beat
        for k in range(4):
            mixin(out, tone(beat * 0.9, note(bass), shape="tri", vol=0.22, release=0.1, decay=2.0), t0 + k * beat)
            if k % 2 == 1:
                for cn in (c1, c2):
                    mixin(out, tone(beat * 0.5, note(cn), shape="sine", vol=0.10, decay=5.0), t0 + k * beat)
        for k in range(8):
            m = melody[(b * 8 + k) % len(melody)]
            mixin(out, tone(beat * 0.45, note(m), shape="sine", vol=0.20, release=0.06, decay=3.0), t0 + k * beat / 2)
    n = int(dur * RATE)
    # Notes that ring past the end wrap to the start, so the loop has no click.
    tail = out[n:]
    out = out[:n]
    for i, s in enumerate(tail):
        out[i % n] += s
    return out


def rubbing(dur):
    # Filtered noise with a slow swish; the loop is made seamless by cross-fading its ends.
    n = int(dur * RATE)
    extra = int(0.2 * RATE)
    base = noise(dur + 0.25, 0.5, 7, lowpass=0.08, attack=0, release=0)
    out = []
    for i in range(n + extra):
        swish = 0.6 + 0.4 * math.sin(2 * math.pi * 4 * i / float(n))  # four swishes per loop
        out.append(base[i] * swish)
    loop = out[:n]
    for i in range(extra):
        t = i / float(extra)
        loop[i] = loop[i] * t + out[n + i] * (1 - t)
    return loop


def effect(kind, dur):
    if kind == "tap":
        return tone(dur, 1400, 900, "sine", 0.6, 0.001, 0.04, decay=30)
    if kind == "click":
        return tone(dur, 2000, 1500, "tri", 0.5, 0.001, 0.03, decay=40)
    if kind == "next_click":
        out = tone(0.08, 880, 880, "sine", 0.5, 0.002, 0.02)
        return mixin(out, tone(dur - 0.08, 1320, 1320, "sine", 0.5, 0.002, 0.05, decay=10), 0.08)
    if kind == "side_click":
        return tone(dur, 700, 1400, "tri", 0.5, 0.002, 0.05, decay=15)
    if kind == "pop":
        out = tone(dur, 300, 1400, "sine", 0.8, 0.001, 0.06, decay=12)
        return mixin(out, noise(0.05, 0.5, 3, 0.6, 0.001, 0.02), 0.0)
    if kind == "ouch":
        return tone(dur, 620, 330, "square", 0.35, 0.01, 0.12)
    if kind == "spray":
        return noise(dur, 0.55, 11, 0.5, 0.02, 0.25, decay=2.5)
    if kind == "jingle":
        out = [0.0] * int(dur * RATE)
        for k, nn in enumerate(("C5", "E5", "G5", "C6")):
            mixin(out, tone(0.45, note(nn), None, "sine", 0.32, 0.003, 0.2, decay=4), k * 0.11)
        return out
    if kind == "whoosh_up":
        return mixin(noise(dur, 0.35, 5, 0.15, 0.05, 0.15), tone(dur, 300, 900, "sine", 0.25, 0.03, 0.12))
    if kind == "whoosh_down":
        return mixin(noise(dur, 0.35, 6, 0.15, 0.05, 0.15), tone(dur, 900, 300, "sine", 0.25, 0.03, 0.12))
    if kind == "cheer":
        out = noise(dur, 0.35, 9, 0.35, 0.2, 0.8)
        for k in range(10):
            nn = ("C5", "E5", "G5", "C6", "G5")[k % 5]
            mixin(out, tone(0.3, note(nn), None, "sine", 0.18, 0.003, 0.15, decay=5), 0.1 + k * 0.2)
        return out
    raise ValueError("unknown sound %r" % kind)


def samples_for(kind, dur):
    if kind == "music":
        return music(dur)
    if kind == "rubbing":
        return rubbing(dur)
    s = effect(kind, dur)
    n = int(dur * RATE)
    return (s + [0.0] * n)[:n]


def write_mp3(path, kind, dur):
    data = samples_for(kind, dur)
    peak = max(1e-9, max(abs(s) for s in data))
    gain = min(1.0, 0.89 / peak)
    pcm = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s * gain)) * 32767)) for s in data)
    fd, wav_path = tempfile.mkstemp(suffix=".wav", dir=os.path.dirname(path))
    os.close(fd)
    try:
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm)
        # Constant bit rate, no ID3 tag, no replay-gain scan: the same bytes every build.
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", "96", "-m", "m", "--resample", "44.1",
                        wav_path, path], check=True)
    finally:
        os.unlink(wav_path)
