// The desktop's rules for owned and modal windows: owned windows stand above their owner, a disabled
// owner is never activated (a click or a switch to it goes to the modal window it waits for), and a
// closing modal window gives the activation back.
#include "platform/gui/commctrl.h"
#include "platform/gui/dialog.h"
#include "platform/gui/picture.h"
#include "platform/gui/modal.h"
#include "platform/gui/user.h"
#include "platform/gui/window_picture.h"
#include "platform/win32/win32.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

using tavo::test::Pump;

int g_childPresses = 0;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        ++g_childPresses;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Runs the step posted to it (from inside a modal loop, which dispatches it).
std::function<void()> g_step;
LRESULT CALLBACK DriverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        auto step = std::move(g_step);
        g_step = nullptr;
        if (step) {
            step();
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "OwnedTestWindow";
    RegisterClass(&wc);
    wc.lpfnWndProc = DriverProc;
    wc.lpszClassName = "OwnedTestDriver";
    RegisterClass(&wc);
    registered = true;
}

void Click(POINT p) {
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
}

// The main window M (its client area one child control), a dialog D owned by it, a message box B
// owned by D (or by M), and an unrelated window X standing over part of M.
class OwnedWindows : public ::testing::Test {
protected:
    std::map<char, HWND> windows;

    void SetUp() override {
        RegisterClasses();
        g_childPresses = 0;
    }
    void TearDown() override {
        for (auto& [name, hwnd] : windows) {
            if (IsWindow(hwnd)) {
                EnableWindow(hwnd, TRUE);
                DestroyWindow(hwnd);
            }
        }
        Pump();
    }
    HWND Make(char name, HWND owner, RECT r) {
        HWND w =
            CreateWindowEx(0, "OwnedTestWindow", std::string(1, name).c_str(), WS_POPUP | WS_VISIBLE, r.left,
                           r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr, nullptr);
        windows[name] = w;
        return w;
    }
    void MakeMain() {
        HWND m = Make('M', nullptr, RECT{0, 0, 300, 200});
        CreateWindowEx(0, "OwnedTestWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, m, nullptr, nullptr,
                       nullptr);
    }
    char NameOf(HWND hwnd) const {
        for (const auto& [name, w] : windows) {
            if (w == hwnd) {
                return name;
            }
        }
        return hwnd == nullptr ? '-' : '?';
    }
    // The shown top-level windows of the test, frontmost first.
    std::string Order() const {
        std::string order;
        for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
            const char name = NameOf(w);
            if (name != '?' && IsWindowVisible(w)) {
                order += name;
            }
        }
        return order;
    }
};

