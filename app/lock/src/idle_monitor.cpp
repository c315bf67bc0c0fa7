/*
 * Measures idle time from one time stamp that the two input hooks renew and a watcher thread
 * compares with the lock time once a second. Start creates the shared state, the thread and the
 * hooks, and must come before SetLockTime and SetState, which have no effect without that state.
 * The callback runs on the watcher thread and the hooks on the thread that installed them, so the
 * values both sides change are atomic. After an automatic lock, SetState arms the mouse hook to
 * post one wake message.
 */
#include "app/lock/idle_monitor.h"

// What the watcher thread and the hooks share; the thread holds its own reference, so a watcher
// that outlives Stop never reads a freed monitor.
struct CIdleMonitor::Shared {
    std::atomic<int> minutes{0};
    std::atomic<int> active{0};
    std::atomic<int> locked{0};
    std::atomic<int> promptPosted{0};
    // Tick count in milliseconds of the last input, or of the last callback, which restarts the
    // count.
    std::atomic<ULONGLONG> lastInput{0};
    std::atomic<bool> stopping{false};
    std::atomic<IdleCallback> callback{nullptr};
    CIdleMonitor* monitor = nullptr;
    // Manual-reset; closed with the last reference, so a watcher still waiting on it keeps a valid
    // handle.
    HANDLE stopEvent = nullptr;
    ~Shared() {
        if (stopEvent)
            ::CloseHandle(stopEvent);
    }
};

// A hook procedure gets no user parameter, so it finds its monitor here; the one constructed last
// is served.
static std::atomic<CIdleMonitor*> g_monitor{nullptr};

CIdleMonitor::CIdleMonitor() {
    g_monitor.store(this);
}

CIdleMonitor::~CIdleMonitor() {
    Stop();
    CIdleMonitor* self = this;
    // Clears the pointer only if it still names this monitor, leaving a newer one registered.
    g_monitor.compare_exchange_strong(self, nullptr);
}

void CIdleMonitor::InstallMouseHook() {
    if (!m_mouseHook)
        m_mouseHook =
            ::SetWindowsHookEx(WH_MOUSE_LL, &CIdleMonitor::MouseProc, ::GetModuleHandle(nullptr), 0);
}

void CIdleMonitor::RemoveMouseHook() {
    if (m_mouseHook)
        ::UnhookWindowsHookEx(m_mouseHook);
    m_mouseHook = nullptr;
}

int CIdleMonitor::Start(int minutes, HWND window, UINT message, IdleCallback callback) {
    if (!m_shared) {
        m_shared = std::make_shared<Shared>();
        m_shared->monitor = this;
        m_shared->lastInput = ::GetTickCount64();
    }
    if (!m_thread) {
        m_shared->stopping = false;
        m_shared->stopEvent = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
        // The thread parameter is a plain pointer, so the reference travels in a heap copy that
        // WatchThread deletes, or this method when no thread starts.
        auto* ref = new std::shared_ptr<Shared>(m_shared);
        m_thread = ::CreateThread(nullptr, 0, &CIdleMonitor::WatchThread, ref, 0, nullptr);
        if (!m_thread)
            delete ref;
    }
    if (!m_keyboardHook)
        m_keyboardHook =
            ::SetWindowsHookEx(WH_KEYBOARD, &CIdleMonitor::KeyboardProc, nullptr, ::GetCurrentThreadId());
    m_shared->minutes = minutes;
    m_shared->lastInput = ::GetTickCount64();
    if (minutes < 1) {
        m_shared->active = 0;
    } else {
        InstallMouseHook();
        // Without the mouse hook, work with the mouse would look like idleness, so nothing is
        // counted.
        m_shared->active = m_mouseHook ? 1 : 0;
    }
    m_window = window;
    m_shared->callback = callback;
    m_wakeMessage = message;
    m_started = TRUE;
    return 1;
}

