/*
 * The video window inside a pane: it passes mouse input to its parent and paints black, with a
 * searching text on request. In PTZ mode the picture is split into nine zones, and m_nZone,
 * updated on each mouse move, chooses the cursor, the command sent on a button press and whether
 * the wheel zooms. A wheel notch becomes a timed pulse, a start message to the parent followed by
 * a stop from EndPulse.
 */
#include "liveview/panes/preview_static.h"

#include "liveview/panes/live_env.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CPreviewStatic, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_MOUSEWHEEL()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_VIDEO_SEARCHING, OnSearching)
END_MESSAGE_MAP()

CPreviewStatic::~CPreviewStatic() {
    if (m_bFontMade)
        m_font.DeleteObject();
}

// The zone of a point in a 3 x 3 grid whose middle column and row take half the size; -1 when no
// cell holds it. Right and bottom edges are exclusive. In a 400 x 300 area at 0,0 the centre
// covers x 100 to 299 and y 75 to 224, so the point 50,100 falls in zone 23.
int CPreviewStatic::HitZone(int l, int t, int w, int h, CPoint p) {
    struct Cell {
        int x, y, cx, cy, zone;
    };
    const Cell cells[] = {
        {l + w / 4, t + h / 4, w / 2, h / 2, 0},
        {l, t, w / 4, h / 4, 25},
        {l + w / 4, t, w / 2, h / 4, 21},
        {l + (3 * w) / 4, t, w / 4, h / 4, 26},
        {l + (3 * w) / 4, t + h / 4, w / 4, h / 2, 24},
        {l + (3 * w) / 4, t + (3 * h) / 4, w / 4, h / 4, 28},
        {l + w / 4, t + (3 * h) / 4, w / 2, h / 4, 22},
        {l, t + (3 * h) / 4, w / 4, h / 4, 27},
        {l, t + h / 4, w / 4, h / 2, 23},
    };
    for (const Cell& c : cells)
        if (p.x >= c.x && p.x < c.x + c.cx && p.y >= c.y && p.y < c.y + c.cy)
            return c.zone;
    return -1;
}

int CPreviewStatic::Zone(CPoint p) const {
    if (!m_bPtzMode)
        return -1;
    CRect rc;
    GetClientRect(&rc);
    return HitZone(rc.left, rc.top, rc.Width(), rc.Height(), p);
}

// Leaving the mode ends a running pulse, so the camera does not go on zooming.
void CPreviewStatic::SetPtzMode(BOOL on) {
    m_bPtzMode = on ? 1 : 0;
    if (!on) {
        m_nZone = -1;
        EndPulse();
    }
}

void CPreviewStatic::OnLButtonDown(UINT flags, CPoint p) {
    // Wheel messages go to the window with the focus, so a click is what lets OnMouseWheel work.
    SetFocus();
    if (CWnd* parent = GetParent()) {
        parent->PostMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(p.x, p.y));
        if (m_bPtzMode)
            parent->PostMessage(WM_PANE_PTZSTART, static_cast<WPARAM>(m_nZone), 0);
    }
    Default();
}

void CPreviewStatic::OnLButtonUp(UINT flags, CPoint p) {
    if (m_bPtzMode)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_PANE_PTZSTOP, static_cast<WPARAM>(m_nZone), 0);
    Default();
}

void CPreviewStatic::OnLButtonDblClk(UINT flags, CPoint p) {
    // In PTZ mode only the centre passes a double click on; the outer zones are for steering.
    if (!m_bPtzMode || Zone(p) == 0)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_LBUTTONDBLCLK, flags, MAKELPARAM(p.x, p.y));
    Default();
}

void CPreviewStatic::OnRButtonUp(UINT flags, CPoint p) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_RBUTTONUP, flags, MAKELPARAM(p.x, p.y));
    Default();
}

void CPreviewStatic::OnMouseMove(UINT flags, CPoint p) {
    m_nZone = Zone(p);
    Default();
}

BOOL CPreviewStatic::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    // The centre (0) and no zone (-1) keep the default cursor.
    if (m_nZone > 0 && m_nZone <= 30) {
        if (HCURSOR cursor = LiveApp().m_hPtzCursor[m_nZone])
            ::SetCursor(cursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

BOOL CPreviewStatic::OnMouseWheel(UINT flags, short delta, CPoint p) {
    CWnd* parent = GetParent();
    // Zone 0 occurs only in PTZ mode, so elsewhere the wheel keeps its default handling.
    if (m_nZone == 0 && parent != nullptr && !LiveApp().m_bExiting) {
        // One notch is one zoom pulse: start now, stop when the timer fires. A notch during a pulse
        // ends the running one first.
        EndPulse();
        const int command = delta > 0 ? 11 : 12;
        if (HCURSOR cursor = LiveApp().m_hPtzCursor[delta > 0 ? 29 : 30])
            ::SetCursor(cursor);
        // Sent, not posted: the parent has handled the start before the pulse's timer begins.
        parent->SendMessage(WM_PANE_PTZSTART, static_cast<WPARAM>(command), 0);
        m_nPulseCommand = command;
        SetTimer(kPulseTimer, PulseMs(delta), nullptr);
    }
    return static_cast<BOOL>(Default());
}

// Stops the running pulse, if there is one. The command is cleared before the message is sent, so
// a call made while the parent handles it finds nothing to stop, and each pulse gets one stop.
void CPreviewStatic::EndPulse() {
    if (m_nPulseCommand == 0)
        return;
    const int command = m_nPulseCommand;
    m_nPulseCommand = 0;
    if (m_hWnd)
        KillTimer(kPulseTimer);
    if (CWnd* parent = m_hWnd ? GetParent() : nullptr)
        parent->SendMessage(WM_PANE_PTZSTOP, static_cast<WPARAM>(command), 0);
}

void CPreviewStatic::OnTimer(UINT_PTR id) {
    if (id == kPulseTimer) {
        EndPulse();
        return;
    }
    Default();
}

void CPreviewStatic::OnDestroy() {
    // The window and its parent still exist at this point, so the stop can still be delivered.
    EndPulse();
    Default();
}

BOOL CPreviewStatic::OnEraseBkgnd(CDC*) {
    // OnPaint covers the whole area, so erasing first would only cause flicker.
    return TRUE;
}

// Draws into a memory bitmap and copies it in one step, so the black fill is never seen without
// its text.
void CPreviewStatic::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(&rc, RGB(0, 0, 0));
    if (m_bShowSearching) {
        // The font is made at the first need and kept. If that fails, the text uses the default
        // font and the next paint tries again.
        if (!m_bFontMade) {
            LOGFONT lf{};
            lf.lfHeight = 120; // tenths of a point
            lf.lfWeight = FW_BOLD;
            std::strncpy(lf.lfFaceName, "Tahoma", LF_FACESIZE - 1);
            m_bFontMade = m_font.CreatePointFontIndirect(&lf, nullptr);
        }
        CFont* oldFont = m_bFontMade ? mem.SelectObject(&m_font) : nullptr;
        CString text;
        text.LoadString(4213);
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(RGB(128, 231, 12));
        mem.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (oldFont)
            mem.SelectObject(oldFont);
    }
    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC and cannot be deleted while selected into it.
    mem.SelectObject(old);
}

LRESULT CPreviewStatic::OnSearching(WPARAM on, LPARAM) {
    m_bShowSearching = on ? 1 : 0;
    Invalidate(TRUE);
    return 0;
}
