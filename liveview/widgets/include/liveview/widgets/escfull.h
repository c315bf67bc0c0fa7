// The exit-full-screen button: a small pop-up with one picture button that the main frame shows
// while the live view covers the screen. Pressing it posts the full-screen toggle to the main window.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"

enum : UINT {
    IDD_ESCFULL = 1277,
    IDC_ESCFULL_BUTTON = 1756,
    IDB_ESCFULL = 294,
    IDB_ESCFULL_HOVER = 296,
    IDS_ESCFULL_TIP = 4751,
    // Posted to the main window: toggle full screen (wParam 0: not from the F4 shortcut).
    WM_TOGGLE_FULLSCREEN = 0x28D7,
};

// Swallows what the live view's dialogs never let through: Enter, Escape and Alt+F4, and while the
// screen is locked every key and mouse button message. TRUE when the message is swallowed.
BOOL LiveViewSwallowsMessage(const MSG* msg);

class CDlgEscFull : public CDlgUI {
public:
    explicit CDlgEscFull(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;

    CButtonST m_btnExit;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnExit();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    CBrush m_brBk;
};
