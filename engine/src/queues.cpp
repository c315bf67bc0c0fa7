#include "db/database.h"
#include "engine/mainwnd_queue.h"
#include "engine/syslog_queue.h"

#include <algorithm>
#include <chrono>
#include <new>

// ---- system-log queue ----

SysLogWriter DatabaseSysLogWriter() {
    SysLogWriter writer;
    writer.WriteBatch = [](void*, SysLogRecord* records, int count) {
        return g_NvrDatabase.WriteSysLogBatch(records, count);
    };
    writer.MarkOld = [](void*, int days) { return g_NvrDatabase.MarkOldLogsReusable(days); };
    return writer;
}

SysLogQueue::SysLogQueue() : m_writer(DatabaseSysLogWriter()) {
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_flushEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

SysLogQueue::~SysLogQueue() {
    Stop();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    if (m_flushEvent)
        CloseHandle(m_flushEvent);
    Destroy();
}

bool SysLogQueue::IsPrompt(const SysLogRecord& record) {
    switch (record.MajorLogType) {
    case LogMajorAlarm:
        return true;
    case LogMajorException: // failed remote logins
        return record.SubLogType == 34;
    case LogMajorOperation: // local login and lock, remote login and logout
        return record.SubLogType == 80 || record.SubLogType == 81 || record.SubLogType == 112 ||
               record.SubLogType == 113;
    default:
        return false;
    }
}

BOOL SysLogQueue::AddLog(SysLogRecord record) {
    if (!Push(record))
        return FALSE;
    // The first record after a write starts the clock of its wait. The batch thread clears the mark
    // before it looks at the ring, so a record pushed meanwhile is either seen there or marked here.
    ULONGLONG unmarked = 0;
    m_oldestTick.compare_exchange_strong(unmarked, std::max<ULONGLONG>(GetTickCount64(), 1));
    return TRUE;
}

BOOL SysLogQueue::Start() {
    // The stop events stay set after a Stop: a restarted queue clears them first.
    if (!m_batchThread && !m_maintenanceThread && !m_countdownThread) {
        ResetEvent(GetExitEvent());
        ResetEvent(m_stopEvent);
    }
    if (!m_batchThread) {
        m_batchThread = CreateThread(nullptr, 0, &SysLogQueue::BatchThread, this, 0, nullptr);
        std::lock_guard lk(m_flushLock);
        m_batchRunning = m_batchThread != nullptr;
    }
    if (!m_maintenanceThread)
        m_maintenanceThread = CreateThread(nullptr, 0, &SysLogQueue::MaintenanceThread, this, 0, nullptr);
    if (!m_countdownThread)
        m_countdownThread = CreateThread(nullptr, 0, &SysLogQueue::CountdownThread, this, 0, nullptr);
    return Alloc(DefaultCapacity);
}

bool SysLogQueue::Flush() {
    std::unique_lock lk(m_flushLock);
    if (!m_batchRunning)
        return IsEmpty() != 0;
    const ULONGLONG round = ++m_flushAsked;
    SetEvent(m_flushEvent);
    const bool answered = m_flushCv.wait_for(lk, std::chrono::milliseconds(FlushTimeoutMs),
                                             [&] { return m_flushDone >= round; });
    return answered && m_flushOk;
}

void SysLogQueue::FinishFlushes(ULONGLONG round, bool ok, bool running) {
    {
        std::lock_guard lk(m_flushLock);
        if (round > m_flushDone) {
            m_flushDone = round;
            m_flushOk = ok;
        }
        if (!running) {
            // Nothing is written after the exit: a later caller is not left waiting.
            m_flushDone = m_flushAsked;
            m_batchRunning = false;
        }
    }
    m_flushCv.notify_all();
}

// Writes the batch; a failed write is tried once more before the batch is given up.
bool SysLogQueue::WriteBatch() {
    bool written = false;
    for (int attempt = 0; attempt < 2 && m_writer.WriteBatch && !written; ++attempt) {
        SysLogRecord* records = new (std::nothrow) SysLogRecord[BatchSize];
        if (!records)
            break;
        for (int i = 0; i < BatchSize; ++i)
            records[i] = m_batch[i];
        written = m_writer.WriteBatch(m_writer.context, records, m_batchCount) != 0;
    }
    m_countdown = CountdownSeconds;
    m_batchCount = 0;
    m_oldestTick = 0;
    if (!IsEmpty())
        m_oldestTick = std::max<ULONGLONG>(GetTickCount64(), 1);
    return written;
}

bool SysLogQueue::Append(const SysLogRecord& record) {
    m_batch[m_batchCount++] = record;
    return m_batchCount < BatchLimit || WriteBatch();
}

// Moves what the ring holds into the batch, writing each full batch. At most one ring's worth is
// taken, so producers that keep adding cannot hold a flush up.
bool SysLogQueue::DrainRing() {
    bool ok = true;
    SysLogRecord record;
    for (LONG n = GetCapacity(); n > 0 && Pop(record); --n)
        ok = Append(record) && ok;
    return ok;
}

DWORD WINAPI SysLogQueue::BatchThread(LPVOID parameter) {
    SysLogQueue* self = static_cast<SysLogQueue*>(parameter);
    // A flush is served before more data, so that a steady stream of records cannot delay it.
    const HANDLE events[3] = {self->GetExitEvent(), self->m_flushEvent, self->GetDataEvent()};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) {
            // Nothing queued is lost at exit: take what is left and write it.
            ULONGLONG round;
            {
                std::lock_guard lk(self->m_flushLock);
                round = self->m_flushAsked;
            }
            bool ok = true;
            SysLogRecord record;
            while (self->Pop(record))
                ok = self->Append(record) && ok;
            if (self->m_batchCount > 0)
                ok = self->WriteBatch() && ok;
            self->FinishFlushes(round, ok, false);
            return 0;
        }
        if (r == WAIT_OBJECT_0 + 1) {
            // The round is read after the reset: a Flush that asks later sets the event again. Every
            // record queued before that Flush asked is in the ring now and is written in this round.
            ResetEvent(self->m_flushEvent);
            ULONGLONG round;
            {
                std::lock_guard lk(self->m_flushLock);
                round = self->m_flushAsked;
            }
            bool ok = self->DrainRing();
            ok = self->WriteBatch() && ok;
            self->FinishFlushes(round, ok, true);
        } else if (r == WAIT_OBJECT_0 + 2) {
            SysLogRecord record;
            if (self->Pop(record)) {
                self->Append(record);
                if (IsPrompt(record)) {
                    self->DrainRing();
                    if (self->m_batchCount > 0)
                        self->WriteBatch();
                }
            }
        }
    }
}

