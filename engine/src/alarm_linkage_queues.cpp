// The PTZ and relay linkage queues: each pops LinkageMsg items on its own thread and counts its
// pending returns or switch-offs down once a second on a second thread.
#include "engine/alarm.h"

#include "engine/thread_stop.h"

#include <array>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Bit 37 is bit 5 of word 1. The range is not checked, so the caller keeps `bit` within its mask.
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
    // The exit event comes first because the wait reports the lowest signalled index: once it is
    // set, the loop ends even with items still queued. That is why both Stop methods drain the
    // queue beforehand.
    const HANDLE events[2] = {queue.GetExitEvent(), queue.GetDataEvent()};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // A failed wait ends the loop too, instead of spinning on it.
        if (r != WAIT_OBJECT_0 + 1)
            return;
        LinkageMsg msg;
        if (queue.Pop(msg))
            handle(msg);
    }
}

// Waits (bounded) for the queue to drain before its thread is told to end.
void Drain(MsgQueue<LinkageMsg>& queue) {
    // At most 50 waits of 100 ms, about 5 seconds; what is still queued then is given up.
    for (int i = 0; i < 50 && !queue.IsEmpty(); ++i)
        Sleep(100);
}

} // namespace

// ---- PTZ ----

BOOL CPtzLinkQueue::Start(DWORD tickMs) {
    m_tickMs = tickMs;
    if (!m_returnEvent)
        m_returnEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // Stop leaves the exit event set; without the reset a restarted process thread would end at
    // once.
    ResetEvent(m_queue.GetExitEvent());
    // With INFINITE there is no return thread, and Tick has to be called from elsewhere for
    // returns to fall due.
    if (!m_returnThread && tickMs != INFINITE)
        m_returnThread = StartThread(&CPtzLinkQueue::ReturnThread, this);
    if (!m_processThread)
        m_processThread = StartThread(&CPtzLinkQueue::ProcessThread, this);
    return m_queue.Alloc(1024) && m_processThread && (m_returnThread || tickMs == INFINITE);
}

// Pending returns are dropped, not carried out, so cameras stay where the linkage put them. The
// return event is closed after the join because the return thread waits on it.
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

// Handles cameras 0 to 63 of one alarm message. A begin records the alarm as a holder of the
// camera and moves it; an end either schedules the return or gives up the hold at once.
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
                // A new begin cancels this alarm's own pending return, which would otherwise pull
                // the camera away while the alarm is active.
                m_returns.erase({msg.key, j});
                m_holders[j].insert(msg.key);
            }
            // One command is sent per camera: a preset wins over a cruise, and a cruise over a
            // track.
            if (preset)
                m_devices->PtzPreset(row, 39, t.Preset[j]);
            else if (cruise)
                m_devices->PtzCruise(row, 37, t.Preset[j] + 1, 0, 0);
            else
                m_devices->PtzTrack(row, 36);
        } else {
            AutoLock lock(m_lock.get());
            // 255 means there is no position to return to. Otherwise the alarm remains a holder
            // during its countdown, so another alarm's earlier return does not move the camera.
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
        // A time of 3 is counted down by three ticks and the fourth carries out the return; a time
        // of 0 is due at the next tick.
        if (r.remaining > 0) {
            --r.remaining;
            ++it;
            continue;
        }
        const LONG camera = it->first.second;
        std::set<ULONGLONG>& holders = m_holders[camera];
        // If alarms A and B hold camera 5 and A falls due first, A just leaves the set. When B
        // falls due the set is empty and the camera goes to B's return preset.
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
    // The first tick runs at once, before any waiting; the relay thread waits first.
    do
        self->Tick();
    while (WaitForSingleObject(self->m_returnEvent, self->m_tickMs) == WAIT_TIMEOUT);
    return 0;
}

// ---- relays ----

