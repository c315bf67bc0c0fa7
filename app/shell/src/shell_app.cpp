// The application object's window side: start-up in its fixed order, the exit, the message filter,
// texts, skins, frames and the current user's rights.
#include "app/shell/shell_app.h"
#include "config/system/dialog_kit.h"

#include "config/files/config_backup.h"
#include "config/files/language.h"
#include "config/files/last_config.h"
#include "config/files/reg_setting.h"
#include "db/database.h"
#include "db/pool.h"
#include "emap/ui/emap_frame.h"
#include "engine/gui_sink.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "engine/quarvane_store.h"
#include "engine/startup.h"
#include "engine/stream_mag.h"
#include "sdk/ipsolo/ipsolo.h"
#include "liveview/panes/prw_pane.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/msgboxex.h"
#include "app/lock/screen_lock.h"
#include "panturo/panturo.h"
#include "media/pintura/Pintura.h"
#include "pos/pos_app.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "res/app_resources.h"
#include "server/net_buffer.h"
#include "app/shell/login.h"
#include "app/shell/restart.h"
#include "app/shell/services.h"
#include "app/shell/main_frame.h"
#include "app/shell/snapshots.h"
#include "app/shell/splash.h"
#include "app/shell/window_hooks.h"
#include "app/shell/work_frames.h"
#include "liveview/ptz/ptz_core.h"
#include "config/system/disk_manage.h"
#include "config/system/login_dlg.h"
#include "config/device/device_pages.h"
#include "config/system/session.h"
#include "platform/gui/session.h"
#include "ui/toolkit.h"
#include "platform/win32/winsock.h"
#include "sdk/vantsdk/vantsdk.h"

#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The constructed object lives for the whole process, as the framework expects of its application.
CMiraxWinApp* g_winApp = nullptr;

const UINT kTabTitle[] = {3301, 3302, 3303, 3305, 3304};
const int kTabFrameId[] = {FRAME_PRIM, FRAME_SECVIEW, FRAME_PLAY, FRAME_SETUP, FRAME_EMAP};

UINT TitleOfFrameId(int id) {
    switch (id) {
    case FRAME_PRIM:
        return 3301;
    case FRAME_SECVIEW:
        return 3302;
    case FRAME_PLAY:
        return 3303;
    case FRAME_EMAP:
        return 3304;
    case FRAME_SETUP:
        return 3305;
    case FRAME_WALL:
        return 3306;
    default:
        return 0;
    }
}

int SkinTabOf(int id) {
    switch (id) {
    case FRAME_PRIM:
        return SKIN_TAB_CONSOLE;
    case FRAME_SECVIEW:
        return SKIN_TAB_SECOND;
    case FRAME_PLAY:
        return SKIN_TAB_PLAYBACK;
    case FRAME_EMAP:
        return SKIN_TAB_EMAP;
    case FRAME_SETUP:
        return SKIN_TAB_CONFIG;
    default:
        return SKIN_TAB_TVWALL;
    }
}

// What the backup could not restore is shown before the login: the operator must know what the
// station kept of its earlier configuration. The backup's accounts are restored on behalf of the
// account that chose it; that choice is used once.
int RestoreBackup(const char* configName) {
    CfgReport report;
    char importer[RegSettingTextSize] = {};
    RegSetting().GetConfigImporter(importer);
    const int done = RestoreConfigAtStart(configName, &report, importer);
    (void)RegSetting().SetConfigImporter(""); // an unwritable setting names an importer checked again
    if (!report.failures.empty()) {
        // The details go to the log; the operator reads the parts not restored in the program's box.
        for (const std::string& failure : report.failures)
            EngineLog().Printf("Configuration restore: %s", failure.c_str());
        CString text;
        text.Format(CMiraxWinApp::LoadStr(36108), CfgReportForOperator(report).c_str());
        AfxMessageBox(text, 0x80030);
    }
    return done;
}

void EnableFramesThunk() {
    theWinApp.EnableFrames();
}

} // namespace

CMiraxWinApp& theWinApp = *new CMiraxWinApp;

CMiraxWinApp::CMiraxWinApp() : CWinApp("Tavo-2000") {
    g_winApp = this;
}

CMiraxWinApp::~CMiraxWinApp() {
    delete m_pConfigServer;
    delete m_pNetServer;
    delete m_pExpLog;
}

CString CMiraxWinApp::LoadStr(UINT id) {
    CString text;
    if (!text.LoadString(id))
        return CString();
    return text;
}

std::string CMiraxWinApp::LoadDbStr(int id) {
    return std::string(LoadStr(static_cast<UINT>(id)));
}

