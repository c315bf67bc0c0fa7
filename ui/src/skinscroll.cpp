/*
 * Replaces a window's own scroll bars with bars drawn from a bitmap. SkinWndScrol puts the window
 * inside a clipping child of a CSkinScrollWnd frame, which hides the native bars, and hooks its
 * window procedure. Input on a CSkinnedScrollBar travels as a scroll message to the frame and on
 * to the wrapped window, and SyncBar copies the resulting state back to the bar. When the window
 * recalculates its client area, the hook posts a new layout of the bars. m_bOp and m_bPlacing mark
 * the frame's own actions, so that the hook does not take them for outside ones.
 */
#include "ui/skinscroll.h"

#include "ui/toolkit.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <utility>

// The thumb's length is the page's share of the track, at least 6 pixels and at most the whole
// track: with positions 0 to 99, a page of 10 and a track of 200 it is 10 * 200 / 100 = 20. With
// nothing to scroll it is 0, unless forHit asks for the length to test the mouse against.
int ScrollBarLayout::Thumb(bool forHit) const {
    const int track = Track();
    if (track <= 5 || (!forHit && Range() <= 0))
        return 0;
    const int span = maximum - minimum + 1;
    const int t = span > 0 ? std::max(6, page * track / span) : track;
    return std::min(t, track);
}

// An empty range centres the thumb. Otherwise it follows trackPos, or position when trackPos is
// -1. With a range of 90, a track of 200, a thumb of 20 and an offset of 45 it starts 45 * 180 /
// 90 = 90 pixels past the arrow.
int ScrollBarLayout::ThumbStart(bool forHit) const {
    const int thumb = Thumb(forHit);
    const int range = Range();
    if (range <= 0)
        return Arrow() + (Track() - thumb) / 2;
    const int p = (trackPos != -1 ? trackPos : position) - minimum;
    return Arrow() + std::clamp(p, 0, range) * (Track() - thumb) / range;
}

// Takes the point as distances along and across the bar, so one test serves both directions; -1
// means outside.
int ScrollBarLayout::HitTest(int along, int across) const {
    if (along < 0 || across < 0 || across >= tile || along >= length)
        return -1;
    const int arrow = Arrow();
    if (along < arrow)
        return SB_LINEUP;
    if (along >= length - arrow)
        return SB_LINEDOWN;
    const int thumb = Thumb(true);
    const int start = ThumbStart(true);
    if (thumb > 0 && along >= start && along < start + thumb)
        return SB_THUMBTRACK;
    return along < start ? SB_PAGEUP : SB_PAGEDOWN;
}

BOOL CSkinnedScrollBar::IsVertical() const {
    return (GetStyle() & SBS_VERT) != 0;
}

