// Frames with auto-hide docking: their EnableDocking also creates the four tab bars into which a
// tabbed docking bar folds (hidden until a bar is folded into them).
#pragma once

#include "ui/frameui.h"
#include "ui/menus/autohide.h"

#include <vector>

// The tab bars of a frame: (control id, bar style) in creation order.
struct AutoHideBarEntry {
    UINT id;
    DWORD style;
};
extern const AutoHideBarEntry kAutoHideBars[4];

// Creates the tab bars that `style` asks for and the frame lacks, then enables normal docking.
// FALSE when a bar could not be made (the bars made so far are kept in `bars`).
BOOL EnableAutoHideDocking(CFrameWnd* frame, DWORD style, std::vector<CAutoHideBar*>& bars);
// Destroys and deletes the tab bars.
void DestroyAutoHideBars(std::vector<CAutoHideBar*>& bars);

class CAutoHideFrame : public CFrameUI, public IAutoHideHost {
    DECLARE_DYNCREATE(CAutoHideFrame)
public:
    ~CAutoHideFrame() override;
    BOOL EnableDocking(DWORD style) { return EnableAutoHideDocking(this, style, m_bars); }
    // The frame's view: its pane window.
    CWnd* AutoHideRaiseTarget() override { return GetDlgItem(AFX_IDW_PANE_FIRST); }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CAutoHideBar*> m_bars;
};

class CMDIAutoHideFrame : public CMDIFrameWnd, public IAutoHideHost {
    DECLARE_DYNCREATE(CMDIAutoHideFrame)
public:
    ~CMDIAutoHideFrame() override;
    BOOL EnableDocking(DWORD style) { return EnableAutoHideDocking(this, style, m_bars); }
    CWnd* AutoHideRaiseTarget() override { return CWnd::FromHandle(m_hWndMDIClient); }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CAutoHideBar*> m_bars;
};