std::string CMiraxWinApp::ProgramFolderPath() const {
    const size_t slash = m_ProgramPath.find_last_of('\\');
    return slash == std::string::npos ? std::string(".\\") : m_ProgramPath.substr(0, slash + 1);
}

// ---- skins ----

void CMiraxWinApp::LoadSkins() {
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
}

void CMiraxWinApp::FreeSkins() {
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
}

// ---- frames ----

CFrameUI* CMiraxWinApp::CreateFrame(int id) {
    CFrameUI** member = nullptr;
    switch (id) {
    case FRAME_PRIM:
        member = reinterpret_cast<CFrameUI**>(&m_pPrimFrm);
        if (!m_pPrimFrm)
            m_pPrimFrm = new CPrimView;
        break;
    case FRAME_SECVIEW:
        member = reinterpret_cast<CFrameUI**>(&m_pSecViewFrm);
        if (!m_pSecViewFrm)
            m_pSecViewFrm = new CSecViewFrame;
        break;
    case FRAME_PLAY:
        member = reinterpret_cast<CFrameUI**>(&m_pPlayFrm);
        if (!m_pPlayFrm)
            m_pPlayFrm = new CPlayFrame;
        break;
    case FRAME_EMAP:
        member = reinterpret_cast<CFrameUI**>(&m_pEmapFrame);
        if (!m_pEmapFrame)
            m_pEmapFrame = new CEmapFrame;
        break;
    case FRAME_SETUP:
        member = reinterpret_cast<CFrameUI**>(&m_pSetupFrm);
        if (!m_pSetupFrm) {
            RegisterDevicePages();
            m_pSetupFrm = new CSetupFrame;
        }
        break;
    case FRAME_WALL:
        member = reinterpret_cast<CFrameUI**>(&m_pWallFrm);
        if (!m_pWallFrm)
            m_pWallFrm = new CWallFrame;
        break;
    default:
        return nullptr;
    }
    CFrameUI* frame = *member;
    if (!frame->m_hWnd) {
        const SkinBitmaps& skins = UiApp().m_SkinBitmaps;
        const int tab = SkinTabOf(id);
        frame->SetTabBitmaps(skins.Tabs[tab][0], skins.Tabs[tab][1], skins.Tabs[tab][1]);
        if (m_pMainFrame)
            frame->SetTabCtrl(m_pMainFrame->Tabs());
        RegisterWnd(frame);
        if (!frame->m_hWnd) {
            *member = nullptr;
            delete frame;
            return nullptr;
        }
        frame->SetWindowText(LoadStr(TitleOfFrameId(id)));
        // A frame made after the rights were applied follows them from the start.
        frame->EnableWindow(FrameEnabled(id));
        ToolkitApp& ui = UiApp();
        if (id == FRAME_PRIM)
            ui.m_pConsoleFrame = frame;
        else if (id == FRAME_SECVIEW)
            ui.m_pWorkFrames[WORK_SECOND] = frame;
        else if (id == FRAME_PLAY)
            ui.m_pWorkFrames[WORK_PLAYBACK] = frame;
        else if (id == FRAME_SETUP)
            ui.m_pWorkFrames[WORK_CONFIG] = frame;
        else if (id == FRAME_EMAP)
            ui.m_pWorkFrames[WORK_EMAP] = frame;
        else if (id == FRAME_WALL)
            ui.m_pWorkFrames[WORK_TVWALL] = frame;
    }
    return frame;
}

void CMiraxWinApp::RegisterWnd(CFrameUI* frame) {
    if (!frame)
        return;
    CWnd* parent = m_pMainFrame && m_pMainFrame->m_hWnd ? m_pMainFrame : nullptr;
    if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent))
        return;
    frame->ShowWindow(SW_HIDE);
    m_RegisteredWnds.push_back(frame->m_hWnd);
}

CWnd* CMiraxWinApp::GetFrameHostWnd() {
    return m_pMainFrame ? &m_pMainFrame->TabHost() : nullptr;
}

// ---- message box, filter ----

int CMiraxWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    if (!(type & 0x80000))
        return CWinApp::DoMessageBox(prompt, type, helpId);
    const UINT flags = type & ~0x80000u;
    if (!m_Hooks.messageBox)
        return SkinnedMessageBox(prompt, type, m_pMainFrame && m_pMainFrame->m_hWnd ? m_pMainFrame : nullptr);
    const int result = m_Hooks.messageBox(prompt, flags);
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return result == IDOK ? IDOK : IDCANCEL;
    case MB_YESNO:
        return result == IDYES ? IDYES : IDNO;
    default:
        return IDOK;
    }
}

