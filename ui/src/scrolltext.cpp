/*
 * Scrolls a line of text sideways in a child window when the text is too wide for it. Each change
 * of text or size measures the text again, resets the offset and sets m_nTimer when scrolling is
 * wanted, while m_bTicking tells whether the Windows timer is running. A tick moves the offset and
 * asks for a repaint, and a repaint wakes a timer that rested while the window was hidden.
 */
#include "ui/scrolltext.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CScrollTextWnd, CWnd_AP)

BEGIN_MESSAGE_MAP(CScrollTextWnd, CWnd_AP)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CScrollTextWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "ScrollTextWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

int CScrollTextWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    CreateTextFont();
    return 0;
}

BOOL CScrollTextWnd::CreateTextFont() {
    LOGFONT lf{};
    // CreatePointFontIndirect reads the height in tenths of a point, so 85 means 8.5 points.
    lf.lfHeight = 85;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return m_font.CreatePointFontIndirect(&lf);
}

void CScrollTextWnd::SetText(LPCSTR text) {
    m_strText = text ? text : "";
    UpdateScrolling();
}

void CScrollTextWnd::UpdateScrolling() {
    if (!m_hWnd)
        return;
    {
        CClientDC dc(this);
        HGDIOBJ old = ::SelectObject(dc.m_hDC, m_font.m_hObject ? m_font.m_hObject
                                                                : ::GetStockObject(DEFAULT_GUI_FONT));
        m_nTextWidth = dc.GetTextExtent(m_strText).cx;
        ::SelectObject(dc.m_hDC, old);
    }
    StopTimer();
    m_nTimer = 0;
    m_nOffset = 0;
    Invalidate();
    CRect client;
    GetClientRect(&client);
    if (m_nTextWidth > client.Width() - kMargin) {
        m_nTimer = 1;
        StartTimer();
    }
}

void CScrollTextWnd::StartTimer() {
    if (m_nTimer && !m_bTicking) {
        SetTimer(0, kScrollPeriod);
        m_bTicking = true;
    }
}

void CScrollTextWnd::StopTimer() {
    if (m_bTicking) {
        KillTimer(0);
        m_bTicking = false;
    }
}

void CScrollTextWnd::OnTimer(UINT_PTR id) {
    if (IsWindowVisible()) {
        --m_nOffset;
        // With a text width of 200, offset -200 still stands and -201 jumps to the client width
        // less kMargin.
        if (m_nOffset < -m_nTextWidth) {
            CRect client;
            GetClientRect(&client);
            m_nOffset = client.Width() - kMargin;
        }
        Invalidate();
    } else {
        // Hidden (or on a hidden page): the timer rests until the window is painted again, so that
        // a page out of sight does not wake the thread 50 times a second.
        StopTimer();
    }
    CWnd_AP::OnTimer(id);
}

void CScrollTextWnd::OnPaint() {
    StartTimer(); // shown again: a resting scroll goes on
    CWnd_AP::OnPaint();
}

void CScrollTextWnd::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    UpdateScrolling();
}

void CScrollTextWnd::OnDestroy() {
    StopTimer();
    // With the flag cleared, a late StartTimer does nothing.
    m_nTimer = 0;
    CWnd_AP::OnDestroy();
}
