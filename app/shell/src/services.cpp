#include "app/shell/services.h"

#include "app/shell/shell_app.h"
#include "config/system/cfg_center.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "engine/startup.h"
#include "liveview/page/primview.h"
#include "netsvc/Http/user_login.h"
#include "netsvc/Http/webs.h"
#include "netsvc/alarm_services/alarm_services.h"
#include "panturo/panturo.h"
#include "platform/gui/commctrl.h"
#include "platform/win32/codepage.h"
#include "server/net_alarm_upload.h"
#include "server/net_server.h"
#include "server/remotecfg/remote_cfg_server.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// These objects live to the end of the process and are never destroyed: the engine's threads may
// still hold them, and their stops wait on kernel objects that the exit has already taken down.
// StopShellServices and the engine's stop end their threads.
CNetAlarmServices& NetServices() {
    static CNetAlarmServices* services = new CNetAlarmServices;
    return *services;
}

CNetAlarmCentre& AlarmCentre() {
    static CNetAlarmCentre* centre = new CNetAlarmCentre;
    return *centre;
}

void WebListening(int port) {
    std::fprintf(stderr, "Tavo-2000: web pages at http://127.0.0.1:%d/\n", port);
}

// The ports of the station's other servers: the client port, the remote configuration port and the
// IP server's two. They start after the web server, which therefore keeps off them.
std::vector<int> OtherServerPorts() {
    const CSysCore& core = theApp.m_sys;
    return {static_cast<int>(ConfigOwner().NetParam().ClientPort), RemoteConfigPort(),
            static_cast<int>(core.m_IpsoloPorts[0]), static_cast<int>(core.m_IpsoloPorts[1])};
}

class CShellRemoteCfgHost : public IRemoteCfgHost {
public:
    std::atomic<HWND> mainFrame{nullptr};

    // Posted, never sent: the server's threads do not wait on the UI thread.
    void PostPageMessage(UINT message, DWORD wParam) override {
        if (const HWND frame = mainFrame.load())
            ::PostMessage(frame, WM_SHELL_REMOTE_CFG, wParam, static_cast<LPARAM>(message));
    }
    void LoadSerialPtz(int slot, const PTZSerialCfg& ptz) override {
        PTZChanParam p{};
        p.enabled = ptz.IsUsed;
        p.channel = slot;
        p.address = ptz.Address;
        p.protocol = ptz.Type;
        p.baudIndex = ptz.Baudrate;
        p.parityIndex = ptz.Parity;
        p.dataBitsIndex = ptz.Databits;
        p.stopBitsIndex = ptz.Stopbits;
        p.flowIndex = ptz.Flowctrl;
        LoadSinglePTZParam(&p);
    }
    void EndAlarm(LONG key) override { theApp.m_sys.m_AlarmFilter.AlarmEnd(static_cast<DWORD>(key)); }
    // The DDNS updater takes the new record: restarted when it is enabled, stopped when not.
    void SetDdns(const DdnsConfig& ddns) override {
        CSysCore& core = theApp.m_sys;
        core.SysSetDDNSConfig(ddns);
        core.SysStopDDNS();
        if (ddns.dnsEnable)
            core.SysStartDDNS();
    }
};

CShellRemoteCfgHost& Host() {
    static CShellRemoteCfgHost host;
    return host;
}

BOOL CALLBACK PostToDialog(HWND window, LPARAM packed) {
    char name[16]{};
    GetClassName(window, name, sizeof name);
    if (std::strcmp(name, WC_DIALOG) == 0) {
        const auto* m = reinterpret_cast<const std::pair<UINT, WPARAM>*>(packed);
        ::PostMessage(window, m->first, m->second, 0);
    }
    return TRUE;
}

// A server waiting to be started again, by its thread timer (UI thread only).
struct PendingStart {
    std::string name;
    int port;
    std::function<bool()> start;
};
std::map<UINT_PTR, PendingStart>& PendingStarts() {
    static std::map<UINT_PTR, PendingStart> pending;
    return pending;
}

void CALLBACK RetryStart(HWND, UINT, UINT_PTR timer, DWORD) {
    auto& pending = PendingStarts();
    const auto it = pending.find(timer);
    if (it == pending.end()) {
        KillTimer(nullptr, timer);
        return;
    }
    if (!it->second.start())
        return; // the next tick tries again
    EngineLog().Printf("%s listens on port %d", it->second.name.c_str(), it->second.port);
    KillTimer(nullptr, timer);
    pending.erase(it);
}