BOOL CMiraxWinApp::IsIdleMessage(MSG* msg) {
    return msg->message != WM_TIMER && CWinApp::IsIdleMessage(msg);
}

BOOL CMiraxWinApp::PreTranslateMessage(MSG* msg) {
    HWND main = m_pMainFrame ? m_pMainFrame->m_hWnd : nullptr;
    // While locked only the login dialog takes input; a click asks for it. The menu bar still drops,
    // its items disabled but the log-in item, so that the operator sees the lock and the way out.
    if (m_Started && main && !CMainFrame::IsMenuBarPress(msg, main) &&
        FilterLockedAppInput(msg, main, m_hLockCursor))
        return TRUE;
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (m_Started && main) {
            // Esc closes the dialog it was typed in (as its Cancel does); in the main frame's own
            // windows, and in the full-screen bar, it goes to the frame, which leaves full screen.
            if (key == VK_ESCAPE && !IsLocked() && msg->hwnd) {
                HWND root = ::GetAncestor(msg->hwnd, GA_ROOT);
                char type[16] = "";
                if (root == main || (UiApp().m_bFullScreen && ::GetWindow(root, GW_OWNER) == main &&
                                     ::GetDlgItem(root, IDC_ESCFULL_BUTTON))) {
                    if (::IsWindowEnabled(main))
                        ::PostMessage(main, 0x685, 0, 0);
                } else if (root && ::GetClassName(root, type, sizeof type) && !std::strcmp(type, WC_DIALOG)) {
                    ::PostMessage(root, WM_COMMAND, IDCANCEL, 0);
                    return TRUE;
                }
            } else if (key == VK_F1 || key == VK_F2 || key == VK_F3)
                ::PostMessage(main, 0x680 + (key - VK_F1), 0, 0);
            else if (key == VK_F4 && m_pPrimFrm && m_pPrimFrm->IsWindowVisible())
                ::PostMessage(main, WM_SHELL_FULLSCREEN, 1, 0);
            else if (key == VK_F5 && m_pPlayFrm && m_pPlayFrm->IsWindowVisible())
                m_pPlayFrm->PostMessage(1668, 0, 0);
        }
        if (control && main) {
            if (key >= '0' && key <= '5')
                ::PostMessage(main, 0x68A + (key - '0'), 0, 0);
            else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 5)
                ::PostMessage(main, 0x68A + (key - VK_NUMPAD0), 0, 0);
            else if (key == 'B')
                ::PostMessage(main, 0x686, 0, 0);
            else if (key == 'D')
                ::PostMessage(main, 0x687, 0, 0);
            else if (key == 'L')
                ::PostMessage(main, 0x688, 0, 0);
            else if (key == 'P')
                ::PostMessage(main, 0x689, 0, 0);
        }
    }
    return CWinApp::PreTranslateMessage(msg);
}

// ---- rights ----

int CMiraxWinApp::CheckUserRightByID(int userId, int rightType, int right) {
    return m_UserManager.CheckUserRightByID(userId, rightType, right);
}

void CMiraxWinApp::ApplyUserRights() {
    if (IsLocked()) {
        m_Rights = UserRightFlags();
        m_RecordAll = m_SecondRecord = m_PlaybackFlag = 0;
    } else {
        m_RecordAll = m_SecondRecord = m_PlaybackFlag = 1;
        for (int r = 400; r < 432; ++r)
            m_Rights.flag[r - 400] = CheckUserRightByID(theApp.m_CurUserId, RT_OTHER, r) ? 1 : 0;
    }
    std::memset(m_ChanRight, 0, sizeof m_ChanRight);
    BYTE rows[4][16]{};
    if (!IsLocked() && m_UserManager.GetUserInfo(theApp.m_CurUserId, rows[0], rows[1], rows[2], rows[3])) {
        for (int t = 0; t < 4; ++t)
            for (int c = 0; c < 64; ++c) {
                DWORD word;
                std::memcpy(&word, rows[t] + 4 * (c / 32), 4);
                m_ChanRight[t][c] = (word >> (c % 32)) & 1;
            }
    }
    EnableFrames();
    ApplyWindowRights(*this);
}

BOOL CMiraxWinApp::FrameEnabled(int id) const {
    if (IsLocked())
        return FALSE;
    switch (id) {
    case FRAME_PLAY:
        return m_PlaybackFlag != 0;
    case FRAME_EMAP:
        return m_Rights.Has(407) != 0;
    case FRAME_WALL:
        return m_Rights.Has(406) != 0;
    default:
        return TRUE;
    }
}

