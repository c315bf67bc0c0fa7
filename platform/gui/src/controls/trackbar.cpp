// Trackbars (sliders) and up-down (spin) controls.
#include "control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gui::controls {
namespace {

// Implements two controls that hold a position within a range and report changes to the parent as
// scroll messages. For the trackbar, Layout turns the position into pixels and PosFrom turns
// pixels back; painting, hit testing and dragging share this geometry, so they agree on where the
// thumb is. Its input handlers call SetPos first and Scroll afterwards, so a parent that asks for
// the position in its handler gets the new one. The up-down works through Step, which reads the
// buddy window's text, asks the parent, changes the position, writes the text back and then
// notifies.
struct Trackbar : ControlState {
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    int ticFreq = 1;
    std::vector<int> tics;
    int selStart = 0;
    int selEnd = 0;
    int thumbLength = 20;
    bool tracking = false;
    int grabOffset = 0;
    bool focused = false;
};

// Extent along the axis. It is odd, so the thumb has a middle pixel with five on either side.
constexpr int kThumbWidth = 11;

// Tells which axis the slider runs along; Scroll also picks WM_VSCROLL or WM_HSCROLL by it.
bool Vertical(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_VERT) != 0;
}

// Geometry along the slider's axis: the channel from a to b, the thumb centred on the position.
struct Geometry {
    // Both rectangles are in client coordinates.
    RECT channel{};
    RECT thumb{};
    // Pixel positions of the thumb's centre at min and at max.
    int from = 0;
    int to = 0;
};

// Computes the geometry anew from the client size, style and position, so nothing has to be kept
// up to date on a resize. A horizontal slider 200 wide has from = 9 and to = 191; position 50 of 0
// to 100 puts the centre at 9 + 182 * 50 / 100 = 100.
Geometry Layout(HWND hwnd, const Trackbar* t) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool vert = Vertical(hwnd);
    const int length = vert ? client.bottom : client.right;
    const int across = vert ? client.right : client.bottom;
    Geometry g;
    g.from = kThumbWidth / 2 + 4;
    // At least one pixel of travel remains in a tiny window, so to stays greater than from.
    g.to = std::max(g.from + 1, length - kThumbWidth / 2 - 4);
    // The thumb shrinks to leave 8 pixels across the axis, but not below 8: with 24 pixels across,
    // a length of 20 becomes 16.
    const int thumbAcross = std::min(t->thumbLength, std::max(8, across - 8));
    // Ticks on both sides centre the thumb; ticks above (left) put it nearer the far side.
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    const int top = (style & TBS_BOTH)  ? (across - thumbAcross) / 2
                    : (style & TBS_TOP) ? std::max(4, across - thumbAcross - 4)
                                        : 4;
    const int mid = top + thumbAcross / 2;
    // An empty range counts as 1, which avoids a division by zero and leaves the thumb at from.
    const int range = std::max(1, t->max - t->min);
    // The product is taken in 64 bits, since pixels times a large range can exceed an int.
    const int at = g.from + int(int64_t(g.to - g.from) * (t->pos - t->min) / range);
    if (vert) {
        g.channel = RECT{mid - 2, g.from - 2, mid + 2, g.to + 2};
        // The right and bottom edges of a RECT are exclusive, so the extra 1 makes the thumb 11
        // pixels: a centre of 100 gives 95 to 106.
        g.thumb = RECT{top, at - kThumbWidth / 2, top + thumbAcross, at + kThumbWidth / 2 + 1};
    } else {
        g.channel = RECT{g.from - 2, mid - 2, g.to + 2, mid + 2};
        g.thumb = RECT{at - kThumbWidth / 2, top, at + kThumbWidth / 2 + 1, top + thumbAcross};
    }
    return g;
}

// The inverse of the mapping in Layout, for a coordinate along the axis. Adding half the span
// rounds to the nearest position: with the 200 pixel slider, 101 gives (92 * 100 + 91) / 182 = 51.
// Coordinates beyond the ends are clamped, as happens when a drag leaves the window.
int PosFrom(HWND hwnd, const Trackbar* t, int coordinate) {
    const Geometry g = Layout(hwnd, t);
    const int span = std::max(1, g.to - g.from);
    const int value = t->min + int((int64_t(coordinate - g.from) * (t->max - t->min) + span / 2) / span);
    return std::clamp(value, t->min, t->max);
}

