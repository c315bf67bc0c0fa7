/*
 * Gives the POS dialogs shared ways to load strings, ask the operator, run modal dialogs, filter
 * input and open a data source. Questions and modal runs go first to a hook in the one host object
 * and fall back to MFC when the hook is empty, so a host with hooks can answer without a real
 * window. PosOpenSource builds on the same parts: it picks the source type, sets it up and reports
 * a failure itself.
 */
#include "pos/ui/pos_windows.h"

#include "pos_internal.h"

#include "pos/pos_sources.h"
#include "ui/toolkit.h"

// The static inside the function is built at the first call, so a hook can be set from any
// start-up code without depending on initialisation order.
PosUiHost& PosHost() {
    static PosUiHost host;
    return host;
}

CString PosStr(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

int PosAsk(UINT stringId, UINT style) {
    const CString text = PosStr(stringId);
    if (PosHost().ask)
        return PosHost().ask(text, style);
    return AfxMessageBox(text, style);
}

INT_PTR PosRunModal(CDialog& dialog, CWnd* owner) {
    // Nested dialogs belong to the window that opened them, so that each comes back on top of it.
    if (owner)
        dialog.m_pParentWnd = owner;
    return PosHost().runModal ? PosHost().runModal(dialog) : dialog.DoModal();
}

// Enter, Esc and Alt+F4 never close a POS window by themselves; while the screen is locked no key
// or mouse button reaches them.
BOOL PosSwallowInput(const MSG* msg, bool keys) {
    // The rule editor passes keys as false, which lets Enter and Esc through; Alt+F4 and the lock
    // below apply either way.
    if (keys && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    if (UiApp().m_bSysLock) {
        if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)
            return TRUE;
        // The range runs from left button down to right button double-click, so plain mouse moves
        // still pass while locked.
        if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_RBUTTONDBLCLK)
            return TRUE;
    }
    return FALSE;
}

void PosSkinButton(CButtonST& button, CWnd* parent, UINT id, int in, int out) {
    button.SubclassDlgItem(id, parent);
    button.SetBitmapIds(in, 0xFFFF, out, 0xFFFF, 0, 0);
}

// The brush stays the caller's and must outlive the painting that uses the returned handle.
HBRUSH PosCtlBrush(CDC* dc, CBrush& brush) {
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(brush.GetSafeHandle());
}

std::unique_ptr<CParsePosData> PosOpenSource(const POS_SERIAL_PARAM& line, LONG ruleId) {
    std::unique_ptr<CParsePosData> source;
    if (line.ConnectType == 0)
        source = std::make_unique<CSerialPort>(line.Baudrate, line.Databit, line.Stopbit, line.Parity,
                                               line.Folwctrl);
    else
        source = std::make_unique<CNCIOServer>();
    // Set up but not started. On failure the source is destroyed when the function returns null,
    // after the message below.
    if (source->SetParam(-1, ruleId, line.IOServerIP, line.Port))
        return source;
    CString text;
    if (line.ConnectType == 0)
        text.Format(PosStr(7035), static_cast<int>(line.Port));
    else
        text.Format(PosStr(7034), line.IOServerIP, static_cast<int>(line.Port));
    if (PosHost().ask)
        PosHost().ask(text, MB_ICONINFORMATION | MB_RIGHT);
    else
        AfxMessageBox(text, MB_ICONINFORMATION | MB_RIGHT);
    return nullptr;
}
