// The rich tooltip: its tool table, the show and hide state machine run on a test clock, placement
// near the screen's edges and the balloon's shape.
#include "ui/menus/tooltip.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A tooltip whose timers run on a test clock and whose cursor the test sets.
class ClockTip : public CPPToolTip {
public:
    DWORD now = 0;
    POINT cursor{0, 0};
    std::map<UINT, std::pair<DWORD, UINT>> timers; // id -> (due, period)

    void Advance(DWORD ms) {
        const DWORD end = now + ms;
        for (;;) {
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->first != kAnimTimer && it->second.first <= end &&
                    (next == timers.end() || it->second.first < next->second.first))
                    next = it;
            if (next == timers.end())
                break;
            now = next->second.first;
            next->second.first += next->second.second;
            TimerStep(next->first);
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&m);
        }
        now = end;
    }
    void Move(int x, int y) {
        cursor = POINT{x, y};
        MSG m{};
        m.message = WM_MOUSEMOVE;
        m.pt = cursor;
        RelayEvent(&m);
    }
    void Key() {
        MSG m{};
        m.message = WM_KEYDOWN;
        RelayEvent(&m);
    }
    bool Visible() const { return ::IsWindowVisible(m_hWnd) != FALSE; }
    bool Animating() const { return timers.count(kAnimTimer) != 0; }

protected:
    void StartTipTimer(UINT id, UINT ms) override { timers[id] = {now + ms, ms}; }
    void StopTipTimer(UINT id) override { timers.erase(id); }
    POINT CursorPos() const override { return cursor; }
};

// A frame with one child window that carries the tools, at (100, 100) on the desktop.
struct Owner {
    CWnd frame;
    CWnd child;
    Owner() {
        frame.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                       nullptr);
        child.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame.m_hWnd,
                       nullptr);
    }
    ~Owner() {
        child.DestroyWindow();
        frame.DestroyWindow();
    }
};

} // namespace

TEST(RichTooltipTools, TableLookupAndReplacement) {
    Owner o;
    ClockTip tip;
    ASSERT_TRUE(tip.Create(&o.frame));
    tip.AddTool(&o.child, "whole window");
    TipToolEntry e;
    const RECT empty{0, 0, 0, 0};
    ASSERT_TRUE(tip.GetToolByRect(e, &o.child, &empty));
    EXPECT_STREQ(e.html, "whole window");

    const RECT a{0, 0, 50, 50}, b{100, 0, 150, 50}, moved{0, 100, 50, 150};
    tip.RemoveTool(&o.child);
    tip.AddTool(&o.child, "a", &a, 1);
    tip.AddTool(&o.child, "b", &b, 2);
    tip.AddTool(&o.child, "a again", &a, 3); // same rect: replaces
    ASSERT_TRUE(tip.GetToolByRect(e, &o.child, &a));
    EXPECT_EQ(e.id, 3u);
    EXPECT_FALSE(tip.GetToolById(e, &o.child, 1));
    tip.SetToolRectById(&o.child, 2, &moved); // a copy under the new rect; the old stays
    EXPECT_TRUE(tip.GetToolByRect(e, &o.child, &b));
    EXPECT_TRUE(tip.GetToolByRect(e, &o.child, &moved));
    tip.SetToolText("new b", &o.child, 2);
    ASSERT_TRUE(tip.GetToolByRect(e, &o.child, &b));
    EXPECT_STREQ(e.html, "new b");
    tip.RemoveToolById(&o.child, 3);
    EXPECT_FALSE(tip.GetToolByRect(e, &o.child, &a));
    EXPECT_EQ(tip.GetTipSize(9), 0);
    tip.SetTipSize(9, 5);
    EXPECT_EQ(tip.GetTipSize(9), 0);
}

