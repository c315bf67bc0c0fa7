// The station's remote configuration server: Farconf clients read and change the configuration in
// the application object over TCP (port 65535 by default). Each connection logs in with the device
// protocol's challenge, is bound to that account and carries one request and its reply. Every
// command needs right 412: an account without it is refused at the login (status 4). Sets write the
// application's records under the configuration lock, save them, push them to the engine and tell the pages.
#pragma once

#include "server/protocol/login_guard.h"

#include "core/lock.h"
#include "core/records.h"
#include "platform/win32/win32.h"
#include "platform/net/server.h"
#include "platform/net/winsock_peer.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

// Refresh messages of the configuration pages and the main window.
enum : UINT {
    WM_CFG_SYSTEM_CHANGED = 3024,
    WM_CFG_DEVICES_CHANGED = 3025,
    WM_CFG_RECORD_CHANGED = 3026,
    WM_CFG_MOTION_CHANGED = 3029,
    WM_CFG_VIDEOLOSS_CHANGED = 3030,
    WM_CFG_TAMPER_CHANGED = 3031,
    WM_CFG_USERS_CHANGED = 3033,
    WM_CFG_ALARMIN_CHANGED = 3036,
    WM_CFG_EXCEPTION_CHANGED = 3037,
    WM_CFG_RELAY_NAME_CHANGED = 3038,
    WM_CFG_NETWORK_CHANGED = 3046,
};

// What a set reaches beyond the application object and the database. The defaults: pages get
// nothing (there is no configuration centre without windows), the main window's message goes to
// the main-window queue, pushes and re-arming go to the engine; running alarms and the DDNS
// updater are left to the host that has them.
class IRemoteCfgHost {
public:
    virtual ~IRemoteCfgHost() = default;
    virtual void PostPageMessage(UINT message, DWORD wParam);
    virtual void PostMainMessage(UINT message, DWORD wParam);
    // The engine's channel configuration push: kind 0 view, 1 motion, 3 tamper, 4 compression,
    // 5 PTZ serial block.
    virtual void PushChanConfig(int slot, LONG kind, const void* block, DWORD size);
    virtual void LoadSerialPtz(int slot, const PTZSerialCfg& ptz);
    virtual void ArmAlarmIn(int input);
    // Ends a running alarm: key = kind * 100000 + index * 100.
    virtual void EndAlarm(LONG key);
    virtual void SetDdns(const DdnsConfig& ddns);
    virtual void AddLog(const SysLogRecord& record);
};

// Who a request comes from: the account the connection logged in to, the socket's peer and the
// MAC address the client gave in its login (all zero: none).
struct CfgCaller {
    std::string userName;
    LONG accountId = -1;
    DWORD peer = 0; // network byte order
    BYTE mac[6] = {};
};

class CRemoteCfgServer {
public:
    explicit CRemoteCfgServer(IRemoteCfgHost* host = nullptr);
    ~CRemoteCfgServer();
    CRemoteCfgServer(const CRemoteCfgServer&) = delete;
    CRemoteCfgServer& operator=(const CRemoteCfgServer&) = delete;

    // The server's channel count: CFG_GET_CAMERA answers indexes below it.
    void SetChannelCount(int count) { m_channelCount = count; }
    // Dotted address the listener binds (empty: every local address); before Start.
    void SetListenAddress(const char* address) { m_listenAddress = address ? address : ""; }
    [[nodiscard]] BOOL Start(int port);
    BOOL Stop();
    int Port() const { return m_port.load(); }
    // Connections being served, those shut down to make room and not yet ended among them.
    int Connections() const { return m_server.Connections(); }
    // The login policy (default: the process's remote one, shared with the device protocol and the
    // web pages).
    void SetLoginGuard(netproto::LoginGuard* guard) { m_loginGuard = guard; }

    // One request as received; writes the reply and its length (none for CFG_CAM_RESERVED, whose
    // reply length stays 0). `reply` holds at least kMaxReply bytes.
    void OnRemoteCfgRequest(const CfgCaller& caller, const BYTE* request, int length, BYTE* reply,
                            int* replyLength);
    // Serves one accepted connection on the calling thread: login, one request, its reply.
    void ServeConnection(SOCKET s, const sockaddr_in& peer);

    // Each has one deadline as a whole, however the client paces its bytes: the login exchange
    // (request, challenge, digests, status) and the request with its reply.
    static constexpr int kLoginDeadlineMs = 10000;
    static constexpr int kRequestDeadlineMs = 15000;
    void SetDeadlines(int loginMs, int requestMs) {
        m_loginDeadlineMs = loginMs;
        m_requestDeadlineMs = requestMs;
    }

    // The first byte of the login is due within this.
    static constexpr int kFirstByteMs = 2000;

    // When the port is full, a new connection takes the place of the oldest one that has not sent a
    // request yet (logged in or not); a quarter is kept for addresses that logged in before.
    static constexpr int kMaxConnections = 64;
    static constexpr int kReservedConnections = kMaxConnections / 4;
    // Connections of one address at once, a sixteenth of the port as on the device port: idle
    // connections from a few hosts leave room for an address never seen before without taking
    // anyone's place.
    static constexpr int kMaxConnectionsPerPeer = kMaxConnections / 16;

private:
    [[nodiscard]] bool Login(SOCKET s, DWORD peer, CfgCaller& caller);

    IRemoteCfgHost* m_host;
    IRemoteCfgHost m_defaultHost;
    int m_channelCount = 64;
    std::string m_listenAddress;
    std::atomic<int> m_port{65535};
    std::atomic<int> m_loginDeadlineMs{kLoginDeadlineMs};
    std::atomic<int> m_requestDeadlineMs{kRequestDeadlineMs};
    std::atomic<netproto::LoginGuard*> m_loginGuard{&netproto::RemoteLoginGuard()};
    net::Server m_server;
};
