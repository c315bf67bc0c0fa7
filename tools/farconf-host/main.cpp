// The least host of the remote configuration library: it logs in to a station with the device SDK,
// fills the login record and calls Farconf_Show, which runs the configuration window until the user
// closes it. The password comes from the environment (FARCONF_PASSWORD) or a prompt, never from the
// command line.
//
//   farconf-host --server ADDRESS [--port N] [--user NAME] [--config-port N] [--language enu]
//                [--headless] [--script FILE]
//
// A script drives the windows for end-to-end runs, one step per timer tick, on the window that is
// active (controls are looked up by id among its visible descendants):
//   page N             click page button N (0..6) of the main window
//   click ID           click a button
//   text ID "TEXT"     set a control's text (the script is UTF-8)
//   select ID N        choose entry N of a drop list
//   row ID N           select row N of a list
//   rowtext ID "TEXT"  select the first row of a list whose first column holds TEXT
//   treecheck ID N     check item N of a tree, counted depth first from 0
//   check ID 0|1       set a check box (its parent hears the click)
//   drag ID X0 Y0 X1 Y1  press the left button in a window at one point, move and release at another
//   box                print the text of the message box shown ("box: ...")
//   snap FILE.png      save the active window as a picture
//   where              print the screen rectangle of each shown window ("window: LEFT TOP RIGHT BOTTOM")
//   close              close the active window as its close button does
//   wait N             let N ticks pass
#include "farconf/farconf_app.h"
#include "farconf/kit/msgboxex.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pulick_fun.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/codepage.h"
#include "sdk/ombra/ombra_sdk.h"
#include "ui/skinscroll.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_steps;
std::size_t g_next = 0;
int g_waiting = 0;

struct Search {
    int id;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (GetDlgCtrlID(hwnd) == search->id && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintShown(HWND hwnd, LPARAM) {
    RECT r{};
    if (IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r))
        std::printf("window: %ld %ld %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top),
                    static_cast<long>(r.right), static_cast<long>(r.bottom));
    return TRUE;
}

BOOL CALLBACK FindTop(HWND hwnd, LPARAM param) {
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The window the user would work in: the active one, or else the enabled top-level window of this
// thread (a modal window disables its owner).
HWND ActiveWindow() {
    HWND active = GetActiveWindow();
    if (active && IsWindowVisible(active) && IsWindowEnabled(active))
        return active;
    HWND top = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindTop, reinterpret_cast<LPARAM>(&top));
    return top;
}

// A skinned scroll frame takes the id and place of the list it wraps: the frame stands for that list.
HWND Unwrapped(HWND control) {
    if (auto* frame = dynamic_cast<CSkinScrollWnd*>(CWnd::FromHandlePermanent(control)))
        return frame->m_hWrapped;
    return control;
}

HWND Control(int id) {
    HWND active = ActiveWindow();
    if (!active)
        return nullptr;
    // The window's own control first: inner windows of a control (the fields of an IP address) may
    // carry the same id.
    HWND own = GetDlgItem(active, id);
    if (own && IsWindowVisible(own))
        return Unwrapped(own);
    Search search{id, nullptr};
    EnumChildWindows(active, FindVisible, reinterpret_cast<LPARAM>(&search));
    return search.found ? Unwrapped(search.found) : nullptr;
}

void Notify(HWND control, int code) {
    PostMessage(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                reinterpret_cast<LPARAM>(control));
}

std::string Quoted(std::istream& in) {
    std::string text;
    in >> std::ws;
    if (in.peek() != '"') {
        in >> text;
        return text;
    }
    in.get();
    std::getline(in, text, '"');
    return text;
}

// The first row of a list whose first column holds `text`; -1 when none does.
int FindRow(HWND list, const std::string& text) {
    const int rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        char buffer[256] = "";
        LVITEM item{};
        item.iSubItem = 0;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessage(list, LVM_GETITEMTEXT, row, reinterpret_cast<LPARAM>(&item));
        if (std::strstr(buffer, text.c_str()))
            return row;
    }
    return -1;
}

// Item `n` of a tree in depth-first order (0 the first top item); null when it has fewer.
HTREEITEM TreeItemAt(HWND tree, int n) {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item && n-- > 0) {
        HTREEITEM next = reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        for (HTREEITEM up = item; !next && up;
             up = reinterpret_cast<HTREEITEM>(
                 SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(up))))
            next = reinterpret_cast<HTREEITEM>(
                SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(up)));
        item = next;
    }
    return item;
}

