/*
 * Draws a progress bar with a centred caption or percentage, and a dialog that hosts it together
 * with a cancel button. SetPos stores a position and asks for a repaint when the filled pixel
 * width changes; OnPaint then works from the stored position, range and caption. The dialog
 * signals m_hCancelEvent on cancel or close, so code waiting on that event learns of it without
 * touching the window. PumpMessages lets a caller that is busy on the window's thread keep the
 * dialog responsive between steps of its work.
 */
#include "ui/progressdlg.h"

#include "ui/memdc.h"

#include <algorithm>
#include <cstring>

// ---- percent bar ----

BEGIN_MESSAGE_MAP(CPercentProgressCtrl, CProgressCtrl)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CPercentProgressCtrl::CPercentProgressCtrl()
    : m_crBar(::GetSysColor(COLOR_HIGHLIGHT)), m_crBk(::GetSysColor(COLOR_WINDOW)),
      m_crText(::GetSysColor(COLOR_HIGHLIGHT)), m_crTextOnBar(::GetSysColor(COLOR_WINDOW)) {}

void CPercentProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
}

// Pixels of the client width that the position fills, 0 for an empty or reversed range. The
// product is taken in 64 bits so that large positions do not overflow it: 200 pixels, range 0 to
// 1000 and position 370 give 200 * 370 / 1000 = 74.
int CPercentProgressCtrl::FilledWidth(int clientWidth) const {
    const long long span = static_cast<long long>(m_nUpper) - m_nLower;
    if (span <= 0)
        return 0;
    return static_cast<int>(clientWidth * (static_cast<long long>(m_nPos) - m_nLower) / span);
}

int CPercentProgressCtrl::SetPos(int pos) {
    if (!::IsWindow(m_hWnd))
        return -1;
    const int previous = m_nPos.exchange(pos);
    CRect client;
    GetClientRect(&client);
    const int width = FilledWidth(client.Width());
    if (m_nBarWidth.exchange(width) != width) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        // UpdateWindow sends WM_PAINT straight to the window, so from another thread it would wait
        // for the window's thread; in that case the invalidation is left for that thread's message
        // loop.
        if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
            ::UpdateWindow(m_hWnd);
    }
    return previous;
}

void CPercentProgressCtrl::SetShowText(BOOL show) {
    const BOOL changed = (show != FALSE) != (m_bShowText != FALSE);
    m_bShowText = show;
    if (changed && ::IsWindow(m_hWnd))
        Invalidate();
}

CString CPercentProgressCtrl::ShownText(int pos, int lower, int upper, const CString& caption) {
    if (!caption.IsEmpty())
        return caption;
    // The fraction is cut, not rounded: position 2 in a range of 0 to 3 shows 66%.
    const double f = upper > lower ? double(pos - lower) / (double(upper) - lower) : 0.0;
    CString text;
    text.Format("%d%%", static_cast<int>(f * 100));
    return text;
}

LRESULT CPercentProgressCtrl::OnSetText(WPARAM, LPARAM lParam) {
    const LRESULT result = Default();
    const char* text = reinterpret_cast<const char*>(lParam);
    const CString caption = text ? text : "";
    if (caption != m_strText) {
        m_strText = caption;
        Invalidate();
    }
    return result;
}

