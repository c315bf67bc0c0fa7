// Auto-hide docking: borders, title fitting, the slide steps, bar placement, tab layout and the
// restore that runs after the pin button's handler has returned.
#include "ui/menus/autohide.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A docking bar with three child pages. Page 1 is current and titled "Cameras", so the layout test
// knows which tab carries a title, and layouts counts the LayoutPages calls for the restore test.
struct Source : IAutoHideSource {
    CWnd bar;
    CWnd pages[3];
    int layouts = 0;
    int current = 1;
    explicit Source(CWnd* frame) {
        // The bar starts visible, so a test can see HidePageBar hide it and a restore show it
        // again.
        bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 300, 200, 400), frame, 1);
        for (CWnd& p : pages)
            p.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, CRect(0, 0, 10, 10), &bar, 2);
    }
    CWnd* BarWindow() override { return &bar; }
    int PageCount() const override { return 3; }
    CWnd* PageWindow(int i) override { return &pages[i]; }
    CString PageTitle(int i) const override { return i == 1 ? "Cameras" : "Other"; }
    HICON PageIcon(int) const override { return nullptr; }
    int CurrentPage() const override { return current; }
    void LayoutPages() override { ++layouts; }
};

struct Frame {
    CWnd wnd;
    Frame() {
        wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    }
    // Destroying the frame window also destroys the child windows created under it.
    ~Frame() { wnd.DestroyWindow(); }
};

using tavo::test::Pump;

} // namespace

TEST(AutoHide, BordersAndTitles) {
    const int frame = GetSystemMetrics(SM_CXFRAME);
    // The system's sizing-frame width is expected on the left for 0x4100 and on the right for
    // 0x1400. The other widths are fixed pixels, and a style of 0 has no borders.
    const struct {
        DWORD side;
        CAutoHideFloatWnd::Borders b;
    } cases[] = {{0x4100, {frame, 1, 2, 0}},
                 {0x1400, {0, frame, 2, 0}},
                 {0x2800, {0, 1, 2, 3}},
                 {0x8200, {0, 1, 2, 2}},
                 {0x0000, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        const auto b = CAutoHideFloatWnd::BordersFor(c.side);
        EXPECT_EQ(b.left, c.b.left);
        EXPECT_EQ(b.right, c.b.right);
        EXPECT_EQ(b.top, c.b.top);
        EXPECT_EQ(b.bottom, c.b.bottom);
    }
    HDC dc = GetDC(nullptr);
    const CString longTitle("An auto-hide page whose title is far too long for its small caption");
    const CString cut = CAutoHideFloatWnd::FitTitle(dc, longTitle, 60);
    // The 67-character title loses 22 characters and gains three dots, which leaves 48.
    EXPECT_EQ(cut.GetLength(), longTitle.GetLength() - 22 + 3);
    EXPECT_EQ(CString(cut).Right(3), CString("..."));
    EXPECT_EQ(CAutoHideFloatWnd::FitTitle(dc, "Cams", 400), CString("Cams"));
    ReleaseDC(nullptr, dc);
}

TEST(AutoHide, SlideStepsFromTheBarEdge) {
    Frame f;
    CAutoHideFloatWnd w;
    ASSERT_TRUE(w.Create(&f.wnd, CRect(0, 0, 100, 100), AUTOHIDE_RIGHT | 0x100, nullptr));
    w.SetFullRect(CRect(400, 50, 600, 350));
    // A time of 300 gives six steps. The later slide with 30 still gets one, so a short time never
    // leaves a slide without a step.
    w.Slide(CAutoHideFloatWnd::kSlideOut, 300);
    EXPECT_EQ(w.Steps(), 6);
    // The first step uncovers 200 / 6 = 33 pixels, so the left edge is at 600 - 33 = 567; the last
    // step reaches the full rectangle's left edge, 400.
    EXPECT_EQ(w.StepRect(0).left, 400 + 200 - 200 / 6);
    EXPECT_EQ(w.StepRect(5).left, 400);
    // No messages are dispatched in this test, so the timer ticks are delivered by hand; six of
    // them must finish the slide.
    for (int i = 0; i < 6; ++i)
        w.OnTimer(CAutoHideFloatWnd::kSlideOut);
    EXPECT_FALSE(w.IsSliding());
    CRect r;
    w.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 200);
    EXPECT_TRUE(w.IsWindowVisible());
    w.Slide(CAutoHideFloatWnd::kSlideIn, 300);
    // Sliding in may take one tick more than sliding out, and the loop stops as soon as the slide
    // reports its end.
    for (int i = 0; i < 7 && w.IsSliding(); ++i)
        w.OnTimer(CAutoHideFloatWnd::kSlideIn);
    EXPECT_FALSE(w.IsSliding());
    EXPECT_FALSE(w.IsWindowVisible());
    w.Slide(CAutoHideFloatWnd::kSlideOut, 30);
    EXPECT_EQ(w.Steps(), 1);
    w.DestroyWindow();
}

