// The main-window message queue's sink for a window of the desktop: posts to it while it is a
// window. Include where the main frame is created (needs platform::gui).
#pragma once

#include "engine/mainwnd_queue.h"
#include "platform/gui/user.h"

class GuiMainWndSink : public IMainWndSink {
public:
    explicit GuiMainWndSink(HWND window) : m_window(window) {}
    BOOL IsWindowAlive() override { return IsWindow(m_window); }
    void Post(DWORD message, DWORD wParam, LONG lParam) override {
        PostMessage(m_window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    }

private:
    HWND m_window;
};