BOOL CRelayRefresher::Start(DWORD tickMs) {
    m_tickMs = tickMs;
    // Manual-reset, so the signal stays set until the next Start resets it.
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

// The command thread ends first, so that no new countdown can start behind ClearIOMap. Outputs
// counting down are then switched off; holds still open or set to stay on are kept.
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

// Keeps one hold per alarm key, and in m_refs the number of holds per output. A begin sets the
// hold to the current linkage, an end starts its countdown, and an end with Forever keeps the
// outputs on.
void CRelayRefresher::Process(const LinkageMsg& msg) {
    const TrigParam& t = msg.trig;
    if (msg.begin) {
        // The hold becomes the linkage as it is now (outputs 96..127 do not exist). Outputs an
        // earlier begin of the alarm held and the linkage no longer names leave the hold: a pending
        // switch-off of them happens now, a "stay on" leaves them as they are.
        const DWORD now[3] = {t.RelayOut[0], t.RelayOut[1], t.RelayOut[2]};
        // Filled under the lock and switched on after it is released.
        std::vector<LONG> on;
        {
            AutoLock lock(m_lock.get());
            auto it = m_held.find(msg.key);
            if (it == m_held.end()) {
                it = m_held.emplace(msg.key, Held{{0, 0, 0}, 0, HoldState::Open}).first;
            }
            Held& h = it->second;
            const bool switchLeaving = h.state != HoldState::StayOn;
            for (LONG i = 0; i < Outputs; ++i) {
                // Compares the old hold with the new linkage, so a repeated begin does not count
                // an output twice. From outputs 1 and 2 to 2 and 3: 3 gains a reference, 1 loses
                // one, 2 keeps its count, and both 2 and 3 are switched on again.
                const bool was = Bit(h.mask, i), is = Bit(now, i);
                if (is && !was)
                    ++m_refs[i];
                else if (was && !is && --m_refs[i] <= 0) {
                    m_refs[i] = 0;
                    if (switchLeaving)
                        SwitchOff(i);
                }
                if (is)
                    on.push_back(i);
            }
            std::memcpy(h.mask, now, sizeof h.mask);
            h.state = HoldState::Open; // a new begin cancels a pending switch-off
            h.remaining = 0;
            // An alarm without outputs keeps no hold, so its later end finds nothing to do.
            if (on.empty())
                m_held.erase(it);
        }
        for (LONG i : on)
            m_devices->SetAlarmOut(i, TRUE);
        return;
    }
    if (t.RelayOutTime == Forever) {
        // The outputs stay on: the alarm keeps holding those its linkage still names.
        DWORD keep[3];
        // Read before taking m_lock, the same order FollowLinkage keeps: the channel lock comes
        // first.
        m_devices->RelayLinkage(msg.key, keep);
        AutoLock lock(m_lock.get());
        auto it = m_held.find(msg.key);
        if (it == m_held.end())
            return;
        // Tick passes over this state, so the hold lasts until a new begin or until the linkage or
        // ForgetOutputs takes its last output.
        it->second.state = HoldState::StayOn;
        if (!Narrow(it->second, keep))
            m_held.erase(it);
        return;
    }
    AutoLock lock(m_lock.get());
    auto it = m_held.find(msg.key);
    if (it == m_held.end())
        return;
    // A second end restarts the countdown with its own time.
    it->second.state = HoldState::Ending;
    it->second.remaining = t.RelayOutTime;
}

void CRelayRefresher::SwitchOff(LONG output) {
    m_devices->SetAlarmOut(output, FALSE);
}

// Takes outputs missing from `keep` out of the hold without switching them off. Mask 0b0111 with
// keep 0b0101 releases output 1 and returns true; false means the hold is empty and the caller
// erases it. The lock must be held, as m_refs changes.
bool CRelayRefresher::Narrow(Held& h, const DWORD keep[3]) {
    bool any = false;
    for (LONG i = 0; i < Outputs; ++i) {
        if (!Bit(h.mask, i))
            continue;
        if (Bit(keep, i)) {
            any = true;
            continue;
        }
        h.mask[i / 32] &= ~(1u << (i % 32));
        if (--m_refs[i] < 0)
            m_refs[i] = 0;
    }
    return any;
}

// Called with the lock held: gives up the alarm's hold and switches off what nothing else holds.
void CRelayRefresher::Release(ULONGLONG key) {
    auto it = m_held.find(key);
    if (it == m_held.end())
        return;
    for (LONG i = 0; i < Outputs; ++i) {
        // The mask test comes first, so outputs this alarm does not hold are not counted down. A
        // remaining count above 0 means another alarm keeps the output on.
        if (!Bit(it->second.mask, i) || --m_refs[i] > 0)
            continue;
        m_refs[i] = 0;
        SwitchOff(i);
    }
    m_held.erase(it);
}

void CRelayRefresher::Tick() {
    AutoLock lock(m_lock.get());
    // Due keys are collected first because Release erases from m_held, which would break the loop
    // over it. A time of 2 is released by the third tick.
    std::vector<ULONGLONG> due;
    for (auto& [key, h] : m_held) {
        if (h.state != HoldState::Ending)
            continue;
        if (h.remaining > 0)
            --h.remaining;
        else
            due.push_back(key);
    }
    for (ULONGLONG key : due)
        Release(key);
}

// Carries out pending switch-offs now, whatever time they have left.
void CRelayRefresher::ClearIOMap() {
    AutoLock lock(m_lock.get());
    std::vector<ULONGLONG> ended;
    for (auto& [key, h] : m_held)
        if (h.state == HoldState::Ending)
            ended.push_back(key);
    for (ULONGLONG key : ended)
        Release(key);
}

// Brings "stay on" holds in line with an edited linkage: the keys are gathered under the lock, the
// linkages read without it, and the holds then narrowed under it again.
void CRelayRefresher::FollowLinkage() {
    std::vector<ULONGLONG> keys;
    {
        AutoLock lock(m_lock.get());
        for (const auto& [key, h] : m_held)
            if (h.state == HoldState::StayOn)
                keys.push_back(key);
    }
    // The linkages are read without the lock: a camera's is read under its channel lock, which comes
    // before this one.
    std::vector<std::array<DWORD, 3>> keep(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        m_devices->RelayLinkage(keys[k], keep[k].data());
    AutoLock lock(m_lock.get());
    for (size_t k = 0; k < keys.size(); ++k) {
        // Looked up again, since the hold may have gone or changed while the lock was free.
        auto it = m_held.find(keys[k]);
        // A begin meanwhile took the linkage as it is now.
        if (it != m_held.end() && it->second.state == HoldState::StayOn &&
            !Narrow(it->second, keep[k].data()))
            m_held.erase(it);
    }
}

// Takes outputs out of all holds and sets their counts to 0 without a switch command. Holds left
// empty are erased, pending ones included.
void CRelayRefresher::ForgetOutputs(const std::vector<int>& outputs) {
    AutoLock lock(m_lock.get());
    DWORD keep[3] = {~0u, ~0u, ~0u};
    for (int output : outputs)
        if (output >= 0 && output < Outputs) {
            // Output 35 clears bit 3 of word 1.
            keep[output / 32] &= ~(1u << (output % 32));
            m_refs[output] = 0;
        }
    for (auto it = m_held.begin(); it != m_held.end();) {
        Held& h = it->second;
        bool any = false;
        for (int w = 0; w < 3; ++w) {
            h.mask[w] &= keep[w];
            any = any || h.mask[w];
        }
        it = any ? std::next(it) : m_held.erase(it);
    }
}

LONG CRelayRefresher::References(LONG output) {
    AutoLock lock(m_lock.get());
    return output >= 0 && output < Outputs ? m_refs[output] : 0;
}

size_t CRelayRefresher::PendingOffs() {
    AutoLock lock(m_lock.get());
    size_t n = 0;
    for (const auto& [key, h] : m_held)
        n += h.state == HoldState::Ending ? 1 : 0;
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
