/*
 * Turns repeated alarm pulses into one begin message and one end message per key. AlarmBegin opens
 * an entry or refreshes its last pulse; the check thread, or AlarmEnd by code, marks it ended, and
 * a later pulse reopens it. Messages go out through Report while m_lock is held, and nothing is
 * sent until SetCallback has set a callback. AlarmBegin and Check do nothing before Start. The
 * guard-time test and the copying of linkage parameters stand apart from this state.
 */
#include "engine/alarm.h"

#include "engine/thread_stop.h"

#include <cmath>
#include <cstring>

int SysIsInGuardTime(const TrigParam& trig, const SYSTEMTIME& now) {
    const int day = now.wDayOfWeek % 7;
    const int at = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
    for (const GuardPeriod& p : trig.GuardTime[day]) {
        if (!p.StartHour && !p.StartMin && !p.EndHour && !p.EndMin)
            continue;
        // Both ends are inclusive, the end up to its last second: 08:00 to 17:30 matches 28800 to
        // 63059. A period that ends before it starts matches nothing, so a span over midnight
        // needs an entry on both days.
        if (p.StartHour * 3600 + p.StartMin * 60 <= at && at <= p.EndHour * 3600 + p.EndMin * 60 + 59)
            return 1;
    }
    return 0;
}

int SysIsInGuardTime(const TrigParam& trig) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return SysIsInGuardTime(trig, now);
}