// A disabled frame takes no input, and nothing docked in it does (a child of a disabled window is
// disabled with it): the frame's tab still shows what it holds.
void CMiraxWinApp::EnableFrames() {
    UiApp().m_bSysLock = IsLocked();
    auto enable = [this](CFrameUI* frame, int id) {
        if (frame && frame->m_hWnd)
            frame->EnableWindow(FrameEnabled(id));
    };
    enable(reinterpret_cast<CFrameUI*>(m_pPlayFrm), FRAME_PLAY);
    enable(reinterpret_cast<CFrameUI*>(m_pPrimFrm), FRAME_PRIM);
    enable(reinterpret_cast<CFrameUI*>(m_pSecViewFrm), FRAME_SECVIEW);
    enable(reinterpret_cast<CFrameUI*>(m_pSetupFrm), FRAME_SETUP);
    enable(reinterpret_cast<CFrameUI*>(m_pEmapFrame), FRAME_EMAP);
    enable(reinterpret_cast<CFrameUI*>(m_pWallFrm), FRAME_WALL);
    if (m_pMainFrame && m_pMainFrame->m_hWnd)
        m_pMainFrame->DrawMenuBar();
}

void CMiraxWinApp::SetLocked(BOOL locked) {
    SetSystemLocked(locked);
    if (locked)
        Session().m_bLoginDlgShown = 0;
    ApplyUserRights();
}

int CMiraxWinApp::RunLogin(CWnd* parent, BOOL unlock) {
    if (unlock && Session().m_bLoginDlgShown.load())
        return IDCANCEL;
    std::fprintf(stderr, "Tavo-2000: login dialog\n");
    int result;
    if (m_Hooks.login)
        result = m_Hooks.login(parent);
    else if (unlock)
        result = static_cast<int>(LoginToUnlock(parent, nullptr));
    else
        result = static_cast<int>(CDlgLogin(parent).DoModal()) == IDOK ? IDOK : IDCANCEL;
    if (result == IDOK) {
        ApplyUserRights();
        std::fprintf(stderr, "Tavo-2000: logged in as %s\n", theApp.m_CurUserName);
    }
    return result;
}

void CMiraxWinApp::DrawCtrlFrame(CWnd* dialog, CDC* dc, UINT controlId) {
    ::DrawCtrlFrame(dialog, dc, controlId);
}

// ---- recording disks ----

int CMiraxWinApp::InitRecordDisks(SERVICE_PARAM* param, BOOL autoStart) {
    char letters[27]{};
    int configured = g_NvrDatabase.GetNVRSysDisk(letters);
    // No recording disk: the operator may choose them now; the set is read from the database below.
    if (!autoStart && configured <= 0 && CheckUserRightByID(theApp.m_CurUserId, RT_OTHER, 403) &&
        AfxMessageBox(LoadStr(3503), 0x80031) == IDOK)
        CDlgDiskManage::Run(nullptr, TRUE);
    m_DiskStartNotes.clear();
    const int count = ::InitRecordDisks(param, autoStart, 600000, &m_DiskStartNotes);
    for (const DiskStartNote& note : m_DiskStartNotes)
        std::fprintf(stderr, "Tavo-2000: %s\n", note.cause.c_str());
    return count;
}

// ---- start-up ----

