/*
 * Creates the auto-hide bars for the frame edges asked for and frees them with the frame. Each
 * frame class keeps its bars in a vector that owns them, filled by EnableAutoHideDocking and
 * emptied by DestroyAutoHideBars.
 */
#include "ui/autohideframe.h"

#include "ui/dockpagebar.h"

const AutoHideBarEntry kAutoHideBars[4] = {
    {AFX_IDW_AUTOHIDE_TOP, 0x2800},
    {AFX_IDW_AUTOHIDE_BOTTOM, 0x8200},
    {AFX_IDW_AUTOHIDE_LEFT, 0x1400},
    {AFX_IDW_AUTOHIDE_RIGHT, 0x4100},
};

BOOL EnableAutoHideDocking(CFrameWnd* frame, DWORD style, std::vector<CAutoHideBar*>& bars) {
    for (const AutoHideBarEntry& entry : kAutoHideBars) {
        // An edge is skipped if it was not asked for or its bar already exists, so repeated calls
        // add no duplicates.
        if (!(style & entry.style & CBRS_ALIGN_ANY) || frame->GetDlgItem(entry.id) != nullptr)
            continue;
        auto* bar = new (std::nothrow) CAutoHideBar;
        if (bar == nullptr) {
            ::OutputDebugString("QV-TRACE EnableDocking  new CAutoHideBar Failed !");
            return FALSE;
        }
        // Stored before Create, so a bar whose window fails is still freed with the others.
        bars.push_back(bar);
        if (!bar->Create(frame, entry.style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                         entry.id))
            return FALSE;
    }
    frame->CFrameWnd::EnableDocking(style);
    return TRUE;
}

void DestroyAutoHideBars(std::vector<CAutoHideBar*>& bars) {
    for (CAutoHideBar* bar : bars) {
        if (bar->GetSafeHwnd() != nullptr)
            bar->DestroyWindow();
        delete bar;
    }
    bars.clear();
}

IMPLEMENT_DYNCREATE(CAutoHideFrame, CFrameUI)
BEGIN_MESSAGE_MAP(CAutoHideFrame, CFrameUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAutoHideFrame::~CAutoHideFrame() {
    DestroyAutoHideBars(m_bars);
}

void CAutoHideFrame::OnDestroy() {
    // Runs before the base handler, while the frame window still exists. The cleared vector makes
    // the destructor's second call harmless.
    DestroyAutoHideBars(m_bars);
    CFrameUI::OnDestroy();
}

IMPLEMENT_DYNCREATE(CMDIAutoHideFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMDIAutoHideFrame, CMDIFrameWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMDIAutoHideFrame::~CMDIAutoHideFrame() {
    DestroyAutoHideBars(m_bars);
}

void CMDIAutoHideFrame::OnDestroy() {
    DestroyAutoHideBars(m_bars);
    CMDIFrameWnd::OnDestroy();
}
