// CMainFrame: the top-level window "Tavo-2000 NVR": the tab host with the working frames, menu 128
// and its commands, the status bar, the screen lock, the notices and snapshots that workers ask
// for, and the orderly close.
#pragma once

#include "core/settings_records.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/snapnotice.h"
#include "app/lock/screen_lock.h"
#include "config/alarm/alarm_window.h"
#include "config/system/exception_dlg.h"
#include "engine/startup.h"
#include "playback/page/page_host.h"
#include "server/net_server.h"
#include "ui/dockpagebar.h"
#include "ui/frameui.h"
#include "ui/statuswnds.h"
#include "ui/vyktabctrl.h"

#include <string>

// Menu and command ids.
enum ShellCommand : UINT {
    ID_SWITCH_USER = 32773,
    ID_CHANGE_PASSWORD = 32959,
    ID_IMPORT_CONFIG = 32864,
    ID_EXPORT_CONFIG = 32865,
    ID_RESTORE_DEFAULTS = 32960,
    ID_EXIT_SYSTEM = 57665,
    ID_OPEN_ALL_VIEWS = 32870,
    ID_CLOSE_ALL_VIEWS = 32869,
    ID_VIEW_CONSOLE = 32809,
    ID_VIEW_SECOND = 32810,
    ID_VIEW_PLAYBACK = 32811,
    ID_VIEW_CONFIG = 32813,
    ID_VIEW_EMAP = 32855,
    ID_VIEW_TVWALL = 32816,
    ID_RECORD_BACKUP = 32858,
    ID_DISK_MANAGE = 62001,
    ID_LOG_MANAGE = 32834,
    ID_WORK_LOG = 32877,
    ID_PICTURE_VIEWER = 32786,
    ID_SHORTCUT_KEYS = 32874,
    ID_CONN_MANAGE = 32943,
    ID_BATCH_UPGRADE = 32976,
    ID_SOFT_KEYBOARD = 32884,
    ID_FILE_EXPLORER = 32886,
    ID_RUN_PROGRAM = 32885,
    ID_POS_APP = 32878,
    ID_ABOUT = 57664,
    ID_USER_MANUAL = 32882,
    ID_RECORD_ALL = 32831,
    ID_PTZ_PANEL_ENABLE = 32853,
    ID_RATIO_0 = 32847,
    ID_RATIO_1 = 32848,
    ID_RATIO_2 = 32849,
};

// Custom messages of the main frame.
enum ShellMessage : UINT {
    WM_SHELL_LOGIN = 0x464,
    WM_SHELL_IDLE_LOCK = 0x46C,
    WM_SHELL_WAKE = 0x46D,
    WM_SHELL_ALARM_BEGIN = 0x480,
    WM_SHELL_ALARM_END = 0x481,
    WM_SHELL_EXCEPTION = 0x482,
    WM_SHELL_DISK_NOTICE = 0x484,
    WM_SHELL_LOGIN_BACKOFF = kLoginBackOffMessage,
    WM_SHELL_CHECKSUM = 0x52C,
    WM_SHELL_SNAPSHOT = 0x5F7,
    WM_SHELL_LOCK_CMD = 0x677,
    WM_SHELL_KEY_FIRST = 0x680,
    WM_SHELL_KEY_LAST = 0x68F,
    WM_SHELL_FULLSCREEN = 0x28D7,
    WM_SHELL_CAMERA_REMOVED = 1147,
    WM_SHELL_CYCLE_STATE = 1148,
    WM_SHELL_CAMERA_ADDED = 1149,
    WM_SHELL_CAMERA_RENAMED = 1224,    // the channel page renamed the camera of slot wParam
    WM_SHELL_ALARMIN_REMOVED = 0x47A,  // the peripherals page removed alarm input lParam
    WM_SHELL_ALARMOUT_ADDED = 0x47E,   // an alarm output was added (lParam its index)
    WM_SHELL_ALARMOUT_REMOVED = 0x47F, // one was removed
    WM_SHELL_ALARMOUT_RENAMED = 0xBDE, // output wParam was renamed
    WM_SHELL_PREVIEW_SWITCH = 0x591,   // the main console was shown or hidden (wParam the view state)
    WM_SHELL_POPUP_ALARM = 3040,
};

