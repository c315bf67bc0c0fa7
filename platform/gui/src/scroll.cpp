// Window scroll bars (WS_HSCROLL/WS_VSCROLL), the scroll bar control and ScrollWindow(Ex).
#include "controls/control.h"
#include "internal.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

using namespace gui::controls;

namespace {

// Keeps the range, page and position of scroll bars, draws them and turns mouse and key input into
// WM_HSCROLL and WM_VSCROLL. Bars in a window's frame live in a shared map under g_lock, while a
// scroll bar control keeps its own state and is reached through SBM messages; SetScrollInfo and
// GetScrollInfo choose between the two by SB_CTL. Both kinds use Merge and Copy for their values
// and Track for the modal mouse loop. Tracking only reports to the receiver, which has to set the
// new position itself. The lock must be free before a message is sent or the frame changes,
// because painting takes it again.
struct Bar {
    SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
    UINT arrows = ESB_ENABLE_BOTH;
};
struct WindowBars {
    // Indexed by SB_HORZ (0) and SB_VERT (1), which is also the order the loops below run in.
    Bar bars[2];
};

// Guards g_bars. It is not recursive, so code holding it must not call anything that comes back to
// SetScrollInfo, GetScrollInfo or the painting.
std::mutex g_lock;
std::map<HWND, WindowBars> g_bars; // handles are never reused, so entries of dead windows are only pruned

// Call with g_lock held, and use the reference only while holding it, since a later call may erase
// entries. A window without an entry gets the defaults. Pruning comes before the lookup, so it
// cannot remove the entry being returned.
WindowBars& BarsOf(HWND hwnd) {
    if (g_bars.size() > 64) {
        for (auto it = g_bars.begin(); it != g_bars.end();) {
            it = IsWindow(it->first) ? std::next(it) : g_bars.erase(it);
        }
    }
    return g_bars[hwnd];
}

bool IsScrollBarControl(HWND hwnd) {
    char name[32];
    GetClassName(hwnd, name, sizeof name);
    return std::string_view(name) == WC_SCROLLBAR;
}

// The order matters: the page limit needs a corrected nMax, and both positions are clamped against
// the final range and page. With range 0 to 100 a page of 500 becomes 101; with nMax below nMin
// the range shrinks to one value and the page to at most 1.
void Normalise(SCROLLINFO& si) {
    si.nMax = std::max(si.nMax, si.nMin);
    si.nPage = std::min<UINT>(si.nPage, UINT(si.nMax - si.nMin + 1));
    si.nPos = ClampScrollPos(si, si.nPos);
    si.nTrackPos = ClampScrollPos(si, si.nTrackPos);
}

// Takes over only the fields named in the mask of from, then normalises, so a new range or page
// can also move a position the caller did not mention.
void Merge(SCROLLINFO& to, const SCROLLINFO& from) {
    if (from.fMask & SIF_RANGE) {
        to.nMin = from.nMin;
        to.nMax = from.nMax;
    }
    if (from.fMask & SIF_PAGE) {
        to.nPage = from.nPage;
    }
    if (from.fMask & SIF_POS) {
        to.nPos = from.nPos;
    }
    if (from.fMask & SIF_TRACKPOS) {
        to.nTrackPos = from.nTrackPos;
    }
    Normalise(to);
}

// Here the mask of to, the caller's structure, chooses the fields; the others keep what the caller
// had in them.
void Copy(SCROLLINFO& to, const SCROLLINFO& from) {
    if (to.fMask & SIF_RANGE) {
        to.nMin = from.nMin;
        to.nMax = from.nMax;
    }
    if (to.fMask & SIF_PAGE) {
        to.nPage = from.nPage;
    }
    if (to.fMask & SIF_POS) {
        to.nPos = from.nPos;
    }
    if (to.fMask & SIF_TRACKPOS) {
        to.nTrackPos = from.nTrackPos;
    }
}

// A range of 0 to 99 holds 100 values: a page of 100 shows them all and needs no bar, a page of 99
// does. A page of 0 means no page was given, so any range of more than one value counts.
bool Needed(const SCROLLINFO& si) {
    return si.nMax > si.nMin && (si.nPage == 0 || int(si.nPage) <= si.nMax - si.nMin);
}

// The bar's rectangle in window coordinates.
RECT BarRect(HWND hwnd, int bar) {
    RECT window;
    RECT client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    // Moves the client rectangle from its own origin to its place within the window, borders and
    // caption included. The bars lie directly outside its right and bottom edges.
    OffsetRect(&client, origin.x - window.left, origin.y - window.top);
    if (bar == SB_VERT) {
        return RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
    }
    return RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// Anything but SB_VERT counts as horizontal, so callers sort out SB_CTL and SB_BOTH beforehand.
DWORD StyleBit(int bar) {
    return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// SWP_FRAMECHANGED makes the window recalculate its client area, which gains or loses the strip of
// the bar; position, size and order stay as they are.
void RedrawFrame(HWND hwnd) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

} // namespace

namespace gui {

// Paints the window's scroll bars into its non-client area (called with the frame).
void PaintWindowScrollBars(HWND hwnd, HDC windowDC) {
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        if (!(style & StyleBit(bar))) {
            continue;
        }
        // Copied under the lock and drawn after it is released, so drawing never runs with g_lock
        // held.
        Bar b;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            b = BarsOf(hwnd).bars[bar];
        }
        const RECT r = BarRect(hwnd, bar);
        DrawScrollBar(windowDC, r, bar == SB_VERT, b.info,
                      b.arrows != ESB_DISABLE_BOTH && IsWindowEnabled(hwnd), -1);
    }
    // The bars end at the client edges, which leaves a square where they would meet. With a client
    // area of 100 by 80 at the origin and bars 17 wide, it spans 100 to 117 across and 80 to 97
    // down.
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
        const RECT v = BarRect(hwnd, SB_VERT);
        const RECT h = BarRect(hwnd, SB_HORZ);
        RECT corner{v.left, h.top, v.right, h.bottom};
        FillRect(windowDC, &corner, GetSysColorBrush(COLOR_3DFACE));
    }
}

