// CIdleMonitor: counts the time without input and calls back when it reaches the lock time; after
// an automatic lock it posts a wake message on the first left click. Keyboard input counts when it
// reaches the user-interface thread (a WH_KEYBOARD hook of the thread that starts the monitor),
// mouse input anywhere on the desktop (a WH_MOUSE_LL hook). A watcher thread looks at the idle
// time once a second on the tick clock; while the station stays idle the callback repeats every
// lock period. There is one monitor in the program: the hooks reach it through one global pointer.
//
// The main frame starts it in its creation and stops it on WM_DESTROY:
//     m_idle.Start(theApp.m_SysParam.LockScreen, m_hWnd, WM_IDLE_WAKE, [](CIdleMonitor* m) {
//         ::PostMessage(m->GetWindow(), WM_IDLE_LOCK, 0, 0); });
#pragma once

#include "platform/gui/user.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <memory>

class CIdleMonitor {
public:
    typedef void (*IdleCallback)(CIdleMonitor* monitor);

    CIdleMonitor();
    ~CIdleMonitor();
    CIdleMonitor(const CIdleMonitor&) = delete;
    CIdleMonitor& operator=(const CIdleMonitor&) = delete;

    // Starts the watcher and the hooks; minutes < 1 counts nothing. Answers 1.
    int Start(int minutes, HWND window, UINT message, IdleCallback callback);
    // Removes the hooks and ends the watcher (waiting at most 5 s; a watcher that has not ended by
    // then keeps its own state and never calls back). Answers 1.
    int Stop();
    // A new lock time, counted from now; 0 switches the automatic lock off. 0 when never started.
    int SetLockTime(int minutes);
    // The prompt-posted and locked flags (after an automatic lock: 0, 1; after the wake: 1, 1).
    void SetState(int promptPosted, int locked);

    HWND GetWindow() const { return m_window; }
    BOOL IsActive() const;
    // Seconds since the last input (or the last callback).
    int IdleSeconds() const;

private:
    struct Shared;
    static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI WatchThread(LPVOID parameter);
    void InstallMouseHook();
    void RemoveMouseHook();

    HHOOK m_keyboardHook = nullptr;
    HHOOK m_mouseHook = nullptr;
    HWND m_window = nullptr;
    UINT m_wakeMessage = 0;
    std::shared_ptr<Shared> m_shared;
    HANDLE m_thread = nullptr;
    BOOL m_started = FALSE;
};
