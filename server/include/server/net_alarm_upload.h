// CNetAlarmUpload: alarms leave the station on two roads. Alarm-channel clients of the device
// protocol get each alarm at once as a 108-byte message; every 5 s the alarms gathered since the
// last cycle, merged per input and per type, go over a new TCP connection to the alarm centre.
// The engine's alarm path calls InputAlarm (through its alarm-centre upload interface).
#pragma once

#include "core/lock.h"
#include "engine/alarm.h"
#include "engine/msg_queue.h"
#include "server/pool_share.h"
#include "server/protocol/net_protocol.h"
#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CNetAlarmUpload {
public:
    enum { MAX_CLIENTS = 30, QUEUE_RECORDS = 2048, INPUT_SLOTS = 96, EVENT_SLOTS = 105 };
    static constexpr std::size_t kCenterHeaderSize = 132;

    CNetAlarmUpload();
    virtual ~CNetAlarmUpload();
    CNetAlarmUpload(const CNetAlarmUpload&) = delete;
    CNetAlarmUpload& operator=(const CNetAlarmUpload&) = delete;

    [[nodiscard]] BOOL Start();
    void Stop();
    // The centre: IPv4 with its first octet in the most significant byte, and port; 0 = none.
    int SetCenter(DWORD ip, DWORD port);
    // One event with its upload flag (zero: ignored). 1 queued for the clients, 0 dropped.
    int InputAlarm(const netproto::NetAlarmEvent& event, DWORD upload);

    // Alarm-channel clients. AddClient refuses a 31st client, and a client of a login session
    // (`holder`) beyond the share of kClientShare. Each client has its own queue and a
    // sender thread that writes it (the greeting of AddClient first), so a client that stops reading
    // holds up nobody else; the list's lock is never held over a send. A client whose socket stays
    // unwritable for the client send time (10 s), whose queue overflows or that closed is dropped and
    // its socket shut. KeepAlive queues {8, 2} when the client is still listed and answers false when
    // it is not (or was dropped). RemoveClient takes a client off the list and waits for its sender;
    // the client's keep-alive thread is the one that closes the socket.
    [[nodiscard]] bool AddClient(SOCKET s, const void* greeting = nullptr, int greetingSize = 0,
                                 const netsrv::PoolHolder* holder = nullptr);
    static constexpr netsrv::PoolShare kClientShare{MAX_CLIENTS, 10, 2, 5};
    [[nodiscard]] bool KeepAlive(SOCKET s);
    void RemoveClient(SOCKET s);
    int ClientCount();

    // Takes the folded events of the cycle (each 100 bytes, type word big-endian) and clears the
    // state; the count.
    int CollectEvents(BYTE* out);
    // The 132-byte header of an upload of `events` events.
    void BuildCenterHeader(BYTE* out, int events);

    // Test settings: the cycle (5 s), the wait for the centre's answer (5 s) and the time a client's
    // socket may stay unwritable before the client is dropped (10 s).
    void SetTimings(DWORD cycleMs, DWORD answerMs, DWORD clientSendMs = 10000) {
        m_cycleMs = cycleMs;
        m_answerMs = answerMs;
        m_clientSendMs = clientSendMs;
    }

private:
    struct Client;
    using ClientList = std::vector<std::shared_ptr<Client>>;
    void FoldEvent(const netproto::NetAlarmEvent& event);
    void PushToClients(const netproto::NetAlarmEvent& event);
    void SendToClient(Client& client);
    // Takes the dropped clients off the list (called with m_clientLock held); the caller ends them.
    void TakeDropped(ClientList& out);
    static void EndClients(ClientList& clients);
    void UploadOnce();
    static DWORD WINAPI SenderThread(LPVOID parameter);
    static DWORD WINAPI CollectorThread(LPVOID parameter);

    HANDLE m_stopEvent = nullptr;
    std::atomic<bool> m_running{false};
    HANDLE m_sender = nullptr;
    HANDLE m_collector = nullptr;

    LiveLock m_stateLock;
    BYTE m_slots[EVENT_SLOTS][netproto::kAlarmEventSize]{};
    DWORD m_inputMask[3]{};
    DWORD m_pending = 0; // bit t: event type t waits

    MsgQueue<netproto::NetAlarmEvent> m_queue;

    std::mutex m_clientLock; // the list only: never held over a send or a wait
    ClientList m_clients;

    std::atomic<DWORD> m_centerIp{0};
    std::atomic<DWORD> m_centerPort{0};
    BYTE m_localIp[4]{};
    BYTE m_localMac[6]{};
    DWORD m_cycleMs = 5000;
    DWORD m_answerMs = 5000;
    std::atomic<DWORD> m_clientSendMs{10000};
};

// The one uploader of the process (set by its constructor, cleared by its destructor).
CNetAlarmUpload* GetNetAlarmUpload();

// The engine's alarm centre carried by an uploader: the engine's start and stop of the upload and
// every alarm event it raises (the first 100 bytes are the event, the last word its upload flag).
class CNetAlarmCentre : public IAlarmCentre {
public:
    // Starts the uploader once; a running one only takes the new centre.
    void StartCentre(DWORD address, DWORD port) override;
    void StopCentre() override;
    void InputEvent(const AlarmCentreEvent& event) override;
    CNetAlarmUpload& Upload() { return m_upload; }

private:
    CNetAlarmUpload m_upload;
};
