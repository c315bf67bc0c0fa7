#!/usr/bin/env python3
"""Draws the alarm dialogs' bitmaps (bitmap/<id>.png): the check-box marks of the source tree, four
13 x 13 pictures on magenta (none, unchecked, partly checked, checked), the 16 x 16 pictures of the
alarm page's source grid on white, and the choice lists' ticked and empty boxes on white (1143).
Change the drawing here and run it again rather than editing the pictures."""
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


WHITE = (255, 255, 255)


def tick_boxes():
    """The choice lists' tick pictures, two 16 x 16 on white: 0 a ticked box, 1 an empty box."""
    w, h = 32, 16
    px = [WHITE] * (w * h)
    for index in (0, 1):
        x0 = index * 16
        for y in range(2, 14):
            for x in range(2, 14):
                edge = x in (2, 13) or y in (2, 13)
                px[y * w + x0 + x] = (64, 64, 64) if edge else (248, 248, 248)
        if index == 0:
            for x, y in TICK:
                px[(y + 2) * w + x0 + x + 1] = (0, 0, 0)
    png("1143", w, h, px)
YELLOW, DARK, RED, BLUE, GREY = (236, 190, 30), (60, 60, 60), (210, 40, 40), (50, 100, 190), (128, 128, 128)


class Picture:
    def __init__(self):
        self.px = [WHITE] * 256

    def dot(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y * 16 + x] = c

    def box(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def art(self, rows, x0, y0, palette):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch in palette:
                    self.dot(x0 + x, y0 + y, palette[ch])

    def save(self, ident):
        png(str(ident), 16, 16, self.px)


BELL = ["...##...", "..####..", ".######.", ".######.", ".######.", "########", "...##..."]
SCREEN = ["############", "#..........#", "#..........#", "#..........#", "#..........#", "#..........#",
          "############", ".....##.....", "...######..."]
MARKS = {"?": ["##.", "..#", ".#.", "...", ".#."], "!": ["#", "#", "#", ".", "#"]}


def bell(p, x, y):
    p.art(BELL, x, y, {"#": YELLOW})


def screen(p, x=2, y=2):
    p.art(SCREEN, x, y, {"#": DARK})
    p.box(x + 1, y + 1, x + 10, y + 5, (200, 225, 250))


def mark(p, ch, x, y, c=RED):
    p.art(MARKS[ch], x, y, {"#": c})


def camera(p, body, x=1, y=4):
    p.box(x, y, x + 9, y + 6, body)
    p.box(x + 10, y + 1, x + 13, y + 5, body)
    p.box(x + 2, y + 2, x + 4, y + 4, (232, 232, 232))


def grid_pictures():
    p = Picture(); bell(p, 4, 4); p.save(1168)                      # bell
    p = Picture(); bell(p, 1, 3); p.art(["#...", "##..", "###.", "####", "###.", "##..", "#..."], 11, 5,
                                        {"#": RED}); p.save(1169)  # bell with an arrow
    p = Picture(); camera(p, BLUE, 0, 7); bell(p, 8, 0); p.save(1151)  # camera with a bell
    p = Picture(); screen(p); p.box(6, 4, 7, 5, RED); p.save(1152)  # screen with a red dot
    p = Picture(); screen(p); mark(p, "?", 6, 3, BLUE); p.save(1154)  # screen with a question mark
    p = Picture()                                                   # walking figure
    p.art(["..##..", "..##..", ".####.", "#.##.#", "..##..", ".#..#.", ".#...#", "#....#"], 5, 3,
          {"#": DARK}); p.save(1155)
    p = Picture(); screen(p); p.art([".#.#.#", ".#.#.#", "######", "######", ".####."], 5, 7,
                                    {"#": (230, 170, 130)}); p.save(1156)  # hand over a screen
    p = Picture()                                                   # warning triangle with a bell
    for y in range(14):
        p.box(7 - y // 2, y + 1, 8 + y // 2, y + 1, (240, 200, 0))
    p.art(BELL[1:6], 4, 7, {"#": DARK}); p.save(1158)
    p = Picture(); p.box(2, 6, 13, 9, RED); p.save(1159)            # red bar
    p = Picture(); p.box(1, 3, 11, 12, GREY); p.box(3, 4, 9, 7, WHITE)  # disk with a pencil
    for k in range(6):
        p.dot(9 + k, 12 - k, (200, 120, 20)); p.dot(10 + k, 12 - k, (200, 120, 20))
    p.save(1161)
    p = Picture()                                                   # globe with "!"
    for y in range(12):
        for x in range(12):
            if (x - 5.5) ** 2 + (y - 5.5) ** 2 <= 36:
                p.dot(x + 1, y + 2, BLUE if (x + y) % 5 else (60, 160, 80))
    mark(p, "!", 14, 1); p.save(1162)
    p = Picture(); p.box(4, 1, 7, 8, DARK); p.box(2, 9, 9, 9, DARK); p.box(5, 10, 6, 13, DARK)  # microphone
    p.box(3, 14, 8, 14, DARK); mark(p, "!", 13, 2); p.save(1163)
    p = Picture(); screen(p); mark(p, "!", 7, 3); p.save(1164)      # screen with "!"
    p = Picture()                                                   # orange check mark
    for k, (x, y) in enumerate([(2, 8), (3, 9), (4, 10), (5, 11), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6),
                                (11, 5), (12, 4), (13, 3)]):
        p.box(x, y - 1, x, y, (240, 140, 20))
    p.save(1171)


if __name__ == "__main__":
    check_marks()
    grid_pictures()
    tick_boxes()
