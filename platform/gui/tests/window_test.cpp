#include "platform/gui/user.h"
#include "platform/gui/session.h"
#include "platform/win32/win32.h"

#include "canvas.h"
#include "internal.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the messages every test window receives, as "name:MSG".
std::mutex g_logLock;
std::vector<std::string> g_log;

const char* MessageName(UINT message) {
    switch (message) {
    case WM_GETMINMAXINFO:
        return "GETMINMAXINFO";
    case WM_NCCREATE:
        return "NCCREATE";
    case WM_NCCALCSIZE:
        return "NCCALCSIZE";
    case WM_CREATE:
        return "CREATE";
    case WM_SIZE:
        return "SIZE";
    case WM_MOVE:
        return "MOVE";
    case WM_SHOWWINDOW:
        return "SHOWWINDOW";
    case WM_WINDOWPOSCHANGING:
        return "POSCHANGING";
    case WM_WINDOWPOSCHANGED:
        return "POSCHANGED";
    case WM_DESTROY:
        return "DESTROY";
    case WM_NCDESTROY:
        return "NCDESTROY";
    case WM_PARENTNOTIFY:
        return "PARENTNOTIFY";
    case WM_PAINT:
        return "PAINT";
    case WM_TIMER:
        return "TIMER";
    default:
        return nullptr;
    }
}

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const char* name = MessageName(message)) {
        std::string who = "?";
        if (message == WM_NCCREATE || message == WM_GETMINMAXINFO) {
            who = "new";
        } else if (HANDLE tag = GetProp(hwnd, "tag")) {
            who = static_cast<const char*>(tag);
        } else {
            who = "new";
        }
        std::lock_guard<std::mutex> lock(g_logLock);
        g_log.push_back(who + ":" + name);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = LoggingProc;
            wc.lpszClassName = "TestWindow";
            wc.style = CS_DBLCLKS;
            ASSERT_NE(RegisterClass(&wc), 0);
            registered = true;
        }
        std::lock_guard<std::mutex> lock(g_logLock);
        g_log.clear();
    }
    std::vector<std::string> TakeLog() {
        std::lock_guard<std::mutex> lock(g_logLock);
        auto log = g_log;
        g_log.clear();
        return log;
    }
    HWND Make(const char* tag, DWORD style, HWND parent = nullptr, int id = 0) {
        HWND hwnd = CreateWindowEx(0, "TestWindow", tag, style, 10, 20, 200, 100, parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        SetProp(hwnd, "tag", const_cast<char*>(tag));
        return hwnd;
    }
};