// The bar's window must exist already, since it is resized here. The bitmap is nine square tiles
// wide: a width of 144 gives tiles of 16 and a bar 16 pixels thick. Columns 0 to 3 serve vertical
// bars and 4 to 7 horizontal ones, each as two arrows, thumb and track; column 8 is the frame's
// corner.
void CSkinnedScrollBar::SetSkinBitmap(HBITMAP bitmap) {
    m_hBmp = bitmap;
    m_nTile = BitmapSize(bitmap).cx / 9;
    CRect r;
    GetWindowRect(&r);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    if (IsVertical())
        SetWindowPos(nullptr, r.left, r.top, m_nTile, r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(nullptr, r.left, r.top, r.Width(), m_nTile, SWP_NOZORDER | SWP_NOACTIVATE);
    CRect c;
    GetClientRect(&c);
    m_nLength = IsVertical() ? c.Height() : c.Width();
}

ScrollBarLayout CSkinnedScrollBar::Layout() const {
    ScrollBarLayout l;
    l.length = m_nLength;
    l.tile = m_nTile;
    l.minimum = m_si.nMin;
    l.maximum = m_si.nMax;
    l.page = int(m_si.nPage);
    l.position = m_si.nPos;
    l.trackPos = m_si.nTrackPos;
    return l;
}

// The page areas fill what the thumb leaves between the arrows. Without a thumb SB_PAGEUP gets the
// whole track and SB_PAGEDOWN is empty, so DrawTrack still paints the track exactly once.
CRect CSkinnedScrollBar::PartRect(int part) const {
    const ScrollBarLayout l = Layout();
    int from = 0, to = 0;
    switch (part) {
    case SB_LINEUP:
        to = l.Arrow();
        break;
    case SB_LINEDOWN:
        from = l.length - l.Arrow();
        to = l.length;
        break;
    case SB_PAGEUP:
        from = l.Arrow();
        to = l.Thumb() > 0 ? l.ThumbStart() : l.length - l.Arrow();
        break;
    case SB_PAGEDOWN:
        from = l.Thumb() > 0 ? l.ThumbStart() + l.Thumb() : l.length - l.Arrow();
        to = l.length - l.Arrow();
        break;
    case SB_THUMBTRACK:
        from = l.ThumbStart();
        to = from + l.Thumb();
        break;
    default:
        break;
    }
    return IsVertical() ? CRect(0, from, m_nTile, to) : CRect(from, 0, to, m_nTile);
}

int CSkinnedScrollBar::HitTest(CPoint p) const {
    return IsVertical() ? Layout().HitTest(p.y, p.x) : Layout().HitTest(p.x, p.y);
}

void CSkinnedScrollBar::TileRect(CDC* dc, int column, int row, const CRect& target, bool stretch) {
    if (target.Width() <= 0 || target.Height() <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(CBitmap::FromHandle(m_hBmp));
    const int t = m_nTile;
    if (stretch) {
        dc->StretchBlt(target.left, target.top, target.Width(), target.Height(), &mem, column * t, row * t, t,
                       t, SRCCOPY);
    } else { // repeated, the last copy cut to fit
        // A target 50 pixels long with tiles of 16 gets three whole copies and a last one of 2.
        for (int y = target.top; y < target.bottom; y += t)
            for (int x = target.left; x < target.right; x += t)
                dc->BitBlt(x, y, std::min(t, int(target.right) - x), std::min(t, int(target.bottom) - y),
                           &mem, column * t, row * t, SRCCOPY);
    }
    mem.SelectObject(old);
}

void CSkinnedScrollBar::DrawArrow(CDC* dc, int part, int row) {
    const int column = (IsVertical() ? 0 : 4) + (part == SB_LINEUP ? 0 : 1);
    TileRect(dc, column, row, PartRect(part), true);
}

// Copies the two ends of the tile as they are and repeats its middle, so the ends keep their shape
// at any length. With a tile of 16 and a thumb of 30 the ends take 3 each, and pieces of 10, 10
// and 4 fill the 24 between them.
void CSkinnedScrollBar::DrawThumb(CDC* dc, int row) {
    const CRect r = PartRect(SB_THUMBTRACK);
    const int t = m_nTile;
    const int column = IsVertical() ? 2 : 6;
    const bool vertical = IsVertical();
    const int len = vertical ? r.Height() : r.Width();
    if (len <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(CBitmap::FromHandle(m_hBmp));
    const int sx = column * t, sy = row * t;
    const int end = std::min(3, len / 2);
    auto piece = [&](int at, int from, int size) { // along-bar offset in the target and in the tile
        if (vertical)
            dc->BitBlt(r.left, r.top + at, t, size, &mem, sx, sy + from, SRCCOPY);
        else
            dc->BitBlt(r.left + at, r.top, size, t, &mem, sx + from, sy, SRCCOPY);
    };
    piece(0, 0, end);
    for (int at = end; at < len - end; at += t - 6)
        piece(at, 3, std::min(t - 6, len - end - at));
    piece(len - end, t - end, end);
    mem.SelectObject(old);
}

void CSkinnedScrollBar::DrawTrack(CDC* dc) {
    const int column = IsVertical() ? 3 : 7;
    TileRect(dc, column, 0, PartRect(SB_PAGEUP), false);
    TileRect(dc, column, 0, PartRect(SB_PAGEDOWN), false);
}

void CSkinnedScrollBar::Paint(CDC* dc) {
    if (m_hBmp == nullptr || m_nTile <= 0)
        return;
    // Row 0 is the normal look, 1 the hot one and 2 the pressed one. A held arrow goes back to row
    // 0 while the mouse is off it, and no arrow looks hot while a part is held.
    for (int part : {SB_LINEUP, SB_LINEDOWN}) {
        int row = 0;
        if (m_nClickPart == part)
            row = m_bPartLeft ? 0 : 2;
        else if (m_nHotPart == part && m_nClickPart == -1)
            row = 1;
        DrawArrow(dc, part, row);
    }
    DrawTrack(dc);
    if (Layout().Thumb() > 0)
        DrawThumb(dc, m_bDrag ? 2 : (m_nHotPart == SB_THUMBTRACK ? 1 : 0));
}

void CSkinnedScrollBar::Notify(int code, int position) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void CSkinnedScrollBar::StepScroll(int code, HWND bar) {
    auto* target = dynamic_cast<CSkinnedScrollBar*>(CWnd::FromHandlePermanent(bar));
    if (target == nullptr)
        return;
    SCROLLINFO si{sizeof si, SIF_ALL};
    target->SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    switch (code) {
    case SB_LINEUP:
        --si.nPos;
        break;
    case SB_LINEDOWN:
        ++si.nPos;
        break;
    case SB_PAGEUP:
        si.nPos -= int(si.nPage);
        break;
    case SB_PAGEDOWN:
        si.nPos += int(si.nPage);
        break;
    default:
        return;
    }
    // The last position shows the last full page: 0 to 99 with a page of 10 ends at 90. The inner
    // max keeps the upper bound from falling below nMin when the page exceeds the range, as
    // std::clamp requires.
    si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, si.nMax - int(si.nPage) + 1));
    si.fMask = SIF_POS;
    target->SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
}

void CSkinnedScrollBar::OnLButtonDown(CPoint p) {
    // Capture brings the moves and the release here even when the mouse leaves the bar.
    SetCapture();
    const int part = HitTest(p);
    if (part == SB_THUMBTRACK) {
        m_bDrag = TRUE;
        m_ptDrag = p;
        m_nDragPos = m_si.nTrackPos = m_si.nPos;
        Invalidate();
    } else if (part != -1) {
        m_nClickPart = part;
        // The first step happens at once; kTimerFirst then waits 500 ms before OnTimer starts the
        // steady repeat.
        Notify(part);
        SetTimer(kTimerFirst, 500, nullptr);
        m_bPartLeft = FALSE;
        Invalidate();
    }
}

void CSkinnedScrollBar::Hover(CPoint p) {
    int part = HitTest(p);
    if (part == SB_PAGEUP || part == SB_PAGEDOWN)
        part = -1; // only the thumb and the arrows change their look
    if (part != m_nHotPart) {
        m_nHotPart = part;
        Invalidate();
    }
}

void CSkinnedScrollBar::OnMouseMove(CPoint p) {
    // TrackMouseEvent reports one leave per request, so it is asked for again after WM_MOUSELEAVE
    // has cleared the flag.
    if (!m_bTrackLeave) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
        m_bTrackLeave = ::TrackMouseEvent(&tme);
    }
    if (m_bDrag) {
        const ScrollBarLayout l = Layout();
        // The position is worked out from where the drag began, not from the previous move, so
        // rounding errors do not add up. With 180 free pixels, a minimum of 0 and a last position
        // of 90, moving 20 pixels gives a delta of 90 * 20 / 180 = 10.
        const int free = l.Track() - l.Thumb(true);
        const int moved = IsVertical() ? p.y - m_ptDrag.y : p.x - m_ptDrag.x;
        const int delta = free > 0 ? (l.LastPosition() - l.minimum) * moved / free : 0;
        const int pos = std::clamp(m_nDragPos + delta, l.minimum, l.LastPosition());
        if (pos != m_si.nTrackPos) {
            m_si.nTrackPos = pos;
            Invalidate();
            Notify(SB_THUMBTRACK, pos);
        }
    } else if (m_nClickPart == -1) {
        Hover(p);
    } else {
        // Leaving the held part makes OnTimer skip its steps, but the timer runs on, so coming
        // back resumes the scrolling.
        const BOOL left = !PartRect(m_nClickPart).PtInRect(p);
        if (left != m_bPartLeft) {
            m_bPartLeft = left;
            Invalidate();
        }
    }
}

