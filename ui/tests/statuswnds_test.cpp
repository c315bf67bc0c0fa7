/*
 * Checks small status windows by sending them messages and reading back their state or painted
 * pixels. Timer ticks are sent by hand, so the dot count does not depend on real time. Painting is
 * forced with UpdateWindow before pixels are read, since a pending repaint would leave old colours
 * on the screen.
 */
#include "ui/statuswnds.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::Pump;

// The dot count is zero-based: 0 shows one dot and 5 shows six.
TEST(WaitWindow, TextStaysInPlaceWhileTheDotsGrow) {
    EXPECT_EQ(WaitText("Wait", 0), CString("Wait."));
    EXPECT_EQ(WaitText("Wait", 5), CString("Wait......"));
    // 150 x 30, 4 characters of 8 pixels: the text with six dots is centred.
    const CRect one = WaitTextRect(CSize(150, 30), 4, 5, 8, 20);
    // Ten characters of 8 pixels are 80 wide, so left is (150 - 80) / 2 = 35 and right is 115.
    // With one dot the left edge is the same and right is 35 + 5 * 8 = 75.
    const CRect six = WaitTextRect(CSize(150, 30), 4, 10, 8, 20);
    EXPECT_EQ(one, CRect(35, 5, 75, 25));
    EXPECT_EQ(six.left, one.left);
    EXPECT_EQ(six.right, 115);
}

TEST(WaitWindow, DotsStepEveryTickAndStartAgainWhenShown) {
    CMyWaitDlg wait;
    ASSERT_TRUE(wait.Create(150, 30));
    EXPECT_TRUE(wait.GetExStyle() & WS_EX_LAYERED);
    EXPECT_TRUE(wait.GetExStyle() & WS_EX_TOPMOST);
    wait.SetText("Wait", RGB(255, 255, 255));
    wait.ShowWindow(SW_SHOW);
    // The count wraps after 5, and the last step leaves it at 1, so the reset on hiding can be
    // seen.
    const int expected[] = {1, 2, 3, 4, 5, 0, 1};
    for (int dots : expected) {
        wait.SendMessage(WM_TIMER, 0);
        EXPECT_EQ(wait.GetDots(), dots);
    }
    wait.ShowWindow(SW_HIDE);
    EXPECT_EQ(wait.GetDots(), 0);
    wait.ShowWindow(SW_SHOW);
    wait.UpdateWindow();
    CClientDC dc(&wait);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));          // the outline
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(0x4D, 0x4E, 0x4F)); // the background
}

TEST(SmallWindows, StatusBarShowsItsTextOnGreyAndUntitledPanelIsFlatGrey) {
    // Allocated with new because a CFrameWnd deletes itself once its window is destroyed; the
    // DestroyWindow at the end frees it.
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    CMyStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    frame->RecalcLayout();
    CStatic plain;
    ASSERT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 60), frame, 9));
    CPanelTitle title;
    // Detach comes first because MFC allows only one permanent CWnd object per window handle.
    ASSERT_TRUE(title.SubclassWindow(plain.Detach()));
    frame->UpdateWindow();
    bar.UpdateWindow();
    title.UpdateWindow();
    CClientDC barDc(&bar);
    EXPECT_EQ(barDc.GetPixel(5, 5), RGB(0x96, 0x96, 0x96));
    // The frame's own pane shows its text on the grey; a lock-key indicator stays unpainted.
    auto dark = [&](int index) {
        // Counts the pure black pixels in a pane, which stand for its text.
        CRect pane;
        bar.GetItemRect(index, &pane);
        int n = 0;
        for (int x = pane.left; x < pane.right; ++x)
            for (int y = pane.top; y < pane.bottom; ++y)
                n += barDc.GetPixel(x, y) == RGB(0, 0, 0);
        return n;
    };
    EXPECT_EQ(dark(0), 0);
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS};
    ASSERT_TRUE(bar.SetIndicators(indicators, 2));
    bar.SetPaneText(0, "admin  4/4");
    bar.UpdateWindow();
    EXPECT_GT(dark(0), 10);
    // A lock-key indicator shows its text while its key is on and nothing while it is off.
    EXPECT_GT(dark(1), 5);
    // The disabled style imitates a lock key that is off, without touching the keyboard.
    bar.SetPaneStyle(1, SBPS_DISABLED);
    bar.UpdateWindow();
    EXPECT_EQ(dark(1), 0);
    CClientDC titleDc(&title);
    for (CPoint p : {CPoint(0, 0), CPoint(20, 10), CPoint(150, 25)})
        EXPECT_EQ(titleDc.GetPixel(p.x, p.y), RGB(0xC0, 0xC0, 0xC0));
    title.SetTitle("Title", "Second");
    title.UpdateWindow();
    int coloured = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 50; ++y)
            coloured += titleDc.GetPixel(x, y) != RGB(0xC0, 0xC0, 0xC0);
    // A loose threshold, so the check does not depend on the exact font.
    EXPECT_GT(coloured, 20);
    frame->DestroyWindow();
}

TEST(PanelTip, OkAndCloseClearThePanelFlag) {
    for (bool ok : {true, false}) {
        // Set anew for each round, so that a cleared flag must come from this dialog.
        UiApp().m_bPanelOpen = TRUE;
        CPanOpenTipDlg tip;
        ASSERT_TRUE(tip.Create(IDD_PANEL_OPEN_TIP));
        tip.ShowWindow(SW_SHOW);
        if (ok)
            tip.SendMessage(WM_COMMAND, IDOK);
        else
            tip.SendMessage(WM_CLOSE);
        Pump();
        EXPECT_FALSE(UiApp().m_bPanelOpen) << (ok ? "OK" : "close");
        // Closing may already have destroyed the window, so it is destroyed here only if it still
        // exists.
        if (tip.m_hWnd)
            tip.DestroyWindow();
    }
}

} // namespace
