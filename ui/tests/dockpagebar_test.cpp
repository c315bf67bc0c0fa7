#include "ui/dockpagebar.h"

#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Three rounds: a message handled may post the next (a slide's timer step).
void Pump() {
    for (int i = 0; i < 3; ++i)
        tavo::test::Pump();
}

TEST(DockTabs, NaturalWidthsOrAnEqualShareNeverWiderThanNatural) {
    const CRect strip(5, 100, 205, 118); // 200 wide
    EXPECT_EQ(LayoutTabs(strip, {50, 60}),
              (std::vector<CRect>{CRect(5, 100, 54, 118), CRect(55, 100, 114, 118)}));
    // 300 > 200: each gets min(66, natural), the short one keeps its width.
    EXPECT_EQ(
        LayoutTabs(strip, {150, 30, 120}),
        (std::vector<CRect>{CRect(5, 100, 71, 118), CRect(72, 100, 102, 118), CRect(103, 100, 169, 118)}));
}

TEST(DockTabs, TextIsCutTwoBytesAtATimeAtMostTenTimes) {
    auto within = [](int n) { return [n](const CString& t) { return t.GetLength() <= n; }; };
    EXPECT_EQ(FitTabText("Devices", within(10)), CString("Devices"));
    EXPECT_EQ(FitTabText("Devices list", within(9)), CString("Device..."));       // cut twice, then two more
    EXPECT_EQ(FitTabText(CString('x', 40), within(3)), CString('x', 18) + "..."); // ten cuts only
    EXPECT_EQ(FitTabText("\xc9\xe8\xb1\xb8\xc1\xd0\xb1\xed", within(6)),
              CString("\xc9\xe8\xb1\xb8...")); // 设备列表
}

// A frame with the bar docked at the left and pages made of static controls.
struct DockPageBarTest : ::testing::Test {
    CFrameWnd* frame = nullptr;
    CDockPageBar bar;
    CStatic pages[3];

    void SetUp() override {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.Create("Bar", frame, CSize(220, 220), 1234, WS_CHILD | WS_VISIBLE | CBRS_LEFT));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
        const char* names[3] = {"Devices", "Groups", "Alarms"};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(
                pages[i].Create(names[i], WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, 300 + i));
        frame->RecalcLayout();
    }
    void TearDown() override {
        frame->DestroyWindow();
        Pump();
    }
    void Paint() {
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
    }
    CPoint TabCentre(int i) {
        CRect window;
        bar.GetWindowRect(&window);
        return bar.GetPageItem(i)->m_rect.CenterPoint() + window.TopLeft();
    }
    CRect Client() {
        CRect c;
        bar.GetClientRect(&c);
        return c;
    }
};