TEST(RichTooltipStates, ShowsAfterRestAndHidesAfterVisibleTime) {
    Owner o;
    ClockTip tip;
    ASSERT_TRUE(tip.Create(&o.frame));
    tip.AddTool(&o.child, "<b>Camera 1</b>");

    tip.Move(150, 150);
    tip.Move(150, 150); // the same point: nothing new
    tip.Advance(499);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);
    EXPECT_FALSE(tip.Animating()); // the animation timer runs only while the tip shows
    tip.Advance(1);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kShown);
    EXPECT_TRUE(tip.Visible());
    EXPECT_TRUE(tip.Animating());
    tip.Advance(4999);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kShown);
    tip.Advance(1);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);
    EXPECT_FALSE(tip.Visible());
    EXPECT_FALSE(tip.Animating());

    // Moving before the initial delay ends: no tip (the cursor is no longer at the stored point).
    tip.Move(160, 150);
    tip.Advance(200);
    tip.cursor = POINT{170, 150};
    tip.Advance(300);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);

    // A key hides at once. (The displayed tool is remembered until the cursor leaves it.)
    tip.Move(50, 50);
    tip.Move(180, 150);
    tip.Advance(500);
    ASSERT_EQ(tip.GetState(), CPPToolTip::kShown);
    tip.Key();
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);
    EXPECT_FALSE(tip.Visible());
    EXPECT_FALSE(tip.Animating());
}

TEST(RichTooltipStates, FadesInAndOutInFiveSteps) {
    Owner o;
    ClockTip tip;
    ASSERT_TRUE(tip.Create(&o.frame));
    tip.SetDelayTime(CPPToolTip::kFadeIn, 50);
    tip.SetDelayTime(CPPToolTip::kFadeOut, 50);
    tip.AddTool(&o.child, "fading");
    tip.Move(150, 150);
    tip.Advance(500);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kAppearing);
    EXPECT_EQ(tip.GetTransparency(), 100);
    std::vector<int> levels;
    for (int i = 0; i < 5; ++i) {
        tip.Advance(50);
        levels.push_back(tip.GetTransparency());
    }
    EXPECT_EQ(levels, (std::vector<int>{80, 60, 40, 20, 0}));
    EXPECT_EQ(tip.GetState(), CPPToolTip::kShown);
    tip.Advance(5000);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kDisappearing);
    levels.clear();
    for (int i = 0; i < 5; ++i) {
        tip.Advance(50);
        levels.push_back(tip.GetTransparency());
    }
    EXPECT_EQ(levels, (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);
}

TEST(RichTooltipStates, BehaviourInsideTheDisplayedTool) {
    Owner o;
    ClockTip tip;
    ASSERT_TRUE(tip.Create(&o.frame));
    tip.AddTool(&o.child, "plain");
    tip.Move(150, 150);
    tip.Advance(500);
    ASSERT_EQ(tip.GetState(), CPPToolTip::kShown);
    tip.Move(151, 150); // no behaviour flags: a move inside hides
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);
    tip.Move(152, 150); // the displayed tool is remembered: no new tip
    tip.Advance(1000);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);

    tip.SetToolBehaviour(TIP_REPEAT_SHOW);
    tip.Move(50, 50); // off the tool: it is forgotten
    tip.Move(140, 140);
    tip.Advance(500);
    ASSERT_EQ(tip.GetState(), CPPToolTip::kShown);
    tip.Move(141, 160); // below the tip, still in the tool
    EXPECT_EQ(tip.GetState(), CPPToolTip::kHidden);
    tip.Advance(500);
    EXPECT_EQ(tip.GetState(), CPPToolTip::kShown);
}

TEST(RichTooltipStates, DisplayNotificationMayEmptyTheText) {
    Owner o;
    ClockTip tip;
    ASSERT_TRUE(tip.Create(&o.frame));
    static int notified = 0;
    notified = 0; // this run's notifications only
    struct Sink : CWnd {
        LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
            if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TIPN_DISPLAY) {
                ++notified;
                reinterpret_cast<TipDisplayNotify*>(l)->ti->html = "";
                return 0;
            }
            return CWnd::WindowProc(message, w, l);
        }
    } sink;
    sink.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
    tip.SetNotifyWnd(sink.m_hWnd);
    tip.AddTool(&o.child, "will be emptied");
    tip.Move(150, 150);
    tip.Advance(500);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(tip.Visible());
    sink.DestroyWindow();
}

