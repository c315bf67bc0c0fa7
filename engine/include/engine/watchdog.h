// The hardware watchdog wrapper and the program's crash log.
#pragma once

#include "platform/win32/win32.h"

#include <atomic>

// Opens the watchdog board with a time-out and feeds it from a heartbeat thread at a third of the
// time-out, so that a late wake-up never lets the board run out; at the end it tells the board that
// the program ends or that the PC is to restart.
class CWatchDogWrap {
public:
    CWatchDogWrap() = default;
    ~CWatchDogWrap() { Close(); }
    CWatchDogWrap(const CWatchDogWrap&) = delete;
    CWatchDogWrap& operator=(const CWatchDogWrap&) = delete;

    // False when the board does not open or the heartbeat thread cannot run.
    bool Open(int seconds);
    bool SendRestart();
    bool SendExit();
    bool Close();
    bool IsOpen() const { return m_opened; }
    // Milliseconds between two heartbeats for a time-out.
    static DWORD FeedPeriodMs(int seconds);

private:
    static DWORD WINAPI HeartbeatThread(LPVOID parameter);

    std::atomic<int> m_timeout{5};
    std::atomic<bool> m_opened{false};
    HANDLE m_stopEvent = nullptr;
    HANDLE m_thread = nullptr;
};

// The crash log "<program>_exp.log": "Start" when constructed, "End" when destroyed, and the fault
// reason, registers and stack of a crash, written by the crash filter it installs.
class CExpLog {
public:
    CExpLog();
    ~CExpLog();
    CExpLog(const CExpLog&) = delete;
    CExpLog& operator=(const CExpLog&) = delete;
};
