// The live view panel's windows (inside the Livara module).
#pragma once

#include "controls/livara/livara.h"

#include "controls/shared/ui/full_screen.h"
#include "controls/shared/ui/skin.h"
#include "controls/shared/ui/stripe_list.h"
#include "controls/shared/ui/volume_popup.h"

#include "platform/mfc/mfc.h"

#include <string>

namespace ctl {

// A play window: black, a click selects it; its Vidmesh draws the picture into it. A window whose
// stream was lost shows its notice in the middle.
class COutput : public CWnd {
public:
    CDlgLiveView* panel = nullptr;
    int index = 0;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The warning list: a pop-up with one time-stamped line per failed operation, newest first; closing
// it clears the lines and hides it.
class CDlgWarnList : public CWnd {
public:
    bool Open(CWnd* owner, const std::string& caption, const std::string& title);
    // Adds a line, newest first; the list shows itself unless `quiet` (the panel is full screen).
    void AddWarning(const std::string& line, bool quiet = false);
    HWND List() const { return m_list.m_hWnd; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CStripeListCtrl m_list;
    CImageList m_images; // the warning triangle of every line
    HBRUSH m_background = nullptr;
};

class CDlgLiveView : public CWnd {
public:
    explicit CDlgLiveView(CLivaraCtrl& ctrl);
    bool Open(HWND parent);
    void Close();
    void Layout(int width, int height);
    // Shows the windows of the current layout in their cells.
    void Arrange();
    void Clicked(int index);
    HWND Output(int w) const { return m_outputs[w].m_hWnd; }
    const std::string& Notice(int w) const { return m_ctrl.WindowNotice(w); }
    // Draws a play window again (black, with its notice).
    void Repaint(int w) {
        if (m_outputs[w].m_hWnd)
            m_outputs[w].Invalidate(TRUE);
    }
    // A line in the warning list, which pops up unless `quiet` or full screen.
    void AddWarning(const std::string& line, bool quiet) {
        m_warnList.AddWarning(line, quiet || m_fullScreen.Active());
    }
    HWND WarningList() const { return m_warnList.m_hWnd; }
    // The buttons' pictures by the state: the current layout's button pressed, the sound and volume
    // buttons by the selected window's sound, the full-screen button by the full screen.
    void UpdateLooks();
    HWND VolumePopup() const { return m_volumePopup.m_hWnd; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Tool(UINT id); // a tool bar button
    DECLARE_MESSAGE_MAP()

private:
    CLivaraCtrl& m_ctrl;
    COutput m_outputs[CLivaraCtrl::kWindows];
    CStatic m_title;
    CFont m_titleFont;
    CSkinButton m_layoutButtons[5];
    CSkinButton m_toolButtons[7];
    CSkinButton m_full;   // 209: full screen
    CSkinButton m_volume; // 221: the volume pop-up of the selected window
    CDlgVolumeSlider m_volumePopup;
    CFullScreen m_fullScreen;
    CToolTipCtrl m_tips; // the tool bar buttons' language texts 9..15, full screen 7 and 8
    CDlgWarnList m_warnList;
    int m_width = 0, m_height = 0;
};

} // namespace ctl