TEST_F(WindowTest, CreationAndDestructionSendMessagesInWindowsOrder) {
    HWND top = CreateWindowEx(0, "TestWindow", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"new:GETMINMAXINFO", "new:NCCREATE", "new:NCCALCSIZE",
                                                   "new:CREATE", "new:SIZE", "new:MOVE", "new:SHOWWINDOW",
                                                   "new:POSCHANGING", "new:POSCHANGED"}));
    SetProp(top, "tag", const_cast<char*>("top"));
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, top, 7);
    HWND grandchild = Make("grand", WS_CHILD, child, 8);
    TakeLog();

    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(GetParent(grandchild), child);
    EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), top);

    ASSERT_TRUE(DestroyWindow(top));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"top:POSCHANGING", "top:POSCHANGED", "top:DESTROY",
                                                   "child:DESTROY", "grand:DESTROY", "grand:NCDESTROY",
                                                   "child:NCDESTROY", "top:NCDESTROY"}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, ClientAreaFollowsTheDefaultFrameAndCoordinatesMap) {
    HWND top = CreateWindowEx(0, "TestWindow", "t", WS_OVERLAPPEDWINDOW, 100, 50, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    RECT client;
    GetClientRect(top, &client);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(client.right, 300 - 2 * frame);
    EXPECT_EQ(client.bottom, 200 - 2 * frame - GetSystemMetrics(SM_CYCAPTION));
    HWND child = CreateWindowEx(0, "TestWindow", "c", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, top, nullptr,
                                nullptr, nullptr);
    POINT p{1, 2};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 100 + frame + 5 + 1);
    EXPECT_EQ(p.y, 50 + frame + GetSystemMetrics(SM_CYCAPTION) + 6 + 2);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    DestroyWindow(top);
    // The desktop window covers the primary screen, so windows centred over it land in its middle.
    RECT desktop{};
    EXPECT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desktop.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(WindowTest, DefaultHitTestOfACaptionedWindow) {
    HWND top = CreateWindowEx(0, "TestWindow", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const int button = GetSystemMetrics(SM_CXSIZE);
    struct Case {
        int x, y;
        LRESULT expected;
    } cases[] = {
        {150, 100, HTCLIENT},  {150, frame + 3, HTCAPTION}, {300 - frame - button / 2, frame + 3, HTCLOSE},
        {1, 100, HTLEFT},      {298, 198, HTBOTTOMRIGHT},   {150, 1, HTTOP},
        {400, 100, HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.expected) << c.x << "," << c.y;
    }
    DestroyWindow(top);
}

TEST_F(WindowTest, InvalidationsMergeIntoOnePaint) {
    HWND top = Make("p", WS_POPUP | WS_VISIBLE);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
    TakeLog();
    RECT a{0, 0, 10, 10};
    RECT b{50, 40, 60, 50};
    InvalidateRect(top, &a, TRUE);
    InvalidateRect(top, &b, FALSE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(top, &update, FALSE));
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.bottom, 50);
    int paints = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        paints += msg.message == WM_PAINT;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    DestroyWindow(top);
}

// GetMessage skips the walk for WM_PAINT after a walk that found nothing, until something changes:
// every way a window can come to need painting must still bring its WM_PAINT.
TEST_F(WindowTest, APaintDueAfterAQuietWalkIsStillFound) {
    HWND top = Make("t", WS_POPUP | WS_VISIBLE);
    HWND child = Make("c", WS_CHILD, top, 1);
    auto paintsOf = [](HWND hwnd) {
        int paints = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            paints += msg.message == WM_PAINT && msg.hwnd == hwnd;
            DispatchMessage(&msg);
        }
        return paints;
    };
    paintsOf(top);
    EXPECT_EQ(paintsOf(top), 0);

    std::thread([&] { InvalidateRect(top, nullptr, FALSE); }).join();
    EXPECT_EQ(paintsOf(top), 1) << "invalidated from another thread";

    InvalidateRect(child, nullptr, FALSE); // hidden: nothing to paint yet
    EXPECT_EQ(paintsOf(child), 0);
    SetWindowLongPtr(child, GWL_STYLE, GetWindowLongPtr(child, GWL_STYLE) | WS_VISIBLE);
    EXPECT_EQ(paintsOf(child), 1) << "shown by its style";

    ShowWindow(child, SW_HIDE);
    paintsOf(top);
    ShowWindow(child, SW_SHOW);
    EXPECT_EQ(paintsOf(child), 1) << "shown";

    RedrawWindow(top, nullptr, nullptr, RDW_INTERNALPAINT);
    EXPECT_EQ(paintsOf(top), 1) << "internal paint";
    DestroyWindow(top);
}

