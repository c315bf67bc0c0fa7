/*
 * Provides two small child windows for the map canvas: an overview holding a reduced picture with
 * a draggable view rectangle, and a column of pan buttons, zoom buttons and a slider. Neither
 * scrolls or zooms the map itself; the overview posts to g_pEmapCtrl and the column to its parent.
 * LoadPicture fits the picture and sets m_picRect, which then places the painting and bounds the
 * dragging of the rectangle that SetViewRect supplied. The overview also slides in and out at the
 * canvas's right edge, one timer tick at a time.
 */
#include "emap/ui/emap_canvas.h"
#include "emap/ui/emap_strings.h"

#include <algorithm>

// ---- overview ----

namespace {
constexpr int kOverviewW = 173, kOverviewH = 120, kStrip = 13, kSlideStep = 20;
constexpr UINT kSlideTimer = 1;
} // namespace

BEGIN_MESSAGE_MAP(CEmapZoom, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CEmapZoom::Create(CWnd* canvas) {
    m_full.SetRect(0, 0, kOverviewW, kOverviewH);
    return CWnd::Create(nullptr, "EmapZoom", WS_CHILD | WS_BORDER | WS_CLIPCHILDREN, m_full, canvas, 1083);
}

int CEmapZoom::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CRect c;
    GetClientRect(&c);
    const int top = (c.Height() - 50) / 2;
    m_collapse.Create(">", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, top, kStrip, top + 50), this,
                      IDC_EMAP_COLLAPSE);
    EmapAddTip(m_tips, this, &m_collapse, 2206);
    return 0;
}