TEST_F(DockPageBarTest, OnePageFillsTheClientAreaMoreGetATabStrip) {
    ASSERT_TRUE(bar.AddPage(&pages[0], "Devices"));
    EXPECT_EQ(pages[0].GetParent(), &bar);
    frame->RecalcLayout();
    Paint();
    EXPECT_EQ(bar.GetActivePage(), 0);
    EXPECT_EQ(bar.GetTitle(), CString("Devices"));
    CRect r;
    pages[0].GetWindowRect(&r);
    bar.ScreenToClient(&r);
    EXPECT_EQ(r, Client());
    EXPECT_TRUE(pages[0].IsWindowVisible());
    const int oneHeight = Client().Height();

    bar.AddPage(&pages[1], "Groups");
    bar.AddPage(&pages[2], "Alarms");
    frame->RecalcLayout();
    Paint();
    EXPECT_EQ(Client().Height(), oneHeight - 24); // the tab strip
    EXPECT_TRUE(pages[0].IsWindowVisible());
    EXPECT_FALSE(pages[1].IsWindowVisible());
    int index = 0;
    EXPECT_TRUE(bar.GetPageIndex(&pages[2], &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(bar.GetPageIndex(nullptr, &index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(bar.SetActivePage(3));
    EXPECT_EQ(bar.GetActivePage(), 0);
    EXPECT_EQ(bar.GetPageItem(3), nullptr);
}

TEST_F(DockPageBarTest, ClickingATabShowsItsPageAndDraggingSwapsTabs) {
    for (int i = 0; i < 3; ++i)
        bar.AddPage(&pages[i], i == 0 ? "Devices" : i == 1 ? "Groups" : "Alarms");
    frame->RecalcLayout();
    Paint();
    CRect window;
    bar.GetWindowRect(&window);
    EXPECT_EQ(bar.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(TabCentre(2).x, TabCentre(2).y)), HT_DOCK_TABS);

    // A click on the third tab: the tab loop runs until the release, which a timer injects.
    static std::deque<std::function<void()>> steps;
    steps = {[] { gui::InjectMouseButton(gui::MouseButton::Left, false); }};
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (!steps.empty()) {
            auto step = steps.front();
            steps.pop_front();
            step();
        }
    });
    gui::InjectMouseMove(TabCentre(2).x, TabCentre(2).y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    Paint();
    EXPECT_EQ(bar.GetActivePage(), 2);
    EXPECT_EQ(bar.GetTitle(), CString("Alarms"));
    EXPECT_TRUE(pages[2].IsWindowVisible());
    EXPECT_FALSE(pages[0].IsWindowVisible());
    EXPECT_EQ(::GetCapture(), nullptr);

    // Press on the first tab and drag it over the second: exactly those two swap, it stays active.
    const CPoint second = TabCentre(1);
    steps = {[second] { gui::InjectMouseMove(second.x, second.y); },
             [] { gui::InjectMouseButton(gui::MouseButton::Left, false); }};
    gui::InjectMouseMove(TabCentre(0).x, TabCentre(0).y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(bar.GetActivePage(), 1);
    EXPECT_EQ(bar.GetPageItem(1)->m_pWnd, &pages[0]);
    EXPECT_EQ(bar.GetPageItem(0)->m_pWnd, &pages[1]);
    EXPECT_EQ(bar.GetPageItem(2)->m_pWnd, &pages[2]);
}

TEST_F(DockPageBarTest, CaptionPressFocusesWithoutMovingAndCloseHidesTheBar) {
    bar.AddPage(&pages[0], "Devices");
    bar.AddPage(&pages[1], "Groups");
    frame->RecalcLayout();
    Paint();
    CRect before;
    bar.GetWindowRect(&before);
    const CPoint caption(before.left + 30, before.top + 6);
    EXPECT_EQ(bar.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HT_DOCK_CAPTION);
    gui::InjectMouseMove(caption.x, caption.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    gui::InjectMouseMove(caption.x + 120, caption.y + 80);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    CRect after;
    bar.GetWindowRect(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(::GetFocus(), bar.m_hWnd);
    bar.OnUpdateCmdUI(frame, FALSE);
    EXPECT_TRUE(bar.IsActive());

    // A double click in the non-client area does nothing.
    bar.SendMessage(WM_NCLBUTTONDBLCLK, HT_DOCK_CAPTION, MAKELPARAM(caption.x, caption.y));
    EXPECT_FALSE(bar.IsFloating());

    // The close button, placed by the caption painting, hides the bar.
    Paint();
    CRect close(CPoint(before.right - before.left, 0), CSize(0, 0));
    for (int x = before.left; x < before.right; ++x)
        if (bar.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(x, before.top + 8)) == HT_DOCK_CLOSE) {
            close = CRect(x, before.top + 8, x + 1, before.top + 9);
            break;
        }
    ASSERT_LT(close.left, before.right);
    gui::InjectMouseMove(close.left + 2, close.top);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    frame->RecalcLayout();
    EXPECT_FALSE(bar.IsWindowVisible());
}

TEST_F(DockPageBarTest, ButtonsDisabledIgnorePresses) {
    bar.AddPage(&pages[0], "Devices");
    bar.AddPage(&pages[1], "Groups");
    frame->RecalcLayout();
    Paint();
    bar.SetButtonsEnabled(FALSE);
    bar.SendMessage(WM_NCLBUTTONDOWN, HT_DOCK_TABS, MAKELPARAM(TabCentre(1).x, TabCentre(1).y));
    EXPECT_EQ(bar.GetActivePage(), 0);
}

// Waits, pumping, until the condition holds (timers drive the slides).
bool WaitFor(const std::function<bool()>& done) {
    return tavo::test::PumpUntil(done);
}

// The first point along a row of a window whose non-client hit test gives the code.
bool FindHit(CWnd& wnd, int y, LRESULT code, CPoint* at) {
    CRect r;
    wnd.GetWindowRect(&r);
    for (int x = r.left; x < r.right; ++x)
        if (wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(x, y)) == code) {
            *at = CPoint(x + 2, y);
            return true;
        }
    return false;
}

void ClickAt(CPoint p) {
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
}

TEST_F(DockPageBarTest, PinFoldsIntoTheAutoHideBarATabSlidesAPageOutAndItsPinPutsTheBarBack) {
    for (int i = 0; i < 3; ++i)
        bar.AddPage(&pages[i], i == 0 ? "Devices" : i == 1 ? "Groups" : "Alarms");
    frame->RecalcLayout();
    Paint();
    CRect docked;
    bar.GetWindowRect(&docked);
    CPoint pin;
    EXPECT_FALSE(FindHit(bar, docked.top + 8, HT_DOCK_PIN, &pin)); // nothing to fold into: no pin

    CStatic view; // the frame's view, which a slid-out page must show above
    ASSERT_TRUE(view.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST));
    CAutoHideBar hideBar;
    ASSERT_TRUE(hideBar.Create(frame, AUTOHIDE_LEFT | 0x400 | WS_VISIBLE, AFX_IDW_AUTOHIDE_LEFT));
    frame->RecalcLayout();
    EXPECT_FALSE(hideBar.IsWindowVisible()); // empty: no room taken
    Paint();
    ASSERT_TRUE(FindHit(bar, docked.top + 8, HT_DOCK_PIN, &pin));
    ClickAt(pin);

    // Folded: the bar is hidden and the tab bar takes the frame's left edge with one group of three.
    EXPECT_FALSE(bar.IsWindowVisible());
    ASSERT_TRUE(hideBar.IsWindowVisible());
    ASSERT_EQ(hideBar.Items().size(), 1u);
    CHideItem* group = hideBar.Items()[0];
    ASSERT_EQ(group->pages.size(), 3u);
    EXPECT_EQ(group->pages[2]->page, &pages[2]);
    CRect strip, client;
    hideBar.GetWindowRect(&strip);
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    EXPECT_EQ(strip.left, client.left);
    EXPECT_EQ(strip.Width(), 24);
    EXPECT_EQ(strip.Height(), client.Height());

    // A press on the third tab slides its page out beside the tab bar.
    Paint(); // lays the tabs out
    CRect tab = group->pages[2]->tab;
    hideBar.ClientToScreen(&tab);
    gui::InjectMouseMove(tab.CenterPoint().x, tab.CenterPoint().y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    CAutoHideFloatWnd& slide = group->floatWnd;
    ASSERT_TRUE(WaitFor([&] { return slide.IsWindowVisible() && !slide.IsSliding(); }));
    EXPECT_EQ(group->current, 2);
    EXPECT_EQ(pages[2].GetParent(), &slide);
    EXPECT_TRUE(pages[2].IsWindowVisible());
    CRect out;
    slide.GetWindowRect(&out);
    EXPECT_EQ(out.left, strip.right);
    EXPECT_EQ(out.Width(), docked.Width());
    CRect viewRect;
    view.GetWindowRect(&viewRect);
    EXPECT_EQ(viewRect.left, strip.right); // the view got the room the bar gave up
    EXPECT_EQ(::WindowFromPoint(out.CenterPoint()), pages[2].m_hWnd);

    // Its pin puts the bar back where it was, with its pages, and the tab bar goes.
    ASSERT_TRUE(FindHit(slide, out.top + 8, CAutoHideFloatWnd::HT_PIN, &pin));
    ClickAt(pin);
    ASSERT_TRUE(WaitFor([&] { return hideBar.Items().empty(); }));
    frame->RecalcLayout();
    Paint();
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_FALSE(hideBar.IsWindowVisible());
    CRect back;
    bar.GetWindowRect(&back);
    EXPECT_EQ(back, docked);
    for (CStatic& page : pages)
        EXPECT_EQ(page.GetParent(), &bar);
    EXPECT_EQ(bar.GetPageCount(), 3);
}

} // namespace