// The caption, cut to the buffer and always terminated.
LRESULT CPercentProgressCtrl::OnGetText(WPARAM wParam, LPARAM lParam) {
    char* buffer = reinterpret_cast<char*>(lParam);
    const int size = static_cast<int>(wParam);
    if (!buffer || size <= 0)
        return 0;
    const int count = std::min(m_strText.GetLength(), size - 1);
    std::memcpy(buffer, static_cast<LPCSTR>(m_strText), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
}

BOOL CPercentProgressCtrl::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CPercentProgressCtrl::OnSize(UINT, int, int) {
    Default();
    // No position inside the range yields a width of -1, so the next SetPos sees a change and
    // repaints at the new size.
    m_nBarWidth = -1;
}

void CPercentProgressCtrl::OnPaint() {
    CPaintDC dc(this);
    // Each value is read once, so the bar and the text agree even if another thread calls SetPos
    // meanwhile.
    const int lower = m_nLower, upper = m_nUpper, pos = m_nPos;
    if (lower >= upper)
        return;
    CRect client;
    GetClientRect(&client);
    const double f = double(pos - lower) / (double(upper) - lower);
    CRect bar = client;
    bar.right = bar.left + static_cast<int>(client.Width() * f);
    CRect rest = client;
    rest.left = bar.right;
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&bar, m_crBar);
    mem.FillSolidRect(&rest, m_crBk);
    if (!m_bShowText)
        return;
    const CString text = ShownText(pos, lower, upper, m_strText);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
    HGDIOBJ oldFont = ::SelectObject(mem.m_hDC, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    mem.SetBkMode(TRANSPARENT);
    const struct {
        CRect clip;
        COLORREF colour;
    } parts[] = {{bar, m_crTextOnBar}, {rest, m_crText}};
    // The whole text is drawn twice at the same place, each time clipped to one part, so a letter
    // that straddles the bar's edge changes colour exactly there.
    for (const auto& part : parts) {
        CRgn region;
        region.CreateRectRgnIndirect(&part.clip);
        mem.SelectClipRgn(&region);
        mem.SetTextColor(part.colour);
        CRect r = client;
        mem.DrawText(text, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    mem.SelectClipRgn(nullptr);
    ::SelectObject(mem.m_hDC, oldFont);
}

// ---- progress dialog ----

BEGIN_MESSAGE_MAP(CProgressDlg, CDlgUI)
ON_BN_CLICKED(IDC_PROGRESS_CANCEL, OnCancelButton)
ON_WM_CLOSE()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* parent) : CDlgUI(IDD_PROGRESS, parent) {
    // Manual reset: once set, the event stays signalled for every waiter until something resets
    // it.
    m_hCancelEvent = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_brush.CreateSolidBrush(RGB(185, 185, 186));
}

CProgressDlg::~CProgressDlg() {
    if (m_hCancelEvent)
        ::CloseHandle(m_hCancelEvent);
}

void CProgressDlg::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_progress);
    DDX_Control(dx, IDC_PROGRESS_CANCEL, m_btnCancel);
}

BOOL CProgressDlg::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_btnCancel.SetTransparentBk();
    m_btnCancel.SetDrawBorder(FALSE);
    m_btnCancel.SetBitmapIds(IDB_PROGRESS_CANCEL_HOVER, RGB(255, 255, 0), IDB_PROGRESS_CANCEL,
                             RGB(255, 255, 0));
    m_btnCancel.SetImageAlign(1);
    m_progress.SendMessage(PBM_SETRANGE32, 0, 100);
    m_progress.SetStep(1);
    m_progress.SetTextOnBarColor(RGB(125, 251, 45));
    m_progress.SetTextColor(RGB(25, 160, 214));
    m_progress.SetPos(0);
    return TRUE;
}

void CProgressDlg::SetButtonText(LPCSTR text) {
    m_strButtonText = text;
    m_btnCancel.SetWindowText(text);
}

void CProgressDlg::SetRange(int lower, int upper) {
    m_progress.SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

void CProgressDlg::PumpMessages() {
    MSG msg;
    // Takes what is queued for the whole thread, not just this dialog, and returns as soon as the
    // queue is empty instead of waiting.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (PreTranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

BOOL CProgressDlg::DestroyWindow() {
    return CDlgUI::DestroyWindow();
}

BOOL CProgressDlg::PreTranslateMessage(MSG* msg) {
    // Enter, Escape and Alt+F4 are swallowed, so that a stray key does not end the dialog. TRUE
    // also makes PumpMessages skip the dispatch.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

void CProgressDlg::OnCancelButton() {
    ::SetEvent(m_hCancelEvent);
    m_nCancelled = 1;
    OnCancel();
}

void CProgressDlg::OnClose() {
    ::SetEvent(m_hCancelEvent);
    Default();
}

HBRUSH CProgressDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor != CTLCOLOR_EDIT)
        dc->SetBkMode(TRANSPARENT);
    if (ctlColor == CTLCOLOR_STATIC)
        dc->SetTextColor(RGB(0, 0, 0));
    // Replaces the brush chosen by the base class. The system does not free it, so m_brush has to
    // live as long as the dialog.
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
