// The live view page CDlgPrimView and the frame CPrimView that docks it as the main console tab.
//
// The page fills its frame: on the left a column of four sections under header buttons (the camera
// tree, always open; the alarm-output tree, the PTZ panel and the image-parameter panel, at most one
// of them open), the preview panel with its 64 panes to the right, and the tool strip with the
// volume control under the panel. In full screen the panel covers the whole page.
//
// The page makes the PTZ panel, the image-parameter panel and the volume control itself; a program
// or test may put other windows in their place through LivePageHooks.
#pragma once

#include "liveview/editors/video_param.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/widgets/alarmouttree.h"
#include "liveview/widgets/cameratree.h"
#include "liveview/widgets/prwmode.h"
#include "liveview/widgets/prwtools.h"
#include "liveview/panes/prw_panel.h"
#include "liveview/second/prwctrl.h"
#include "ui/buttonst.h"
#include "ui/frameui.h"
#include "ui/menus/tooltip.h"

#include <functional>
#include <memory>

class CDlgNVRInfomation;

enum : UINT {
    IDD_PRIMVIEW = 131,
    IDC_HDR_CAMERA = 1006,
    IDC_HDR_ALARMOUT = 1007,
    IDC_HDR_PTZ = 1593,
    IDC_HDR_VIDEOPARAM = 1002,
    IDC_LEFT_COLUMN = 1566,
    IDB_TOOL_STRIP = 238,
    IDB_HDR_NORMAL = 902, // the camera header and a header at or above the open section
    IDB_HDR_HOVER = 1117,
    IDB_HDR_LOW_NORMAL = 901, // a header below the open section
    IDB_HDR_LOW_HOVER = 1116,
    IDS_TIMED_REBOOT = 4792,
    TIMER_PAGE_RIGHTS = 1058,
    // Messages the page takes (see the table in primview.cpp).
    WM_PAGE_GROUP_CHANGED = 0x477,
    WM_PAGE_PICKER = 0x478,
    WM_PAGE_CAMERA_DELETED = 0x47B,
    WM_PAGE_CAMERA_ADDED = 0x47D,
    WM_PAGE_ALARM_BEGIN = 0x480,
    WM_PAGE_ALARM_END = 0x481,
    WM_PAGE_GROUP_ADDED = 0x485,
    WM_PAGE_GROUP_DELETED = 0x489,
    WM_PAGE_CAMERA_RENAMED = 0x4C8,
    WM_LIVEPAGE_VOLUME = 0x500,
    WM_PAGE_SET_ALARMOUT = 0x502,
    WM_PAGE_CAMERA_DISABLED = 0x66F,
    WM_FRAME_SPLIT = 1144, // split-mode picker -> frame: button index, re-posted to the page
};

// Windows in place of the page's own PTZ panel, image parameters and volume control. Each returns a
// child window of `page` (the page does not delete it) or null for the page's own.
struct LivePageHooks {
    std::function<CWnd*(CWnd* page)> makePtzPanel;   // the PTZ control panel
    std::function<CWnd*(CWnd* page)> makeVideoParam; // the live image parameters
    std::function<CWnd*(CWnd* page)> makeVolume;     // the volume control (94 x 29)
    // The size of a section's content (the PTZ and image-parameter panels); the PTZ panel's own
    // size unless set.
    CSize sectionSize{0, 0};
    // The timed reboot: the ten-second countdown (IDCANCEL when the operator cancels; unset: a
    // skinned OK/Cancel question) and the restart of the computer at exit (unset: the program only
    // closes).
    std::function<int()> runRebootCountdown;
    std::function<void()> setRebootAtExit;
    // The second monitor's tool bar follows the page: a tool button's pictures, the current pane's
    // sound and the volume position (unset: nothing).
    std::function<void(UINT command, UINT in, UINT out)> mirrorToSecondView;
    std::function<void(BOOL on)> soundChanged;
    std::function<void(int position)> volumeChanged;
};
LivePageHooks& PageHooks();

