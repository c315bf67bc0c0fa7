// The playback page: the mode panel at the left, the main window with the play view and the control
// panel, and the time bar under it. It turns a search into up to 16 playback windows, keeps the time
// bar rows and the window captions in step with them and drives them through the playback manager.
// CPlayFrame is the working frame of the playback tab that holds the page.
#pragma once

#include "liveview/widgets/snapnotice.h"
#include "playback/page/page_host.h"
#include "playback/page/playview.h"
#include "playback/core/playback_mag.h"
#include "playback/widgets/display_extras.h"
#include "pos/pos_search.h"
#include "playback/widgets/playbarwnd.h"
#include "playback/widgets/searchrecord.h"
#include "playback/smart/smart_windows.h"
#include "ui/frameui.h"
#include "ui/redrawbound.h"

#include <atomic>
#include <memory>
#include <vector>
#include <mutex>

enum : UINT {
    IDD_PLAYBACK_PAGE = 234,
    IDC_PLAYBACK_MAIN = 0x2000,
    IDC_PLAYBACK_CTRL = 0x2100,
    IDC_PLAYBACK_TIMEBAR = 0x3000,
    IDC_PLAYBACK_MODE_PANEL = 0x1000,
    IDC_PLAYBACK_SEARCH_BUTTON = 0x1001,
    IDC_PLAYBACK_INTELLI_RECORD = 0x5000,
    kPlaybackCtrlStrip = 43,
    kPlaybackTimeBarHeight = 140,
    kPlaybackModePanelWidth = 220,
    kPlaybackWindows = 16,

    // Messages of the page.
    WM_PB_FULLSCREEN = 0x46E,
    WM_PB_COMMAND = 0x23E1, // wParam: the command id (a CButtonPlayback click)
    WM_PB_SPEED = 0x482,    // lParam: -3..3
    WM_PB_VOLUME = 0x4F3,
    WM_PB_CAPTURE = 0x4F0,
    WM_PB_ZOOM = 0x50A,
    WM_PB_ZOOM_REGION = 0x508,
    WM_PB_VIDEO_PARAMS = 0x50B,
    WM_PB_STEP = 0x4FD,
    WM_PB_REPEAT_POINTS = 0x521,
    WM_PB_REPEAT_ON = 0x4FE,
    WM_PB_REPEAT_OFF = 0x522,
    WM_PB_ROW_REFRESH = 0x498,   // wParam: the window
    WM_PB_OPER_EVENT = 0x499,    // wParam: the window, lParam: the event
    WM_PB_STREAM_OPENED = 0x49B, // wParam: the window whose player stream opened
    WM_PB_SEARCH = 0x4E6,
    WM_PB_LOG_PLAY = 0x52F,
    WM_PB_ALARM_PLAY = 0xBE2, // an alarm's playback: m_nLogPlayTime and the mask as for 0x52F
    WM_PB_POS_PLAY = 0x532,   // the POS search: (row of m_PosPlayList, POS id)
    WM_PB_ALARM_LOG = 0x6BC,  // read the alarm log of the search for the alarm text
    WM_PB_STOP_ALL = 0x530,
    WM_PB_DEVICE_DELETED = 0x49A,      // wParam: the play window
    WM_PB_CLOSE_WND = 0x4F2,           // wParam: the window index
    WM_PB_SELECT_WND = 0x4A0,          // lParam: the play window
    WM_PB_SELECT_INDEX = 0x531,        // lParam: the window index (segmented playback)
    WM_PB_SEEK = 0x593,                // to the time bar container: lParam the time
    WM_PB_PAUSE_FACE = WM_APP + 0x109, // the manager's threads: the play button turns to its pause face

    // Commands (WM_PB_COMMAND).
    PBCMD_PLAY = 0x2202,
    PBCMD_PAUSE = 0x2203,
    PBCMD_STOP = 0x2204,
    PBCMD_MINUTE_BACK = 0x2205,
    PBCMD_MINUTE_FORWARD = 0x2206,
    PBCMD_CAPTURE = 0x2207,
    PBCMD_SOUND = 0x2210,
    PBCMD_RESET_REPEAT = 0x2220,
    PBCMD_SPLIT_4 = 0x2400,
    PBCMD_SPLIT_9 = 0x2600,
    PBCMD_SPLIT_16 = 0x2A00,

    IDS_PB_SEARCH_FIRST = 5305,
    IDS_PB_NO_RECORD_AFTER = 5314,
    IDS_PB_NO_RECORDS = 1770,      // "no recordings found"
    IDS_PB_DISK_UNREADABLE = 5343, // the recording disk cannot be read
    IDS_PB_SEGMENT = 5028,
    IDS_PB_TIME_SEARCH = 2790,
};