void CSkinnedScrollBar::OnLButtonUp(CPoint p) {
    ReleaseCapture();
    if (m_bDrag) {
        // Cleared before the final SB_THUMBPOSITION, since SyncBar passes over a bar that is being
        // dragged and would not take the new position. Setting nTrackPos to -1 afterwards ties the
        // thumb to nPos again.
        m_bDrag = FALSE;
        Notify(SB_THUMBPOSITION, m_si.nTrackPos);
        m_si.nTrackPos = -1;
        m_nHotPart = HitTest(p) == SB_THUMBTRACK ? SB_THUMBTRACK : -1;
        Invalidate();
    } else if (m_nClickPart != -1) {
        KillTimer(m_bRepeating ? kTimerRepeat : kTimerFirst);
        m_bRepeating = FALSE;
        m_nClickPart = -1;
        Invalidate();
    }
}

void CSkinnedScrollBar::OnTimer(UINT_PTR id) {
    if (id == kTimerFirst) {
        // The first delay is over: the 100 ms timer takes its place, and this tick already counts
        // as a repeat.
        m_bRepeating = TRUE;
        KillTimer(kTimerFirst);
        SetTimer(kTimerRepeat, 100, nullptr);
        id = kTimerRepeat;
    }
    if (id != kTimerRepeat || m_nClickPart == -1 || m_bPartLeft)
        return;
    const ScrollBarLayout l = Layout();
    switch (m_nClickPart) {
    case SB_LINEUP:
        if (m_si.nPos <= l.minimum) {
            KillTimer(kTimerRepeat);
            return;
        }
        break;
    case SB_LINEDOWN:
        if (m_si.nPos >= l.LastPosition()) { // the last page is reached
            KillTimer(kTimerRepeat);
            return;
        }
        break;
    default: {
        // The cursor is read afresh, because the thumb moves under a mouse that may stand still
        // and send no messages.
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        if (HitTest(cursor) == SB_THUMBTRACK) { // the thumb has reached the cursor
            KillTimer(kTimerRepeat);
            return;
        }
    }
    }
    Notify(m_nClickPart);
}

