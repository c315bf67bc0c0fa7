#include "db/database.h"
#include "engine/mainwnd_queue.h"
#include "engine/syslog_queue.h"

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
    InitializeCriticalSection(&m_flushLock);
}

SysLogQueue::~SysLogQueue() {
    Stop();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    if (m_flushEvent)
        CloseHandle(m_flushEvent);
    DeleteCriticalSection(&m_flushLock);
    Destroy();
}

BOOL SysLogQueue::Start() {
    // The stop events stay set after a Stop: a restarted queue clears them first.
    if (!m_batchThread && !m_maintenanceThread && !m_countdownThread) {
        ResetEvent(GetExitEvent());
        ResetEvent(m_stopEvent);
    }
    if (!m_batchThread)
        m_batchThread = CreateThread(nullptr, 0, &SysLogQueue::BatchThread, this, 0, nullptr);
    if (!m_maintenanceThread)
        m_maintenanceThread = CreateThread(nullptr, 0, &SysLogQueue::MaintenanceThread, this, 0, nullptr);
    if (!m_countdownThread)
        m_countdownThread = CreateThread(nullptr, 0, &SysLogQueue::CountdownThread, this, 0, nullptr);
    return Alloc(DefaultCapacity);
}

int SysLogQueue::Flush() {
    EnterCriticalSection(&m_flushLock);
    SetEvent(m_flushEvent);
    LeaveCriticalSection(&m_flushLock);
    return 0;
}

// Writes the batch; a failed write is tried once more before the batch is given up.
void SysLogQueue::WriteBatch() {
    for (int attempt = 0; attempt < 2 && m_writer.WriteBatch; ++attempt) {
        SysLogRecord* records = new (std::nothrow) SysLogRecord[BatchSize];
        if (!records)
            break;
        for (int i = 0; i < BatchSize; ++i)
            records[i] = m_batch[i];
        if (m_writer.WriteBatch(m_writer.context, records, m_batchCount))
            break;
    }
    m_countdown = CountdownSeconds;
    m_batchCount = 0;
}

DWORD WINAPI SysLogQueue::BatchThread(LPVOID parameter) {
    SysLogQueue* self = static_cast<SysLogQueue*>(parameter);
    const HANDLE events[3] = {self->GetExitEvent(), self->GetDataEvent(), self->m_flushEvent};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) {
            // Nothing queued is lost at exit: take what is left and write it.
            SysLogRecord record;
            while (self->Pop(record)) {
                self->m_batch[self->m_batchCount++] = record;
                if (self->m_batchCount >= BatchLimit)
                    self->WriteBatch();
            }
            if (self->m_batchCount > 0)
                self->WriteBatch();
            return 0;
        }
        if (r == WAIT_OBJECT_0 + 1) {
            SysLogRecord record;
            if (self->Pop(record)) {
                self->m_batch[self->m_batchCount++] = record;
                if (self->m_batchCount >= BatchLimit)
                    self->WriteBatch();
            }
        } else if (r == WAIT_OBJECT_0 + 2) {
            self->WriteBatch();
            ResetEvent(self->m_flushEvent);
        }
    }
}

DWORD WINAPI SysLogQueue::CountdownThread(LPVOID parameter) {
    SysLogQueue* self = static_cast<SysLogQueue*>(parameter);
    const HANDLE events[2] = {self->GetExitEvent(), self->m_stopEvent};
    while (WaitForMultipleObjects(2, events, FALSE, 1000) == WAIT_TIMEOUT) {
        if (--self->m_countdown < 1)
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