// The current user's rights copied into the live view (per device slot) from the user manager;
// true when any of them changed. Nothing changes while the station is locked.
bool SyncLiveRights();
// After another user logged in: the panes' instant playback of cameras that user may not play back
// ends (nothing while the station is locked).
void EndUnplayableClips();
// The program's live view services: engine, record store, rights and dialogs over theApp. The
// program sets them once (SetProgramLiveServices), with the pane button bars.
void SetProgramLiveServices();

class CDlgPrimView : public CDialog, public CCameraTreeHost, public CPreviewPanelOps, public CLivePageLink {
public:
    CDlgPrimView();
    ~CDlgPrimView() override;

    // Switches between the normal and the full-screen arrangement.
    void LayoutControls(BOOL full);
    void InitButtons() { m_strip.InitButtons(); }
    void SetSoundButton(BOOL on) override { m_strip.SetSoundButton(on); }
    void ApplyRightsToTree() { m_gridCamera.ApplyRightsToTree(); }
    int PopQueuedCamera() { return m_gridCamera.PopQueuedCamera(); }
    // A header click: inverts that section (1 alarm outputs, 2 PTZ, 3 image parameters).
    void ToggleSection(int section);
    // Places the three lower headers and the open section's content in the left column.
    void LayoutSections();
    // Rights follow the current user: panes and tree rows the user may no longer watch stop.
    void OnRightsChanged();
    // One line of what the page shows: the cameras listed in the tree with their online and record
    // icons (and how many record by hand), the layout's panes, the panes showing a camera, full screen
    // and manual recording of every channel. The program writes it to its console when it changes.
    CString StatusLine();
    // The rows of the camera tree as shown (branches, cameras, groups) and the alarm outputs listed,
    // written to the console when they change.
    CString TreeLine();

    CDlgPrwPanel& Panel() { return m_dlgPrwPanel; }
    CCameraTree& CameraTree() { return m_gridCamera; }
    CAlarmOutTree& AlarmOutTree() { return m_treeAlarmOut; }
    CLiveToolStrip& Strip() { return m_strip; }
    CDlgPrwMode& Picker() { return m_dlgPrwMode; }
    CWnd* PtzPanel() const { return m_pPtzPanel; }
    CWnd* VideoParam() const { return m_pVideoParam; }
    CWnd* Volume() const { return m_pVolume; }
    CPPToolTip& Tooltip() { return m_tooltip; }
    CWnd* CameraTreeFrame() { return m_pGridScroll ? m_pGridScroll : &m_gridCamera; }
    CWnd* AlarmOutFrame() { return m_pAlarmOutScroll ? m_pAlarmOutScroll : &m_treeAlarmOut; }
    int OpenSection() const { return m_bAlarmOutOpen ? 1 : m_bPtzOpen ? 2 : m_bVideoParamOpen ? 3 : 0; }
    const CRect& PanelRect() const { return m_rcPanel; }
    int ToolbarHeight() const { return m_nToolbarHeight; }

