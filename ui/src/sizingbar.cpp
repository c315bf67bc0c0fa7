#include "ui/sizingbar.h"

#include <algorithm>

namespace {
constexpr int kEdge = 5;
}

BOOL CSizingControlBar::s_bTracking = FALSE;

IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)

BEGIN_MESSAGE_MAP(CSizingControlBar, CControlBar)
ON_WM_CREATE()
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCPAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CSizingControlBar::CSizingControlBar() {
    SetBorders(0, 0, 0, 0);
}

BOOL CSizingControlBar::Create(LPCSTR title, CWnd* parent, CSize size, BOOL, UINT id, DWORD style) {
    m_szHorz = m_szVert = m_szFloat = size;
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                          ::GetSysColorBrush(COLOR_BTNFACE), nullptr);
    if (!CreateBar(cls, style, parent, id))
        return FALSE;
    SetWindowText(title);
    return TRUE;
}

int CSizingControlBar::OnCreate(LPCREATESTRUCT cs) {
    return CControlBar::OnCreate(cs) == -1 ? -1 : 0;
}

UINT CSizingControlBar::CurrentDockBarId() const {
    return m_pDockBar && !m_pDockBar->m_bFloating ? static_cast<UINT>(m_pDockBar->GetDlgCtrlID()) : 0;
}

CSize CSizingControlBar::CalcFixedLayout(BOOL, BOOL horz) {
    if (m_pDockBar && m_pDockBar->m_bFloating)
        return m_szFloat;
    return horz ? m_szHorz : m_szVert;
}

CSize CSizingControlBar::CalcDynamicLayout(int, DWORD mode) {
    if (mode & (LM_HORZDOCK | LM_VERTDOCK))
        return CalcFixedLayout(FALSE, (mode & LM_HORZDOCK) != 0);
    return m_szFloat;
}

UINT CSizingControlBar::GetEdgeHTCode(int edge) {
    static const UINT codes[4] = {HTLEFT, HTTOP, HTRIGHT, HTBOTTOM};
    return edge >= 0 && edge < 4 ? codes[edge] : HTNOWHERE;
}

BOOL CSizingControlBar::GetEdgeRect(CRect w, UINT hit, CRect& edge) const {
    edge = w;
    // The edge that faces the middle of the frame is the sizing one.
    UINT sizing = HTNOWHERE;
    switch (m_nDockBarID) {
    case AFX_IDW_DOCKBAR_LEFT:
        sizing = HTRIGHT;
        break;
    case AFX_IDW_DOCKBAR_RIGHT:
        sizing = HTLEFT;
        break;
    case AFX_IDW_DOCKBAR_TOP:
        sizing = HTBOTTOM;
        break;
    case AFX_IDW_DOCKBAR_BOTTOM:
        sizing = HTTOP;
        break;
    default:
        break;
    }
    switch (hit) {
    case HTLEFT:
        edge.right = edge.left + kEdge;
        break;
    case HTTOP:
        edge.bottom = edge.top + kEdge;
        break;
    case HTRIGHT:
        edge.left = edge.right - kEdge;
        break;
    case HTBOTTOM:
        edge.top = edge.bottom - kEdge;
        break;
    default:
        return FALSE;
    }
    return hit == sizing;
}

void CSizingControlBar::CalcClientArea(LPRECT rect, UINT) {
    CRect edge;
    for (int e = 0; e < 4; ++e) {
        const UINT hit = GetEdgeHTCode(e);
        if (!GetEdgeRect(CRect(rect), hit, edge))
            continue;
        if (hit == HTLEFT)
            rect->left += kEdge;
        else if (hit == HTTOP)
            rect->top += kEdge;
        else if (hit == HTRIGHT)
            rect->right -= kEdge;
        else
            rect->bottom -= kEdge;
    }
}

void CSizingControlBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
    m_nDockBarID = CurrentDockBarId();
    CalcClientArea(&params->rgrc[0], m_nDockBarID);
}

LRESULT CSizingControlBar::OnNcHitTest(CPoint p) {
    CRect window;
    GetWindowRect(&window);
    CRect edge;
    for (int e = 0; e < 4; ++e) {
        const UINT hit = GetEdgeHTCode(e);
        if (GetEdgeRect(window, hit, edge) && edge.PtInRect(p))
            return hit;
    }
    return HTCLIENT;
}

void CSizingControlBar::OnNcLButtonDown(UINT hit, CPoint p) {
    if (hit < HTLEFT || hit > HTBOTTOMRIGHT || IsFloating())
        return;
    m_htEdge = hit;
    m_ptStart = p;
    m_szStart = IsHorzDocked() ? m_szHorz : m_szVert;
    s_bTracking = TRUE;
    SetCapture();
}

void CSizingControlBar::OnMouseMove(UINT flags, CPoint p) {
    if (!s_bTracking || ::GetCapture() != m_hWnd) {
        Default();
        return;
    }
    ClientToScreen(&p);
    const CSize d = p - m_ptStart;
    CSize size = m_szStart;
    switch (m_htEdge) {
    case HTLEFT:
        size.cx -= d.cx;
        break;
    case HTRIGHT:
        size.cx += d.cx;
        break;
    case HTTOP:
        size.cy -= d.cy;
        break;
    default:
        size.cy += d.cy;
        break;
    }
    if (IsHorzDocked()) {
        m_szHorz = CSize(std::max(size.cx, m_szMinHorz.cx), std::max(size.cy, m_szMinHorz.cy));
    } else {
        m_szVert = CSize(std::max(size.cx, m_szMinVert.cx), std::max(size.cy, m_szMinVert.cy));
    }
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
}

void CSizingControlBar::StopTracking() {
    if (!s_bTracking)
        return;
    s_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    SendMessage(WM_NCPAINT);
}

void CSizingControlBar::OnLButtonUp(UINT, CPoint) {
    if (s_bTracking && ::GetCapture() == m_hWnd)
        StopTracking();
    else
        Default();
}

void CSizingControlBar::OnCaptureChanged(CWnd*) {
    if (s_bTracking)
        s_bTracking = FALSE;
}

void CSizingControlBar::OnNcPaint() {
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    window.OffsetRect(-window.left, -window.top);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    CRect screen;
    GetWindowRect(&screen);
    client.OffsetRect(-screen.left, -screen.top);
    dc.ExcludeClipRect(&client);
    dc.FillSolidRect(&window, ::GetSysColor(COLOR_BTNFACE));
    PaintCaption(&dc, client);
}
