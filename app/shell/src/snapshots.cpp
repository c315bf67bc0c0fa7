#include "app/shell/snapshots.h"

#include "playback/backup/backup_dialog.h"
#include "db/pool.h"
#include "platform/gui/user.h"
#include "app/shell/login.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_app.h"
#include "config/system/login_dlg.h"
#include "engine/config_owner.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/prw_pane.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

CMiraxWinApp* g_app = nullptr;
std::vector<std::function<bool()>> g_steps;
size_t g_step = 0;
int g_ticks = 0;
// Ticks of 100 ms without a step done before the script gives up; the wait for the cameras below
// ends before that.
constexpr int kStallTicks = 1500;
constexpr int kCameraWaitTicks = 1200;

void Save(const char* name) {
    const std::string path = g_app->m_SnapshotFolder + "/" + name + ".png";
    const bool ok = gui::SaveDesktopPng(path.c_str());
    std::fprintf(stderr, "Tavo-2000: snapshot %s %s\n", path.c_str(), ok ? "written" : "FAILED");
}

void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (++g_ticks > kStallTicks) {
        KillTimer(nullptr, id);
        std::fprintf(stderr, "Tavo-2000: snapshot script stalled at step %zu\n", g_step);
        return;
    }
    if (g_step < g_steps.size() && g_steps[g_step]()) {
        ++g_step;
        g_ticks = 0;
    }
    if (g_step >= g_steps.size())
        KillTimer(nullptr, id);
}

// Every camera of the station online and every pane that holds one showing its picture: the
// pictures then show the station at work, however long its devices take to answer.
bool CamerasShown(int* online, int* cameras, int* shown, int* panes) {
    *online = *cameras = *shown = *panes = 0;
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        if (!dev.IsUsed)
            continue;
        ++*cameras;
        *online += dev.Camera.Connected ? 1 : 0;
    }
    for (CDlgPrwPane* pane : LiveApp().m_pPrwPane) {
        if (!pane || pane->HeldDevice() < 0)
            continue;
        ++*panes;
        LONG width = 0, height = 0;
        *shown +=
            pane->IsShowing() && pane->Player() && pane->Player()->GetPictureSize(&width, &height) ? 1 : 0;
    }
    return *online == *cameras && *shown == *panes;
}

// The login dialog pictured, then answered with the demo operator's account.
int ScriptedLogin(CWnd* parent) {
    static bool first = true;
    if (first) {
        first = false;
        g_steps = {
            [] { return GetActiveWindow() && GetDlgItem(GetActiveWindow(), CDlgLogin::IDC_PASSWORD); },
            [] {
                Save("login");
                HWND dialog = GetActiveWindow();
                SetDlgItemText(dialog, CDlgLogin::IDC_USER, "admin");
                SetDlgItemText(dialog, CDlgLogin::IDC_PASSWORD, DbAdminPassword().c_str());
                PostMessage(dialog, WM_COMMAND, IDOK, 0);
                return true;
            },
        };
        g_step = 0;
        SetTimer(nullptr, 0, 100, Tick);
    } else {
        g_steps = {
            [] { return GetActiveWindow() && GetDlgItem(GetActiveWindow(), CDlgLogin::IDC_PASSWORD); },
            [] {
                HWND dialog = GetActiveWindow();
                SetDlgItemText(dialog, CDlgLogin::IDC_USER, "admin");
                SetDlgItemText(dialog, CDlgLogin::IDC_PASSWORD, DbAdminPassword().c_str());
                PostMessage(dialog, WM_COMMAND, IDOK, 0);
                return true;
            },
        };
        g_step = 0;
        SetTimer(nullptr, 0, 100, Tick);
    }
    return static_cast<int>(CDlgLogin(parent).DoModal()) == IDOK ? IDOK : IDCANCEL;
}

int AnswerYes(const char*, UINT flags) {
    return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
}

} // namespace

void SnapshotSplash() {
    if (g_app && !g_app->m_SnapshotFolder.empty())
        Save("splash");
}

void StartMainFrameSnapshots() {
    if (!g_app || g_app->m_SnapshotFolder.empty())
        return;
    static int wait = 0;
    g_steps = {
        [] {
            int online, cameras, shown, panes;
            if (!CamerasShown(&online, &cameras, &shown, &panes) && ++wait <= kCameraWaitTicks)
                return false;
            std::fprintf(stderr,
                         "Tavo-2000: snapshot: %d of %d cameras online, %d of %d panes with a picture\n",
                         online, cameras, shown, panes);
            wait = 0;
            return true;
        },
        [] { return ++wait > 10; }, // the first paint of every window
        [] {
            Save("main");
            // The first menu of the menu bar dropped, as a click on its title drops it.
            CWnd* frame = g_app->m_pMainFrame;
            RECT item{};
            if (::GetMenuItemRect(frame->m_hWnd, ::GetMenu(frame->m_hWnd), 0, &item))
                frame->PostMessage(WM_NCLBUTTONDOWN, HTMENU,
                                   MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2));
            wait = 0;
            return true;
        },
        [] { return ++wait > 4; },
        [] {
            Save("menu");
            ::EndMenu();
            // The playback tab, as its view item opens it.
            g_app->m_pMainFrame->PostMessage(WM_COMMAND, ID_VIEW_PLAYBACK, 0);
            wait = 0;
            return true;
        },
        [] { return ++wait > 10; },
        [] {
            Save("playback");
            // The record backup dialog, as its menu item opens it.
            g_app->m_pMainFrame->PostMessage(WM_COMMAND, ID_RECORD_BACKUP, 0);
            wait = 0;
            return true;
        },
        [] { return ++wait > 10; },
        [] {
            Save("backup");
            CloseRecordBackup();
            wait = 0;
            return true;
        },
        [] { return ++wait > 2; },
        [] {
            g_app->m_pMainFrame->LockByCommand();
            wait = 0;
            return true;
        },
        [] { return ++wait > 3; },
        [] {
            Save("locked");
            // Unlocked again by the operator's login; the close is refused while locked.
            ShellCheckLogin("admin", DbAdminPassword().c_str());
            g_app->ApplyUserRights();
            g_app->m_pMainFrame->PostMessage(WM_CLOSE);
            return true;
        },
    };
    g_step = 0;
    g_ticks = 0;
    SetTimer(nullptr, 0, 100, Tick);
}

void InstallSnapshotScript(CMiraxWinApp* app) {
    g_app = app;
    app->m_Hooks.login = &ScriptedLogin;
    app->m_Hooks.messageBox = &AnswerYes;
}