// The split layout of n filled windows (and the plain mode for the split buttons).
int PlaybackLayoutOf(int windows, BOOL wide, int* plainMode = nullptr);
// 00:00:00 of the start's day and 23:59:59 of the end's day (local time, also across daylight saving).
void PlaybackDayRange(time_t start, time_t end, time_t* dayStart, time_t* dayEnd);

class CPlaybackMainWnd : public CWnd_Ap_RedrawBound {
    DECLARE_DYNAMIC(CPlaybackMainWnd)
public:
    CPlaybackMainWnd();
    ~CPlaybackMainWnd() override;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    CPlayWnd* GetPlayWnd(int index);
    CPlayWnd* GetCurrentWnd();
    BOOL GetSplitMode(int* mode);
    IPlaybackCtrlPanel* GetCtrlWnd();
    CPlaybackView* View() { return m_pPlaybackView; }
    void SetPlayState(int state);
    void SetFullScreenButton(BOOL state);
    void SetWideScreen(BOOL wide);
    // Flag 1 shows the intelligent search window and its control bar in place of the view and the
    // control panel; 0 the other way round.
    void SetIntelliMode(BOOL flag);
    // Fits the intelligent search window to a picture's proportions inside the frame.
    void FitIntelliWindow(int width, int height);
    // A split command of the control panel (0x2400, 0x2600, 0x2A00); FALSE for another id.
    BOOL ApplySplit(UINT command);

    void OnDraw(CDC* dc) override;

