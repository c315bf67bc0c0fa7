/*
 * Drives a child window that slides out from one side of its frame to show a page and slides back
 * once the cursor has left it. Slide sets the step counters and starts a 50 ms timer; OnTimer then
 * moves the window through rectangles that StepRect derives from m_fullRect, which must therefore
 * be set before the first tick. PaintFrame draws the non-client area that OnNcCalcSize reserves,
 * and places the caption buttons that OnNcHitTest looks for. The mouse handlers change the button
 * flags and call PaintFrame directly. While m_keepOpen is set, the watch timer leaves the window
 * open.
 */
#include "ui/menus/autohide.h"

#include <algorithm>

namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// LineTo leaves out the end pixel: a line from x = 0 to x = 10 paints pixels 0 to 9. Callers that
// need the last pixel pass a point one past it.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The text without its last character (double-byte characters stay whole).
CString DropLast(const CString& s) {
    // The walk starts at the front because a trail byte cannot be told from a single-byte
    // character when reading backwards. `last` ends on the start of the final character: "ABC"
    // leaves it at 2 and gives "AB". An empty text stays empty.
    const std::string text = static_cast<LPCSTR>(s);
    size_t last = 0;
    for (size_t i = 0; i < text.size();) {
        last = i;
        // A lead byte at the very end has no partner and counts as one byte, so i cannot step past
        // the end of the text.
        i += (IsDBCSLeadByte(BYTE(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return CString(text.substr(0, last).c_str());
}

int TextWidth(HDC dc, const CString& s) {
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, s, s.GetLength(), &size);
    return size.cx;
}

// A caption button's glyph: a cross for close, a pin for the pin button.
void DrawButton(HDC dc, const CAutoHideFloatWnd::CaptionButton& b, bool close, bool active) {
    const CRect r = b.GetRect();
    const COLORREF ink = active ? RGB(255, 255, 255) : RGB(0, 0, 0);
    // The four lines run round the rectangle in a loop, each starting on the pixel that the one
    // before it left out, so no corner stays open. Grey at the top left and white at the bottom
    // right look sunken; the hover case swaps the colours to look raised.
    if (b.pressed)
        Line(dc, r.left, r.bottom - 1, r.left, r.top, kGrey),
            Line(dc, r.left, r.top, r.right - 1, r.top, kGrey),
            Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, RGB(255, 255, 255)),
            Line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, RGB(255, 255, 255));
    else if (b.hover)
        Line(dc, r.left, r.bottom - 1, r.left, r.top, RGB(255, 255, 255)),
            Line(dc, r.left, r.top, r.right - 1, r.top, RGB(255, 255, 255)),
            Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, kGrey),
            Line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, kGrey);
    if (close) {
        Line(dc, r.left + 3, r.top + 3, r.right - 3, r.bottom - 3, ink);
        // Starts at right - 4 and ends at left + 2 to mirror the first stroke: with the end pixel
        // left out, both strokes lie between left + 3 and right - 4.
        Line(dc, r.right - 4, r.top + 3, r.left + 2, r.bottom - 3, ink);
    } else {
        Line(dc, r.left + 3, r.top + 6, r.left + 6, r.top + 6, ink);
        Line(dc, r.left + 6, r.top + 3, r.left + 6, r.top + 10, ink);
        Line(dc, r.left + 6, r.top + 4, r.right - 3, r.top + 4, ink);
        Line(dc, r.left + 6, r.top + 8, r.right - 3, r.top + 8, ink);
        Line(dc, r.right - 3, r.top + 4, r.right - 3, r.top + 9, ink);
    }
}

} // namespace

// ---- The slide-out window ----

BEGIN_MESSAGE_MAP(CAutoHideFloatWnd, CWnd)
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_NCHITTEST()
ON_WM_NCMOUSEMOVE()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_MOUSEACTIVATE()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_TIMER()
END_MESSAGE_MAP()

