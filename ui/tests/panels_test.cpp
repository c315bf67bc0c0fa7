// Drawers, the alignment tool, the sliding notice's timers and the memory meter.
#include "ui/drawer.h"
#include "ui/notice.h"
#include "ui/shapes.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using tavo::test::Pump;

// A parent that records the messages its children send or post to it.
class CRecorder : public CWnd {
public:
    // Pairs in arrival order. The WPARAM identifies the source: the header object for a drawer
    // click, the command id in a WM_COMMAND.
    std::vector<std::pair<UINT, WPARAM>> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAWER_CLICKED || message == WM_COMMAND)
            seen.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// ---- drawers ----

TEST(DrawerLayout, HeadersAndContentByOpenDrawer) {
    const CRect bound(0, 0, 200, 300);
    // Each header is 27 high. Those up to the open drawer stack from the top, the later ones from
    // the bottom, and the content fills the gap. With 3 drawers and 1 open, it runs from 2 x 27 =
    // 54 to 300 - 27 = 273.
    struct Case {
        int count, open;
        std::vector<CRect> headers;
        int contentTop, contentBottom;
    } cases[] = {
        {3, 1, {{0, 0, 200, 27}, {0, 27, 200, 54}, {0, 273, 200, 300}}, 54, 273},
        {3, 0, {{0, 0, 200, 27}, {0, 246, 200, 273}, {0, 273, 200, 300}}, 27, 246},
        {3, 2, {{0, 0, 200, 27}, {0, 27, 200, 54}, {0, 54, 200, 81}}, 81, 300}, // the last open: all on top
        {1, 0, {{0, 0, 200, 27}}, 27, 300},
    };
    for (const Case& c : cases) {
        CDrawerLayout layout;
        layout.SetBounds(bound);
        std::vector<CWnd> headers(static_cast<size_t>(c.count)); // windowless: only the rectangles count
        for (CWnd& h : headers)
            layout.AddDrawer(&h);
        ASSERT_TRUE(layout.OpenDrawer(c.open));
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(CDrawerLayout::HeaderRect(bound, c.count, c.open, i), c.headers[static_cast<size_t>(i)])
                << c.count << " headers, " << c.open << " open, header " << i;
        CRect content;
        ASSERT_TRUE(layout.GetContentRect(&content));
        EXPECT_EQ(content, CRect(0, c.contentTop, 200, c.contentBottom));
        EXPECT_EQ(layout.Layout(), c.contentBottom);
    }
}

TEST(DrawerLayout, RefusedAndOutOfRangeOpeningsKeepTheLayout) {
    CDrawerLayout layout;
    CRect content;
    EXPECT_FALSE(layout.GetContentRect(&content)); // nothing laid out yet
    layout.SetBounds(CRect(0, 0, 100, 200));
    CWnd a, b;
    layout.AddDrawer(&a);
    layout.AddDrawer(&b);
    ASSERT_TRUE(layout.GetContentRect(&content));
    // Drawer 0 is open without a call to OpenDrawer, so one header lies above the content and one
    // below: 27 to 200 - 27 = 173.
    EXPECT_EQ(content, CRect(0, 27, 100, 173));
    EXPECT_FALSE(layout.OpenDrawer(2)); // equal to the count
    EXPECT_EQ(layout.GetOpenDrawer(), 0);
    EXPECT_TRUE(layout.OpenDrawer(-1)); // accepted, but lays out nothing
    EXPECT_EQ(layout.Layout(), 0);
    // The content rectangle of the last real layout is still reported, so a caller cannot tell
    // from it that no drawer is open.
    ASSERT_TRUE(layout.GetContentRect(&content));
    EXPECT_EQ(content, CRect(0, 27, 100, 173));
}

TEST(DrawerHeader, ClickPostsToTheParentOnlyWhenReleasedInside) {
    CRecorder parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 220, 300, nullptr, nullptr));
    CDrawerItemWnd headers[3];
    CDrawerLayout layout;
    layout.SetBounds(CRect(0, 0, 220, 300));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(headers[i].Create(nullptr, "Drawer", WS_CHILD | WS_VISIBLE, CRect(), &parent, 100 + i));
        layout.AddDrawer(&headers[i]);
    }
    layout.OpenDrawer(1);
    CRect r;
    // The parent sits at the screen origin without a frame, so screen and parent coordinates agree
    // and the injected points below can use layout numbers.
    headers[2].GetWindowRect(&r);
    EXPECT_EQ(r, CRect(0, 273, 220, 300)); // moved to the bottom
    Pump();

    gui::InjectMouseMove(100, 285);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    ASSERT_EQ(parent.seen.size(), 1u);
    EXPECT_EQ(parent.seen[0], std::make_pair(UINT(WM_DRAWER_CLICKED), reinterpret_cast<WPARAM>(&headers[2])));

    // y = 10 is in header 0; the pointer leaves it before the button comes up, so no second
    // message may arrive.
    gui::InjectMouseMove(100, 10);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    gui::InjectMouseMove(100, 150); // released over the content area
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(parent.seen.size(), 1u);
    EXPECT_EQ(::GetCapture(), nullptr);
    parent.DestroyWindow();
}

