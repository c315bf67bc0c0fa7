#include "server/net_alarm_upload.h"

#include "config/system/adapter_info.h"
#include "platform/net/socket.h"

#include <cstring>

using namespace netproto;

static std::atomic<CNetAlarmUpload*> g_upload{nullptr};

CNetAlarmUpload* GetNetAlarmUpload() {
    return g_upload.load();
}

CNetAlarmUpload::CNetAlarmUpload() {
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_clientMutex = CreateMutex(nullptr, FALSE, nullptr);
    m_running = true;
    g_upload.store(this);
}

CNetAlarmUpload::~CNetAlarmUpload() {
    Stop();
    CNetAlarmUpload* self = this;
    g_upload.compare_exchange_strong(self, nullptr);
    CloseHandle(m_stopEvent);
    CloseHandle(m_clientMutex);
}

BOOL CNetAlarmUpload::Start() {
    if (m_sender)
        return FALSE;
    CAdapterInfo adapters;
    LocalNetInfo info{};
    if (adapters.GetLocalNetInfo(&info) || adapters.GetLocalHostIP(&info)) {
        std::memcpy(m_localIp, &info.IPAddress, 4);
        std::memcpy(m_localMac, info.MacAddress, 6);
    }
    if (!m_queue.Alloc(QUEUE_RECORDS))
        return FALSE;
    m_running = true;
    ResetEvent(m_stopEvent);
    m_collector = CreateThread(nullptr, 0, CollectorThread, this, CREATE_SUSPENDED, nullptr);
    m_sender = CreateThread(nullptr, 0, SenderThread, this, CREATE_SUSPENDED, nullptr);
    if (!m_collector || !m_sender) {
        Stop();
        return FALSE;
    }
    ResumeThread(m_collector);
    ResumeThread(m_sender);
    return TRUE;
}

void CNetAlarmUpload::Stop() {
    m_running = false;
    SetEvent(m_stopEvent);
    for (HANDLE* thread : {&m_collector, &m_sender}) {
        if (!*thread)
            continue;
        ResumeThread(*thread); // a thread created but never resumed must run to its end
        WaitForSingleObject(*thread, INFINITE);
        CloseHandle(*thread);
        *thread = nullptr;
    }
    m_queue.Free();
    // The clients' keep-alive threads close their sockets; waking them is enough.
    if (WaitForSingleObject(m_clientMutex, 3000) == WAIT_OBJECT_0) {
        for (SOCKET s : m_clients)
            shutdown(s, SD_BOTH);
        m_clients.clear();
        ReleaseMutex(m_clientMutex);
    }
}

int CNetAlarmUpload::SetCenter(DWORD ip, DWORD port) {
    m_centerIp = ip;
    m_centerPort = port;
    return 1;
}

int CNetAlarmUpload::InputAlarm(const NetAlarmEvent& event, DWORD upload) {
    if (upload == 0)
        return 0;
    {
        AutoLock lock(m_stateLock.get());
        FoldEvent(event);
    }
    return m_queue.Push(event) ? 1 : 0;
}

void CNetAlarmUpload::FoldEvent(const NetAlarmEvent& event) {
    const DWORD type = event.Type();
    if (type > 8)
        return;
    m_pending |= 1u << type;
    BYTE* slot = nullptr;
    if (type == 0) {
        for (int b = 0; b < 12 && !slot; ++b) {
            const BYTE bits = event.bytes[4 + b];
            if (!bits)
                continue;
            int bit = 0;
            while (!(bits & (1u << bit)))
                ++bit;
            const int input = b * 8 + bit;
            slot = m_slots[input];
            PutLE32(slot, 0);
            slot[4 + b] = bits;
            std::memcpy(slot + 52, event.bytes + 52, 8);
            m_inputMask[input / 32] |= 1u << (input % 32);
        }
        return;
    }
    slot = m_slots[INPUT_SLOTS + type];
    PutLE32(slot, type);
    if (type == 1 || type == 4 || type == 5) {
        slot[84] |= event.bytes[84];
        slot[85] |= event.bytes[85];
    } else if (type == 2 || type == 3 || type == 6) {
        for (int i = 68; i < 76; ++i)
            slot[i] |= event.bytes[i];
    }
}

int CNetAlarmUpload::CollectEvents(BYTE* out) {
    AutoLock lock(m_stateLock.get());
    if (!m_pending)
        return 0;
    int count = 0;
    auto take = [&](const BYTE* slot) {
        std::memcpy(out + count * kAlarmEventSize, slot, kAlarmEventSize);
        PutBE32(out + count * kAlarmEventSize, GetLE32(slot));
        ++count;
    };
    if (m_pending & 1u)
        for (int m = 0; m < 3; ++m)
            for (int bit = 0; bit < 32; ++bit)
                if (m_inputMask[m] & (1u << bit))
                    take(m_slots[m * 32 + bit]);
    for (int t = 1; t <= 8; ++t)
        if (m_pending & (1u << t))
            take(m_slots[INPUT_SLOTS + t]);
    m_pending = 0;
    std::memset(m_inputMask, 0, sizeof m_inputMask);
    std::memset(m_slots, 0, sizeof m_slots);
    return count;
}

void CNetAlarmUpload::BuildCenterHeader(BYTE* out, int events) {
    std::memset(out, 0, kCenterHeaderSize);
    PutLE32(out, static_cast<DWORD>(kCenterHeaderSize + kAlarmEventSize * events));
    out[6] = 18;
    PutBE32(out + 8, NetProtocolVersion);
    std::memcpy(out + 12, "Tavo-2000", 9);
    std::memcpy(out + 44, "KWZQT58316947", 13);
    for (int i = 0; i < 4; ++i)
        out[92 + i] = m_localIp[3 - i];
    PutBE16(out + 116, 8000);
    std::memcpy(out + 118, m_localMac, 6);
}