// Starts a server now; one that cannot listen is logged and tried again every `retryMs`. False
// when it did not start now.
bool StartOrRetry(const char* name, int port, std::function<bool()> start, UINT retryMs) {
    if (start())
        return true;
    EngineLog().Printf("%s did not start on port %d; trying again every %u ms", name, port, retryMs);
    const UINT_PTR timer = SetTimer(nullptr, 0, retryMs, &RetryStart);
    if (timer == 0)
        EngineLog().Printf("%s will not be tried again: no timer", name);
    else
        PendingStarts()[timer] = PendingStart{name, port, std::move(start)};
    return false;
}

} // namespace

void StartRemoteServers(CNetServer& access, int clientPort, CRemoteCfgServer& config, int configPort,
                        std::function<void(ListeningServer, int)> notListening, UINT retryMs) {
    if (!StartOrRetry(
            "remote access server", clientPort,
            [&access, clientPort] { return access.Start(clientPort, 80) != FALSE; }, retryMs))
        notListening(ListeningServer::RemoteAccess, clientPort);
    // Logged only: parallel stations on one computer share the fixed configuration port.
    (void)StartOrRetry(
        "remote configuration server", configPort,
        [&config, configPort] { return config.Start(configPort) != FALSE; }, retryMs);
}

void StopRemoteServerRetries() {
    for (const auto& [timer, pending] : PendingStarts())
        KillTimer(nullptr, timer);
    PendingStarts().clear();
}

void InstallShellServices(CUserManager& users, IAlarmServices* emap) {
    CSysCore& core = theApp.m_sys;
    CNetAlarmServices& services = NetServices();
    services.SetEmap(emap);
    // Tests shorten the mail sender's ticker second (a mail leaves 600 ticks after its notice).
    if (const char* tick = std::getenv("TAVO_MAIL_TICK_MS"); tick && std::atoi(tick) > 0)
        services.Mail().tickMilliseconds = static_cast<unsigned>(std::atoi(tick));
    services.SetAlarmCentre(&AlarmCentre());
    if (!services.Start(core.SysGetMailPictureFolder()))
        std::fprintf(stderr, "Tavo-2000: the alarm mail sender did not start\n");
    core.SysSetAlarmServices(&services);
    core.SysSetDdnsService(&services);
    static webs::UserManagerLogin login(users);
    webs::Settings settings;
    settings.login = &login;
    settings.listening = &WebListening;
    settings.otherPorts = &OtherServerPorts;
    webs::SetSettings(settings);
    core.SysSetWebServer(&webs::WebServerMain);
}

void StopShellServices() {
    NetServices().Stop();
    NetServices().StopSms();
    AlarmCentre().StopCentre();
}

IRemoteCfgHost& ShellRemoteCfgHost(HWND mainFrame) {
    Host().mainFrame = mainFrame;
    return Host();
}

void ShellApplyRemoteChange(WPARAM index, LPARAM message) {
    const UINT page = static_cast<UINT>(message);
    // A new camera name shows in the live view's camera tree (and its panes) at once.
    if (page == WM_CFG_DEVICES_CHANGED && theWinApp.m_pPrimFrm && index < MAX_DEV_SLOTS) {
        CDlgPrimView& live = theWinApp.m_pPrimFrm->Page();
        if (live.GetSafeHwnd()) {
            live.SendMessage(WM_PAGE_CAMERA_RENAMED, index, 0);
            if (CTreeNode* row = live.CameraTree().FindCamera(static_cast<int>(index), 0))
                std::fprintf(
                    stderr, "Tavo-2000: camera tree: camera %d renamed remotely, its row reads \"%s\"\n",
                    static_cast<int>(index) + 1,
                    win32::GbkToUtf8(static_cast<const char*>(row->m_lpNodeInfo->GetItemText())).c_str());
        }
    }
    // The configuration centre's pages refresh while it exists.
    if (theWinApp.m_pSetupFrm && theWinApp.m_pSetupFrm->GetSafeHwnd()) {
        std::pair<UINT, WPARAM> m{page, index};
        EnumChildWindows(theWinApp.m_pSetupFrm->GetSafeHwnd(), &PostToDialog, reinterpret_cast<LPARAM>(&m));
    }
}

BOOL ShellShutdownComputer() {
    // The shutdown privilege of the process token, then a forced restart.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return FALSE;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const BOOL adjusted = LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
                          AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
    if (!adjusted)
        return FALSE;
    if (ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0))
        return TRUE;
    // The refusal reaches the operator: the restart he expects did not happen.
    const DWORD error = GetLastError();
    char reason[64];
    std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
    EngineLog().Printf("the computer's restart was refused (%s)", reason);
    CString text;
    text.Format(CMiraxWinApp::LoadStr(36120), reason);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
    return FALSE;
}