TEST_F(OwnedWindows, ActivationClicksAndSwitchesFollowOwnershipAndModality) {
    struct Case {
        const char* what;
        bool box;             // B is shown (owned by D)
        const char* disabled; // windows disabled by their modal windows
        const char* action;   // "activate", "raise", "click", "switch" (Alt+Tab: to the foreground)
        char target;
        char active; // expected
        const char* order;
        int childPresses;
    };
    const Case cases[] = {
        {"activating an owner brings its owned windows along above it", true, "", "activate", 'M', 'M',
         "BDMX", 0},
        {"raising an owner without activating it does too", true, "", "raise", 'M', 'X', "BDMX", 0},
        {"a click on an enabled owner activates it below its owned windows", false, "", "click", 'M', 'M',
         "DMX", 1},
        {"a click on a disabled owner brings its modal dialog to the front", false, "M", "click", 'M', 'D',
         "DXM", 0},
        {"a click on a disabled owner goes to the innermost modal window", true, "MD", "click", 'M', 'B',
         "BXDM", 0},
        {"a click on a dialog behind its message box goes to the box", true, "MD", "click", 'D', 'B', "BXDM",
         0},
        {"activating a disabled owner activates its modal window", true, "MD", "activate", 'M', 'B', "BXDM",
         0},
        {"switching to a disabled owner switches to its modal window", false, "M", "switch", 'M', 'D', "DXM",
         0},
        {"a disabled window without a modal window takes no click", false, "M", "click", 'M', 'X', "XDM", 0},
    };
    const std::map<char, POINT> points{{'M', POINT{250, 30}}, {'D', POINT{30, 140}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeMain();
        HWND d = Make('D', windows['M'], RECT{20, 20, 180, 150});
        if (c.box) {
            Make('B', d, RECT{40, 40, 140, 100});
        }
        Make('X', nullptr, RECT{200, 100, 500, 400});
        if (std::string(c.what).find("without a modal") != std::string::npos) {
            ShowWindow(d, SW_HIDE);
        }
        for (const char* p = c.disabled; *p != '\0'; ++p) {
            EnableWindow(windows[*p], FALSE);
        }
        Pump();
        g_childPresses = 0;
        const std::string action = c.action;
        HWND target = windows[c.target];
        if (action == "activate") {
            SetActiveWindow(target);
        } else if (action == "raise") {
            BringWindowToTop(target);
        } else if (action == "switch") {
            SetForegroundWindow(target);
        } else {
            Click(points.at(c.target));
        }
        Pump();
        EXPECT_EQ(NameOf(GetActiveWindow()), c.active);
        const char* expectedOrder = c.order;
        if (std::string(c.what).find("without a modal") != std::string::npos) {
            expectedOrder = "XM"; // D is hidden
        }
        EXPECT_EQ(Order(), expectedOrder);
        EXPECT_EQ(g_childPresses, c.childPresses);
        TearDown();
        windows.clear();
    }
}

// Runs `steps` one after another from inside the modal loop that is about to start.
void RunInsideModalLoop(HWND driver, std::vector<std::function<void()>> steps) {
    static std::vector<std::function<void()>> pending;
    pending = std::move(steps);
    static HWND target;
    target = driver;
    struct Next {
        static void Post() {
            if (pending.empty()) {
                return;
            }
            auto step = pending.front();
            pending.erase(pending.begin());
            g_step = [step] {
                step();
                Post();
            };
            PostMessage(target, WM_APP, 0, 0);
        }
    };
    Next::Post();
}

// The box of a dialog, as programs show it: owned by the main window, which the dialog has disabled.
TEST_F(OwnedWindows, AMessageBoxOverADialogStaysInFrontAndGivesTheActivationBackToTheDialog) {
    MakeMain();
    HWND x = Make('X', nullptr, RECT{200, 100, 500, 400});
    HWND driver =
        CreateWindowEx(0, "OwnedTestDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    windows['r'] = driver;
    HWND d = Make('D', windows['M'], RECT{20, 20, 180, 150});
    EnableWindow(windows['M'], FALSE);
    Pump();
    ASSERT_EQ(GetActiveWindow(), d);
    HWND box = nullptr;
    std::string during;
    HWND boxOwner = nullptr;
    RunInsideModalLoop(driver, {
                                   [&] {
                                       box = GetActiveWindow();
                                       windows['B'] = box;
                                       boxOwner = GetWindow(box, GW_OWNER);
                                       Click(POINT{30, 140}); // on the dialog, beside the box
                                       Click(POINT{250, 30}); // on the main window
                                   },
                                   [&] {
                                       during = std::string(1, NameOf(GetActiveWindow())) + " " + Order();
                                       PostMessage(box, WM_COMMAND, IDOK, 0);
                                   },
                               });
    EXPECT_EQ(MessageBox(windows['M'], "text", "caption", MB_OK), IDOK);
    EXPECT_EQ(boxOwner, d);
    EXPECT_EQ(during, "B BDXM");
    EXPECT_EQ(g_childPresses, 0);
    Pump();
    windows.erase('B');
    EXPECT_EQ(GetActiveWindow(), d);
    EXPECT_EQ(Order(), "DXM");
    (void)x;
}

// A box opened from a dialog box that was opened from the main window; both close in turn.
TEST_F(OwnedWindows, NestedModalWindowsCloseBackToTheWindowsThatOpenedThem) {
    MakeMain();
    Make('X', nullptr, RECT{200, 100, 500, 400});
    HWND driver =
        CreateWindowEx(0, "OwnedTestDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    windows['r'] = driver;
    SetActiveWindow(windows['M']);
    Pump();
    std::string afterBox;
    std::string inBox;
    RunInsideModalLoop(driver, {[&] {
                           // In the outer box: open the inner one over it.
                           windows['D'] = GetActiveWindow();
                           RunInsideModalLoop(driver, {[&] {
                                                           windows['B'] = GetActiveWindow();
                                                           Click(POINT{250, 30});
                                                       },
                                                       [&] {
                                                           inBox = std::string(1, NameOf(GetActiveWindow())) +
                                                                   " " + Order();
                                                           PostMessage(windows['B'], WM_COMMAND, IDOK, 0);
                                                       }});
                           MessageBox(windows['M'], "inner", "", MB_OK);
                           windows.erase('B');
                           afterBox = std::string(1, NameOf(GetActiveWindow())) + " " + Order();
                           PostMessage(windows['D'], WM_COMMAND, IDOK, 0);
                       }});
    EXPECT_EQ(MessageBox(windows['M'], "outer", "", MB_OK), IDOK);
    windows.erase('D');
    EXPECT_EQ(inBox, "B BDMX");
    EXPECT_EQ(afterBox, "D DMX");
    EXPECT_EQ(NameOf(GetActiveWindow()), 'M');
    EXPECT_EQ(Order(), "MX");
    EXPECT_TRUE(IsWindowEnabled(windows['M']));
}

// Two windows made to own each other (GWLP_HWNDPARENT takes any window) and a third owned by one of
// them: a disabled window's activation looks for what it owns and still comes to an end.
TEST_F(OwnedWindows, AnOwnerCycleEndsTheSearchForAModalWindow) {
    MakeMain();
    HWND a = Make('A', nullptr, RECT{20, 20, 120, 120});
    HWND b = Make('B', a, RECT{40, 40, 140, 140});
    Make('C', a, RECT{60, 60, 160, 160});
    SetWindowLongPtr(a, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(b));
    EnableWindow(windows['M'], FALSE);
    SetActiveWindow(b);
    Pump();
    // No window M owns is found: the call returns the window that was active, and M, which waits
    // for none, is activated as it is, still disabled.
    EXPECT_EQ(SetActiveWindow(windows['M']), b);
    Pump();
    EXPECT_EQ(GetActiveWindow(), windows['M']);
    EXPECT_FALSE(IsWindowEnabled(windows['M']));
    SetWindowLongPtr(a, GWLP_HWNDPARENT, 0);
    EnableWindow(windows['M'], TRUE);
}

LRESULT CALLBACK ColourProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A window's picture with what it owns: a pop-up owned through one of its children, and a tip that
// sticks out below it, moved in; a window of no relation standing over it is left out.
TEST_F(OwnedWindows, AWindowsPictureShowsWhatItOwns) {
    InitCommonControls(); // the tip's class, whichever case ran before
    WNDCLASS wc{};
    wc.lpfnWndProc = ColourProc;
    wc.lpszClassName = "OwnedTestColour";
    RegisterClass(&wc);
    auto make = [&](char name, HWND owner, DWORD style, RECT r, COLORREF colour) {
        HWND w = CreateWindowEx(0, "OwnedTestColour", "", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, owner, nullptr, nullptr, nullptr);
        SetWindowLongPtr(w, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
        InvalidateRect(w, nullptr, TRUE);
        if (name)
            windows[name] = w;
        return w;
    };
    const COLORREF blue = RGB(0, 0, 160), red = RGB(200, 0, 0), green = RGB(0, 160, 0);
    HWND main = make('M', nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, blue);
    HWND panel = make(0, main, WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, blue);
    make('P', panel, WS_POPUP | WS_VISIBLE, RECT{20, 20, 60, 60}, red);
    make('X', nullptr, WS_POPUP | WS_VISIBLE, RECT{200, 100, 260, 160}, green);
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              0, 0, 0, 0, panel, nullptr, nullptr, nullptr);
    windows['T'] = tip;
    TTTOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = panel;
    ti.uId = 1;
    ti.lpszText = const_cast<LPSTR>("Volume");
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(100, 190));
    SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    Pump();
    RECT shown{};
    GetWindowRect(tip, &shown);
    ASSERT_GT(shown.bottom, 200) << "the tip does not stick out";

    const std::string path = ::testing::TempDir() + "owned_windows.png";
    ASSERT_TRUE(gui::SaveWindowWithOwnedPng(panel, path.c_str()));
    gui::Picture picture;
    ASSERT_TRUE(gui::LoadPicture(path.c_str(), &picture));
    std::remove(path.c_str());
    ASSERT_EQ(picture.width, 300);
    ASSERT_EQ(picture.height, 200);
    auto at = [&](int x, int y) { return picture.Row(y)[x] & 0xFFFFFFu; };
    auto rgb = [](COLORREF c) {
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    };
    EXPECT_EQ(at(40, 40), rgb(red));    // the owned pop-up
    EXPECT_EQ(at(230, 130), rgb(blue)); // not the unrelated window over it
    EXPECT_EQ(at(10, 100), rgb(blue));
    // The tip, moved up into the picture: its bottom row lies on the picture's.
    const int tipHeight = shown.bottom - shown.top;
    EXPECT_NE(at(shown.left + (shown.right - shown.left) / 2, 200 - tipHeight / 2), rgb(blue));
    EXPECT_EQ(at(shown.left + (shown.right - shown.left) / 2, 200 - tipHeight - 3), rgb(blue));
}

} // namespace
