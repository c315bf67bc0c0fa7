/*
 * Checks two slider controls at two levels: first the bare arithmetic that turns positions into
 * thumb places and pixels back into positions, then the real windows. In the window tests a parent
 * records the position messages while a bar is set by calls or by a mouse press. The reports are
 * posted, so each test has to run Pump before it counts them.
 */
#include "ui/processctrl.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

namespace {

TEST(ClickBar, SpeedBarMapping) {
    // Range -3..3 on a 100-pixel bar: position 0 centres the thumb at 50.
    EXPECT_EQ(ClkThumbLeft(0, -3, 3, 100, 10), 45);
    // A click at 61: c = 51, 6 x 51 / 80 + 0.5 = 4.325 -> 4 - 3 = 1; it snaps to centre 63.
    EXPECT_EQ(ClkPositionOf(61, -3, 3, 100), 1);
    // Pixels 10 to 90 carry the range: (1 + 3) x 80 / 6 + 10 = 63.
    EXPECT_EQ(ClkThumbLeft(1, -3, 3, 100, 10) + 5, 63);
    EXPECT_EQ(ClkPositionOf(0, -3, 3, 100), -3); // limited to the range
    EXPECT_EQ(ClkPositionOf(200, -3, 3, 100), 3);
    EXPECT_EQ(ClkPositionOf(50, 2, 2, 100), 2); // no range: the minimum
}

TEST(ExBar, ThumbPlacesAndPositionsRoundTrip) {
    const CRect client(0, 0, 110, 20);
    const CRect h = ExThumbRect(2, client, CSize(17, 10), 50, 100);
    EXPECT_EQ(h, CRect(50, 5, 67, 15));
    EXPECT_EQ(ExPositionOf(2, client, h, 100), 50);
    const CRect tall(0, 0, 20, 110);
    const CRect v = ExThumbRect(1, tall, CSize(10, 17), 25, 100);
    // Vertical positions count from the bottom: the thumb's lower edge is at 110 - 25 = 85 and its
    // top 17 higher.
    EXPECT_EQ(v, CRect(5, 68, 15, 85));
    EXPECT_EQ(ExPositionOf(1, tall, v, 100), 25);
    EXPECT_EQ(ExPositionOf(2, CRect(0, 0, 10, 20), h, 100), -1); // no travel
    EXPECT_EQ(ExPositionOf(2, client, CRect(120, 0, 130, 10), 100), -1);
}

class CParent : public CWnd {
public:
    std::vector<std::pair<UINT, LPARAM>> posted;

protected:
    // The bars carry the position in different parameters, the click bar in lParam and the other
    // in wParam; both are stored as the pair's second value.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLKBAR_POS)
            posted.emplace_back(message, lParam);
        if (message == WM_EXBAR_POS)
            posted.emplace_back(message, static_cast<LPARAM>(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

using tavo::test::Pump;

TEST(ClickBar, RangeAndPositionsArePostedOnlyWhenAccepted) {
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    CProcessCtrl_Clk bar;
    HBITMAP barPicture = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SLIDER_CHANNEL));
    HBITMAP thumb = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SLIDER_THUMB));
    ASSERT_TRUE(bar.CreateBar(CRect(), &parent, 5, barPicture, thumb, nullptr));
    EXPECT_FALSE(bar.SetRange(2, 2));
    EXPECT_TRUE(bar.SetRange(-3, 3));
    // Accepting a range leaves the position at its maximum without a report: only the two
    // SetPos(0) calls below are counted.
    EXPECT_EQ(bar.GetPos(), 3);
    bar.SetPos(0);
    bar.SetPos(0); // the same position still reports
    bar.SetPos(9); // refused
    Pump();
    ASSERT_EQ(parent.posted.size(), 2u);
    EXPECT_EQ(parent.posted[1], std::make_pair(UINT(WM_CLKBAR_POS), LPARAM(0)));
    CRect r;
    bar.GetWindowRect(&r);
    parent.posted.clear();
    gui::InjectMouseMove(r.left + 140, r.top + 3);
    EXPECT_EQ(::WindowFromPoint(CPoint(r.left + 140, r.top + 3)), bar.m_hWnd);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    ASSERT_EQ(parent.posted.size(), 1u);
    // For x = 140 on 160 pixels: c = 130, 6 x 130 / 140 + 0.5 = 6.07 -> 6 - 3 = 3.
    EXPECT_EQ(parent.posted[0].second, ClkPositionOf(140, -3, 3, 160));
    parent.DestroyWindow();
}

TEST(ExBar, ClickPlacesTheThumbAndReportsThePosition) {
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    CProcessCtrl_Ex bar;
    EXPECT_FALSE(bar.CreateBar(CRect(10, 10, 120, 30), &parent, 6, 3, 0, 0, 0));
    ASSERT_TRUE(bar.CreateBar(CRect(10, 10, 120, 30), &parent, 6, 2, IDB_SLIDER_CHANNEL, IDB_SLIDER_THUMB,
                              IDB_SLIDER_THUMB_ACTIVE));
    EXPECT_FALSE(bar.SetMaximum(0));
    EXPECT_TRUE(bar.SetMaximum(10));
    EXPECT_EQ(bar.GetPosition(), 0);
    // SetPosition posts nothing; the single message counted below comes from the press.
    EXPECT_TRUE(bar.SetPosition(10));
    EXPECT_FALSE(bar.SetPosition(11));
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(55, 10));
    Pump();
    ASSERT_EQ(parent.posted.size(), 1u);
    EXPECT_EQ(bar.GetPosition(), 5); // thumb left 50 of a 100-pixel travel
    parent.DestroyWindow();
}

} // namespace
