#!/usr/bin/env python3
"""Draws the pictures of the live view and playback panels into livara/res/bitmap/<id>.png and
replayo/res/bitmap/<id>.png: the top and bottom bar pieces and every button in its looks (and the
playback panel's hand pointer, replayo/res/cursor/236.cur), and the list
header strips of Livara's warning list and Logsift's log list (logsift/res/bitmap). The glyphs,
colours and button faces are the operator program's own (res/skins/make-skins.py), so the panels look
like its tool strips. Change the tables here and run it again rather than editing the pictures."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CONTROLS = os.path.dirname(HERE)
_spec = importlib.util.spec_from_file_location(
    "skins", os.path.join(CONTROLS, "..", "res", "skins", "make-skins.py"))
skins = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(skins)
Picture, disc = skins.Picture, skins.disc
TOOL_FACE, TOOL_GLYPH = skins.TOOL_FACE, skins.TOOL_GLYPH

TITLE_BACK = (0x3A3F46, 0x1C2026)  # the top bar's gradient
TITLE_EDGE = 0x5A6068
RECORD = 0xE03A2A
LEVEL = 0x5CC85C  # the volume button's level marks


class View:
    """A glyph's 32 x 32 drawing box placed on a picture at (dx, dy), scaled by s."""

    def __init__(self, p, dx, dy, s=1.0):
        self.p, self.dx, self.dy, self.s = p, dx, dy, s
        self.width = self.height = 32

    def _x(self, x):
        return int(round(x * self.s)) + self.dx

    def _y(self, y):
        return int(round(y * self.s)) + self.dy

    def rect(self, left, top, right, bottom, colour):
        r, b = max(self._x(right), self._x(left) + 1), max(self._y(bottom), self._y(top) + 1)
        self.p.rect(self._x(left), self._y(top), r, b, colour)

    def put(self, x, y, colour):
        self.rect(x, y, x + 1, y + 1, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)


