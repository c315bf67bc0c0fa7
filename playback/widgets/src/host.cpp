/*
 * Gives the widgets their shared services: one host object for the process, string loading,
 * message boxes and an input filter.
 */
#include "playback/widgets/host.h"

#include "ui/toolkit.h"

PlaybackWidgetHost& PbHost() {
    static PlaybackWidgetHost host;
    // Built on the first call; later calls return the same object.
    return host;
}

CString PbLoadStr(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

void PbMessageBox(CWnd* owner, UINT textId) {
    const CString text = PbLoadStr(textId);
    const UINT flags = MB_ICONINFORMATION | MB_RIGHT;
    HWND wnd = owner ? owner->GetSafeHwnd() : nullptr;
    if (PbHost().m_pfnMessageBox)
        PbHost().m_pfnMessageBox(wnd, text, flags);
    else
        AfxMessageBox(text, flags | 0x80000); // the program's own skinned box, as its other messages
}

BOOL PbSwallowInput(const MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    // Under the system lock key presses and left or right button messages are swallowed too, while
    // mouse moves and the wheel still pass.
    if (UiApp().m_bSysLock) {
        if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)
            return TRUE;
        if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_RBUTTONDBLCLK)
            return TRUE;
    }
    return FALSE;
}
