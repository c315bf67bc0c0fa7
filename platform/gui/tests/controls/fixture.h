// A parent window that records what its controls tell it, and input helpers.
#pragma once

#include "platform/gui/commctrl.h"
#include "platform/gui/dialog.h"
#include "platform/gui/texts.h"
#include "platform/win32/win32.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ctltest {

// Points at the running test's own log between SetUp and TearDown and is null outside that span,
// so ParentProc checks it before each push.
inline std::vector<std::string>* g_log = nullptr;
// Optional answers of the parent to WM_CTLCOLOR*/WM_DRAWITEM/WM_NOTIFY.
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> g_answer;

// The parent records commands through this function and the tests build their expected strings
// with it, so both sides share one format. Id 40 with code 1 gives "cmd 40 1".
inline std::string CommandName(UINT id, UINT code) {
    return "cmd " + std::to_string(id) + " " + std::to_string(code);
}

// g_answer sees each message first. If it sets handled, its result goes straight back and nothing
// is logged; otherwise the message is logged as usual, so a hook can watch notifications without
// hiding them from the log.
inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_answer) {
        bool handled = false;
        const LRESULT r = g_answer(hwnd, message, wParam, lParam, &handled);
        if (handled) {
            return r;
        }
    }
    switch (message) {
    case WM_COMMAND:
        if (g_log != nullptr) {
            g_log->push_back(CommandName(LOWORD(wParam), HIWORD(wParam)));
        }
        return 0;
    case WM_NOTIFY:
        if (g_log != nullptr) {
            const auto* h = reinterpret_cast<const NMHDR*>(lParam);
            // Custom draw notifications come with painting, so their number depends on repaints;
            // logging them would upset the exact comparisons of the log.
            if (h->code != NM_CUSTOMDRAW) {
                // Notification codes are negative numbers held in an unsigned field. The cast
                // prints NM_CLICK as -2 rather than as a huge positive number.
                g_log->push_back("notify " + std::to_string(h->idFrom) + " " + std::to_string(int(h->code)));
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (g_log != nullptr) {
            g_log->push_back("parent down");
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The modeless dialog whose keys the test pump routes through IsDialogMessage.
inline HWND g_dialog = nullptr;

inline bool DialogKeys(MSG* msg) {
    return g_dialog != nullptr && IsDialogMessage(g_dialog, msg) != FALSE;
}

inline void Pump() {
    tavo::test::Pump(DialogKeys);
}

inline bool PumpUntil(const std::function<bool()>& done) {
    return tavo::test::PumpUntil(done, std::chrono::seconds(30), DialogKeys);
}

inline void Click(HWND hwnd, int x, int y, bool doubleClick = false) {
    // The clock is shared by all tests in the process and only moves forward. The first click is
    // stamped 3000 and 3010; a double click adds a second pair at 3100 and 3110.
    static DWORD time = 1000;
    time += 2000; // far apart, so that separate clicks never pair into a double click
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    gui::InjectMouseMove(p.x, p.y, time);
    gui::InjectMouseButton(gui::MouseButton::Left, true, time);
    gui::InjectMouseButton(gui::MouseButton::Left, false, time + 10);
    if (doubleClick) {
        gui::InjectMouseButton(gui::MouseButton::Left, true, time + 100);
        gui::InjectMouseButton(gui::MouseButton::Left, false, time + 110);
    }
    Pump();
}

inline void Key(UINT vk, bool shift = false, bool control = false) {
    // Modifiers go down before the key and come up after it, in reverse order, so the key is seen
    // with both held.
    if (shift) {
        gui::InjectKey(VK_SHIFT, true);
    }
    if (control) {
        gui::InjectKey(VK_CONTROL, true);
    }
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
    if (control) {
        gui::InjectKey(VK_CONTROL, false);
    }
    if (shift) {
        gui::InjectKey(VK_SHIFT, false);
    }
    Pump(); // the characters a key makes come before the next key
}

inline std::string Text(HWND hwnd) {
    char buffer[512];
    // The buffer size limits the copy: text beyond 511 characters is cut off.
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
}

class ControlsTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    HWND parent = nullptr;

    void SetUp() override {
        InitCommonControls();
        // The log is attached before the window exists, so creation messages land in it; the Pump
        // and clear at the end of SetUp remove them again.
        g_log = &log;
        g_answer = nullptr;
        // A window class can be registered once per process under a name, while SetUp runs for
        // each test.
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = ParentProc;
            wc.lpszClassName = "ControlsTestParent";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
            wc.style = CS_DBLCLKS;
            RegisterClass(&wc);
            registered = true;
        }
        parent = CreateWindowEx(0, "ControlsTestParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 420, 320, nullptr,
                                nullptr, nullptr, nullptr);
        Pump();
        log.clear();
    }
    void TearDown() override {
        if (IsWindow(parent)) {
            DestroyWindow(parent);
        }
        Pump();
        g_answer = nullptr;
        g_log = nullptr;
        g_dialog = nullptr;
    }
    HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
               DWORD ex = 0) {
        // For a child window the menu argument carries the control id, which comes back in
        // WM_COMMAND and in NMHDR::idFrom. A failed creation marks the test as failed but still
        // returns the null handle.
        HWND hwnd = CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr) << cls;
        return hwnd;
    }
    COLORREF Pixel(HWND hwnd, int x, int y) {
        // Pending painting is done first, so the pixel read shows the current state. The
        // coordinates are client coordinates of the given window.
        UpdateWindow(hwnd);
        HDC dc = GetDC(hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(hwnd, dc);
        return c;
    }
};

} // namespace ctltest