LRESULT CSkinnedScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Only the fields named in fMask change. The values are stored as given; ThumbStart and
    // StepScroll clamp the position where they use it.
    case SBM_SETSCROLLINFO: {
        const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (si == nullptr)
            return FALSE;
        if (si->fMask & SIF_PAGE)
            m_si.nPage = si->nPage;
        if (si->fMask & SIF_POS)
            m_si.nPos = si->nPos;
        if (si->fMask & SIF_RANGE) {
            m_si.nMin = si->nMin;
            m_si.nMax = si->nMax;
        }
        if (wParam)
            Invalidate();
        return TRUE;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        if (si == nullptr)
            return FALSE;
        if (si->fMask & SIF_PAGE)
            si->nPage = m_si.nPage;
        if (si->fMask & SIF_POS)
            si->nPos = m_si.nPos;
        if (si->fMask & SIF_TRACKPOS)
            si->nTrackPos = m_si.nTrackPos;
        if (si->fMask & SIF_RANGE) {
            si->nMin = m_si.nMin;
            si->nMax = m_si.nMax;
        }
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        StepScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_LBUTTONDBLCLK:
        return TRUE;
    case WM_SIZE:
        m_nLength = IsVertical() ? HIWORD(lParam) : LOWORD(lParam);
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled())
            OnLButtonDown(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_MOUSELEAVE:
        m_bTrackLeave = FALSE;
        // A point outside the bar clears the hot part; during a press or a drag the look is left
        // alone.
        if (m_nClickPart == -1 && !m_bDrag)
            Hover(CPoint(-1, -1));
        return 0;
    default:
        return CScrollBar::WindowProc(message, wParam, lParam);
    }
}

namespace {
// The wrapped windows and their frames (UI thread only): a window's user data alone could belong to
// someone else.
std::map<HWND, CSkinScrollWnd*>& Wrapped() {
    static std::map<HWND, CSkinScrollWnd*> wrapped;
    return wrapped;
}
} // namespace

