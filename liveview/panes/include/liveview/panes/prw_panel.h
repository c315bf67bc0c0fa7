// CDlgPrwPanel: the container of the live video — 64 panes placed in the windows of the current
// split layout (or one pane over the whole area), their coloured borders, the current pane's button
// bar, group and camera cycling on a one-second timer, and what is dropped on a pane.
//
// The live-view page owns the main view's panel (panes 0..63); the second monitor's view owns one
// marked with SetSecondMonitor before creation (panes 64..127). Other windows talk to it with the
// messages of live_env.h. Everything runs on the UI thread; the cycle lock guards the cycling
// members against the group editor and the database loader through the groups' own locks.
#pragma once

#include "liveview/panes/prw_pane.h"
#include "liveview/panes/split_layout.h"

#include <mutex>

class CDlgPrwPanel : public CDialog {
public:
    enum { IDD = 138, kCycleTimer = 1, kGroupSlots = 16 };

    CDlgPrwPanel();
    ~CDlgPrwPanel() override;

    // Creates the panel window and its 64 panes as a child of `parent`.
    BOOL CreatePanel(CWnd* parent);
    void SetSecondMonitor(BOOL second) { m_bSecond = second; }

    void StopAllPreview();
    void ApplyGroup(LONG group);
    BOOL StartCycle(LONG mode);
    void StopCycle();
    void SetCyclePause(BOOL paused);
    void PlacePanes(BOOL full, LONG pane);
    LONG SelectLayout(LONG index) { return m_layout.SelectLayout(index); }
    void SetClientRect(const RECT& rc) { m_layout.SetClientRect(rc.left, rc.top, rc.right, rc.bottom); }
    BOOL ToggleFullMode() { return m_layout.ToggleState(); }
    // One second of the cycle timer (timer 1).
    void CycleTick();
    // Stops the panes whose cameras the current user may no longer watch (after a user change).
    void ApplyRights();
    // A pane of the current layout shows the device.
    bool LayoutShows(LONG device) const;

    bool IsCycling() const { return m_bCycling != 0; }
    bool IsPaused() const { return m_bPaused != 0; }
    LONG CycleMode() const { return m_nCycleMode; }
    LONG Countdown() const { return m_nCountdown; }
    LONG LayoutIndex() const { return m_nLayout; }
    LONG WindowCount() const { return m_nWindows; }
    bool IsFullSize() const { return m_bFull != 0; }
    CDlgPrwPane& Pane(int i) { return m_panes[i]; }
    // The first pane number of this panel: 0 or 64.
    int Base() const { return m_bSecond ? PANEL_PANES : 0; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnSelMark(WPARAM mark, LPARAM pane);
    afx_msg LRESULT OnFullSize(WPARAM, LPARAM pane);
    afx_msg LRESULT OnLayout(WPARAM, LPARAM layout);
    afx_msg LRESULT OnGroup(WPARAM, LPARAM item);
    afx_msg LRESULT OnGroupCycle(WPARAM, LPARAM item);
    afx_msg LRESULT OnAnalog(WPARAM, LPARAM item);
    afx_msg LRESULT OnIp(WPARAM, LPARAM item);
    afx_msg LRESULT OnCamera(WPARAM pane, LPARAM item);
    afx_msg LRESULT OnToFirst(WPARAM device, LPARAM pane);
    DECLARE_MESSAGE_MAP()

private:
    LONG NextGroup(LONG* code);
    int CycleGroup();
    int NextCameras();
    int CycleCameras();
    bool ConfirmStopCycle();
    void ShowBranch(const std::vector<LONG>& items, bool stopOnlyShowing);
    void PostCycleState();
    void MakeCurrentAgain();
    void Log(LONG minor);

    CBrush m_bkBrush;
    CSplitLayout m_layout;
    CDlgPrwPane m_panes[PANEL_PANES];
    BOOL m_bSecond = FALSE;
    BOOL m_bFull = FALSE;
    LONG m_nFullPane = -1;
    LONG m_nLayout = 1;
    LONG m_nWindows = 0;
    BOOL m_bCycling = FALSE;
    BOOL m_bPaused = FALSE;
    LONG m_nCycleMode = 0;
    LONG m_nCountdown = 0;
    LONG m_nCurGroup = -1;
    LONG m_nCamCursor = 0, m_nWorkCursor = 0;
    LONG m_CamList[PANEL_PANES][2];
    std::recursive_mutex m_cycleLock;
};