// Tracks a press on a window scroll bar, sending WM_HSCROLL/WM_VSCROLL to the window.
void TrackWindowScrollBar(HWND hwnd, int hit, POINT screen);

} // namespace gui

// Returns the position after clamping, which may differ from the one passed in, and 0 for an
// invalid window or bar.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (info == nullptr || !IsWindow(hwnd)) {
        return 0;
    }
    if (bar == SB_CTL) {
        return int(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    }
    if (bar != SB_HORZ && bar != SB_VERT) {
        return 0;
    }
    SCROLLINFO now;
    {
        // The merge and the copy share one lock, so now is exactly the state this call produced.
        // The block ends before the code below shows or repaints the bar, which would lock again.
        std::lock_guard<std::mutex> lock(g_lock);
        Merge(BarsOf(hwnd).bars[bar].info, *info);
        now = BarsOf(hwnd).bars[bar].info;
    }
    // A window scroll bar shows itself when its range exceeds the page and hides when not needed,
    // unless SIF_DISABLENOSCROLL keeps it shown (disabled).
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    const bool shown = (style & StyleBit(bar)) != 0;
    // SIF_DISABLENOSCROLL only keeps a bar that is already shown; it does not bring up a hidden
    // one.
    const bool want = Needed(now) || ((info->fMask & SIF_DISABLENOSCROLL) && shown);
    // Only a call that sets range or page may change visibility, so setting a position does not
    // bring back a bar hidden through ShowScrollBar. That function redraws the frame itself, hence
    // the else.
    if (want != shown && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
        ShowScrollBar(hwnd, bar, want);
    } else if (redraw && shown && IsWindowVisible(hwnd)) {
        // A wParam of 1 asks for the whole frame to be painted.
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
    }
    return now.nPos;
}

// The caller sets fMask first to choose the fields. For window bars this succeeds even if the bar
// is hidden or was never set, giving the stored or default values.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (info == nullptr || !IsWindow(hwnd)) {
        return FALSE;
    }
    if (bar == SB_CTL) {
        return BOOL(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    }
    if (bar != SB_HORZ && bar != SB_VERT) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    Copy(*info, BarsOf(hwnd).bars[bar].info);
    return TRUE;
}

// Returns the previous position, so it has to be read before the new one is set. A return of 0 can
// also mean failure.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &old)) {
        return 0;
    }
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

// The stored page is kept but trimmed to the new range, and the bar may appear or vanish. A page
// of 10 with a new range of 0 to 5 becomes 6, which covers all six values, so the bar is hidden.
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return IsWindow(hwnd);
}

