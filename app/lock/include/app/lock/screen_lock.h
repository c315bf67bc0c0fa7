// The screen lock as the main frame and the application carry it out. While the station is locked
// the frames are disabled, the skinned windows refuse input and the application's message filter
// lets key and mouse-button presses reach no window but the login dialog; only a successful login
// through CDlgLogin unlocks it.
#pragma once

#include "app/lock/idle_monitor.h"

#include "platform/mfc/mfc.h"

// Messages and commands of the main frame.
enum : UINT {
    WM_LOGIN_UNLOCK = 0x464, // a click while locked: log in (posted by the application's filter)
    WM_IDLE_LOCK = 0x46C,    // the idle time was reached
    WM_IDLE_WAKE = 0x46D,    // the first left click after an automatic lock
    WM_LOCK_SYSTEM = 0x677,  // the lock command from the user pages (answers 1)
    ID_LOCK_SYSTEM = 32867,  // lock, or log in while locked
    ID_KEY_LOCK = 32957      // system key lock on or off
};

// The idle callback: posts WM_IDLE_LOCK to the monitor's window.
void PostIdleLock(CIdleMonitor* monitor);

// WM_IDLE_LOCK: locks an unlocked station (no log entry) and tells the monitor it is locked.
void LockByIdle(CIdleMonitor* monitor);
// The lock command (ID_LOCK_SYSTEM, WM_LOCK_SYSTEM) on an unlocked station: locks it and logs the
// lock (sub-type 0x51). On a locked station the command is the login: LoginToUnlock.
void LockByCommand(CWnd* mainWnd, void (*applyUserRights)());
// WM_IDLE_WAKE: brings the main window forward and marks the prompt as posted.
void WakeFromIdle(CWnd* mainWnd, CIdleMonitor* monitor);
// WM_LOGIN_UNLOCK: the modal login; on OK the rights step (CMiraxApp::ApplyUserRights). Nothing
// while a login dialog is already open. The dialog's result.
INT_PTR LoginToUnlock(CWnd* mainWnd, void (*applyUserRights)());

// The application's filter while the station is locked (called first by its PreTranslateMessage
// once start-up has finished): swallows key and mouse-button presses meant for any window but the
// login dialog, shows the lock cursor on mouse moves and turns a left-button release into
// WM_LOGIN_UNLOCK to the main window, both while no login dialog is open. TRUE when swallowed.
BOOL FilterLockedAppInput(const MSG* msg, HWND mainWnd, HCURSOR lockCursor);

// The system key lock: a WH_KEYBOARD_LL hook that swallows the system key combinations (Ctrl+Esc,
// Alt+Tab, Alt+Esc, the Windows keys, Alt with Ctrl) and the task-manager policy
// "DisableTaskMgr" under HKEY_CURRENT_USER "Software\Microsoft\Windows\CurrentVersion\Policies\System".
class CKeyLock {
public:
    ~CKeyLock();
    // Both answer the registry call's result (0 on success); the flag follows only a success.
    LONG Install();
    LONG Remove();
    BOOL IsOn() const { return m_bOn; }
    // Whether the hook swallows this key event (code, the event's key and flags, Ctrl held).
    static BOOL Swallows(DWORD vkCode, DWORD flags, BOOL controlDown);

private:
    static LRESULT CALLBACK KeyLockProc(int code, WPARAM wParam, LPARAM lParam);
    BOOL m_bOn = FALSE;
};

// The alarm beep: a worker sounds the speaker ten times (800 Hz, 100 ms, then 100 ms quiet) when
// the beep setting is on (non-zero). `beep` stands for Beep (tests count); `thread`, when given,
// receives the worker's handle (the caller closes it). FALSE when no worker was started.
typedef BOOL (*BeepFunc)(DWORD frequency, DWORD duration);
BOOL StartAlarmBeep(BYTE beepSetting, BeepFunc beep = nullptr, HANDLE* thread = nullptr);
