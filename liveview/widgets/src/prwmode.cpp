/*
 * A strip of layout buttons that posts the index of the pressed one to its parent and hides
 * itself. One of two tables, chosen by the proportions of the monitor, supplies the button
 * pictures, and the layout numbers come from these tables too. OnInitDialog sizes the window
 * around its buttons, and OnMove switches tables when the strip lands on a monitor of another
 * shape. The strip also hides when it loses activation.
 */
#include "liveview/widgets/prwmode.h"

#include "liveview/widgets/escfull.h"

// Each entry holds the layout number, then the pictures handed to SetBitmapIds as in and out. The
// position in the table is the button index that Select posts, so the order must match the
// dialog's consecutive control IDs.
const PrwModeEntry kPrwModeSquare[kPrwModeButtons] = {{1, 1009, 1011}, {3, 341, 340},  {7, 343, 342},
                                                      {2, 345, 344},   {8, 349, 348},  {4, 351, 350},
                                                      {9, 353, 352},   {17, 355, 354}, {30, 339, 358}};
const PrwModeEntry kPrwModeWide[kPrwModeButtons] = {{36, 986, 985},  {37, 988, 987},   {40, 990, 989},
                                                    {38, 994, 993},  {39, 996, 995},   {41, 998, 997},
                                                    {42, 1000, 999}, {43, 1008, 1001}, {30, 339, 358}};

BOOL IsWideMonitorSize(int width, int height) {
    // Strictly below 0.75: 1920 x 1080 gives 0.5625 and is wide, while 1024 x 768 gives exactly
    // 0.75 and is not. The width check comes first and keeps a zero out of the division.
    return width > 0 && static_cast<double>(height) / width < 0.75;
}

BOOL IsWideMonitor(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !::GetMonitorInfo(monitor, &info))
        return FALSE;
    return IsWideMonitorSize(info.rcMonitor.right - info.rcMonitor.left,
                             info.rcMonitor.bottom - info.rcMonitor.top);
}

BEGIN_MESSAGE_MAP(CDlgPrwMode, CDialog)
ON_WM_MOVE()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgPrwMode::CDlgPrwMode(CWnd* parent) : CDialog(IDD_PRWMODE, parent) {
    m_brBk.CreateSolidBrush(RGB(66, 69, 74));
    m_bWide = IsWideMonitorSize(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    LoadLayouts();
}

CDlgPrwMode::~CDlgPrwMode() = default;

void CDlgPrwMode::LoadLayouts() {
    const PrwModeEntry* set = m_bWide ? kPrwModeWide : kPrwModeSquare;
    for (int k = 0; k < kPrwModeButtons; ++k)
        m_anLayout[k] = set[k].layout;
}

void CDlgPrwMode::SetImages() {
    const PrwModeEntry* set = m_bWide ? kPrwModeWide : kPrwModeSquare;
    for (int k = 0; k < kPrwModeButtons; ++k)
        if (m_btn[k].GetSafeHwnd())
            m_btn[k].SetBitmapIds(static_cast<int>(set[k].in), RGB(255, 255, 0), static_cast<int>(set[k].out),
                                  RGB(255, 255, 0));
}

void CDlgPrwMode::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (int k = 0; k < kPrwModeButtons; ++k)
        DDX_Control(dx, static_cast<int>(IDC_PRWMODE_FIRST) + k, m_btn[k]);
}

// TRUE only when the nearest monitor differs from the remembered one, so moves within one monitor
// cost no reload.
BOOL CDlgPrwMode::FollowMonitor() {
    HMONITOR monitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    if (!monitor || monitor == m_hMonitor)
        return FALSE;
    m_hMonitor = monitor;
    m_bWide = IsWideMonitor(monitor);
    return TRUE;
}

BOOL CDlgPrwMode::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST))
        m_bWide = 0;
    else
        FollowMonitor();
    SetImages();
    CRect first;
    m_btn[0].GetClientRect(&first);
    int x = 2;
    for (CButtonST& button : m_btn) {
        button.SetDrawBorder(FALSE);
        button.SetTransparentBk();
        button.FitToImage();
        CRect r;
        button.GetClientRect(&r);
        button.SetWindowPos(nullptr, x, 2, r.Width(), r.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
        // Buttons 30 pixels wide start at 2, 34, 66 and so on; after the last one x is the width
        // of the strip with its right margin.
        x += r.Width() + 2;
    }
    m_btn[0].GetClientRect(&first);
    SetWindowPos(nullptr, 0, 0, x, first.Height() + 2, SWP_NOMOVE | SWP_NOZORDER);
    m_bInitDone = 1;
    return TRUE;
}

void CDlgPrwMode::OnMove(int, int) {
    Default();
    // Moves that arrive during creation come before the buttons are ready.
    if (!m_bInitDone || !FollowMonitor())
        return;
    LoadLayouts();
    SetImages();
    Invalidate();
}

void CDlgPrwMode::Select(int k) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_PRWMODE_PICKED, static_cast<WPARAM>(k), 0);
    ShowWindow(SW_HIDE);
}

LRESULT CDlgPrwMode::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)
        ShowWindow(SW_HIDE);
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPrwMode::PreTranslateMessage(MSG* msg) {
    // CDialog would otherwise turn Enter and Escape into OnOK and OnCancel.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (UiApp().m_bSysLock && LiveViewSwallowsMessage(msg))
        return TRUE;
    // The choice is made on the press itself; the message is consumed, so the button does not
    // start its own click handling.
    if (msg->message == WM_LBUTTONDOWN)
        for (int k = 0; k < kPrwModeButtons; ++k)
            if (msg->hwnd == m_btn[k].GetSafeHwnd()) {
                Select(k);
                return TRUE;
            }
    return CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlgPrwMode::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    const HBRUSH standard = CDialog::OnCtlColor(dc, wnd, ctlColor);
    return ctlColor == CTLCOLOR_DLG ? static_cast<HBRUSH>(m_brBk.GetSafeHandle()) : standard;
}