// Menu items whose windows other parts of the program bring; they are taken out of menu 128
// until those windows exist.
extern const UINT kAbsentCommands[];
extern const int kAbsentCommandCount;

// The right a command needs (0: none). Every handler checks it itself.
int CommandRight(UINT id);
// A path as the operator reads it: a drive-letter path as it stands (the station's drives), any
// other (the program folder's files) as the machine's own path ("/opt/tavo/Doc/x.pdf").
std::string PathForOperator(const std::string& path);

// A name part of a file name made safe: separators, "..", control characters and the characters
// the file system refuses become '_'; an empty result becomes "_".
std::string SanitizeNamePart(const char* text);
// The snapshot file name in `folder`: "<folder>\<camera>_YYYYMMDD_HHMMSS(<tick>).jpg|.bmp".
std::string SnapshotFileName(const std::string& folder, const char* camera, const SYSTEMTIME& time,
                             DWORD tick, BOOL bmp);
// Creates every missing folder of a path (drive part skipped); 1 when the whole path is a folder
// afterwards, 0 for an empty path or a part that could not be created.
int CreateFolderPath(const char* path);
// The text of exception notice `kind` with its data, time first ("" when nothing is shown).
std::string ExceptionNoticeText(WPARAM kind, LPARAM data, const SYSTEMTIME& now);
// `rect` moved and cut to lie inside `work` (a monitor's work area), keeping its size where it fits.
RECT FitRectToWorkArea(const RECT& rect, const RECT& work);
// Places a frame shown outside the tab bar inside the work area of the monitor it is on.
void FitFrameToWorkArea(CWnd* frame);
// The text of disk notice `kind` ("" for other kinds).
std::string DiskNoticeText(WPARAM kind, LPARAM letter);
// The notice of an account's remote logins backed off, time first.
std::string LoginBackOffNoticeText(const LoginBackOffNotice& notice, const SYSTEMTIME& now);
// The notice of what the start-up did with a recording disk.
std::string DiskStartNoticeText(const DiskStartNote& note);

class CMainFrame : public CFrameUI {
public:
    CMainFrame();
    ~CMainFrame() override;
    // Appends a line to the exception window, shows it and starts the alarm beep.
    void AddNotice(const std::string& text);

