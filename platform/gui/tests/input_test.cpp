#include "platform/gui/gdi.h"
#include "platform/win32/win32.h"
#include "display_sync.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_events;

using tavo::test::Pump;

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

// A mouse message waiting in the queue gives its point against where its window is when it is taken:
// a window that moves under a busy pointer (an element dragged by its own handler) sees each later
// point where the pointer was, not where it was against the window's old place.
TEST_F(InputTest, WaitingMousePointsAreTakenAgainstTheWindowsPlaceThen) {
    Click(150, 200, 10000);
    Pump();
    events.clear();
    gui::InjectMouseMove(160, 210, 20000);
    gui::InjectMouseButton(gui::MouseButton::Left, true, 20000);
    SetWindowPos(window, nullptr, 130, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"down 30,120"}));
    gui::InjectMouseButton(gui::MouseButton::Left, false, 20010);
    Pump();
}

// Clicks the display server took at their own times keep their spacing however late they are
// handled, across the wrap of either clock.
// The display's windows carry the program's name, not the station's.
TEST(DisplayTitle, IsTheProgramsFileName) {
    EXPECT_EQ(gui::DisplayTitle(), "platform_gui_tests");
}

TEST(ServerClock, KeepsTheSpacingOfInputHandledLate) {
    struct Case {
        uint32_t server, now, expected;
    };
    const uint32_t wrap = 0xFFFFFF00u;
    const std::vector<std::vector<Case>> runs = {
        // handled at once, then two clicks 600 ms apart both handled 900 ms late
        {{5000, 105000, 105000}, {6000, 106900, 106000}, {6600, 106910, 106600}},
        // a first click handled late; a later prompt one sets the offset, which then holds
        {{5000, 105400, 105400}, {8000, 108000, 108000}, {8100, 108700, 108100}},
        // the server's clock wraps between two clicks
        {{wrap, 700, 700}, {wrap + 0x100u + 50, 1200, 1006}},
        // the message clock wraps
        {{100, wrap + 16, wrap + 16}, {400, wrap + 0x100u + 60, 60}},
    };
    for (const auto& run : runs) {
        gui::ServerClock clock;
        for (const Case& c : run) {
            EXPECT_EQ(clock.Map(c.server, c.now), c.expected) << c.server << " at " << c.now;
        }
    }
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

TEST_F(InputTest, DigitAndPunctuationKeysGiveTheirUsCharactersPlainAndShifted) {
    struct Case {
        UINT vk;
        char plain, shifted;
    };
    const Case cases[] = {
        {'1', '1', '!'},       {'2', '2', '@'},          {'3', '3', '#'},           {'4', '4', '$'},
        {'5', '5', '%'},       {'6', '6', '^'},          {'7', '7', '&'},           {'8', '8', '*'},
        {'9', '9', '('},       {'0', '0', ')'},          {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_4, '[', '{'},  {VK_OEM_6, ']', '}'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_1, ';', ':'},
        {VK_OEM_7, '\'', '"'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
        {VK_OEM_3, '`', '~'},
    };
    SetFocus(window);
    Pump();
    std::vector<std::string> expected;
    events.clear();
    for (const Case& c : cases) {
        gui::InjectKey(c.vk, true);
        gui::InjectKey(c.vk, false);
        gui::InjectKey(VK_SHIFT, true);
        gui::InjectKey(c.vk, true);
        gui::InjectKey(c.vk, false);
        gui::InjectKey(VK_SHIFT, false);
        expected.push_back(std::string("char ") + c.plain);
        expected.push_back(std::string("char ") + c.shifted);
    }
    Pump();
    EXPECT_EQ(events, expected);
}

TEST_F(InputTest, ThreadKeyboardHooksSeeKeyMessagesAsTheyLeaveTheQueueAndCanDiscardThem) {
    SetFocus(window);
    Pump();
    events.clear();
    static std::vector<std::string> seen;
    seen.clear();
    HHOOK hook = SetWindowsHookEx(
        WH_KEYBOARD,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            seen.push_back(std::string(1, char(wParam)) + ((lParam & 0x80000000) ? " up" : " down"));
            return code == HC_ACTION && wParam == 'C' ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    gui::InjectKey('B', true);
    gui::InjectKey('B', false);
    gui::InjectKey('C', true);
    gui::InjectKey('C', false);
    EXPECT_TRUE(seen.empty()); // nothing before the queue is read
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(seen.empty()); // a look without taking is no key event yet
    Pump();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(seen, (std::vector<std::string>{"B down", "B up", "C down", "C up"}));
    EXPECT_EQ(events, (std::vector<std::string>{"char b"}));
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

TEST_F(InputTest, DisabledChildrenPassClicksToTheirParent) {
    HWND child = CreateWindowEx(0, "Skinned", "", WS_CHILD | WS_VISIBLE, 50, 50, 60, 60, window, nullptr,
                                nullptr, nullptr);
    Pump();
    events.clear();
    EnableWindow(child, FALSE);
    Click(170, 180, 60000); // inside the child, 20,30 from its corner
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"down 70,80"})); // the parent's client point
    events.clear();
    EnableWindow(window, FALSE);
    Click(170, 180, 62000);
    Pump();
    EXPECT_TRUE(events.empty()); // nor a disabled top-level window
    EnableWindow(window, TRUE);
}

// A window inside a disabled one is disabled with it, though its own style says nothing: the mouse
// passes it by to the disabled window's parent, and it neither keeps nor takes the focus. Enabled
// again, it takes both.
TEST_F(InputTest, WindowsInsideADisabledWindowTakeNoInput) {
    HWND frame = CreateWindowEx(0, "Skinned", "", WS_CHILD | WS_VISIBLE, 20, 20, 150, 110, window, nullptr,
                                nullptr, nullptr);
    HWND button = CreateWindowEx(0, "Skinned", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 60, frame, nullptr,
                                 nullptr, nullptr);
    SetActiveWindow(window);
    SetFocus(button);
    Pump();
    ASSERT_EQ(GetFocus(), button);
    events.clear();
    EnableWindow(frame, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(button), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{150, 160}), window);
    Click(150, 160, 70000); // inside the button, 20,30 from its corner
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"down 50,60"})); // the parent's client point
    events.clear();
    EnableWindow(frame, TRUE);
    Click(150, 160, 72000);
    Pump();
    SetFocus(button);
    EXPECT_EQ(events, (std::vector<std::string>{"down 20,30", "focus"}));
    EXPECT_EQ(GetFocus(), button);
}

} // namespace