    // CCameraTreeHost
    void PostToPanel(BOOL second, UINT message, WPARAM wParam, LPARAM lParam) override;
    int CurrentPane() override { return static_cast<int>(LiveApp().m_nCurPane); }
    void StopCameraInPanes(int device, int camera) override;
    void RenameInPanes(int device, int camera, const CString& name) override;
    BOOL IsShown(int device, int camera) override;
    void TogglePreview(int device, int camera) override;
    void RemoveFromGroups(int device) override;
    BOOL StartInFreePane(int device) override;
    // CPreviewPanelOps
    CWnd* PanelWnd() override { return &m_dlgPrwPanel; }
    void StopAllPreview() override { m_dlgPrwPanel.StopAllPreview(); }
    void StopCurrentPane() override;
    BOOL IsCycling() override { return m_dlgPrwPanel.IsCycling(); }
    BOOL IsCyclePaused() override { return m_dlgPrwPanel.IsPaused(); }
    void SetCyclePause(BOOL pause) override { m_dlgPrwPanel.SetCyclePause(pause); }
    void StopCycle() override { m_dlgPrwPanel.StopCycle(); }
    BOOL StartCycle(int mode) override { return m_dlgPrwPanel.StartCycle(mode); }
    void SetCurrentPaneSound(BOOL on) override;
    void MirrorToSecondView(UINT command, UINT in, UINT out) override;
    void ShowPanesRecording(BOOL on) override;
    // CLivePageLink: the second view's tool bar switched a command the strip shows too.
    void SetPageButtonPictures(UINT pageButton, UINT in, UINT out) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnPicker(WPARAM index, LPARAM);
    afx_msg LRESULT OnCurrentPane(WPARAM device, LPARAM local);
    afx_msg LRESULT OnCameraAdded(WPARAM device, LPARAM camera);
    afx_msg LRESULT OnCameraDeleted(WPARAM device, LPARAM camera);
    afx_msg LRESULT OnCameraRenamed(WPARAM device, LPARAM);
    afx_msg LRESULT OnCameraDisabled(WPARAM device, LPARAM);
    afx_msg LRESULT OnGroupChanged(WPARAM group, LPARAM);
    afx_msg LRESULT OnGroupAdded(WPARAM group, LPARAM);
    afx_msg LRESULT OnGroupDeleted(WPARAM group, LPARAM);
    afx_msg LRESULT OnAlarmOutReconfigured(WPARAM, LPARAM);
    afx_msg LRESULT OnSetAlarmOut(WPARAM data, LPARAM);
    afx_msg LRESULT OnAlarmOutState(WPARAM index, LPARAM state);
    afx_msg LRESULT OnVolume(WPARAM position, LPARAM);
    afx_msg LRESULT OnEmergencyEnded(WPARAM, LPARAM);
    afx_msg LRESULT OnCameraStream(WPARAM device, LPARAM connected);
    afx_msg LRESULT OnAlarmKey(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* MakeSection(const std::function<CWnd*(CWnd*)>& hook, CDialog& own);
    void SetHeaderPictures();
    void ShowVolume(BOOL show);
    void OpenPicker();
    void RaiseCurrentBar();
    void PlaceToolStrip();
    void RegisterBranches();

    CBrush m_brBk;
    CDlgPrwPanel m_dlgPrwPanel;
    CDlgPrwMode m_dlgPrwMode;
    CWnd* m_pPtzPanel = nullptr;
    CWnd* m_pVideoParam = nullptr;
    CWnd* m_pVolume = nullptr;
    CDlgFloatPanel m_dlgFloatPanel;
    CDlgVideoParam m_dlgVideoParam;
    CDlgVolume m_dlgVolume;
    CRect m_rcPanel;
    int m_nToolbarHeight = 50;
    CButtonST m_btnCamera, m_btnAlarmOut, m_btnPtz, m_btnVideoParam;
    CBitmap m_bmpToolbar;
    CLiveToolStrip m_strip;
    CCameraTree m_gridCamera;
    CPPToolTip m_tooltip; // the camera tree's rich tip: a row's name under its label
    CAlarmOutTree m_treeAlarmOut;
    CAppCameraSource m_cameraSource;
    CAppAlarmOutSource m_alarmOutSource;
    CWnd* m_pGridScroll = nullptr;
    CWnd* m_pAlarmOutScroll = nullptr;
    int m_bAlarmOutOpen = 0, m_bPtzOpen = 0, m_bVideoParamOpen = 0;
    int m_nButtonWidth = 32, m_nButtonHeight = 32;
    BOOL m_bLaidOutFull = FALSE;
    CString m_strStatus;
    CString m_strTree;
    int m_nCycleShown = 0;
};

// The main console's frame: a skinned frame filled by the live view page. It also carries the
// timed-reboot check.
class CPrimView : public CFrameUI {
public:
    enum { kRebootTimer = 2002, kRebootPeriodMs = 20000 };

    CPrimView();
    ~CPrimView() override;

    CDlgPrimView& Page() { return m_dlgPrimView; }
    CDlgNVRInfomation* StatusStrip() const { return m_pStatusStrip.get(); }
    // One tick of the timed-reboot check at `now`: TRUE when the countdown was shown.
    BOOL RebootTick(const CTime& now);
    CTime m_tmRebootRef;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSplit(WPARAM index, LPARAM);
    DECLARE_MESSAGE_MAP()

    CDlgPrimView m_dlgPrimView;
    // The status strip at the right of the tab row, hosted by the main frame's tab host.
    std::unique_ptr<CDlgNVRInfomation> m_pStatusStrip;
    HWND m_hStripHost = nullptr;
};
