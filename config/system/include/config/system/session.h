// The login state of the running program: who is logged in, whether the station is locked, and the
// one place that carries out a successful login. The current user's id and name and the lock flag
// live in theApp (m_CurUserId, m_CurUserName, m_SystemLocked); the rest lives here.
// Everything is called on the user-interface thread; the flags other threads read are atomic.
#pragma once

#include "core/settings_records.h"
#include "core/stored_time.h"
#include "platform/gui/user.h"
#include "platform/win32/win32.h"

#include <atomic>

struct LoginSession {
    std::atomic<LONG> m_nCurUserType{-1};
    // 1 once a login has succeeded since the program started (automatic login is tried only before).
    std::atomic<LONG> m_bLoggedIn{0};
    // 1 while a login dialog window exists, so that a locked station opens no second one.
    std::atomic<LONG> m_bLoginDlgShown{0};
    // The open login dialog's window, the only one that takes input while the station is locked.
    std::atomic<HWND> m_hLoginDlg{nullptr};
    StoredOleTime m_LoginTime{};
    // The application's EnableFrames (frames follow the lock and the user's rights); null: none.
    void (*m_pfnEnableFrames)() = nullptr;
};
LoginSession& Session();

// Sets or clears the station's lock: theApp.m_SystemLocked and the skinned windows' input filter.
void SetSystemLocked(BOOL locked);
BOOL IsSystemLocked();

// A system-log record of an operation of the current user (major type 3, the sub-type, now).
SysLogRecord MakeOperationLog(LONG subType);
// Queues it (SysLogQueue::AddLog) once a login succeeded since start; before that writes it straight
// into the log table, as the queue's writer may not run yet.
void AddOperationLog(LONG subType);
// Queues the record (the dialogs' entries).
void QueueOperationLog(LONG subType);

// What every successful login does: clears the lock, makes the account the current user, logs the
// local login (sub-type 80) with its time as the login time, enables the frames and marks that a
// login succeeded.
void CompleteLogin(LONG userId, LONG userType, const char* userName);
