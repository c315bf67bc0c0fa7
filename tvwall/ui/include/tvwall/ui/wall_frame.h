// The TV-wall frame among the program's working frames: a skinned frame whose whole client area is
// the TV-wall dialog. Closing it only hides it; the dialog with its monitors lives as long as it.
#pragma once

#include "tvwall/ui/dlg_tvwall.h"
#include "ui/frameui.h"

class CWallFrame : public CFrameUI {
    DECLARE_DYNCREATE(CWallFrame)
public:
    CWallFrame();

    CDlgTVWall m_dlgWall;
    int m_bShown = 0;
    LONG m_bDocked = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