CSkinScrollWnd* SkinScrollFrameOf(HWND wnd) {
    const auto it = Wrapped().find(wnd);
    return it == Wrapped().end() ? nullptr : it->second;
}

// Use this to move or show a window that may be wrapped, because the hook strips outside moves
// from the window itself. An unwrapped window is returned as it is.
CWnd& SkinScrollPlaceOf(CWnd& wnd) {
    CSkinScrollWnd* frame = wnd.m_hWnd ? SkinScrollFrameOf(wnd.m_hWnd) : nullptr;
    return frame ? static_cast<CWnd&>(*frame) : wnd;
}

HBITMAP ScrollSkinBitmap(UINT id, HINSTANCE module) {
    static std::mutex lock;
    static std::map<std::pair<HINSTANCE, UINT>, HBITMAP> loaded;
    // Resolved before the lookup, so a null module and the default one named outright share an
    // entry.
    if (!module)
        module = AfxGetResourceHandle();
    const std::lock_guard<std::mutex> hold(lock);
    // The reference writes the handle into the map. Later calls return that same bitmap, so
    // callers must not delete it; a failed load leaves a null entry, which the next call tries
    // again.
    HBITMAP& skin = loaded[{module, id}];
    if (!skin)
        skin = ::LoadBitmap(module, MAKEINTRESOURCE(id));
    return skin;
}