BOOL CMiraxWinApp::RefuseStart(UINT textId, const std::string& why) {
    CString text;
    text.Format(LoadStr(textId), why.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    m_StartFailed = TRUE;
    ReleaseOnFailure(14);
    return FALSE;
}

void CMiraxWinApp::ReleaseOnFailure(int step) {
    if (step >= 18) {
        if (m_bWinsockStarted)
            WSACleanup();
        m_bWinsockStarted = FALSE;
    }
    if (m_pMainFrame) {
        m_pMainWnd = nullptr;
        if (m_pMainFrame->m_hWnd)
            m_pMainFrame->DestroyWindow(); // the frame deletes itself
        else
            delete m_pMainFrame;
        m_pMainFrame = nullptr;
    }
}

static CEmapAlarmForward& EmapAlarms() {
    static CEmapAlarmForward forward; // lives to the end: the engine's threads may still hold it
    return forward;
}

static void InstallEmapAlarms() {
    CEmapFrame::s_pfnRaise = [](CEmapFrame* frame) {
        if (theWinApp.m_pMainFrame)
            theWinApp.m_pMainFrame->ActivateFrameTab(frame, FRAME_EMAP);
    };
    if (theWinApp.m_pEmapFrame)
        EmapAlarms().SetFrameWindow(theWinApp.m_pEmapFrame->GetSafeHwnd());
}

BOOL CMiraxWinApp::CreateStandingFrames() {
    const int ids[] = {FRAME_PRIM, FRAME_SETUP, FRAME_PLAY, FRAME_EMAP};
    const char* names[] = {"m_pPrimFrm", "m_pSetupFrm", "m_pPlayFrm", "m_pEmapFrame"};
    for (int i = 0; i < 4; ++i) {
        if (!CreateFrame(ids[i])) {
            char line[96];
            std::snprintf(line, sizeof line, "QV-TRACE InitInstance new %s Failed !", names[i]);
            OutputDebugStringA(line);
            return FALSE;
        }
    }
    // The main console's window is up: an automatic start covers this start only.
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "softWare\\Mirax-Server", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr) == ERROR_SUCCESS) {
        const std::string folder = ProgramFolderPath();
        RegSetValueEx(key, "AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                      static_cast<DWORD>(folder.size() + 1));
        RegSetValueEx(key, "BAutoStartup", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
        RegCloseKey(key);
    }
    m_pEmapFrame->SetWindowText(LoadStr(3304));
    // The second monitor's live view exists only when there is a second monitor.
    if (m_MonitorMgr.GetMonitorCount() > 1 && !CreateFrame(FRAME_SECVIEW))
        OutputDebugStringA("QV-TRACE InitInstance new m_pSecViewFrm Failed !");
    return TRUE;
}

BOOL CMiraxWinApp::DockTabs() {
    CVykTabCtrl* tabs = m_pMainFrame->Tabs();
    if (!tabs || !tabs->m_hWnd)
        return TRUE;
    const int count = m_Layout.OpenWindowCount;
    int selected = -1;
    for (int i = 0; i < count; ++i) {
        const int kind = m_Layout.TabOrder[i];
        if (kind < 0 || kind > 4)
            continue;
        if (kind == 1 && m_MonitorMgr.GetMonitorCount() <= 1)
            continue;
        CFrameUI* frame = CreateFrame(kTabFrameId[kind]);
        if (!frame)
            return FALSE;
        const CString title = LoadStr(kTabTitle[kind]);
        frame->SetWindowText(title);
        if (kind > 0) {
            m_Layout.ShowOutFlag[kind] = 0;
            if (LONG* docked = DockedFlag(frame))
                *docked = 1;
        }
        if (!tabs->FindTabWnd(frame, nullptr))
            tabs->AddTabWnd(frame, title, kind == 0, kind == 0, FALSE);
        if (kind == m_Layout.CuShowWindow)
            tabs->FindTabWnd(frame, &selected);
    }
    // The TV wall's tab, when the decode card has TV outputs; shown when the program ended on it.
    if (GetDisplayChannelCount() > 0)
        if (CFrameUI* wall = CreateFrame(FRAME_WALL)) {
            if (!tabs->FindTabWnd(wall, nullptr))
                tabs->AddTabWnd(wall, LoadStr(3306), FALSE, FALSE, FALSE);
            if (m_Layout.CuShowWindow == 5)
                tabs->FindTabWnd(wall, &selected);
        }
    // The tab the program ended on is not there (the card or the second monitor gone): the main
    // console shows rather than an empty page.
    if (selected < 0 && m_pPrimFrm)
        tabs->FindTabWnd(reinterpret_cast<CFrameUI*>(m_pPrimFrm), &selected);
    tabs->SetCurSel(selected);
    if (selected >= 0)
        tabs->ShowTabWnd(selected);
    return TRUE;
}

// Each stored camera whose slot is in use, on its first channel; a pane that does not exist is
// skipped. A start on another tab stops them again at once, the cameras kept for the main console.
void CMiraxWinApp::StartSavedPreviews() {
    LiveViewApp& live = LiveApp();
    for (int i = 0; i < LIVE_PANES; ++i) {
        const LONG slot = m_Layout.CameraWnd[i];
        if (slot >= 0 && slot < MAX_DEV_SLOTS && live.m_pPrwPane[i] && ConfigOwner().Device(slot).IsUsed)
            live.m_pPrwPane[i]->StartPreview(slot, 0);
    }
    if (live.m_nCurPane >= 0 && live.m_nCurPane < LIVE_PANES && live.m_pPrwPane[live.m_nCurPane])
        live.m_pPrwPane[live.m_nCurPane]->SetCurrentPane();
    if (m_pMainFrame && m_pMainFrame->m_hWnd)
        m_pMainFrame->PreviewsStarted();
}

BOOL CMiraxWinApp::InitInstance() {
    // 1. One instance only; a restarted program first waits for the old one to end.
    WaitForEndedProgram();
    m_hInstanceMutex = TakeInstanceMutex("tavo3000");
    if (!m_hInstanceMutex)
        return FALSE;
    if (!m_pExpLog)
        m_pExpLog = new CExpLog;
    // 3. Texts: the program's own tables, or the language library beside it.
    gui::RegisterResources(nullptr, TavoAppResources());
    char modulePath[MAX_PATH]{};
    GetModuleFileName(nullptr, modulePath, sizeof modulePath);
    if (!m_hLangModule && m_Language != "chs") {
        if (m_Language.empty()) {
            m_hLangModule = LoadUiLanguageLibrary(modulePath);
        } else {
            // A language asked for by name: the library named after the program with that abbreviation.
            std::string code = m_Language;
            for (char& c : code)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::string base = modulePath;
            const size_t dot = base.rfind('.');
            if (dot != std::string::npos && dot > base.find_last_of('\\') + 1)
                base.erase(dot);
            m_hLangModule = LoadLibrary((base + code + ".DLL").c_str());
        }
        if (m_hLangModule)
            AfxSetResourceHandle(m_hLangModule);
    }
    // 4. Controls, skins.
    AfxWinInit();
    LoadSkins();
    // 6. The program's path.
    char path[MAX_PATH]{};
    GetModuleFileName(nullptr, path, sizeof path);
    m_ProgramPath = path;
    // 7. Watchdog.
    theApp.m_WatchDog.Open(10);
    // 9. Winsock.
    WSADATA wsa{};
    m_bWinsockStarted = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    // 10. The locked-screen cursor.
    m_hLockCursor = LoadCursor(745);
    if (!m_hLockCursor)
        m_hLockCursor = ::LoadCursor(nullptr, IDC_NO);
    // 11. The main frame.
    m_pMainFrame = new CMainFrame;
    m_pMainWnd = m_pMainFrame;
    // 12. Split layout 36 on a wide primary monitor until the layout file says otherwise.
    ApplyWideMonitorLayout(&m_Layout, m_MonitorMgr.IsPrimaryWide());
    // 13. The 64 preview groups.
    for (int i = 0; i < MAX_PREVIEW_GROUPS; ++i) {
        CPrwGroup& g = theApp.m_PrwGroup[i];
        std::snprintf(g.GroupName, sizeof g.GroupName, "%s%02d", "Group", i + 1);
        g.GroupID = i;
        g.Used = 0;
        g.Layout = 1;
        for (LONG& w : g.Wnd)
            w = -1;
    }
    // The drive table: a line that names no drive may hide the disk meant for its letter, so that
    // the program would record elsewhere unseen. The operator is told which lines, and the
    // program ends with a failure.
    if (const auto errors = win32::DriveTableErrors(); !errors.empty()) {
        std::string lines;
        for (const auto& e : errors) {
            std::fprintf(stderr, "Tavo-2000: the drive table is refused: %s\n", e.c_str());
            lines += (lines.empty() ? "" : "\n") + e;
        }
        return RefuseStart(36102, lines);
    }
    // 14. The database.
    if (DbPool::Open() != 1) {
        // An empty or damaged database would leave nobody able to log in: the operator is told and
        // the program ends with a failure.
        const std::string why = DbPool::LastError();
        std::fprintf(stderr, "Tavo-2000: the database is refused: %s\n", why.c_str());
        return RefuseStart(36101, why);
    }
    // 15. Its version (not checked).
    char version[32]{};
    g_NvrDatabase.GetNVRDbVersion(version);
    // 16. Restore or reset requested before the restart; both flags end 0. The restore stores the
    // users through the manager and names the exception sources as loading does.
    DbSetTextLookup(&CMiraxWinApp::LoadDbStr);
    m_UserManager.SetStore([](const std::vector<NvrUserRecord>& users) {
        return ConfigOwner().StoreUsers(users) == ConfigStatus::Ok;
    });
    ApplyConfigFlags(&RestoreBackup);
    // 17. The configuration; its default names (the exception sources') come from the string table.
    theApp.LoadConfig();
    m_UserManager.SetUserList(theApp.m_Users);
    Session().m_pfnEnableFrames = &EnableFramesThunk;
    // 18. Login.
    int autoStart = 0;
    RegSetting().GetBAutoStartup(&autoStart);
    m_AutoStart = autoStart;
    if (!m_AutoStart) {
        if (RunLogin(nullptr) != IDOK) {
            ReleaseOnFailure(18);
            return FALSE;
        }
    } else if (ShellAutoLoginWanted()) {
        RunLogin(nullptr);
    }
    // 19. Recording disks.
    SERVICE_PARAM start{};
    InitRecordDisks(&start, m_AutoStart);
    // 20. Splash.
    m_pSplash = new CSplashDlg;
    m_pSplash->Show();
    m_pSplash->SetStatusText(LoadStr(3315));
    if (!m_SnapshotFolder.empty())
        (void)m_pSplash->WaitForStatusShown(5000); // the snapshot shows the status text
    SnapshotSplash();
    // 22. The main frame's window, hidden.
    if (!m_pMainFrame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr)) {
        ReleaseOnFailure(22);
        return FALSE;
    }
    m_pMainFrame->ShowWindow(SW_HIDE);
    UiApp().m_pMainWnd = m_pMainFrame;
    // What the disk step found (missing drives, repairs and what they lost) goes to the exception
    // window, as the store's own start-up notices do.
    for (const DiskStartNote& note : m_DiskStartNotes)
        m_pMainFrame->AddNotice(DiskStartNoticeText(note));
    // The engine's workers reach the main window through its queue (alarms, notices, changes).
    static GuiMainWndSink* mainWndSink = nullptr;
    delete std::exchange(mainWndSink, nullptr);
    mainWndSink = new GuiMainWndSink(m_pMainFrame->m_hWnd);
    theApp.m_sys.m_MainWndMsgQueue.SetSink(mainWndSink);
    // 23. Display library.
    INT devices = 0;
    DRAW_Init(&devices);
    // 24, 25. The engine.
    EngineLog().Printf("###Startup system");
    theApp.m_sys.m_PulseFilter.Store().SetLibrary(QuarvaneStoreLibrary());
    GetNetLiveBufferMag(); // the remote access server's forwarding buffers take the streams too
    // Mail, SMS, DDNS, the alarm centre, e-map marks and the web server start with the engine.
    InstallShellServices(m_UserManager, &EmapAlarms());
    theApp.m_sys.m_VersionText = BuildText(GetBuildVersion());
    if (theApp.m_sys.SysInit(start) == -1)
        return FALSE;
    // 26. The window layout (kept safe by its reader); the key lock it saved is put back on here,
    // once its value is known.
    ReadLastConfig(&m_Layout);
    m_CurWindowRatio = m_Layout.WindowRatio;
    if (m_Layout.SystemLock == 1)
        m_pMainFrame->KeyLock().Install();
    // 27. The recorded-stream reader over an open store.
    if (CDiskClass* store = theApp.m_sys.SysGetDiskClass())
        g_StreamMag = new CStreamMag(store);
    // The live panels, created with the frames, open in the split layouts the file kept.
    LiveApp().m_nSavedLayout[0] = m_Layout.PreviewMode;
    LiveApp().m_nSavedLayout[1] = m_Layout.SecondPreviewMode;
    // The windows of the playback, backup, search and live view libraries find the program here.
    InstallWindowHooks(*this);
    // 28, 29. Frames and tabs.
    if (!CreateStandingFrames() || !DockTabs())
        return FALSE;
    // The alarm pop-up, hidden until an alarm asks for it.
    CreateShellPopupView(m_pMainFrame);
    CreateShellSubInfo(*this);
    // 30. Serial PTZ.
    if (theApp.m_sysEquip.ptzComPort != 255)
        OpenComPort(theApp.m_sysEquip.ptzComPort + 1);
    // 31. Remote access server.
    m_pNetServer = new CNetServer;
    m_pNetServer->SetChannelCount(64);
    m_pNetServer->SetMaxConnections(ConfigOwner().NetParam().MaxConnect);
    m_pNetServer->SetPtzPanel(&PostRemotePtz);
    // A server that cannot listen leaves every remote client out: the operator is told.
    auto notListening = [this](ListeningServer service, int port) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        m_pMainFrame->AddNotice(
            ExceptionNoticeText(kNoticeServerNotListening, NoticeServerData(service, port), now));
    };
    // Each server starts on its own and one that cannot listen is tried again later.
    m_pConfigServer = new CRemoteCfgServer(&ShellRemoteCfgHost(m_pMainFrame->GetSafeHwnd()));
    m_pConfigServer->SetChannelCount(64);
    StartRemoteServers(*m_pNetServer, static_cast<int>(ConfigOwner().NetParam().ClientPort), *m_pConfigServer,
                       RemoteConfigPort(), notListening);
    // 32. Splash away.
    m_pSplash->Close();
    delete m_pSplash;
    m_pSplash = nullptr;
    // 33. Frames shown outside the tab bar.
    const int outsideIds[6] = {0, FRAME_SECVIEW, FRAME_PLAY, FRAME_SETUP, FRAME_EMAP, 0};
    for (int k = 1; k <= 4; ++k) {
        if (!m_Layout.ShowOutFlag[k] || (k == 1 && m_MonitorMgr.GetMonitorCount() <= 1))
            continue;
        CFrameUI* frame = CreateFrame(outsideIds[k]);
        if (!frame)
            return FALSE;
        // Saved on another screen the rectangle may be larger than this one: it is fitted to it.
        const RECT& r = m_Layout.FrameRect[k];
        frame->MoveWindow(&r, TRUE);
        FitFrameToWorkArea(frame);
        frame->ShowWindow(SW_SHOW);
    }
    // 34. Rights.
    ApplyUserRights();
    m_pMainFrame->SetFocus();
    // 35. Alarm modules; the e-map marks of the linkage reach the e-map frame on this thread.
    InstallEmapAlarms();
    theApp.m_sys.SysAlarmModuleInit();
    // 36. The main window.
    m_pMainFrame->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainFrame->UpdateWindow();
    // 37. The live panes as they were left.
    StartSavedPreviews();
    // 39..41. Working folders and the POS text colours.
    if (!CreateFolderPath((ProgramFolderPath() + "POS\\").c_str()))
        return FALSE;
    static const COLORREF colours[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                         0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                         0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    std::memcpy(m_PosColors, colours, sizeof colours);
    std::memcpy(LiveApp().m_PosColors, colours, sizeof colours);
    // The POS sources: their text goes to the panes showing the linked cameras and to the recorder.
    PosSetTimerRequest(&CDlgPrwPane::RequestPosTimer);
    InitPosModule();
    if (!CreateFolderPath((ProgramFolderPath() + "CONFIG\\").c_str()))
        return FALSE;
    // 42. Up.
    m_Started = 1;
    StartMainFrameSnapshots();
    if (m_ExitAfterSeconds > 0)
        m_pMainFrame->SetTimer(2, static_cast<UINT>(m_ExitAfterSeconds) * 1000, nullptr);
    std::fprintf(stderr, "Tavo-2000: main frame up, %s\n", IsLocked() ? "locked" : "logged in");
    // From now on a signal ends the session through the main frame; one that came during the start
    // (it reached the login dialog or the splash) closes the station now.
    gui::SetSessionWindow(m_pMainFrame->m_hWnd);
    return TRUE;
}

