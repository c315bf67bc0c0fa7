#!/usr/bin/env python3
"""Draws the remote configuration library's bitmaps (bitmap/<id>.png): the skinned caption strip and
close button, the page buttons' numbered badges and the message box pictures. Change the tables here
and run it again rather than editing the pictures."""
import os, struct, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)


def png(name, w, h, px):
    raw = b"".join(b"\0" + bytes(c for p in px[y * w:(y + 1) * w] for c in p) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    os.makedirs(os.path.join(HERE, "bitmap"), exist_ok=True)
    with open(os.path.join(HERE, "bitmap", name + ".png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


DIGITS = {
    "1": [".#.", "##.", ".#.", ".#.", "###"], "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."], "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "##.", "..#", "##."], "6": [".##", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."], "i": [".#.", "...", ".#.", ".#.", ".#."],
    "?": ["##.", "..#", ".#.", "...", ".#."], "!": [".#.", ".#.", ".#.", "...", ".#."],
}


def glyph(px, w, art, ox, oy, scale, c):
    for j, row in enumerate(art):
        for i, ch in enumerate(row):
            if ch == "#":
                for y in range(oy + j * scale, oy + (j + 1) * scale):
                    for x in range(ox + i * scale, ox + (i + 1) * scale):
                        px[y * w + x] = c


# Caption strip 1368: 5 x 30, every column the same.
strip = []
for y in range(30):
    c = (86, 93, 103) if y == 0 else (83, 84, 86) if y == 29 else mix((46, 53, 63), (0, 1, 3), (y - 1) / 27)
    strip += [c] * 5
png("1368", 5, 30, strip)

# Close button: 21 x 21, rim, shaded face, a diagonal cross in rows 6..14.
for name, top, bottom, cross in (("1367", (74, 81, 88), (36, 41, 45), (221, 68, 16)),
                                 ("1361", (83, 90, 97), (41, 46, 50), (248, 84, 10)),
                                 ("1365", (42, 49, 57), (42, 49, 57), (248, 84, 10))):
    px = []
    for y in range(21):
        for x in range(21):
            if x in (0, 20) or y in (0, 20):
                px.append((8, 8, 10))
            else:
                px.append(mix(top, bottom, y / 20))
    for k in range(9):
        for d in (0, 1):
            px[(6 + k) * 21 + 6 + k + d] = cross
            px[(6 + k) * 21 + 14 - k + d] = cross
    png(name, 21, 21, px)

# Page badges, 22 x 22: a disc with the page number, grey (normal) or blue (selected).
NORMAL = [1130, 1132, 1134, 1136, 1138, 1351, 1353]
SELECTED = [1131, 1133, 1135, 1137, 1129, 1352, 1354]
for number, (normal, selected) in enumerate(zip(NORMAL, SELECTED), start=1):
    for ident, disc in ((normal, (128, 128, 132)), (selected, (40, 96, 200))):
        px = []
        for y in range(22):
            for x in range(22):
                d = (x - 10.5) ** 2 + (y - 10.5) ** 2
                px.append(disc if d <= 100 else MAGENTA)
        glyph(px, 22, DIGITS[str(number)], 8, 6, 2, (255, 255, 255))
        png(str(ident), 22, 22, px)

# Message box pictures, 33 x 34: stop, information, question, warning.
for ident, shape, back, sign, mark in ((1383, "disc", (200, 30, 30), "x", (255, 255, 255)),
                                       (1384, "bubble", (250, 250, 250), "i", (30, 80, 200)),
                                       (1385, "bubble", (250, 250, 250), "?", (30, 80, 200)),
                                       (1386, "triangle", (250, 210, 30), "!", (0, 0, 0))):
    px = []
    for y in range(34):
        for x in range(33):
            if shape == "triangle":
                inside = y >= 3 and abs(x - 16) <= (y - 3) / 2 and y <= 31
            else:
                inside = (x - 16) ** 2 + (y - 16) ** 2 <= 225
            px.append(back if inside else (185, 185, 187))
    if sign == "x":
        for k in range(13):
            for d in (0, 1, 2):
                px[(10 + k) * 33 + 10 + k + d] = mark
                px[(10 + k) * 33 + 22 - k + d] = mark
    else:
        glyph(px, 33, DIGITS[sign], 11, 9 if shape != "triangle" else 12, 3, mark)
    png(str(ident), 33, 34, px)

# The area editor's sensitivity slider, 180 x 12 channel (a sunken groove on magenta) and 10 x 18
# thumb (a raised grey block on the dialog's grey).
px = []
for y in range(12):
    for x in range(180):
        if 4 <= y <= 7 and 2 <= x <= 177:
            px.append((90, 90, 94) if y == 4 else (250, 250, 250) if y == 7 else (150, 150, 156))
        else:
            px.append(MAGENTA)
png("1037", 180, 12, px)
px = []
for y in range(18):
    for x in range(10):
        edge = x == 0 or y == 0
        shade = x == 9 or y == 17
        px.append((255, 255, 255) if edge else (64, 64, 64) if shade else (200, 200, 204))
png("1038", 10, 18, px)

# Camera list pictures, 16 x 16 on the list mask colour: 1170 a camera, 1380 the same with a green
# light, 1381 a grey camera struck through (disabled); 1147 a document above a camera (record rows,
# on white).
LIST_MASK = (205, 205, 207)


def camera(back, body, lens, light=None, strike=None, doc=False):
    px = [back] * 256
    top = 7 if doc else 5
    for y in range(top, top + 7):
        for x in range(1, 11):
            px[y * 16 + x] = body
        for x in range(11, 15):
            if top + 1 <= y <= top + 5:
                px[y * 16 + x] = body
    for y in range(top + 2, top + 5):
        for x in range(3, 6):
            px[y * 16 + x] = lens
    if light:
        px[(top + 1) * 16 + 9] = light
    if doc:
        for y in range(0, 6):
            for x in range(4, 12):
                px[y * 16 + x] = (250, 250, 250) if 0 < x - 4 < 7 and y > 0 else (90, 90, 90)
        for y in (2, 4):
            for x in range(6, 10):
                px[y * 16 + x] = (90, 90, 90)
    if strike:
        for k in range(12):
            for d in (0, 1):
                px[(2 + k) * 16 + 2 + k + d if 2 + k + d < 16 else 0] = strike
    return px


png("1170", 16, 16, camera(LIST_MASK, (60, 90, 130), (232, 232, 232)))
png("1380", 16, 16, camera(LIST_MASK, (60, 90, 130), (232, 232, 232), light=(40, 200, 40)))
png("1381", 16, 16, camera(LIST_MASK, (128, 128, 128), (200, 200, 200), strike=(200, 30, 30)))
png("1147", 16, 16, camera((255, 255, 255), (40, 90, 200), (232, 232, 232), doc=True))

# List header strips, 2 x 21 each (the editable list's header): 1003 the caption band, 1004 the first
# item's left edge, 1005 every item's right edge; a blue-grey band in a few steps of shade.
HEADER_TOP, HEADER_BOTTOM = (108, 122, 148), (60, 70, 88)
HEADER_LIGHT, HEADER_DARK = (138, 152, 176), (30, 36, 48)


def header_strip(edge):
    px = []
    for y in range(21):
        for x in range(2):
            c = mix(HEADER_TOP, HEADER_BOTTOM, (y // 4) / 5)
            if edge == "right" and 2 <= y < 19:
                c = HEADER_DARK if x == 0 else HEADER_LIGHT
            elif edge == "first" and x == 0:
                c = HEADER_LIGHT
            px.append(c)
    return px


png("1003", 2, 21, header_strip(None))
png("1004", 2, 21, header_strip("first"))
png("1005", 2, 21, header_strip("right"))
