/*
 * Decides which key and mouse messages the live view dialogs discard, and implements a small
 * dialog whose one button asks the main window to toggle full screen.
 */
#include "liveview/widgets/escfull.h"

BOOL LiveViewSwallowsMessage(const MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    // With the system lock on, key presses and the left and right mouse buttons are blocked. The
    // range holds press, release and double click of both; mouse moves lie just below it and still
    // pass.
    if (UiApp().m_bSysLock && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN ||
                               (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_RBUTTONDBLCLK)))
        return TRUE;
    return FALSE;
}

BEGIN_MESSAGE_MAP(CDlgEscFull, CDlgUI)
ON_BN_CLICKED(IDC_ESCFULL_BUTTON, OnExit)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgEscFull::CDlgEscFull(CWnd* parent) : CDlgUI(IDD_ESCFULL, parent) {
    m_brBk.CreateSolidBrush(RGB(0, 0, 0));
}

void CDlgEscFull::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_ESCFULL_BUTTON, m_btnExit);
}

BOOL CDlgEscFull::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_btnExit.SetBitmapIds(IDB_ESCFULL_HOVER, RGB(0, 0, 255), IDB_ESCFULL, RGB(0, 0, 255));
    m_btnExit.SetDrawBorder(FALSE);
    CString tip;
    tip.LoadString(IDS_ESCFULL_TIP);
    m_btnExit.SetTipText(tip);
    // Fixed size in pixels, at the dialog's top left corner.
    m_btnExit.MoveWindow(0, 0, 34, 33);
    return TRUE;
}

void CDlgEscFull::OnExit() {
    CWnd* main = UiApp().m_pMainWnd ? UiApp().m_pMainWnd : AfxGetMainWnd();
    // Posted, so the click handler returns before the main window changes the view.
    if (main)
        main->PostMessage(WM_TOGGLE_FULLSCREEN, 0, 0);
}

BOOL CDlgEscFull::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDlgEscFull::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    // The dialog keeps ownership of the brush.
    return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}