// Either pointer may be null if that bound is not wanted; neither is written on failure.
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) {
        return FALSE;
    }
    if (minPos != nullptr) {
        *minPos = si.nMin;
    }
    if (maxPos != nullptr) {
        *maxPos = si.nMax;
    }
    return TRUE;
}

// For a window bar the style bit is what says it is shown. Hiding it leaves the stored range and
// position alone, so they are there when it is shown again.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    if (bar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    const DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : StyleBit(bar);
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    // The cast comes before the complement so that the mask is as wide as the style; a
    // complemented DWORD would widen with zeros and clear the upper half of a 64-bit value.
    const LONG_PTR wanted = show ? (style | bits) : (style & ~LONG_PTR(bits));
    if (wanted != style) {
        SetWindowLongPtr(hwnd, GWL_STYLE, wanted);
        RedrawFrame(hwnd);
    }
    return TRUE;
}

// The value is stored per bar, and SB_BOTH sets it on both. The painting greys a bar only for
// ESB_DISABLE_BOTH.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    if (bar == SB_CTL) {
        return BOOL(SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (int b = SB_HORZ; b <= SB_VERT; ++b) {
            if (int(bar) == b || bar == SB_BOTH) {
                BarsOf(hwnd).bars[b].arrows = arrows;
            }
        }
    }
    if (IsWindowVisible(hwnd)) {
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
    }
    return TRUE;
}

BOOL GetScrollBarInfo(HWND hwnd, LONG object, PSCROLLBARINFO info) {
    if (info == nullptr || !IsWindow(hwnd)) {
        return FALSE;
    }
    int bar;
    RECT r;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    bool visible;
    // OBJID_CLIENT means the window is itself a scroll bar control, so its class is checked before
    // it is asked for control state.
    if (object == OBJID_CLIENT && IsScrollBarControl(hwnd)) {
        bar = (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) ? SB_VERT : SB_HORZ;
        GetWindowRect(hwnd, &r);
        GetScrollInfo(hwnd, SB_CTL, &si);
        visible = IsWindowVisible(hwnd) != FALSE;
    } else if (object == OBJID_VSCROLL || object == OBJID_HSCROLL) {
        bar = object == OBJID_VSCROLL ? SB_VERT : SB_HORZ;
        r = BarRect(hwnd, bar);
        RECT window;
        GetWindowRect(hwnd, &window);
        // BarRect works from the window's corner, while the result is reported in screen
        // coordinates.
        OffsetRect(&r, window.left, window.top);
        GetScrollInfo(hwnd, bar, &si);
        visible = (GetWindowLongPtr(hwnd, GWL_STYLE) & StyleBit(bar)) != 0;
    } else {
        return FALSE;
    }
    const ScrollGeometry g = ComputeScroll(r, bar == SB_VERT, si);
    info->rcScrollBar = r;
    info->dxyLineButton = bar == SB_VERT ? g.up.bottom - g.up.top : g.up.right - g.up.left;
    // Thumb positions are measured from the start of the bar: a vertical bar at 200 with its thumb
    // from 230 to 260 reports 30 and 60.
    info->xyThumbTop = bar == SB_VERT ? g.thumb.top - r.top : g.thumb.left - r.left;
    info->xyThumbBottom = bar == SB_VERT ? g.thumb.bottom - r.top : g.thumb.right - r.left;
    info->reserved = 0;
    for (DWORD& s : info->rgstate) {
        s = 0;
    }
    // Only the first state, that of the whole bar, is ever set. Hidden takes precedence over an
    // empty thumb, which stands for a bar with nothing to scroll.
    if (!visible) {
        info->rgstate[0] = STATE_SYSTEM_INVISIBLE;
    } else if (IsRectEmpty(&g.thumb)) {
        info->rgstate[0] = STATE_SYSTEM_UNAVAILABLE;
    }
    return TRUE;
}