def button(glyph, look, size, scale=1.0):
    """look: "up", "down" (pressed or marked) or "off" (disabled)."""
    w, h = size
    p = skins.tool_button(lambda p, c: None, look == "down", size)
    side = 32 * scale
    view = View(p, int((w - side) // 2), int((h - side) // 2), scale)
    glyph(view, TOOL_GLYPH[1 if look == "down" else 0])
    return skins.pbc_dimmed(p) if look == "off" else p


def bar_piece(height, title):
    p = Picture(8, height)
    if title:
        p.gradient(TITLE_BACK[0], TITLE_BACK[1])
        p.rect(0, height - 1, 8, height, TITLE_EDGE)
    else:
        p.gradient(skins.TOOL_BACK[0], skins.TOOL_BACK[1])
        p.rect(0, 0, 8, 1, 0x6A6C70)
    return p


def bar_end(height, title, right):
    p = bar_piece(height, title)
    x = 7 if right else 0
    p.rect(x, 0, x + 1, height, 0x1E2024)
    return p


# ---- glyphs the program's skins do not have ----


def g_camera(p, c):
    p.rect(8, 11, 24, 23, c)
    p.rect(12, 8, 18, 11, c)
    disc(p, 16, 17, 4.5, TOOL_FACE[0])
    disc(p, 16, 17, 2.5, c)


def g_record_stop(p, c):
    disc(p, 16, 16, 8, RECORD)
    p.rect(13, 13, 19, 19, c)


def g_page(left):
    def glyph(p, c):
        skins.g_triangle(p, c, 12 if left else 13, left)
    return glyph


def g_volume(lit):
    def glyph(p, c):  # five level marks, rising
        for i in range(5):
            p.rect(15, 22 - 3 * i, 17, 24 - 3 * i, LEVEL if lit else c)
    return glyph


def g_clip(writing):
    def glyph(p, c):
        skins.g_save(p, c)
        if writing:
            disc(p, 22, 22, 4.5, RECORD if writing == 1 else 0x7A2A22)
    return glyph


def warning_triangle():
    """16 x 16 on the list's mask colour 0x010101: a yellow triangle with a dark mark."""
    p = Picture(16, 16, 0x010101)
    for y in range(1, 15):
        half = (y - 1) * 7 // 13
        p.rect(8 - half - 1, y, 8 + half + 1, y + 1, 0xF0C020)
    p.rect(7, 5, 9, 11, 0x2A2010)
    p.rect(7, 12, 9, 14, 0x2A2010)
    return p


# ---- live view panel ----
LIVE_LAYOUT = ((1, 212, 215), (2, 213, 216), (3, 214, 217), (4, 276, 274), (5, 277, 275))
LIVE_TOOLS = (  # glyph, up, down; 36 x 34
    (skins.t_stop_all, 220, 221), (g_camera, 218, 219), (skins.t_record(RECORD), 222, 223),
    (g_record_stop, 224, 225), (g_page(True), 226, 227), (g_page(False), 228, 229))


def live_panel():
    out = {205: bar_end(30, True, False), 206: bar_piece(30, True), 207: bar_end(30, True, True),
           208: bar_end(34, False, False), 209: bar_piece(34, False), 210: bar_end(34, False, True)}
    for n, up, down in LIVE_LAYOUT:
        out[up] = button(skins.g_grid(n, False), "up", (24, 34))
        out[down] = button(skins.g_grid(n, False, skins.PBC_MARK), "down", (24, 34))
    for glyph, up, down in LIVE_TOOLS:
        out[up] = button(glyph, "up", (36, 34))
        out[down] = button(glyph, "down", (36, 34))
    out[235] = button(skins.t_sound(False), "up", (29, 34))
    out[231] = button(skins.t_sound(True), "up", (29, 34))
    out[248] = button(g_volume(False), "off", (11, 34))
    out[236] = button(g_volume(True), "up", (11, 34))
    out[211] = button(skins.t_full_screen, "up", (19, 19), 0.625)
    out[249] = button(skins.g_restore, "up", (19, 19), 0.625)
    out[250] = warning_triangle()
    return out


# ---- playback panel: each look as normal, pressed and disabled (id, id + 1, id + 2) ----
PLAY_BUTTONS = (  # first id, glyph, size, scale
    (300, skins.t_full_screen, (19, 19), 0.625), (303, skins.g_restore, (19, 19), 0.625),
    (306, skins.t_pause(True), (37, 21), 1.0), (309, skins.t_pause(False), (37, 21), 1.0),
    (312, skins.g_stop, (37, 21), 0.8), (315, skins.g_speed(False), (37, 21), 1.0),
    (318, skins.g_speed(True), (37, 21), 1.0), (321, skins.g_step, (37, 21), 1.0),
    (324, g_camera, (29, 34), 1.0), (327, g_clip(0), (29, 34), 1.0), (330, g_clip(1), (29, 34), 1.0),
    (333, g_clip(2), (29, 34), 1.0), (336, skins.t_sound(True), (29, 34), 1.0),
    (339, skins.t_sound(False), (29, 34), 1.0), (342, g_volume(True), (11, 34), 1.0))


def playback_panel():
    out = {202: bar_end(30, True, False), 203: bar_piece(30, True), 204: bar_end(30, True, True),
           205: bar_end(34, False, False), 206: bar_piece(34, False), 207: bar_end(34, False, True)}
    for first, glyph, size, scale in PLAY_BUTTONS:
        for i, look in enumerate(("up", "down", "off")):
            out[first + i] = button(glyph, look, size, scale)
    return out


def list_header(fill, first, right):
    """The list header's 2 x 21 strips (the program's own list header look): fill, first item's left
    edge, every item's right edge."""
    return {fill: skins.header_slice(None), first: skins.header_slice("first"),
            right: skins.header_slice("right")}


def main():
    live = live_panel()
    live.update(list_header(270, 271, 269))  # the warning list
    for folder, pictures in (("livara", live), ("replayo", playback_panel()),
                             ("logsift", list_header(209, 201, 202))):
        path = os.path.join(CONTROLS, folder, "res", "bitmap")
        os.makedirs(path, exist_ok=True)
        for ident, picture in sorted(pictures.items()):
            with open(os.path.join(path, "%d.png" % ident), "wb") as f:
                f.write(picture.png())
    # The playback panel's pointer over its buttons: the program's hand.
    path = os.path.join(CONTROLS, "replayo", "res", "cursor")
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "236.cur"), "wb") as f:
        f.write(skins.cursor_file(skins.hand_cursor(), skins.HAND_HOTSPOT))


if __name__ == "__main__":
    main()
