// CSecViewFrame: the live view of the second monitor. A skinned frame holding a second preview panel
// (panes 64..127), the tool bar along its bottom edge, the split-mode picker that pops up above the
// bar and a volume panel. The application creates it only when the PC has two or more monitors and
// reaches it through its pointer, doing nothing while that is null.
#pragma once

#include "liveview/panes/prw_panel.h"
#include "liveview/widgets/prwmode.h"
#include "liveview/second/prwctrl.h"
#include "ui/frameui.h"

class CSecViewFrame : public CFrameUI {
    DECLARE_DYNCREATE(CSecViewFrame)

public:
    CSecViewFrame();
    ~CSecViewFrame() override;

    // Shows the split-mode picker centred on screen column x, 2 pixels above the tool bar.
    void PlaceModePopup(int x);
    // Shows the volume panel with its left edge at screen column x, above the tool bar.
    void PlaceVolumePopup(int x);
    // The tool bar's cycle and pause buttons after the panel's cycling state changed.
    void UpdateCycleButtons();
    // The live page moved its volume slider: both volume sliders of this frame follow.
    void SetVolumePos(int position);

    CDlgPrwPanel m_dlgPrwPanel;
    CDlgPrwCtrl m_dlgPrwCtrl;
    CDlgPrwMode m_dlgPrwMode;
    CDlgVolume m_dlgVolume;
    int m_nToolbarHeight = 0;
    CBitmap m_bmpToolbar;
    LONG m_bOpen = 0; // shown or docked; 0 after the operator closed it

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClose();
    afx_msg void OnMove(int x, int y);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnModePicked(WPARAM index, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void PlacePopup(CWnd* popup, int left);
};