TEST(ThreePartBitmap, CapsKeepTheirWidthAndTheMiddleStretches) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateBitmap(300, 27, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&canvas);
    // Fills the canvas with a marker colour first, so a sampled pixel that is still RGB(1, 2, 3)
    // shows that nothing was drawn there.
    auto draw = [&](UINT left, UINT middle, UINT right) {
        dc.FillSolidRect(0, 0, 300, 27, RGB(1, 2, 3));
        CThreePartBitmap parts;
        parts.Load(left, middle, right);
        parts.Draw(&dc, CRect(0, 0, 300, 27));
    };
    draw(IDB_MEMLOAD_LOW, IDB_DRAWER_CLOSED, IDB_MEMLOAD_HIGH); // caps 6 wide
    const COLORREF leftCap = dc.GetPixel(2, 1);
    const COLORREF rightCap = dc.GetPixel(297, 1);
    EXPECT_NE(leftCap, RGB(1, 2, 3));
    EXPECT_NE(rightCap, leftCap);
    EXPECT_NE(dc.GetPixel(150, 5), leftCap);     // the middle
    draw(IDB_MEMLOAD_LOW, IDB_DRAWER_CLOSED, 0); // no right cap: nothing is drawn
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(150, 5), RGB(1, 2, 3));
    // The canvas is destroyed before the DC, so it must be deselected first: GDI does not delete a
    // bitmap that is still selected.
    dc.SelectObject(old);
}

// ---- alignment tool ----

TEST(AlignTool, ButtonsFollowTheSelectionAndCommandsReachTheParent) {
    EXPECT_TRUE(AlignButtonsFor(0).empty());
    EXPECT_EQ(AlignButtonsFor(1), (std::vector<UINT>{8007, 8008}));
    EXPECT_EQ(AlignButtonsFor(2).size(), 9u);
    EXPECT_EQ(AlignButtonsFor(3).size(), 11u);

    CRecorder parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr));
    CAlignCtrl align;
    ASSERT_TRUE(align.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 40), &parent, 7));
    for (UINT id : kAlignCommands)
        if (id)
            EXPECT_FALSE(align.IsButtonEnabled(id)) << id; // all disabled at first
    for (UINT id : AlignButtonsFor(2))
        align.EnableButton(id, TRUE);
    align.EnableButton(8006, TRUE); // a separator: no effect
    align.EnableButton(8099, TRUE); // out of the table
    EXPECT_TRUE(align.IsButtonEnabled(8002));
    EXPECT_FALSE(align.IsButtonEnabled(8009));
    EXPECT_FALSE(align.IsButtonEnabled(8006));
    Pump();

    // Click the first button (enabled) and the eighth (8009, disabled).
    CRect first, spread;
    // GetItemRect takes a position, not a command id, and separators count as positions: 8002 is
    // at 0, so 8009 is at 7.
    align.ToolBar().GetItemRect(0, &first);
    align.ToolBar().GetItemRect(7, &spread);
    align.ToolBar().ClientToScreen(&first);
    align.ToolBar().ClientToScreen(&spread);
    for (const CRect& r : {first, spread}) {
        gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    }
    ASSERT_EQ(parent.seen.size(), 1u);
    EXPECT_EQ(LOWORD(parent.seen[0].second), 8002);
    parent.DestroyWindow();
}

TEST(Shape, HitRegionIsMadeOnceFromTheCorners) {
    CUnit shape;
    EXPECT_FALSE(shape.HitTest(0, 0)); // equal corners: an empty region
    CUnit box;
    box.m_ptStart = CPoint(10, 10);
    box.m_ptEnd = CPoint(20, 20);
    // The first hit test builds the region from the corners as they are now. Only the sameness of
    // the later answer is checked, not its value.
    const BOOL inside = box.HitTest(15, 15);
    box.m_ptStart = CPoint(100, 100);
    box.m_ptEnd = CPoint(200, 200);
    EXPECT_EQ(box.HitTest(15, 15), inside); // the region stays where it was made
    EXPECT_FALSE(box.HitTest(150, 150));
    CUnit copy(box);
    EXPECT_EQ(copy.m_ptEnd, CPoint(200, 200));
    // Copying takes the corners but not the region handle, so the two objects do not share one GDI
    // object.
    EXPECT_EQ(copy.m_Rgn, nullptr);
}