// Reports to the parent, with the control's handle in lParam so the parent can tell its sliders
// apart. The position shares wParam with the code and keeps only its low 16 bits; TBM_GETPOS gives
// the full value.
void Scroll(HWND hwnd, int code, int pos) {
    SendMessage(GetParent(hwnd), Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                reinterpret_cast<LPARAM>(hwnd));
}

// Clamps and stores the position and repaints only on a change. It does not notify the parent, so
// TBM_SETPOS stays silent and user input has to call Scroll itself. Clamping needs min <= max,
// which the range messages ensure.
void SetPos(HWND hwnd, Trackbar* t, int pos) {
    pos = std::clamp(pos, t->min, t->max);
    if (pos != t->pos) {
        t->pos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// The thumb: a raised block, pointed towards the ticks when they are on one side only; a disabled
// thumb is dithered.
void PaintThumb(HDC dc, const RECT& r, DWORD style, bool vert, bool enabled) {
    // Without ticks, or with ticks on both sides, there is no single side to point to, and a plain
    // block is drawn.
    const bool pointed = !(style & (TBS_BOTH | TBS_NOTICKS));
    if (!pointed) {
        RECT thumb = r;
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    } else {
        // Five corners; the tip points down (right), or up (left) with TBS_TOP.
        const bool toStart = (style & TBS_TOP) != 0;
        // From here on, w is the thumb's size along the axis and depth its size across, so one set
        // of corners serves all four directions.
        const int w = vert ? r.bottom - r.top : r.right - r.left;
        const int tip = w / 2;
        // Maps thumb coordinates to the window, swapping axes for a vertical slider and mirroring
        // for TBS_TOP.
        auto at = [&](int along, int across) {
            // along the thumb's width, across towards the tip (0 = the flat end)
            const int a = toStart ? (vert ? r.right - 1 - across : r.bottom - 1 - across)
                                  : (vert ? r.left + across : r.top + across);
            return vert ? POINT{a, r.top + along} : POINT{r.left + along, a};
        };
        const int depth = (vert ? r.right - r.left : r.bottom - r.top) - 1;
        // A horizontal thumb from (0, 4) to (11, 24) gives w = 11, tip = 5 and depth = 19, and so
        // the corners (0, 4), (10, 4), (10, 18), (5, 23) and (0, 18).
        const POINT shape[5] = {at(0, 0), at(w - 1, 0), at(w - 1, depth - tip), at(w / 2, depth),
                                at(0, depth - tip)};
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
        HGDIOBJ oldBrush = SelectObject(dc, face);
        // The fill has no outline of its own; the edges are drawn one by one below in light and
        // dark.
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, shape, 5);
        SelectObject(dc, oldBrush);
        DeleteObject(face);
        auto line = [&](POINT a, POINT b, int color) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
            SelectObject(dc, pen);
            MoveToEx(dc, a.x, a.y, nullptr);
            LineTo(dc, b.x, b.y);
            // The pen has to leave the device context before it can be deleted.
            SelectObject(dc, GetStockObject(NULL_PEN));
            DeleteObject(pen);
        };
        // Light where the light falls (top and left), dark on the far edges.
        const bool lightFlat = !toStart;
        line(shape[4], shape[0], COLOR_3DHILIGHT);
        line(shape[0], shape[1], lightFlat ? COLOR_3DHILIGHT : COLOR_3DDKSHADOW);
        line(shape[1], shape[2], COLOR_3DDKSHADOW);
        line(shape[2], shape[3], COLOR_3DDKSHADOW);
        line(shape[3], shape[4], lightFlat ? COLOR_3DDKSHADOW : COLOR_3DHILIGHT);
        SelectObject(dc, oldPen);
    }
    if (!enabled) {
        const COLORREF light = GetSysColor(COLOR_3DHILIGHT);
        for (int y = r.top + 2; y < r.bottom - 2; ++y) {
            // The first column shifts by one on odd rows, which makes a checkerboard. The inset of
            // two pixels spares the edges.
            for (int x = r.left + 2 + ((y - r.top) & 1); x < r.right - 2; x += 2) {
                SetPixelV(dc, x, y, light);
            }
        }
    }
}