// A child draws into its top-level window's surface: where it stood when it is hidden, destroyed,
// moved or made smaller, its parent and the siblings beneath it paint again (a parent that clips its children
// too); a moved child paints itself at its new place.
TEST_F(WindowTest, WhereAChildStoodIsPaintedAgain) {
    struct Case {
        const char* what;
        void (*change)(HWND);
        bool panelPaints;
    };
    const Case cases[] = {
        {"hidden", [](HWND p) { ShowWindow(p, SW_HIDE); }, false},
        {"destroyed", [](HWND p) { DestroyWindow(p); }, false},
        {"moved", [](HWND p) { SetWindowPos(p, nullptr, 150, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, true},
        {"made smaller", [](HWND p) { SetWindowPos(p, nullptr, 0, 0, 20, 20, SWP_NOMOVE | SWP_NOZORDER); },
         true},
    };
    auto covers = [](HWND hwnd, RECT want) {
        RECT update{};
        return GetUpdateRect(hwnd, &update, FALSE) && update.left <= want.left && update.top <= want.top &&
               update.right >= want.right && update.bottom >= want.bottom;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND top = Make("t", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
        MoveWindow(top, 0, 0, 300, 200, TRUE);
        HWND beneath = Make("b", WS_CHILD | WS_VISIBLE, top, 1);
        MoveWindow(beneath, 0, 0, 100, 100, TRUE);
        HWND panel = Make("p", WS_CHILD | WS_VISIBLE, top, 2);
        MoveWindow(panel, 40, 30, 80, 60, TRUE);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
        }
        ASSERT_FALSE(GetUpdateRect(top, nullptr, FALSE));
        c.change(panel);
        EXPECT_TRUE(covers(top, RECT{40, 30, 120, 90}));
        EXPECT_TRUE(covers(beneath, RECT{40, 30, 100, 90}));
        EXPECT_EQ(GetUpdateRect(panel, nullptr, FALSE) != FALSE, c.panelPaints);
        DestroyWindow(top);
    }
}

// A parent that does not clip its children draws over all of them: its invalid part reaches every
// window under it, a child's child (a list's header) too, whatever the child's own style.
TEST_F(WindowTest, InvalidatingAWindowReachesItsChildrensChildren) {
    const struct {
        const char* what;
        DWORD top, middle;
        RECT part; // empty: the whole window
        bool inner;
    } cases[] = {
        {"all", 0, 0, {}, true},
        {"a part over them", 0, 0, {50, 25, 60, 35}, true},
        {"a part beside them", 0, 0, {250, 150, 260, 160}, false},
        {"a middle window that clips its children", 0, WS_CLIPCHILDREN, {}, true},
        {"a top window that clips its children", WS_CLIPCHILDREN, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND top = Make("t", WS_POPUP | WS_VISIBLE | c.top);
        MoveWindow(top, 0, 0, 300, 200, TRUE);
        HWND middle = Make("m", WS_CHILD | WS_VISIBLE | c.middle, top, 1);
        MoveWindow(middle, 20, 20, 100, 100, TRUE);
        HWND inner = Make("i", WS_CHILD | WS_VISIBLE, middle, 2);
        MoveWindow(inner, 0, 0, 100, 20, TRUE);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        ASSERT_FALSE(GetUpdateRect(inner, nullptr, FALSE));
        InvalidateRect(top, IsRectEmpty(&c.part) ? nullptr : &c.part, TRUE);
        EXPECT_EQ(GetUpdateRect(inner, nullptr, FALSE) != FALSE, c.inner);
        DestroyWindow(top);
    }
}

// A window that fills its client area with the colour kept in its "fill" property.
LRESULT CALLBACK FillProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(COLORREF(reinterpret_cast<uintptr_t>(GetProp(hwnd, "fill"))));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A window of FillProc filled with `fill`.
HWND MakeFilled(DWORD exStyle, DWORD style, HWND parent, RECT r, COLORREF fill) {
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = FillProc;
        wc.lpszClassName = "FillWindow";
        return RegisterClass(&wc) != 0;
    }();
    (void)registered; // a failed registration shows as windows that are not made
    HWND hwnd = CreateWindowEx(exStyle, "FillWindow", "", style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    SetProp(hwnd, "fill", reinterpret_cast<HANDLE>(uintptr_t(fill)));
    return hwnd;
}

// A frame belongs to its window's picture: a window shown or moved over a place where something else
// stood draws the frames of the windows inside it too (a section header moved away while a panel
// with a framed list took its place left its text over the list's border).
TEST_F(WindowTest, AWindowShownOrMovedDrawsTheFramesInsideIt) {
    const auto make = MakeFilled;
    const COLORREF red = RGB(255, 0, 0);
    enum Way { Shown, ShownAgain, Moved };
    for (Way way : {Shown, ShownAgain, Moved}) {
        SCOPED_TRACE(way == Shown ? "shown" : way == ShownAgain ? "shown again" : "moved");
        const DWORD clip = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
        HWND top = make(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, nullptr, {300, 300, 600, 600},
                        RGB(0, 0, 255));
        // The mark stands where the panel's list frame comes; the panel waits hidden (painted once
        // before, or never) or elsewhere.
        HWND mark =
            make(0, way == ShownAgain ? WS_CHILD : WS_CHILD | WS_VISIBLE, top, {10, 10, 130, 130}, red);
        HWND panel =
            make(0, way == Shown ? clip & ~WS_VISIBLE : clip, top,
                 way == Moved ? RECT{140, 140, 290, 290} : RECT{10, 10, 160, 160}, RGB(128, 128, 128));
        HWND page = make(0, clip, panel, {0, 0, 150, 150}, RGB(128, 128, 128));
        make(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE, page, {0, 0, 100, 100}, RGB(255, 255, 255));
        tavo::test::Pump();
        if (way == ShownAgain) {
            ShowWindow(panel, SW_HIDE);
            ShowWindow(mark, SW_SHOW);
            tavo::test::Pump();
        }
        // The mark leaves as the panel comes, before anything paints (as a layout does).
        ShowWindow(mark, SW_HIDE);
        if (way == Moved) {
            SetWindowPos(panel, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        } else {
            ShowWindow(panel, SW_SHOW);
        }
        tavo::test::Pump();
        Canvas screen(100, 100, RGB(1, 2, 3));
        ASSERT_TRUE(screen.ReadScreen(310, 310, 100, 100));
        // The list's sunken edge all round, its white client inside.
        for (POINT p : {POINT{0, 50}, POINT{1, 50}, POINT{50, 0}, POINT{50, 1}, POINT{99, 50}, POINT{98, 50},
                        POINT{50, 99}, POINT{50, 98}}) {
            EXPECT_NE(screen.At(p.x, p.y), red) << "the list's frame at " << p.x << "," << p.y;
        }
        EXPECT_EQ(screen.At(50, 50), RGB(255, 255, 255));
        DestroyWindow(top);
    }
}

size_t ResidentSurface(HWND top) {
    std::lock_guard<std::mutex> lock(gui::UserLock());
    return gui::SurfaceResidentBytes(gui::FromHandle(top));
}

// A hidden top-level window (laid out, measured with its DC, its framed children placed) takes no
// memory for its pixels; drawn into while hidden it keeps what was drawn; shown, it and the windows
// inside it, frames included, are drawn whole.
TEST_F(WindowTest, AHiddenWindowTakesNoSurfaceMemoryUntilDrawnOrShown) {
    const auto make = MakeFilled;
    const COLORREF blue = RGB(0, 0, 255);
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF green = RGB(0, 255, 0);
    HWND top = make(WS_EX_TOPMOST, WS_POPUP | WS_CLIPCHILDREN, nullptr, {200, 200, 500, 400}, blue);
    make(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE, top, {10, 10, 110, 110}, white);
    HDC measure = GetDC(top);
    SIZE extent{};
    EXPECT_TRUE(GetTextExtentPoint32(measure, "text", 4, &extent));
    ReleaseDC(top, measure);
    SetWindowPos(top, nullptr, 100, 100, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    tavo::test::Pump();
    EXPECT_EQ(ResidentSurface(top), 0u);

    HDC dc = GetDC(top);
    RECT mark{200, 200, 220, 220};
    HBRUSH brush = CreateSolidBrush(green);
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
    {
        Canvas read(1, 1, RGB(1, 2, 3));
        ASSERT_TRUE(BitBlt(read.dc, 0, 0, 1, 1, dc, 210, 210, SRCCOPY));
        EXPECT_EQ(read.At(0, 0), green);
    }
    ReleaseDC(top, dc);
    EXPECT_GT(ResidentSurface(top), 0u);
    EXPECT_LT(ResidentSurface(top), size_t(400 * 300 * 4) / 4) << "only the pages drawn on";

    ShowWindow(top, SW_SHOWNOACTIVATE);
    tavo::test::Pump();
    Canvas screen(400, 300, RGB(1, 2, 3));
    ASSERT_TRUE(screen.ReadScreen(100, 100, 400, 300));
    EXPECT_EQ(screen.At(210, 210), blue) << "painted whole when shown";
    EXPECT_EQ(screen.At(399, 299), blue);
    EXPECT_EQ(screen.At(60, 60), white);
    for (POINT p : {POINT{10, 60}, POINT{60, 10}, POINT{108, 60}, POINT{60, 108}}) {
        EXPECT_NE(screen.At(p.x, p.y), blue) << "the child's frame at " << p.x << "," << p.y;
        EXPECT_NE(screen.At(p.x, p.y), white) << "the child's frame at " << p.x << "," << p.y;
    }
    DestroyWindow(top);
}

// A hidden window's frame is not drawn, whether by its activation or through its window DC: it is
// painted when the window is shown. Drawing it while hidden committed every row of the surface.
TEST_F(WindowTest, AHiddenWindowsFrameIsPaintedWhenShown) {
    const COLORREF blue = RGB(0, 0, 255);
    const COLORREF red = RGB(255, 0, 0);
    HWND top = MakeFilled(WS_EX_TOPMOST, WS_OVERLAPPEDWINDOW, nullptr, {100, 100, 500, 400}, blue);
    ASSERT_NE(top, nullptr);
    SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    HDC dc = GetWindowDC(top);
    RECT border{0, 0, 3, 300};
    HBRUSH brush = CreateSolidBrush(red);
    FillRect(dc, &border, brush);
    DeleteObject(brush);
    ReleaseDC(top, dc);
    EXPECT_EQ(ResidentSurface(top), 0u);

    ShowWindow(top, SW_SHOWNOACTIVATE);
    tavo::test::Pump();
    Canvas screen(400, 300, RGB(1, 2, 3));
    ASSERT_TRUE(screen.ReadScreen(100, 100, 400, 300));
    RECT client;
    GetClientRect(top, &client);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(screen.At(origin.x - 100 + client.right / 2, origin.y - 100 + client.bottom / 2), blue);
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    EXPECT_EQ(screen.At(2, 150), face) << "the frame drawn when shown, without the hidden drawing";
    const COLORREF caption = screen.At(200, origin.y - 100 - 5);
    EXPECT_NE(caption, blue);
    EXPECT_NE(caption, RGB(1, 2, 3));
    DestroyWindow(top);
}

std::atomic<int> g_ncPaints{0};
LRESULT CALLBACK CountNcPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCPAINT)
        ++g_ncPaints;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A new title reaches a shown caption at once, also where the window paints its own frame; windows
// without a shown caption are left alone.
// A program shown beside another on one display is shown where its windows are: the bounds hold
// every shown top-level window, within the screen, and nothing when none shows.
TEST_F(WindowTest, ShownWindowsBoundsHoldEveryShownTopLevelWindowWithinTheScreen) {
    const auto make = MakeFilled;
    const COLORREF grey = RGB(128, 128, 128);
    const RECT none = gui::ShownWindowsBounds();
    EXPECT_TRUE(IsRectEmpty(&none));
    HWND frame = make(0, WS_POPUP | WS_VISIBLE, nullptr, {100, 80, 500, 380}, grey);
    HWND dialog = make(0, WS_POPUP, frame, {300, 300, 600, 450}, grey);
    make(0, WS_CHILD | WS_VISIBLE, frame, {-50, -50, 900, 900}, grey); // children do not count
    tavo::test::Pump();
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    struct Step {
        const char* what;
        std::function<void()> act;
        RECT bounds;
    };
    const Step steps[] = {
        {"the frame alone", [] {}, {100, 80, 500, 380}},
        {"its dialog shown", [&] { ShowWindow(dialog, SW_SHOWNOACTIVATE); }, {100, 80, 600, 450}},
        {"the dialog moved past the screen's corner",
         [&] {
             SetWindowPos(dialog, nullptr, screenWidth - 100, screenHeight - 50, 300, 150,
                          SWP_NOZORDER | SWP_NOACTIVATE);
         },
         {100, 80, screenWidth, screenHeight}},
        {"the dialog hidden", [&] { ShowWindow(dialog, SW_HIDE); }, {100, 80, 500, 380}},
        {"the frame hidden too", [&] { ShowWindow(frame, SW_HIDE); }, {0, 0, 0, 0}},
    };
    for (const Step& step : steps) {
        step.act();
        tavo::test::Pump();
        const RECT got = gui::ShownWindowsBounds();
        EXPECT_TRUE(EqualRect(&got, &step.bounds))
            << step.what << ": " << got.left << "," << got.top << " " << got.right << "," << got.bottom;
    }
    DestroyWindow(frame);
}

// Only the program's windows may cover the other programs on a shared display: the area shown holds
// each window (within its shape), never the space between windows apart.
TEST_F(WindowTest, ShownWindowsAreaLeavesTheSpaceBetweenWindowsOut) {
    const COLORREF grey = RGB(128, 128, 128);
    HWND main = MakeFilled(0, WS_POPUP | WS_VISIBLE, nullptr, {200, 100, 700, 500}, grey);
    MakeFilled(0, WS_POPUP | WS_VISIBLE, main, {100, 300, 1102, 800}, grey); // owned: goes with it
    HWND apart = MakeFilled(0, WS_POPUP | WS_VISIBLE, nullptr, {900, 20, 1000, 80}, grey);
    SetWindowRgn(apart, CreateRectRgn(0, 0, 50, 60), FALSE); // its right half cut away
    tavo::test::Pump();
    const std::vector<RECT> area = gui::ShownWindowsArea();
    const struct {
        POINT at;
        bool shown;
    } points[] = {
        {{250, 150}, true},  // the main window
        {{150, 700}, true},  // the dialog, wider than the main window
        {{150, 150}, false}, // beside the main window, above the dialog
        {{800, 150}, false}, // between the main window and the one apart
        {{920, 50}, true},   // within the shaped window's region
        {{980, 50}, false},  // cut from the shaped window
        {{1101, 50}, false}, // the bounds' corner
    };
    for (const auto& p : points) {
        const bool shown =
            std::any_of(area.begin(), area.end(), [&](const RECT& r) { return PtInRect(&r, p.at) != FALSE; });
        EXPECT_EQ(shown, p.shown) << p.at.x << "," << p.at.y;
    }
    const RECT bounds = gui::ShownWindowsBounds();
    const RECT box{100, 20, 1102, 800};
    EXPECT_TRUE(EqualRect(&bounds, &box))
        << bounds.left << "," << bounds.top << " " << bounds.right << "," << bounds.bottom;
    DestroyWindow(apart);
    DestroyWindow(main);
}

TEST_F(WindowTest, ANewTitleRepaintsAShownCaption) {
    WNDCLASS wc{};
    wc.lpfnWndProc = CountNcPaintProc;
    wc.lpszClassName = "NcPaintCounter";
    RegisterClass(&wc);
    const struct {
        DWORD style;
        bool repainted;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW | WS_VISIBLE, true},
        {WS_POPUP | WS_CAPTION | WS_VISIBLE, true},
        {WS_OVERLAPPEDWINDOW, false},
        {WS_POPUP | WS_BORDER | WS_VISIBLE, false},
    };
    for (const auto& c : cases) {
        HWND hwnd = CreateWindowEx(0, "NcPaintCounter", "old", c.style, 10, 20, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        tavo::test::Pump();
        g_ncPaints = 0;
        SetWindowText(hwnd, "new");
        EXPECT_EQ(g_ncPaints > 0, c.repainted) << std::hex << c.style;
        DestroyWindow(hwnd);
    }
}

TEST_F(WindowTest, SubclassingReplacesTheProcedure) {
    HWND top = Make("s", WS_POPUP);
    static WNDPROC original;
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtr(top, GWLP_WNDPROC));
    auto hook = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) {
            return 42;
        }
        return CallWindowProc(original, h, m, w, l);
    };
    SetWindowLongPtr(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+hook));
    EXPECT_EQ(SendMessage(top, WM_USER + 1, 0, 0), 42);
    SetWindowText(top, "\xd6\xd0\xce\xc4"); // GBK text is kept as bytes
    char text[16];
    EXPECT_EQ(GetWindowText(top, text, sizeof text), 4);
    EXPECT_STREQ(text, "\xd6\xd0\xce\xc4");
    DestroyWindow(top);
}