// Moves the pixels of an area and works out what the move laid bare. Returns the kind of that
// region, such as NULLREGION or SIMPLEREGION, or ERROR for an invalid window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updateRect, UINT flags) {
    if (!IsWindow(hwnd)) {
        return ERROR;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    RECT area = scroll != nullptr ? *scroll : client;
    if (clip != nullptr) {
        IntersectRect(&area, &area, clip);
    }
    IntersectRect(&area, &area, &client);
    if (IsWindowVisible(hwnd) && !IsRectEmpty(&area)) {
        HDC dc = GetDC(hwnd);
        // Clipping to the area keeps the shifted copy from painting over pixels outside it.
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        BitBlt(dc, area.left + dx, area.top + dy, area.right - area.left, area.bottom - area.top, dc,
               area.left, area.top, SRCCOPY);
        ReleaseDC(hwnd, dc);
    }
    // The part of the area that no scrolled pixels cover.
    HRGN uncovered = CreateRectRgnIndirect(&area);
    RECT moved = area;
    OffsetRect(&moved, dx, dy);
    HRGN movedRgn = CreateRectRgnIndirect(&moved);
    // Area minus moved area. With an area of 100 by 100 and dy of -10, the moved copy ends at 90
    // and the strip from 90 to 100 remains. A move larger than the area leaves all of it
    // uncovered.
    CombineRgn(uncovered, uncovered, movedRgn, RGN_DIFF);
    DeleteObject(movedRgn);
    RECT box{};
    const int kind = GetRgnBox(uncovered, &box);
    if (update != nullptr) {
        // Copied before the region is deleted below. The caller must pass an existing region, as
        // CombineRgn does not create one.
        CombineRgn(update, uncovered, nullptr, RGN_COPY);
    }
    if (updateRect != nullptr) {
        *updateRect = box;
    }
    DeleteObject(uncovered);
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(child, &r);
            POINT p{r.left, r.top};
            ScreenToClient(hwnd, &p);
            // Without a scroll rectangle all children move along; with one, only those whose top
            // left corner lies in the area. SWP_NOZORDER matters here, because the loop walks the
            // children in that same order.
            if (scroll == nullptr || PtInRect(&area, p)) {
                SetWindowPos(child, nullptr, p.x + dx, p.y + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    }
    if (flags & SW_INVALIDATE) {
        // Invalidates the bounding box, not the exact region. A diagonal move of 5 by 5 uncovers
        // an L shape whose box is the whole area, so all of it is repainted.
        InvalidateRect(hwnd, &box, (flags & SW_ERASE) != 0);
    }
    return kind;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Children move only when the whole client area scrolls, that is when scroll is null.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll == nullptr ? SW_SCROLLCHILDREN : 0)) != ERROR;
}

// ---------------------------------------------------------------------------------------------------
// Scroll bar control and the tracking shared with window scroll bars.