LRESULT CALLBACK SkinScrollHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CSkinScrollWnd* frame = SkinScrollFrameOf(hwnd);
    if (frame == nullptr)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    // Kept in a local, because UnSkinWndScrol may delete the frame before the old procedure gets
    // WM_DESTROY.
    const WNDPROC old = frame->m_funOldProc;
    if (message == WM_DESTROY) {
        UnSkinWndScrol(CWnd::FromHandle(hwnd));
        return ::CallWindowProc(old, hwnd, message, wParam, lParam);
    }
    if (message == WM_WINDOWPOSCHANGING && !frame->m_bPlacing) {
        // While wrapped, the window's place is the frame's: moves from outside (a combo box placing
        // its list in screen coordinates) do not take it out of the clipping window.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        pos->flags |= SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    }
    if (message == WM_NCCALCSIZE && wParam) {
        // Each of the window's own bars keeps exactly one tile, which the clipping window cuts off.
        const LRESULT r = ::CallWindowProc(old, hwnd, message, wParam, lParam);
        if (frame->m_bOp)
            return r;
        auto* rect = reinterpret_cast<RECT*>(lParam);
        const LONG style = ::GetWindowLong(hwnd, GWL_STYLE);
        const BOOL left = (::GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
        // With a system bar of 17 and a tile of 14, extra is 3: the client area grows by 3 and the
        // native bar keeps 14 pixels. A tile wider than the system's bar makes extra negative and
        // the client area narrower.
        const int extra = ::GetSystemMetrics(SM_CXVSCROLL) - frame->m_nScrollWid;
        if (style & WS_VSCROLL) {
            // A tile wider than the system's bar would leave content that fitted beside that bar
            // a few pixels too wide, and a horizontal bar would appear for them: such content keeps
            // the system's width, its last pixels under the skinned bar.
            SCROLLINFO across{sizeof across, SIF_RANGE};
            const int width = rect->right - rect->left;
            const int content = ::GetScrollInfo(hwnd, SB_HORZ, &across) ? across.nMax - across.nMin + 1 : 0;
            // True only for a negative extra: with a width of 300 and an extra of -3, content of
            // 299 fits in 300 but not in 297, so the width is left alone.
            const bool fitsBesideSystemBar = content > width + extra && content <= width;
            if (!fitsBesideSystemBar) {
                if (left)
                    rect->left -= extra;
                else
                    rect->right += extra;
            }
        }
        if (style & WS_HSCROLL)
            rect->bottom += extra;
        // Posted, not sent: LayoutBars moves this window, so it has to wait until the size
        // calculation under way has returned.
        frame->PostMessage(CSkinScrollWnd::WM_LAYOUT_BARS, (style & WS_VSCROLL) != 0, left);
        return r;
    }
    const LRESULT r = ::CallWindowProc(old, hwnd, message, wParam, lParam);
    if (frame->m_bOp)
        return r;
    if (message == WM_ERASEBKGND || message == WM_PAINT) {
        const LONG style = ::GetWindowLong(hwnd, GWL_STYLE);
        if (style & WS_VSCROLL)
            frame->SyncBar(SB_VERT, TRUE);
        if (style & WS_HSCROLL)
            frame->SyncBar(SB_HORZ, TRUE);
    }
    return r;
}

// Copies the wrapped window's scroll state to the skinned bar. It writes only when something
// differs, so the repeated calls from painting and from the timer cause no needless repaint.
void CSkinScrollWnd::SyncBar(int which, BOOL enable) {
    CSkinnedScrollBar& bar = which == SB_VERT ? m_sbVert : m_sbHorz;
    if (bar.m_hWnd == nullptr || bar.IsDragging())
        return;
    SCROLLINFO si{sizeof si, SIF_ALL};
    if (!::GetScrollInfo(m_hWrapped, which, &si))
        return;
    const ScrollBarLayout l = bar.Layout();
    if (si.nMin != l.minimum || si.nMax != l.maximum || int(si.nPage) != l.page || si.nPos != l.position) {
        si.fMask = SIF_ALL;
        bar.SetScrollInfo(&si, TRUE);
    }
    // For a range from 0: an nMax of 9 with a page of 10 shows everything and disables the bar,
    // while a page of 5 enables it.
    if (enable)
        bar.EnableWindow(si.nMax >= int(si.nPage));
}

LRESULT CSkinScrollLimit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A control notifies its parent, which after wrapping is this clipping window. The frame's
    // parent is the one the control had before, so the message goes there. A WM_COMMAND without
    // lParam does not come from a control and is handled as usual.
    if ((message == WM_NOTIFY || (message == WM_COMMAND && lParam != 0)) && GetParent()) {
        if (CWnd* owner = GetParent()->GetParent())
            return owner->SendMessage(message, wParam, lParam);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Builds the frame, the clipping window and the bars around wnd, then moves wnd inside. The frame
// of a child window takes over its place and control id, so a lookup by id in the parent finds the
// frame.
BOOL CSkinScrollWnd::SkinWindow(CWnd* wnd, HBITMAP skin) {
    m_hBmpScroll = skin;
    m_nScrollWid = BitmapSize(skin).cx / 9;
    const DWORD style = wnd->GetStyle();
    // A pop-up (a combo box's list) gets a pop-up frame with the same owner, placed on the screen.
    CWnd* parent = (style & WS_CHILD) ? wnd->GetParent() : nullptr;
    HWND owner = parent ? parent->m_hWnd : ::GetWindow(wnd->m_hWnd, GW_OWNER);
    CRect rect;
    wnd->GetWindowRect(&rect);
    if (parent)
        parent->ScreenToClient(&rect);
    const UINT id = wnd->GetDlgCtrlID();
    const DWORD exStyle = wnd->GetExStyle();
    CRect inner(0, 0, rect.Width(), rect.Height());

    DWORD frameStyle = (parent ? WS_CHILD : WS_POPUP) | (style & WS_VISIBLE);
    DWORD frameEx = (exStyle & WS_EX_TOOLWINDOW) ? (WS_EX_TOOLWINDOW | WS_EX_TOPMOST) : 0;
    // A border moves from the window to the frame, so that it encloses the skinned bars too. inner
    // shrinks by both sides: a client edge of 2 pixels takes 4 off its width and its height.
    if (style & WS_BORDER) {
        wnd->ModifyStyle(WS_BORDER, 0);
        frameStyle |= WS_BORDER;
        inner.DeflateRect(0, 0, 2 * ::GetSystemMetrics(SM_CXBORDER), 2 * ::GetSystemMetrics(SM_CYBORDER));
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        wnd->ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
        frameEx |= WS_EX_CLIENTEDGE;
        inner.DeflateRect(0, 0, 2 * ::GetSystemMetrics(SM_CXEDGE), 2 * ::GetSystemMetrics(SM_CYEDGE));
    }
    if (!CreateEx(frameEx, AfxRegisterWndClass(0), "SkinScrollBarFrame", frameStyle, rect.left, rect.top,
                  rect.Width(), rect.Height(), owner, reinterpret_cast<HMENU>(UINT_PTR(parent ? id : 0))))
        return FALSE;
    m_wndLimit.Create(AfxRegisterWndClass(0), "LIMIT", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                      kIdLimit);
    m_sbHorz.Create(WS_CHILD, CRect(0, 0, 0, 0), this, kIdHorz);
    m_sbVert.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, kIdVert);
    m_sbHorz.SetSkinBitmap(skin);
    m_sbVert.SetSkinBitmap(skin);

    m_hWrapped = wnd->m_hWnd;
    // The map entry and m_funOldProc must be in place before the SetWindowPos below: its
    // SWP_FRAMECHANGED sends WM_NCCALCSIZE through the hook, which posts the first layout.
    Wrapped()[m_hWrapped] = this;
    wnd->SetParent(&m_wndLimit);
    ::SetWindowLongPtr(m_hWrapped, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_funOldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(m_hWrapped, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinScrollHookProc)));
    CRect client;
    GetClientRect(&client);
    m_wndLimit.MoveWindow(&client);
    // Without the flag the hook would strip the move and the size from the frame's own call.
    m_bPlacing = TRUE;
    wnd->SetWindowPos(nullptr, inner.left, inner.top, inner.Width(), inner.Height(),
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    m_bPlacing = FALSE;
    // The poll picks up scroll changes that came without a paint or erase message.
    SetTimer(kTimerPoll, 500, nullptr);
    return TRUE;
}

void CSkinScrollWnd::LayoutBars(BOOL vertical, BOOL left) {
    // A posted layout can arrive after the window was unwrapped.
    if (m_hWrapped == nullptr)
        return;
    m_bOp = TRUE;
    CRect client;
    GetClientRect(&client);
    const int t = m_nScrollWid;
    const BOOL horizontal = (::GetWindowLong(m_hWrapped, GWL_STYLE) & WS_HSCROLL) != 0;
    // The wrapped window keeps its full size while the clipping window gives up one tile per bar.
    // With a client width of 200 and a tile of 16 the clip is 184 wide and cuts off the native bar
    // in the last 16 pixels. A bar on the left is cut off by shifting the window by -16.
    CRect limit = client;
    if (horizontal)
        limit.bottom -= t;
    if (vertical) {
        if (left)
            limit.left += t;
        else
            limit.right -= t;
    }
    m_wndLimit.MoveWindow(&limit);
    CRect own;
    ::GetWindowRect(m_hWrapped, &own);
    m_bPlacing = TRUE;
    ::SetWindowPos(m_hWrapped, nullptr, vertical && left ? -t : 0, 0, own.Width(), own.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    m_bPlacing = FALSE;
    if (vertical)
        m_sbVert.SetWindowPos(nullptr, left ? 0 : client.right - t, 0, t, limit.Height(),
                              SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
        m_sbVert.ShowWindow(SW_HIDE);
    if (horizontal)
        m_sbHorz.SetWindowPos(nullptr, limit.left, client.bottom - t, limit.Width(), t,
                              SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
        m_sbHorz.ShowWindow(SW_HIDE);
    m_nAngleType = vertical && horizontal ? (left ? 1 : 2) : 0;
    m_bOp = FALSE;
    if (vertical)
        SyncBar(SB_VERT, TRUE);
    if (horizontal)
        SyncBar(SB_HORZ, TRUE);
    Invalidate();
}

LRESULT CSkinScrollWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LAYOUT_BARS:
        LayoutBars(BOOL(wParam), BOOL(lParam));
        return 0;
    case WM_SIZE:
        // Sizes that arrive before the children exist, and empty ones, are skipped.
        // SWP_FRAMECHANGED forces a new WM_NCCALCSIZE and with it a new layout of the bars.
        if (LOWORD(lParam) != 0 && HIWORD(lParam) != 0 && m_wndLimit.m_hWnd && m_hWrapped) {
            m_bPlacing = TRUE;
            ::SetWindowPos(m_hWrapped, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            m_bPlacing = FALSE;
            ::InvalidateRect(m_hWrapped, nullptr, TRUE);
        }
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        if (m_hWrapped == nullptr)
            return 0;
        // The message goes on with a null lParam, as from a window's own bar. m_bOp keeps the hook
        // from syncing midway; the bar is synced once afterwards, except for SB_THUMBTRACK, while
        // the dragged position holds.
        m_bOp = TRUE;
        ::SendMessage(m_hWrapped, message, wParam, 0);
        m_bOp = FALSE;
        if (LOWORD(wParam) != SB_THUMBTRACK)
            SyncBar(message == WM_VSCROLL ? SB_VERT : SB_HORZ, FALSE);
        return 0;
    }
    case WM_ERASEBKGND:
        return TRUE;
    case WM_PAINT: {
        CPaintDC dc(this);
        if (m_nAngleType != 0 && m_hBmpScroll) {
            CRect client;
            GetClientRect(&client);
            const int t = m_nScrollWid;
            CDC mem;
            mem.CreateCompatibleDC(&dc);
            CBitmap* old = mem.SelectObject(CBitmap::FromHandle(m_hBmpScroll));
            // Column 8 holds the corner: row 1 for a corner on the left, row 0 for one on the
            // right.
            const int x = m_nAngleType == 1 ? 0 : client.right - t;
            dc.BitBlt(x, client.bottom - t, t, t, &mem, 8 * t, m_nAngleType == 1 ? t : 0, SRCCOPY);
            mem.SelectObject(old);
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kTimerPoll && m_hWrapped) {
            if (m_sbVert.IsWindowVisible())
                SyncBar(SB_VERT, FALSE);
            if (m_sbHorz.IsWindowVisible())
                SyncBar(SB_HORZ, FALSE);
            return 0;
        }
        break;
    case WM_DESTROY:
        // Tells UnSkinWndScrol, which the hook calls as the wrapped child is destroyed in turn,
        // that the frame is already going.
        m_bDestroying = TRUE;
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Null can also mean that the window was already wrapped; SkinScrollFrameOf tells that case apart.
// The caller must not delete the frame, which goes with its window.
CSkinScrollWnd* SkinWndScrol(CWnd* wnd, HBITMAP skin) {
    if (wnd == nullptr || wnd->m_hWnd == nullptr || SkinScrollFrameOf(wnd->m_hWnd) != nullptr)
        return nullptr;
    auto* frame = new (std::nothrow) CSkinScrollWnd;
    if (frame == nullptr) {
        ToolkitTrace("CSkinScrollWnd* SkinWndScrol new pFrame Failed !");
        return nullptr;
    }
    if (!frame->SkinWindow(wnd, skin)) {
        Wrapped().erase(wnd->m_hWnd);
        delete frame;
        return nullptr;
    }
    return frame;
}

BOOL UnSkinWndScrol(CWnd* wnd) {
    if (wnd == nullptr)
        return TRUE;
    CSkinScrollWnd* frame = SkinScrollFrameOf(wnd->m_hWnd);
    if (frame == nullptr)
        return TRUE;
    // The hook goes first: while in place it would strip the move and size from the MoveWindow
    // below.
    Wrapped().erase(wnd->m_hWnd);
    ::SetWindowLongPtr(wnd->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame->m_funOldProc));
    ::SetWindowLongPtr(wnd->m_hWnd, GWLP_USERDATA, 0);
    frame->m_hWrapped = nullptr;
    if (frame->m_bDestroying)
        return TRUE; // the frame goes with its children and deletes itself
    CWnd* parent = frame->GetParent();
    CRect rect;
    frame->GetWindowRect(&rect);
    if (parent)
        parent->ScreenToClient(&rect);
    // Moved out before DestroyWindow, which would destroy the window along with the frame's other
    // children.
    wnd->SetParent(parent);
    wnd->MoveWindow(&rect);
    frame->DestroyWindow(); // deletes the frame object
    return TRUE;
}