    CPlaybackView* m_pPlaybackView = nullptr;
    IPlaybackCtrlPanel* m_pCtrl = nullptr;
    BOOL m_bIntelliMode = FALSE;
    BOOL m_bWideScreen = FALSE;
    CPlaybackMag* m_pMag = nullptr; // told when the layout changes
    CDlgIntelliPlay m_intelliPlay;
    CDlgIntelliReelctl m_intelliBar;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCommandButton(WPARAM, LPARAM);
    afx_msg LRESULT OnFullScreen(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliFit(WPARAM width, LPARAM height);
    DECLARE_MESSAGE_MAP()

    void CreateChildren();
    CBrush m_back, m_dark;
};

class CPlaybackDlg : public CDialog, public IPlaybackPage, public IPlaybackSeek, public IPlaybackPageState {
public:
    // The manager and the sources are the program's unless given (tests give their own).
    explicit CPlaybackDlg(CPlaybackMag* mag = nullptr, CPlaybackDataMag* sources = nullptr);
    ~CPlaybackDlg() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_PLAYBACK_PAGE, parent); }

    bool Play();
    bool Pause();
    bool StopAll();
    // Takes the device slots in use and their camera names from the application's configuration.
    bool OnDevicesChanged();
    // The mode panel's camera lists (the intelligent search's) after the devices changed.
    void RefreshPanelDevices();
    // After another user logged in (the playback rights per slot taken by OnDevicesChanged): the time
    // search the last user left open closes, the last user's alarm-log and POS results are cleared,
    // and every window playing a camera (or a clip of a camera) that user may not play back ends, with
    // the intelligent search and the clip export's rows and export of such a camera; the number of
    // windows ended.
    int ApplyPlaybackRights();
    bool RefreshWndCaption(int window, int device);
    void ShowTimeSearch();
    // Closes the time search when it is open and leaves no mode chosen in the mode panel, so that
    // showing the page again does not open it.
    void CloseTimeSearch();
    bool ShowPage(BOOL show);
    bool Capture(int window);
    void SetFullScreen(BYTE state);
    void SetBackupButtonState(BOOL enabled);
    // The play windows' TV-wall buttons follow PbHost().m_bTvWallRight (the user changed).
    void ApplyTvWallRight();
    void RecalcLayout();
    // Plays the cameras of the mask from 10 s before the time (an alarm's, a log row's or a POS
    // transaction's); the number of windows that play. When none plays the page stays stopped and
    // says why (no playback right for those cameras, or nothing recorded).
    int PlayFromTime(long long time, unsigned long long cameraMask);
    // Plays a clip file (an exported clip) alone in the first window, from its start, in place of
    // what played: 0 when it plays, else the text that says why not (the user may not play back the
    // clip's camera, or the file cannot be opened or played).
    UINT PlayClipFile(const char* path);
    // The cameras an exported clip is of, found by its name ("<camera>_<from>-<to>.mp4"); 0 when the
    // name gives no configured camera.
    static ULONGLONG ClipCameras(const char* path);
    // Whether the logged-in user may play back a clip of those cameras: each one's playback right; a
    // clip of no known camera needs the right of every camera in use.
    static bool MayPlayClip(ULONGLONG cameras);
    bool PlaybackDlg_Playbarupdate(int window);
    bool __PlaybackDlg_SwitchWndCamera(int sourceId, int window, time_t start, time_t end);
    bool __PlaybackDlg_SwitchWndText(CPlayWnd* wnd, LPCSTR text);
    // One poll of the current-time thread with the time it read (also for tests).
    void HandleCommonTime(time_t t);
    // The page's second tick: windows whose recordings cannot be read end, with a message; with none
    // left the page stops.
    void EndUnreadableWindows();

    CPlaybackMag& Mag() { return *m_pMag; }
    CPlayBarTimeCtrl_ForOrbis* TimeBar() {
        return m_playBar.m_hWnd ? m_playBar.GetPlayBarTimeCtrl() : nullptr;
    }

    // IPlaybackPage: read by the manager's and the modes' threads.
    bool SoundSwitch() const override { return m_bSound; }
    int PlayState() const override { return m_nPlayState == 1 && !m_pMag->IsPaused() ? 1 : 2; }
    WORD Volume() const override { return static_cast<WORD>(m_nVolume & 0xFFFF); }
    bool KeepProportions() const override { return g_nPlaybackDisplayMode == 1; }
    bool ControlPanelShown() const override { return m_bPanelShown; }
    void ShowTime(time_t t) override;
    void ShowPauseFace() override;

    // IPlaybackSeek: the time bar's seeks.
    void SeekTime(PbTime time) override { m_pMag->Seek(static_cast<time_t>(time)); }
    bool ResolveSeekTime(PbTime* time) override;
    void SetPositionReady(BOOL ready) override { m_pMag->PositionReady() = ready ? 1 : 0; }
    int GetPlayPorts(LONG* ports, int max) override;
    // The control panel's picture mode: every window fills its window (0) or keeps the picture's
    // proportions (1).
    void SetDisplayModeAll(int mode) override;

    // IPlaybackPageState: what the control panel shows.
    BOOL StepMode() const override { return m_bStepMode; }
    BOOL NormalPlayback() const override { return m_pMag->m_bNormalPlayback != 0; }
    BOOL BackupRight() const override { return PageHost().backupRight; }
    PbTime LoopStart() const override { return static_cast<PbTime>(m_nLoopStart.load()); }
    PbTime LoopEnd() const override { return static_cast<PbTime>(m_nLoopEnd.load()); }
    int RecordTypes() const override { return m_nRecordTypes; }

    CPlaybackMainWnd m_mainWnd;
    CPlayBarCtrlWnd m_playBar;
    CDlgSearchRecord m_SearchDlg;
    CWnd* m_pModePanel = nullptr;
    // The intelligent search's result window in the time bar's place (id 0x5000), and the mode panel's
    // intelligent settings and segmented panels (the mode panel owns them; null until it made them).
    CIntelliShowRecordWnd m_intelliRecord;
    CDLgIntelliSet* m_pIntelliSet = nullptr;
    CDlgDivedePlay* m_pDivide = nullptr;
    std::unique_ptr<CButton> m_pSearchButton; // the plain mode panel's search command
    CStreamMag* m_pReader = nullptr;          // null: g_StreamMag
    bool m_bSourcesGiven = false;             // tests fill the sources themselves
    int m_nLastCapture = -1;                  // result code of the last capture
    BYTE m_bFullScreen = 0;
    std::atomic<time_t> m_nCurTime;
    UINT_PTR m_nTimerSecond = 0;
    BOOL m_bTimer125 = FALSE;
    BOOL m_bIntelliMode = FALSE;
    int m_bSearched = 0;
    bool m_bUnreadableTold = false; // the operator was told of an unreadable disk in this play
    time_t m_nDayStart, m_nDayEnd;
    int m_nVolume = 0x7FFF;
    int m_nRecordTypes = 15;
    std::atomic<int> m_bLoop{0};
    std::atomic<time_t> m_nLoopStart, m_nLoopEnd;
    int m_bStepMode = 0;
    BOOL m_bWideScreen = FALSE;
    int m_nMonitor = -1;
    ULONG m_nLogPlayMaskLo = 0, m_nLogPlayMaskHi = 0;
    time_t m_nLogPlayTime;
    std::atomic<time_t> m_nPlayEnd;
    std::atomic<int> m_nPlayState{0}; // the control panel's: 0 stopped, 1 playing, 2 loaded
    std::atomic<bool> m_bSound{false};
    std::atomic<bool> m_bPanelShown{false};
    // POS playback: the POS search's page of transactions (m_bPosBusy while it is refilled), the
    // chosen transaction's time and cameras, and the text shown over the playing windows.
    CPosPlayList m_PosPlayList;
    std::atomic<int> m_bPosBusy{0};
    time_t m_nPosPlayTime = 0;
    ULONGLONG m_nPosPlayMask = 0;
    LONG m_nPosSource = 0;
    CPlaybackPosText m_posText;
    // The cameras of the clip playing in the first window (ClipCameras).
    ULONGLONG m_nClipCameras = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnSearchButton();
    afx_msg LRESULT OnFullScreenMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnPosPlay(WPARAM row, LPARAM posId);
    afx_msg LRESULT OnCommandButton(WPARAM, LPARAM);
    afx_msg LRESULT OnSpeed(WPARAM, LPARAM);
    afx_msg LRESULT OnVolume(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptureMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnZoom(WPARAM, LPARAM);
    afx_msg LRESULT OnZoomRegion(WPARAM, LPARAM);
    afx_msg LRESULT OnVideoParams(WPARAM, LPARAM);
    afx_msg LRESULT OnStep(WPARAM, LPARAM);
    afx_msg LRESULT OnRepeatPoints(WPARAM, LPARAM);
    afx_msg LRESULT OnRepeatOn(WPARAM, LPARAM);
    afx_msg LRESULT OnRepeatOff(WPARAM, LPARAM);
    afx_msg LRESULT OnRowRefresh(WPARAM, LPARAM);
    afx_msg LRESULT OnOperEvent(WPARAM, LPARAM);
    afx_msg LRESULT OnStreamOpened(WPARAM, LPARAM);
    afx_msg LRESULT OnSearch(WPARAM, LPARAM);
    afx_msg LRESULT OnLogPlay(WPARAM, LPARAM);
    afx_msg LRESULT OnAlarmPlay(WPARAM, LPARAM);
    afx_msg LRESULT OnAlarmLog(WPARAM, LPARAM);
    afx_msg LRESULT OnStopAllMsg(WPARAM, LPARAM);
    afx_msg LRESULT OnDeviceDeleted(WPARAM, LPARAM);
    afx_msg LRESULT OnCloseWnd(WPARAM, LPARAM);
    afx_msg LRESULT OnTvWall(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectWnd(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectIndex(WPARAM, LPARAM);
    afx_msg LRESULT OnPauseFace(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliHit(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliReplay(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliStop(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliDeleteRegion(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliSpanStart(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliSpanEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliMode(WPARAM, LPARAM);
    afx_msg LRESULT OnIntelliClose(WPARAM, LPARAM);
    afx_msg LRESULT OnDividePlay(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
    void SetupSmartHost();

    // Ends every window's play, and with it the POS text of a POS playback.
    void StopWindows();
    // Ends one window's play: its POS overlay, its operation, its time bar row and its display.
    void EndWindowPlay(int i);
    // The system-log record of a playback start (local playback operation).
    void LogPlayback();
    void CloseZoomAll();
    void SelectWindow(int index);
    void ApplyLayout(int windows);
    void StartTimeBar(time_t start, time_t end, time_t playEnd);
    void SetPlayState(int state);
    void SetPlayButton(BOOL playFace);
    void SendToCtrl(UINT command);
    void SeekTimeBar(time_t t, bool post);
    int SourceOfDevice(int device) const;
    void TestWideScreen(const RECT* monitor);
    void StartTimeThread();
    void StopTimeThread();
    static DWORD WINAPI TimeThread(LPVOID self);
    static void OperEvent(LONG kind, LONG zero, LONG user);
    static IPlayWndDisplay* PlayWndOf(int index);

    CPlaybackMag* m_pMag;
    CPlaybackDataMag* m_pSources;
    std::recursive_mutex m_pageLock;
    HANDLE m_pTimeThread = nullptr;
    HANDLE m_hTimeEvent = nullptr;
    CBrush m_back;
    CSnapshotPorcess m_snapshot;
    std::vector<std::unique_ptr<CPlaybackDisplayExtras>>
        m_extras; // digital zoom and picture parameters by window
};

// The working frame of the playback tab: the page fills its client area; closing only hides it.
class CPlayFrame : public CFrameUI {
    DECLARE_DYNCREATE(CPlayFrame)
public:
    CPlayFrame() = default;
    CPlaybackDlg m_PlaybackDlg;
    int m_bOpened = 0;
    LONG m_bDocked = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