BOOL CEmapZoom::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_EMAP_COLLAPSE && HIWORD(wParam) == BN_CLICKED) {
        ToggleCollapse();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CEmapZoom::ToggleCollapse() {
    // Flips the target and starts the timer; SlideStep does the moving. A second click in
    // mid-slide reverses from where the window stands, because each step reads the current
    // position.
    m_collapsed = !m_collapsed;
    m_collapse.SetWindowText(m_collapsed ? "<" : ">");
    SetTimer(kSlideTimer, 10, nullptr);
}

void CEmapZoom::OnTimer(UINT_PTR id) {
    if (id == kSlideTimer && !SlideStep())
        KillTimer(kSlideTimer);
}

BOOL CEmapZoom::SlideStep() {
    CWnd* canvas = GetParent();
    if (!canvas)
        return FALSE;
    CRect c, r;
    canvas->GetClientRect(&c);
    GetWindowRect(&r);
    canvas->ScreenToClient(&r);
    const int right = c.right, full = m_full.Width();
    BOOL more = TRUE;
    if (m_collapsed) {
        // With a canvas 800 wide, the open window has left 627, so rest is 800 - (627 + 13) = 160.
        // Seven ticks add 20 each; the eighth finds rest at 20 and snaps left to 787, leaving the
        // 13-pixel strip in view, and FALSE stops the timer.
        const int rest = right - (r.left + kStrip);
        if (rest >= 0 && rest <= kSlideStep) {
            r.left = right - kStrip;
            more = FALSE;
        } else {
            r.left += kSlideStep;
        }
    } else {
        const int rest = full - (right - r.left);
        if (rest >= 0 && rest <= kSlideStep) {
            r.left = right - full;
            more = FALSE;
        } else {
            r.left -= kSlideStep;
        }
    }
    // The window keeps its full width; the canvas clips what lies beyond its right edge.
    SetWindowPos(nullptr, r.left, r.top, full, m_full.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return more;
}

void CEmapZoom::LoadPicture(LPCSTR path) {
    // m_path doubles as the loaded flag: it stays set only after a successful load, and OnPaint
    // draws no picture while it is empty. A null path unloads.
    m_path = path ? path : "";
    m_view.SetRectEmpty();
    m_picRect.SetRectEmpty();
    if (!m_path.IsEmpty() && m_picture.LoadFile(m_path)) {
        const int w = m_picture.GetWidth(), h = m_picture.GetHeight();
        CRect area(kStrip + 2, 2, kOverviewW - 4, kOverviewH - 4);
        CSize size;
        const int hh = MulDiv(area.Width(), h, std::max(1, w));
        // The tighter dimension decides the scale. The area is 154 by 114; an 800 by 600 picture
        // at full width would need 116 rows, so the height is used instead and the size becomes
        // 152 by 114.
        size = area.Height() < hh ? CSize(MulDiv(area.Height(), w, std::max(1, h)), area.Height())
                                  : CSize(area.Width(), hh);
        m_picRect.left = area.left + (area.Width() - size.cx) / 2;
        m_picRect.top = area.top + (area.Height() - size.cy) / 2;
        m_picRect.right = m_picRect.left + size.cx;
        m_picRect.bottom = m_picRect.top + size.cy;
    } else {
        m_picture.Free();
        m_path.Empty();
    }
    if (m_hWnd)
        Invalidate(TRUE);
}

void CEmapZoom::SetViewRect(const CRect& r) {
    if (r.IsRectEmpty())
        return;
    m_view = r;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CEmapZoom::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(37, 37, 39));
    if (m_path.IsEmpty())
        return;
    m_picture.Render(dc.GetSafeHdc(), m_picRect.left, m_picRect.top, m_picRect.Width(), m_picRect.Height());
    CPen pen(PS_SOLID, 1, RGB(89, 202, 240));
    CPen* old = dc.SelectObject(&pen);
    // The hollow brush keeps the picture visible inside the rectangle.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&m_view);
    // The pen must leave the DC before its destructor deletes it.
    dc.SelectObject(old);
}

void CEmapZoom::OnLButtonDown(UINT, CPoint p) {
    if (!m_view.IsRectEmpty() && m_view.PtInRect(p)) {
        // m_state is 0 during a drag and -1 otherwise. Capture keeps the moves coming when the
        // pointer leaves this small window.
        m_state = 0;
        m_drag = p;
        SetCapture();
    } else {
        m_state = -1;
    }
}

void CEmapZoom::OnMouseMove(UINT, CPoint p) {
    if (m_state != 0 || m_view.IsRectEmpty())
        return;
    CRect v = m_view;
    v.OffsetRect(p.x - m_drag.x, p.y - m_drag.y);
    // Push the moved rectangle back inside the picture without resizing it: with v.left at 10 and
    // the picture starting at 16, it shifts right by 6.
    if (v.left < m_picRect.left)
        v.OffsetRect(m_picRect.left - v.left, 0);
    if (v.right > m_picRect.right)
        v.OffsetRect(m_picRect.right - v.right, 0);
    if (v.top < m_picRect.top)
        v.OffsetRect(0, m_picRect.top - v.top);
    if (v.bottom > m_picRect.bottom)
        v.OffsetRect(0, m_picRect.bottom - v.bottom);
    m_drag = p;
    if (v != m_view) {
        m_view = v;
        Invalidate(FALSE);
        if (g_pEmapCtrl)
            g_pEmapCtrl->PostMessage(EMAP_WM_OVERVIEW_DRAG, 0, 0);
    }
}

void CEmapZoom::OnLButtonUp(UINT, CPoint) {
    if (m_state == 0 && GetCapture() == this)
        ReleaseCapture();
    m_state = -1;
    Invalidate(TRUE);
}

// ---- zoom control ----

namespace {
struct ZoomButton {
    UINT id;
    int x, y;
    const char* face;
    UINT tip;
};
constexpr int kB = 18, kG = 3;
// Rows and columns step by kB + kG = 21 pixels. Zoom in sits at 63, the slider runs from 84 to 184
// and zoom out starts at 187. OnCommand accepts clicks by id range, so each id here has to lie
// between IDC_EMAP_PAN_UP and IDC_EMAP_ZOOM_OUT.
constexpr ZoomButton kZoomButtons[7] = {
    {IDC_EMAP_PAN_UP, kB + kG, 0, "^", 2201},
    {IDC_EMAP_PAN_LEFT, 0, kB + kG, "<", 2203},
    {IDC_EMAP_ACTUAL, kB + kG, kB + kG, "1", 2205},
    {IDC_EMAP_PAN_RIGHT, 2 * (kB + kG), kB + kG, ">", 2204},
    {IDC_EMAP_PAN_DOWN, kB + kG, 2 * (kB + kG), "v", 2202},
    {IDC_EMAP_ZOOM_IN, kB + kG, 3 * (kB + kG), "+", 4709},
    {IDC_EMAP_ZOOM_OUT, kB + kG, 3 * (kB + kG) + kB + kG + 100 + kG, "-", 4710},
};
} // namespace

BEGIN_MESSAGE_MAP(CDlgEmapZoomCtrl, CWnd)
ON_WM_VSCROLL()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CDlgEmapZoomCtrl::Create(CWnd* canvas) {
    const int w = 3 * kB + 2 * kG, h = 3 * (kB + kG) + kB + kG + 100 + kG + kB;
    if (!CWnd::Create(nullptr, "EmapZoomCtrl", WS_CHILD, CRect(0, 0, w, h), canvas, 1253))
        return FALSE;
    for (int i = 0; i < 7; ++i) {
        const ZoomButton& b = kZoomButtons[i];
        m_buttons[i].Create(b.face, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                            CRect(b.x, b.y, b.x + kB, b.y + kB), this, b.id);
        EmapAddTip(m_tips, this, &m_buttons[i], b.tip);
    }
    const int sy = 3 * (kB + kG) + kB + kG;
    m_slider.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, CRect(kB + kG, sy, kB + kG + kB, sy + 100), this,
                    IDC_EMAP_SLIDER);
    m_slider.SetRange(0, 9);
    m_slider.SetPos(5);
    return TRUE;
}

void CDlgEmapZoomCtrl::SetSliderPos(int pos) {
    if (m_slider.m_hWnd)
        m_slider.SetPos(std::clamp(pos, 0, 9));
}

void CDlgEmapZoomCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(37, 37, 39));
}

BOOL CDlgEmapZoomCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_EMAP_PAN_UP && id <= IDC_EMAP_ZOOM_OUT) {
        GetParent()->PostMessage(EMAP_WM_ZOOM_BUTTON, id, 0);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CDlgEmapZoomCtrl::OnVScroll(UINT code, UINT, CScrollBar*) {
    // The end of a slider movement gets its own message, so the parent can tell the final position
    // from those passed on the way.
    const UINT message =
        code == TB_ENDTRACK || code == TB_THUMBPOSITION ? EMAP_WM_ZOOM_SLIDER_END : EMAP_WM_ZOOM_SLIDER;
    GetParent()->PostMessage(message, IDC_EMAP_SLIDER, m_slider.GetPos());
}