TEST(RichTooltipPlacement, DirectionsNearTheScreenEdges) {
    int balloon[CPPToolTip::SIZE_COUNT] = {16, 16, 12, 12, 12, 16, 16, 0, 0};
    int rectangle[CPPToolTip::SIZE_COUNT] = {0, 0, 3, 1, 0, 0, 0, 0, 0};
    const RECT screen{0, 0, 800, 600};
    const struct {
        const int* sizes;
        int direction;
        POINT cursor;
        int expected;
        POINT anchor;
    } cases[] = {
        {rectangle, 16, {400, 300}, 16, {0, 40}}, // bottom-left corner at the cursor
        {balloon, 16, {400, 300}, 16, {16, 56}},  // above, extending right
        {balloon, 16, {780, 300}, 17, {84, 56}},  // near the right edge: extends left
        {balloon, 16, {400, 20}, 0, {16, 0}},     // no room above: below
        {balloon, 17, {10, 300}, 16, {10, 56}},   // near the left edge: extends right, anchor clamped
        {balloon, 2, {400, 300}, 2, {50, 0}},     // centred
        {balloon, 2, {760, 300}, 2, {60, 0}},     // centred near the edge: the anchor moves along it
        {balloon, 2, {790, 300}, 1, {90, 0}},     // within M of the right edge: near the right end
        {balloon, 2, {5, 300}, 0, {5, 0}},        // within M of the left edge: near the left end
        {balloon, 32, {400, 300}, 32, {0, 16}},   // right of the cursor
        {balloon, 32, {780, 300}, 48, {116, 16}}, // no room on the right: left of it
        {balloon, 34, {400, 590}, 33, {0, 30}},   // near the bottom: near the bottom end, clamped
    };
    for (const auto& c : cases) {
        RECT body{0, 0, 100, 40}, content{12, 12, 88, 28}, window;
        POINT anchor;
        const int d = CPPToolTip::ComputePlacement(c.direction, c.cursor, c.sizes, screen, &anchor, &body,
                                                   &window, &content);
        SCOPED_TRACE(testing::Message()
                     << "direction " << c.direction << " at " << c.cursor.x << "," << c.cursor.y);
        EXPECT_EQ(d, c.expected);
        EXPECT_EQ(anchor.x, c.anchor.x);
        EXPECT_EQ(anchor.y, c.anchor.y);
    }
    // Both edges close: centred.
    const RECT small{0, 0, 150, 600};
    RECT body{0, 0, 100, 40}, content{}, window;
    POINT anchor;
    EXPECT_EQ(
        CPPToolTip::ComputePlacement(16, POINT{75, 300}, balloon, small, &anchor, &body, &window, &content),
        18);
}

TEST(RichTooltipPlacement, BalloonRegion) {
    const int balloon[CPPToolTip::SIZE_COUNT] = {16, 16, 12, 12, 12, 16, 16, 0, 0};
    HRGN r = CPPToolTip::MakeTipRegion(0, POINT{16, 0}, 100, 56, balloon);
    EXPECT_TRUE(PtInRegion(r, 17, 2));   // the anchor's tip rises from the base's left end
    EXPECT_FALSE(PtInRegion(r, 27, 2));  // right of the triangle
    EXPECT_TRUE(PtInRegion(r, 50, 30));  // body
    EXPECT_FALSE(PtInRegion(r, 0, 17));  // the rounded corner
    EXPECT_FALSE(PtInRegion(r, 50, 10)); // above the body, away from the anchor
    DeleteObject(r);
}

TEST(RichTooltipContents, WindowInformationIsEscapedAndShortened) {
    Owner o;
    ClockTip tip;
    ASSERT_TRUE(tip.Create(&o.frame));
    o.child.SetWindowText("<b>a title of thirty characters");
    POINT client{50, 50};
    const std::string text = static_cast<LPCSTR>(tip.BuildWindowInfoTip(&client));
    EXPECT_NE(text.find("?b>a title of thirty  ..."), std::string::npos) << text;
    EXPECT_NE(text.find("<td width=130 bgcolor=window>No</td>"), std::string::npos);
}