TEST(AutoHide, BarPlacementAndTabLayout) {
    const struct {
        DWORD style;
        CRect remaining;
        CRect bar;
    } cases[] = {
        {AUTOHIDE_TOP | AUTOHIDE_VISIBLE, CRect(0, 0, 300, 200), CRect(0, 0, 300, 24)},
        {AUTOHIDE_BOTTOM | AUTOHIDE_VISIBLE, CRect(0, 0, 300, 200), CRect(0, 178, 300, 200)},
        {AUTOHIDE_LEFT | AUTOHIDE_VISIBLE, CRect(0, 0, 300, 200), CRect(0, 0, 24, 200)},
        {AUTOHIDE_RIGHT | AUTOHIDE_VISIBLE, CRect(0, 0, 300, 200), CRect(276, 0, 300, 200)},
        {AUTOHIDE_TOP | AUTOHIDE_VISIBLE, CRect(0, 0, 300, 10), CRect(0, 0, 300, 10)},
        {AUTOHIDE_TOP, CRect(0, 0, 300, 200), CRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        // Each case starts from its own copy and a zero total, so no row depends on the one
        // before. A bottom bar takes 200 - 178 = 22 pixels and the other sides 24; with only 10
        // left the bar is cut to 10, and without the visible flag its rectangle is empty.
        CRect remaining = c.remaining;
        SIZE total{0, 0};
        EXPECT_EQ(CAutoHideBar::PlaceBar(c.style, remaining, &total), c.bar);
    }

    Frame f;
    CAutoHideBar bar;
    ASSERT_TRUE(bar.Create(&f.wnd, AUTOHIDE_BOTTOM | 0x200 | WS_VISIBLE, 0xE82C));
    Source a(&f.wnd), b(&f.wnd);
    bar.HidePageBar(&a);
    bar.HidePageBar(&b);
    // The bar was created without AUTOHIDE_VISIBLE; taking in page bars sets it.
    EXPECT_TRUE(bar.BarStyle() & AUTOHIDE_VISIBLE);
    EXPECT_FALSE(a.bar.IsWindowVisible());
    HDC dc = GetDC(nullptr);
    bar.LayoutGroups(dc, CRect(0, 0, 600, 22));
    SIZE title{0, 0};
    // The title is measured in the bar's own font, so the expected width follows whatever font the
    // system supplies.
    HGDIOBJ old = SelectObject(dc, bar.Font());
    GetTextExtentPoint32(dc, "Cameras", 7, &title);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const CHideItem* g = bar.Items()[0];
    EXPECT_EQ(g->pages[0]->tab.Width(), 21);
    // Only the current page's tab is widened by its title: a title 50 pixels wide would give 21 +
    // 24 + 50 + 24 = 119.
    EXPECT_EQ(g->pages[1]->tab.Width(), 21 + 24 + int(title.cx) + 24);
    EXPECT_EQ(g->pages[2]->tab.Width(), 21);
    // Groups follow each other in the order they were hidden, 20 pixels apart.
    EXPECT_EQ(bar.Items()[1]->rect.left, g->rect.right + 20);
}

TEST(AutoHide, RestoreRunsAfterThePinHandler) {
    Frame f;
    CAutoHideBar bar;
    ASSERT_TRUE(bar.Create(&f.wnd, AUTOHIDE_LEFT | 0x400 | WS_VISIBLE, 0xE82D));
    Source a(&f.wnd);
    bar.HidePageBar(&a);
    CHideItem* group = bar.Items()[0];
    group->RequestRestore();
    // Still there: the group and its slide-out window outlive the handler that asked.
    ASSERT_EQ(bar.Items().size(), 1u);
    EXPECT_NE(group->floatWnd.GetSafeHwnd(), nullptr);
    // Dispatching the waiting messages carries out the restore. The group pointer is not used
    // after this, because the bar no longer lists the group.
    Pump();
    EXPECT_TRUE(bar.Items().empty());
    // With its last group gone the bar drops its visible flag, and the source has been laid out
    // exactly once.
    EXPECT_FALSE(bar.BarStyle() & AUTOHIDE_VISIBLE);
    EXPECT_EQ(a.layouts, 1);
    EXPECT_TRUE(a.bar.IsWindowVisible());
    bar.DestroyWindow();
}
