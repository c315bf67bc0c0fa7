// SysLogQueue: callers hand system-log records to AddLog; a batch thread writes them to the database
// in batches of up to 99. No record waits longer than MaxWaitMs for its write (a crash loses at most
// those seconds), alarm and login records are written as soon as the batch thread takes them, and a
// countdown writes an empty batch 600 s after the last write. A maintenance thread marks old rows
// reusable every 30 minutes.
#pragma once

#include "core/records.h"
#include "engine/msg_queue.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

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
    // The longest a queued record waits for its write (tick clock), and the longest Flush waits.
    enum : ULONGLONG { MaxWaitMs = 3000 };
    enum : DWORD { FlushTimeoutMs = 30000 };

    SysLogQueue();
    ~SysLogQueue();

    void SetWriter(const SysLogWriter& writer) { m_writer = writer; }
    // Days kept before the maintenance marks rows reusable (LogSaveDays).
    void SetKeepDays(int days) { m_keepDays = days; }

    BOOL AddLog(SysLogRecord record);
    BOOL Start();
    // Writes every record queued before the call and returns once they are in the database (the log
    // queries call it first, so that they see the newest records). False when a write failed, the
    // batch thread did not answer within FlushTimeoutMs, or it is not running while records are queued.
    bool Flush();
    void Stop();

    // Alarm, login and logout records: the batch thread writes them without waiting for a full batch.
    static bool IsPrompt(const SysLogRecord& record);

private:
    static DWORD WINAPI BatchThread(LPVOID parameter);
    static DWORD WINAPI CountdownThread(LPVOID parameter);
    static DWORD WINAPI MaintenanceThread(LPVOID parameter);
    // Each answers false when a write of the batch failed.
    bool WriteBatch();
    bool Append(const SysLogRecord& record);
    bool DrainRing();
    void FinishFlushes(ULONGLONG round, bool ok, bool running);

    HANDLE m_batchThread = nullptr;
    HANDLE m_maintenanceThread = nullptr;
    HANDLE m_countdownThread = nullptr;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_flushEvent = nullptr;
    std::atomic<LONG> m_countdown{CountdownSeconds};
    // Tick at which the oldest record not yet written was queued (or, for records left in the ring
    // at a write, the tick of that write); 0 when everything queued is written.
    std::atomic<ULONGLONG> m_oldestTick{0};
    SysLogRecord m_batch[BatchSize];
    LONG m_batchCount = 0;
    // Flush rounds: a caller asks for round m_flushAsked and waits until m_flushDone reaches it.
    std::mutex m_flushLock;
    std::condition_variable m_flushCv;
    ULONGLONG m_flushAsked = 0;
    ULONGLONG m_flushDone = 0;
    bool m_flushOk = true;
    bool m_batchRunning = false;
    SysLogWriter m_writer;
    int m_keepDays = 30;
};