// One step; false when its window or control is not there yet (tried again on the next tick).
bool RunStep(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int id = 0, value = 0;
    if (verb == "wait") {
        in >> g_waiting;
        return true;
    }
    if (verb == "page") {
        in >> value;
        HWND button = Control(1186 + value);
        if (!button)
            return false;
        Notify(button, BN_CLICKED);
        return true;
    }
    if (verb == "close") {
        HWND active = ActiveWindow();
        if (!active)
            return false;
        PostMessage(active, WM_CLOSE, 0, 0);
        return true;
    }
    if (verb == "box") {
        HWND text = Control(1456);
        if (!text)
            return false;
        char buffer[512] = "";
        GetWindowText(text, buffer, sizeof buffer);
        std::printf("box: %s\n", win32::GbkToUtf8(buffer).c_str());
        return true;
    }
    if (verb == "where") {
        EnumThreadWindows(GetCurrentThreadId(), PrintShown, 0);
        return true;
    }
    if (verb == "snap") {
        std::string file;
        in >> file;
        HWND active = ActiveWindow();
        return active && gui::SaveWindowPng(active, file.c_str());
    }
    in >> id;
    HWND control = Control(id);
    if (!control || !IsWindowEnabled(control))
        return false;
    if (verb == "click") {
        Notify(control, BN_CLICKED);
    } else if (verb == "text") {
        SetWindowText(control, win32::Utf8ToGbk(Quoted(in)).c_str());
    } else if (verb == "select") {
        in >> value;
        SendMessage(control, CB_SETCURSEL, value, 0);
        Notify(control, CBN_SELCHANGE);
    } else if (verb == "check") {
        in >> value;
        SendMessage(control, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
        Notify(control, BN_CLICKED);
    } else if (verb == "drag") {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        in >> x0 >> y0 >> x1 >> y1;
        SendMessage(control, WM_MOUSEMOVE, 0, MAKELPARAM(x0, y0));
        SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
        SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((x0 + x1) / 2, (y0 + y1) / 2));
        SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y1));
        SendMessage(control, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
    } else if (verb == "treecheck") {
        in >> value;
        HTREEITEM item = TreeItemAt(control, value);
        if (!item)
            return false;
        TVITEM state{};
        state.mask = TVIF_STATE;
        state.hItem = item;
        state.stateMask = TVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(3);
        SendMessage(control, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&state));
    } else if (verb == "row" || verb == "rowtext") {
        if (verb == "row")
            in >> value;
        else if ((value = FindRow(control, win32::Utf8ToGbk(Quoted(in)))) < 0)
            return false;
        LVITEM item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(control, LVM_SETITEMSTATE, value, reinterpret_cast<LPARAM>(&item));
        NMITEMACTIVATE click{};
        click.hdr.hwndFrom = control;
        click.hdr.idFrom = static_cast<UINT_PTR>(id);
        click.hdr.code = NM_CLICK;
        click.iItem = value;
        SendMessage(GetParent(control), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&click));
    } else {
        std::fprintf(stderr, "farconf-host: unknown step \"%s\"\n", line.c_str());
    }
    return true;
}

void CALLBACK Robot(HWND, UINT, UINT_PTR, DWORD) {
    if (g_waiting > 0) {
        --g_waiting;
        return;
    }
    if (g_next >= g_steps.size())
        return;
    const std::string step = g_steps[g_next];
    if (RunStep(step)) {
        ++g_next;
        std::printf("step: %s\n", step.c_str());
        std::fflush(stdout);
    }
}

// Tells whoever started this program that the configuration window shows, with its caption: the
// first tick of the window's modal loop finds it.
void CALLBACK Announce(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND window = ActiveWindow();
    if (!window)
        return;
    KillTimer(nullptr, timer);
    char caption[256] = "";
    GetWindowText(window, caption, sizeof caption);
    std::printf("farconf-host: window open: %s\n", win32::GbkToUtf8(caption).c_str());
    std::fflush(stdout);
}

