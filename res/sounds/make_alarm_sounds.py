"""Writes the station's four built-in alarm sounds, SOUND1.WAV to SOUND4.WAV, into a folder.

Each is a short 16-bit mono PCM tone pattern that tells the alarm kinds apart by ear:
1 motion (two rising beeps), 2 video loss (a low long tone), 3 alarm input (fast triple beep),
4 system (a falling sweep)."""
import math
import os
import struct
import sys
import wave

RATE = 16000


def tone(freq, seconds, volume=0.5):
    n = int(RATE * seconds)
    fade = min(n // 10, 160)
    out = []
    for i in range(n):
        gain = min(1.0, i / fade if fade else 1.0, (n - i) / fade if fade else 1.0)
        out.append(volume * gain * math.sin(2 * math.pi * freq * i / RATE))
    return out


def sweep(f0, f1, seconds, volume=0.5):
    n = int(RATE * seconds)
    phase, out = 0.0, []
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        out.append(volume * math.sin(phase) * min(1.0, (n - i) / 160))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


SOUNDS = {
    1: tone(880, 0.15) + silence(0.1) + tone(1320, 0.15) + silence(0.3),
    2: tone(440, 0.8) + silence(0.2),
    3: (tone(1000, 0.08) + silence(0.06)) * 3 + silence(0.4),
    4: sweep(1200, 500, 0.6) + silence(0.3),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for number, samples in SOUNDS.items():
        path = os.path.join(folder, "SOUND%d.WAV" % number)
        with wave.open(path + ".tmp", "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
