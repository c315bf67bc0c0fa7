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

CRemoteCfgServer::CRemoteCfgServer(IRemoteCfgHost* host) : m_host(host ? host : &m_defaultHost) {
    m_threadsDone = CreateEvent(nullptr, TRUE, TRUE, nullptr);
}

CRemoteCfgServer::~CRemoteCfgServer() {
    Stop();
    // Connection threads that outlived Stop's wait still use this object.
    WaitForSingleObject(m_threadsDone, INFINITE);
    CloseHandle(m_threadsDone);
}

void CRemoteCfgServer::ThreadStarted() {
    AutoLock lock(m_connLock.get());
    if (m_threads++ == 0)
        ResetEvent(m_threadsDone);
}

void CRemoteCfgServer::ThreadEnded() {
    HANDLE done = m_threadsDone;
    bool last;
    {
        AutoLock lock(m_connLock.get());
        last = --m_threads == 0;
    }
    if (last)
        SetEvent(done);
}

BOOL CRemoteCfgServer::Start(int port) {
    if (m_running)
        return FALSE;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return FALSE;
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr =
        m_listenAddress.empty() ? htonl(INADDR_ANY) : inet_addr(m_listenAddress.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        closesocket(listener);
        return FALSE;
    }
    m_port = port;
    m_listenSocket = listener;
    m_running = true;
    ThreadStarted();
    HANDLE thread = CreateThread(nullptr, 0, ListenThread, this, 0, nullptr);
    if (!thread) {
        m_running = false;
        closesocket(listener);
        m_listenSocket = INVALID_SOCKET;
        ThreadEnded();
        return FALSE;
    }
    CloseHandle(thread);
    return TRUE;
}

BOOL CRemoteCfgServer::Stop() {
    if (!m_running.exchange(false))
        return TRUE;
    {
        AutoLock lock(m_connLock.get());
        if (m_listenSocket != INVALID_SOCKET)
            shutdown(m_listenSocket, SD_BOTH);
        for (SOCKET s : m_open)
            shutdown(s, SD_BOTH);
    }
    if (WaitForSingleObject(m_threadsDone, 30000) != WAIT_OBJECT_0)
        OutputDebugString("CRemoteCfgServer::Stop: connection threads still running");
    return TRUE;
}

namespace {
struct ConnRecord {
    CRemoteCfgServer* server;
    SOCKET socket;
    sockaddr_in peer;
};
} // namespace

DWORD WINAPI CRemoteCfgServer::ListenThread(LPVOID parameter) {
    CRemoteCfgServer* self = static_cast<CRemoteCfgServer*>(parameter);
    const SOCKET listener = self->m_listenSocket;
    while (self->m_running) {
        fd_set set;
        set.fd_count = 1;
        set.fd_array[0] = listener;
        timeval tv{0, 200000};
        if (select(0, &set, nullptr, nullptr, &tv) != 1)
            continue;
        sockaddr_in peer{};
        int size = sizeof peer;
        SOCKET s = accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
        if (s == INVALID_SOCKET)
            continue;
        bool admitted;
        {
            AutoLock lock(self->m_connLock.get());
            admitted = self->m_running && static_cast<int>(self->m_open.size()) < kMaxConnections;
            if (admitted)
                self->m_open.insert(s);
        }
        if (!admitted) {
            closesocket(s);
            continue;
        }
        self->ThreadStarted();
        auto* record = new (std::nothrow) ConnRecord{self, s, peer};
        HANDLE thread =
            record ? CreateThread(nullptr, 256 * 1024, ConnectionThread, record, 0, nullptr) : nullptr;
        if (thread) {
            CloseHandle(thread);
            continue;
        }
        delete record;
        {
            AutoLock lock(self->m_connLock.get());
            self->m_open.erase(s);
        }
        closesocket(s);
        self->ThreadEnded();
    }
    {
        AutoLock lock(self->m_connLock.get());
        self->m_listenSocket = INVALID_SOCKET;
        closesocket(listener);
    }
    self->ThreadEnded();
    return 0;
}

DWORD WINAPI CRemoteCfgServer::ConnectionThread(LPVOID parameter) {
    std::unique_ptr<ConnRecord> record(static_cast<ConnRecord*>(parameter));
    CRemoteCfgServer* self = record->server;
    self->ServeConnection(record->socket, record->peer);
    {
        AutoLock lock(self->m_connLock.get());
        self->m_open.erase(record->socket);
    }
    closesocket(record->socket);
    self->ThreadEnded();
    return 0;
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
