/*
 * Sends alarm events out by two independent paths. InputAlarm merges an event into per-type slots
 * for the alarm centre and also queues it for the alarm-channel clients. The sender thread empties
 * the slots once a cycle into one message on a new connection; the collector thread takes queued
 * events one by one and hands them to the clients, which have a queue and a writing thread of
 * their own. Where both locks are needed, the list lock is taken before a client's lock, and
 * client threads are joined after both are released.
 */
#include "server/net_alarm_upload.h"

#include "config/system/adapter_info.h"
#include "platform/net/socket.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>

using namespace netproto;

static std::atomic<CNetAlarmUpload*> g_upload{nullptr};

CNetAlarmUpload* GetNetAlarmUpload() {
    return g_upload.load();
}

CNetAlarmUpload::CNetAlarmUpload() {
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_running = true;
    g_upload.store(this);
}

CNetAlarmUpload::~CNetAlarmUpload() {
    Stop();
    CNetAlarmUpload* self = this;
    // Clears the global pointer only if it still names this object; a newer instance that has
    // replaced it stays registered.
    g_upload.compare_exchange_strong(self, nullptr);
    CloseHandle(m_stopEvent);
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
    // Created suspended so that neither runs unless both exist. If one is missing, Stop sets the
    // event first and then resumes the other, which finds the event set and returns.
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
    ClientList clients;
    {
        std::lock_guard<std::mutex> lock(m_clientLock);
        clients.swap(m_clients);
    }
    EndClients(clients);
}

// Both values are in host byte order, since UploadOnce converts them. A zero address or port
// pauses the uploads, and merged events stay pending meanwhile.
int CNetAlarmUpload::SetCenter(DWORD ip, DWORD port) {
    m_centerIp = ip;
    m_centerPort = port;
    return 1;
}

// The merge comes first and does not depend on the queue: when Push fails the result is 0, yet the
// event can still reach the centre with the next cycle.
int CNetAlarmUpload::InputAlarm(const NetAlarmEvent& event, DWORD upload) {
    if (upload == 0)
        return 0;
    {
        AutoLock lock(m_stateLock.get());
        FoldEvent(event);
    }
    return m_queue.Push(event) ? 1 : 0;
}