DWORD WINAPI SysLogQueue::CountdownThread(LPVOID parameter) {
    SysLogQueue* self = static_cast<SysLogQueue*>(parameter);
    const HANDLE events[2] = {self->GetExitEvent(), self->m_stopEvent};
    while (WaitForMultipleObjects(2, events, FALSE, 1000) == WAIT_TIMEOUT) {
        const ULONGLONG oldest = self->m_oldestTick;
        const bool due = oldest != 0 && GetTickCount64() - oldest >= MaxWaitMs;
        if (--self->m_countdown < 1 || due)
            SetEvent(self->m_flushEvent);
    }
    return 0;
}

DWORD WINAPI SysLogQueue::MaintenanceThread(LPVOID parameter) {
    SysLogQueue* self = static_cast<SysLogQueue*>(parameter);
    for (;;) {
        for (int i = 0; i < 1800; ++i)
            if (WaitForSingleObject(self->m_stopEvent, 1000) != WAIT_TIMEOUT)
                return 0;
        if (self->m_writer.MarkOld)
            self->m_writer.MarkOld(self->m_writer.context, self->m_keepDays);
    }
}

void SysLogQueue::Stop() {
    // The batch thread drains the ring and writes the last batch when it sees the exit event; a
    // missing batch thread cannot drain, so the wait for an empty ring is bounded.
    for (int i = 0; i < 50 && !IsEmpty() && !m_batchThread; ++i)
        Sleep(100);
    if (m_batchThread) {
        SetExitEvent();
        WaitForSingleObject(m_batchThread, INFINITE);
        CloseHandle(m_batchThread);
        m_batchThread = nullptr;
    }
    for (HANDLE* thread : {&m_maintenanceThread, &m_countdownThread}) {
        if (*thread) {
            SetEvent(m_stopEvent);
            WaitForSingleObject(*thread, INFINITE);
            CloseHandle(*thread);
            *thread = nullptr;
        }
    }
}

// ---- main-window message queue ----

BOOL MainWndMsgQueue::Start() {
    // The exit event stays set after a Stop: a restarted queue clears it first.
    if (!m_thread) {
        ResetEvent(GetExitEvent());
        m_thread = CreateThread(nullptr, 0, &MainWndMsgQueue::PostThread, this, 0, nullptr);
    }
    return m_thread != nullptr;
}

void MainWndMsgQueue::Stop() {
    SetExitEvent();
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
}

DWORD WINAPI MainWndMsgQueue::PostThread(LPVOID parameter) {
    MainWndMsgQueue* self = static_cast<MainWndMsgQueue*>(parameter);
    const HANDLE events[2] = {self->GetExitEvent(), self->GetDataEvent()};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 + 1)
            return 0;
        MainWndMsg msg;
        if (!self->Pop(msg))
            continue;
        IMainWndSink* sink = self->m_sink;
        if (sink && sink->IsWindowAlive())
            sink->Post(msg.message, msg.wParam, msg.lParam);
    }
}