// ---- sliding notice: its timers on a fake clock ----

// Runs the notice's timers: each tick fires the earliest due timer, applies its actions and records
// the visible height.
struct FakeNoticeClock {
    int height = 0;
    // The timers change the height through this pointer, so a copy of the clock would move the
    // original's height.
    NoticeTimers timers{&height};
    std::map<UINT, std::pair<UINT, UINT>> running; // id -> (period, due)
    UINT now = 0;
    int closes = 0;
    int recreates = 0;

    // Actions take effect in list order. Starting a timer that already runs replaces its period
    // and counts its due time afresh from now.
    void Apply(const NoticeActions& actions) {
        for (const NoticeAction& a : actions) {
            if (a.kind == NoticeAction::KillTimer)
                running.erase(a.id);
            else if (a.kind == NoticeAction::StartTimer)
                running[a.id] = {a.size, now + a.size};
            else if (a.kind == NoticeAction::Close)
                ++closes;
            else if (a.kind == NoticeAction::Recreate)
                ++recreates;
        }
    }
    // Fires timers up to and including the given time, one by one, because each tick may start or
    // kill others and so change which is next.
    void RunUntil(UINT until) {
        while (!running.empty()) {
            // Among timers due at the same moment the lowest id wins: the map is ordered by id and
            // the comparison is strict.
            auto next = running.begin();
            for (auto it = running.begin(); it != running.end(); ++it)
                if (it->second.second < next->second.second)
                    next = it;
            if (next->second.second > until)
                break;
            // The clock moves before the tick is handled, so a timer started by that tick is due
            // one period after it.
            now = next->second.second;
            // The next due time is set before the actions are applied: they may erase this very
            // entry, and the iterator must not be used after that.
            next->second.second += next->second.first;
            Apply(timers.OnTimer(next->first));
        }
        now = until;
    }
    bool Running(UINT id) const { return running.count(id) != 0; }
};

// Each 10 ms tick moves the height by 4: ten ticks give 40, thirty give 120. The tick at 310 swaps
// to the stay timer, which ends 3000 ms later at 3310. Nine ticks down leave 120 - 36 = 84 at
// 3400, and the height ends at -4, one step below zero.
TEST(NoticeTimers, SlidesUpStaysAndSlidesDown) {
    struct Step {
        UINT at;
        int height;
        UINT timer; // the one timer running then, 0 for none
    } steps[] = {
        {0, 0, NOTICE_TIMER_UP},        {100, 40, NOTICE_TIMER_UP},
        {300, 120, NOTICE_TIMER_UP},    {310, 120, NOTICE_TIMER_STAY},
        {3309, 120, NOTICE_TIMER_STAY}, {3310, 120, NOTICE_TIMER_DOWN},
        {3400, 84, NOTICE_TIMER_DOWN},  {3630, -4, 0},
    };
    FakeNoticeClock clock;
    clock.Apply({{NoticeAction::StartTimer, NOTICE_TIMER_UP, 10}});
    for (const Step& s : steps) {
        clock.RunUntil(s.at);
        EXPECT_EQ(clock.height, s.height) << "at " << s.at;
        EXPECT_EQ(clock.running.size(), s.timer ? 1u : 0u) << "at " << s.at;
        if (s.timer)
            EXPECT_TRUE(clock.Running(s.timer)) << "at " << s.at;
    }
    EXPECT_EQ(clock.closes, 1);
}

