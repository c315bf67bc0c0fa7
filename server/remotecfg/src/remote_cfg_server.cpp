// Listener, connections and login of the remote configuration server.
#include "server/remotecfg/remote_cfg_server.h"

#include "engine/app_object.h"
#include "farconf/wire/cfg_link.h"
#include "farconf/wire/cfg_records.h"
#include "server/protocol/digest.h"
#include "server/protocol/net_protocol.h"
#include "config/system/user_manager.h"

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
    const net::Status started = m_server.Start(net::Endpoint{address, htons(static_cast<USHORT>(port))},
                                               options, [this](int fd, const net::Endpoint& peer) {
                                                   ServeConnection(SOCKET(fd), net::ToSockaddr(peer));
                                                   return true;
                                               });
    if (started != net::Status::Ok)
        return FALSE;
    m_port = port;
    return TRUE;
}

BOOL CRemoteCfgServer::Stop() {
    if (!m_server.Running())
        return TRUE;
    if (!m_server.Stop(30000))
        OutputDebugString("CRemoteCfgServer::Stop: connection threads still running");
    return TRUE;
}

// The device protocol's challenge login, framed: the client's login request, the challenge, the
// digests, the status. Credentials are checked by the user manager as for any remote login, with
// the socket's peer for the address binding.
bool CRemoteCfgServer::Login(SOCKET s, DWORD peer, CfgCaller& caller) {
    BYTE bytes[kLoginRequestSize];
    NetRequest first;
    const int got = cfglink::RecvFrame(s, bytes, sizeof bytes, sizeof bytes, cfglink::kReplyTimeoutMs);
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
        cfglink::SendFrame(s, answer.data(), answer.size());
        return false;
    }
    const auto message = EncodeChallengeMessage(challenge);
    if (!cfglink::SendFrame(s, message.data(), message.size()))
        return false;
    NetRequest second;
    if (cfglink::RecvFrame(s, second.bytes.data(), kLoginRequestSize, kLoginRequestSize,
                           cfglink::kReplyTimeoutMs) != static_cast<int>(kLoginRequestSize))
        return false;
    const NetLoginRequest digests = DecodeLoginRequest(second);
    DWORD status = status::ChallengeRefused;
    std::string tried;
    if (guard.BackedOff(peer, "")) {
        status = status::LoginBackedOff;
    } else {
        CUserManager* users = GetUserManager();
        std::vector<NvrUserRecord> list;
        if (users)
            users->GetUserList(list);
        for (const NvrUserRecord& u : list) {
            const std::string name(u.cUserName, strnlen(u.cUserName, sizeof u.cUserName));
            const std::string password(u.cPassword, strnlen(u.cPassword, sizeof u.cPassword));
            if (name.empty() || !ChallengeCredentialsMatch(digests, challenge, name, password))
                continue;
            int type = 0;
            const bool hasMac =
                hello.mac[0] | hello.mac[1] | hello.mac[2] | hello.mac[3] | hello.mac[4] | hello.mac[5];
            const int result = users->CheckLogin(name.c_str(), password.c_str(), &type, ntohl(peer),
                                                 hasMac ? hello.mac : nullptr);
            tried = name;
            if (result >= 0) {
                caller.userName = name;
                caller.accountId = result;
                caller.peer = peer;
                status = status::Ok;
            } else {
                status = result == LOGIN_IP_MISMATCH    ? status::BoundToOtherIp
                         : result == LOGIN_MAC_MISMATCH ? status::BoundToOtherMac
                                                        : status::ChallengeRefused;
            }
            break;
        }
        if (status == status::Ok)
            guard.Succeeded(peer);
        else
            guard.Failed(peer, tried);
    }
    const auto answer = EncodeShortAnswer(status);
    return cfglink::SendFrame(s, answer.data(), answer.size()) && status == status::Ok;
}

void CRemoteCfgServer::ServeConnection(SOCKET s, const sockaddr_in& peer) {
    CfgCaller caller;
    if (!Login(s, peer.sin_addr.s_addr, caller))
        return;
    std::vector<BYTE> request(cfglink::kMaxRequest);
    const int length =
        cfglink::RecvFrame(s, request.data(), request.size(), cfglink::kMaxRequest, cfglink::kReplyTimeoutMs);
    if (length < 0)
        return;
    std::vector<BYTE> reply(cfglink::kMaxReply);
    int replyLength = 0;
    OnRemoteCfgRequest(caller, request.data(), length, reply.data(), &replyLength);
    if (replyLength > 0)
        cfglink::SendFrame(s, reply.data(), static_cast<std::size_t>(replyLength));
}
