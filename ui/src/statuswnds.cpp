/*
 * Paints a status strip, a translucent wait popup and a panel heading by hand, and clears an
 * application flag when a tip dialog closes. The classes do not depend on each other. In the wait
 * popup, showing the window starts a timer, the timer advances m_nDots, and OnPaint turns that
 * count into trailing dots through WaitText and WaitTextRect. The popup and the heading are drawn
 * into a memory bitmap and copied to the window in one step.
 */
#include "ui/statuswnds.h"

#include <cstring>

// ---- status bar ----

BEGIN_MESSAGE_MAP(CMyStatusBar, CStatusBar)
ON_WM_PAINT()
END_MESSAGE_MAP()

CMyStatusBar::CMyStatusBar() {
    m_brush.CreateSolidBrush(RGB(0x96, 0x96, 0x96));
}

CMyStatusBar::~CMyStatusBar() {
    m_brush.DeleteObject();
}

void CMyStatusBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillRect(&client, &m_brush);
    // The panes' texts on the grey strip, without pane borders: the frame's own panes (who is logged
    // in, cameras online, recording) and the lock-key indicators, which are disabled while their key
    // is off.
    CGdiObject* old = dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    for (int i = 0; i < GetCount(); ++i) {
        // A disabled pane is left blank, which is how a lock-key indicator disappears.
        if (GetPaneStyle(i) & SBPS_DISABLED)
            continue;
        CRect pane;
        GetItemRect(i, &pane);
        pane.DeflateRect(3, 1);
        dc.DrawText(GetPaneText(i), &pane,
                    DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (old != nullptr)
        dc.SelectObject(old);
}

// ---- wait window ----

CString WaitText(const CString& text, int dots) {
    // The loop includes its upper bound, so 0 gives one dot and 5 gives six.
    CString shown = text;
    for (int i = 0; i <= dots; ++i)
        shown += ".";
    return shown;
}

// Centres the text as if six dots were present, so its left edge stays still while dots come and
// go. Client width 300, 10 characters of 8 pixels: left is (300 - 128) / 2 = 86, and with one dot
// shown right is 86 + 88 = 174.
CRect WaitTextRect(CSize client, int textLength, int shownLength, int averageWidth, int height) {
    CRect r;
    r.left = (client.cx - (textLength + 6) * averageWidth) / 2;
    r.top = (client.cy - height) / 2;
    r.right = r.left + shownLength * averageWidth;
    r.bottom = r.top + height;
    return r;
}

BEGIN_MESSAGE_MAP(CMyWaitDlg, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CMyWaitDlg::CMyWaitDlg() {
    m_brush.CreateSolidBrush(RGB(0x4D, 0x4E, 0x4F));
    m_pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
}

CMyWaitDlg::~CMyWaitDlg() {
    m_brush.DeleteObject();
    m_pen.DeleteObject();
    // Destroying the window here, while the object is still a CMyWaitDlg, lets its own handlers
    // serve the messages sent meanwhile.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CMyWaitDlg::Create(int width, int height) {
    const char* cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_APPSTARTING),
                                          ::GetSysColorBrush(COLOR_BACKGROUND), nullptr);
    if (!CreateEx(0, cls, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr))
        return FALSE;
    // CreateEx was given no extended style, so the XOR sets WS_EX_LAYERED; the alpha of 200 out of
    // 255 needs that style to take effect.
    SetWindowLong(m_hWnd, GWL_EXSTYLE, GetWindowLong(m_hWnd, GWL_EXSTYLE) ^ WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, 0, 200, LWA_ALPHA);
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

// Does not repaint by itself; a visible popup picks the text up at its next timer tick, within
// about 250 ms.
void CMyWaitDlg::SetText(CString text, COLORREF colour) {
    m_strText = text;
    m_crText = colour;
}

void CMyWaitDlg::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    if (show) {
        // The timer runs while the window is shown. Hiding stops it and resets the dots, so the
        // next showing starts with one.
        SetTimer(0, 250);
    } else {
        KillTimer(0);
        m_nDots = 0;
    }
}

