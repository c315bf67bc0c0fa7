// The alarm channel of the device protocol (0x30400, 0x111020): the connection joins the alarm
// uploader's clients and stays open while its session lasts; a keep-alive thread sends {8, 2} every
// 4 s and is the one that closes the socket when the client goes, the uploader drops it, the session
// ends (a logout, the sweep, the account locked or deleted: looked at four times a second), or the
// server stops.
#include "server/net_alarm_upload.h"
#include "server/net_server.h"

#include <cstring>
#include <memory>

using namespace netproto;

namespace {
struct KeepAliveRecord {
    CNetServer* server;
    SOCKET socket;
    DWORD peer;
    DWORD userId;
    char name[64];
};
constexpr DWORD kKeepAliveMs = 4000;
constexpr DWORD kSessionCheckMs = 250;
} // namespace

int CNetServer::OnAlarmChannel(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    CNetAlarmUpload* upload = GetNetAlarmUpload();
    const auto answer = EncodeShortAnswer(status::Ok);
    const netsrv::PoolHolder holder = SessionHolder(request.UserId(), peer.sin_addr.s_addr);
    if (!upload || !upload->AddClient(s, answer.data(), static_cast<int>(answer.size()), &holder))
        return 0; // closed without an answer
    linger off{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
    auto record = std::make_unique<KeepAliveRecord>(
        KeepAliveRecord{this, s, peer.sin_addr.s_addr, request.UserId(), {}});
    LONG account = -1;
    (void)SessionUser(request.UserId(), peer.sin_addr.s_addr, &account, record->name);
    LogRemote(3, 121, record->name, peer.sin_addr.s_addr); // remote arm
    ThreadStarted();
    HANDLE thread = CreateThread(nullptr, 64 * 1024, AlarmChannelKeepAlive, record.get(), 0, nullptr);
    if (!thread) {
        ThreadEnded();
        upload->RemoveClient(s);
        LogRemote(3, 122, record->name, peer.sin_addr.s_addr);
        return 0;
    }
    record.release();
    CloseHandle(thread);
    return kHandedOver; // the keep-alive thread owns the socket now
}

DWORD WINAPI CNetServer::AlarmChannelKeepAlive(LPVOID parameter) {
    std::unique_ptr<KeepAliveRecord> record(static_cast<KeepAliveRecord*>(parameter));
    CNetServer* self = record->server;
    DWORD lastKeepAlive = GetTickCount();
    while (WaitForSingleObject(self->m_stopEvent, kSessionCheckMs) == WAIT_TIMEOUT) {
        if (self->SessionAccount(record->userId, record->peer) < 0)
            break;
        if (GetTickCount() - lastKeepAlive < kKeepAliveMs)
            continue;
        lastKeepAlive = GetTickCount();
        CNetAlarmUpload* upload = GetNetAlarmUpload();
        if (!upload || !upload->KeepAlive(record->socket))
            break;
    }
    if (CNetAlarmUpload* upload = GetNetAlarmUpload())
        upload->RemoveClient(record->socket);
    self->LogRemote(3, 122, record->name, record->peer); // remote disarm
    self->TrackSocket(record->socket, false);
    closesocket(record->socket);
    self->ThreadEnded();
    return 0;
}