CAutoHideFloatWnd::CAutoHideFloatWnd() {
    // CreatePointFont takes tenths of a point, so 85 means 8.5 points.
    m_font.CreatePointFont(85, "Tahoma");
}

// These are the same four side codes that PaintFrame switches on for its edge lines, so a change
// to the codes has to be made in both places. Any other value gives zero margins.
CAutoHideFloatWnd::Borders CAutoHideFloatWnd::BordersFor(DWORD side) {
    const int frame = GetSystemMetrics(SM_CXFRAME);
    switch (side & 0xFF00) {
    case 0x4100:
        return {frame, 1, 2, 0};
    case 0x1400:
        return {0, frame, 2, 0};
    case 0x2800:
        return {0, 1, 2, 3};
    case 0x8200:
        return {0, 1, 2, 2};
    default:
        return {0, 0, 0, 0};
    }
}

BOOL CAutoHideFloatWnd::Create(CWnd* parent, const RECT& rect, DWORD side, CHideItem* owner) {
    // Side and owner are stored before CreateEx because creation already sends messages such as
    // WM_NCCALCSIZE, whose handler reads m_side.
    m_side = side;
    m_owner = owner;
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
    if (!CreateEx(0, cls, "",
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_THICKFRAME, rect,
                  parent, 0))
        return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

// Shortens the title until it leaves 30 pixels of the caption free. Each pass takes off two
// characters, and a shortened title loses two more to make room for the dots: 20 characters after
// three passes become 14, then 12 plus "...". Ten passes are the limit, so at most 22 characters
// are taken off. The font must already be selected into dc.
CString CAutoHideFloatWnd::FitTitle(HDC dc, const CString& title, int captionWidth) {
    CString t = title;
    int dropped = 0;
    for (int i = 0; i < 10 && TextWidth(dc, t) > captionWidth - 30 && !t.IsEmpty(); ++i) {
        t = DropLast(DropLast(t));
        ++dropped;
    }
    if (dropped > 0)
        t = DropLast(DropLast(t)) + "...";
    return t;
}

void CAutoHideFloatWnd::OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* params) {
    CWnd::OnNcCalcSize(calc, params);
    // When calc is FALSE the message carries a plain RECT instead of the structure. rgrc[0] is the
    // structure's first member, so this reference fits both forms.
    RECT& r = params->rgrc[0];
    const int frame = GetSystemMetrics(SM_CXFRAME);
    // Grows the rectangle again by the sizing-frame width, since the margins below take the place
    // of the standard frame that the base call subtracted.
    InflateRect(&r, frame, frame);
    const Borders b = BordersFor(m_side);
    r.left += b.left + 1;
    // With b.top = 2 the caption takes rows 2 to 17, PaintFrame's outline lies on row 20 and the
    // client area starts on row 21, which is 2 * 2 + 17.
    r.top += 2 * b.top + 17;
    r.right -= b.right + 1;
    r.bottom -= b.bottom + 1;
    // A window smaller than its own margins would give an inverted rectangle; it is clamped to an
    // empty client area instead.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    // Kept relative to the window's top left corner, unlike r. OnNcHitTest adds the window
    // position before it compares the cursor with it.
    m_caption = CRect(b.left, b.top, b.left + (r.right - r.left), b.top + 16);
}

void CAutoHideFloatWnd::OnNcPaint() {
    // The base handler is not called, because it would draw the standard frame over this one.
    PaintFrame();
}

