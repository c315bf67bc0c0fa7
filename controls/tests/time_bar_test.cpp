#include "controls/shared/common.h"
#include "controls/shared/ui/time_bar.h"

#include "platform/gui/user.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <vector>

// The control modules carry their own copy of the window layer, which this program's exported copy
// interposes so that all share one desktop: the same globals are met once per module, which the
// sanitizer's one-definition check would take for a fault.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}

namespace {

using ctl::CPlayBarTimeCtrl_Base;

// The parent counts the bar's release messages.
class CParent : public CWnd {
public:
    int releases = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == ctl::kTimeBarReleased)
            ++releases;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct TimeBar : ::testing::Test {
    static int Moved(int code, int time, void* owner) {
        static_cast<TimeBar*>(owner)->moves.push_back({code, time});
        return 0;
    }
    // A bar whose time area (right of the name column) is `area` pixels wide.
    void Open(int area, int height = 80) {
        AfxWinInit();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "bar", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 200, nullptr, nullptr));
        ASSERT_TRUE(bar.CreateBar(CRect(0, 0, 400, height), &parent, 301, 0, &TimeBar::Moved, this));
        bar.SetWindowPos(nullptr, 0, 0, bar.NameColumnWidth() + area, height, SWP_NOZORDER);
    }
    void TearDown() override {
        bar.DestroyWindow();
        parent.DestroyWindow();
    }
    void Mouse(UINT message, int x) {
        bar.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, 60));
    }
    COLORREF Pixel(int x, int y) {
        bar.Invalidate();
        bar.UpdateWindow();
        CClientDC dc(&bar);
        return dc.GetPixel(x, y);
    }

    CParent parent;
    ctl::CPlayBarTimeCtrl_ForOrbis bar;
    std::vector<std::pair<int, int>> moves;
};

TEST_F(TimeBar, DraggingLeftShowsLaterTimesAndTheReleaseIsPosted) {
    Open(600);
    ASSERT_TRUE(bar.SetScaleLevel(7));
    EXPECT_FALSE(bar.SetScaleLevel(7)); // the current level
    EXPECT_FALSE(bar.SetScaleLevel(13));
    EXPECT_EQ(bar.PixelsPerDivision(), 50);
    const std::int64_t t0 = 1234567890;
    ASSERT_TRUE(bar.SetCurTime(t0));
    Mouse(WM_LBUTTONDOWN, 400);
    EXPECT_FALSE(bar.SetCurTime(t0 + 5)); // refused while the button is down
    Mouse(WM_MOUSEMOVE, 375);
    EXPECT_TRUE(bar.Dragging());
    EXPECT_EQ(bar.GetCurTime(), t0 + 1800);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(ctl::kTimeBarMoved, int(t0 + 1800)));
    Mouse(WM_LBUTTONUP, 375);
    EXPECT_EQ(bar.GetCurTime(), t0 + 1800); // the end of a drag is no click
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return parent.releases == 1; }));
}

TEST_F(TimeBar, AOnePixelMoveIsAClickThatCentresThePoint) {
    Open(600);
    ASSERT_TRUE(bar.SetScaleLevel(7));
    const std::int64_t t0 = 1234567890;
    ASSERT_TRUE(bar.SetCurTime(t0));
    const int x = bar.CentreX() + 100;
    Mouse(WM_LBUTTONDOWN, x);
    Mouse(WM_MOUSEMOVE, x + 1);
    EXPECT_FALSE(bar.Dragging());
    Mouse(WM_LBUTTONUP, x + 1);
    EXPECT_EQ(bar.GetCurTime(), t0 + 101 * 3600 / 50);
    // A click in the name column moves nothing but is still reported.
    Mouse(WM_LBUTTONDOWN, 2);
    Mouse(WM_LBUTTONUP, 2);
    EXPECT_EQ(bar.GetCurTime(), t0 + 101 * 3600 / 50);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return parent.releases == 2; }));
}