    BOOL ActivateFrameTab(CFrameUI* frame, int id);
    void CloseFrameTab(CFrameUI* frame);
    void SaveLayout(LastConfigRecord* out = nullptr);
    BOOL CloseWindowByTitle(const char* title);
    CVykTabCtrl* Tabs() { return m_tabHost.m_hWnd ? &m_tabHost.m_tabCtrl : nullptr; }
    CTabHostWnd& TabHost() { return m_tabHost; }
    CMyStatusBar& StatusBar() { return m_statusBar; }
    CPanOpenTipDlg& PanelTip() { return m_dlgPanOpenTip; }
    CDockPageBar& PageBar() { return m_pageBar; }
    // Shows a frame by its view command: closes it when docked, else docks or shows it.
    void ShowFrameCommand(int id);
    void LockByCommand();
    // A press on the menu bar of frame: it drops the menu even while the station is locked.
    static bool IsMenuBarPress(const MSG* msg, HWND frame) {
        return msg->hwnd == frame && msg->message == WM_NCLBUTTONDOWN && msg->wParam == HTMENU;
    }
    BOOL PreTranslateMessage(MSG* msg) override;
    // The orderly end of the station without a question (the close after its checks, the session end).
    void CloseStation();
    CKeyLock& KeyLock() { return m_keyLock; }
    CIdleMonitor& IdleMonitor() { return m_idle; }
    CDlgExceptionIn& ExceptionWindow() { return m_dlgException; }
    CDlgAlarm& AlarmWindow() { return m_dlgAlarm; }
    // What the playback page puts into the frame when it starts a playback: the span of its search
    // and its record types, the cameras in playback, and the span and types shown by the frame's
    // date-time pickers and record-type boxes (hidden windows of the frame).
    void ShowPlaybackSearch(const PbSearchShown& shown);
    struct SearchBar {
        time_t start = 0, end = 0;
        int shown = 0;
        int recordTypes = 0;
        int playing[64] = {};     // 1: the camera plays back
        CDateTimeCtrl pickers[4]; // start date, start time, end date, end time
        CButton types[4];         // schedule, motion, manual, alarm
    } m_search;
    // The preview switch (message 0x591, view state `state`): while the main console is hidden its
    // live previews stop, each pane's camera kept, and the playback page is paused unless the
    // playback frame is shown (then playback it paused goes on); the main console shown again
    // pauses playback and starts the kept cameras again. A state equal to the last does nothing.
    void SwitchPreviews(WPARAM state);
    // The panes' previews were started (the start restores them): they run now, and stop at once
    // when the main console is not the view shown.
    void PreviewsStarted();
    BOOL PreviewsStopped() const { return m_bPreviewsStopped; }
    BOOL PlaybackPausedBySwitch() const { return m_bPlaybackPaused; }
    BOOL m_bClosing = FALSE;
    BOOL m_lockShown = FALSE; // the caption names the lock
    // Set by a close that ran its shutdown steps.
    BOOL m_bShutDown = FALSE;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnMenuChar(WPARAM wParam, LPARAM lParam);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    DECLARE_MESSAGE_MAP()

    BOOL IsCommandEnabled(UINT id, BOOL* checked);
    void RunCommand(UINT id);
    // Menu command 32864: a backup chosen for the restore at the next start, the restart offered.
    void ImportConfiguration();
    LRESULT OnCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);
    void OnShortcut(UINT message);
    void OpenAllViews();
    void RecordAll();
    void TakeSnapshot(LONG slot, LONG camera);
    void ToggleFullScreen(WPARAM wParam);
    void UpdateStatusText();
    void StartProgram(const std::string& program, const std::vector<std::string>& arguments);
    // Opens a document or folder with the desktop's program (ShellExecute's operation).
    void OpenDocument(const char* operation, const std::string& path);
    void TellNotOpened(const std::string& what);
    // The alarm bar docked above the status bar (hidden in full screen and while minimised).
    void DockAlarmBar();
    bool AlarmBarShown();
    void RaiseAlarmBar();
    // A double click in the alarm list: the playback page plays its cameras from before the alarm.
    void PlayAlarm();

    CTabHostWnd m_tabHost;
    CMyStatusBar m_statusBar;
    CDlgExceptionIn m_dlgException;
    CSnapshotPorcess m_snapshot; // the snapshot result notice
    CDlgAlarm m_dlgAlarm;
    CDlgEscFull m_escFull;
    CPanOpenTipDlg m_dlgPanOpenTip; // modeless, created hidden with the frame
    CDockPageBar m_pageBar;         // created hidden and empty with the frame
    CIdleMonitor m_idle;
    CKeyLock m_keyLock;
    int m_recordingShown = -1;
    BOOL m_bFullScreen = FALSE;
    BOOL m_bPtzPanelLocked = FALSE; // command 32853 locks the PTZ panel's editing buttons
    WINDOWPLACEMENT m_savedPlacement{};
    // The preview switch's state.
    BOOL m_hasPreviewState = FALSE;
    WPARAM m_lastPreviewState = 0;
    LONG m_savedPaneCamera[64] = {};
    BOOL m_bPreviewsStopped = FALSE;
    BOOL m_bPlaybackPaused = FALSE;
};