CAlarmFilter::CAlarmFilter() {
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

// Pause joins the check thread first, because that thread waits on the event closed here.
CAlarmFilter::~CAlarmFilter() {
    Pause();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

int CAlarmFilter::SetCallback(Callback callback, void* context) {
    if (!callback)
        return 0;
    AutoLock lock(m_lock.get());
    m_callback = callback;
    m_context = context;
    return 1;
}

// With INFINITE no thread is made and Check has to be called from elsewhere. The event is reset
// because an earlier Pause leaves it signalled.
int CAlarmFilter::Start(DWORD checkMs) {
    if (m_thread)
        return 1;
    m_checkMs = checkMs;
    ResetEvent(m_stopEvent);
    m_running = 1;
    if (checkMs != INFINITE) {
        m_thread = CreateThread(nullptr, 0, &CAlarmFilter::CheckThread, this, CREATE_SUSPENDED, nullptr);
        if (!m_thread) {
            m_running = 0;
            return 0;
        }
        ResumeThread(m_thread);
    }
    return 1;
}

// Called with the lock held: the callback only queues the message.
void CAlarmFilter::Report(const DevMsg& msg) {
    if (m_callback)
        m_callback(m_context, msg);
}

void CAlarmFilter::AlarmBegin(ULONGLONG key, DevMsg msg) {
    if (!m_running)
        return;
    const StoredOleTime now = StoredOleTimeNow();
    AutoLock lock(m_lock.get());
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // A known key keeps the data of its first message; a further pulse just moves the times,
        // and is reported if the alarm had ended.
        Entry& e = it->second;
        e.lastPulse = now.GetDate();
        e.msg.time = now;
        if (e.msg.end) {
            e.msg.end = 0;
            e.msg.begin = 1;
            Report(e.msg);
        }
        return;
    }
    msg.id = key;
    msg.begin = 1;
    msg.end = 0;
    Entry e{msg, msg.time.GetDate()};
    m_entries.emplace(key, e);
    Report(msg);
}

void CAlarmFilter::Check() {
    if (!m_running)
        return;
    AutoLock lock(m_lock.get());
    const StoredOleTime now = StoredOleTimeNow();
    for (auto& [key, e] : m_entries) {
        if (!m_running)
            break;
        if (e.msg.end)
            continue;
        // OLE dates count days, hence 86400. With a delay of 5, a pulse 5.4 s old rounds to 5 and
        // stays, one 5.6 s old rounds to 6 and ends.
        const double seconds = std::round((now.GetDate() - e.lastPulse) * 86400.0);
        if (seconds > m_endDelay) {
            e.msg.end = 1;
            e.msg.begin = 0;
            e.msg.time = now;
            Report(e.msg);
        }
    }
}

// Compares the low 32 bits of the key, so one code can end several entries: key 0x0000000500000007
// matches code 7. Returns 1 even when nothing matched.
int CAlarmFilter::AlarmEnd(DWORD code) {
    AutoLock lock(m_lock.get());
    const StoredOleTime now = StoredOleTimeNow();
    for (auto& [key, e] : m_entries) {
        if (e.msg.end || static_cast<DWORD>(key) != code)
            continue;
        e.msg.begin = 0;
        e.msg.end = 1;
        e.msg.time = now;
        Report(e.msg);
    }
    return 1;
}

// Entries survive a pause. The caller must not hold m_lock, since the check thread may need it
// before it can finish.
void CAlarmFilter::Pause() {
    m_running = 0;
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    JoinStoppedThread(m_thread, 3000, "the alarm filter's check thread");
}

void CAlarmFilter::StopAll() {
    m_running = 0;
    {
        // The lock is confined to this block: Pause waits for the check thread, which may itself
        // be waiting for the lock in Check.
        AutoLock lock(m_lock.get());
        for (auto& [key, e] : m_entries) {
            if (e.msg.end)
                continue;
            DevMsg end = e.msg;
            end.begin = 0;
            end.end = 1;
            Report(end);
        }
        m_entries.clear();
    }
    Pause();
}

size_t CAlarmFilter::EntryCount() {
    AutoLock lock(m_lock.get());
    return m_entries.size();
}

DWORD WINAPI CAlarmFilter::CheckThread(LPVOID parameter) {
    CAlarmFilter* self = static_cast<CAlarmFilter*>(parameter);
    while (WaitForSingleObject(self->m_stopEvent, self->m_checkMs) == WAIT_TIMEOUT)
        self->Check();
    return 0;
}

void CopyTrigParam(TrigParam* target, const TrigParam* source, DWORD parts, BOOL copyGuard) {
    if (!target || !source)
        return;
    if (copyGuard)
        std::memcpy(target->GuardTime, source->GuardTime, sizeof target->GuardTime);
    static const DWORD bits[] = {0x001, 0x010, 0x002, 0x020, 0x004, 0x008, 0x100, 0x080, 0x200};
    for (DWORD bit : bits) {
        if (!(parts & bit))
            continue;
        // The bit is replaced, not added: target 0x013, source 0x020 and parts 0x030 give 0x023.
        // For 0x100, 0x080 and 0x200 this bit is the whole copy.
        target->HandleType = (target->HandleType & ~bit) | (source->HandleType & bit);
        switch (bit) {
        case 0x001:
            std::memcpy(target->RecordChannel, source->RecordChannel, sizeof target->RecordChannel);
            std::memcpy(target->RecordTime, source->RecordTime, sizeof target->RecordTime);
            break;
        case 0x010:
            std::memcpy(target->RelayOut, source->RelayOut, sizeof target->RelayOut);
            std::memcpy(target->RelayOutClose, source->RelayOutClose, sizeof target->RelayOutClose);
            target->RelayOutTime = source->RelayOutTime;
            break;
        case 0x002:
            std::memcpy(target->EnablePreset, source->EnablePreset, sizeof target->EnablePreset);
            std::memcpy(target->EnableCruise, source->EnableCruise, sizeof target->EnableCruise);
            std::memcpy(target->EnableTrack, source->EnableTrack, sizeof target->EnableTrack);
            std::memcpy(target->Preset, source->Preset, sizeof target->Preset);
            std::memcpy(target->BackToPreset, source->BackToPreset, sizeof target->BackToPreset);
            break;
        case 0x020:
            target->PopChan = source->PopChan;
            break;
        case 0x004:
            target->AudioIndex = source->AudioIndex;
            break;
        case 0x008:
            target->AttachImageIdx = source->AttachImageIdx;
            break;
        default:
            break;
        }
    }
}