// Draws background, ticks, channel, thumb and focus in that order, so the thumb covers the
// channel. The parent can replace parts or the whole through NM_CUSTOMDRAW.
void Paint(HWND hwnd, Trackbar* t, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, ControlColors(hwnd, WM_CTLCOLORSTATIC, dc));
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    const Geometry g = Layout(hwnd, t);
    NMCUSTOMDRAW cd{};
    cd.hdc = dc;
    cd.rc = client;
    cd.dwDrawStage = CDDS_PREPAINT;
    // The answer to this first notification decides which later ones are sent.
    const LRESULT pre = NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW);
    // The parent draws everything itself; only the background has been painted so far.
    if (pre & CDRF_SKIPDEFAULT) {
        return;
    }
    // Returns whether the control should draw the part itself. Without CDRF_NOTIFYITEMDRAW the
    // parent is not asked and the answer is yes.
    auto part = [&](DWORD item, const RECT& r) {
        if (!(pre & CDRF_NOTIFYITEMDRAW)) {
            return true;
        }
        cd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.dwItemSpec = item;
        cd.rc = r;
        // Only the thumb can be reported as selected, during a drag; otherwise the state shows the
        // focus.
        cd.uItemState = item == TBCD_THUMB && t->tracking ? CDIS_SELECTED : (t->focused ? CDIS_FOCUS : 0);
        return !(NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT);
    };
    if (!(style & TBS_NOTICKS) && part(TBCD_TICS, client)) {
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        const bool vert = Vertical(hwnd);
        // Ticks below (right of) the thumb, above (left of) it with TBS_TOP, on both sides with TBS_BOTH.
        const bool after = (style & TBS_BOTH) || !(style & TBS_TOP);
        const bool before = (style & (TBS_BOTH | TBS_TOP)) != 0;
        auto tick = [&](int value, int size) {
            const int range = std::max(1, t->max - t->min);
            // The same formula as in Layout, so a tick lines up with the thumb's centre at that
            // value.
            const int at = g.from + int(int64_t(g.to - g.from) * (value - t->min) / range);
            for (int side = 0; side < 2; ++side) {
                if ((side == 0 && !after) || (side == 1 && !before)) {
                    continue;
                }
                // Ticks start two pixels away from the thumb's rectangle, on whichever side they
                // are drawn.
                const int base = side == 0 ? (vert ? g.thumb.right + 2 : g.thumb.bottom + 2)
                                           : (vert ? g.thumb.left - 2 - size : g.thumb.top - 2 - size);
                if (vert) {
                    MoveToEx(dc, base, at, nullptr);
                    LineTo(dc, base + size, at);
                } else {
                    MoveToEx(dc, at, base, nullptr);
                    LineTo(dc, at, base + size);
                }
            }
        };
        // The two ends have longer ticks, which do not depend on TBS_AUTOTICKS or on the list.
        tick(t->min, 4);
        tick(t->max, 4);
        // The limit keeps a wide range from filling the axis with lines: 0 to 10000 at a frequency
        // of 10 would need about 1000 ticks, so none of these are drawn.
        if ((style & TBS_AUTOTICKS) && t->ticFreq > 0 && (t->max - t->min) / t->ticFreq < 500) {
            // The ends are left out, as they are drawn already: 0 to 100 at a frequency of 20 adds
            // 20, 40, 60 and 80.
            for (int v = t->min + t->ticFreq; v < t->max; v += t->ticFreq) {
                tick(v, 3);
            }
        }
        for (int v : t->tics) {
            tick(v, 3);
        }
        SelectObject(dc, oldPen);
    }
    if (part(TBCD_CHANNEL, g.channel)) {
        RECT channel = g.channel;
        DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    }
    if (!(style & TBS_NOTHUMB) && part(TBCD_THUMB, g.thumb)) {
        PaintThumb(dc, g.thumb, style, Vertical(hwnd), IsWindowEnabled(hwnd) != FALSE);
    }
    if (t->focused) {
        RECT focus = client;
        DrawFocusRect(dc, &focus);
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.dwDrawStage = CDDS_POSTPAINT;
        // The part notifications left their own rectangle here, so the whole client area is set
        // again.
        cd.rc = client;
        NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW);
    }
}

} // namespace

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Trackbar* t = nullptr;
    LRESULT result = 0;
    // After a false return the cases below use t unchecked, so it has to be set by then.
    if (ControlPrologue(hwnd, message, wParam, lParam, t, &result, Prologue{.fonts = false})) {
        return result;
    }
    switch (message) {
    case WM_GETDLGCODE:
        // In a dialog, the arrow keys would otherwise move the focus to another control.
        return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only cause flicker.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, t, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Geometry g = Layout(hwnd, t);
        const int along = Vertical(hwnd) ? p.y : p.x;
        const int thumbCentre =
            Vertical(hwnd) ? (g.thumb.top + g.thumb.bottom) / 2 : (g.thumb.left + g.thumb.right) / 2;
        // A press on the thumb starts a drag; a press beside it moves one page towards the
        // pointer.
        if (PtInRect(&g.thumb, p)) {
            t->tracking = true;
            // Remembers where the thumb was gripped, so it does not jump to centre itself under
            // the pointer. Gripped at 103 with its centre at 100, the offset is 3, and a pointer
            // at 123 puts the centre at 120.
            t->grabOffset = along - thumbCentre;
            // With the capture, moves and the release arrive even when the pointer has left the
            // window.
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        const bool before = along < thumbCentre;
        SetPos(hwnd, t, t->pos + (before ? -t->page : t->page));
        Scroll(hwnd, before ? TB_PAGEUP : TB_PAGEDOWN, 0);
        Scroll(hwnd, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t->tracking) {
            // The macros give signed values, which matters because captured coordinates can be
            // negative.
            const int along = Vertical(hwnd) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
            const int pos = PosFrom(hwnd, t, along - t->grabOffset);
            // Several pixels may map to one position; the parent hears only of real changes.
            if (pos != t->pos) {
                SetPos(hwnd, t, pos);
                Scroll(hwnd, TB_THUMBTRACK, pos);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (t->tracking) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns.
            t->tracking = false;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            // The final position follows the TB_THUMBTRACK messages, for parents that act only
            // when a drag ends.
            Scroll(hwnd, TB_THUMBPOSITION, t->pos);
            Scroll(hwnd, TB_ENDTRACK, 0);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window may take the capture in the middle of a drag; later moves must then not
        // shift the thumb.
        t->tracking = false;
        return 0;
    // Left and up both lower the position, right and down both raise it, whichever way the slider
    // runs. Other keys return before the parent is notified.
    case WM_KEYDOWN: {
        int code = -1;
        int pos = t->pos;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            code = TB_LINEUP;
            pos -= t->line;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = TB_LINEDOWN;
            pos += t->line;
            break;
        case VK_PRIOR:
            code = TB_PAGEUP;
            pos -= t->page;
            break;
        case VK_NEXT:
            code = TB_PAGEDOWN;
            pos += t->page;
            break;
        case VK_HOME:
            code = TB_TOP;
            pos = t->min;
            break;
        case VK_END:
            code = TB_BOTTOM;
            pos = t->max;
            break;
        default:
            return 0;
        }
        // The steps above may overshoot the range; SetPos clamps them, so 95 plus a page of 20
        // ends at 100.
        SetPos(hwnd, t, pos);
        Scroll(hwnd, code, 0);
        Scroll(hwnd, TB_ENDTRACK, 0);
        return 0;
    }
    case TBM_GETPOS:
        return t->pos;
    case TBM_SETPOS:
        SetPos(hwnd, t, int(lParam));
        return 0;
    case TBM_GETRANGEMIN:
        return t->min;
    case TBM_GETRANGEMAX:
        return t->max;
    case TBM_SETRANGE:
        // Both limits are signed 16-bit values, min in the low word. A max below min is raised to
        // min, which keeps the range valid for clamping.
        t->min = SHORT(LOWORD(lParam));
        t->max = std::max<int>(t->min, SHORT(HIWORD(lParam)));
        // The page becomes a fifth of the range, at least 1: 0 to 50 gives 10 and 0 to 3 gives 1.
        // This replaces a size set earlier with TBM_SETPAGESIZE.
        t->page = std::max(1, (t->max - t->min) / 5);
        // Brings the old position into the new range.
        SetPos(hwnd, t, t->pos);
        // Needed even if the position stays the same, because its place on the axis changes with
        // the range.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        (message == TBM_SETRANGEMIN ? t->min : t->max) = int(lParam);
        // When the limits cross, max gives way: setting min to 150 over a max of 100 gives 150 to
        // 150.
        t->max = std::max(t->max, t->min);
        t->page = std::max(1, (t->max - t->min) / 5);
        SetPos(hwnd, t, t->pos);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETTIC:
        // The ends have ticks of their own, so only values strictly between them are accepted.
        if (int(lParam) <= t->min || int(lParam) >= t->max) {
            return FALSE;
        }
        t->tics.push_back(int(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TBM_GETTIC:
        // The index counts the added ticks alone, in the order they were added; -1 answers an
        // index out of range.
        return int(wParam) >= 0 && int(wParam) < int(t->tics.size()) ? t->tics[wParam] : -1;
    case TBM_CLEARTICS:
        t->tics.clear();
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETNUMTICS:
        // The two end ticks are not in the list but count here.
        return LRESULT(t->tics.size()) + 2;
    case TBM_SETTICFREQ:
        // A frequency of at least 1 keeps the tick loop in Paint moving forward.
        t->ticFreq = std::max(1, int(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETPAGESIZE: {
        const int old = t->page;
        t->page = int(lParam);
        return old;
    }
    case TBM_GETPAGESIZE:
        return t->page;
    case TBM_SETLINESIZE: {
        const int old = t->line;
        t->line = int(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return t->line;
    case TBM_SETSEL:
        t->selStart = SHORT(LOWORD(lParam));
        t->selEnd = SHORT(HIWORD(lParam));
        return 0;
    case TBM_SETSELSTART:
        t->selStart = int(lParam);
        return 0;
    case TBM_SETSELEND:
        t->selEnd = int(lParam);
        return 0;
    case TBM_GETSELSTART:
        return t->selStart;
    case TBM_GETSELEND:
        return t->selEnd;
    case TBM_CLEARSEL:
        t->selStart = t->selEnd = 0;
        return 0;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
        if (lParam != 0) {
            const Geometry g = Layout(hwnd, t);
            *reinterpret_cast<RECT*>(lParam) = message == TBM_GETTHUMBRECT ? g.thumb : g.channel;
        }
        return 0;
    case TBM_SETTHUMBLENGTH:
        // Layout may still draw a shorter thumb when the window is too narrow for this length.
        t->thumbLength = std::max(4, int(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETTHUMBLENGTH:
        return t->thumbLength;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------
// Up-down

namespace {

// State of an up-down. The limits may stand in either order, so code that clamps sorts them first.
struct UpDown : ControlState {
    int lower = 100; // as the classic control: the up arrow moves towards upper
    int upper = 0;
    int pos = 0;
    // Either 10 or 16, as UDM_SETBASE accepts nothing else; it affects how the buddy's text is
    // written and read.
    int base = 10;
    // The window whose text shows the position, or null. It is updated only with the
    // UDS_SETBUDDYINT style.
    HWND buddy = nullptr;
    int pressed = 0; // +1 up, -1 down
};

bool Horizontal(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & UDS_HORZ) != 0;
}

// Gives the buddy's text for a value. Base 16 has at least four digits, so 255 becomes 0x00FF;
// base 10 gets commas unless UDS_NOTHOUSANDS is set.
std::string Format(HWND hwnd, const UpDown* u, int value) {
    char text[32];
    if (u->base == 16) {
        std::snprintf(text, sizeof text, "0x%04X", unsigned(value));
        return text;
    }
    std::snprintf(text, sizeof text, "%d", value);
    std::string s = text;
    if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & UDS_NOTHOUSANDS)) {
        const size_t start = s[0] == '-' ? 1 : 0;
        // Works from the right, so an insertion does not shift the places still to come: 1234567
        // becomes 1234,567 and then 1,234,567. Stopping at start avoids a comma right after a
        // minus sign, as in -123,456.
        for (int i = int(s.size()) - 3; i > int(start); i -= 3) {
            s.insert(size_t(i), ",");
        }
    }
    return s;
}

// Called after changes to the position or base, so the buddy does not go on showing the old value.
void UpdateBuddy(HWND hwnd, const UpDown* u) {
    if (u->buddy != nullptr && (GetWindowLongPtr(hwnd, GWL_STYLE) & UDS_SETBUDDYINT)) {
        SetWindowText(u->buddy, Format(hwnd, u, u->pos).c_str());
    }
}

// Reads the position back from the buddy's text; false when it is not a number.
bool ReadBuddy(HWND hwnd, UpDown* u) {
    if (u->buddy == nullptr || !(GetWindowLongPtr(hwnd, GWL_STYLE) & UDS_SETBUDDYINT)) {
        // With no text to read, the stored position stands and counts as valid.
        return true;
    }
    std::string text = WindowText(u->buddy);
    // Format puts in thousands separators, and strtol would stop at the first one.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, u->base == 16 ? 16 : 10);
    // Anything left after the number makes the text invalid, and the position keeps its old value.
    // In base 16, strtol accepts the 0x that Format writes.
    if (end == nullptr || *end != '\0') {
        return false;
    }
    u->pos = int(value);
    return true;
}

// Moves the position one step, with direction +1 for up or right and -1 for down or left. Text
// typed into the buddy is taken over first, so stepping continues from what the user sees; if it
// is not a number, the last position is used.
void Step(HWND hwnd, UpDown* u, int direction) {
    ReadBuddy(hwnd, u);
    int delta = direction;
    // Up means towards upper, so with the default limits of 100 and 0 an up step lowers the value.
    if (u->lower > u->upper) {
        delta = -delta;
    }
    NMUPDOWN nm{};
    nm.iPos = u->pos;
    nm.iDelta = delta;
    if (NotifyParent(hwnd, &nm.hdr, UDN_DELTAPOS)) {
        return; // the parent refused the change
    }
    const int lo = std::min(u->lower, u->upper);
    const int hi = std::max(u->lower, u->upper);
    // The step is read back from the structure, because the parent may have changed iDelta in its
    // handler.
    int next = u->pos + nm.iDelta;
    // Past an end, UDS_WRAP goes to the opposite one: in 0 to 100, 101 becomes 0. Without it the
    // value stops at 100. A typed number outside the range is caught here too.
    if (next < lo || next > hi) {
        next =
            (GetWindowLongPtr(hwnd, GWL_STYLE) & UDS_WRAP) ? (next < lo ? hi : lo) : std::clamp(next, lo, hi);
    }
    u->pos = next;
    // The buddy is updated before the parent is told, so a handler that reads its text finds the
    // new value.
    UpdateBuddy(hwnd, u);
    SendMessage(GetParent(hwnd), Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                MAKEWPARAM(SB_THUMBPOSITION, u->pos), reinterpret_cast<LPARAM>(hwnd));
}

// Stores the buddy and, with an alignment style, places the two side by side. A null buddy
// detaches without moving anything.
void AttachBuddy(HWND hwnd, UpDown* u, HWND buddy) {
    u->buddy = buddy;
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    if (buddy == nullptr || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
        return;
    }
    // The up-down takes the buddy's right (or left) end, the buddy gives up that width.
    RECT r;
    GetWindowRect(buddy, &r);
    // MoveWindow takes a child's position in its parent's client coordinates, so the screen
    // rectangle is converted first.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    RECT own;
    GetWindowRect(hwnd, &own);
    const int width = own.right - own.left;
    if (style & UDS_ALIGNRIGHT) {
        // The windows overlap by two pixels, which hides the seam between them. A buddy from 10 to
        // 110 and an up-down 16 wide give a buddy from 10 to 96 and an up-down from 94 to 110.
        MoveWindow(buddy, r.left, r.top, r.right - r.left - width + 2, r.bottom - r.top, TRUE);
        MoveWindow(hwnd, r.right - width, r.top, width, r.bottom - r.top, TRUE);
    } else {
        MoveWindow(buddy, r.left + width - 2, r.top, r.right - r.left - width + 2, r.bottom - r.top, TRUE);
        MoveWindow(hwnd, r.left, r.top, width, r.bottom - r.top, TRUE);
    }
}

// Draws one arrow button in each half, split at the same point that the mouse handler uses.
void PaintUpDown(HWND hwnd, UpDown* u, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool horz = Horizontal(hwnd);
    RECT first = client;
    RECT second = client;
    if (horz) {
        first.right = second.left = client.right / 2;
    } else {
        first.bottom = second.top = client.bottom / 2;
    }
    const UINT inactive = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, &first, DFC_SCROLL,
                     (horz ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | inactive |
                         (u->pressed == (horz ? -1 : 1) ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &second, DFC_SCROLL,
                     (horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | inactive |
                         (u->pressed == (horz ? 1 : -1) ? DFCS_PUSHED : 0));
}

} // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    UpDown* u = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(hwnd, message, wParam, lParam, u, &result, Prologue{.fonts = false})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & UDS_AUTOBUDDY) {
            // The buddy is the control created just before this one.
            const std::vector<HWND> siblings = ChildrenInZOrder(GetParent(hwnd));
            auto it = std::find(siblings.begin(), siblings.end(), hwnd);
            // The first control among its siblings has no predecessor and stays without a buddy.
            if (it != siblings.begin() && it != siblings.end()) {
                AttachBuddy(hwnd, u, *(it - 1));
            }
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { PaintUpDown(hwnd, u, dc); });
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; treating it like a single one
    // makes fast clicking step each time.
    case WM_LBUTTONDBLCLK: {
        RECT client;
        GetClientRect(hwnd, &client);
        const bool horz = Horizontal(hwnd);
        const bool firstHalf =
            horz ? GET_X_LPARAM(lParam) < client.right / 2 : GET_Y_LPARAM(lParam) < client.bottom / 2;
        // Up (or right) increments.
        const int direction = horz ? (firstHalf ? -1 : 1) : (firstHalf ? 1 : -1);
        u->pressed = horz ? (firstHalf ? -1 : 1) : (firstHalf ? 1 : -1);
        // Ensures that the release arrives even outside the window, so the button does not stay
        // drawn as pressed.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        Step(hwnd, u, direction);
        return 0;
    }
    case WM_LBUTTONUP:
        // The parent gets SB_ENDSCROLL only if a press began here and the capture was not lost
        // since.
        if (u->pressed != 0) {
            u->pressed = 0;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            SendMessage(GetParent(hwnd), Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                        MAKEWPARAM(SB_ENDSCROLL, u->pos), reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
    case WM_CAPTURECHANGED:
        u->pressed = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case UDM_SETRANGE:
        // The low word is upper and the high word lower, both signed; UDM_SETRANGE32 takes them in
        // the opposite order.
        u->upper = SHORT(LOWORD(lParam));
        u->lower = SHORT(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(u->upper, u->lower);
    case UDM_SETRANGE32:
        u->lower = int(wParam);
        u->upper = int(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam != 0) {
            *reinterpret_cast<int*>(wParam) = u->lower;
        }
        if (lParam != 0) {
            *reinterpret_cast<int*>(lParam) = u->upper;
        }
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int old = u->pos;
        // std::clamp needs its limits in ascending order, while lower is often the greater one
        // here.
        const int lo = std::min(u->lower, u->upper);
        const int hi = std::max(u->lower, u->upper);
        // UDM_SETPOS carries a signed 16-bit value in the low word, UDM_SETPOS32 the full lParam.
        // The parent is not notified of either.
        u->pos = std::clamp(message == UDM_SETPOS ? int(SHORT(LOWORD(lParam))) : int(lParam), lo, hi);
        UpdateBuddy(hwnd, u);
        return old;
    }
    case UDM_GETPOS: {
        const bool ok = ReadBuddy(hwnd, u);
        // The high word tells whether the buddy's text was a valid number: 0 for success, 1 for
        // failure. The low word then still holds the last good position.
        return MAKELONG(u->pos, ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        const bool ok = ReadBuddy(hwnd, u);
        // The full result is needed for the position here, so the error goes through an optional
        // pointer instead.
        if (lParam != 0) {
            *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
        }
        return u->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = u->buddy;
        AttachBuddy(hwnd, u, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(u->buddy);
    case UDM_SETBASE: {
        // Other bases are refused with 0, which cannot be mistaken for an earlier base.
        if (wParam != 10 && wParam != 16) {
            return 0;
        }
        const int old = u->base;
        u->base = int(wParam);
        // Rewrites the text at once, since text left in the old base would be misread by the next
        // ReadBuddy.
        UpdateBuddy(hwnd, u);
        return old;
    }
    case UDM_GETBASE:
        return u->base;
    case UDM_SETACCEL:
        return TRUE;
    case UDM_GETACCEL:
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
