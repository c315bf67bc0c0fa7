#include "app/shell/window_hooks.h"

#include "config/device/copy_to.h"
#include "config/system/cfg_center.h"
#include "config/system/import_dlg.h"
#include "config/system/sub_info.h"
#include "liveview/widgets/nvrinfo.h"
#include "playback/backup/backup_dialog.h"
#include "playback/backup/backup_host.h"
#include "playback/backup/clip_export.h"
#include "engine/app_object.h"
#include "liveview/editors/area_editor.h"
#include "liveview/editors/editor_env.h"
#include "liveview/editors/osd_editor.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/page/primview.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/prw_pane.h"
#include "liveview/widgets/prwtools.h"
#include "playback/page/page_host.h"
#include "playback/page/playback_dlg.h"
#include "playback/widgets/host.h"
#include "liveview/second/popup_view.h"
#include "liveview/second/secview_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_app.h"
#include "playback/smart/smart_windows.h"
#include "config/system/user_manager.h"
#include "emap/ui/emap_frame.h"
#include "tvwall/tv_output.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

CDlgPopupView* g_popup = nullptr;
CDlgSUbInfo* g_subInfo = nullptr;
// The main frame's window for the hooks that engine threads call (posting only).
std::atomic<HWND> g_mainWnd{nullptr};

void ShowSearchBar(const PbSearchShown& shown) {
    if (CMainFrame* frame = theWinApp.m_pMainFrame; frame && frame->m_hWnd)
        frame->ShowPlaybackSearch(shown);
}

LONG MonitorOfWindow(HWND wnd) {
    return theWinApp.m_MonitorMgr.GetMonitorNo(::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST));
}

void AddBackupLog(int major, int minor, LPCSTR user) {
    SysLogRecord log;
    log.MajorLogType = major;
    log.SubLogType = minor;
    std::snprintf(log.Operator, sizeof log.Operator, "%s", user ? user : "");
    theApp.m_sys.m_SysLogQueue.AddLog(log);
}

// Called by the recorders' threads when emergency recording ends: the main frame forwards it.
void ManualRecordEnded(LONG, LONG) {
    if (HWND main = g_mainWnd.load())
        ::PostMessage(main, WM_EMERGENCY_ENDED, 0, 0);
}

ULONGLONG OpenPlaybackCameras() {
    ULONGLONG mask = 0;
    if (CPlayFrame* frame = theWinApp.m_pPlayFrm)
        frame->m_PlaybackDlg.Mag().GetDeviceMask(&mask);
    return mask;
}

// The second monitor's frame while its window exists.
CSecViewFrame* SecondView() {
    CSecViewFrame* frame = theWinApp.m_pSecViewFrm;
    return frame && frame->m_hWnd ? frame : nullptr;
}

CDlgFloatPanel* PtzPanel() {
    HWND panel = LiveApp().m_hPtzPanel;
    return panel ? dynamic_cast<CDlgFloatPanel*>(CWnd::FromHandlePermanent(panel)) : nullptr;
}

// The outcome of a password change (wrong old password, confirmation differs, changed) for the
// operator, in the skinned box.
// The live view's "Copy to" of a camera's image parameters: the channels ticked in the copy-to
// dialog the configuration's pages use.
BOOL RunCameraCopyDialog(CWnd* parent, BYTE selected[64]) {
    CDlgCopy dialog(parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    std::memcpy(selected, dialog.m_bySelected, 64);
    return TRUE;
}

void ShowPasswordMessage(UINT textId) {
    if (textId)
        AfxMessageBox(CMiraxWinApp::LoadStr(textId), 0x80040);
}

} // namespace

BOOL ShellPlaybackRight(int slot) {
    return slot >= 0 && slot < 64 && theWinApp.m_ChanRight[RT_PLAYBACK][slot] != 0;
}

