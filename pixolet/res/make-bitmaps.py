#!/usr/bin/env python3
"""Draws the picture viewer's bitmaps (bitmap/<id>.png): the skinned caption and its buttons, the
picture buttons in their normal, hover and disabled looks, the button bar, the scroll-bar skin and
the message box's buttons and icons. Change the tables here and run it again rather than editing
the pictures."""
import os, struct, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = (255, 255, 0)  # COLORREF 0x00FFFF: transparent in the picture buttons


def png(path, w, h, px):
    raw = b"".join(b"\0" + bytes(c for p in px[y * w:(y + 1) * w] for c in p) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas(w, h, c):
    return [c] * (w * h)


def rect(px, w, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            px[y * w + x] = c


def glyph(px, w, art, ox, oy, scale, c):
    for j, row in enumerate(art):
        for i, ch in enumerate(row):
            if ch == "#":
                rect(px, w, ox + i * scale, oy + j * scale, ox + (i + 1) * scale, oy + (j + 1) * scale, c)


GLYPHS = {
    "prev": ["...#...", "..##...", ".######", "#######", ".######", "..##...", "...#..."],
    "next": ["...#...", "...##..", "######.", "#######", "######.", "...##..", "...#..."],
    "zin": [".#####.", "#.....#", "#..#..#", "#.###.#", "#..#..#", "#.....#", ".######"],
    "zout": [".#####.", "#.....#", "#.....#", "#.###.#", "#.....#", "#.....#", ".######"],
    "cw": ["..####.", ".#....#", "#....##", "#...###", "#......", ".#.....", "..####."],
    "ccw": [".####..", "#....#.", "##....#", "###...#", "......#", ".....#.", ".####.."],
    "mirror": ["...#...", ".#.#.#.", "##.#.##", "##.#.##", "##.#.##", ".#.#.#.", "...#..."],
    "flip": [".#####.", "..###..", "...#...", "#######", "...#...", "..###..", ".#####."],
    "light": ["#..#..#", ".#.#.#.", "..###..", "#######", "..###..", ".#.#.#.", "#..#..#"],
    "dark": ["..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."],
    "cplus": ["###....", "###.#..", "###.#..", "###.###", "#...#..", "#...#..", "###...."],
    "cminus": ["###....", "###....", "###....", "###.###", "#......", "#......", "###...."],
    "sharp": ["...#...", "..###..", "..###..", ".#####.", ".#####.", "#######", "#######"],
    "soft": [".......", "..###..", ".#####.", "#######", "#######", ".#####.", "..###.."],
    "delete": ["#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"],
    "print": ["..###..", "..#.#..", "#######", "#.....#", "#.###.#", "#######", "..###.."],
    "save": ["#######", "#.###.#", "#.###.#", "#.....#", "#.###.#", "#.#.#.#", "#######"],
}
# id: (glyph, disabled, hover, normal, width, height)
BUTTONS = [
    ("prev", 192, 193, 167, 34, 33), ("next", 194, 195, 168, 34, 33), ("zin", 206, 207, 169, 34, 33),
    ("zout", 208, 181, 170, 34, 33), ("cw", 200, 201, 178, 34, 33), ("ccw", 202, 203, 179, 34, 33),
    ("mirror", 182, 183, 171, 34, 33), ("flip", 204, 205, 180, 34, 33), ("light", 184, 185, 172, 34, 33),
    ("dark", 186, 187, 173, 34, 33), ("cplus", 188, 189, 174, 34, 33), ("cminus", 190, 191, 175, 34, 33),
    ("sharp", 196, 197, 176, 34, 33), ("soft", 198, 199, 177, 34, 33), ("delete", 217, 218, 216, 33, 32),
    ("print", 220, 221, 219, 34, 33), ("save", 223, 215, 222, 33, 33),
]
LOOKS = {"normal": ((70, 68, 66), (220, 220, 220)), "hover": ((98, 96, 94), (255, 255, 255)),
         "disabled": ((56, 55, 54), (110, 108, 106))}


def button(path, name, w, h, look):
    face, ink = LOOKS[look]
    px = canvas(w, h, KEY)
    rect(px, w, 2, 2, w - 2, h - 2, face)
    rect(px, w, 3, 1, w - 3, 2, face)
    rect(px, w, 3, h - 2, w - 3, h - 1, face)
    glyph(px, w, GLYPHS[name], (w - 21) // 2, (h - 21) // 2, 3, ink)
    png(path, w, h, px)


def caption_piece(path, w, h, top, bottom):
    px = []
    for y in range(h):
        t = y / max(1, h - 1)
        px += [tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))] * w
    png(path, w, h, px)


def caption_button(path, name, hover):
    w, h = 21, 19
    top, bottom = ((86, 84, 82), (40, 39, 38)) if not hover else ((128, 124, 120), (70, 68, 66))
    px = []
    for y in range(h):
        t = y / (h - 1)
        px += [tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))] * w
    art = {"close": ["#...#", ".#.#.", "..#..", ".#.#.", "#...#"], "max": ["#####", "#####", "#...#", "#...#", "#####"],
           "restore": [".####", ".#..#", "####.", "#..#.", "####."], "min": [".....", ".....", ".....", ".....", "#####"],
           }[name]
    glyph(px, w, art, 6, 5, 2, (255, 255, 255) if hover else (215, 215, 215))
    png(path, w, h, px)


