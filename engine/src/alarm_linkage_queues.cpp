// The PTZ and relay linkage queues: each pops LinkageMsg items on its own thread and counts its
// pending returns or switch-offs down once a second on a second thread.
#include "engine/alarm.h"

#include "engine/thread_stop.h"

#include <vector>

namespace {

bool Bit(const DWORD* mask, int bit) {
    return (mask[bit / 32] >> (bit % 32)) & 1u;
}

// Starts a thread suspended and resumes it; null when it could not be created.
HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* self) {
    HANDLE thread = CreateThread(nullptr, 0, routine, self, CREATE_SUSPENDED, nullptr);
    if (thread)
        ResumeThread(thread);
    return thread;
}

// Pops the queue until its exit event is set, handing each item to `handle`.
template <class Handle> void PopLoop(MsgQueue<LinkageMsg>& queue, Handle handle) {
    const HANDLE events[2] = {queue.GetExitEvent(), queue.GetDataEvent()};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 + 1)
            return;
        LinkageMsg msg;
        if (queue.Pop(msg))
            handle(msg);
    }
}

// Waits (bounded) for the queue to drain before its thread is told to end.
void Drain(MsgQueue<LinkageMsg>& queue) {
    for (int i = 0; i < 50 && !queue.IsEmpty(); ++i)
        Sleep(100);
}

} // namespace

// ---- PTZ ----

BOOL CPtzLinkQueue::Start(DWORD tickMs) {
    m_tickMs = tickMs;
    if (!m_returnEvent)
        m_returnEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ResetEvent(m_queue.GetExitEvent());
    if (!m_returnThread && tickMs != INFINITE)
        m_returnThread = StartThread(&CPtzLinkQueue::ReturnThread, this);
    if (!m_processThread)
        m_processThread = StartThread(&CPtzLinkQueue::ProcessThread, this);
    return m_queue.Alloc(1024) && m_processThread && (m_returnThread || tickMs == INFINITE);
}

void CPtzLinkQueue::Stop() {
    Drain(m_queue);
    {
        AutoLock lock(m_lock.get());
        m_returns.clear();
        m_holders.clear();
    }
    if (m_returnEvent)
        SetEvent(m_returnEvent);
    JoinStoppedThread(m_returnThread, 3000, "the PTZ return thread");
    m_queue.SetExitEvent();
    JoinStoppedThread(m_processThread, 3000, "the PTZ linkage thread");
    if (m_returnEvent) {
        CloseHandle(m_returnEvent);
        m_returnEvent = nullptr;
    }
}

void CPtzLinkQueue::Process(const LinkageMsg& msg) {
    const TrigParam& t = msg.trig;
    for (LONG j = 0; j < 64; ++j) {
        const bool preset = Bit(t.EnablePreset, j), cruise = Bit(t.EnableCruise, j),
                   track = Bit(t.EnableTrack, j);
        if (!preset && !cruise && !track)
            continue;
        const LONG row = m_devices->CameraRow(j);
        if (msg.begin) {
            {
                AutoLock lock(m_lock.get());
                m_returns.erase({msg.key, j});
                m_holders[j].insert(msg.key);
            }
            if (preset)
                m_devices->PtzPreset(row, 39, t.Preset[j]);
            else if (cruise)
                m_devices->PtzCruise(row, 37, t.Preset[j] + 1, 0, 0);
            else
                m_devices->PtzTrack(row, 36);
        } else {
            AutoLock lock(m_lock.get());
            if (t.BackToPreset[j] != 255)
                m_returns[{msg.key, j}] = {row, t.PresetRemainTime[j], t.BackToPreset[j]};
            else
                m_holders[j].erase(msg.key);
        }
    }
}

void CPtzLinkQueue::Tick() {
    AutoLock lock(m_lock.get());
    for (auto it = m_returns.begin(); it != m_returns.end();) {
        Return& r = it->second;
        if (r.remaining > 0) {
            --r.remaining;
            ++it;
            continue;
        }
        const LONG camera = it->first.second;
        std::set<ULONGLONG>& holders = m_holders[camera];
        holders.erase(it->first.first);
        // Another alarm that still keeps the camera at its position wins; its own end brings it back.
        if (holders.empty())
            m_devices->PtzPreset(r.row, 39, r.preset);
        it = m_returns.erase(it);
    }
}

size_t CPtzLinkQueue::PendingReturns() {
    AutoLock lock(m_lock.get());
    return m_returns.size();
}

DWORD WINAPI CPtzLinkQueue::ProcessThread(LPVOID parameter) {
    CPtzLinkQueue* self = static_cast<CPtzLinkQueue*>(parameter);
    PopLoop(self->m_queue, [self](const LinkageMsg& msg) { self->Process(msg); });
    return 0;
}

