#include "ui/skinscroll.h"

#include "ui/toolkit.h"

#include <algorithm>

int ScrollBarLayout::Thumb(bool forHit) const {
    const int track = Track();
    if (track <= 5 || (!forHit && Range() <= 0))
        return 0;
    const int span = maximum - minimum + 1;
    const int t = span > 0 ? std::max(6, page * track / span) : track;
    return std::min(t, track);
}

int ScrollBarLayout::ThumbStart(bool forHit) const {
    const int thumb = Thumb(forHit);
    const int range = Range();
    if (range <= 0)
        return Arrow() + (Track() - thumb) / 2;
    const int p = (trackPos != -1 ? trackPos : position) - minimum;
    return Arrow() + std::clamp(p, 0, range) * (Track() - thumb) / range;
}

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
    HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hBmp);
    const int t = m_nTile;
    if (stretch) {
        dc->StretchBlt(target.left, target.top, target.Width(), target.Height(), &mem, column * t, row * t, t,
                       t, SRCCOPY);
    } else { // repeated, the last copy cut to fit
        for (int y = target.top; y < target.bottom; y += t)
            for (int x = target.left; x < target.right; x += t)
                dc->BitBlt(x, y, std::min(t, int(target.right) - x), std::min(t, int(target.bottom) - y),
                           &mem, column * t, row * t, SRCCOPY);
    }
    ::SelectObject(mem.m_hDC, old);
}

void CSkinnedScrollBar::DrawArrow(CDC* dc, int part, int row) {
    const int column = (IsVertical() ? 0 : 4) + (part == SB_LINEUP ? 0 : 1);
    TileRect(dc, column, row, PartRect(part), true);
}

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
    HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hBmp);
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
    ::SelectObject(mem.m_hDC, old);
}

void CSkinnedScrollBar::DrawTrack(CDC* dc) {
    const int column = IsVertical() ? 3 : 7;
    TileRect(dc, column, 0, PartRect(SB_PAGEUP), false);
    TileRect(dc, column, 0, PartRect(SB_PAGEDOWN), false);
}

void CSkinnedScrollBar::Paint(CDC* dc) {
    if (m_hBmp == nullptr || m_nTile <= 0)
        return;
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
    si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, si.nMax - int(si.nPage) + 1));
    si.fMask = SIF_POS;
    target->SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
}

void CSkinnedScrollBar::OnLButtonDown(CPoint p) {
    SetCapture();
    const int part = HitTest(p);
    if (part == SB_THUMBTRACK) {
        m_bDrag = TRUE;
        m_ptDrag = p;
        m_nDragPos = m_si.nTrackPos = m_si.nPos;
        Invalidate();
    } else if (part != -1) {
        m_nClickPart = part;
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
    if (!m_bTrackLeave) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
        m_bTrackLeave = ::TrackMouseEvent(&tme);
    }
    if (m_bDrag) {
        const ScrollBarLayout l = Layout();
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
        if (m_nClickPart == -1 && !m_bDrag)
            Hover(CPoint(-1, -1));
        return 0;
    default:
        return CScrollBar::WindowProc(message, wParam, lParam);
    }
}
