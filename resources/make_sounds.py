#!/usr/bin/env python3
"""Writes Reminder.wav, the reminder's default sound: a soft two-note chime (about 1.2 s,
22050 Hz mono 16-bit), made for this program. Standard library only; writes beside itself."""
import math
import os
import struct
import wave

RATE = 22050


def note(freq, start, length, total):
    out = [0.0] * total
    for i in range(int(length * RATE)):
        t = i / RATE
        env = math.exp(-4.0 * t) * min(1.0, t * 200)
        s = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(2 * math.pi * 2 * freq * t)
        j = int(start * RATE) + i
        if j < total:
            out[j] += 0.35 * env * s
    return out


def main():
    total = int(1.2 * RATE)
    a = note(880.0, 0.0, 1.2, total)
    b = note(659.25, 0.35, 0.85, total)
    samples = [max(-1.0, min(1.0, x + y)) for x, y in zip(a, b)]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Reminder.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32000)) for s in samples))


if __name__ == "__main__":
    main()
