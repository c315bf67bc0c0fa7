// The window a worker thread posts its result to, when the window may close before the worker
// ends: the worker holds the target (a shared pointer) and posts only while the window still takes
// it; the window lets go when it closes and never waits for the worker.
#pragma once

#include "platform/gui/user.h"

#include <mutex>

class CPostTarget {
public:
    explicit CPostTarget(HWND window) : m_window(window) {}
    CPostTarget(const CPostTarget&) = delete;
    CPostTarget& operator=(const CPostTarget&) = delete;

    // FALSE when the window let go (or the post failed): the caller keeps what it meant to hand over.
    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_window != nullptr && ::PostMessage(m_window, message, wParam, lParam);
    }
    // Called by the window as it closes: no post reaches it after this returns.
    void Detach() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_window = nullptr;
    }

private:
    std::mutex m_lock;
    HWND m_window;
};