TEST(NoticeTimers, StickyHoverLeavePendingAndClose) {
    {
        FakeNoticeClock sticky;
        // keepShow stretches the stay from 3000 to 600000 ms. It begins at 310 and is due at
        // 600310, between the two checks.
        sticky.timers.keepShow = TRUE;
        sticky.Apply({{NoticeAction::StartTimer, NOTICE_TIMER_UP, 10}});
        sticky.RunUntil(600300);
        EXPECT_TRUE(sticky.Running(NOTICE_TIMER_STAY)); // 600 s
        sticky.RunUntil(600320);
        EXPECT_TRUE(sticky.Running(NOTICE_TIMER_DOWN));
    }
    {
        // The pointer arrives while it slides up and leaves: it stops part-way and stays 1 s.
        FakeNoticeClock clock;
        clock.Apply({{NoticeAction::StartTimer, NOTICE_TIMER_UP, 10}});
        clock.RunUntil(100);
        // At 100 the height is 40. Leaving starts a stay of 1000 ms, due at 1100, which hands over
        // to the down timer; its first tick at 1110 gives 40 - 4 = 36.
        clock.Apply(clock.timers.OnHover());
        clock.Apply(clock.timers.OnLeave());
        clock.RunUntil(1099);
        EXPECT_EQ(clock.height, 40);
        clock.RunUntil(1110);
        EXPECT_EQ(clock.height, 36);
        // Resting on a shown notice keeps it.
        FakeNoticeClock shown;
        shown.Apply({{NoticeAction::StartTimer, NOTICE_TIMER_UP, 10}});
        shown.RunUntil(1000);
        // Hovering kills the stay timer started at 310, and without a leave nothing starts
        // another.
        shown.Apply(shown.timers.OnHover());
        shown.RunUntil(100000);
        EXPECT_EQ(shown.height, 120);
        EXPECT_TRUE(shown.running.empty());
    }
    {
        // A new message while sliding down: a new window slides up from where the height is.
        FakeNoticeClock clock;
        clock.Apply({{NoticeAction::StartTimer, NOTICE_TIMER_UP, 10}});
        clock.RunUntil(3400);
        // Set at height 84. The next down tick, at 3410, closes and recreates instead of moving,
        // and clears the flag; the up timer it starts gives 84 + 4 = 88 at 3420.
        clock.timers.pending = TRUE;
        clock.RunUntil(3410);
        EXPECT_EQ(clock.closes, 1);
        EXPECT_EQ(clock.recreates, 1);
        EXPECT_FALSE(clock.timers.pending);
        EXPECT_TRUE(clock.Running(NOTICE_TIMER_UP));
        clock.RunUntil(3420);
        EXPECT_EQ(clock.height, 88);
    }
    {
        // A click on the close area slides it down at once and drops a pending message.
        FakeNoticeClock clock;
        clock.Apply({{NoticeAction::StartTimer, NOTICE_TIMER_UP, 10}});
        clock.RunUntil(1000);
        clock.timers.pending = TRUE;
        // Dropping the pending flag matters: left set, the slide down would lead to a recreated
        // window, as in the case above.
        clock.Apply(clock.timers.OnCloseClick());
        EXPECT_FALSE(clock.timers.pending);
        clock.RunUntil(1010);
        EXPECT_EQ(clock.height, 116);
    }
}

// ---- memory meter ----

TEST(MemLoadMeter, SegmentsByLoad) {
    struct Case {
        UINT load;
        int lit;
        UINT picture;
    } cases[] = {
        {0, 0, IDB_MEMLOAD_OFF},   {9, 0, IDB_MEMLOAD_OFF},     {10, 1, IDB_MEMLOAD_LOW},
        {60, 6, IDB_MEMLOAD_LOW},  {61, 6, IDB_MEMLOAD_MIDDLE}, {80, 8, IDB_MEMLOAD_MIDDLE},
        {81, 8, IDB_MEMLOAD_HIGH}, {100, 10, IDB_MEMLOAD_HIGH},
    };
    // One segment is lit per full 10 % of load, and the lit ones share one picture chosen by the
    // whole load: low up to 60, middle up to 80, high above. Index 10 lies past the ten that can
    // be lit, so it stays off even at 100 %.
    for (const Case& c : cases)
        for (int i = 0; i <= 10; ++i)
            EXPECT_EQ(MemLoadSegmentBitmap(c.load, i), i < c.lit ? c.picture : UINT(IDB_MEMLOAD_OFF))
                << c.load << "% segment " << i;
}

class CFixedMeter : public CMemLoadWnd {
public:
    UINT load = 73;

protected:
    UINT ReadMemoryLoad() override { return load; }
};

TEST(MemLoadMeter, ReadsTheKernelMemoryStatusAndPaintsItsSegments) {
    CMemLoadWnd real;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr));
    ASSERT_TRUE(real.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 84, 27), &parent, 1));
    real.UpdateWindow();
    EXPECT_GT(real.GetLoad(), 0u); // from /proc/meminfo through the kernel layer
    EXPECT_LE(real.GetLoad(), 100u);

    CFixedMeter meter;
    ASSERT_TRUE(meter.Create(WS_CHILD | WS_VISIBLE, CRect(10, 30, 84, 47), &parent, 2));
    meter.UpdateWindow();
    CClientDC dc(&meter);
    // 73 %: seven middle-class segments lit, the eighth not.
    const COLORREF lit = dc.GetPixel(1 + 7 * 6 + 3, 1 + 6);
    // Segments are 7 pixels apart after a 1-pixel margin, and + 3 aims at the middle: index 6 is
    // sampled at x = 46, index 7 at x = 53.
    const COLORREF off = dc.GetPixel(1 + 7 * 7 + 3, 1 + 6);
    EXPECT_GT(GetRValue(lit), 150);
    EXPECT_LT(GetRValue(off), 60);
    parent.DestroyWindow();
}

} // namespace
