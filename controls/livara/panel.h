// The live view panel's windows (inside the Livara module).
#pragma once

#include "controls/livara/livara.h"

#include "platform/mfc/mfc.h"

namespace ctl {

// A play window: black, a click selects it; its Vidmesh draws the picture into it.
class COutput : public CWnd {
public:
    LivaraCtrl::Panel* panel = nullptr;
    int index = 0;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

class LivaraCtrl::Panel : public CWnd {
public:
    explicit Panel(LivaraCtrl& ctrl);
    bool Open(HWND parent);
    void Close();
    void Layout(int width, int height);
    // Shows the windows of the current layout in their cells.
    void Arrange();
    void Clicked(int index);
    HWND Output(int w) const { return m_outputs[w].m_hWnd; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Tool(UINT id); // a tool bar button
    DECLARE_MESSAGE_MAP()

private:
    LivaraCtrl& m_ctrl;
    COutput m_outputs[kWindows];
    CStatic m_title;
    CFont m_titleFont;
    CBrush m_background;
    CButton m_layoutButtons[5];
    CButton m_toolButtons[7];
    int m_width = 0, m_height = 0;
};

} // namespace ctl