// A window of a worker thread that sends back to the main thread's window while serving our send.
struct CrossThread {
    HWND mainWindow = nullptr;
    HWND workerWindow = nullptr;
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
};

LRESULT CALLBACK EchoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 10) {
        // Served on the worker thread: ask the main thread's window, which is blocked in SendMessage.
        auto* ctx = reinterpret_cast<CrossThread*>(lParam);
        return SendMessage(ctx->mainWindow, WM_USER + 11, wParam, 0) + 1;
    }
    if (message == WM_USER + 11) {
        return LRESULT(wParam) * 2;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(CrossThreadSend, NestedSendBackDoesNotDeadlockAndPostedMessagesArrive) {
    WNDCLASS wc{};
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = "EchoWindow";
    RegisterClass(&wc);
    CrossThread ctx;
    ctx.mainWindow =
        CreateWindowEx(0, "EchoWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::thread worker([&] {
        ctx.workerWindow =
            CreateWindowEx(0, "EchoWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SetEvent(ctx.ready);
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            DispatchMessage(&msg);
        }
        DestroyWindow(ctx.workerWindow);
    });
    ASSERT_EQ(WaitForSingleObject(ctx.ready, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(SendMessage(ctx.workerWindow, WM_USER + 10, 20, reinterpret_cast<LPARAM>(&ctx)), 41);

    // Messages posted from many threads all arrive, each once.
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                PostMessage(ctx.mainWindow, WM_USER + 20, WPARAM(t), i);
            }
        });
    }
    for (auto& p : posters) {
        p.join();
    }
    int received[4] = {};
    MSG msg;
    while (PeekMessage(&msg, ctx.mainWindow, WM_USER + 20, WM_USER + 20, PM_REMOVE)) {
        EXPECT_EQ(msg.lParam, received[msg.wParam]); // in order per poster
        ++received[msg.wParam];
    }
    for (int count : received) {
        EXPECT_EQ(count, 100);
    }
    PostMessage(ctx.workerWindow, WM_QUIT, 0, 0);
    worker.join();
    DestroyWindow(ctx.mainWindow);
    CloseHandle(ctx.ready);
}

