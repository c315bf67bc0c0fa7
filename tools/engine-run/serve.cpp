/*
 * Runs a live server, a configuration server and an alarm centre inside the engine process, held
 * in file-level objects together with the user accounts and the stream taps. ServePrepare comes
 * before devices are added. ServeStart then sizes the live buffers, loads the accounts, starts the
 * live server and attaches the rest around it. ServeStop undoes this, with the taps first and the
 * accounts last.
 */
#include "serve.h"

#include "alarms.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "server/net_alarm_upload.h"
#include "server/net_buffer.h"
#include "server/net_server.h"
#include "config/system/user_manager.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A preview port that writes what the engine hands it to a file.
class StreamTap : public IStreamSink {
public:
    explicit StreamTap(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (file_)
            std::setvbuf(file_, nullptr, _IONBF, 0); // readers compare while the engine runs
    }
    ~StreamTap() override {
        if (file_)
            std::fclose(file_);
    }
    // Appends the bytes in arrival order under the lock, with no mark between pieces. When the
    // file could not be opened the data is dropped and the answer is still TRUE.
    BOOL InputData(const BYTE* data, DWORD length, DWORD) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (file_)
            std::fwrite(data, 1, length, file_);
        return TRUE;
    }
    BOOL Capture(const char*, BOOL) override { return FALSE; }
    void Flush() {
        std::lock_guard<std::mutex> guard(lock_);
        if (file_)
            std::fflush(file_);
    }

private:
    std::mutex lock_;
    FILE* file_;
};

struct Tap {
    LONG row;
    // Stays -1 until the engine has given a port; ServeStop passes over negative values.
    LONG port;
    // The engine is handed the raw pointer, so the sink lives on the heap: its address stays the
    // same when g_taps grows and moves its entries.
    std::unique_ptr<StreamTap> tap;
};

std::unique_ptr<CUserManager> g_users;
std::unique_ptr<CNetServer> g_server;
std::unique_ptr<CRemoteCfgServer> g_configServer;
std::unique_ptr<CNetAlarmCentre> g_alarmCentre;
std::vector<Tap> g_taps;

} // namespace

void ServePrepare() {
    GetNetLiveBufferMag();
}

