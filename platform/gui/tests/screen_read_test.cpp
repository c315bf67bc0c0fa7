// Reading the screen DC gives the composed desktop: what is shown where, shaped windows included.
#include "platform/gui/user.h"

#include "canvas.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK RedWindow(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, w, l);
}

} // namespace

TEST(ScreenRead, BlitFromTheScreenDcReadsTheComposedDesktop) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RedWindow;
    wc.lpszClassName = "ScreenReadRed";
    RegisterClass(&wc);
    HWND w = CreateWindowEx(WS_EX_TOPMOST, "ScreenReadRed", "", WS_POPUP | WS_VISIBLE, 40, 30, 20, 20,
                            nullptr, nullptr, nullptr, nullptr);
    // A shaped window: its lower right quarter is cut away.
    SetWindowRgn(w, CreateRectRgn(0, 0, 10, 20), TRUE);
    UpdateWindow(w);
    Canvas c(40, 40, RGB(1, 2, 3));
    ASSERT_TRUE(c.ReadScreen(30, 20, 40, 40));
    EXPECT_EQ(c.At(12, 12), RGB(255, 0, 0)); // (42, 32) on the screen
    const COLORREF desktop = GetSysColor(COLOR_DESKTOP) & 0xFFFFFF;
    EXPECT_EQ(c.At(2, 2), desktop);   // beside the window
    EXPECT_EQ(c.At(25, 12), desktop); // cut away by the region
    DestroyWindow(w);
}

TEST(ScreenRead, RoundRectRegionLeavesOutTheLastColumnAndRow) {
    HRGN r = CreateRoundRectRgn(0, 0, 11, 11, 0, 0);
    EXPECT_TRUE(PtInRegion(r, 9, 9));
    EXPECT_FALSE(PtInRegion(r, 10, 5));
    EXPECT_FALSE(PtInRegion(r, 5, 10));
    DeleteObject(r);
}

TEST(ScreenRead, EscapementTurnsTheLine) {
    Canvas c(120, 120, RGB(255, 255, 255));
    HFONT down =
        CreateFont(16, 0, -900, -900, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(c.dc, down);
    SetBkMode(c.dc, TRANSPARENT);
    TextOut(c.dc, 60, 10, "Cameras", 7);
    SelectObject(c.dc, old);
    DeleteObject(down);
    const RECT ink = c.Ink(RGB(255, 255, 255), 120, 120);
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)); // runs downwards
    EXPECT_LE(ink.right, 61);                                    // to the left of its corner
}