namespace {

// A framed window with every caption button: minimise, maximise and restore with the mouse.
class WindowStateTest : public ::testing::Test {
protected:
    HWND window = nullptr;
    DWORD time = 100000;
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "Framed";
            wc.style = CS_DBLCLKS;
            RegisterClass(&wc);
            registered = true;
        }
        window = CreateWindowEx(0, "Framed", "Framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
        Pump();
    }
    void TearDown() override {
        DestroyWindow(window);
        Pump();
    }
    // A screen point of the window that hit-tests as `hit`, searched along the caption row.
    POINT Find(LRESULT hit) {
        RECT r;
        GetWindowRect(window, &r);
        const int y = r.top + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
        for (int x = r.right - 1; x >= r.left; --x) {
            if (SendMessage(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
                return POINT{x, y};
            }
        }
        ADD_FAILURE() << "no point hit-tests as " << hit;
        return POINT{r.left, r.top};
    }
    void Click(POINT p, bool twice = false) {
        time += 2000;
        gui::InjectMouseMove(p.x, p.y, time);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            gui::InjectMouseButton(gui::MouseButton::Left, true, time + 100 * DWORD(i));
            gui::InjectMouseButton(gui::MouseButton::Left, false, time + 100 * DWORD(i) + 10);
        }
        Pump();
    }
    RECT Rect() {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }
    bool At(const RECT& expected) {
        const RECT r = Rect();
        return EqualRect(&r, &expected) != FALSE;
    }
    // Runs the system menu from the caption's icon and chooses a command by its mnemonic.
    void SystemMenu(UINT key) {
        const POINT icon = Find(HTSYSMENU);
        time += 2000;
        gui::InjectMouseMove(icon.x, icon.y, time);
        static UINT pending;
        pending = key;
        SetTimer(window, 1, 20, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
            KillTimer(hwnd, id);
            gui::InjectKey(pending, true);
            gui::InjectKey(pending, false);
        });
        gui::InjectMouseButton(gui::MouseButton::Left, true, time);
        gui::InjectMouseButton(gui::MouseButton::Left, false, time + 10);
        Pump();
        Pump();
    }
};

TEST_F(WindowStateTest, CaptionButtonsAndTheSystemMenuMinimiseMaximiseAndRestore) {
    const RECT normal = Rect();
    const int frame = GetSystemMetrics(SM_CXFRAME);

    // Maximise: the work area with the sizing frame outside it; no moving or sizing.
    Click(Find(HTMAXBUTTON));
    ASSERT_TRUE(IsZoomed(window));
    RECT r = Rect();
    EXPECT_EQ(r.left, -frame);
    EXPECT_EQ(r.top, -frame);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN) + frame);
    EXPECT_EQ(SendMessage(window, WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, 200)), HTBORDER);
    const POINT caption = Find(HTCAPTION);
    time += 2000;
    gui::InjectMouseMove(caption.x, caption.y, time);
    gui::InjectMouseButton(gui::MouseButton::Left, true, time);
    gui::InjectMouseMove(caption.x + 40, caption.y + 40, time + 10);
    gui::InjectMouseButton(gui::MouseButton::Left, false, time + 20);
    Pump();
    EXPECT_TRUE(At(r)) << "a maximised window is not dragged";
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &normal));

    // The restore button (where maximise was) brings the saved rectangle back.
    Click(Find(HTMAXBUTTON));
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_TRUE(At(normal));

    // Caption double-click maximises and restores.
    Click(Find(HTCAPTION), true);
    EXPECT_TRUE(IsZoomed(window));
    Click(Find(HTCAPTION), true);
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_TRUE(At(normal));

    // Minimise from maximised: a caption at the bottom of the screen; restoring maximises again.
    ShowWindow(window, SW_MAXIMIZE);
    Click(Find(HTMINBUTTON));
    ASSERT_TRUE(IsIconic(window));
    r = Rect();
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, 0);
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.flags & WPF_RESTORETOMAXIMIZED, UINT(WPF_RESTORETOMAXIMIZED));
    Click(Find(HTMINBUTTON)); // shows "restore" while minimised
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_FALSE(IsIconic(window));

    // The system menu: restore, minimise, restore, maximise.
    SystemMenu('R');
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_TRUE(At(normal));
    SystemMenu('N');
    EXPECT_TRUE(IsIconic(window));
    SystemMenu('R');
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(At(normal));
    SystemMenu('X');
    EXPECT_TRUE(IsZoomed(window));

    // A placement set while maximised is where the window restores to.
    placement.rcNormalPosition = RECT{50, 60, 250, 200};
    placement.showCmd = SW_SHOWNORMAL;
    placement.flags = 0;
    ASSERT_TRUE(SetWindowPlacement(window, &placement));
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_TRUE(At(placement.rcNormalPosition));
}

} // namespace