void InstallWindowHooks(CMiraxWinApp& app) {
    CUserManager::SetMessageFunc(&ShowPasswordMessage);
    PbPageHost& page = PageHost();
    page.playbackRight = &ShellPlaybackRight;
    page.showSearch = &ShowSearchBar;
    page.monitorNo = &MonitorOfWindow;
    page.backupRight = app.m_Rights.Has(405);

    // The record store the search, backup and clip export windows read: the engine's, when open.
    PbHost().m_pDiskClass = theApp.m_sys.SysGetDiskClass();
    // Playback goes to the card's first TV output; without outputs its TV-wall buttons stay off.
    PbHost().m_nTVWallPlayOutput = TVWallHasOutputs() ? 0 : -1;

    SmartWindowsHost& smart = SmartHost();
    smart.m_pfnOpenCameras = &OpenPlaybackCameras;

    BackupHostSettings& backup = BackupHost();
    backup.m_strClipFolder = ConfigOwner().SystemParam().CutPath;
    backup.m_strUserName = theApp.m_CurUserName;
    backup.m_pfnAddLog = &AddBackupLog;

    InstallPosHooks();
    if (app.m_pMainFrame)
        g_mainWnd = app.m_pMainFrame->m_hWnd;
    theApp.m_sys.m_PulseFilter.SetManualEndHook(&ManualRecordEnded);

    LiveViewApp& live = LiveApp();
    live.m_pfnAreaEditor = &RunAreaEditor;
    live.m_pfnOsdEditor = &RunOsdEditor;
    SetCopyDialogHook(&RunCameraCopyDialog);
    // The second monitor's bar follows the live page's buttons, sound and volume.
    // The e-map takes input only from a user with its right.
    CEmapFrame::s_pfnEditRight = [] { return theWinApp.FrameEnabled(FRAME_EMAP); };
    LivePageHooks& livePage = PageHooks();
    livePage.mirrorToSecondView = [](UINT command, UINT in, UINT out) {
        if (CSecViewFrame* second = SecondView(); second && second->m_dlgPrwCtrl.m_hWnd)
            second->m_dlgPrwCtrl.MirrorPageButton(command, in, out);
    };
    livePage.soundChanged = [](BOOL on) {
        if (CSecViewFrame* second = SecondView(); second && second->m_dlgPrwCtrl.m_hWnd)
            second->m_dlgPrwCtrl.SetSoundButton(on);
    };
    // The timed restart of the computer: the countdown warning, then the restart at the end.
    livePage.runRebootCountdown = [] { return static_cast<int>(CDlgReboot().DoModal()); };
    livePage.setRebootAtExit = [] { theWinApp.m_Reboot = 1; };
    livePage.volumeChanged = [](int position) {
        if (CSecViewFrame* second = SecondView())
            second->SetVolumePos(position);
    };
    // The timed reboot: the close it posts ends in a restart of the computer.
    livePage.setRebootAtExit = [] { theWinApp.m_Reboot = 1; };
}

