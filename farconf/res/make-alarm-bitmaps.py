#!/usr/bin/env python3
"""Draws the alarm dialogs' bitmaps (bitmap/<id>.png): the check-box marks of the source tree, four
13 x 13 pictures on magenta (none, unchecked, partly checked, checked). Change the drawing here and
run it again rather than editing the pictures."""
import os, struct, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)


def png(name, w, h, px):
    raw = b"".join(b"\0" + bytes(c for p in px[y * w:(y + 1) * w] for c in p) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(os.path.join(HERE, "bitmap", name + ".png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


TICK = [(3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4), (3, 7), (4, 8), (5, 9), (6, 8), (7, 7),
        (8, 6), (9, 5)]


def check_marks():
    w, h = 52, 13
    px = [MAGENTA] * (w * h)
    for state in (1, 2, 3):
        x0 = state * 13
        for y in range(h):
            for x in range(13):
                edge = x in (0, 12) or y in (0, 12)
                px[y * w + x0 + x] = (64, 64, 64) if edge else (255, 255, 255)
        if state == 2:
            for y in range(3, 10):
                for x in range(3, 10):
                    px[y * w + x0 + x] = (160, 160, 160)
        if state == 3:
            for x, y in TICK:
                px[y * w + x0 + x] = (0, 0, 0)
    png("1165", w, h, px)


if __name__ == "__main__":
    check_marks()