DWORD WINAPI CPtzLinkQueue::ReturnThread(LPVOID parameter) {
    CPtzLinkQueue* self = static_cast<CPtzLinkQueue*>(parameter);
    do
        self->Tick();
    while (WaitForSingleObject(self->m_returnEvent, self->m_tickMs) == WAIT_TIMEOUT);
    return 0;
}

// ---- relays ----

BOOL CRelayRefresher::Start(DWORD tickMs) {
    m_tickMs = tickMs;
    if (!m_stopEvent)
        m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(m_stopEvent);
    ResetEvent(m_queue.GetExitEvent());
    if (!m_commandThread)
        m_commandThread = StartThread(&CRelayRefresher::CommandThread, this);
    if (!m_heartThread && tickMs != INFINITE)
        m_heartThread = StartThread(&CRelayRefresher::HeartBeatThread, this);
    return m_queue.Alloc(1024) && m_commandThread && (m_heartThread || tickMs == INFINITE);
}

void CRelayRefresher::Stop() {
    Drain(m_queue);
    m_queue.SetExitEvent();
    JoinStoppedThread(m_commandThread, 3000, "the relay command thread");
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    JoinStoppedThread(m_heartThread, 3000, "the relay hold thread");
    ClearIOMap();
    if (m_stopEvent) {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
}

void CRelayRefresher::Process(const LinkageMsg& msg) {
    const TrigParam& t = msg.trig;
    if (msg.begin) {
        std::vector<LONG> on;
        {
            AutoLock lock(m_lock.get());
            auto it = m_held.find(msg.key);
            const bool counted = it != m_held.end();
            Held& h = m_held[msg.key];
            if (!counted) {
                for (int w = 0; w < 4; ++w)
                    h.mask[w] = w < 3 ? t.RelayOut[w] : 0; // outputs 96..127 do not exist
                for (LONG i = 0; i < Outputs; ++i)
                    if (Bit(h.mask, i))
                        ++m_refs[i];
            }
            h.ended = false; // a new begin cancels a pending switch-off
            h.remaining = 0;
            for (LONG i = 0; i < Outputs; ++i)
                if (Bit(h.mask, i))
                    on.push_back(i);
        }
        for (LONG i : on)
            if (m_devices->SetAlarmOut(i, TRUE))
                m_devices->OutputNotice(i, 3);
        return;
    }
    if (t.RelayOutTime == Forever)
        return; // the outputs stay on: the alarm keeps holding them
    AutoLock lock(m_lock.get());
    auto it = m_held.find(msg.key);
    if (it == m_held.end())
        return;
    it->second.ended = true;
    it->second.remaining = t.RelayOutTime;
}

// Called with the lock held: gives up the alarm's hold and switches off what nothing else holds.
void CRelayRefresher::Release(ULONGLONG key) {
    auto it = m_held.find(key);
    if (it == m_held.end())
        return;
    for (LONG i = 0; i < Outputs; ++i) {
        if (!Bit(it->second.mask, i) || --m_refs[i] > 0)
            continue;
        m_refs[i] = 0;
        if (m_devices->SetAlarmOut(i, FALSE))
            m_devices->OutputNotice(i, 1);
    }
    m_held.erase(it);
}

void CRelayRefresher::Tick() {
    AutoLock lock(m_lock.get());
    std::vector<ULONGLONG> due;
    for (auto& [key, h] : m_held) {
        if (!h.ended)
            continue;
        if (h.remaining > 0)
            --h.remaining;
        else
            due.push_back(key);
    }
    for (ULONGLONG key : due)
        Release(key);
}

void CRelayRefresher::ClearIOMap() {
    AutoLock lock(m_lock.get());
    std::vector<ULONGLONG> ended;
    for (auto& [key, h] : m_held)
        if (h.ended)
            ended.push_back(key);
    for (ULONGLONG key : ended)
        Release(key);
}

LONG CRelayRefresher::References(LONG output) {
    AutoLock lock(m_lock.get());
    return output >= 0 && output < Outputs ? m_refs[output] : 0;
}

size_t CRelayRefresher::PendingOffs() {
    AutoLock lock(m_lock.get());
    size_t n = 0;
    for (const auto& [key, h] : m_held)
        n += h.ended ? 1 : 0;
    return n;
}

DWORD WINAPI CRelayRefresher::CommandThread(LPVOID parameter) {
    CRelayRefresher* self = static_cast<CRelayRefresher*>(parameter);
    PopLoop(self->m_queue, [self](const LinkageMsg& msg) { self->Process(msg); });
    return 0;
}

DWORD WINAPI CRelayRefresher::HeartBeatThread(LPVOID parameter) {
    CRelayRefresher* self = static_cast<CRelayRefresher*>(parameter);
    while (WaitForSingleObject(self->m_stopEvent, self->m_tickMs) == WAIT_TIMEOUT)
        self->Tick();
    return 0;
}