// ---- exit ----

int CMiraxWinApp::ExitInstance() {
    EmapAlarms().SetFrameWindow(nullptr);
    StopRemoteServerRetries();
    if (m_pConfigServer)
        m_pConfigServer->Stop();
    if (m_pNetServer)
        m_pNetServer->Stop();
    DRAW_Release();
    FreeSkins();
    if (m_hInstanceMutex) {
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    if (theApp.m_WatchDog.IsOpen()) {
        const bool sent = m_RestartPending ? theApp.m_WatchDog.SendRestart() : theApp.m_WatchDog.SendExit();
        if (!sent)
            OutputDebugStringA("QV-TRACE ExitInstance watchdog message failed");
        theApp.m_WatchDog.Close();
    }
    theApp.m_sys.m_PulseFilter.Stop();
    if (theApp.m_sys.m_Running)
        theApp.m_sys.SysUninit();
    StopShellServices();
    if (g_StreamMag) {
        delete g_StreamMag;
        g_StreamMag = nullptr;
    }
    DbPool::Shutdown();
    EngineLog().Printf("###exit system");
    if (m_bWinsockStarted)
        WSACleanup();
    m_bWinsockStarted = FALSE;
    if (m_Reboot)
        ShellShutdownComputer();
    if (m_hLangModule) {
        AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hLangModule);
        m_hLangModule = nullptr;
    }
    std::fprintf(stderr, "Tavo-2000: ended\n");
    const int code = CWinApp::ExitInstance();
    // The application object lives until the process ends: its crash log says "End" here, so that an
    // orderly end is told from a crash.
    delete std::exchange(m_pExpLog, nullptr);
    // "Restart now?": the program starts again once this process has ended.
    if (m_RestartPending && !m_StartFailed)
        StartProgramAgain();
    return m_StartFailed ? 1 : code;
}

DWORD CMiraxWinApp::GetBuildVersion() {
    return BuildVersionFromDate(__DATE__);
}
