// SysLogQueue: callers hand system-log records to AddLog; a batch thread writes them to the database
// in batches of up to 99, a countdown forces a write 600 s after the last one, and a maintenance
// thread marks old rows reusable every 30 minutes.
#pragma once

#include "core/records.h"
#include "engine/msg_queue.h"
#include "platform/win32/win32.h"

#include <atomic>

// Where batches go: the database's batch write (takes ownership of the new[] array and answers
// non-zero on success) and the ageing of old rows.
struct SysLogWriter {
    int (*WriteBatch)(void* context, SysLogRecord* records, int count) = nullptr;
    int (*MarkOld)(void* context, int days) = nullptr;
    void* context = nullptr;
};
// The configuration database's writer (g_NvrDatabase).
SysLogWriter DatabaseSysLogWriter();

class SysLogQueue : public MsgQueue<SysLogRecord> {
public:
    enum { BatchSize = 100, BatchLimit = 99, CountdownSeconds = 600 };

    SysLogQueue();
    ~SysLogQueue();

    void SetWriter(const SysLogWriter& writer) { m_writer = writer; }
    // Days kept before the maintenance marks rows reusable (LogSaveDays).
    void SetKeepDays(int days) { m_keepDays = days; }

    BOOL AddLog(SysLogRecord record) { return Push(record); }
    BOOL Start();
    int Flush();
    void Stop();

private:
    static DWORD WINAPI BatchThread(LPVOID parameter);
    static DWORD WINAPI CountdownThread(LPVOID parameter);
    static DWORD WINAPI MaintenanceThread(LPVOID parameter);
    void WriteBatch();

    HANDLE m_batchThread = nullptr;
    HANDLE m_maintenanceThread = nullptr;
    HANDLE m_countdownThread = nullptr;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_flushEvent = nullptr;
    std::atomic<LONG> m_countdown{CountdownSeconds};
    SysLogRecord m_batch[BatchSize];
    LONG m_batchCount = 0;
    CRITICAL_SECTION m_flushLock{};
    SysLogWriter m_writer;
    int m_keepDays = 30;
};
