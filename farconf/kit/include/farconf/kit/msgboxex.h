// The message box of the remote configuration windows: a skinned dialog with a picture, one line of
// text and one or two hover buttons, sized to its text.
#pragma once

#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"

namespace farconf {

enum : UINT { MBEX_SKINNED = 0x10000000u, MBEX_ALARM = 0x40000000u };

class CMessageBoxEx : public CSkinDialog {
public:
    explicit CMessageBoxEx(CWnd* parent = nullptr);
    ~CMessageBoxEx() override;

    BOOL m_bTwoButtons = FALSE;
    UINT m_nType = 0;
    CString m_strText;
    CString m_strCaption;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    // Keeps a box that was shown on the second monitor on that monitor, and a box on a single
    // monitor on the screen.
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    DECLARE_MESSAGE_MAP()

    // Centres the box on its owner, or on the second monitor when the mouse is not on the first.
    void Place();

    int m_nScreenCx = 0;
    int m_nScreenCy = 0;
    // The box's size once it is laid out (empty until then).
    CRect m_rcWindow;
    BOOL m_bOnSecondMonitor = FALSE;
    // The first four monitors, in the system's order, and the system's monitor count.
    int m_nMonitorRects = 0;
    CRect m_rcMonitors[4];
    int m_nMonitors = 0;
    CXPStyleButton m_btnOK;
    CXPStyleButton m_btnCancel;
    HBITMAP m_hOldImage = nullptr;
    HBITMAP m_hImage = nullptr;
    CBrush m_brBack;
};

// Shows the skinned box for `text` with a type word (MBEX_SKINNED, optionally MB_OKCANCEL or
// MBEX_ALARM): IDOK or IDCANCEL with two buttons, IDOK with one. A hook replaces the box (tests and
// the e2e robot answer it).
int FcMessageBox(LPCSTR text, UINT type = MBEX_SKINNED);
int FcMessageBox(UINT stringId, UINT type = MBEX_SKINNED);
typedef int (*FcMessageHook)(LPCSTR text, UINT type);
void SetFcMessageHook(FcMessageHook hook);

} // namespace farconf
