// The drawing window bases: a paint that draws nothing still validates, and the bordered window
// paints its own one-pixel border instead of the system frame and caption.
#include "ui/redrawbound.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::Pump;

class CCounting : public CWnd_AP {
public:
    int paints = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT)
            ++paints;
        return CWnd_AP::WindowProc(message, wParam, lParam);
    }
};

TEST(WindowBases, APaintThatDrawsNothingValidatesTheWindow) {
    CCounting wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "plain", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
    Pump();
    wnd.Invalidate();
    wnd.UpdateWindow();
    const int paints = wnd.paints;
    EXPECT_GE(paints, 1);
    CRect update;
    EXPECT_FALSE(wnd.GetUpdateRect(&update));
    Pump();
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, paints);
    wnd.DestroyWindow();
}

TEST(WindowBases, TheBoundWindowDrawsItsOwnBorderAndNoCaption) {
    CWnd_Ap_RedrawBound wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "bound", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_BORDER, 10, 10, 60,
                             80, nullptr, nullptr));
    Pump();
    wnd.SendMessage(WM_NCPAINT, 1);
    CWindowDC dc(&wnd);
    EXPECT_EQ(dc.GetPixel(0, 0), kBoundDark);
    EXPECT_EQ(dc.GetPixel(30, 0), kBoundDark);
    EXPECT_EQ(dc.GetPixel(0, 40), kBoundDark);
    EXPECT_EQ(dc.GetPixel(59, 40), kBoundGrey);
    EXPECT_EQ(dc.GetPixel(30, 79), kBoundGrey);
    // Where the system would draw its caption, nothing of the frame's colours appears.
    EXPECT_NE(dc.GetPixel(30, 8), GetSysColor(COLOR_ACTIVECAPTION));

    // With a smaller rectangle the two outer frames show too.
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bits;
    bits.CreateBitmap(20, 20, 1, 32, nullptr);
    CBitmap* old = mem.SelectObject(&bits);
    mem.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
    const CRect inner(2, 2, 18, 18);
    wnd.DrawBound(&mem, &inner);
    EXPECT_EQ(mem.GetPixel(2, 2), kBoundDark);
    EXPECT_EQ(mem.GetPixel(17, 17), kBoundGrey);
    EXPECT_EQ(mem.GetPixel(1, 1), kBoundGrey);
    EXPECT_EQ(mem.GetPixel(0, 10), kBoundOuter);
    EXPECT_EQ(mem.GetPixel(19, 19), kBoundOuter);
    mem.SelectObject(old);
    wnd.DestroyWindow();
}

} // namespace