// A thread that has left its message loop (it took WM_QUIT, or is ending and says so) serves no more
// sent messages: a sender waiting on it is released and later sends fail at once, so that a thread
// sending input (the display's) never waits for ever on a thread that now waits for it.
TEST(CrossThreadSend, SendsToAThreadThatLeftItsLoopFailAtOnce) {
    static std::atomic<int> served{0};
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 30) {
            ++served;
            return 7;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = "LeftLoopWindow";
    RegisterClass(&wc);
    served = 0;
    HWND window =
        CreateWindowEx(0, "LeftLoopWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Sender {
        std::atomic<bool> done{false};
        std::atomic<LRESULT> result{-1};
        std::thread thread;
        explicit Sender(HWND w)
            : thread([this, w] {
                  result = SendMessage(w, WM_USER + 30, 0, 0);
                  done = true;
              }) {}
        ~Sender() {
            while (!done) { // a failed check must not leave the sender blocked for ever
                tavo::test::Pump();
                std::this_thread::yield();
            }
            thread.join();
        }
    };
    const auto queued = [] {
        std::lock_guard<std::mutex> lock(gui::UserLock());
        return !gui::CurrentQueue()->sent.empty();
    };

    // Leaving the loop by WM_QUIT: a later send returns 0 without being served.
    PostQuitMessage(0);
    MSG msg;
    ASSERT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    {
        Sender late(window);
        EXPECT_TRUE(tavo::test::WaitFor([&] { return late.done.load(); }));
        EXPECT_EQ(late.result, 0);
    }
    EXPECT_EQ(served, 0);

    // Taking messages again serves sends again.
    tavo::test::Pump();
    {
        Sender again(window);
        EXPECT_TRUE(tavo::test::PumpUntil([&] { return again.done.load(); }));
        EXPECT_EQ(served, 1);
    }

    // A thread that ends without WM_QUIT (the display stops) releases the sender waiting on it.
    {
        Sender waiting(window);
        ASSERT_TRUE(tavo::test::WaitFor(queued));
        gui::StopTakingMessages();
        EXPECT_TRUE(tavo::test::WaitFor([&] { return waiting.done.load(); }));
        EXPECT_EQ(waiting.result, 0);
    }
    EXPECT_EQ(served, 1);
    tavo::test::Pump();
    DestroyWindow(window);
}