TEST_F(TimeBar, EdgesStopAtTheLimitsAndCutSections) {
    Open(600);
    ASSERT_TRUE(bar.SetScaleLevel(7));
    EXPECT_FALSE(bar.SetCurTime(CPlayBarTimeCtrl_Base::kLowerLimit - 1));
    ASSERT_TRUE(bar.SetCurTime(CPlayBarTimeCtrl_Base::kLowerLimit + 3600));
    EXPECT_EQ(bar.LeftTime(), CPlayBarTimeCtrl_Base::kLowerLimit);
    EXPECT_EQ(bar.LeftX(), bar.CentreX() - 50); // an hour is one division
    const std::int64_t t0 = 1234567890;
    ASSERT_TRUE(bar.SetCurTime(t0));
    int x1 = 0, x2 = 0;
    EXPECT_FALSE(bar.TimeSpanToPixels(bar.LeftTime() - 100, bar.LeftTime() - 1, x1, x2));
    EXPECT_FALSE(bar.TimeSpanToPixels(bar.RightTime() + 1, bar.RightTime() + 100, x1, x2));
    EXPECT_FALSE(bar.TimeSpanToPixels(t0 + 10, t0, x1, x2));
    ASSERT_TRUE(bar.TimeSpanToPixels(bar.LeftTime() - 3600, t0, x1, x2));
    EXPECT_EQ(x1, bar.LeftX());
    EXPECT_EQ(x2, bar.CentreX());
    ASSERT_TRUE(bar.TimeSpanToPixels(t0 + 1800, bar.RightTime() + 3600, x1, x2));
    EXPECT_EQ(x1, bar.CentreX() + 25);
    EXPECT_EQ(x2, bar.RightX());
}

TEST_F(TimeBar, RowBarsAndSectionColours) {
    std::vector<std::pair<int, int>> bars;
    const struct {
        int height, rows, barHeight;
    } cases[] = {{40, 1, 30}, {100, 1, 32}, {16, 1, 15}, {1, 1, 1}, {3, 5, 1}};
    for (const auto& c : cases) {
        CPlayBarTimeCtrl_Base::RowBars(0, c.height, c.rows, bars);
        ASSERT_EQ(bars.size(), size_t(c.rows));
        EXPECT_EQ(bars[0].second - bars[0].first, c.barHeight) << c.height;
    }

    Open(600, 120);
    ASSERT_TRUE(bar.SetScaleLevel(7));
    const std::int64_t t0 = 1234567890;
    ASSERT_TRUE(bar.SetCurTime(t0));
    ctl::PlayBarRowInfo row;
    row.id = 0;
    std::snprintf(row.name, sizeof row.name, "Demo 1");
    ASSERT_TRUE(bar.AddRow(row));
    EXPECT_FALSE(bar.AddRow(row));
    ASSERT_TRUE(bar.SetTypeColor(1, RGB(99, 125, 163)));
    COLORREF colour = 0;
    EXPECT_FALSE(bar.GetTypeColor(2, colour));
    bar.SetSections({{0, int(t0 - 3600), int(t0 - 1), 1}, {0, int(t0 + 1), int(t0 + 3600), 2}, {5, 0, 0, 1}},
                    0);
    CPlayBarTimeCtrl_Base::RowBars(bar.HeaderBottom(), 120, 1, bars);
    const int y = (bars[0].first + bars[0].second) / 2;
    EXPECT_EQ(Pixel(bar.CentreX() - 25, y), RGB(99, 125, 163));
    EXPECT_EQ(Pixel(bar.CentreX() + 25, y), RGB(255, 0, 0)); // a type without colour is red
    EXPECT_EQ(Pixel(bar.CentreX() + 100, y), RGB(0, 0, 0));  // no recording there
    bar.RemoveRow(-1);
    EXPECT_EQ(Pixel(bar.CentreX() + 25, y), RGB(48, 48, 48)); // no row: the background
}

} // namespace