void CMyWaitDlg::OnTimer(UINT_PTR id) {
    if (id == 0) {
        // Counts 0 to 5 and wraps, which shows one to six dots in a cycle of 1.5 seconds.
        m_nDots = (m_nDots + 1) % 6;
        Invalidate(TRUE);
    }
    Default();
}

void CMyWaitDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
        return;
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    CBrush* oldBrush = mem.SelectObject(&m_brush);
    CPen* oldPen = mem.SelectObject(&m_pen);
    mem.Rectangle(&client);
    CFont font;
    font.CreateFont(20, 8, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(m_crText);
    TEXTMETRIC tm{};
    mem.GetTextMetrics(&tm);
    const CString shown = WaitText(m_strText, m_nDots);
    // The width is an estimate from the average character width; DT_NOCLIP lets wider text run
    // past the rectangle.
    CRect text =
        WaitTextRect(client.Size(), m_strText.GetLength(), shown.GetLength(), tm.tmAveCharWidth, tm.tmHeight);
    mem.DrawText(shown, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The font, pen, brush and bitmap must leave the DC before the local objects among them are
    // destroyed.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldBitmap);
}

// ---- panel title ----

BEGIN_MESSAGE_MAP(CPanelTitle, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CPanelTitle::SetTitle(CString title, CString second) {
    m_strTitle = title;
    m_strSecond = second;
    m_crTitle = m_crSecond = RGB(0x60, 0x80, 0xA0);
    if (m_hWnd)
        Invalidate();
}

// Runs before the control is first painted, whether it was created or subclassed, so both fonts
// exist when OnPaint selects them.
void CPanelTitle::PreSubclassWindow() {
    static const char kHeiti[] = "\xba\xda\xcc\xe5"; // "黑体" in GBK
    LOGFONT lf{};
    lf.lfHeight = 19;
    lf.lfWeight = 900;
    std::strcpy(lf.lfFaceName, kHeiti);
    m_fontTitle.CreateFontIndirect(&lf);
    lf.lfHeight = 17;
    lf.lfWeight = 0;
    m_fontSecond.CreateFontIndirect(&lf);
    CStatic::PreSubclassWindow();
}

void CPanelTitle::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
        return;
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    const COLORREF grey = RGB(0xC0, 0xC0, 0xC0);
    mem.FillSolidRect(&client, grey);
    // TRIVERTEX channels are 16 bits wide, so 0xC000 equals the 0xC0 of the fill above; with the
    // same value at both ends the gradient is an even grey.
    TRIVERTEX v[2] = {{1, 1, 0xC000, 0xC000, 0xC000, 0},
                      {client.right - 1, client.bottom - 1, 0xC000, 0xC000, 0xC000, 0}};
    GRADIENT_RECT g{0, 1};
    ::GradientFill(mem.m_hDC, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    // Serves as left indent and as vertical measure. A height of 61 gives 15: the title starts at
    // (15, 10) and the second line at (15, 34).
    const int c = (client.Height() - 31) / 2;
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = mem.SelectObject(&m_fontTitle);
    mem.SetTextColor(m_crTitle);
    mem.TextOut(c, c - 5, m_strTitle);
    mem.SelectObject(&m_fontSecond);
    mem.SetTextColor(m_crSecond);
    mem.TextOut(c, client.bottom - 27, m_strSecond);
    // Restores the font from the first SelectObject; the second call returned m_fontTitle, which
    // is not the DC's original.
    mem.SelectObject(oldFont);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(oldBitmap);
}

// ---- panel-open tip ----

BEGIN_MESSAGE_MAP(CPanOpenTipDlg, CDlgUI)
ON_WM_CLOSE()
END_MESSAGE_MAP()

void CPanOpenTipDlg::OnOK() {
    UiApp().m_bPanelOpen = FALSE;
    CDialog::OnOK();
}

// WM_CLOSE does not pass through OnOK, so the flag is cleared on this path too before the default
// handling closes the dialog.
void CPanOpenTipDlg::OnClose() {
    UiApp().m_bPanelOpen = FALSE;
    Default();
}
