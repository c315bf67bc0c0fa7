// The PTZ control panel: eight directions, zoom, focus and iris held down, auto scan, light and
// wiper, the speed 1..7 and the preset, cruise and track pages, for the camera of the current
// preview pane. It also carries out the PTZ requests of remote clients (0x046B..0x046D).
//
// The live page creates it with CreatePanel(parent) as a child of a window it gives; the panel
// follows the current pane through LiveApp().m_hPtzPanel (1135 from the pane, 1556 to stop runs).
#pragma once

#include "liveview/ptz/ptzpages.h"
#include "ui/staticslider.h"

enum : UINT {
    IDD_FLOAT_PANEL = 132,
    IDC_PTZ_UP = 1009,
    IDC_PTZ_UP_LEFT = 1010,
    IDC_PTZ_UP_RIGHT = 1011,
    IDC_PTZ_LEFT = 1012,
    IDC_PTZ_RIGHT = 1013,
    IDC_PTZ_AUTO = 1014,
    IDC_PTZ_DOWN_LEFT = 1015,
    IDC_PTZ_DOWN = 1016,
    IDC_PTZ_DOWN_RIGHT = 1017,
    IDC_PTZ_ZOOM_IN = 1018,
    IDC_PTZ_ZOOM_OUT = 1019,
    IDC_PTZ_FOCUS_NEAR = 1020,
    IDC_PTZ_FOCUS_FAR = 1021,
    IDC_PTZ_IRIS_OPEN = 1022,
    IDC_PTZ_IRIS_CLOSE = 1023,
    IDC_PTZ_LIGHT = 1025,
    IDC_PTZ_WIPER = 1026,
    IDC_PTZ_TAB_PRESET = 1183,
    IDC_PTZ_TAB_CRUISE = 1028,
    IDC_PTZ_TAB_TRACK = 1029,
    IDC_PTZ_FASTER = 1379,
    IDC_PTZ_SLOWER = 1380,
    IDC_PTZ_SPEED = 1203,
    IDC_PTZ_CAPTION1 = 1001,
    IDC_PTZ_CAPTION2 = 1002,
    PTZ_BLINK_TIMER = 21,
};

// The command of a move button (with the mirror of an upside-down camera), 0 for other controls.
LONG PtzButtonCode(UINT control, bool reversed);

class CDlgFloatPanel : public CDialog {
public:
    CDlgFloatPanel();
    ~CDlgFloatPanel() override;

    // Creates the panel as a child of `parent` (hidden until the caller shows it), bound to the
    // current pane; it registers itself for the pane's messages and the remote requests.
    BOOL CreatePanel(CWnd* parent);
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void UpdateButtons(LONG device, LONG channel);
    void EnablePanel(BOOL enable);

    int Speed() const { return m_nSpeed; }
    void SetSpeed(int speed); // 1..7, the slider follows
    BOOL BlinkTimerRunning() const { return m_nBlinkTimer != 0; }
    UINT BlinkPeriod() const { return m_nBlinkPeriod; }
    // The page shown: 0 presets, 1 cruises, 2 tracks.
    int CurrentTab() const { return m_nTab; }
    void SelectTab(int tab);

    CDlgPreset m_pagePreset;
    CDlgPtzCruise m_pageCruise;
    CDlgPTZTrack m_pageTrack;

    // The actions, as the buttons run them (tests call them too).
    void PressMove(UINT control);
    void ReleaseMove(UINT control);
    void OnAutoScan();
    void OnLight() { ToggleLamp(true); }
    void OnWiper() { ToggleLamp(false); }
    void OnSpeedUp();
    void OnSpeedDown();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg LRESULT OnPtzButtonDown(WPARAM control, LPARAM);
    afx_msg LRESULT OnPtzButtonUp(WPARAM control, LPARAM);
    afx_msg void OnBtnAutoScan() { OnAutoScan(); }
    afx_msg void OnBtnLight() { OnLight(); }
    afx_msg void OnBtnWiper() { OnWiper(); }
    afx_msg void OnTabPreset() { SelectTab(0); }
    afx_msg void OnTabCruise() { SelectTab(1); }
    afx_msg void OnTabTrack() { SelectTab(2); }
    afx_msg void OnBtnFaster() { OnSpeedUp(); }
    afx_msg void OnBtnSlower() { OnSpeedDown(); }
    afx_msg LRESULT OnSliderMoved(WPARAM control, LPARAM position);
    afx_msg LRESULT OnSliderMoving(WPARAM, LPARAM) { return 0; }
    afx_msg LRESULT OnStopPtzActivity(WPARAM what, LPARAM);
    afx_msg LRESULT OnPaneCurrent(WPARAM device, LPARAM channel);
    afx_msg LRESULT OnTransparentBk(WPARAM, LPARAM) { return 0; }
    afx_msg LRESULT OnRemotePtz(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRemotePtzSpeed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRemoteCruise(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void ToggleLamp(bool light);
    // A lamp switched by a remote request at `speed` (no log).
    void RemoteLamp(const PtzCam& cam, LONG code, bool stop, LONG speed);
    void RemoteAutoScan(const PtzCam& cam, bool stop, LONG speed);
    // Clears auto scan (button too) and the camera's cruise state before a remote lens move.
    void RemoteStopRuns(const PtzCam& cam);
    void StartBlink(UINT period);
    void StopBlink();
    void ShowAutoScan(BOOL running);
    void ShowLamp(bool light, bool lit);
    // Stops what the camera runs before a move: auto scan (flag and button), a cruise, a replay.
    void StopRunsForMove(const PtzCam& cam);
    void Log(LONG minorType, const PtzCam& cam);
    void LayoutButtons();
    CButtonST* MoveButton(UINT id);

    int m_nSpeed = 4;
    BOOL m_bEnable = FALSE;
    UINT_PTR m_nBlinkTimer = 0;
    UINT m_nBlinkPeriod = 0;
    int m_nBlinkCount = 0;
    int m_nTab = 0;
    // The press being held: the control, the row and the code its start went to (-1 none), so
    // that the release stops what the press started even after the current pane changed.
    UINT m_nHeldControl = 0;
    LONG m_nHeldRow = -1;
    LONG m_nHeldCode = 0;

    CButtonST m_btnCaption1, m_btnCaption2;
    CButtonPlayback m_btnMove[14];
    CButtonPTZ m_btnAuto, m_btnLight, m_btnWiper;
    CButtonST m_btnTab[3];
    CButtonST m_btnFaster, m_btnSlower;
    CStaticSlider m_slider;
    CToolTipCtrl m_sliderTip;
};

// A new panel created as a hidden child of `parent`, bound to the current pane; null when it cannot
// be created. The caller shows, places and deletes it (deleting destroys the window).
CDlgFloatPanel* NewPtzPanel(CWnd* parent);
