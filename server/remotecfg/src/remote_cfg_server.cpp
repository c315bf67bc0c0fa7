// Listener, connections and login of the remote configuration server.
#include "server/remotecfg/remote_cfg_server.h"

#include "engine/app_object.h"
#include "farconf/wire/cfg_link.h"
#include "farconf/wire/cfg_records.h"
#include "server/protocol/digest.h"
#include "server/protocol/net_protocol.h"
#include "config/system/user_manager.h"
#include "platform/net/socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace netproto;

// ---- default host ----

void IRemoteCfgHost::PostPageMessage(UINT, DWORD) {}

void IRemoteCfgHost::PostMainMessage(UINT message, DWORD wParam) {
    theApp.m_sys.m_MainWndMsgQueue.PostMsg(message, wParam, 0);
}

void IRemoteCfgHost::PushChanConfig(int slot, LONG kind, const void* block, DWORD size) {
    theApp.m_sys.SysSetChanConfig({slot, 0, kind, block, size});
}

void IRemoteCfgHost::LoadSerialPtz(int, const PTZSerialCfg&) {}

void IRemoteCfgHost::ArmAlarmIn(int input) {
    theApp.m_sys.SysArmAlarmIn(input, -1);
}

void IRemoteCfgHost::EndAlarm(LONG) {}

void IRemoteCfgHost::SetDdns(const DdnsConfig&) {}

void IRemoteCfgHost::AddLog(const SysLogRecord& record) {
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}

// ---- server ----

CRemoteCfgServer::CRemoteCfgServer(IRemoteCfgHost* host) : m_host(host ? host : &m_defaultHost) {}

CRemoteCfgServer::~CRemoteCfgServer() {
    Stop();
    // Connection threads that outlived Stop's wait still use this object.
    m_server.Join();
}

BOOL CRemoteCfgServer::Start(int port) {
    if (m_server.Running())
        return FALSE;
    const ULONG address = m_listenAddress.empty() ? htonl(INADDR_ANY) : inet_addr(m_listenAddress.c_str());
    net::Server::Options options;
    options.maxConnections = kMaxConnections;
    options.makeRoom = true;
    options.perPeer = kMaxConnectionsPerPeer;
    options.reserved = kReservedConnections;
    options.trusted = [this](const net::Endpoint& peer) {
        return m_loginGuard.load()->KnownPeer(peer.address);
    };
    // Set before the first request can come: the network set checks ports against it.
    const int before = m_port.exchange(port);
    const net::Status started = m_server.Start(net::Endpoint{address, htons(static_cast<USHORT>(port))},
                                               options, [this](int fd, const net::Endpoint& peer) {
                                                   ServeConnection(SOCKET(fd), net::ToSockaddr(peer));
                                                   return true;
                                               });
    if (started != net::Status::Ok) {
        m_port = before;
        return FALSE;
    }
    return TRUE;
}

BOOL CRemoteCfgServer::Stop() {
    if (!m_server.Running())
        return TRUE;
    if (!m_server.Stop(30000))
        OutputDebugString("CRemoteCfgServer::Stop: connection threads still running");
    return TRUE;
}

namespace {

// A deadline `ms` from now.
cfglink::Deadline In(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

// The device protocol's challenge login, framed: the client's login request, the challenge, the
// digests, the status. Credentials are checked by the user manager as for any remote login, with
// the socket's peer for the address binding.
bool CRemoteCfgServer::Login(SOCKET s, DWORD peer, CfgCaller& caller) {
    const cfglink::Deadline deadline = In(m_loginDeadlineMs.load());
    BYTE bytes[kLoginRequestSize];
    NetRequest first;
    // A client sends its login at once: the first byte is due soon.
    if (net::WaitReadable(int(s), net::Total(std::min(kFirstByteMs, m_loginDeadlineMs.load()))) !=
        net::Status::Ok)
        return false;
    const int got = cfglink::RecvFrame(s, bytes, sizeof bytes, deadline);
    if (got != static_cast<int>(kLoginRequestSize) ||
        ParseRequest(bytes, sizeof bytes, first) != RequestCheck::Ok || first.Command() != cmd::Login)
        return false;
    const NetLoginRequest hello = DecodeLoginRequest(first);
    netproto::LoginGuard& guard = *m_loginGuard.load();
    const std::string challenge = guard.Challenge();
    if (!hello.markerOk)
        return false;
    if (challenge.empty()) { // no random source: no login
        const auto answer = EncodeShortAnswer(status::LoginExchangeFailed);
        (void)cfglink::SendFrame(s, answer.data(), answer.size(), deadline); // the login fails either way
        return false;
    }
    const auto message = EncodeChallengeMessage(challenge);
    if (!cfglink::SendFrame(s, message.data(), message.size(), deadline))
        return false;
    NetRequest second;
    if (cfglink::RecvFrame(s, second.bytes.data(), kLoginRequestSize, deadline) !=
        static_cast<int>(kLoginRequestSize))
        return false;
    const NetLoginRequest digests = DecodeLoginRequest(second);
    CUserManager* users = GetUserManager();
    const bool hasMac =
        hello.mac[0] | hello.mac[1] | hello.mac[2] | hello.mac[3] | hello.mac[4] | hello.mac[5];
    NvrUserRecord account;
    DWORD status =
        !users ? status::ChallengeRefused
               : users->CheckRemoteLogin(
                     guard, peer, hasMac ? hello.mac : nullptr,
                     [&](const std::string& name) { return ChallengeUserMatches(digests, challenge, name); },
                     [&](const std::string& password) {
                         return ChallengePasswordMatches(digests, challenge, password);
                     },
                     &account, false); // a wait would tell a backed-off name from an unknown one
    // Every command needs the configuration right: an account without it is told so now and holds
    // no place waiting for a request it could not make.
    if (status == status::Ok && !users->CheckUserRightByID(account.UserID, RT_OTHER, RF_CONFIGURE))
        status = status::NoRight;
    if (status == status::Ok) {
        caller.userName.assign(account.cUserName, strnlen(account.cUserName, sizeof account.cUserName));
        caller.accountId = account.UserID;
        caller.peer = peer;
        if (hasMac)
            std::memcpy(caller.mac, hello.mac, sizeof caller.mac);
    }
    const auto answer = EncodeShortAnswer(status);
    return cfglink::SendFrame(s, answer.data(), answer.size(), deadline) && status == status::Ok;
}

// The connection may make room for a new one until its request has come whole: a login that asks
// nothing holds no place another client's login needs. Logged in, it is the last of its address's
// waiting connections to give way.
void CRemoteCfgServer::ServeConnection(SOCKET s, const sockaddr_in& peer) {
    CfgCaller caller;
    if (!Login(s, peer.sin_addr.s_addr, caller))
        return;
    m_server.SetIdle(int(s), true);
    const cfglink::Deadline deadline = In(m_requestDeadlineMs.load());
    std::vector<BYTE> request(cfglink::kMaxRequest);
    const int length = cfglink::RecvFrame(s, request.data(), cfglink::kMaxRequest, deadline);
    if (length < 0)
        return;
    m_server.SetIdle(int(s), false);
    std::vector<BYTE> reply(cfglink::kMaxReply);
    int replyLength = 0;
    OnRemoteCfgRequest(caller, request.data(), length, reply.data(), &replyLength);
    // The reply has a deadline of its own (the work on the request may take a while); a reply not
    // taken by then ends the connection as well.
    if (replyLength > 0)
        (void)cfglink::SendFrame(s, reply.data(), static_cast<std::size_t>(replyLength),
                                 In(m_requestDeadlineMs.load()));
}