int CIdleMonitor::Stop() {
    if (m_keyboardHook)
        ::UnhookWindowsHookEx(m_keyboardHook);
    m_keyboardHook = nullptr;
    RemoveMouseHook();
    if (m_shared) {
        m_shared->active = 0;
        m_shared->stopping = true;
        // The event cuts the one-second wait short; the flag is for a watcher already past the
        // wait, which tests it again before calling back.
        if (m_shared->stopEvent)
            ::SetEvent(m_shared->stopEvent);
    }
    if (m_thread) {
        if (::WaitForSingleObject(m_thread, 5000) == WAIT_TIMEOUT)
            ::OutputDebugString("QV-TRACE CIdleMonitor::Stop watcher still running\n");
        ::CloseHandle(m_thread);
        m_thread = nullptr;
    }
    // A watcher still running keeps the shared state, and its event, alive.
    m_shared.reset();
    m_window = nullptr;
    m_wakeMessage = 0;
    return 1;
}

int CIdleMonitor::SetLockTime(int minutes) {
    if (!m_started || !m_shared)
        return 0;
    // Stamped before the new time is stored: after 3 idle minutes, a change from 10 to 1 could
    // otherwise call back at the next look.
    m_shared->lastInput = ::GetTickCount64();
    m_shared->minutes = minutes;
    m_shared->active = minutes > 0 ? 1 : 0;
    if (minutes > 0) {
        InstallMouseHook();
        if (!m_mouseHook)
            m_shared->active = 0;
    } else {
        RemoveMouseHook();
    }
    return 1;
}

void CIdleMonitor::SetState(int promptPosted, int locked) {
    if (!m_shared)
        return;
    m_shared->promptPosted = promptPosted;
    m_shared->locked = locked;
}

BOOL CIdleMonitor::IsActive() const {
    return m_shared && m_shared->active.load() ? TRUE : FALSE;
}

int CIdleMonitor::IdleSeconds() const {
    return m_shared ? static_cast<int>((::GetTickCount64() - m_shared->lastInput.load()) / 1000) : 0;
}

LRESULT CALLBACK CIdleMonitor::KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    CIdleMonitor* m = g_monitor.load();
    if (m && m->m_shared && code == HC_ACTION && m->m_shared->active.load())
        m->m_shared->lastInput = ::GetTickCount64();
    return ::CallNextHookEx(m ? m->m_keyboardHook : nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CIdleMonitor::MouseProc(int code, WPARAM wParam, LPARAM lParam) {
    CIdleMonitor* m = g_monitor.load();
    if (m && m->m_shared && code == HC_ACTION) {
        Shared& s = *m->m_shared;
        if (s.active.load())
            s.lastInput = ::GetTickCount64();
        // Tests locked, not active; setting the prompt flag makes later clicks of the same lock
        // post nothing.
        if (wParam == WM_LBUTTONDOWN && s.locked.load() && !s.promptPosted.load()) {
            ::PostMessage(m->m_window, m->m_wakeMessage, 0, 0);
            s.promptPosted = 1;
        }
    }
    return ::CallNextHookEx(m ? m->m_mouseHook : nullptr, code, wParam, lParam);
}

DWORD WINAPI CIdleMonitor::WatchThread(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<Shared>> ref(static_cast<std::shared_ptr<Shared>*>(parameter));
    std::shared_ptr<Shared> s = *ref;
    while (::WaitForSingleObject(s->stopEvent, 1000) == WAIT_TIMEOUT && !s->stopping.load()) {
        const int minutes = s->minutes.load();
        if (!s->active.load() || minutes < 1)
            continue;
        const ULONGLONG now = ::GetTickCount64();
        // 2 minutes are 120000 ms: 119000 keeps waiting, 120000 calls back. The cast widens the
        // value before the product, so it cannot overflow an int.
        if (now - s->lastInput.load() < static_cast<ULONGLONG>(minutes) * 60000)
            continue;
        s->lastInput = now;
        if (IdleCallback callback = s->callback.load(); callback && !s->stopping.load())
            callback(s->monitor);
    }
    return 0;
}
