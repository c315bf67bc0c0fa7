#!/usr/bin/env python3
"""Draws the program's skin pictures into res/bitmap/<id>.png.

The pictures are generated, never edited by hand: a change of a colour or a size is one edit in the
tables below, then `res/skins/make-skins.py` writes the files again (the output is byte-for-byte the
same on every run). Only the standard library is used.
"""
import math
import os
import struct
import sys
import zlib

# ---- palette (0xRRGGBB) ----
CAPTION_TOP = 0x4A4643
CAPTION_BOTTOM = 0x1C1A19
CAPTION_EDGE = 0x6E6863
BUTTON_FACE = 0x2A2725
BUTTON_HOVER = 0x4E6A8C
CLOSE_HOVER = 0xB03A2E
GLYPH = 0xE6E6E6
GLYPH_DISABLED = 0x6A6664
TAB_NORMAL_TOP = 0x5A5654
TAB_NORMAL_BOTTOM = 0x3A3634
TAB_LIT_TOP = 0x6C87A8
TAB_LIT_BOTTOM = 0x2E4660
TAB_EDGE = 0x161413
TAB_ICON = 0xD8D4CC
TAB_BACK = 0x424448  # the tab row's strip (0x484442 as a Windows colour value)
KEY = 0xFF00FF  # transparent colour of the slider pictures
GROOVE = 0x1E1C1B
GROOVE_EDGE = 0x5A5654
GROOVE_ACTIVE = 0x3F7FBF
THUMB_FACE = 0xC8C4BC
THUMB_ACTIVE = 0xF0C040
THUMB_EDGE = 0x2A2725

# ---- sizes ----
CAPTION_CAP = (6, 30)
CAPTION_MIDDLE = (4, 30)
BUTTON = (28, 21)
TAB = (127, 40)
SLIDER = (160, 14)  # horizontal channel; the vertical one is turned
THUMB = (12, 20)


def rgb(value):
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


def mix(a, b, t):
    ca, cb = rgb(a), rgb(b)
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(ca, cb))