def main():
    out = os.path.join(HERE, "bitmap")
    os.makedirs(out, exist_ok=True)
    p = lambda i: os.path.join(out, "%d.png" % i)
    for name, dis, hov, nor, w, h in BUTTONS:
        button(p(dis), name, w, h, "disabled")
        button(p(hov), name, w, h, "hover")
        button(p(nor), name, w, h, "normal")
    top, bottom = (72, 70, 68), (30, 29, 28)
    caption_piece(p(164), 4, 22, top, bottom)
    caption_piece(p(165), 8, 22, top, bottom)
    caption_piece(p(151), 4, 22, top, bottom)
    caption_button(p(152), "close", False)
    caption_button(p(153), "close", True)
    caption_button(p(157), "max", False)
    caption_button(p(159), "max", True)
    caption_button(p(158), "max", False)
    caption_button(p(154), "restore", False)
    caption_button(p(156), "restore", True)
    caption_button(p(155), "restore", False)
    caption_button(p(160), "min", False)
    caption_button(p(162), "min", True)
    caption_button(p(161), "min", False)
    # Button bar background: 65 rows drawn, a dark gradient.
    caption_piece(p(166), 16, 85, (64, 62, 60), (36, 35, 34))
    # Scroll-bar skin: 9 x 3 tiles of 17 pixels.
    px = canvas(17 * 9, 17 * 3, (120, 118, 116))
    for t in range(9):
        for r in range(3):
            shade = (150 + 10 * r, 148 + 10 * r, 146 + 10 * r) if t % 3 == 1 else (96 + 8 * r, 94 + 8 * r, 92 + 8 * r)
            rect(px, 17 * 9, t * 17 + 1, r * 17 + 1, t * 17 + 16, r * 17 + 16, shade)
    png(p(150), 17 * 9, 17 * 3, px)
    # Message box buttons (normal 149, hover 148) and icons 211..214.
    for i, look in ((149, "normal"), (148, "hover")):
        face, _ = LOOKS[look]
        px = canvas(60, 22, KEY)
        rect(px, 60, 1, 1, 59, 21, face)
        png(p(i), 60, 22, px)
    icons = {211: ((230, 180, 30), ["..#..", "..#..", "..#..", ".....", "..#.."]),
             212: ((200, 40, 40), ["#...#", ".#.#.", "..#..", ".#.#.", "#...#"]),
             213: ((40, 90, 200), [".###.", "#...#", "..##.", ".....", "..#.."]),
             214: ((40, 120, 200), ["..#..", ".....", "..#..", "..#..", "..#.."])}
    for i, (colour, art) in icons.items():
        px = canvas(32, 32, (192, 192, 192))
        for y in range(32):
            for x in range(32):
                if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 15 ** 2:
                    px[y * 32 + x] = colour
        glyph(px, 32, art, 6, 6, 4, (255, 255, 255))
        png(p(i), 32, 32, px)


main()
