// CMiraxWinApp: the window side of the application object. The configuration half of `theApp`
// (CMiraxApp, engine library) holds the settings, the device slots and the engine; this class is the
// framework's application (start-up, shutdown, the message filter, texts, skins, frames, rights) and
// holds the objects that run the program's windows and servers. Its one object is `theWinApp`.
#pragma once

#include "engine/app_object.h"
#include "engine/startup.h"
#include "engine/watchdog.h"
#include "platform/mfc/app.h"
#include "platform/mfc/frame.h"
#include "server/net_server.h"
#include "config/files/monitor_mgr.h"
#include "config/system/user_manager.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CSplashDlg;
class CFrameUI;
class CPrimView;
class CSecViewFrame;
class CPlayFrame;
class CSetupFrame;
class CEmapFrame;
class CWallFrame;

// Frame ids of CreateFrame.
enum ShellFrameId {
    FRAME_PRIM = 1000,
    FRAME_SECVIEW = 1001,
    FRAME_PLAY = 1002,
    FRAME_EMAP = 1003,
    FRAME_SETUP = 1004,
    FRAME_WALL = 1007
};

// The function rights of the current user, one flag per right 400..431 (index = right - 400).
struct UserRightFlags {
    LONG flag[32]{};
    LONG Has(int right) const { return right >= 400 && right < 432 ? flag[right - 400] : 0; }
};

// Hooks that tests and the demo put in place of modal windows (null: the real window).
struct ShellHooks {
    // The login; IDOK when a user logged in.
    int (*login)(CWnd* parent) = nullptr;
    // The skinned message box; the usual result codes.
    int (*messageBox)(const char* text, UINT flags) = nullptr;
};

class CMiraxWinApp : public CWinApp {
public:
    CMiraxWinApp();
    ~CMiraxWinApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The idle step updates the bars and their indicators; the later steps (the temporary handle
    // maps' clean-up) are left out, as windows keep temporary objects across messages.
    BOOL OnIdle(LONG count) override {
        if (count <= 0)
            (void)CWinApp::OnIdle(count); // asks for the later steps, which are not taken
        return FALSE;
    }
    BOOL IsIdleMessage(MSG* msg) override;
    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override;

    // String-table text of `id` from the current resource module; empty for an unknown id.
    static CString LoadStr(UINT id);
    // The same, in the shape the database layer asks its default names with (installed at start-up).
    static std::string LoadDbStr(int id);
    CFrameUI* CreateFrame(int id);
    void RegisterWnd(CFrameUI* frame);
    CWnd* GetFrameHostWnd();
    void LoadSkins();
    void FreeSkins();
    // Fills the start record from the configured disks; asks the operator (right 403) when there
    // is none and automatic start is off. What the operator is to be told of the disks (missing
    // drives, repairs) is kept for the main window's notices.
    int InitRecordDisks(SERVICE_PARAM* param, BOOL autoStart);
    std::vector<DiskStartNote> m_DiskStartNotes;
    void ApplyUserRights();
    void EnableFrames();
    // Whether the current user may work in the frame of `id`: not while locked, the playback frame
    // with the playback flag, the e-map with the e-map right, the TV wall with its right.
    BOOL FrameEnabled(int id) const;
    int CheckUserRightByID(int userId, int rightType, int right);
    static void DrawCtrlFrame(CWnd* dialog, CDC* dc, UINT controlId);
    static DWORD GetBuildVersion();
    // Locks or unlocks the station and applies the rights that follow (a login unlocks it).
    void SetLocked(BOOL locked);
    BOOL IsLocked() const { return theApp.m_SystemLocked != 0; }
    // The login dialog; rights applied on success. IDOK or IDCANCEL. `unlock`: the login of a
    // locked station (nothing while a login dialog is open).
    int RunLogin(CWnd* parent, BOOL unlock = FALSE);
    // The program folder with a trailing backslash (Windows form).
    std::string ProgramFolderPath() const;

    // ---- members (construction order as the application object keeps them) ----
    CExpLog* m_pExpLog = nullptr; // crash log: created first, destroyed last
    CPrimView* m_pPrimFrm = nullptr;
    CPlayFrame* m_pPlayFrm = nullptr;
    CSecViewFrame* m_pSecViewFrm = nullptr;
    CSetupFrame* m_pSetupFrm = nullptr;
    CWallFrame* m_pWallFrm = nullptr;
    CEmapFrame* m_pEmapFrame = nullptr;
    CMainFrame* m_pMainFrame = nullptr;
    CMonitorMgr m_MonitorMgr;
    std::vector<HWND> m_RegisteredWnds;
    CUserManager m_UserManager;
    CSplashDlg* m_pSplash = nullptr;
    BOOL m_bWinsockStarted = FALSE;
    BOOL m_StartFailed = FALSE; // start-up refused (the exit status is then 1)
    CNetServer* m_pNetServer = nullptr;
    // The remote configuration server, started with the remote access server (TCP 65535).
    class CRemoteCfgServer* m_pConfigServer = nullptr;
    HCURSOR m_hLockCursor = nullptr;
    LONG m_RecordAll = 0;
    LONG m_SecondRecord = 0;
    LONG m_PlaybackFlag = 0;
    UserRightFlags m_Rights;
    LONG m_ChanRight[4][64]{};
    LastConfigRecord m_Layout;
    LONG m_WindowRatio = 2;    // ratio setting of the commands
    LONG m_CurWindowRatio = 1; // live view's ratio
    HANDLE m_hInstanceMutex = nullptr;
    LONG m_RestartPending = 0;
    LONG m_Reboot = 0;
    LONG m_Started = 0;
    LONG m_AutoStart = 0;
    std::string m_ProgramPath;
    HMODULE m_hLangModule = nullptr;
    COLORREF m_PosColors[16]{};
    ShellHooks m_Hooks;
    // Language abbreviation chosen by the command line ("enu"), empty: the program's own texts.
    std::string m_Language;
    // When set, the main frame writes snapshots of itself here once it is up (the demo without a
    // display), and the program ends after `m_ExitAfterSeconds` when that is positive.
    std::string m_SnapshotFolder;
    int m_ExitAfterSeconds = 0;
    // Start-up: docks the frames of the layout's tab order and shows the tab the program ended on,
    // the main console's when that tab is not there.
    BOOL DockTabs();
    // The live panes as they were left (the layout's cameras), running only while the main console
    // shows.
    void StartSavedPreviews();

private:
    void ReleaseOnFailure(int step);
    // Start-up refused before the database is open: the message box of string `textId` with the
    // reason, then what is up is released; FALSE, and the exit status is 1.
    BOOL RefuseStart(UINT textId, const std::string& why);
    BOOL CreateStandingFrames();
};

extern CMiraxWinApp& theWinApp;