namespace gui::controls {
namespace {

struct ScrollBarControl : ControlState {
    SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
    UINT arrows = ESB_ENABLE_BOTH;
    // Scroll code of the part held down, or -1 for none. A dragged thumb is stored as -1 too.
    int pressed = -1;
};

// Runs the tracking loop of a press on a bar. Messages go to notify (WM_HSCROLL/WM_VSCROLL) with
// lParam = control (null for window bars). barRect is in the coordinates of coordsWindow's client or
// window area as mapped by toBar.
struct Tracker {
    // Holds the mouse capture; the tracking loop lasts only as long as it does.
    HWND captureWindow;
    // The parent for a control, the window itself for a frame bar.
    HWND notify;
    HWND control;
    bool vertical;
    RECT bar; // screen coordinates
    // The part pressed, as returned by ScrollHit. It doubles as the scroll code to send.
    int hit;
    SCROLLINFO info;
};

// The position travels in the high word, so only 16 bits arrive: 70000 is received as 4464.
// Receivers with larger ranges read nTrackPos through GetScrollInfo instead.
void SendScroll(const Tracker& t, int code, int pos) {
    SendMessage(t.notify, t.vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                reinterpret_cast<LPARAM>(t.control));
}

// Modal loop until the button is released; sends the scroll codes as Windows does: repeated line or
// page codes while held, thumb tracking while dragging, then SB_THUMBPOSITION and SB_ENDSCROLL.
void Track(Tracker t, POINT start, const std::function<SCROLLINFO()>& current,
           const std::function<void(int pressed, int trackPos)>& show) {
    ScrollGeometry g = ComputeScroll(t.bar, t.vertical, t.info);
    // The distance from the thumb's leading edge to the pointer, kept through the drag so the
    // thumb does not jump to the pointer when it first moves.
    const int startOffset = t.vertical ? start.y - g.thumb.top : start.x - g.thumb.left;
    int trackPos = t.info.nPos;
    // A press on an arrow or the track acts at once, before the loop; a press on the thumb sends
    // nothing until the mouse moves.
    if (t.hit != SB_THUMBTRACK) {
        SendScroll(t, t.hit, 0);
        show(t.hit, trackPos);
    }
    SetCapture(t.captureWindow);
    // A scroll handler may take the capture away, for instance by opening a menu; the loop then
    // ends as if the button had been released.
    while (GetCapture() == t.captureWindow) {
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // GetMessage returns 0 for WM_QUIT and has removed it from the queue, so it is posted
            // again for the outer loop to see.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) {
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            if (t.hit == SB_THUMBTRACK) {
                POINT p;
                // The cursor is read in screen coordinates to match t.bar, since client and frame
                // mouse messages carry different ones.
                GetCursorPos(&p);
                // Read afresh on every move, because the receiver may change range or page while
                // the thumb is dragged.
                t.info = current();
                g = ComputeScroll(t.bar, t.vertical, t.info);
                const int trackLength =
                    t.vertical ? g.track.bottom - g.track.top : g.track.right - g.track.left;
                const int thumbLength =
                    t.vertical ? g.thumb.bottom - g.thumb.top : g.thumb.right - g.thumb.left;
                const int offset = (t.vertical ? p.y - g.track.top : p.x - g.track.left) - startOffset;
                const int travel = t.info.nMax - t.info.nMin + 1 - std::max<int>(int(t.info.nPage), 1);
                // At least 1, so a thumb that fills the track does not cause a division by zero.
                const int span = std::max(1, trackLength - thumbLength);
                // Maps the thumb's offset to a position in proportion. With range 0 to 100, page
                // 10, a track of 200 and a thumb of 20, travel is 91 and span 180, so offset 90
                // gives 90 * 91 / 180 = 45. The product is taken in 64 bits because large ranges
                // would overflow an int.
                trackPos = ClampScrollPos(
                    t.info, t.info.nMin + int(int64_t(std::clamp(offset, 0, span)) * travel / span));
                // Comes before the message, so a receiver asking for nTrackPos already finds this
                // position.
                show(SB_THUMBTRACK, trackPos);
                SendScroll(t, SB_THUMBTRACK, trackPos);
            }
            continue;
        }
        // Other mouse messages are dropped so that no window reacts to them during the press;
        // painting, timers and the rest are still dispatched.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (GetCapture() == t.captureWindow) {
        ReleaseCapture();
    }
    // The final position is sent however the loop ended, and a thumb pressed but never moved
    // reports the position it had at the start.
    if (t.hit == SB_THUMBTRACK) {
        SendScroll(t, SB_THUMBPOSITION, trackPos);
    }
    show(-1, trackPos);
    SendScroll(t, SB_ENDSCROLL, 0);
}

void PaintControl(HWND hwnd, HDC dc) {
    auto* s = StateOf<ScrollBarControl>(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    ControlColors(hwnd, WM_CTLCOLORSCROLLBAR, dc);
    const bool vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
    DrawScrollBar(dc, client, vertical, s->info, IsWindowEnabled(hwnd) && s->arrows != ESB_DISABLE_BOTH,
                  s->pressed);
}

} // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = StateOf<ScrollBarControl>(hwnd);
    // Until WM_NCCREATE has attached the state, and again once it is gone, there is nothing to
    // work on; the cases below can therefore rely on s, apart from WM_NCCREATE itself.
    if (s == nullptr && message != WM_NCCREATE) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_NCCREATE:
        return AttachState(hwnd, new ScrollBarControl, wParam, lParam);
    case WM_NCDESTROY:
        return DropState(hwnd);
    case WM_ERASEBKGND:
        // Reports the background as erased, since painting covers the client area with the bar;
        // erasing first would make it flicker.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { PaintControl(hwnd, dc); });
    case WM_ENABLE:
        // The painting depends on whether the window is enabled, so a change needs a redraw.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a fast pair arrives as a double click and has to scroll like the first.
    case WM_LBUTTONDBLCLK: {
        RECT client;
        GetClientRect(hwnd, &client);
        const bool vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int hit = ScrollHit(ComputeScroll(client, vertical, s->info), p);
        if (hit < 0 || s->arrows == ESB_DISABLE_BOTH) {
            return 0;
        }
        RECT screen = client;
        // The rectangle is passed as two points, its corners, and mapped to the screen because
        // Track compares it with the cursor's screen position.
        MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
        POINT start = p;
        ClientToScreen(hwnd, &start);
        Tracker t{hwnd, GetParent(hwnd), hwnd, vertical, screen, hit, s->info};
        Track(
            t, start,
            [hwnd] {
                SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
                GetScrollInfo(hwnd, SB_CTL, &si);
                return si;
            },
            [hwnd](int pressed, int trackPos) {
                if (auto* st = StateOf<ScrollBarControl>(hwnd)) {
                    st->pressed = pressed == SB_THUMBTRACK ? -1 : pressed;
                    st->info.nTrackPos = trackPos;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            });
        return 0;
    }
    // The keys send codes to the parent and leave the position alone. The line and page codes have
    // the same values for both directions, so one switch serves vertical and horizontal bars.
    case WM_KEYDOWN: {
        const bool vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
        int code = -1;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return 0;
        }
        // Fetched once, so the second message still has its target if handling the first destroyed
        // this control.
        HWND parent = GetParent(hwnd);
        SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0),
                    reinterpret_cast<LPARAM>(hwnd));
        SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                    reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_GETDLGCODE:
        // Tells a dialog to pass the arrow keys here instead of moving the focus with them.
        return DLGC_WANTARROWS;
    // wParam says whether to redraw. Unlike a window bar, a control does not show or hide itself
    // when its range changes.
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<LPCSCROLLINFO>(lParam);
        if (info == nullptr) {
            return s->info.nPos;
        }
        Merge(s->info, *info);
        if (wParam) {
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return s->info.nPos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<LPSCROLLINFO>(lParam);
        if (info == nullptr) {
            return FALSE;
        }
        Copy(*info, s->info);
        return TRUE;
    }
    case SBM_SETPOS: {
        const int old = s->info.nPos;
        // Clamped against the current range and page; the reply is the position before the change.
        s->info.nPos = ClampScrollPos(s->info, int(wParam));
        if (lParam) {
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return old;
    }
    case SBM_GETPOS:
        return s->info.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        // Taken before Normalise, which may move the position into the new range.
        const int old = s->info.nPos;
        s->info.nMin = int(wParam);
        s->info.nMax = int(lParam);
        Normalise(s->info);
        if (message == SBM_SETRANGEREDRAW) {
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return old;
    }
    case SBM_GETRANGE:
        // The two parameters carry pointers for the lower and upper bound, and either may be 0 if
        // not wanted.
        if (wParam != 0) {
            *reinterpret_cast<LPINT>(wParam) = s->info.nMin;
        }
        if (lParam != 0) {
            *reinterpret_cast<LPINT>(lParam) = s->info.nMax;
        }
        return 0;
    case SBM_ENABLE_ARROWS:
        s->arrows = UINT(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls

namespace gui {

// Takes the hit-test code of the press, where anything but HTVSCROLL means the horizontal bar, and
// the pointer in screen coordinates.
void TrackWindowScrollBar(HWND hwnd, int hit, POINT screen) {
    const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    RECT r = BarRect(hwnd, bar);
    RECT window;
    GetWindowRect(hwnd, &window);
    // Shifts the bar to screen coordinates, which both the hit test and Track expect here.
    OffsetRect(&r, window.left, window.top);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    const int part = ScrollHit(ComputeScroll(r, bar == SB_VERT, si), screen);
    if (part < 0) {
        return;
    }
    // The window holds the capture and receives the messages itself; the null control makes lParam
    // 0, which marks a bar of the frame.
    controls::Tracker t{hwnd, hwnd, nullptr, bar == SB_VERT, r, part, si};
    controls::Track(
        t, screen,
        [hwnd, bar] {
            SCROLLINFO now{sizeof now, SIF_ALL, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd, bar, &now);
            return now;
        },
        [hwnd, bar](int, int trackPos) {
            // Only the tracking position is stored, so nPos waits for the receiver to set it. As
            // the mask holds neither range nor page, this cannot show or hide the bar, only
            // repaint it.
            SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, trackPos};
            SetScrollInfo(hwnd, bar, &track, TRUE);
        });
}

} // namespace gui