TEST(IdleReport, RunsOnItsThreadOnlyAfterEveryMessagePostedBeforeTheRequest) {
    // The UI thread is a worker here so that the test thread can post and ask from outside.
    struct State {
        std::mutex m;
        int handled = 0;
        std::vector<int> seenAtReport;
        DWORD reportThread = 0;
    } st;
    static State* sink;
    sink = &st;
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 30) {
            std::lock_guard<std::mutex> lock(sink->m);
            ++sink->handled;
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "IdleReportWindow";
    RegisterClass(&wc);
    HWND window = nullptr;
    DWORD uiThread = 0;
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE reported = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::thread ui([&] {
        window = CreateWindowEx(0, "IdleReportWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        uiThread = GetCurrentThreadId();
        gui::ReportIdleOnSignal([&] {
            std::lock_guard<std::mutex> lock(st.m);
            st.seenAtReport.push_back(st.handled);
            st.reportThread = GetCurrentThreadId();
            SetEvent(reported);
        });
        SetEvent(ready);
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            DispatchMessage(&msg);
        }
        DestroyWindow(window);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            PostMessage(window, WM_USER + 30, 0, 0);
        }
        gui::RequestIdleReport();
        ASSERT_EQ(WaitForSingleObject(reported, 10000), WAIT_OBJECT_0);
        std::lock_guard<std::mutex> lock(st.m);
        EXPECT_EQ(st.seenAtReport.back(), 200 * round);
        EXPECT_EQ(st.reportThread, uiThread);
    }
    PostThreadMessage(uiThread, WM_QUIT, 0, 0);
    ui.join();
    EXPECT_EQ(st.seenAtReport.size(), 3u); // one report per request
    gui::ReportIdleOnSignal(nullptr);
    CloseHandle(ready);
    CloseHandle(reported);
}