// Merges an event into the slot of its type; m_stateLock must be held. A type above 8 is left out
// here, but InputAlarm still queues it for the clients.
void CNetAlarmUpload::FoldEvent(const NetAlarmEvent& event) {
    const DWORD type = event.Type();
    if (type > 8)
        return;
    m_pending |= 1u << type;
    BYTE* slot = nullptr;
    if (type == 0) {
        // Type 0 has 96 input bits in bytes 4 to 15. The first non-zero byte is used and its
        // lowest set bit picks the slot: 0x04 in byte 9 gives b = 5, bit = 2, input 42, so word 1,
        // bit 10 of m_inputMask. A later event that picks the same slot writes over what it held.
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
    // Bits are OR-ed in, so several events of one type in a cycle leave as one record with all
    // their bits. Types 7 and 8 carry just the type.
    if (type == 1 || type == 4 || type == 5) {
        slot[84] |= event.bytes[84];
        slot[85] |= event.bytes[85];
    } else if (type == 2 || type == 3 || type == 6) {
        for (int i = 68; i < 76; ++i)
            slot[i] |= event.bytes[i];
    }
}

// Moves the merged events to out and returns how many there were. At most 96 input records and one
// each for types 1 to 8 are written, so out needs room for 104.
int CNetAlarmUpload::CollectEvents(BYTE* out) {
    AutoLock lock(m_stateLock.get());
    if (!m_pending)
        return 0;
    int count = 0;
    auto take = [&](const BYTE* slot) {
        std::memcpy(out + count * kAlarmEventSize, slot, kAlarmEventSize);
        // The type is little-endian in the slot but big-endian in the message; the other bytes go
        // as they are.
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
    // Cleared under the same lock, so a merged event is taken in one cycle only and old bits are
    // not OR-ed into the next.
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
    // Writes the address bytes in reverse: byte 3 goes to offset 92 and byte 0 to offset 95.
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
    // True only if everything was sent and the centre then closed without an answer. After an
    // answer, a timeout or an error the socket goes to CloseHard.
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
        // The stop event has the lower index, so it wins when both are signalled, and events still
        // queued are then not delivered.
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

// One alarm-channel client: its queue of whole messages and the thread that writes them.
struct CNetAlarmUpload::Client {
    explicit Client(SOCKET socket) : s(socket) {}
    const SOCKET s;
    // The login session it was added for; none: counted in no share.
    netsrv::PoolHolder holder{-1, 0, true};
    std::mutex lock; // the queue and the flags
    std::condition_variable wake;
    std::deque<std::vector<BYTE>> queue;
    bool dropped = false;            // the sender gave up on the client (or it was ended)
    std::atomic<bool> ending{false}; // ends a send in progress
    std::thread sender;
};

namespace {
// A client that cannot take this many messages in time is dropped rather than delaying the rest.
constexpr std::size_t kClientQueueLimit = 2048;
} // namespace

// Writes a client's messages in order until the client is ended or dropped. Each one is sent with
// the lock released, so PushToClients can go on queuing during a slow send.
void CNetAlarmUpload::SendToClient(Client& client) {
    for (;;) {
        std::vector<BYTE> message;
        {
            std::unique_lock<std::mutex> lock(client.lock);
            client.wake.wait(lock, [&] { return client.ending || client.dropped || !client.queue.empty(); });
            if (client.ending || client.dropped)
                return;
            message = std::move(client.queue.front());
            client.queue.pop_front();
        }
        const int fd = int(client.s);
        const bool sent = !net::PeerClosed(fd) && net::SendAll(fd, message.data(), message.size(),
                                                               net::Idle(int(m_clientSendMs.load()),
                                                                         &client.ending)) == net::Status::Ok;
        if (!sent) {
            shutdown(client.s, SD_BOTH); // its keep-alive thread wakes and closes it
            std::lock_guard<std::mutex> lock(client.lock);
            // The thread cannot join itself, so it only marks the client; a later TakeDropped or
            // RemoveClient takes it off the list.
            client.dropped = true;
            client.queue.clear();
            return;
        }
    }
}

// Call with m_clientLock held, and pass the result to EndClients once that lock is released,
// because joining a sender may take a while.
void CNetAlarmUpload::TakeDropped(ClientList& out) {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        bool dropped;
        {
            std::lock_guard<std::mutex> lock((*it)->lock);
            dropped = (*it)->dropped;
        }
        if (dropped) {
            out.push_back(std::move(*it));
            it = m_clients.erase(it);
        } else
            ++it;
    }
}

// Ends the senders of clients already off the list and waits for them; a send in progress ends
// within the stop slice.
void CNetAlarmUpload::EndClients(ClientList& clients) {
    // All clients are told to end before the first join, so their waits overlap instead of adding
    // up. Must not run on a sender's own thread.
    for (auto& client : clients) {
        {
            std::lock_guard<std::mutex> lock(client->lock);
            client->ending = true;
            client->queue.clear();
        }
        client->wake.notify_all();
        shutdown(client->s, SD_BOTH);
    }
    for (auto& client : clients)
        if (client->sender.joinable())
            client->sender.join();
    clients.clear();
}

void CNetAlarmUpload::PushToClients(const NetAlarmEvent& event) {
    const auto encoded = EncodeAlarmMessage(event);
    const std::vector<BYTE> message(encoded.begin(), encoded.end());
    ClientList dropped;
    {
        std::lock_guard<std::mutex> list(m_clientLock);
        TakeDropped(dropped);
        for (auto& client : m_clients) {
            std::lock_guard<std::mutex> lock(client->lock);
            if (client->queue.size() >= kClientQueueLimit) {
                client->dropped = true; // far behind: it stops reading
                client->queue.clear();
                shutdown(client->s, SD_BOTH);
            } else
                client->queue.push_back(message);
            client->wake.notify_one();
        }
    }
    EndClients(dropped);
}

// Dropped clients leave the list first, so they take up no place or share. On false the socket is
// still the caller's to close.
bool CNetAlarmUpload::AddClient(SOCKET s, const void* greeting, int greetingSize,
                                const netsrv::PoolHolder* holder) {
    ClientList dropped;
    bool added = false;
    {
        std::lock_guard<std::mutex> list(m_clientLock);
        TakeDropped(dropped);
        std::vector<netsrv::PoolHolder> holders;
        for (const auto& c : m_clients)
            holders.push_back(c->holder);
        if (m_clients.size() < MAX_CLIENTS &&
            (!holder || netsrv::MayTakePlace(kClientShare, holders, *holder))) {
            auto client = std::make_shared<Client>(s);
            if (holder)
                client->holder = *holder;
            if (greeting && greetingSize > 0) {
                const BYTE* bytes = static_cast<const BYTE*>(greeting);
                // Queued before the thread starts, so it goes out ahead of any event.
                client->queue.emplace_back(bytes, bytes + greetingSize);
            }
            try {
                // The thread holds a plain pointer: the Client lives on because EndClients joins
                // the thread before it lets the client go.
                client->sender = std::thread([this, c = client.get()] { SendToClient(*c); });
                m_clients.push_back(std::move(client));
                added = true;
            } catch (const std::system_error&) {
                // no thread for it: refused like a full list
            }
        }
    }
    EndClients(dropped);
    return added;
}

bool CNetAlarmUpload::KeepAlive(SOCKET s) {
    std::shared_ptr<Client> client;
    {
        std::lock_guard<std::mutex> list(m_clientLock);
        for (auto& c : m_clients)
            if (c->s == s)
                client = c;
    }
    if (!client)
        return false;
    if (net::PeerClosed(int(s))) {
        std::lock_guard<std::mutex> lock(client->lock);
        client->dropped = true;
        client->wake.notify_all();
        return false;
    }
    std::lock_guard<std::mutex> lock(client->lock);
    if (client->dropped)
        return false;
    if (client->queue.empty()) { // an alarm on its way shows the channel alive as well
        const auto mark = EncodeMark(frame::AlarmKeepAlive);
        client->queue.emplace_back(mark.begin(), mark.end());
        client->wake.notify_one();
    }
    return true;
}

// Does nothing for a socket not on the list, as after Stop. If the client is found, its sender has
// ended on return, so the caller can then close the socket.
void CNetAlarmUpload::RemoveClient(SOCKET s) {
    ClientList gone;
    {
        std::lock_guard<std::mutex> list(m_clientLock);
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
            if ((*it)->s == s) {
                gone.push_back(std::move(*it));
                m_clients.erase(it);
                break;
            }
    }
    EndClients(gone);
}

int CNetAlarmUpload::ClientCount() {
    std::lock_guard<std::mutex> list(m_clientLock);
    int n = 0;
    for (auto& client : m_clients) {
        std::lock_guard<std::mutex> lock(client->lock);
        n += client->dropped ? 0 : 1;
    }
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
    // Copies the leading kAlarmEventSize bytes; the assertion above stops the build if the
    // structure's size no longer fits this split.
    std::memcpy(e.bytes, &event, netproto::kAlarmEventSize);
    m_upload.InputAlarm(e, event.upload);
}