void ApplyWindowRights(CMiraxWinApp& app) {
    PageHost().backupRight = !app.IsLocked() && app.m_Rights.Has(405);
    // The pane menu's area and OSD editors change the device's settings: the configure right.
    LiveApp().m_bEditorRight = !app.IsLocked() && app.m_Rights.Has(412);
    LiveApp().m_bTvOutRight = !app.IsLocked() && app.m_Rights.Has(406);
    // Playback goes on TV by the same right as the pane menu's camera.
    PbHost().m_bTvWallRight = LiveApp().m_bTvOutRight;
    BackupHost().m_strUserName = theApp.m_CurUserName;
    // Without the configure right only the users page (one's own password) stays open.
    if (CSetupFrame* setup = app.m_pSetupFrm; setup && setup->m_dlgConfig.m_hWnd)
        setup->m_dlgConfig.EnablePages(!app.IsLocked() && app.m_Rights.Has(412));
    if (CEmapFrame* emap = app.m_pEmapFrame; emap && emap->m_hWnd)
        emap->ApplyEditRight();
    if (CPlayFrame* frame = app.m_pPlayFrm; frame && frame->m_PlaybackDlg.m_hWnd) {
        frame->m_PlaybackDlg.SetBackupButtonState(PageHost().backupRight);
        frame->m_PlaybackDlg.ApplyTvWallRight();
        frame->m_PlaybackDlg.OnDevicesChanged(); // the playback rights per slot with it
        // What the last user left open follows the rights of the one who logged in now: playbacks,
        // exports and backups of cameras this user may not play back end. The locked station keeps
        // them for the user who unlocks it.
        if (!app.IsLocked())
            frame->m_PlaybackDlg.ApplyPlaybackRights();
    }
    if (!app.IsLocked()) {
        ApplyRecordBackupRights(PageHost().backupRight);
        EndUnplayableClips();
    }
    if (CDlgFloatPanel* panel = PtzPanel()) {
        const LiveViewApp& live = LiveApp();
        const LONG pane = live.m_nCurPane;
        CDlgPrwPane* current = pane >= 0 && pane < LIVE_PANES ? live.m_pPrwPane[pane] : nullptr;
        if (current)
            panel->UpdateButtons(current->m_nDevice, current->m_nChannel);
    }
}

void WindowDevicesChanged(CMiraxWinApp& app) {
    if (CPlayFrame* frame = app.m_pPlayFrm; frame && frame->m_PlaybackDlg.m_hWnd) {
        frame->m_PlaybackDlg.OnDevicesChanged();
        frame->m_PlaybackDlg.RefreshPanelDevices();
    }
}

CDlgPopupView* ShellPopupView() {
    return g_popup;
}

void CreateShellPopupView(CWnd* owner) {
    if (g_popup)
        return;
    auto* popup = new CDlgPopupView(owner);
    if (!popup->Create(IDD_POPUPVIEW, nullptr)) {
        delete popup;
        return;
    }
    popup->ShowWindow(SW_HIDE);
    g_popup = popup;
}

void DestroyShellPopupView() {
    CDlgPopupView* popup = g_popup;
    g_popup = nullptr;
    if (!popup)
        return;
    if (popup->m_hWnd)
        popup->DestroyWindow();
    delete popup;
}

void CreateShellSubInfo(CMiraxWinApp& app) {
    CDlgNVRInfomation* strip = app.m_pPrimFrm ? app.m_pPrimFrm->StatusStrip() : nullptr;
    if (g_subInfo || !strip)
        return;
    auto* panel = new CDlgSUbInfo;
    if (!panel->Create(CDlgSUbInfo::IDD, nullptr)) {
        delete panel;
        return;
    }
    panel->ShowWindow(SW_HIDE);
    panel->SetToggleWindow(strip->InfoButton());
    strip->SetSubInfoPanel(panel);
    g_subInfo = panel;
}

void DestroyShellSubInfo(CMiraxWinApp& app) {
    CDlgSUbInfo* panel = g_subInfo;
    g_subInfo = nullptr;
    if (!panel)
        return;
    panel->StopThread();
    if (CDlgNVRInfomation* strip = app.m_pPrimFrm ? app.m_pPrimFrm->StatusStrip() : nullptr)
        strip->SetSubInfoPanel(nullptr);
    if (panel->m_hWnd)
        panel->DestroyWindow();
    delete panel;
}

void CloseLibraryWindows() {
    DestroyShellSubInfo(theWinApp);
    g_mainWnd = nullptr;
    if (CDlgIntelliPlay* search = SmartHost().m_pPlay)
        search->StopPlay();
    theApp.m_sys.m_PulseFilter.SetManualEndHook(nullptr);
    CloseRecordBackup();
    CloseClipExport();
    DestroyShellPopupView();
    SetCopyDialogHook(nullptr);
}