// On the headless desktop SIGTERM and SIGINT end the session of the program's main window (the
// oldest visible top-level window without an owner), not the process.
TEST(EndSession, SignalsOnTheHeadlessDesktopTellTheMainWindow) {
    static std::atomic<int> ended{0};
    static std::atomic<HWND> endedWindow{nullptr};
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ENDSESSION && w) {
            endedWindow = h;
            ++ended;
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "EndSessionWindow";
    RegisterClass(&wc);
    HWND main = CreateWindowEx(0, "EndSessionWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
    HWND later = CreateWindowEx(0, "EndSessionWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    gui::EndSessionOnSignal();
    for (int signal : {SIGTERM, SIGINT}) {
        const int before = ended;
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(tavo::test::PumpUntil([&] { return ended > before; })) << signal;
        EXPECT_EQ(endedWindow.load(), main);
    }
    DestroyWindow(later);
    DestroyWindow(main);
}

// Once the program names its main window, the end goes to it even where an older start-up window
// still stands; an end that came before the main window was named reaches it when it is named.
TEST(EndSession, TheNamedMainWindowTakesTheEndOnceWhenItComes) {
    static std::atomic<int> endedMain{0};
    static std::atomic<int> endedEarly{0};
    static std::atomic<HWND> mainWindow{nullptr};
    endedMain = endedEarly = 0; // counted afresh on every run of the case
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ENDSESSION && w) {
            ++(h == mainWindow.load() ? endedMain : endedEarly);
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "NamedSessionWindow";
    RegisterClass(&wc);
    // The start-up window is the older one: without a named main window it would take the end.
    HWND early = CreateWindowEx(0, "NamedSessionWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    mainWindow = CreateWindowEx(0, "NamedSessionWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
    gui::EndSessionOnSignal();
    ASSERT_EQ(raise(SIGTERM), 0); // before the main window is named: the start-up window has it
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return endedEarly > 0; }));
    EXPECT_EQ(endedMain, 0);
    gui::SetSessionWindow(mainWindow); // the end that came before is passed on
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return endedMain > 0; }));
    ASSERT_EQ(raise(SIGTERM), 0); // told once: a second end adds nothing, and never the older window
    MSG msg;
    for (int i = 0; i < 50 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessage(&msg);
    EXPECT_EQ(endedMain, 1);
    EXPECT_EQ(endedEarly, 1);
    DestroyWindow(mainWindow);
    DestroyWindow(early);
    gui::SetSessionWindow(nullptr);
}

TEST(Timers, FireInOrderOfDueTimeAndStopWhenKilled) {
    std::vector<UINT_PTR> fired;
    static std::vector<UINT_PTR>* sink;
    sink = &fired;
    auto proc = [](HWND, UINT, UINT_PTR id, DWORD) { sink->push_back(id); };
    UINT_PTR slow = SetTimer(nullptr, 0, 1000, +proc);
    UINT_PTR fast = SetTimer(nullptr, 0, 20, +proc);
    MSG msg;
    while (std::count(fired.begin(), fired.end(), slow) == 0 && GetMessage(&msg, nullptr, 0, 0)) {
        DispatchMessage(&msg);
    }
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired.front(), fast);
    EXPECT_TRUE(KillTimer(nullptr, fast));
    EXPECT_TRUE(KillTimer(nullptr, slow));
    EXPECT_FALSE(KillTimer(nullptr, slow));
    PostQuitMessage(3);
    ASSERT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
}

} // namespace
