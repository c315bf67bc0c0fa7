// The scrolling text window: it scrolls only a text wider than the client less 10 pixels, wraps
// around to the right edge once the text has left, and holds still, its timer resting, while hidden.
#include "ui/scrolltext.h"

#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

class ScrollTextOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 40, nullptr, nullptr));
        ASSERT_TRUE(text.Create(CRect(0, 0, 300, 20), &host, 7));
    }
    void TearDown() override { host.DestroyWindow(); }
    void Tick(int n) {
        for (int i = 0; i < n; ++i)
            text.SendMessage(WM_TIMER, 0);
    }
    CWnd host;
    CScrollTextWnd text;
};

TEST_F(ScrollTextOnDesktop, ScrollsOnlyWhatDoesNotFit) {
    text.SetText("Recording 100% of cameras");
    const int width = text.GetTextWidth();
    ASSERT_GT(width, 20);
    EXPECT_STREQ(text.GetText(), "Recording 100% of cameras");
    text.MoveWindow(0, 0, width + CScrollTextWnd::kMargin, 20); // exactly as wide: still
    EXPECT_FALSE(text.IsScrolling());
    text.MoveWindow(0, 0, width + CScrollTextWnd::kMargin - 1, 20); // one pixel short: scrolls
    EXPECT_TRUE(text.IsScrolling());
    // The real timer moves it (waited for with a generous bound).
    MSG msg;
    for (DWORD end = GetTickCount() + 10000; text.GetOffset() == 0 && GetTickCount() < end; Sleep(5))
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    EXPECT_LT(text.GetOffset(), 0);
    text.SetText("ok"); // a new text decides again
    EXPECT_FALSE(text.IsScrolling());
    EXPECT_EQ(text.GetOffset(), 0);
}

TEST_F(ScrollTextOnDesktop, WrapsAroundAfterLeavingAndHoldsWhileHidden) {
    text.SetText("A long message that does not fit into this narrow window at all");
    const int width = text.GetTextWidth();
    text.MoveWindow(0, 0, 100, 20);
    ASSERT_TRUE(text.IsScrolling());
    Tick(3);
    EXPECT_EQ(text.GetOffset(), -3);
    Tick(width - 3); // offset -width: the last pixel column is still in
    EXPECT_EQ(text.GetOffset(), -width);
    Tick(1);
    EXPECT_EQ(text.GetOffset(), 100 - CScrollTextWnd::kMargin);
    // A page out of sight: the offset holds and the timer rests, until the window is painted again.
    EXPECT_TRUE(text.IsTicking());
    host.ShowWindow(SW_HIDE);
    Tick(5);
    EXPECT_EQ(text.GetOffset(), 90);
    EXPECT_FALSE(text.IsTicking());
    EXPECT_TRUE(text.IsScrolling());
    host.ShowWindow(SW_SHOW);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return text.IsTicking(); }));
    const int shown = text.GetOffset(); // the real timer may have moved it since
    Tick(1);
    EXPECT_EQ(text.GetOffset(), shown - 1);
    text.ShowWindow(SW_HIDE);
    Tick(1);
    EXPECT_FALSE(text.IsTicking());
    text.DestroyWindow();
    EXPECT_FALSE(text.IsScrolling());
}

} // namespace
