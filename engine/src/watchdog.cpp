/*
 * Keeps a watchdog board fed from a thread of its own and writes faults to the crash log. Open
 * arms the board and starts the thread, which feeds it until Close signals the stop event.
 * SendRestart and SendExit are refused outside that span, so they must come before Close.
 * Separately, constructing a CExpLog installs the crash filter.
 */
#include "engine/watchdog.h"

#include "sdk/bugslayer/crash_handler.h"
#include "engine/thread_stop.h"
#include "sdk/kennelo/kennelo.h"

#include <cstring>

// A third of the timeout, but at least a second: 10 s gives 3333 ms, 2 s gives 666, raised to
// 1000.
DWORD CWatchDogWrap::FeedPeriodMs(int seconds) {
    const DWORD third = static_cast<DWORD>(seconds > 0 ? seconds : 1) * 1000 / 3;
    return third < 1000 ? 1000 : third;
}

bool CWatchDogWrap::Open(int seconds) {
    if (m_opened || !OpenWatchDog(seconds))
        return false;
    m_timeout = seconds;
    // Auto-reset: a stop set while the thread is feeding stays signalled until its next wait.
    m_stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_thread = m_stopEvent ? CreateThread(nullptr, 0, &CWatchDogWrap::HeartbeatThread, this, CREATE_SUSPENDED,
                                          nullptr)
                           : nullptr;
    if (!m_thread) {
        // Nothing would feed the board: disarm it again rather than let it restart the PC.
        SendHeartbeat(HEARTBEAT_EXIT);
        if (m_stopEvent) {
            CloseHandle(m_stopEvent);
            m_stopEvent = nullptr;
        }
        return false;
    }
    m_opened = true;
    // Created suspended, so m_thread and m_opened are set before the first heartbeat.
    ResumeThread(m_thread);
    return true;
}

bool CWatchDogWrap::SendRestart() {
    return m_opened && SendHeartbeat(HEARTBEAT_RESTART);
}

bool CWatchDogWrap::SendExit() {
    return m_opened && SendHeartbeat(HEARTBEAT_EXIT);
}

bool CWatchDogWrap::Close() {
    if (!m_opened)
        return false;
    if (m_thread) {
        SetEvent(m_stopEvent);
        // Must finish before the event is closed, since the thread waits on it.
        JoinStoppedThread(m_thread, 3000, "the watchdog heartbeat");
    }
    if (m_stopEvent) {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
    m_opened = false;
    return true;
}

DWORD WINAPI CWatchDogWrap::HeartbeatThread(LPVOID parameter) {
    CWatchDogWrap* self = static_cast<CWatchDogWrap*>(parameter);
    do {
        if (GetWatchdogStatus() == WATCHDOG_NOT_OPEN)
            OpenWatchDog(self->m_timeout);
        SendHeartbeat(HEARTBEAT_FEED);
    } while (WaitForSingleObject(self->m_stopEvent, FeedPeriodMs(self->m_timeout)) == WAIT_TIMEOUT);
    return 0;
}

// ---- crash log ----

namespace {

LONG CALLBACK CrashFilter(EXCEPTION_POINTERS* exception) {
    // Built in a fixed buffer: nothing here may allocate.
    static char text[16384];
    size_t used = 0;
    auto add = [&](const char* part) {
        if (!part)
            return;
        const size_t n = std::strlen(part);
        // One byte is kept for the final zero: with 16380 used, a longer part is cut to 3.
        const size_t room = sizeof text - 1 - used;
        std::memcpy(text + used, part, n < room ? n : room);
        used += n < room ? n : room;
    };
    add(GetFaultReason(exception));
    add("\r\n\r\n");
    add(GetRegisterString(exception));
    add("\r\n\r\n");
    const DWORD options = STACKLINE_ADDRESS | STACKLINE_MODULE | STACKLINE_SYMBOL | STACKLINE_SRCLINE;
    for (const char* line = GetFirstStackTraceString(options, exception); line;
         line = GetNextStackTraceString(options, exception)) {
        add(line);
        add("\r\n");
    }
    text[used] = 0;
    CrashLogAppend(text);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

CExpLog::CExpLog() {
    CrashLogAppend("Start");
    SetCrashHandlerFilter(&CrashFilter);
}

CExpLog::~CExpLog() {
    CrashLogAppend("End");
}