class Picture:
    def __init__(self, width, height, fill=0):
        self.width, self.height = width, height
        self.pixels = [[rgb(fill)] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour if isinstance(colour, tuple) else rgb(colour)

    def rect(self, left, top, right, bottom, colour):
        for y in range(top, bottom):
            for x in range(left, right):
                self.put(x, y, colour)

    def gradient(self, top_colour, bottom_colour, left=0, top=0, right=None, bottom=None):
        right = self.width if right is None else right
        bottom = self.height if bottom is None else bottom
        span = max(1, bottom - top - 1)
        for y in range(top, bottom):
            self.rect(left, y, right, y + 1, mix(top_colour, bottom_colour, (y - top) / span))

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def png(self, key=None):
        """RGB, or RGBA with the pixels of the key colour transparent."""
        if key is None:
            raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.pixels)
        else:
            k = rgb(key)
            raw = b"".join(b"\x00" + bytes(c for p in row for c in p + ((0,) if p == k else (255,)))
                           for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2 if key is None else 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


# ---- caption ----
def caption_piece(size, edge):
    p = Picture(*size)
    p.gradient(CAPTION_TOP, CAPTION_BOTTOM)
    p.rect(0, 0, size[0], 1, CAPTION_EDGE)
    if edge == "left":
        p.rect(0, 0, 1, size[1], CAPTION_EDGE)
    elif edge == "right":
        p.rect(size[0] - 1, 0, size[0], size[1], CAPTION_EDGE)
    return p


# ---- caption buttons: glyphs drawn in a 28 x 21 face ----
def glyph_close(p, c):
    for d in (0, 1):
        p.line(9 + d, 6, 17 + d, 14, c)
        p.line(17 + d, 6, 9 + d, 14, c)


def glyph_maximise(p, c):
    p.rect(9, 5, 19, 7, c)
    p.rect(9, 5, 10, 15, c)
    p.rect(18, 5, 19, 15, c)
    p.rect(9, 14, 19, 15, c)


def glyph_restore(p, c):
    p.rect(12, 4, 20, 5, c)
    p.rect(19, 4, 20, 11, c)
    p.rect(8, 8, 16, 10, c)
    p.rect(8, 8, 9, 16, c)
    p.rect(15, 8, 16, 16, c)
    p.rect(8, 15, 16, 16, c)


def glyph_minimise(p, c):
    p.rect(9, 13, 19, 15, c)


def button(glyph, state, hover_face=BUTTON_HOVER):
    p = Picture(*BUTTON, BUTTON_FACE)
    if state == "hover":
        p.gradient(hover_face, BUTTON_FACE, 1, 1, BUTTON[0] - 1, BUTTON[1] - 1)
    p.rect(0, BUTTON[1] - 1, BUTTON[0], BUTTON[1], CAPTION_EDGE)
    glyph(p, GLYPH_DISABLED if state == "disabled" else GLYPH)
    return p


# ---- tab faces: a bevelled face with a frame-type icon in the left 45 pixels ----
def icon_console(p, c):  # four panes
    for x, y in ((14, 11), (24, 11), (14, 21), (24, 21)):
        p.rect(x, y, x + 8, y + 8, c)


def icon_second(p, c):  # one large pane and two small ones
    p.rect(12, 11, 26, 29, c)
    p.rect(28, 11, 34, 18, c)
    p.rect(28, 22, 34, 29, c)


def icon_playback(p, c):  # play triangle
    for i in range(14):
        p.rect(16 + i, 12 + i // 2, 17 + i, 28 - i // 2, c)


def icon_emap(p, c):  # map pin
    for dy in range(-6, 7):
        for dx in range(-6, 7):
            if dx * dx + dy * dy <= 36:
                p.put(23 + dx, 16 + dy, c)
    for i in range(9):
        p.rect(23 - (8 - i) // 2, 21 + i, 24 + (8 - i) // 2, 22 + i, c)
    p.rect(21, 14, 26, 19, mix(TAB_NORMAL_TOP, TAB_NORMAL_BOTTOM, 0.3))


def icon_config(p, c):  # gear
    for dy in range(-9, 10):
        for dx in range(-9, 10):
            d = dx * dx + dy * dy
            if d <= 36 or (d <= 81 and (abs(dx) <= 1 or abs(dy) <= 1 or abs(abs(dx) - abs(dy)) <= 1)):
                p.put(23 + dx, 20 + dy, c)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            p.put(23 + dx, 20 + dy, TAB_EDGE)


def icon_tvwall(p, c):  # three by two screens
    for row in range(2):
        for col in range(3):
            p.rect(11 + col * 8, 12 + row * 9, 17 + col * 8, 19 + row * 9, c)


def tab_face(icon, lit):
    p = Picture(*TAB, TAB_BACK)
    top, bottom = (TAB_LIT_TOP, TAB_LIT_BOTTOM) if lit else (TAB_NORMAL_TOP, TAB_NORMAL_BOTTOM)
    p.gradient(top, bottom, 2, 2, TAB[0] - 2, TAB[1])
    p.rect(2, 2, TAB[0] - 2, 3, mix(top, 0xFFFFFF, 0.35))  # light top edge
    p.rect(1, 3, 2, TAB[1], TAB_EDGE)
    p.rect(TAB[0] - 2, 3, TAB[0] - 1, TAB[1], TAB_EDGE)
    p.rect(3, 1, TAB[0] - 3, 2, TAB_EDGE)
    p.put(2, 2, TAB_EDGE)
    p.put(TAB[0] - 3, 2, TAB_EDGE)
    p.rect(41, 9, 42, 32, mix(top, TAB_EDGE, 0.6))  # separator between icon and title
    icon(p, TAB_ICON if not lit else 0xFFFFFF)
    return p


# ---- slider pictures: a rounded groove on the key colour and a bevelled thumb ----
def channel(active, vertical):
    w, h = SLIDER
    p = Picture(w, h, KEY)
    fill = GROOVE_ACTIVE if active else GROOVE
    p.rect(2, 4, w - 2, h - 4, fill)
    p.rect(3, 3, w - 3, 4, GROOVE_EDGE)
    p.rect(3, h - 4, w - 3, h - 3, GROOVE_EDGE)
    p.rect(1, 5, 2, h - 5, GROOVE_EDGE)
    p.rect(w - 2, 5, w - 1, h - 5, GROOVE_EDGE)
    return turned(p) if vertical else p


def thumb(active, vertical):
    w, h = THUMB
    p = Picture(w, h, KEY)
    p.rect(1, 0, w - 1, h, THUMB_EDGE)
    p.rect(0, 1, w, h - 1, THUMB_EDGE)
    p.gradient(0xFFFFFF if not active else 0xFFE8A0, THUMB_ACTIVE if active else THUMB_FACE, 1, 1, w - 1, h - 1)
    for y in (7, 10, 13):
        p.rect(3, y, w - 3, y + 1, THUMB_EDGE)
    return turned(p) if vertical else p


# ---- position bars: a groove on the dark panel (copied whole) and small thumbs ----
BAR_BACK = 0x3A3634
BAR_KEY = 0xFF66FF  # the click-or-drag thumb's transparent colour


def position_bar(active):
    w, h = SLIDER
    p = Picture(w, h, BAR_BACK)
    p.rect(4, 5, w - 4, h - 5, GROOVE_ACTIVE if active else GROOVE)
    p.rect(4, 4, w - 4, 5, GROOVE_EDGE)
    return p


def bar_thumb(size, key, active):
    w, h = size
    p = Picture(w, h, key)
    p.rect(1, 0, w - 1, h, THUMB_EDGE)
    p.rect(0, 1, w, h - 1, THUMB_EDGE)
    p.gradient(0xFFFFFF, THUMB_ACTIVE if active else THUMB_FACE, 1, 1, w - 1, h - 1)
    return p


def turned(p):
    q = Picture(p.height, p.width)
    for y in range(p.height):
        for x in range(p.width):
            q.pixels[x][y] = p.pixels[y][x]
    return q


# ---- list header, calendar title, tree check boxes and list icons ----
HEADER_TOP = 0x6C7A94
HEADER_BOTTOM = 0x3C4658
HEADER_LIGHT = 0x8A98B0
HEADER_DARK = 0x1E2430
CALENDAR_TOP = 0x5A6070
CALENDAR_BOTTOM = 0x22252C
CHECK_FACE = 0xF4F4F4
CHECK_EDGE = 0x505860
CHECK_MARK = 0x1E5A9E
ICON_NORMAL = 0x7A8088
ICON_LIT = 0xF0A030
HEADER_SLICE = (2, 21)
CALENDAR_CAP = (6, 25)
CALENDAR_MIDDLE = (4, 25)
STATE_ICON = 16


def header_slice(edge):
    p = Picture(*HEADER_SLICE)
    p.gradient(HEADER_TOP, HEADER_BOTTOM)
    if edge == "right":  # the separator at an item's right end
        p.rect(0, 2, 1, HEADER_SLICE[1] - 2, HEADER_DARK)
        p.rect(1, 2, 2, HEADER_SLICE[1] - 2, HEADER_LIGHT)
    elif edge == "first":  # the left end of the first item
        p.rect(0, 0, 1, HEADER_SLICE[1], HEADER_LIGHT)
    return p


def calendar_piece(size, edge):
    p = Picture(*size)
    p.gradient(CALENDAR_TOP, CALENDAR_BOTTOM)
    p.rect(0, 0, size[0], 1, CAPTION_EDGE)
    if edge == "left":
        p.rect(0, 0, 1, size[1], CAPTION_EDGE)
    elif edge == "right":
        p.rect(size[0] - 1, 0, size[0], size[1], CAPTION_EDGE)
    return p


def check_states():
    """Tree state images: none, unchecked, partly checked, checked (16 x 16 each)."""
    n = STATE_ICON
    p = Picture(n * 4, n, KEY)
    for index in (1, 2, 3):
        x = index * n
        p.rect(x + 2, 2, x + 14, 14, CHECK_EDGE)
        p.rect(x + 3, 3, x + 13, 13, CHECK_FACE)
        if index == 2:
            p.rect(x + 5, 5, x + 11, 11, CHECK_MARK)
        elif index == 3:
            for d in (0, 1):
                p.line(x + 4, 7 + d, x + 6, 9 + d, CHECK_MARK)
                p.line(x + 6, 9 + d, x + 11, 4 + d, CHECK_MARK)
    return p


def tick_boxes():
    """The choice lists' tick pictures on white (the mask colour): 0 a ticked box, 1 an empty box."""
    n = STATE_ICON
    p = Picture(n * 2, n, 0xFFFFFF)
    for index in (0, 1):
        x = index * n
        p.rect(x + 2, 2, x + 14, 14, CHECK_EDGE)
        p.rect(x + 3, 3, x + 13, 13, CHECK_FACE)
        if index == 0:
            for d in (0, 1):
                p.line(x + 4, 7 + d, x + 6, 9 + d, CHECK_MARK)
                p.line(x + 6, 9 + d, x + 11, 4 + d, CHECK_MARK)
    return p


def list_icons():
    """Small list images 0 to 6: five row marks, then the rule icon normal (5) and lit (6)."""
    n = STATE_ICON
    p = Picture(n * 7, n, KEY)
    for index in range(5):
        p.rect(index * n + 5, 5, index * n + 11, 11, ICON_NORMAL)
    for index, colour in ((5, ICON_NORMAL), (6, ICON_LIT)):
        x = index * n
        p.rect(x + 2, 3, x + 14, 5, colour)  # a funnel: the filter rule
        for row in range(5, 10):
            p.rect(x + 2 + (row - 4), row, x + 14 - (row - 4), row + 1, colour)
        p.rect(x + 7, 10, x + 9, 14, colour)
    return p


def list_and_calendar_skins(out):
    out[202] = header_slice(None)
    out[203] = header_slice("right")
    out[204] = header_slice("first")
    out[246] = calendar_piece(CALENDAR_CAP, "left")
    out[247] = calendar_piece(CALENDAR_MIDDLE, None)
    out[248] = calendar_piece(CALENDAR_CAP, "right")
    out[2014] = check_states()
    out[2015] = list_icons()
    pos_rule_skins(out)


# ---- POS rule items: one mark per item kind and the delete mark ----
RULE_BACK = 0xFFFFFF  # the image list's mask colour: everything outside the glyph
RULE_INK = 0x2C3440
RULE_TILE_EDGE = 0x6A707A
RULE_KINDS = (  # (bitmap id, tile colour: the kind's highlight in the sample view, glyph)
    (1146, 0xBBDEB1, "line break"),
    (1147, 0xAA9555, "ignore"),
    (1148, 0x8288AD, "replace"),
    (1149, 0xC5E3E5, "start"),
    (1145, 0xD5C7AB, "end"),
)
DELETE_NORMAL = 0x8A8E96
DELETE_LIT = 0xD03828


def rule_glyph(p, kind, c):
    if kind == "line break":  # a return arrow
        p.rect(10, 4, 12, 10, c)
        p.rect(5, 9, 12, 11, c)
        for i in range(3):
            p.rect(4 + i, 9 - i, 5 + i, 11 + i, c)
    elif kind == "ignore":  # a barred circle
        for a in range(48):
            t = a * math.pi / 24
            p.put(round(7.5 + 4.5 * math.cos(t)), round(7.5 + 4.5 * math.sin(t)), c)
        for d in (0, 1):
            p.line(4 + d, 4, 11, 11 - d, c)
    elif kind == "replace":  # two arrows, one each way
        p.rect(4, 5, 11, 6, c)
        p.line(9, 3, 11, 5, c)
        p.rect(5, 10, 12, 11, c)
        p.line(4, 10, 6, 12, c)
    elif kind == "start":  # a play triangle
        for x in range(5, 11):
            half = (11 - x) * 4 // 6
            p.rect(x, 8 - half - 1, x + 1, 8 + half + 1, c)
    else:  # a stop square
        p.rect(5, 5, 11, 11, c)


def rule_item_mark(tile, kind):
    n = STATE_ICON
    p = Picture(n, n, RULE_BACK)
    p.rect(1, 1, n - 1, n - 1, RULE_TILE_EDGE)
    p.rect(2, 2, n - 2, n - 2, tile)
    rule_glyph(p, kind, RULE_INK)
    return p


def rule_delete_mark(lit):
    n = STATE_ICON
    p = Picture(n, n, RULE_BACK)
    c = DELETE_LIT if lit else DELETE_NORMAL
    if lit:  # a round badge under the cross
        for y in range(n):
            for x in range(n):
                if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 7.2 ** 2:
                    p.put(x, y, c)
        c = 0xF8F4F0
    for i in range(8):
        for d in (0, 1):
            p.put(4 + i + d, 4 + i, c)
            p.put(11 - i + d, 4 + i, c)
    return p


def pos_rule_skins(out):
    for ident, tile, kind in RULE_KINDS:
        out[ident] = rule_item_mark(tile, kind)
    out[1192] = rule_delete_mark(False)
    out[1190] = rule_delete_mark(True)


# ---- drawer headers, the notice frame and the memory meter ----
DRAWER = (219, 27)
DRAWER_END = 24  # the fixed right end of a header
NOTICE = (181, 116)
NOTICE_TITLE = 24
NOTICE_FACE = 0xEEF2F6
NOTICE_BAND_TOP = 0xF4F7FA
NOTICE_BAND_BOTTOM = 0xC6D3E0
NOTICE_CLOSE = 0x3A4A5C
METER_FRAME = (74, 17)
METER_SEGMENT = (6, 12)
METER_BACK = 0x101410
METER_OFF = 0x143214
METER_LOW = 0x28C83C
METER_MIDDLE = 0xE6C81E
METER_HIGH = 0xE6321E
HAND = (32, 32)
HAND_HOTSPOT = (9, 1)


def drawer_header(open_):
    w, h = DRAWER
    top, bottom = (TAB_LIT_TOP, TAB_LIT_BOTTOM) if open_ else (TAB_NORMAL_TOP, TAB_NORMAL_BOTTOM)
    p = Picture(w, h)
    p.gradient(top, bottom)
    p.rect(0, 0, w, 1, mix(top, 0xFFFFFF, 0.3))
    p.rect(0, h - 1, w, h, TAB_EDGE)
    p.rect(w - DRAWER_END, 5, w - DRAWER_END + 1, h - 5, mix(bottom, TAB_EDGE, 0.5))
    c = 0xFFFFFF if open_ else TAB_ICON
    cx, cy = w - DRAWER_END // 2, h // 2
    for i in range(5):  # a chevron: up when open, down when closed
        y = cy + 2 - i if open_ else cy - 2 + i
        p.rect(cx - 4 + i, y, cx - 3 + i, y + 1, c)
        p.rect(cx + 4 - i, y, cx + 5 - i, y + 1, c)
    return p


def notice_back():
    w, h = NOTICE
    p = Picture(w, h, NOTICE_FACE)
    p.gradient(NOTICE_BAND_TOP, NOTICE_BAND_BOTTOM, 0, 0, w, NOTICE_TITLE)
    p.rect(0, 0, w, 1, TAB_EDGE)
    p.rect(0, h - 1, w, h, TAB_EDGE)
    p.rect(0, 0, 1, h, TAB_EDGE)
    p.rect(w - 1, 0, w, h, TAB_EDGE)
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):  # rounded corners on the colour key
        p.put(x, y, KEY)
    p.rect(1, NOTICE_TITLE, w - 1, NOTICE_TITLE + 1, NOTICE_BAND_BOTTOM)
    x0, y0 = w - 31 + 8, 7  # the close mark inside the close area (right - 31 .. right - 6, 0 .. 24)
    for d in range(9):
        p.put(x0 + d, y0 + d, NOTICE_CLOSE)
        p.put(x0 + d + 1, y0 + d, NOTICE_CLOSE)
        p.put(x0 + 8 - d, y0 + d, NOTICE_CLOSE)
        p.put(x0 + 9 - d, y0 + d, NOTICE_CLOSE)
    return p


def meter_frame():
    w, h = METER_FRAME
    p = Picture(w, h, METER_BACK)
    p.rect(0, h - 2, w, h - 1, GROOVE_EDGE)
    return p


def meter_segment(colour):
    w, h = METER_SEGMENT
    p = Picture(w, h, colour)
    p.rect(0, 0, w, 1, mix(colour, 0xFFFFFF, 0.35))
    for y in range(2, h, 3):  # LED rows
        p.rect(0, y, w, y + 1, mix(colour, METER_BACK, 0.55))
    return p


def hand_cursor():
    w, h = HAND
    p = Picture(w, h, KEY)
    outline, face = 0x000000, 0xFFFFFF
    # index finger, then the palm with three folded fingers
    p.rect(8, 0, 12, 12, outline)
    p.rect(9, 1, 11, 12, face)
    p.rect(4, 10, 22, 24, outline)
    p.rect(5, 11, 21, 23, face)
    for x in (12, 16):
        p.rect(x, 10, x + 5, 16, outline)
        p.rect(x + 1, 11, x + 4, 16, face)
        p.rect(x, 15, x + 1, 18, outline)
    p.rect(11, 11, 12, 13, face)
    return p


def open_hand_cursor():
    """The digital zoom's pointer over its rectangle: an open hand, four fingers and the thumb."""
    w, h = HAND
    p = Picture(w, h, KEY)
    outline, face = 0x000000, 0xFFFFFF
    p.rect(6, 13, 24, 28, outline)  # the palm
    p.rect(7, 14, 23, 27, face)
    for x, top in ((7, 5), (11, 2), (15, 2), (19, 4)):  # the fingers, the middle ones longest
        p.rect(x, top, x + 5, 15, outline)
        p.rect(x + 1, top + 1, x + 4, 15, face)
    p.rect(1, 14, 8, 19, outline)  # the thumb, to the left
    p.rect(2, 15, 8, 18, face)
    return p


def closed_hand_cursor():
    """The digital zoom's pointer while it drags the rectangle: the hand closed on it."""
    w, h = HAND
    p = Picture(w, h, KEY)
    outline, face = 0x000000, 0xFFFFFF
    p.rect(6, 11, 24, 26, outline)  # the palm
    p.rect(7, 12, 23, 25, face)
    for x in (7, 11, 15, 19):  # the folded fingers' knuckles
        p.rect(x, 8, x + 5, 13, outline)
        p.rect(x + 1, 9, x + 4, 13, face)
    p.rect(3, 13, 8, 18, outline)  # the thumb against the fingers
    p.rect(4, 14, 8, 17, face)
    return p


OPEN_HAND_HOTSPOT = (15, 15)


def cursor_file(picture, hotspot):
    data = picture.png(KEY)
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", picture.width, picture.height, 0, 0, hotspot[0], hotspot[1], len(data), 22)
    return header + entry + data


def cursors():
    return {283: cursor_file(hand_cursor(), HAND_HOTSPOT), 479: cursor_file(hand_cursor(), HAND_HOTSPOT),
            289: cursor_file(closed_hand_cursor(), OPEN_HAND_HOTSPOT),
            290: cursor_file(open_hand_cursor(), OPEN_HAND_HOTSPOT)}


def panels():
    return {
        280: drawer_header(False),
        281: drawer_header(True),
        478: notice_back(),
        871: meter_segment(METER_OFF),
        872: meter_segment(METER_LOW),
        873: meter_frame(),
        875: meter_segment(METER_MIDDLE),
        876: meter_segment(METER_HIGH),
    }

# ---- progress dialog ----
PROGRESS_BUTTON = (96, 24)
PROGRESS_KEY = 0xFFFF00  # picture buttons' transparent colour
PROGRESS_FACE = ((0xE8E6E2, 0xB4B0AA), (0xF4F8FC, 0x9CB8D8))  # normal, pointer over


def progress_button(lit):
    w, h = PROGRESS_BUTTON
    top, bottom = PROGRESS_FACE[1 if lit else 0]
    p = Picture(w, h, PROGRESS_KEY)
    p.gradient(top, bottom, 1, 1, w - 1, h - 1)
    p.rect(2, 0, w - 2, 1, TAB_EDGE)
    p.rect(2, h - 1, w - 2, h, TAB_EDGE)
    p.rect(0, 2, 1, h - 2, TAB_EDGE)
    p.rect(w - 1, 2, w, h - 2, TAB_EDGE)
    for x, y in ((1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2)):  # rounded corners
        p.put(x, y, TAB_EDGE)
    return p


def progress_skins(out):
    out[492] = progress_button(False)
    out[493] = progress_button(True)


def skins():
    out = {
        472: caption_piece(CAPTION_CAP, "left"),
        140: caption_piece(CAPTION_MIDDLE, None),
        471: caption_piece(CAPTION_CAP, "right"),
        141: button(glyph_close, "normal"),
        142: button(glyph_close, "hover", CLOSE_HOVER),
        145: button(glyph_maximise, "normal"),
        146: button(glyph_maximise, "hover"),
        915: button(glyph_maximise, "disabled"),
        143: button(glyph_restore, "normal"),
        144: button(glyph_restore, "hover"),
        965: button(glyph_restore, "disabled"),
        147: button(glyph_minimise, "normal"),
        148: button(glyph_minimise, "hover"),
        914: button(glyph_minimise, "disabled"),
    }
    tabs = ((icon_console, 156, 149), (icon_second, 154, 155), (icon_playback, 152, 153),
            (icon_emap, 150, 151), (icon_config, 417, 416), (icon_tvwall, 928, 927))
    for icon, normal, lit in tabs:
        out[normal] = tab_face(icon, False)
        out[lit] = tab_face(icon, True)
    for vertical, base in ((False, 2001), (True, 2005)):
        out[base] = channel(False, vertical)
        out[base + 1] = channel(True, vertical)
        out[base + 2] = thumb(False, vertical)
        out[base + 3] = thumb(True, vertical)
    out[2009] = position_bar(False)
    out[2010] = position_bar(True)
    out[2011] = bar_thumb((12, 14), BAR_BACK, False)
    out[2012] = bar_thumb((17, 10), BAR_KEY, False)
    out[2013] = bar_thumb((17, 10), BAR_KEY, True)
    list_and_calendar_skins(out)
    progress_skins(out)
    return out


# ---- scroll-bar skin: 9 x 3 tiles of 19 pixels ----
SCROLL_TILE = 19
SCROLL_TRACK = 0x26242A
SCROLL_FACE = (0x4A4643, 0x5E6A7A, 0x3F7FBF)  # normal, hot, pressed
SCROLL_EDGE = 0x161413


def scroll_skin():
    """Columns: up, down, vertical thumb, vertical track, left, right, horizontal thumb, horizontal
    track, size box; rows: normal, hot, pressed."""
    t = SCROLL_TILE
    p = Picture(9 * t, 3 * t, SCROLL_TRACK)
    for row, face in enumerate(SCROLL_FACE):
        top = row * t
        for column in (0, 1, 2, 4, 5, 6):
            left = column * t
            p.rect(left, top, left + t, top + t, SCROLL_EDGE)
            top_face = mix(face, 0xFFFFFF, 0.15)
            p.gradient((top_face[0] << 16) | (top_face[1] << 8) | top_face[2], face, left + 1, top + 1, left + t - 1, top + t - 1)
        # Arrow glyphs: up, down, left, right.
        for i in range(5):
            p.line(0 * t + 9 - i, top + 7 + i, 0 * t + 9 + i, top + 7 + i, GLYPH)
            p.line(1 * t + 9 - i, top + 11 - i, 1 * t + 9 + i, top + 11 - i, GLYPH)
            p.line(4 * t + 7 + i, top + 9 - i, 4 * t + 7 + i, top + 9 + i, GLYPH)
            p.line(5 * t + 11 - i, top + 9 - i, 5 * t + 11 - i, top + 9 + i, GLYPH)
        # Grip lines across the middle of the thumbs.
        for k in (-3, 0, 3):
            p.line(2 * t + 5, top + 9 + k, 2 * t + 13, top + 9 + k, mix(face, 0xFFFFFF, 0.5))
            p.line(6 * t + 9 + k, top + 5, 6 * t + 9 + k, top + 13, mix(face, 0xFFFFFF, 0.5))
        # Tracks: a groove down the middle; the size box with its dots.
        p.rect(3 * t, top, 4 * t, top + t, SCROLL_TRACK)
        p.rect(3 * t + 8, top, 3 * t + 11, top + t, GROOVE)
        p.rect(7 * t, top, 8 * t, top + t, SCROLL_TRACK)
        p.rect(7 * t, top + 8, 8 * t, top + 11, GROOVE)
        p.rect(8 * t, top, 9 * t, top + t, SCROLL_TRACK)
        for d in range(3):
            for e in range(d + 1):
                x = 8 * t + (14 - 4 * e if row == 0 else 4 + 4 * e)
                p.rect(x, top + 14 - 4 * (d - e), x + 2, top + 16 - 4 * (d - e), GLYPH_DISABLED)
    return {133: p}


# ---- owner-drawn slider: a channel on the key colour and a square thumb copied whole ----
def slider_ex():
    w, h = 152, 15
    c = Picture(w, h, KEY)
    c.rect(2, 5, w - 2, h - 5, GROOVE)
    c.rect(3, 4, w - 3, 5, GROOVE_EDGE)
    c.rect(3, h - 5, w - 3, h - 4, GROOVE_EDGE)
    t = Picture(15, 15, THUMB_EDGE)
    t.gradient(0xFFFFFF, THUMB_FACE, 1, 1, 14, 14)
    for x in (5, 7, 9):
        t.rect(x, 4, x + 1, 11, THUMB_EDGE)
    return {382: t, 383: c}


# ---- playback widgets: time-bar zoom buttons, record-list check boxes, play-window strip icons,
# the picture-mode popup, the text board, the volume and picture-parameter sliders, the preview
# picture and the frame around the record display ----
PB_KEY = 0xFFFF00  # the strip icons' transparent colour
PB_VOLUME_KEY = 0xFF66FF
PB_THUMB_KEY = 0xC0C0C0
PB_FACE = 0x3C3D40
PB_FACE_LIT = 0x5E6A7A
PB_GLYPH = 0xE6E6E6
PB_GLYPH_DIM = 0xA0A0A0
PB_POPUP = (0xE4E4E6, 0xB8B8BC)
PB_HIGHLIGHT = (0x6C87A8, 0x2E4660)
PB_BOARD = (0x2A2B2E, 0x121214)
PB_FRAME = 0x4A4D50
PB_FRAME_EDGE = 0x2A2C2E


def lighter(colour, t):
    r, g, b = mix(colour, 0xFFFFFF, t)
    return (r << 16) | (g << 8) | b


def zoom_button(plus, lit):
    w, h = 33, 16
    p = Picture(w, h, KEY)
    p.rect(1, 0, w - 1, h, TAB_EDGE)
    p.rect(0, 1, w, h - 1, TAB_EDGE)
    p.gradient(lighter(PB_FACE_LIT if lit else PB_FACE, 0.2), PB_FACE_LIT if lit else PB_FACE, 1, 1, w - 1, h - 1)
    c = 0xFFFFFF if lit else PB_GLYPH
    p.rect(11, 7, 22, 9, c)
    if plus:
        p.rect(15, 3, 18, 13, c)
    return p


def list_check(checked):
    n = 12
    p = Picture(n, n, 0x0A0A0A)
    p.rect(0, 0, n, n, CHECK_EDGE)
    p.rect(1, 1, n - 1, n - 1, CHECK_FACE)
    if checked:
        for d in (0, 1):
            p.line(2, 5 + d, 4, 7 + d, CHECK_MARK)
            p.line(4, 7 + d, 9, 2 + d, CHECK_MARK)
    return p


def strip_icon(glyph, lit, colour=None):
    w, h = 19, 17
    p = Picture(w, h, PB_KEY)
    if lit:
        p.rect(1, 1, w - 1, h - 1, PB_FACE_LIT)
    glyph(p, colour if colour is not None else (0xFFFFFF if lit else PB_GLYPH_DIM))
    return p


def glyph_params(p, c):  # three sliders
    for i, x in enumerate((6, 11, 8)):
        y = 4 + i * 4
        p.rect(3, y, 16, y + 1, c)
        p.rect(x, y - 1, x + 2, y + 2, c)




def glyph_tvwall(p, c):  # a screen on a foot
    p.rect(3, 3, 16, 12, c)
    p.rect(4, 4, 15, 11, PB_KEY)
    p.rect(8, 12, 11, 14, c)
    p.rect(6, 14, 13, 15, c)




def popup_back():
    p = Picture(100, 49, TAB_EDGE)
    p.gradient(PB_POPUP[0], PB_POPUP[1], 1, 1, 99, 23)
    p.gradient(PB_POPUP[0], PB_POPUP[1], 1, 26, 99, 48)
    p.rect(1, 24, 99, 25, PB_FRAME)
    return p


def popup_highlight():
    p = Picture(98, 23)
    p.gradient(PB_HIGHLIGHT[0], PB_HIGHLIGHT[1])
    return p


def text_board():
    p = Picture(212, 258)
    p.gradient(PB_BOARD[0], PB_BOARD[1])
    p.rect(0, 0, 212, 1, PB_FRAME)
    p.rect(0, 257, 212, 258, PB_FRAME)
    p.rect(0, 0, 1, 258, PB_FRAME)
    p.rect(211, 0, 212, 258, PB_FRAME)
    return p


def groove(size, fill, key):
    w, h = size
    p = Picture(w, h, key)
    mid = h // 2
    p.rect(1, mid - 2, w - 1, mid + 2, fill)
    p.rect(2, mid - 3, w - 2, mid - 2, GROOVE_EDGE)
    p.rect(2, mid + 2, w - 2, mid + 3, GROOVE_EDGE)
    return p


def round_thumb(size, key):
    w, h = size
    p = Picture(w, h, key)
    p.rect(1, 0, w - 1, h, THUMB_EDGE)
    p.rect(0, 1, w, h - 1, THUMB_EDGE)
    p.gradient(0xFFFFFF, THUMB_FACE, 1, 1, w - 1, h - 1)
    return p




def param_icon(kind):
    n = 16
    p = Picture(n, n, KEY)
    c = 0x303236
    if kind == "brightness":  # a sun
        for dy in range(-3, 4):
            for dx in range(-3, 4):
                if dx * dx + dy * dy <= 9:
                    p.put(8 + dx, 8 + dy, c)
        for x, y in ((8, 1), (8, 14), (1, 8), (14, 8), (3, 3), (13, 3), (3, 13), (13, 13)):
            p.rect(x, y, x + 1, y + 1, c)
    elif kind == "contrast":  # a half-filled disc
        for dy in range(-6, 7):
            for dx in range(-6, 7):
                d = dx * dx + dy * dy
                if 30 <= d <= 40 or (d < 30 and dx < 0):
                    p.put(8 + dx, 8 + dy, c)
    elif kind == "saturation":  # a drop
        for y in range(2, 14):
            half = min(y - 2, 5) if y < 10 else 5 - (y - 10)
            p.rect(8 - half // 2 - 1, y, 9 + half // 2 + 1, y + 1, c)
    else:  # hue: three colour bars
        for i, colour in enumerate((0xD03030, 0x30A030, 0x3050D0)):
            p.rect(3 + i * 4, 3, 6 + i * 4, 13, colour)
    return p


def preview_idle():
    p = Picture(112, 120)
    p.gradient(0x202226, 0x0A0A0C)
    for i in range(14):  # a faint play mark
        p.rect(50 + i, 46 + i // 2, 51 + i, 74 - i // 2, 0x3A3C40)
    return p


def frame_piece(size, edges):
    w, h = size
    p = Picture(w, h, PB_FRAME)
    if "top" in edges:
        p.rect(0, 0, w, 1, PB_FRAME_EDGE)
    if "bottom" in edges:
        p.rect(0, h - 1, w, h, PB_FRAME_EDGE)
    if "left" in edges:
        p.rect(0, 0, 1, h, PB_FRAME_EDGE)
    if "right" in edges:
        p.rect(w - 1, 0, w, h, PB_FRAME_EDGE)
    return p


def playback_widget_skins():
    # The windows' zoom, capture and close buttons (735-739, 743, 744) and the text buttons (494, 495)
    # are the live view's pictures.
    out = {
        531: zoom_button(False, True), 533: zoom_button(False, False),
        534: zoom_button(True, True), 532: zoom_button(True, False),
        877: list_check(True), 878: list_check(False),
        1018: strip_icon(glyph_params, True), 1019: strip_icon(glyph_params, False),
        1055: strip_icon(glyph_tvwall, True), 1056: strip_icon(glyph_tvwall, False),
        1049: popup_back(), 1048: popup_highlight(), 1005: text_board(),
        # The volume thumb sits 10 pixels down: the groove is centred on it.
        284: groove((120, 34), GROOVE, BAR_BACK), 896: groove((120, 34), GROOVE_ACTIVE, BAR_BACK),
        285: round_thumb((9, 14), PB_VOLUME_KEY),
        562: groove((210, 16), GROOVE, KEY), 561: round_thumb((10, 16), PB_THUMB_KEY),
        334: param_icon("brightness"), 336: param_icon("hue"), 335: param_icon("contrast"),
        333: param_icon("saturation"),
        1252: preview_idle(),
    }
    corner, across = (6, 6), (6, 6)
    pieces = {881: ("top", "left"), 889: ("top",), 888: ("top", "right"), 887: ("right",),
              885: ("bottom", "right"), 884: ("bottom",), 886: ("bottom", "left"), 883: ("left",)}
    for ident, edges in pieces.items():
        out[ident] = frame_piece(corner if len(edges) == 2 else across, edges)
    return out


# ---- login background, system alarm picture and the shortcut list's key images ----
LOGIN = (360, 240)
LOGIN_TOP, LOGIN_BOTTOM = 0x34485E, 0x16191D
LOGIN_BANNER_TOP, LOGIN_BANNER_BOTTOM = 0x4E6A8C, 0x233242
LOGIN_TEXT = 0xE8ECF0
ALARM_BACK = 0x7B7C80  # the notice's client colour, RGB(123, 124, 128)
ALARM_SIGN, ALARM_MARK = 0xF0C040, 0x2A2725

# 5 x 7 block letters of the banner's name.
LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "-": [".....", ".....", ".....", "####.", ".....", ".....", "....."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "0": [".###.", "#..##", "#.#.#", "#.#.#", "#.#.#", "##..#", ".###."],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def block_text(p, text, x, y, scale, colour):
    for ch in text:
        for row, bits in enumerate(LETTERS[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    p.rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour)
        x += 6 * scale


def login_background():
    w, h = LOGIN
    p = Picture(w, h)
    p.gradient(LOGIN_TOP, LOGIN_BOTTOM)
    p.gradient(LOGIN_BANNER_TOP, LOGIN_BANNER_BOTTOM, 0, 0, w, 78)
    p.rect(0, 78, w, 79, CAPTION_EDGE)
    # a lens: rings around a dark pupil
    cx, cy = 46, 39
    for y in range(h):
        for x in range(w):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d < 10:
                p.put(x, y, 0x0C0E10)
            elif d < 15:
                p.put(x, y, 0x6C87A8)
            elif 22 <= d < 25:
                p.put(x, y, LOGIN_TEXT)
    block_text(p, "TAVO-2000", 88, 25, 4, LOGIN_TEXT)
    p.rect(0, 0, w, 1, CAPTION_EDGE)
    p.rect(0, h - 1, w, h, TAB_EDGE)
    p.rect(0, 0, 1, h, CAPTION_EDGE)
    p.rect(w - 1, 0, w, h, TAB_EDGE)
    return p


def alarm_sign():
    size = 80
    p = Picture(size, size, ALARM_BACK)
    for y in range(6, 74):
        half = (y - 6) * 36 // 68
        p.rect(40 - half, y, 40 + half + 1, y + 1, ALARM_SIGN)
    p.rect(37, 28, 44, 56, ALARM_MARK)
    p.rect(37, 61, 44, 68, ALARM_MARK)
    return p


KEYBOARD_EDGE = 0x3A3634
KEYBOARD_BODY = ((0xF4F2EE, 0xC8C4BC), (0xA8C0DC, 0x4E6A8C))  # top, bottom: normal, lit
KEYBOARD_KEY = (0x4A4643, 0xFFFFFF)


def key_images():
    """The shortcut list's row picture: a small keyboard (rows of keys over a space bar), normal and lit."""
    p = Picture(32, 16, 0xFFFFFF)
    for i in range(2):
        x = 16 * i
        top, bottom = KEYBOARD_BODY[i]
        p.gradient(top, bottom, x + 1, 3, x + 15, 13)
        p.rect(x + 1, 3, x + 15, 4, KEYBOARD_EDGE)
        p.rect(x + 1, 12, x + 15, 13, KEYBOARD_EDGE)
        p.rect(x, 4, x + 1, 12, KEYBOARD_EDGE)
        p.rect(x + 15, 4, x + 16, 12, KEYBOARD_EDGE)
        key = KEYBOARD_KEY[i]
        for row, (first, count) in enumerate(((2, 6), (3, 5))):
            for k in range(count):
                p.rect(x + first + 2 * k, 5 + 2 * row, x + first + 2 * k + 1, 6 + 2 * row, key)
        p.rect(x + 4, 10, x + 12, 11, key)
    return p


def system_pictures():
    return {197: key_images(), 431: login_background(), 939: alarm_sign()}
# ---- live view: message box, exit-full-screen button ----
MSGBOX_BACK = 0xC0C0C0  # the box's own background, behind its icon
MSGBOX_BUTTON = (75, 21)  # also the playback picture dialog's text buttons (50 x 14 units)
MSGBOX_FACE = ((0xF2F2F2, 0xB8B8B8), (0xF4F8FC, 0x8FB0D8))  # normal, pointer over
ICON = 32
YELLOW_KEY = 0xFFFF00
BLUE_KEY = 0x0000FF


def rounded_button(size, key, top, bottom, edge=TAB_EDGE):
    w, h = size
    p = Picture(w, h, key)
    p.gradient(top, bottom, 1, 1, w - 1, h - 1)
    p.rect(2, 0, w - 2, 1, edge)
    p.rect(2, h - 1, w - 2, h, edge)
    p.rect(0, 2, 1, h - 2, edge)
    p.rect(w - 1, 2, w, h - 2, edge)
    for x, y in ((1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2)):
        p.put(x, y, edge)
    return p


def disc(p, cx, cy, r, colour, edge=None):
    for y in range(p.height):
        for x in range(p.width):
            d = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
            if d <= r * r:
                p.put(x, y, edge if edge is not None and d > (r - 1.3) ** 2 else colour)


def message_icon(kind):
    p = Picture(ICON, ICON, MSGBOX_BACK)
    c = ICON / 2
    if kind == "information":
        disc(p, c, c, 14, 0x2A6FC9, 0x163E74)
        p.rect(14, 7, 18, 11, 0xFFFFFF)
        p.rect(14, 13, 18, 25, 0xFFFFFF)
        p.rect(12, 13, 14, 15, 0xFFFFFF)
        p.rect(12, 23, 20, 25, 0xFFFFFF)
    elif kind == "warning":
        for y in range(3, 29):
            half = (y - 3) * 14 // 26
            p.rect(16 - half - 1, y, 16 + half + 1, y + 1, 0x6E5200)
            if y > 4 and y < 28:
                p.rect(16 - half + 1, y, 16 + half - 1, y + 1, 0xF2C21A)
        p.rect(15, 11, 18, 21, 0x202020)
        p.rect(15, 23, 18, 26, 0x202020)
    elif kind == "error":
        disc(p, c, c, 14, 0xD23A2A, 0x7A1A10)
        for d in range(-1, 2):
            p.line(10 + d, 10, 21 + d, 21, 0xFFFFFF)
            p.line(21 + d, 10, 10 + d, 21, 0xFFFFFF)
    else:  # a speech bubble with three dots
        p.rect(4, 6, 28, 22, 0x505860)
        p.rect(5, 7, 27, 21, 0xF4F4F4)
        for i in range(5):
            p.rect(9 + i, 22 + i, 14 - i // 2, 23 + i, 0x505860)
        for x in (10, 15, 20):
            p.rect(x, 13, x + 3, 16, 0x505860)
    return p


def exit_full_screen(lit):
    w, h = 34, 33
    p = Picture(w, h, BLUE_KEY)
    face = (0x5E6A7A, 0x2A2E34) if lit else (0x3A3634, 0x161413)
    p.gradient(face[0], face[1], 1, 1, w - 1, h - 1)
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        p.put(x, y, BLUE_KEY)
    c = 0xFFFFFF if lit else GLYPH
    # Four arrows pointing into the middle: the picture leaves the whole screen.
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        ox = 7 if sx > 0 else w - 8
        oy = 7 if sy > 0 else h - 8
        for d in range(2):
            p.line(ox + sx * d, oy, ox + sx * (7 + d), oy + sy * 7, c)
        tip_x, tip_y = ox + sx * 8, oy + sy * 8
        p.rect(min(tip_x, tip_x - sx * 5), tip_y, max(tip_x, tip_x - sx * 5) + 1, tip_y + 1, c)
        p.rect(tip_x, min(tip_y, tip_y - sy * 5), tip_x + 1, max(tip_y, tip_y - sy * 5) + 1, c)
    return p


# ---- live view: split-mode picker (a pictogram of each offered layout) ----
LAYOUT_BUTTON = (40, 30)
LAYOUT_LINE = (0x8A9098, 0xD8E4F0)  # window frames: normal, pointer over
LAYOUT_FILL = (0x2C2F34, 0x3F6FA8)
LAYOUTS = {  # layout index: the cell map, rows from the top
    1: "0 1/2 3", 2: "0 1 2/3 4 5/6 7 8", 3: "0 0 1/0 0 2/3 4 5",
    4: "0 1 2 3/4 5 6 7/8 9 10 11/12 13 14 15", 7: "0 0 0 1/0 0 0 2/0 0 0 3/4 5 6 7",
    8: "0 1 2 3/4 5 5 6/7 5 5 8/9 10 11 12",
    9: "/".join(" ".join(str(r * 5 + c) for c in range(5)) for r in range(5)),
    17: "/".join(" ".join(str(r * 6 + c) for c in range(6)) for r in range(6)),
    30: "/".join(" ".join(str(r * 8 + c) for c in range(8)) for r in range(8)),
    36: "0 0 0 1/0 0 0 2/0 0 0 3", 37: "0 0 1 1/0 0 1 1/2 3 4 5", 38: "0 0 1 2/0 0 3 4/5 6 7 8",
    39: "0 1 2 3/4 5 6 7/8 9 10 11",
    40: "0 0 0 1 1 1 4 4/0 0 0 1 1 1 4 4/0 0 0 1 1 1 5 5/2 2 2 3 3 3 5 5/2 2 2 3 3 3 6 6/2 2 2 3 3 3 6 6",
    41: "0 0 0 1 1 1 2 3/0 0 0 1 1 1 4 5/0 0 0 1 1 1 6 7/8 8 8 9 9 9 10 11/8 8 8 9 9 9 12 13/8 8 8 9 9 9 14 15",
    42: "0 0 1 1 2 2 3 3/0 0 1 1 2 2 3 3/4 4 5 5 6 6 7 7/4 4 5 5 6 6 7 7/8 9 10 11 12 13 14 15/16 17 18 19 20 21 22 23",
    43: "0 0 1 1 2 2 3 3/0 0 1 1 2 2 3 3/4 5 6 7 8 9 10 11/12 13 14 15 16 17 18 19/20 21 22 23 24 25 26 27/28 29 30 31 32 33 34 35",
}
# Picker images (in, out) per layout; the wide layouts draw on a 16:9 face.
LAYOUT_IMAGES = {1: (1009, 1011), 3: (341, 340), 7: (343, 342), 2: (345, 344), 8: (349, 348), 4: (351, 350),
                 9: (353, 352), 17: (355, 354), 30: (339, 358), 36: (986, 985), 37: (988, 987),
                 40: (990, 989), 38: (994, 993), 39: (996, 995), 41: (998, 997), 42: (1000, 999),
                 43: (1008, 1001)}


def layout_picture(index, lit):
    w, h = LAYOUT_BUTTON
    p = Picture(w, h, YELLOW_KEY)
    wide = index >= 36
    fw, fh = (36, 21) if wide else (32, 24)
    x0, y0 = (w - fw) // 2, (h - fh) // 2
    p.rect(x0 - 1, y0 - 1, x0 + fw + 1, y0 + fh + 1, 0x161413)
    cells = [row.split() for row in LAYOUTS[index].split("/")]
    rows, cols = len(cells), len(cells[0])
    spans = {}
    for r, row in enumerate(cells):
        for c, n in enumerate(row):
            a = spans.setdefault(n, [c, r, c, r])
            a[0], a[1], a[2], a[3] = min(a[0], c), min(a[1], r), max(a[2], c), max(a[3], r)
    line, fill = LAYOUT_LINE[1 if lit else 0], LAYOUT_FILL[1 if lit else 0]
    for c0, r0, c1, r1 in spans.values():
        left, top = x0 + c0 * fw // cols, y0 + r0 * fh // rows
        right, bottom = x0 + (c1 + 1) * fw // cols, y0 + (r1 + 1) * fh // rows
        p.rect(left, top, right, bottom, line)
        p.rect(left + 1, top + 1, right - 1, bottom - 1, fill)
    return p


def layout_pictures(out):
    for index, (lit, normal) in LAYOUT_IMAGES.items():
        out[lit] = layout_picture(index, True)
        out[normal] = layout_picture(index, False)


# ---- live view: status strip ----
STRIP = (2560, 41)  # wider than any screen; copied unscaled
STRIP_TOP = 0x4E5054
STRIP_BOTTOM = 0x34363A


def status_strip():
    w, h = STRIP
    p = Picture(w, h)
    p.gradient(STRIP_TOP, STRIP_BOTTOM)
    p.rect(0, 0, w, 1, 0x6A6C70)
    p.rect(0, h - 1, w, h, 0x1E1F22)
    return p


def strip_button(lit):
    w, h = 15, 41
    p = Picture(w, h, KEY)
    p.rect(1, 2, w - 1, h - 2, 0x5E6A7A if lit else 0x3A3C40)
    p.rect(1, 2, w - 1, 3, 0x8A98B0 if lit else 0x55585E)
    c = 0xFFFFFF if lit else GLYPH
    for i in range(4):  # a chevron down: the panel opens below
        p.rect(4 + i, 18 + i, 11 - i, 19 + i, c)
    return p


# ---- live view: pane button bar (glyphs on the bar's dark face) ----
PANE_BUTTON = (22, 20)
PANE_FACE = 0x27282A
PANE_HOVER = 0x3F4A5A
PANE_GLYPH = (0xA8ACB2, 0xFFFFFF)  # normal, pointer over


def g_square(p, c):
    p.rect(7, 6, 15, 14, c)


def g_camera(p, c):
    p.rect(5, 7, 17, 15, c)
    p.rect(8, 5, 12, 7, c)
    disc(p, 11, 11, 3, PANE_FACE)
    disc(p, 11, 11, 1.6, c)


def g_dot(p, c):
    disc(p, 11, 10, 5, c)


def g_magnifier(p, c):
    disc(p, 9.5, 8.5, 5, c)
    disc(p, 9.5, 8.5, 3.2, PANE_FACE)
    for d in range(3):
        p.line(12 + d, 12, 16 + d, 16, c)


def g_rewind(p, c):
    for i in range(6):
        p.rect(5 + i, 10 - i, 6 + i, 11 + i, c)
        p.rect(11 + i, 10 - i, 12 + i, 11 + i, c)


def g_arrows(p, c):
    for i in range(4):
        p.rect(11 - i, 3 + i, 12 + i, 4 + i, c)      # up
        p.rect(11 - i, 16 - i, 12 + i, 17 - i, c)    # down
        p.rect(4 + i, 10 - i, 5 + i, 11 + i, c)      # left
        p.rect(18 - i, 10 - i, 19 - i, 11 + i, c)    # right
    p.rect(10, 9, 13, 12, c)


def g_play(p, c):
    for i in range(9):
        p.rect(8 + i, 6 + i // 2, 9 + i, 15 - i // 2, c)


def g_pause(p, c):
    p.rect(7, 5, 10, 15, c)
    p.rect(12, 5, 15, 15, c)


def g_loop(p, c):
    disc(p, 11, 10, 6, c)
    disc(p, 11, 10, 4, PANE_FACE)
    p.rect(12, 3, 18, 8, PANE_FACE)
    for i in range(4):
        p.rect(13 + i, 5 - i // 2, 14 + i, 6 + i // 2, c)


def g_frame_back(p, c):  # a bar, then a triangle pointing left at it
    p.rect(5, 5, 7, 15, c)
    for i in range(8):
        p.rect(8 + i, 10 - i // 2 - 1, 9 + i, 10 + i // 2 + 1, c)


def g_frame_forward(p, c):  # a triangle pointing right at a bar
    p.rect(15, 5, 17, 15, c)
    for i in range(8):
        p.rect(6 + i, 10 - (7 - i) // 2 - 1, 7 + i, 10 + (7 - i) // 2 + 1, c)


def pane_button(glyph, state, active_colour=None):
    w, h = PANE_BUTTON
    p = Picture(w, h, YELLOW_KEY)
    face = PANE_HOVER if state == "in" else PANE_FACE
    p.rect(1, 1, w - 1, h - 1, face)
    p.rect(2, 0, w - 2, 1, face)
    p.rect(2, h - 1, w - 2, h, face)
    colour = active_colour if state == "active" else PANE_GLYPH[1 if state == "in" else 0]
    glyph(p, colour)
    return p


PANE_BUTTONS = (  # glyph, in, out, active (0 none), colour of the active look
    (g_square, 743, 744, 0, None), (g_camera, 738, 739, 0, None), (g_dot, 742, 741, 740, 0xE03A2A),
    (g_magnifier, 737, 736, 735, 0xF0C040), (g_rewind, 734, 733, 0, None), (g_arrows, 731, 730, 729, 0x5CC85C),
    (g_play, 774, 773, 777, 0x5CC85C), (g_pause, 772, 775, 776, 0xF0C040), (g_loop, 765, 764, 763, 0x5CA8F0),
    (g_frame_back, 768, 769, 0, None), (g_frame_forward, 770, 780, 0, None), (g_square, 766, 767, 0, None),
)


def pane_buttons(out):
    for glyph, lit, normal, active, colour in PANE_BUTTONS:
        out[lit] = pane_button(glyph, "in")
        out[normal] = pane_button(glyph, "out")
        if active:
            out[active] = pane_button(glyph, "active", colour)


# ---- live view: camera tree and alarm-output tree images (16 x 16 on the green key) ----
GREEN_KEY = 0x00FF00


def tree_icon(kind):
    p = Picture(16, 16, GREEN_KEY)
    if kind.startswith("camera"):
        body = {"camera": 0x2F6DB5, "camera-off": 0x8A8F96, "camera-disabled": 0x6A6A6A}[kind]
        p.rect(1, 4, 11, 12, 0x1E2430)
        p.rect(2, 5, 10, 11, body)
        disc(p, 6, 8, 2.2, 0xD8E8F8 if kind == "camera" else 0xC8C8C8)
        for i in range(4):  # the lens hood
            p.rect(11 + i, 6 - i // 2, 12 + i, 10 + i // 2, 0x1E2430)
        if kind == "camera-disabled":
            for d in range(2):
                p.line(2 + d, 13, 13 + d, 2, 0xD02020)
    elif kind.startswith("folder"):
        p.rect(1, 3, 7, 5, 0xB08020)
        p.rect(1, 5, 15, 14, 0xB08020)
        p.rect(2, 6, 14, 13, 0xF0C850 if kind != "folder-empty" else 0xF4E8C8)
        if kind == "folder-cameras":
            disc(p, 8, 9.5, 2.5, 0x2F6DB5)
    elif kind.startswith("alarm"):
        colour = {"alarm-motion": 0xE03A2A, "alarm-other": 0xF08A20, "alarm-tamper": 0xE8C020}[kind]
        for i in range(12):
            half = i * 6 // 11
            p.rect(8 - half - 1, 2 + i, 8 + half + 1, 3 + i, colour)
        p.rect(7, 5, 9, 10, 0xFFFFFF)
        p.rect(7, 11, 9, 13, 0xFFFFFF)
    elif kind.startswith("record"):
        colour = {"record-manual": 0xE03A2A, "record-schedule": 0x2F8AD0, "record-motion": 0x3AA83A,
                  "record-alarm": 0xD07A10}[kind]
        disc(p, 8, 8, 6, colour, 0x202020)
        p.rect(5, 6, 11, 10, 0xFFFFFF) if kind == "record-manual" else disc(p, 8, 8, 2, 0xFFFFFF)
    elif kind.startswith("output"):
        on = kind == "output-on"
        p.rect(3, 2, 13, 14, 0x303840)
        p.rect(4, 3, 12, 13, 0xE03A2A if on else 0x707880)
        p.rect(6, 5, 10, 9, 0xFFD0C8 if on else 0xA8B0B8)
    elif kind == "outputs-root":
        for k in range(3):
            p.rect(1 + 5 * k, 4, 5 + 5 * k, 12, 0x303840)
            p.rect(2 + 5 * k, 5, 4 + 5 * k, 11, 0xE03A2A if k == 1 else 0x707880)
    else:  # images the trees do not use
        disc(p, 8, 8, 3, 0x8A8F96)
    return p


def check_strip():
    """State images 13 pixels wide: none, unticked, partly, ticked (state images 1 and 3 are used)."""
    n = 13
    p = Picture(n * 4, n, KEY)
    for index in (1, 2, 3):
        x = index * n
        p.rect(x + 1, 1, x + 12, 12, CHECK_EDGE)
        p.rect(x + 2, 2, x + 11, 11, CHECK_FACE)
        if index == 2:
            p.rect(x + 4, 4, x + 9, 9, CHECK_MARK)
        elif index == 3:
            for d in (0, 1):
                p.line(x + 3, 6 + d, x + 5, 8 + d, CHECK_MARK)
                p.line(x + 5, 8 + d, x + 9, 4 + d, CHECK_MARK)
    return p


TREE_ICONS = {514: "camera", 515: "camera-off", 524: "folder", 559: "folder-cameras", 866: "folder-empty",
              523: "alarm-motion", 519: "alarm-other", 320: "unused", 324: "record-manual",
              521: "alarm-tamper", 1204: "camera-disabled",
              1275: "record-schedule", 1273: "record-motion", 1274: "record-alarm", 512: "output-on",
              1124: "outputs-root", 509: "output-off"}

# The state images of the camera and alarm state lists (16 x 16 on the green key): the trees load
# some of them too but show none of them.
STATE_ICONS = {513: "motion-none", 516: "recording", 517: "not-recording", 520: "video-present",
               522: "tamper-none", 510: "input", 511: "input-off", 528: "input-idle", 525: "input-one",
               526: "input-two", 527: "input-alarm", 541: "switch-on", 542: "switch-off"}


def state_icon(kind):
    p = Picture(16, 16, GREEN_KEY)
    if kind in ("motion-none", "tamper-none"):
        for i in range(12):
            half = i * 6 // 11
            p.rect(8 - half - 1, 2 + i, 8 + half + 1, 3 + i, 0x9A9EA4)
        p.rect(7, 5, 9, 10, 0xFFFFFF)
        p.rect(7, 11, 9, 13, 0xFFFFFF)
    elif kind in ("recording", "not-recording"):
        disc(p, 8, 8, 6, 0x2EA83A if kind == "recording" else 0x9A9EA4, 0x202020)
        disc(p, 8, 8, 2, 0xFFFFFF)
    elif kind == "video-present":
        p.rect(1, 2, 15, 12, 0x303840)
        p.rect(2, 3, 14, 11, 0x5CA8F0)
        p.rect(2, 8, 14, 11, 0x3AA83A)
        p.rect(6, 12, 10, 14, 0x303840)
    elif kind.startswith("input") and kind not in ("input-idle", "input-one", "input-two", "input-alarm"):
        p.rect(5, 2, 11, 4, 0xC89A20)
        p.rect(4, 4, 12, 11, 0xF0C040)
        p.rect(2, 11, 14, 13, 0xC89A20)
        disc(p, 8, 14, 1.6, 0x806010)
        if kind == "input-off":
            for d in range(2):
                p.line(2 + d, 14, 13 + d, 2, 0xD02020)
    elif kind.startswith("input"):
        colour = 0x3AC83A if kind == "input-alarm" else 0x9A9EA4
        p.rect(2, 7, 10, 10, colour)
        for i in range(5):
            p.rect(10 + i, 4 + i, 11 + i, 13 - i, colour)
        lamps = {"input-one": 1, "input-two": 2}.get(kind, 0)
        for k in range(lamps):
            disc(p, 3 + 4 * k, 3, 1.8, 0x3AC83A)
    elif kind in ("switch-on", "switch-off"):
        on = kind == "switch-on"
        p.rect(0, 4, 16, 12, 0x303840)
        p.rect(1, 5, 15, 11, 0x3AC83A if on else 0x9A9EA4)
        p.rect(9 if on else 1, 5, 15 if on else 7, 11, 0xF4F4F4)
    return p


def tree_icons(out):
    for ident, kind in TREE_ICONS.items():
        out[ident] = tree_icon(kind)
    for ident, kind in STATE_ICONS.items():
        out[ident] = state_icon(kind)
    out[940] = check_strip()


# ---- live view: tool strip under the panel (32 x 32 buttons copied whole on the strip) ----
TOOL = (32, 32)
TOOL_BACK = (0x4A4C50, 0x2E3034)  # the strip's gradient, top and bottom
TOOL_FACE = (0x5A5E66, 0x4A7AB0)  # button face: normal, pointer over
TOOL_GLYPH = (0xD8DCE0, 0xFFFFFF)


def tool_strip_back():
    p = Picture(8, 40)
    p.gradient(TOOL_BACK[0], TOOL_BACK[1])
    p.rect(0, 0, 8, 1, 0x6A6C70)
    return p


def t_layout(p, c):
    for x, y in ((8, 8), (17, 8), (8, 17), (17, 17)):
        p.rect(x, y, x + 7, y + 7, c)


def t_full_screen(p, c):
    p.rect(7, 7, 25, 9, c)
    p.rect(7, 23, 25, 25, c)
    p.rect(7, 7, 9, 25, c)
    p.rect(23, 7, 25, 25, c)
    for i in range(5):
        p.rect(11 + i, 11 + i, 13 + i, 13 + i, c)
        p.rect(19 - i, 11 + i, 21 - i, 13 + i, c)
        p.rect(11 + i, 19 - i, 13 + i, 21 - i, c)
        p.rect(19 - i, 19 - i, 21 - i, 21 - i, c)


def t_stop_one(p, c):
    p.rect(8, 8, 24, 24, c)
    p.rect(10, 10, 22, 22, TOOL_FACE[0])
    p.rect(13, 13, 19, 19, c)


def t_stop_all(p, c):
    for x, y in ((7, 7), (17, 7), (7, 17), (17, 17)):
        p.rect(x, y, x + 8, y + 8, c)
        p.rect(x + 2, y + 2, x + 6, y + 6, 0xD04030)


def t_record(colour):
    def glyph(p, c):
        disc(p, 16, 16, 8, colour)
        disc(p, 16, 16, 3, c)
    return glyph


def t_sound(on):
    def glyph(p, c):
        p.rect(8, 13, 12, 19, c)
        for i in range(6):
            p.rect(12 + i, 13 - i, 13 + i, 19 + i, c)
        if on:
            for r in (4, 7):
                for y in range(-r, r + 1):
                    x = int(round((r * r - y * y) ** 0.5))
                    p.put(19 + x, 16 + y, c)
        else:
            for d in range(2):
                p.line(20 + d, 12, 26 + d, 20, 0xD04030)
                p.line(26 + d, 12, 20 + d, 20, 0xD04030)
    return glyph


def t_cycle(running):
    def glyph(p, c):
        disc(p, 16, 16, 9, c)
        disc(p, 16, 16, 6, TOOL_FACE[0])
        p.rect(17, 5, 26, 13, TOOL_FACE[0])
        for i in range(5):
            p.rect(19 + i, 7 - i // 2, 20 + i, 9 + i // 2, c)
        if running:
            p.rect(13, 13, 19, 19, 0xD04030)
        else:
            for i in range(6):
                p.rect(13 + i, 13 + i // 2, 14 + i, 19 - i // 2, 0x5CC85C)
    return glyph


def t_pause(resume):
    def glyph(p, c):
        if resume:
            for i in range(10):
                p.rect(11 + i, 10 + i // 2, 12 + i, 22 - i // 2, c)
        else:
            p.rect(10, 9, 14, 23, c)
            p.rect(18, 9, 22, 23, c)
    return glyph


def t_emergency(active):
    def glyph(p, c):
        disc(p, 16, 16, 9, 0xE03A2A if active else c)
        p.rect(15, 10, 17, 18, 0xFFFFFF if active else TOOL_FACE[0])
        p.rect(15, 20, 17, 22, 0xFFFFFF if active else TOOL_FACE[0])
    return glyph


def tool_button(glyph, lit, size=TOOL):
    w, h = size
    p = Picture(w, h)
    p.gradient(TOOL_BACK[0], TOOL_BACK[1])
    face = TOOL_FACE[1 if lit else 0]
    p.rect(2, 2, w - 2, h - 2, face)
    p.rect(3, 1, w - 3, 2, face)
    p.rect(3, h - 2, w - 3, h - 1, face)
    glyph(p, TOOL_GLYPH[1 if lit else 0])
    return p


def t_arrow(p, c):
    for i in range(5):
        p.rect(5 + i, 13 + i, 15 - i, 14 + i, c)


TOOL_BUTTONS = (  # glyph, hover picture, normal picture
    (t_layout, 359, 360), (t_full_screen, 293, 297), (t_emergency(False), 757, 758),
    (t_emergency(True), 906, 905), (t_stop_one, 325, 332), (t_stop_all, 331, 330),
    (t_record(0x8A2A22), 327, 326), (t_record(0xE03A2A), 903, 904), (t_sound(False), 263, 262),
    (t_sound(True), 272, 270), (t_cycle(False), 328, 329), (t_cycle(True), 400, 403),
    (t_pause(False), 402, 401), (t_pause(True), 418, 419),
)


def tool_buttons(out):
    out[238] = tool_strip_back()
    for glyph, lit, normal in TOOL_BUTTONS:
        out[lit] = tool_button(glyph, True)
        out[normal] = tool_button(glyph, False)
    out[136] = tool_button(t_arrow, True, (20, 32))
    out[276] = tool_button(t_arrow, False, (20, 32))


def liveview_skins():
    out = {
        494: rounded_button(MSGBOX_BUTTON, YELLOW_KEY, *MSGBOX_FACE[0]),
        495: rounded_button(MSGBOX_BUTTON, YELLOW_KEY, *MSGBOX_FACE[1]),
        685: message_icon("plain"),
        686: message_icon("information"),
        687: message_icon("warning"),
        688: message_icon("error"),
        294: exit_full_screen(False),
        296: exit_full_screen(True),
    }
    layout_pictures(out)
    out[931] = status_strip()
    out[933] = strip_button(False)
    out[934] = strip_button(True)
    pane_buttons(out)
    tree_icons(out)
    tool_buttons(out)
    return out


# ---- playback control panel: 32 x 31 faces on the tool strip's look, each as a triple (pointer over,
# normal, disabled), the split buttons in a 4:3 and a wide set with a marked face, the strip's
# background pieces and the speed display ----
PBC_BUTTON = (32, 31)
PBC_MARK = 0x7CE07C  # the glyph of a marked split button
PBC_SPEED_BACK = (0x1A1B1E, 0x2C2E32)


def pbc_dimmed(p):
    back = mix(TOOL_BACK[0], TOOL_BACK[1], 0.5)
    for row in p.pixels:
        for x, c in enumerate(row):
            row[x] = tuple(int(round(a + (b - a) * 0.65)) for a, b in zip(c, back))
    return p


def pbc_triple(out, base, glyph, size=PBC_BUTTON):
    out[base] = tool_button(glyph, True, size)
    out[base + 1] = tool_button(glyph, False, size)
    out[base + 2] = pbc_dimmed(tool_button(glyph, False, size))


def g_restore(p, c):
    p.rect(11, 7, 25, 9, c)
    p.rect(23, 7, 25, 19, c)
    p.rect(7, 12, 21, 14, c)
    p.rect(7, 12, 9, 25, c)
    p.rect(19, 12, 21, 25, c)
    p.rect(7, 23, 21, 25, c)


def g_grid(n, wide, colour=None):
    def glyph(p, c):
        c = colour if colour is not None else c
        w, h = (20, 12) if wide else (18, 14)
        x0, y0 = 16 - w // 2, 16 - h // 2
        p.rect(x0, y0, x0 + w, y0 + h, c)
        for i in range(n):
            for j in range(n):
                l, r = x0 + 1 + i * (w - 1) // n, x0 + (i + 1) * (w - 1) // n
                t, b = y0 + 1 + j * (h - 1) // n, y0 + (j + 1) * (h - 1) // n
                p.rect(l, t, r, b, TOOL_FACE[0])
    return glyph


def g_triangle(p, c, x, left):  # 7 wide, 12 high, its tip to the left or the right
    for i in range(7):
        half = 6 - i
        col = x + 6 - i if left else x + i
        p.rect(col, 16 - half, col + 1, 16 + half, c)


def g_double(left, bar=False):
    def glyph(p, c):
        x = 4 if bar and not left else 5
        if bar and left:
            p.rect(7, 10, 9, 22, c)
            x = 10
        g_triangle(p, c, x, left)
        g_triangle(p, c, x + 7, left)
        if bar and not left:
            p.rect(19, 10, 21, 22, c)
    return glyph


def g_speed(faster):
    def glyph(p, c):
        g_triangle(p, c, 3, not faster)
        g_triangle(p, c, 10, not faster)
    return glyph


def g_stop(p, c):
    p.rect(10, 10, 22, 22, c)


def g_step(p, c):
    p.rect(9, 10, 11, 22, c)
    g_triangle(p, c, 14, False)


def g_loop_mark(end):
    def glyph(p, c):
        x = 20 if end else 11
        p.rect(x, 8, x + 2, 24, c)
        for i in range(6):  # a flag pointing into the stretch
            if end:
                p.rect(x - 1 - i, 9 + i // 2, x - i, 15 - i // 2, c)
            else:
                p.rect(x + 2 + i, 9 + i // 2, x + 3 + i, 15 - i // 2, c)
    return glyph


def g_cancel(p, c):
    for d in range(3):
        p.line(10 + d, 10, 21 + d, 21, c)
        p.line(21 + d, 10, 10 + d, 21, c)


def g_save(p, c):
    p.rect(8, 8, 24, 24, c)
    p.rect(11, 8, 21, 14, TOOL_FACE[0])
    p.rect(17, 9, 19, 13, c)
    p.rect(11, 17, 21, 23, TOOL_FACE[0])


def g_none(p, c):
    pass


def pbc_mode_face(lit):
    w, h = 107, 31
    p = tool_button(g_none, lit, (w, h))
    c = TOOL_GLYPH[1 if lit else 0]
    for i in range(5):  # the drop mark at the right
        p.rect(93 + i, 13 + i, 102 - i, 14 + i, c)
    return p


def pbc_back(edge):
    p = Picture(8, 40)
    p.gradient(TOOL_BACK[0], TOOL_BACK[1])
    p.rect(0, 0, 8, 1, 0x6A6C70)
    if edge:
        p.rect(7, 0, 8, 40, 0x1E2024)
    return p


def pbc_speed_back():
    p = Picture(23, 33, 0x0E0F10)
    p.gradient(PBC_SPEED_BACK[0], PBC_SPEED_BACK[1], 1, 1, 22, 32)
    return p


def playback_panel_skins():
    out = {239: pbc_back(False), 240: pbc_back(True), 1016: pbc_speed_back(),
           287: position_bar(False), 286: bar_thumb((12, 14), BAR_BACK, False)}
    pbc_triple(out, 6100, t_full_screen)
    pbc_triple(out, 6103, g_restore)
    for wide, base in ((False, 6106), (True, 6124)):
        for i, n in enumerate((2, 3, 4)):
            pbc_triple(out, base + 6 * i, g_grid(n, wide))
            out[base + 6 * i + 3] = tool_button(g_grid(n, wide, PBC_MARK), True, PBC_BUTTON)
            out[base + 6 * i + 4] = out[base + 6 * i + 3]
            out[base + 6 * i + 5] = out[base + 6 * i + 3]
    pbc_triple(out, 6142, g_speed(False), (22, 31))
    pbc_triple(out, 6145, g_speed(True), (22, 31))
    faces = ((6148, t_pause(True)), (6151, t_pause(False)), (6154, g_stop), (6157, g_step),
             (6160, g_double(True, True)), (6163, g_double(False, True)), (6166, t_sound(True)),
             (6169, t_sound(False)), (6172, g_loop_mark(False)), (6175, g_loop_mark(True)),
             (6178, t_cycle(False)), (6181, g_cancel), (6184, g_save), (6187, g_none))
    for base, glyph in faces:
        pbc_triple(out, base, glyph)
    out[6190] = pbc_mode_face(True)
    out[6191] = pbc_mode_face(False)
    out[6192] = pbc_dimmed(pbc_mode_face(False))
    return out

# ---- intelligent search and segmented playback ----
SMART_FACE = 0x3A4656
SMART_FACE_LIT = 0x4E6A8C
SMART_FACE_OFF = 0x54585C
SMART_GLYPH = 0xE6E6E6
SMART_GLYPH_OFF = 0x8A8C8E
SMART_KEY = 0xFF00FF
SMART_TITLE = (0xD8DCE2, 0x9AA2AE)
SMART_BUTTON = (78 * 3 // 2, 24)  # the settings panel's text buttons (caption drawn by the button)


def smart_play_button(glyph, state):
    """32 x 31 faces of the control bar: state 'out', 'in' (hover) or 'off' (disabled)."""
    w, h = 32, 31
    face = {"out": SMART_FACE, "in": SMART_FACE_LIT, "off": SMART_FACE_OFF}[state]
    p = rounded_button((w, h), SMART_KEY, lighter(face, 0.25), face)
    c = SMART_GLYPH_OFF if state == "off" else SMART_GLYPH
    if glyph == "play":
        for y in range(8, 23):
            half = 7 - abs(y - 15)
            p.rect(12, y, 12 + half * 2 + 1, y + 1, c)
    elif glyph == "pause":
        p.rect(11, 9, 14, 22, c)
        p.rect(18, 9, 21, 22, c)
    else:  # stop
        p.rect(10, 9, 22, 21, c)
    return p


def smart_text_button(state):
    w, h = SMART_BUTTON
    face = {"out": SMART_FACE, "in": SMART_FACE_LIT, "off": SMART_FACE_OFF}[state]
    return rounded_button((w, h), SMART_KEY, lighter(face, 0.25), face)


def smart_title():
    p = Picture(200, 20)
    p.gradient(*SMART_TITLE)
    p.rect(0, 19, 200, 20, 0x6E747C)
    return p


def smart_slider_track(lit):
    p = Picture(180, 12, SMART_KEY)
    p.rect(0, 4, 180, 8, GROOVE_EDGE)
    p.rect(1, 5, 179, 7, GROOVE_ACTIVE if lit else GROOVE)
    return p


def smart_skins():
    return {
        268: smart_play_button("play", "off"),
        269: smart_play_button("play", "in"),
        267: smart_play_button("play", "out"),
        266: smart_play_button("pause", "in"),
        264: smart_play_button("pause", "out"),
        274: smart_play_button("stop", "off"),
        275: smart_play_button("stop", "in"),
        273: smart_play_button("stop", "out"),
        1034: smart_title(),
        1067: smart_slider_track(False),
        1068: smart_slider_track(True),
        1069: smart_text_button("off"),
        1070: smart_text_button("off"),
        1071: smart_text_button("out"),
        1072: smart_text_button("out"),
        1073: smart_text_button("off"),
        1075: smart_text_button("out"),
        1076: smart_text_button("off"),
        1080: smart_text_button("out"),
        1081: smart_text_button("off"),
    }
# ---- live view: the PTZ panel (move, lens and toggle buttons, tabs, speed buttons) and its pages'
# picture buttons; buttons on the grey key 0xE1E1E1, speed buttons on magenta ----
PTZ_KEY = 0xE1E1E1
PTZ_BUTTON = (26, 24)
PTZ_PAGE_BUTTON = (29, 21)
PTZ_FACE = ((0x5E6064, 0x3A3C40), (0x6C87A8, 0x2E4660), (0x6A6A6A, 0x505050))  # normal, over, disabled
PTZ_GLYPH = (0xE6E6E6, 0xFFFFFF, 0x8A8A8A)
PTZ_BLINK = 0xF0C040
PTZ_RUN = 0x5CC85C
PTZ_RED = 0xE03A2A
PTZ_TAB = ((0x5A5654, 0x3A3634), (0x6C87A8, 0x2E4660))  # not selected, selected
PTZ_EDIT_BUTTON = (47, 23)


def ptz_face(size, look, key=PTZ_KEY):
    top, bottom = PTZ_FACE[look]
    return rounded_button(size, key, top, bottom, 0x202020)


def ptz_lens(kind):
    def glyph(p, c):
        cx, cy = p.width // 2, p.height // 2
        if kind in ("zoom_in", "zoom_out"):
            for a in range(0, 360, 6):
                p.put(round(cx - 2 + 5 * math.cos(math.radians(a))), round(cy - 2 + 5 * math.sin(math.radians(a))), c)
            p.line(cx + 2, cy + 2, cx + 6, cy + 6, c)
            p.rect(cx - 5, cy - 2, cx + 2, cy - 1, c)
            if kind == "zoom_in":
                p.rect(cx - 2, cy - 5, cx - 1, cy + 2, c)
        elif kind in ("focus_near", "focus_far"):
            r = 3 if kind == "focus_near" else 7
            p.rect(cx - 1, cy - 1, cx + 2, cy + 2, c)
            for x in range(-r, r + 1):
                p.put(cx + x, cy - r, c)
                p.put(cx + x, cy + r, c)
                p.put(cx - r, cy + x, c)
                p.put(cx + r, cy + x, c)
        else:
            r = 7 if kind == "iris_open" else 3
            for rr in range(r - 1, r + 1):
                for a in range(0, 360, 4):
                    p.put(round(cx + rr * math.cos(math.radians(a))), round(cy + rr * math.sin(math.radians(a))), c)
    return glyph


def ptz_direction(dx, dy):
    """A filled triangle pointing along (dx, dy); a diagonal one has its right angle in that corner."""
    def glyph(p, c):
        cx, cy = p.width // 2, p.height // 2
        if dx and dy:
            for v in range(9):
                for u in range(9 - v):
                    p.put(cx - dx * (u - 4), cy - dy * (v - 4), c)
            return
        for i in range(7):
            for j in range(-i, i + 1):
                if dx:
                    p.put(cx + dx * (3 - i), cy + j, c)
                else:
                    p.put(cx + j, cy + dy * (3 - i), c)
    return glyph


def ptz_scan(p, c):
    cx, cy = p.width // 2, p.height // 2
    for rr in (5, 6):
        for a in range(40, 330, 4):
            p.put(round(cx + rr * math.cos(math.radians(a))), round(cy + rr * math.sin(math.radians(a))), c)
    p.rect(cx + 4, cy - 7, cx + 8, cy - 6, c)
    p.rect(cx + 7, cy - 7, cx + 8, cy - 3, c)


def ptz_bulb(p, c):
    cx, cy = p.width // 2, p.height // 2 - 2
    for y in range(-5, 6):
        for x in range(-5, 6):
            if x * x + y * y <= 25:
                p.put(cx + x, cy + y, c)
    p.rect(cx - 2, cy + 5, cx + 3, cy + 9, c)


def ptz_wiper(p, c):
    cx, cy = p.width // 2, p.height - 6
    p.line(cx, cy, cx - 6, cy - 12, c)
    p.line(cx + 1, cy, cx - 5, cy - 12, c)
    for x in range(-8, 9):
        p.put(cx + x, cy + 1, c)


def ptz_button(glyph, look, colour=None, size=PTZ_BUTTON):
    p = ptz_face(size, look)
    glyph(p, colour if colour is not None else PTZ_GLYPH[look])
    return p


def ptz_plus(p, c):
    cx, cy = p.width // 2, p.height // 2
    p.rect(cx - 4, cy - 1, cx + 5, cy + 1, c)
    p.rect(cx - 1, cy - 4, cx + 1, cy + 5, c)


def ptz_minus(p, c):
    cx, cy = p.width // 2, p.height // 2
    p.rect(cx - 4, cy - 1, cx + 5, cy + 1, c)


def ptz_cross(p, c):
    cx, cy = p.width // 2, p.height // 2
    for i in range(-4, 5):
        p.rect(cx + i, cy + i, cx + i + 2, cy + i + 1, c)
        p.rect(cx + i, cy - i, cx + i + 2, cy - i + 1, c)


def ptz_play(p, c):
    cx, cy = p.width // 2, p.height // 2
    for i in range(9):
        p.rect(cx - 4 + i, cy - (8 - i) // 2, cx - 3 + i, cy + (8 - i) // 2 + 1, c)


def ptz_stop(p, c):
    cx, cy = p.width // 2, p.height // 2
    p.rect(cx - 4, cy - 4, cx + 4, cy + 4, c)


def ptz_pencil(p, c):
    cx, cy = p.width // 2, p.height // 2
    for i in range(-5, 5):
        p.rect(cx + i, cy - i - 1, cx + i + 2, cy - i + 1, c)
    p.rect(cx - 6, cy + 5, cx - 4, cy + 7, c)


def ptz_dot(p, c):
    cx, cy = p.width // 2, p.height // 2
    for y in range(-4, 5):
        for x in range(-4, 5):
            if x * x + y * y <= 18:
                p.put(cx + x, cy + y, c)


def ptz_tab(selected):
    top, bottom = PTZ_TAB[1 if selected else 0]
    return rounded_button((69, 21), PTZ_KEY, top, bottom)


def ptz_speed(glyph, look):
    w, h = 15, 19
    p = Picture(w, h, KEY)
    top, bottom = PTZ_FACE[look]
    p.gradient(top, bottom, 1, 1, w - 1, h - 1)
    glyph(p, PTZ_GLYPH[look])
    return p


PTZ_MOVES = (  # glyph, over, normal, disabled
    (ptz_direction(0, -1), 158, 159, 1137), (ptz_direction(-1, -1), 161, 162, 1138),
    (ptz_direction(1, -1), 164, 165, 1139), (ptz_direction(-1, 0), 170, 171, 1134),
    (ptz_direction(1, 0), 167, 168, 1135), (ptz_direction(-1, 1), 173, 174, 1133),
    (ptz_direction(0, 1), 179, 180, 1132), (ptz_direction(1, 1), 182, 183, 1136),
    (ptz_lens("zoom_in"), 185, 186, 1141), (ptz_lens("zoom_out"), 187, 188, 1125),
    (ptz_lens("focus_near"), 189, 190, 1128), (ptz_lens("focus_far"), 191, 192, 1127),
    (ptz_lens("iris_open"), 195, 194, 1129), (ptz_lens("iris_close"), 193, 196, 1130),
)

PTZ_PAGE_BUTTONS = (  # glyph, over, normal, colour (None: the face's glyph colour)
    (ptz_play, 389, 388, None), (ptz_stop, 924, 925, None), (ptz_plus, 209, 208, None),
    (ptz_cross, 211, 210, None), (ptz_pencil, 134, 212, None), (ptz_dot, 406, 415, PTZ_RED),
    (ptz_stop, 916, 919, PTZ_RED),
)


def ptz_skins(out):
    for glyph, over, normal, disabled in PTZ_MOVES:
        out[over] = ptz_button(glyph, 1)
        out[normal] = ptz_button(glyph, 0)
        out[disabled] = ptz_button(glyph, 2)
    out[176] = ptz_button(ptz_scan, 1)
    out[177] = ptz_button(ptz_scan, 0)
    out[404] = ptz_button(ptz_scan, 1, PTZ_RUN)
    out[178] = ptz_button(ptz_scan, 0, PTZ_RUN)
    out[1126] = ptz_button(ptz_scan, 2)
    out[393] = ptz_button(ptz_bulb, 1)
    out[392] = ptz_button(ptz_bulb, 0)
    out[198] = ptz_button(ptz_bulb, 1, PTZ_BLINK)
    out[199] = ptz_button(ptz_bulb, 0, PTZ_BLINK)
    out[1131] = ptz_button(ptz_bulb, 2)
    out[394] = ptz_button(ptz_wiper, 1)
    out[391] = ptz_button(ptz_wiper, 0)
    out[200] = ptz_button(ptz_wiper, 1, PTZ_BLINK)
    out[201] = ptz_button(ptz_wiper, 0, PTZ_BLINK)
    out[1140] = ptz_button(ptz_wiper, 2)
    out[205] = ptz_tab(True)
    out[206] = ptz_tab(False)
    out[480] = ptz_speed(ptz_plus, 1)
    out[481] = ptz_speed(ptz_plus, 0)
    out[482] = ptz_speed(ptz_plus, 2)
    out[488] = ptz_speed(ptz_minus, 1)
    out[487] = ptz_speed(ptz_minus, 0)
    out[486] = ptz_speed(ptz_minus, 2)
    for glyph, over, normal, colour in PTZ_PAGE_BUTTONS:
        out[over] = ptz_button(glyph, 1, colour, PTZ_PAGE_BUTTON)
        out[normal] = ptz_button(glyph, 0, colour, PTZ_PAGE_BUTTON)
    out[922] = rounded_button(PTZ_EDIT_BUTTON, YELLOW_KEY, *MSGBOX_FACE[1])
    out[923] = rounded_button(PTZ_EDIT_BUTTON, YELLOW_KEY, *MSGBOX_FACE[0])
# ---- second monitor: the view and group strip (24 x 22 buttons on a dark strip, a title band) ----
GROUP_BUTTON = (24, 22)


def g_new_view(p, c):
    p.rect(6, 5, 18, 17, c)
    p.rect(8, 7, 16, 15, TOOL_FACE[0])
    p.rect(11, 8, 13, 14, c)
    p.rect(9, 10, 15, 12, c)


def g_views_layout(p, c):
    for x, y in ((6, 5), (13, 5), (6, 12), (13, 12)):
        p.rect(x, y, x + 5, y + 5, c)


def group_strip_band():
    p = Picture(8, 18)
    p.gradient(0x5A5E66, 0x34363A)
    p.rect(0, 0, 8, 1, 0x7A7C80)
    return p


def second_view_skins():
    out = {505: group_strip_band()}
    # Modify (134/212), delete (211/210) and exit (389/388) share the PTZ panel's pictures.
    for glyph, lit, normal in ((g_new_view, 423, 422), (g_views_layout, 421, 424)):
        out[lit] = tool_button(glyph, True, GROUP_BUTTON)
        out[normal] = tool_button(glyph, False, GROUP_BUTTON)
    return out


# ---- live view editors: the area editor's slider, the image-parameter sliders, the group editor's
# layout buttons (layout index: hover, normal) ----
EDITOR_LAYOUT_BUTTONS = {0: (1239, 1238), 1: (1241, 1240), 3: (1243, 1242), 7: (1245, 1244), 2: (1247, 1246),
                         8: (1249, 1248), 4: (1237, 1250)}


def editor_skins():
    LAYOUTS.setdefault(0, "0")  # the single cell
    out = {
        576: groove((120, 16), GROOVE, KEY),
        911: turned(groove((110, 16), GROOVE, KEY)),
        912: round_thumb((16, 10), PB_THUMB_KEY),
    }
    for index, (lit, normal) in EDITOR_LAYOUT_BUTTONS.items():
        out[lit] = layout_picture(index, True)
        out[normal] = layout_picture(index, False)
    return out


# ---- playback mode panel: the faces of its command buttons (the wide time search, the three squares
# and the rows below), normal and lit ----
MODE_FACE = ((0xE4E4E6, 0xBDBDC2), (0xF2F5FA, 0xAFC3DC))  # normal, lit
MODE_SQUARE = ((0xD6D6D9, 0xA9A9AE), (0xF2F5FA, 0xAFC3DC))


def mode_face(size, faces, lit):
    w, h = size
    p = Picture(w, h, 0x201F1E)
    top, bottom = faces[1 if lit else 0]
    p.gradient(top, bottom, 1, 1, w - 1, h - 1)
    p.rect(1, 1, w - 1, 2, mix(top, 0xFFFFFF, 0.25))
    p.rect(0, h - 1, w, h, 0x101010)
    return p


def mode_panel_skins():
    return {
        1090: mode_face((218, 75), MODE_FACE, False),
        1091: mode_face((218, 75), MODE_FACE, True),
        1092: mode_face((71, 60), MODE_SQUARE, False),
        1093: mode_face((71, 60), MODE_SQUARE, True),
        1094: mode_face((218, 55), MODE_FACE, False),
        1095: mode_face((218, 55), MODE_FACE, True),
    }


# ---- live view page: the left column's section headers (lit at or above the open section) ----
SECTION_HEADER = (224, 22)


def section_header(lit, hover):
    w, h = SECTION_HEADER
    top, bottom = (TAB_LIT_TOP, TAB_LIT_BOTTOM) if lit else (TAB_NORMAL_TOP, TAB_NORMAL_BOTTOM)
    if hover:
        top, bottom = lighter(top, 0.15), lighter(bottom, 0.15)
    p = Picture(w, h)
    p.gradient(top, bottom)
    p.rect(0, 0, w, 1, mix(top, 0xFFFFFF, 0.3))
    p.rect(0, h - 1, w, h, TAB_EDGE)
    return p


def live_page_skins():
    # 902 and 1117 (pointer over): the camera header and those at or above the open section; 901 and
    # 1116: the others.
    return {902: section_header(True, False), 1117: section_header(True, True),
            901: section_header(False, False), 1116: section_header(False, True)}


# ---- alarm message bar: its background, the flashing alarm sign, the keep-open pin and the clear
# button (the pin and the clear button on the key colour) ----
ALARM_BAR_TOP = 0x3C3A38
ALARM_BAR_BOTTOM = 0x1A1918
ALARM_BAR_SIGN = (0xD02020, 0x701010)  # lit, dim
ALARM_BAR_PIN = (0xF0C040, 0xC8C4BC)  # pointer over, normal


def alarm_bar_sign(lit):
    p = Picture(23, 20, ALARM_BAR_BOTTOM)
    p.gradient(ALARM_BAR_TOP, ALARM_BAR_BOTTOM)
    face = ALARM_BAR_SIGN[0 if lit else 1]
    for y in range(2, 19):  # a warning triangle
        half = (y - 2) * 10 // 16
        p.rect(11 - half, y, 12 + half, y + 1, face)
    mark = 0xFFFFFF if lit else 0xB0A0A0
    p.rect(10, 7, 13, 14, mark)
    p.rect(10, 15, 13, 17, mark)
    return p


def alarm_pin(hover, pushed=False):
    """The keep-open pin; pushed in (one pixel down and right, a quarter darker, its needle shorter)
    while the window keeps open."""
    p = Picture(20, 20, KEY)
    c = ALARM_BAR_PIN[0 if hover else 1]
    d = 0
    if pushed:
        c = mix(c, 0x000000, 0.25)
        d = 1
    p.rect(6 + d, 3 + d, 14 + d, 5 + d, c)
    p.rect(8 + d, 5 + d, 12 + d, 11 + d, c)
    p.rect(4 + d, 11 + d, 16 + d, 13 + d, c)
    p.rect(9 + d, 13 + d, 11 + d, 18 - 2 * d, c)
    return p


def alarm_clear():
    p = Picture(20, 20, KEY)
    for i in range(4, 16):
        for d in (0, 1):
            p.put(i + d, i, 0xE6E6E6)
            p.put(19 - i - d, i, 0xE6E6E6)
    return p


def alarm_bar_skins():
    bar = Picture(4, 28)
    bar.gradient(ALARM_BAR_TOP, ALARM_BAR_BOTTOM)
    bar.rect(0, 0, 4, 1, 0x5A5654)
    return {941: bar, 949: alarm_bar_sign(True), 948: alarm_bar_sign(False), 944: alarm_pin(True),
            943: alarm_pin(False), 942: alarm_pin(True, True), 945: alarm_pin(False, True),
            1276: alarm_clear()}


# ---- e-map edit panel: the tool buttons (normal, pointer over, disabled), the group separator and
# the exit button, on the panel's background (RGB(36, 37, 39)) ----
EMAP_PANEL = 0x242527
EMAP_TOOL = (74, 50)
EMAP_PANEL_HEIGHT = 47
EMAP_TOOL_FACE = (0x34363A, 0x26272A)  # normal: top, bottom
EMAP_TOOL_LIT = (0x4E6A8C, 0x2E4660)  # pointer over
EMAP_TOOL_EDGE = 0x3E4044
EMAP_GLYPH = (0xC8C4BC, 0xF4F2EE, 0x55534F)  # normal, lit, disabled
EMAP_LIST_TAB = (13, 50)
EMAP_BADGE = {"add": 0x3AC83A, "delete": 0xE03A2A}


def emap_glyph_map(p, x, y, c):  # a folded map sheet, 16 x 13
    p.rect(x, y, x + 16, y + 1, c)
    p.rect(x, y + 12, x + 16, y + 13, c)
    for fx in (x, x + 5, x + 10, x + 15):
        p.rect(fx, y, fx + 1, y + 13, c)


def emap_glyph_child(p, x, y, c):  # a map with a smaller one in front of it
    emap_glyph_map(p, x + 3, y - 2, c)
    for row in range(y + 4, y + 13):  # the front map hides the back one: the face shows through
        p.rect(x, row, x + 10, row + 1, p.pixels[row][1])
    p.rect(x, y + 4, x + 10, y + 5, c)
    p.rect(x, y + 12, x + 10, y + 13, c)
    p.rect(x, y + 4, x + 1, y + 13, c)
    p.rect(x + 9, y + 4, x + 10, y + 13, c)


def emap_glyph_camera(p, x, y, c):  # a camera body with its lens on a post
    p.rect(x + 1, y + 2, x + 12, y + 8, c)
    p.rect(x + 12, y + 3, x + 16, y + 7, c)
    p.rect(x + 5, y + 8, x + 7, y + 12, c)
    p.rect(x + 2, y + 12, x + 10, y + 13, c)


def emap_glyph_link(p, x, y, c):  # two chain links
    for ox, oy in ((0, 5), (7, 0)):
        p.rect(x + ox, y + oy, x + ox + 9, y + oy + 1, c)
        p.rect(x + ox, y + oy + 7, x + ox + 9, y + oy + 8, c)
        p.rect(x + ox, y + oy, x + ox + 1, y + oy + 8, c)
        p.rect(x + ox + 8, y + oy, x + ox + 9, y + oy + 8, c)


def emap_glyph_alarm(p, x, y, c):  # a bell
    p.rect(x + 6, y, x + 10, y + 2, c)
    p.rect(x + 4, y + 2, x + 12, y + 4, c)
    p.rect(x + 3, y + 4, x + 13, y + 9, c)
    p.rect(x + 1, y + 9, x + 15, y + 11, c)
    p.rect(x + 6, y + 11, x + 10, y + 13, c)


def emap_glyph_properties(p, x, y, c):  # a sheet with lines of text
    p.rect(x + 2, y, x + 14, y + 1, c)
    p.rect(x + 2, y + 12, x + 14, y + 13, c)
    p.rect(x + 2, y, x + 3, y + 13, c)
    p.rect(x + 13, y, x + 14, y + 13, c)
    for ly in (3, 6, 9):
        p.rect(x + 5, y + ly, x + 11, y + ly + 1, c)


def emap_badge(p, x, y, kind, state, face=None):
    """A small plus (add) or cross (delete) at the glyph's lower right."""
    colour = EMAP_BADGE[kind]
    if state == "disabled":
        colour = mix(colour, EMAP_PANEL, 0.6)
    for row in range(y - 1, y + 8):  # a gap round the badge in the face's colour of that row
        p.rect(x - 1, row, x + 8, row + 1, face(row) if face else p.pixels[row][1])
    if kind == "add":
        p.rect(x + 3, y, x + 4, y + 7, colour)
        p.rect(x, y + 3, x + 7, y + 4, colour)
    else:
        for i in range(7):
            p.put(x + i, y + i, colour)
            p.put(x + 6 - i, y + i, colour)


def emap_tool(glyph, badge, state):
    """One tool button face: state "normal", "lit" (pointer over and pressed) or "disabled"; the glyph
    stands centred in the upper 26 pixels, the button writes its caption below (at y 27)."""
    w, full = EMAP_TOOL
    h = EMAP_PANEL_HEIGHT  # the panel shows the top 47 rows; the face ends there
    p = Picture(w, full, EMAP_PANEL)
    if state == "lit":
        p.gradient(EMAP_TOOL_LIT[0], EMAP_TOOL_LIT[1], 1, 1, w - 1, h - 1)
        edge = lighter(EMAP_TOOL_LIT[0], 0.25)
    elif state == "normal":
        p.gradient(EMAP_TOOL_FACE[0], EMAP_TOOL_FACE[1], 1, 1, w - 1, h - 1)
        edge = EMAP_TOOL_EDGE
    else:
        edge = mix(EMAP_TOOL_EDGE, EMAP_PANEL, 0.5)
    p.rect(1, 0, w - 1, 1, edge)
    p.rect(1, h - 1, w - 1, h, edge)
    p.rect(0, 1, 1, h - 1, edge)
    p.rect(w - 1, 1, w, h - 1, edge)
    c = EMAP_GLYPH[{"normal": 0, "lit": 1, "disabled": 2}[state]]
    gx, gy = (w - 16) // 2 - 2, 6
    glyph(p, gx, gy, c)
    if badge:
        emap_badge(p, gx + 14, gy + 9, badge, state)
    return p


def emap_separator():
    p = Picture(2, 44, EMAP_PANEL)
    p.rect(0, 4, 1, 40, 0x161413)
    p.rect(1, 4, 2, 40, 0x4A4643)
    return p


def emap_exit(lit):
    w, h = 28, 20
    p = Picture(w, h, EMAP_PANEL)
    if lit:
        p.gradient(lighter(CLOSE_HOVER, 0.2), CLOSE_HOVER)
    c = GLYPH if lit else EMAP_GLYPH[0]
    for i in range(8):
        for d in (0, 1):
            p.put(10 + i + d, 6 + i, c)
            p.put(17 - i + d, 6 + i, c)
    return p


def emap_list_tab(hide, lit):
    """The 13 x 50 tab beside the map tree: an arrow towards the tree that hides it, away from where
    it was that shows it again."""
    w, h = EMAP_LIST_TAB
    p = Picture(w, h, EMAP_PANEL)
    face = EMAP_TOOL_LIT if lit else EMAP_TOOL_FACE
    p.gradient(face[0], face[1], 1, 1, w - 1, h - 1)
    edge = lighter(EMAP_TOOL_LIT[0], 0.25) if lit else EMAP_TOOL_EDGE
    p.rect(1, 0, w - 1, 1, edge)
    p.rect(1, h - 1, w - 1, h, edge)
    p.rect(0, 1, 1, h - 1, edge)
    p.rect(w - 1, 1, w, h - 1, edge)
    c = EMAP_GLYPH[1 if lit else 0]
    for i in range(4):  # a solid arrow head 4 pixels deep, 7 high
        x = 4 + i if hide else 8 - i
        p.rect(x, h // 2 - i, x + 1, h // 2 + i + 1, c)
    return p


def emap_round_button(glyph, lit, key, badge=None, state=None, colour=None):
    """A 32 x 32 round button of the e-map dialog's corner (edit, clear): a disc on the key colour,
    lit while editing or under the pointer, dimmed while disabled (state "disabled"); the glyph
    centred in it, in its own colour when given."""
    size = 32
    state = state or ("lit" if lit else "normal")
    p = Picture(size, size, key)
    top, bottom = EMAP_TOOL_LIT if state == "lit" else EMAP_TOOL_FACE
    edge = lighter(EMAP_TOOL_LIT[0], 0.25) if state == "lit" else EMAP_TOOL_EDGE
    if state == "disabled":
        top, bottom = (int("%02X%02X%02X" % mix(c, EMAP_PANEL, 0.5), 16) for c in (top, bottom))
    for y in range(size):
        for x in range(size):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if d <= 15.5:
                p.put(x, y, edge if d > 14.5 else mix(top, bottom, y / (size - 1)))
    c = EMAP_GLYPH[{"normal": 0, "lit": 1, "disabled": 2}[state]]
    if colour is not None and state != "disabled":
        c = lighter(colour, 0.3) if state == "lit" else colour
    glyph(p, 8, 9, c)
    if badge:
        emap_badge(p, 21, 18, badge, state, lambda row: mix(top, bottom, row / (size - 1)))
    return p


EMAP_ALARM_BELL = 0xF0B030  # the clear button's bell while alarms are there to clear


def emap_tree_map():
    """The map tree's picture of a map, 16 x 16 on green: a folded sheet with a route on it."""
    p = Picture(16, 16, 0x00FF00)
    for x in range(1, 15):
        fold = (x - 1) // 5
        face = (0xF4ECD0, 0xE2D6B0, 0xF4ECD0)[fold]
        top = 2 if fold != 1 else 3
        p.rect(x, top, x + 1, 14 - (top - 2), face)
    for x0, x1, top in ((1, 6, 2), (6, 11, 3), (11, 15, 2)):
        p.line(x0, top, x1 - 1, top, 0x5A4A30)
        p.line(x0, 14 - (top - 2) - 1, x1 - 1, 14 - (top - 2) - 1, 0x5A4A30)
    for x, top in ((1, 2), (6, 3), (11, 2), (14, 2)):
        p.rect(x, top, x + 1, 14 - (top - 2), 0x5A4A30)
    p.line(3, 10, 7, 6, 0xD03A2A)
    p.line(7, 6, 12, 9, 0xD03A2A)
    p.rect(11, 5, 13, 7, 0x2A7AD0)
    return p


def emap_glyph_pencil(p, x, y, c):  # a pencil lying from lower left to upper right
    for i in range(12):
        for d in (0, 1, 2):
            p.put(x + 2 + i + d, y + 12 - i, c)
    p.put(x + 1, y + 13, c)
    p.put(x + 2, y + 13, c)
    p.put(x + 1, y + 12, c)


def emap_panel_skins():
    tools = {  # (enabled normal, pointer over, disabled): glyph and badge
        (610, 611, 609): (emap_glyph_map, "add"),
        (612, 613, 614): (emap_glyph_child, "add"),
        (616, 617, 615): (emap_glyph_map, "delete"),
        (620, 621, 619): (emap_glyph_camera, "add"),
        (623, 624, 622): (emap_glyph_link, "add"),
        (626, 627, 625): (emap_glyph_alarm, "add"),
        (629, 630, 628): (emap_glyph_properties, None),
    }
    out = {618: emap_separator(), 880: emap_exit(False), 879: emap_exit(True),
           632: emap_list_tab(True, False), 633: emap_list_tab(True, True),
           634: emap_list_tab(False, False), 635: emap_list_tab(False, True),
           645: emap_round_button(emap_glyph_pencil, False, 0x00FF00),
           646: emap_round_button(emap_glyph_pencil, True, 0x00FF00),
           664: emap_round_button(emap_glyph_alarm, False, 0xFF00FF, "delete", colour=EMAP_ALARM_BELL),
           665: emap_round_button(emap_glyph_alarm, True, 0xFF00FF, "delete", colour=EMAP_ALARM_BELL),
           666: emap_round_button(emap_glyph_alarm, False, 0xFF00FF, "delete", state="disabled"),
           1089: emap_tree_map()}
    for (normal, lit, disabled), (glyph, badge) in tools.items():
        out[normal] = emap_tool(glyph, badge, "normal")
        out[lit] = emap_tool(glyph, badge, "lit")
        out[disabled] = emap_tool(glyph, badge, "disabled")
    return out


# ---- alarm linkage: the source lists' icons (16 x 16 on white, the lists' transparent colour), the
# tick of a linked action and the page's own picture ----
WHITE_KEY = 0xFFFFFF
LINK_INK = 0x2C3440
LINK_BELL = 0xE8A020
LINK_INPUT = 0xD8B020
LINK_CAMERA = 0x2F6DB5
LINK_WARN = 0xF08A20
LINK_BAD = 0xD02020
LINK_GOOD = 0x2EA83A
LINK_DISK = 0x6A7480
LINK_PAGE_BACK = 0xC0C0C0  # the page's background behind its picture


def link_bell(p, x, y, s, colour):
    """A bell 12 * s wide whose top sits at (x, y)."""
    for i in range(int(10 * s)):
        half = int((2 + i * 4 / (10 * s)) * s)
        p.rect(x + int(6 * s) - half, y + int(1 * s) + i, x + int(6 * s) + half, y + int(2 * s) + i, colour)
    p.rect(x, y + int(11 * s), x + int(12 * s), y + int(12 * s), LINK_INK)
    disc(p, x + 6 * s - 0.5, y + 12.5 * s, 1.3 * s, LINK_INK)


def link_camera(p, colour):
    p.rect(1, 4, 11, 12, LINK_INK)
    p.rect(2, 5, 10, 11, colour)
    disc(p, 6, 8, 2.2, 0xD8E8F8)
    for i in range(4):
        p.rect(11 + i, 6 - i // 2, 12 + i, 10 + i // 2, LINK_INK)


def link_triangle(p, colour):
    for i in range(12):
        half = i * 6 // 11
        p.rect(8 - half - 1, 2 + i, 8 + half + 1, 3 + i, colour)
    p.rect(7, 5, 9, 10, WHITE_KEY if colour != WHITE_KEY else LINK_INK)
    p.rect(7, 11, 9, 13, 0xFFFFFE)  # just off the key: the dot stays visible


def link_disk(p):
    p.rect(1, 3, 15, 13, LINK_INK)
    p.rect(2, 4, 14, 12, LINK_DISK)
    disc(p, 8, 8, 3, 0xC8CCD2)
    disc(p, 8, 8, 1, LINK_INK)


def link_icon(kind):
    p = Picture(16, 16, WHITE_KEY)
    if kind == "all":  # every alarm: a bell
        link_bell(p, 2, 1, 1.0, LINK_BELL)
    elif kind == "inputs":  # alarm inputs: a lightning bolt
        for i in range(7):
            p.rect(8 - i // 2, 1 + i, 11 - i // 2, 2 + i, LINK_INPUT)
        p.rect(4, 8, 12, 9, LINK_INPUT)
        for i in range(7):
            p.rect(7 - i // 2 + 2, 9 + i, 10 - i // 2, 10 + i, LINK_INPUT)
        p.line(8, 1, 4, 8, LINK_INK)
    elif kind == "channels":  # camera alarms: a camera with a red alarm dot
        link_camera(p, LINK_CAMERA)
        disc(p, 12.5, 3, 2.4, LINK_BAD)
    elif kind == "camera":
        link_camera(p, LINK_CAMERA)
    elif kind == "exceptions":
        link_triangle(p, LINK_WARN)
    elif kind == "disk-full":
        link_disk(p)
        p.rect(3, 13, 13, 15, LINK_BAD)
    elif kind == "disk-error":
        link_disk(p)
        for d in (0, 1):
            p.line(9 + d, 9, 15 + d, 15, LINK_BAD)
            p.line(15 + d, 9, 9 + d, 15, LINK_BAD)
    elif kind == "net-down":  # a broken cable
        p.rect(1, 7, 6, 9, LINK_INK)
        p.rect(10, 7, 15, 9, LINK_INK)
        p.line(6, 5, 7, 11, LINK_BAD)
        p.line(9, 5, 10, 11, LINK_BAD)
    elif kind == "ip-conflict":  # two screens facing each other
        for x in (0, 9):
            p.rect(x, 3, x + 7, 9, LINK_INK)
            p.rect(x + 1, 4, x + 6, 8, 0x5CA8F0)
            p.rect(x + 2, 10, x + 5, 11, LINK_INK)
        p.rect(6, 12, 10, 14, LINK_BAD)
    elif kind == "illegal-access":  # a closed padlock
        p.rect(5, 2, 11, 3, LINK_INK)
        p.rect(4, 3, 5, 8, LINK_INK)
        p.rect(11, 3, 12, 8, LINK_INK)
        p.rect(3, 8, 13, 15, LINK_BELL)
        p.rect(7, 10, 9, 13, LINK_INK)
    elif kind == "tick":
        for d in (0, 1, 2):
            p.line(2, 8 + d, 6, 12 + d, LINK_GOOD)
            p.line(6, 12 + d, 14, 3 + d, LINK_GOOD)
    return p


def link_page_icon():
    """The alarm linkage page's picture: a bell ringing, 32 x 32 on the page's grey."""
    p = Picture(32, 32, LINK_PAGE_BACK)
    link_bell(p, 6, 3, 1.7, LINK_BELL)
    for k in (0, 1):  # the ringing strokes at both sides
        p.line(3 - 2 * k, 6 + 2 * k, 3 - 2 * k, 14 + 2 * k, LINK_INK)
        p.line(28 + 2 * k, 6 + 2 * k, 28 + 2 * k, 14 + 2 * k, LINK_INK)
    return p


LINK_ICONS = {1198: "all", 1197: "inputs", 1185: "channels", 473: "exceptions", 1196: "camera",
              1188: "exceptions", 1187: "disk-full", 1186: "disk-error", 1182: "net-down",
              1183: "ip-conflict", 1184: "illegal-access", 1205: "tick"}


def alarm_link_skins():
    out = {ident: link_icon(kind) for ident, kind in LINK_ICONS.items()}
    out[465] = link_page_icon()
    return out


# ---- e-map elements: the icons of camera points (593-596), alarm points (597-601) and map links
# (602-605), 24 x 24, a white glyph on a disc of the style's colour ----
EMAP_ELEMENT = 24
EMAP_ELEMENT_KEY = 0xFF00FF
EMAP_ELEMENT_RIM = 0xFFFFFF
EMAP_ELEMENTS = {  # icon id: (kind, disc colour)
    593: ("camera", 0x2878DC), 594: ("camera", 0x1E9AA8), 595: ("camera", 0x6A58C8), 596: ("camera", 0x50606E),
    597: ("alarm", 0xE67814), 598: ("alarm", 0xD02828), 599: ("alarm", 0xC8A000), 600: ("alarm", 0xB0388C),
    601: ("alarm", 0x8A5A28),
    602: ("link", 0x28AA50), 603: ("link", 0x2E8AC8), 604: ("link", 0x7A9A28), 605: ("link", 0x3C6E50),
}


def emap_element_icon(kind, colour, n=EMAP_ELEMENT):
    """An element's icon, n x n (24 on the map, 16 in the map tree): a disc with the kind's glyph,
    drawn on the 24-pixel grid scaled to n."""
    s = n / EMAP_ELEMENT

    def c(v):
        return round(v * s)

    p = Picture(n, n, EMAP_ELEMENT_KEY)
    disc(p, 11.5 * s, 11.5 * s, 11.4 * s, EMAP_ELEMENT_RIM)
    disc(p, 11.5 * s, 11.5 * s, 10.3 * s, colour)
    g = EMAP_ELEMENT_RIM
    if kind == "camera":  # a body and its lens
        p.rect(c(5), c(8), c(15), c(16), g)
        for i in range(c(5)):
            p.rect(c(15) + i, c(11) - i, c(15) + i + 1, c(13) + i, g)
    elif kind == "alarm":  # a bell
        rows = c(10)
        for i in range(rows):
            half = c(2) + i * c(4) // (rows - 1)
            p.rect(c(12) - half, c(6) + i, c(12) + half, c(6) + i + 1, g)
        p.rect(c(11), c(5), c(13), c(6), g)
        disc(p, 11.5 * s, 17.5 * s, 1.6 * s, g)
    else:  # an arrow to the right
        p.rect(c(5), c(10), c(13), c(14), g)
        for i in range(c(7)):
            p.rect(c(13) + i, c(6) + i, c(13) + i + 1, c(18) - i, g)
    return p


def icon_file(picture, key):
    """An icon file holding one PNG picture, the key colour transparent."""
    data = picture.png(key)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", picture.width, picture.height, 0, 0, 1, 32, len(data), 22)
    return header + entry + data


EMAP_TREE_ICONS = {1257: ("camera", 0x2878DC), 1258: ("link", 0x28AA50), 1259: ("alarm", 0xE67814)}


def emap_element_icons():
    icons = {ident: icon_file(emap_element_icon(kind, colour), EMAP_ELEMENT_KEY)
             for ident, (kind, colour) in EMAP_ELEMENTS.items()}
    icons.update({ident: icon_file(emap_element_icon(kind, colour, 16), EMAP_ELEMENT_KEY)
                  for ident, (kind, colour) in EMAP_TREE_ICONS.items()})
    return icons


# ---- live pane overlay: the PTZ pad's arrows (32 x 32 icons at the video's edges and corners, the
# arrow pointing outwards) and the two-way audio mark (bitmap, 16 x 16 like the record marks) ----
PTZ_ARROWS = {963: (0, -1), 951: (0, 1), 952: (-1, 0), 959: (1, 0),
              958: (-1, -1), 961: (1, -1), 957: (-1, 1), 960: (1, 1)}
PTZ_ARROW_FILL, PTZ_ARROW_EDGE = 0xF0F4F8, 0x202428


def ptz_arrow(dx, dy):
    """An arrow (a head on a shaft) pointing along (dx, dy) from the centre of a 32 x 32 cell."""
    p = Picture(32, 32, KEY)
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length

    def width(along):  # half the arrow's width at a distance along it, or None outside it
        if 0 <= along <= 12:
            return (12 - along) * 0.75
        if -10 <= along < 0:
            return 2.5
        return None

    for y in range(32):
        for x in range(32):
            rx, ry = x + 0.5 - 16, y + 0.5 - 16
            along = rx * ux + ry * uy
            across = abs(-rx * uy + ry * ux)
            half = width(along)
            if half is not None and across <= half:
                inner = [width(along + d) for d in (-1.2, 1.2)]
                edge = None in inner or across > min(inner + [half]) - 1.2
                p.put(x, y, PTZ_ARROW_EDGE if edge else PTZ_ARROW_FILL)
    return p


def intercom_mark():
    """A microphone on its stand."""
    p = Picture(16, 16, GREEN_KEY)
    p.rect(6, 1, 10, 10, 0x202020)
    p.rect(7, 2, 9, 9, 0x2EA8C8)
    for x in (4, 11):
        p.rect(x, 6, x + 1, 10, 0x202020)
    p.rect(4, 10, 12, 11, 0x202020)
    p.rect(7, 11, 9, 13, 0x202020)
    p.rect(5, 13, 11, 15, 0x202020)
    return p


def overlay_icons():
    return {ident: icon_file(ptz_arrow(dx, dy), KEY) for ident, (dx, dy) in PTZ_ARROWS.items()}


# ---- splash window and about box: the splash's background (image 1285, its corners in the key
# colour, which the layered window leaves out), the turning mark's strip of 36 cells of 16 x 16
# (image 377, transparent around the dots) and the about box's picture (bitmap 1272) ----
SPLASH = (480, 260)
SPLASH_BODY_TOP, SPLASH_BODY_BOTTOM = 0x2A323C, 0x181C21
SPLASH_BAND_TOP, SPLASH_BAND_BOTTOM = 0x3A5A82, 0x223A58
SPLASH_EDGE = 0x7F96BD
SPLASH_TEXT = 0xE8ECF0
SPLASH_CORNER = 10
MARK_CELL, MARK_CELLS = 16, 36
MARK_DOT, MARK_LIT = 0x55657E, 0xE8F0FF
ABOUT_PICTURE = 64
ABOUT_BACK = 0xC0C0C0  # the about box's grey brush


def lens(p, cx, cy, scale, ring):
    for y in range(p.height):
        for x in range(p.width):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5 / scale
            if d < 10:
                p.put(x, y, 0x0C0E10 if d > 3.5 else 0x3F7FBF)
            elif d < 15:
                p.put(x, y, 0x6C87A8)
            elif 20 <= d < 23:
                p.put(x, y, ring)


def splash_background():
    w, h = SPLASH
    p = Picture(w, h, KEY)
    inside = Picture(w, h)
    inside.gradient(SPLASH_BODY_TOP, SPLASH_BODY_BOTTOM)
    inside.gradient(SPLASH_BAND_TOP, SPLASH_BAND_BOTTOM, 0, 0, w, 96)
    inside.rect(0, 96, w, 98, SPLASH_EDGE)
    lens(inside, 52, 48, 1.4, SPLASH_TEXT)
    block_text(inside, "TAVO-2000 NVR", 104, 30, 4, SPLASH_TEXT)
    inside.rect(104, 66, 104 + 13 * 6 * 4 - 4, 68, SPLASH_EDGE)
    r = SPLASH_CORNER
    for y in range(h):
        for x in range(w):
            cx = r if x < r else w - 1 - r if x > w - 1 - r else x
            cy = r if y < r else h - 1 - r if y > h - 1 - r else y
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r:
                edge = x in (0, w - 1) or y in (0, h - 1) or d > r - 1
                p.put(x, y, SPLASH_EDGE if edge else inside.pixels[y][x])
    return p


def splash_mark_strip():
    p = Picture(MARK_CELL * MARK_CELLS, MARK_CELL, KEY)
    for cell in range(MARK_CELLS):
        lit = cell // 3
        for i in range(12):
            a = math.pi * 2 * i / 12
            x = cell * MARK_CELL + 8 + 5.5 * math.sin(a)
            y = 8 - 5.5 * math.cos(a)
            behind = (lit - i) % 12
            colour = MARK_LIT if behind == 0 else mix(MARK_LIT, MARK_DOT, 0.5) if behind == 1 else MARK_DOT
            disc(p, x, y, 1.6 if behind == 0 else 1.3, colour)
    return p


def about_picture():
    n = ABOUT_PICTURE
    p = Picture(n, n, ABOUT_BACK)
    inside = Picture(n, n)
    inside.gradient(SPLASH_BAND_TOP, SPLASH_BAND_BOTTOM)
    lens(inside, n / 2, n / 2, 1.15, SPLASH_TEXT)
    r = 8
    for y in range(n):
        for x in range(n):
            cx = min(max(x, r), n - 1 - r)
            cy = min(max(y, r), n - 1 - r)
            if ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 <= r:
                p.put(x, y, inside.pixels[y][x])
    return p


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "bitmap")
    os.makedirs(folder, exist_ok=True)
    pictures = skins()
    pictures.update(panels())
    pictures.update(scroll_skin())
    pictures.update(slider_ex())
    pictures.update(playback_widget_skins())
    pictures.update(system_pictures())
    pictures.update(liveview_skins())
    pictures.update(live_page_skins())
    pictures.update(playback_panel_skins())
    pictures.update(smart_skins())
    ptz_skins(pictures)
    pictures.update(second_view_skins())
    pictures.update(editor_skins())
    pictures.update(mode_panel_skins())
    pictures.update(alarm_bar_skins())
    pictures.update(emap_panel_skins())
    pictures.update(alarm_link_skins())
    pictures[1272] = about_picture()
    pictures[314] = tick_boxes()
    pictures[1064] = intercom_mark()
    for ident, picture in sorted(pictures.items()):
        with open(os.path.join(folder, "%d.png" % ident), "wb") as f:
            f.write(picture.png())
    image_folder = os.path.join(folder, "..", "custom", "IMAGE")
    os.makedirs(image_folder, exist_ok=True)
    with open(os.path.join(image_folder, "1285.png"), "wb") as f:
        f.write(splash_background().png())
    with open(os.path.join(image_folder, "377.png"), "wb") as f:
        f.write(splash_mark_strip().png(KEY))
    cursor_folder = os.path.join(folder, "..", "cursor")
    os.makedirs(cursor_folder, exist_ok=True)
    for ident, data in sorted(cursors().items()):
        with open(os.path.join(cursor_folder, "%d.cur" % ident), "wb") as f:
            f.write(data)
    icon_folder = os.path.join(folder, "..", "icon")
    os.makedirs(icon_folder, exist_ok=True)
    icons = emap_element_icons()
    icons.update(overlay_icons())
    for ident, data in sorted(icons.items()):
        with open(os.path.join(icon_folder, "%d.ico" % ident), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
