// The TV-wall frame.
#include "tvwall/ui/wall_frame.h"

// Hosts the wall dialog as a child filling the frame's client area and shows, hides and sizes it
// along with the frame. The handlers test its window first, since OnCreate accepts a dialog that
// failed to open.
IMPLEMENT_DYNCREATE(CWallFrame, CFrameUI)

BEGIN_MESSAGE_MAP(CWallFrame, CFrameUI)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CWallFrame::CWallFrame() : m_dlgWall(nullptr) {}

int CWallFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    if (m_dlgWall.Create(IDD_TVWALL, this)) {
        CRect client;
        GetClientRect(&client);
        m_dlgWall.MoveWindow(&client);
        m_dlgWall.ShowWindow(SW_SHOW);
    }
    return 0;
}

void CWallFrame::OnShowWindow(BOOL show, UINT status) {
    CFrameUI::OnShowWindow(show, status);
    if (!m_dlgWall.m_hWnd)
        return;
    if (show) {
        m_dlgWall.ShowWindow(SW_SHOW);
        m_bShown = 1;
    } else {
        m_dlgWall.ShowWindow(SW_HIDE);
    }
}

void CWallFrame::OnClose() {
    if (m_dlgWall.m_hWnd)
        m_dlgWall.ShowWindow(SW_HIDE);
    m_bShown = 0;
    CFrameUI::OnClose();
}

void CWallFrame::OnSize(UINT type, int cx, int cy) {
    CFrameUI::OnSize(type, cx, cy);
    if (!m_dlgWall.m_hWnd)
        return;
    if (CWnd* tree = m_dlgWall.GetDlgItem(IDC_TVWALL_TREE)) {
        CRect r;
        tree->GetWindowRect(&r);
        ScreenToClient(&r);
        // The tree keeps its left, top and width, and only its bottom follows the frame: cy = 600
        // puts it at 590.
        r.bottom = cy - 10;
        tree->MoveWindow(&r);
    }
    m_dlgWall.MoveWindow(0, 0, cx, cy);
    m_dlgWall.ShowWindow(SW_SHOW);
}