bool ServeStart(const std::string& where, const std::string& tap, int configPort, int httpPort) {
    std::string address;
    std::string port = where;
    // The last colon splits the text: "host:8000" gives address "host" and port "8000". With no
    // colon the whole text is the port and the address stays empty.
    const auto colon = where.rfind(':');
    if (colon != std::string::npos) {
        address = where.substr(0, colon);
        port = where.substr(colon + 1);
    }
    // Text that does not begin with a number becomes 0, which the range check turns away.
    const int portNumber = std::atoi(port.c_str());
    if (portNumber < 1 || portNumber > 65535) {
        std::fprintf(stderr, "engine-run: --serve needs [address:]port\n");
        return false;
    }
    // Channels of the devices loaded from the database (added devices have theirs already).
    LONG classes[NET_CHANNELS] = {};
    // 0 marks an unused slot, 1 an ordinary device, 2 a large-buffer model. Channels past
    // MAX_DEV_SLOTS keep 0.
    for (int s = 0; s < NET_CHANNELS && s < MAX_DEV_SLOTS; ++s)
        classes[s] = theApp.m_Dev[s].IsUsed ? (theApp.m_Dev[s].IsLargeBufferModel ? 2 : 1) : 0;
    GetNetLiveBufferMag()->InitChannels(classes);

    g_users = std::make_unique<CUserManager>();
    std::vector<NvrUserRecord> users;
    g_NvrDatabase.GetNVRUserInfo(users);
    g_users->SetStore(
        [](const std::vector<NvrUserRecord>& u) { return g_NvrDatabase.SetNVRUserInfo(u) == 1; });
    g_users->SetUserList(users);

    g_server = std::make_unique<CNetServer>();
    g_server->SetListenAddress(address.c_str());
    g_server->SetChannelCount(64);
    g_server->SetMaxConnections(static_cast<int>(theApp.m_NetParam.MaxConnect));
    // After a failure here the accounts and the server object are still held, until ServeStop
    // releases them.
    if (!g_server->Start(portNumber)) {
        std::fprintf(stderr, "engine-run: the server did not start\n");
        return false;
    }
    // The network record tells configuration clients the port this server listens on, and the web
    // server's port when one serves the pages beside it.
    NetRecord net = theApp.m_NetParam;
    // Only the copy is edited, so the comparison below still sees the old ports, and an unchanged
    // record is not set again. A refused record is reported and the start goes on.
    net.ClientPort = static_cast<DWORD>(portNumber);
    if (httpPort > 0)
        net.HttpPort = static_cast<DWORD>(httpPort);
    const bool changed =
        net.ClientPort != theApp.m_NetParam.ClientPort || net.HttpPort != theApp.m_NetParam.HttpPort;
    if (changed && ConfigOwner().SetNetParam(net) != ConfigStatus::Ok)
        std::fprintf(stderr,
                     "engine-run: the network record does not take the client port %d and web port %d\n",
                     portNumber, httpPort);
    // The alarm centre of the network record, fed with every alarm event of the engine; its
    // alarm-channel clients are those of this server.
    g_alarmCentre = std::make_unique<CNetAlarmCentre>();
    g_alarmCentre->StartCentre(theApp.m_NetParam.AlarmIP, theApp.m_NetParam.AlarmPort);
    // Only a plain pointer is passed; g_alarmCentre keeps ownership, so ServeStop must withdraw it
    // before the centre is destroyed.
    AlarmsUseCentre(g_alarmCentre.get());
    g_configServer = std::make_unique<CRemoteCfgServer>();
    g_configServer->SetListenAddress(address.c_str());
    g_configServer->SetChannelCount(64);
    if (!g_configServer->Start(configPort)) // another run may hold the port: the rest serves on
        std::fprintf(stderr, "engine-run: the configuration server did not start on port %d\n", configPort);
    if (!tap.empty()) {
        for (LONG s = 0; s < NET_CHANNELS; ++s) {
            const LONG row = theApp.m_Dev[s].Camera.MainConnRow;
            // Channels without a device or a main connection row get no files. The loop runs once,
            // so a camera added later is not tapped.
            if (!theApp.m_Dev[s].IsUsed || row < 0)
                continue;
            theApp.m_sys.SysConnectSubStream(row);
            for (int sub = 0; sub < 2; ++sub) {
                const std::string path =
                    tap + "/ch" + std::to_string(s + 1) + (sub ? "-sub.bin" : "-main.bin");
                Tap t{row, -1, std::make_unique<StreamTap>(path)};
                t.port = theApp.m_sys.SysAddPreviewPort(row, t.tap.get(), sub);
                g_taps.push_back(std::move(t));
            }
        }
    }
    std::printf("engine-run: serving on %s:%d with %zu accounts, configuration on port %d\n",
                address.empty() ? "*" : address.c_str(), portNumber, users.size(), configPort);
    std::fflush(stdout);
    return true;
}

// The null checks let this run after a ServeStart that returned early.
void ServeStop() {
    // Ports are removed before the taps are destroyed, because the engine holds raw pointers to
    // them; clearing the list then closes the files.
    for (Tap& t : g_taps)
        if (t.port >= 0)
            theApp.m_sys.SysRemovePreviewPort(t.row, t.port);
    g_taps.clear();
    if (g_configServer)
        g_configServer->Stop();
    g_configServer.reset();
    if (g_server)
        g_server->Stop();
    g_server.reset();
    AlarmsUseCentre(nullptr);
    if (g_alarmCentre)
        g_alarmCentre->StopCentre();
    g_alarmCentre.reset();
    g_users.reset();
}