void CAutoHideFloatWnd::PaintFrame() {
    if (m_hWnd == nullptr)
        return;
    CRect wr;
    GetWindowRect(&wr);
    // A window DC has its origin at the window's top left corner, not at the client area's, so the
    // window rectangle is moved to 0, 0 before drawing with it.
    wr.OffsetRect(-wr.left, -wr.top);
    HDC dc = ::GetWindowDC(m_hWnd);
    const Borders b = BordersFor(m_side);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    FillSolid(dc, RECT{0, 0, b.left, wr.bottom}, face);
    FillSolid(dc, RECT{0, wr.bottom - b.bottom, wr.right, wr.bottom}, face);
    FillSolid(dc, RECT{wr.right - b.right, 0, wr.right, wr.bottom}, face);
    FillSolid(dc, RECT{0, 0, wr.right, 2 * b.top + 16}, face);
    RECT outline{b.left, 2 * b.top + 16, wr.right - b.right - 1, wr.bottom - b.bottom - 1};
    HBRUSH grey = CreateSolidBrush(kGrey);
    FrameRect(dc, &outline, grey);
    DeleteObject(grey);
    switch (m_side & 0xFF00) {
    case 0x4100:
        Line(dc, 1, 0, 1, wr.bottom, face);
        Line(dc, 2, 0, 2, wr.bottom, RGB(255, 255, 255));
        break;
    case 0x1400:
        Line(dc, wr.right - 1, 0, wr.right - 1, wr.bottom, RGB(0, 0, 0));
        Line(dc, wr.right - 2, 0, wr.right - 2, wr.bottom, kGrey);
        break;
    case 0x2800:
        Line(dc, 0, wr.bottom - 1, wr.right, wr.bottom - 1, RGB(0, 0, 0));
        Line(dc, 0, wr.bottom - 2, wr.right, wr.bottom - 2, kGrey);
        break;
    case 0x8200:
        Line(dc, 0, 0, wr.right, 0, face);
        Line(dc, 0, 1, wr.right, 1, RGB(255, 255, 255));
        break;
    default:
        break;
    }
    const CRect caption(b.left, b.top, wr.right - b.right, b.top + 16);
    if (m_active) {
        FillSolid(dc, caption, RGB(10, 36, 106));
    } else {
        // Each line starts one pixel in and leaves out its end pixel, so the four corner pixels
        // stay unpainted and the inactive caption looks slightly rounded.
        Line(dc, caption.left + 1, caption.top, caption.right - 1, caption.top, kGrey);
        Line(dc, caption.left + 1, caption.bottom - 1, caption.right - 1, caption.bottom - 1, kGrey);
        Line(dc, caption.left, caption.top + 1, caption.left, caption.bottom - 1, kGrey);
        Line(dc, caption.right - 1, caption.top + 1, caption.right - 1, caption.bottom - 1, kGrey);
    }
    HGDIOBJ oldFont = SelectObject(dc, m_font.GetSafeHandle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_active ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const CString shown = FitTitle(dc, m_title, caption.Width());
    TextOut(dc, caption.left + 4, caption.top + 2, shown, shown.GetLength());
    // Uses the full title and the same 30 pixels as FitTitle, so a title that had to be shortened
    // is shown without buttons. The positions set here are the ones that OnNcHitTest tests.
    if (caption.Width() >= TextWidth(dc, m_title) + 30) {
        m_close.SetPos(CPoint(caption.right - 15, caption.top));
        m_pin.SetPos(CPoint(caption.right - 32, caption.top));
        DrawButton(dc, m_close, true, m_active);
        DrawButton(dc, m_pin, false, m_active);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CAutoHideFloatWnd::OnNcHitTest(CPoint p) {
    LRESULT hit = CWnd::OnNcHitTest(p);
    CRect wr;
    GetWindowRect(&wr);
    CRect close = m_close.GetRect(), pin = m_pin.GetRect();
    close.OffsetRect(wr.TopLeft());
    pin.OffsetRect(wr.TopLeft());
    CRect caption = m_caption;
    caption.OffsetRect(wr.TopLeft());
    // The buttons are tested before the caption because they lie inside it.
    if (close.PtInRect(p))
        return HT_CLOSE;
    if (pin.PtInRect(p))
        return HT_PIN;
    if (caption.PtInRect(p))
        return HT_CAPTION_BAR;
    // The cursor is over neither the buttons nor the caption, so a button still drawn as hovered
    // is reset here.
    if (m_close.hover || m_pin.hover) {
        m_close.hover = m_pin.hover = FALSE;
        PaintFrame();
    }
    const DWORD a = m_side;
    // Of the sizing edges, only the one facing away from the docked side keeps its hit code: for a
    // window docked at the top that is HTBOTTOM. The other edges and all corners become HTNOWHERE.
    LRESULT keep = HTNOWHERE;
    if (a & AUTOHIDE_TOP)
        keep = HTBOTTOM;
    else if (a & AUTOHIDE_BOTTOM)
        keep = HTTOP;
    else if (a & AUTOHIDE_LEFT)
        keep = HTRIGHT;
    else if (a & AUTOHIDE_RIGHT)
        keep = HTLEFT;
    const bool edge = hit == HTLEFT || hit == HTRIGHT || hit == HTTOP || hit == HTBOTTOM ||
                      hit == HTTOPLEFT || hit == HTTOPRIGHT || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
    if (edge)
        return hit == keep ? hit : HTNOWHERE;
    return hit;
}

void CAutoHideFloatWnd::OnNcMouseMove(UINT hit, CPoint) {
    const bool down = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    const BOOL before[4] = {m_close.pressed, m_close.hover, m_pin.pressed, m_pin.hover};
    m_close.pressed = hit == UINT(HT_CLOSE) && down;
    m_close.hover = hit == UINT(HT_CLOSE) && !down;
    m_pin.pressed = hit == UINT(HT_PIN) && down;
    m_pin.hover = hit == UINT(HT_PIN) && !down;
    const BOOL after[4] = {m_close.pressed, m_close.hover, m_pin.pressed, m_pin.hover};
    // Repaints only when a flag has changed; otherwise every mouse move would redraw the frame and
    // make it flicker.
    if (!std::equal(before, before + 4, after))
        PaintFrame();
    // The cursor has reached the window itself, so the hold ends here. From now on a watch tick
    // that finds the cursor outside may close the window.
    m_keepOpen = FALSE;
}

void CAutoHideFloatWnd::OnNcLButtonDown(UINT hit, CPoint) {
    m_active = TRUE;
    m_close.pressed = hit == UINT(HT_CLOSE);
    m_pin.pressed = hit == UINT(HT_PIN);
    m_close.hover = m_pin.hover = FALSE;
    PaintFrame();
}

void CAutoHideFloatWnd::OnNcLButtonUp(UINT hit, CPoint) {
    if (hit == UINT(HT_CLOSE)) {
        ShowWindow(SW_HIDE);
        // Without this the watch timer would go on and start a slide for a window that is already
        // hidden.
        KillTimer(kWatchTimer);
        m_close.pressed = FALSE;
    } else if (hit == UINT(HT_PIN)) {
        m_pin.pressed = FALSE;
        // Restoring deletes this window: it happens after this handler has returned.
        if (m_owner != nullptr)
            m_owner->RequestRestore();
    }
}

int CAutoHideFloatWnd::OnMouseActivate(CWnd*, UINT, UINT) {
    m_active = TRUE;
    PaintFrame();
    SetFocus();
    return 1; // MA_ACTIVATE
}

void CAutoHideFloatWnd::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    // Only focus on this window itself counts; focus in a child such as the page also clears the
    // active look.
    if (::GetFocus() != m_hWnd)
        m_active = FALSE;
}

void CAutoHideFloatWnd::OnSize(UINT, int cx, int cy) {
    // The first child is taken to be the page, so the window should hold one page at a time;
    // CHideItem::ShowPage hands the old one back before it puts in the next.
    if (CWnd* page = GetWindow(GW_CHILD))
        page->MoveWindow(0, 0, cx, cy);
    PaintFrame();
}

void CAutoHideFloatWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    CWnd::OnGetMinMaxInfo(info);
    // The lower limit applies during a slide only; at other times the system's minimum size
    // stands.
    if (m_sliding)
        info->ptMinTrackSize = POINT{5, 5};
}

// kSlideOut brings the window into view and kSlideIn takes it away. The method moves nothing
// itself: it sets the first step and starts the timer, whose id is the direction value. m_sliding
// stays TRUE until OnTimer has finished the last step.
void CAutoHideFloatWnd::Slide(int direction, int durationMs) {
    m_sliding = TRUE;
    // One step per 50 ms tick: 300 ms gives 6 steps, and anything under 100 ms gives 1, so the
    // division in StepRect has a valid divisor.
    m_steps = std::max(durationMs / 50, 1);
    if (direction == kSlideIn) {
        m_step = m_steps - 1;
        if (m_pageItem != nullptr && m_hWnd != nullptr) {
            CRect r;
            GetWindowRect(&r);
            // Remembers the size the page had when it was closed, so that ShowPage can open it at
            // that size again.
            m_pageItem->savedRect = r;
        }
        if (m_hWnd != nullptr)
            KillTimer(kWatchTimer);
    } else {
        if (m_hWnd != nullptr)
            SetTimer(kWatchTimer, 400, nullptr);
        m_step = 0;
    }
    if (m_hWnd != nullptr) {
        // Stops a slide that is still running, so that two timers do not pull m_step in opposite
        // directions.
        if (m_timer != 0)
            KillTimer(m_timer);
        SetTimer(UINT(direction), 50, nullptr);
    }
    m_timer = UINT(direction);
}

// Gives the full-size rectangle moved toward the docked side, so that (step + 1) / m_steps of it
// is in view. For a left window 300 wide with 6 steps, step 0 moves it by 50 - 300 = -250, step 5
// by 0, and step -1 by -300, which is wholly out.
CRect CAutoHideFloatWnd::StepRect(int step) const {
    const int w = m_fullRect.Width(), h = m_fullRect.Height(), k = step + 1, n = std::max(m_steps, 1);
    CRect r = m_fullRect;
    if (m_side & AUTOHIDE_RIGHT)
        r.OffsetRect(w - k * w / n, 0);
    else if (m_side & AUTOHIDE_LEFT)
        r.OffsetRect(k * w / n - w, 0);
    else if (m_side & AUTOHIDE_TOP)
        r.OffsetRect(0, k * h / n - h);
    else if (m_side & AUTOHIDE_BOTTOM)
        r.OffsetRect(0, h - k * h / n);
    return r;
}

void CAutoHideFloatWnd::Reposition() {
    const CRect r = StepRect(m_step);
    SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    InvalidateRect(nullptr, FALSE);
}

void CAutoHideFloatWnd::OnTimer(UINT_PTR id) {
    switch (id) {
    case kSlideIn:
        // Starting from step 5, six ticks go down to -1, where the window is wholly out; the
        // seventh tick hides it.
        if (m_step < 0) {
            KillTimer(kSlideIn);
            m_timer = 0;
            ShowWindow(SW_HIDE);
            m_step = m_steps - 1;
            m_sliding = FALSE;
        } else {
            --m_step;
            Reposition();
        }
        break;
    case kSlideOut:
        if (m_step < m_steps - 1) {
            ++m_step;
            Reposition();
        } else {
            // The last tick sets m_fullRect itself, so the window ends in its exact place whatever
            // the steps before it were.
            SetWindowPos(nullptr, m_fullRect.left, m_fullRect.top, m_fullRect.Width(), m_fullRect.Height(),
                         SWP_NOZORDER | SWP_SHOWWINDOW);
            KillTimer(kSlideOut);
            m_timer = 0;
            m_step = 0;
            m_sliding = FALSE;
        }
        break;
    case kWatchTimer: {
        POINT p;
        GetCursorPos(&p);
        CRect wr;
        GetWindowRect(&wr);
        // A mouse capture in this thread means that a drag may be in progress, so the window stays
        // open until it ends. The timer is stopped first because sliding back needs no more
        // watching.
        if (!wr.PtInRect(p) && !m_keepOpen && ::GetCapture() == nullptr) {
            KillTimer(kWatchTimer);
            Slide(kSlideIn, 300);
        }
        break;
    }
    default:
        CWnd::OnTimer(id);
    }
}
