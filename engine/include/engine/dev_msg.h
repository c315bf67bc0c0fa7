// Alarm messages of the engine: the device message queue item DevMsg, the linkage queue item
// LinkageMsg, and the device message queue with its consumer thread.
#pragma once

#include "core/records.h"
#include "engine/msg_queue.h"
#include "platform/win32/win32.h"

#include <cstddef>

// AlarmKey: low half kind * 100000 + index * 100 + channel, high half the source's address.
inline ULONGLONG MakeAlarmKey(LONG kind, LONG index, LONG channel, DWORD source) {
    const DWORD low = static_cast<DWORD>(kind * 100000 + index * 100 + channel);
    return (static_cast<ULONGLONG>(source) << 32) | low;
}
inline LONG AlarmKeyKind(ULONGLONG key) {
    return static_cast<LONG>(static_cast<DWORD>(key) / 100000);
}

// One alarm begin or end (40 bytes).
struct DevMsg {
    ULONGLONG id;
    LONG kind;
    LONG value; // drive letter of a store disk error, -1 for an alarm-box input, else 0
    StoredOleTime time;
    LONG begin;
    LONG end;
    LONG remote;

    DevMsg() : id(0), kind(0), value(0), time(StoredOleTimeNow()), begin(0), end(0), remote(0) {}
};
static_assert(sizeof(DevMsg) == 40 && offsetof(DevMsg, time) == 16 && offsetof(DevMsg, begin) == 28);
static_assert(offsetof(DevMsg, remote) == 36);

// Item of the PTZ and relay linkage queues (600 bytes).
struct LinkageMsg {
    ULONGLONG key = 0;
    LONG kind = 0;
    LONG begin = 0;
    StoredOleTime time;
    TrigParam trig;
    LONG Reserved = 0;
};
static_assert(sizeof(LinkageMsg) == 600 && offsetof(LinkageMsg, time) == 16 &&
              offsetof(LinkageMsg, trig) == 28);

// The device message queue and its consumer thread, which hands each message to the alarm handler.
class DevMsgQueue {
public:
    typedef void (*Handler)(void* context, DevMsg msg);

    DevMsgQueue(Handler handler, void* context) : m_handler(handler), m_context(context) {}
    ~DevMsgQueue();
    DevMsgQueue(const DevMsgQueue&) = delete;
    DevMsgQueue& operator=(const DevMsgQueue&) = delete;

    // Starts the consumer thread and allocates 1024 items; the result of the allocation.
    BOOL Start();
    BOOL Push(const DevMsg& msg) { return m_queue.Push(msg); }
    // Drains for up to 3.1 s, signals the exit event, waits up to 3 s for the thread and forgets it.
    void Stop();
    MsgQueue<DevMsg>& Queue() { return m_queue; }

private:
    static DWORD WINAPI MsgProThread(LPVOID parameter);

    MsgQueue<DevMsg> m_queue;
    Handler m_handler;
    void* m_context;
    HANDLE m_thread = nullptr;
};