std::string Password() {
    if (const char* env = std::getenv("FARCONF_PASSWORD"))
        return env;
    std::fprintf(stderr, "password: ");
    termios saved{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return password;
}

// Why a login failed, in the window's language (the Chinese texts as the library's own).
std::string LoginFailure(uint32_t error, const std::string& server, int port, bool english) {
    char text[256];
    const std::string where = server + ":" + std::to_string(port);
    switch (error) {
    case OMBRA_PASSWORD_ERROR:
        return english ? "Wrong user name or password." : "使用者名稱或密碼錯誤。";
    case OMBRA_NO_RIGHT:
        return english ? "The user has no right to configure the station remotely."
                       : "此使用者沒有遠端設定的權限。";
    case OMBRA_TOO_MANY_CLIENTS:
        return english ? "The station serves too many clients; try again later."
                       : "伺服器的連線數已滿，請稍後再試。";
    case OMBRA_CONNECT_FAILED:
    case OMBRA_TIMEOUT:
    case OMBRA_SEND_FAILED:
    case OMBRA_RECV_FAILED:
        std::snprintf(text, sizeof text,
                      english ? "Cannot reach the station at %s." : "無法連線到伺服器 %s。", where.c_str());
        return text;
    default:
        std::snprintf(text, sizeof text,
                      english ? "Login to %s failed (error %u)." : "登入伺服器 %s 失敗（錯誤 %u）。",
                      where.c_str(), error);
        return text;
    }
}

// Tells the user why the window does not open: a line on standard error and, where someone can
// answer it (on the display, or the robot of a script), a message box of the library.
void Refuse(const std::string& text, uint32_t error, bool english, bool answered) {
    std::fprintf(stderr, "farconf-host: %s (error %u)\n", text.c_str(), error);
    if (!answered)
        return;
    const HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(farconf::FarconfResourceModule(english));
    farconf::FcMessageBox(win32::Utf8ToGbk(text).c_str());
    AfxSetResourceHandle(before);
}

// The configuration right: a user without it would see every page fail. 0 when the station's
// configuration service answers the device record, else the error to tell.
uint32_t CheckConfigurationRight(const std::string& server, int configPort, const std::string& user,
                                 const std::string& password) {
    CPulickFun probe(server.c_str(), static_cast<DWORD>(configPort), user.c_str(), password.c_str());
    if (!probe.Init())
        return OMBRA_CONNECT_FAILED;
    CfgDeviceRecord device{};
    const int result = probe.GetDevice(&device);
    probe.Fini();
    return result == CFG_OK ? 0 : result == CFG_NO_RIGHT ? OMBRA_NO_RIGHT : OMBRA_DEVICE_REFUSED;
}

int Usage() {
    std::fprintf(stderr, "usage: farconf-host --server ADDRESS [--port N] [--user NAME] [--config-port N]\n"
                         "                    [--language enu] [--headless] [--script FILE]\n"
                         "The password comes from FARCONF_PASSWORD or a prompt.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string server, user = "admin", script;
    int port = 8000, configPort = 65535;
    bool english = false, headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--server" && more)
            server = argv[++i];
        else if (arg == "--port" && more)
            port = std::atoi(argv[++i]);
        else if (arg == "--user" && more)
            user = argv[++i];
        else if (arg == "--config-port" && more)
            configPort = std::atoi(argv[++i]);
        else if (arg == "--language" && more)
            english = std::strcmp(argv[++i], "enu") == 0;
        else if (arg == "--script" && more)
            script = argv[++i];
        else if (arg == "--headless")
            headless = true;
        else
            return Usage();
    }
    if (server.empty() || port <= 0 || port > 65535 || configPort <= 0 || configPort > 65535)
        return Usage();
    if (!script.empty()) {
        std::ifstream file(script);
        if (!file) {
            std::fprintf(stderr, "farconf-host: cannot read %s\n", script.c_str());
            return 2;
        }
        for (std::string line; std::getline(file, line);)
            if (!line.empty() && line[0] != '#')
                g_steps.push_back(line);
    }
    // The terminal's texts are UTF-8; the station and the plug-in take GBK.
    user = win32::Utf8ToGbk(user);
    std::string password = win32::Utf8ToGbk(Password());

    gui::SetDesktopSize(1280, 1024);
    // The configuration window opens beside the station or a browser: the display shows its windows
    // only, not a desktop over the other programs.
    const bool shown = !headless && gui::StartDisplay(gui::DisplayArea::Windows);
    // The display thread ends before main returns, whichever way: it calls into the display
    // library, which the process's exit tears down under it.
    struct DisplayStop {
        ~DisplayStop() { gui::StopDisplay(); }
    } displayStop;
    AfxWinInit();
    std::printf("farconf-host: %s\n", shown ? "shown on the display" : "headless");

    if (!g_steps.empty())
        SetTimer(nullptr, 0, 250, Robot);
    OMBRA_Init();
    OMBRA_DEVICE_INFO device{};
    const int32_t login =
        OMBRA_Login(server.c_str(), static_cast<uint16_t>(port), user.c_str(), password.c_str(), &device);
    if (login < 0) {
        const uint32_t error = OMBRA_GetLastError();
        Refuse(LoginFailure(error, server, port, english), error, english, shown || !g_steps.empty());
        OMBRA_Cleanup();
        return 1;
    }
    if (const uint32_t error = CheckConfigurationRight(server, configPort, user, password)) {
        Refuse(LoginFailure(error, server, configPort, english), error, english, shown || !g_steps.empty());
        OMBRA_Logout(login);
        OMBRA_Cleanup();
        return 1;
    }
    std::printf("farconf-host: logged in\n");
    std::fflush(stdout);

    CfgLoginInfo info;
    std::snprintf(info.szServerIP, sizeof info.szServerIP, "%s", server.c_str());
    std::snprintf(info.szUserName, sizeof info.szUserName, "%s", user.c_str());
    std::snprintf(info.szPassword, sizeof info.szPassword, "%s", password.c_str());
    info.dwPort = static_cast<DWORD>(port);
    info.lUserID = login;
    info.byLanguage = english ? 1 : 0;
    std::fill(password.begin(), password.end(), '\0');
    farconf::SetFarconfPort(static_cast<DWORD>(configPort));
    SetTimer(nullptr, 0, 50, Announce);
    const bool ok = Farconf_Show(&info);
    std::memset(info.szPassword, 0, sizeof info.szPassword);
    std::printf("farconf-host: window closed, %zu of %zu steps run\n", g_next, g_steps.size());
    OMBRA_Logout(login);
    OMBRA_Cleanup();
    return ok && g_next == g_steps.size() ? 0 : 1;
}