// One cycle's upload: a new connection to the centre, the header and the events, then a bounded
// wait for the centre's answer, whose content is not read.
void CNetAlarmUpload::UploadOnce() {
    const DWORD ip = m_centerIp, port = m_centerPort;
    if (!ip || !port || port > 65535) {
        WaitForSingleObject(m_stopEvent, 100);
        return;
    }
    std::vector<BYTE> message(kCenterHeaderSize + kAlarmEventSize * (EVENT_SLOTS - 1));
    const int events = CollectEvents(message.data() + kCenterHeaderSize);
    if (!events)
        return;
    message.resize(kCenterHeaderSize + kAlarmEventSize * events);
    BuildCenterHeader(message.data(), events);
    // A bounded connect (3 s), so that an unreachable centre holds up neither cycle nor shutdown.
    net::Socket s;
    const net::Endpoint centre{htonl(ip), htons(static_cast<USHORT>(port))};
    if (net::ConnectTcp(centre, net::Idle(3000), &s) != net::Status::Ok) {
        WaitForSingleObject(m_stopEvent, 100);
        return; // the cycle's events are lost
    }
    char answer[32];
    std::size_t got = 0;
    const bool closedQuietly = net::SendAll(s.Fd(), message.data(), message.size()) == net::Status::Ok &&
                               net::RecvSome(s.Fd(), answer, sizeof answer, &got,
                                             net::Idle(static_cast<int>(m_answerMs))) == net::Status::Closed;
    if (!closedQuietly)
        net::CloseHard(s.Release());
}

DWORD WINAPI CNetAlarmUpload::SenderThread(LPVOID parameter) {
    auto* self = static_cast<CNetAlarmUpload*>(parameter);
    while (WaitForSingleObject(self->m_stopEvent, self->m_cycleMs) == WAIT_TIMEOUT)
        self->UploadOnce();
    return 0;
}

DWORD WINAPI CNetAlarmUpload::CollectorThread(LPVOID parameter) {
    auto* self = static_cast<CNetAlarmUpload*>(parameter);
    HANDLE events[2] = {self->m_stopEvent, self->m_queue.GetDataEvent()};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 || !self->m_running)
            break;
        NetAlarmEvent event;
        if (!self->m_queue.Pop(event)) {
            Sleep(1);
            continue;
        }
        self->PushToClients(event);
    }
    return 0;
}

void CNetAlarmUpload::PushToClients(const NetAlarmEvent& event) {
    if (WaitForSingleObject(m_clientMutex, 3000) != WAIT_OBJECT_0)
        return;
    const auto message = EncodeAlarmMessage(event);
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        const SOCKET s = *it;
        bool gone = net::PeerClosed(int(s));
        if (!gone)
            gone = net::SendAll(int(s), message.data(), message.size(), net::Idle(10000)) != net::Status::Ok;
        if (gone) {
            shutdown(s, SD_BOTH); // its keep-alive thread wakes and closes it
            it = m_clients.erase(it);
            continue;
        }
        ++it;
    }
    ReleaseMutex(m_clientMutex);
}

bool CNetAlarmUpload::AddClient(SOCKET s, const void* greeting, int greetingSize) {
    if (WaitForSingleObject(m_clientMutex, 3000) != WAIT_OBJECT_0)
        return false;
    const bool added = m_clients.size() < MAX_CLIENTS;
    if (added) {
        m_clients.push_back(s);
        // A client the greeting does not reach is found gone by its keep-alive.
        if (greeting && greetingSize > 0 &&
            net::SendAll(int(s), greeting, std::size_t(greetingSize)) != net::Status::Ok)
            shutdown(s, SD_BOTH);
    }
    ReleaseMutex(m_clientMutex);
    return added;
}

bool CNetAlarmUpload::KeepAlive(SOCKET s) {
    if (WaitForSingleObject(m_clientMutex, 3000) != WAIT_OBJECT_0)
        return true; // busy pushing: try again next round
    bool ok = false;
    for (SOCKET c : m_clients)
        if (c == s)
            ok = true;
    if (ok) {
        const auto mark = EncodeMark(frame::AlarmKeepAlive);
        ok = net::SendAll(int(s), mark.data(), mark.size(), net::Idle(4000)) == net::Status::Ok;
    }
    ReleaseMutex(m_clientMutex);
    return ok;
}

void CNetAlarmUpload::RemoveClient(SOCKET s) {
    if (WaitForSingleObject(m_clientMutex, 3000) != WAIT_OBJECT_0)
        return;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        if (*it == s) {
            m_clients.erase(it);
            break;
        }
    ReleaseMutex(m_clientMutex);
}

int CNetAlarmUpload::ClientCount() {
    if (WaitForSingleObject(m_clientMutex, 3000) != WAIT_OBJECT_0)
        return -1;
    const int n = static_cast<int>(m_clients.size());
    ReleaseMutex(m_clientMutex);
    return n;
}

// ---- the engine's alarm centre ----

void CNetAlarmCentre::StartCentre(DWORD address, DWORD port) {
    (void)m_upload.Start(); // FALSE also while it runs already: then only the address below changes
    m_upload.SetCenter(address, port);
}

void CNetAlarmCentre::StopCentre() {
    m_upload.Stop();
}

void CNetAlarmCentre::InputEvent(const AlarmCentreEvent& event) {
    static_assert(sizeof(AlarmCentreEvent) == netproto::kAlarmEventSize + 4);
    netproto::NetAlarmEvent e;
    std::memcpy(e.bytes, &event, netproto::kAlarmEventSize);
    m_upload.InputAlarm(e, event.upload);
}
