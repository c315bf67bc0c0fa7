#include "gui/gdi.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_events;

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// A skinned window: its top 20 pixels are the caption, the 16x16 box at the top right closes it.
LRESULT CALLBACK SkinnedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCALCSIZE:
        return 0; // no default frame: the whole window is client area
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r;
        GetWindowRect(hwnd, &r);
        if (!PtInRect(&r, p)) {
            return HTNOWHERE;
        }
        if (p.y < r.top + 20) {
            return p.x >= r.right - 16 ? HTCLOSE : HTCAPTION;
        }
        return HTCLIENT;
    }
    case WM_DESTROY:
        g_events->push_back("destroy");
        return 0;
    case WM_LBUTTONDOWN:
        g_events->push_back("down " + std::to_string(GET_X_LPARAM(lParam)) + "," +
                            std::to_string(GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONDBLCLK:
        g_events->push_back("double");
        return 0;
    case WM_CHAR:
        g_events->push_back(std::string("char ") + char(wParam));
        return 0;
    case WM_SETFOCUS:
        g_events->push_back("focus");
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

class InputTest : public ::testing::Test {
protected:
    std::vector<std::string> events;
    HWND window = nullptr;
    void SetUp() override {
        g_events = &events;
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = SkinnedProc;
            wc.lpszClassName = "Skinned";
            wc.style = CS_DBLCLKS;
            RegisterClass(&wc);
            registered = true;
        }
        window = CreateWindowEx(0, "Skinned", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                                nullptr, nullptr);
        Pump();
        events.clear();
    }
    void TearDown() override {
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        Pump();
    }
    void Click(int x, int y, DWORD time) {
        gui::InjectMouseMove(x, y, time);
        gui::InjectMouseButton(gui::MouseButton::Left, true, time);
        gui::InjectMouseButton(gui::MouseButton::Left, false, time + 10);
    }
};

TEST_F(InputTest, CaptionDragMovesTheWindowAndTheCloseBoxClosesIt) {
    gui::InjectMouseMove(150, 105);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    for (int step = 1; step <= 5; ++step) {
        gui::InjectMouseMove(150 + step * 10, 105 + step * 6);
    }
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(GetCapture(), nullptr);

    // Pressing the close box and releasing elsewhere does nothing; releasing on it closes.
    gui::InjectMouseMove(r.right - 5, r.top + 5);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseMove(r.left + 50, r.top + 60);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_TRUE(IsWindow(window));
    gui::InjectMouseMove(r.right - 5, r.top + 5);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    ASSERT_FALSE(IsWindow(window));
    EXPECT_EQ(std::count(events.begin(), events.end(), "destroy"), 1);
}

TEST_F(InputTest, ClicksActivateFocusAndDoubleClickByTime) {
    Click(120, 150, 10000);
    Pump();
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    Click(121, 151, 10200); // within the double-click time and distance
    Click(121, 151, 11500); // too late: a plain press again
    Pump();
    std::vector<std::string> presses;
    for (const auto& e : events) {
        if (e != "focus") {
            presses.push_back(e);
        }
    }
    EXPECT_EQ(presses, (std::vector<std::string>{"down 20,50", "double", "down 21,51"}));
}

TEST_F(InputTest, KeysBecomeCharactersAndLowLevelHooksCanSwallowThem) {
    SetFocus(window);
    Pump();
    events.clear();
    gui::InjectKey(VK_SHIFT, true);
    gui::InjectKey('A', true);
    gui::InjectKey('A', false);
    gui::InjectKey(VK_SHIFT, false);
    gui::InjectKey('B', true);
    gui::InjectKey('B', false);
    static int swallowed;
    swallowed = 0;
    HHOOK hook = SetWindowsHookEx(
        WH_KEYBOARD_LL,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
            if (code == HC_ACTION && key->vkCode == 'C') {
                ++swallowed;
                return 1;
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, 0);
    gui::InjectKey('C', true);
    gui::InjectKey('C', false);
    UnhookWindowsHookEx(hook);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"char A", "char b"}));
    EXPECT_EQ(swallowed, 2);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST(Hooks, CreationHookSeesTheWindowBeforeItsFirstMessage) {
    static HWND seen;
    static UINT firstMessage;
    seen = nullptr;
    firstMessage = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (firstMessage == 0) {
            firstMessage = message;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = "CbtWatched";
    RegisterClass(&wc);
    HHOOK hook = SetWindowsHookEx(
        WH_CBT,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (code == HCBT_CREATEWND && firstMessage == 0) {
                seen = reinterpret_cast<HWND>(wParam);
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    HWND window =
        CreateWindowEx(0, "CbtWatched", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(seen, window);
    EXPECT_EQ(firstMessage, UINT(WM_NCCREATE)); // popups get no WM_GETMINMAXINFO
    DestroyWindow(window);
}

TEST_F(InputTest, TransparentWindowsLetTheMouseThrough) {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_NCHITTEST ? HTTRANSPARENT : DefWindowProc(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = "SeeThrough";
    RegisterClass(&wc);
    HWND glass = CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, "SeeThrough", "", WS_POPUP | WS_VISIBLE,
                                100, 100, 200, 150, nullptr, nullptr, nullptr, nullptr);
    Pump();
    events.clear();
    Click(150, 160, 50000);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"down 50,60"})); // reached the window beneath
    DestroyWindow(glass);
}

} // namespace
