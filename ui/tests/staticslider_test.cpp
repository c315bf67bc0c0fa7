#include "ui/staticslider.h"
#include "tests/support/pump.h"
#include "tests/support/screen_pixel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SliderTrack, MapsPositionsAndPixelsBothWays) {
    SliderTrack t;
    t.length = 200;
    t.thumb = 10;
    EXPECT_EQ(t.PixelOf(50), 100);
    EXPECT_EQ(t.PositionOf(100), 50);
    EXPECT_EQ(t.PixelOf(0), 5);
    EXPECT_EQ(t.PixelOf(100), 195);
    struct Case {
        int minimum, maximum, length, start, end, thumb, position, pixel;
    } cases[] = {
        {0, 9, 160, 0, 0, 20, 5, 87}, // vertical zoom 0..9: 10 + trunc(5 / 9 * 140) = 87
        {-10, 10, 110, 5, 5, 0, 0, 55}, {0, 100, 200, 10, 20, 10, 100, 175},
        {5, 5, 200, 0, 0, 10, 5, 5},    // no range: no division by zero
        {0, 100, 10, 0, 0, 20, 30, 10}, // no free travel
    };
    for (const Case& c : cases) {
        SliderTrack s{c.minimum, c.maximum, c.length, c.start, c.end, c.thumb};
        EXPECT_EQ(s.PixelOf(c.position), c.pixel) << c.minimum << ".." << c.maximum;
    }
    SliderTrack none{5, 5, 200, 0, 0, 10};
    EXPECT_EQ(none.PositionOf(150), 5);
}

using tavo::test::Pump;
using tavo::test::ScreenPixel;

class CParent : public CWnd {
public:
    std::vector<std::pair<UINT, LPARAM>> posted;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SLIDER_MOVING || message == WM_SLIDER_MOVED)
            posted.emplace_back(message, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(StaticSlider, ClampsDragsWithoutJumpingAndAnswersKeys) {
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    CStaticSlider slider;
    ASSERT_TRUE(slider.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(20, 20, 60, 40), &parent, 9));
    ASSERT_TRUE(slider.SetChannelBitmaps(IDB_SLIDER_CHANNEL, IDB_SLIDER_CHANNEL_ACTIVE, TRUE, kSkinKey));
    ASSERT_TRUE(
        slider.SetThumbBitmaps(IDB_SLIDER_THUMB, IDB_SLIDER_THUMB_ACTIVE, TRUE, kSliderKeyFromPixel, 0, 0));
    EXPECT_FALSE(slider.SetThumbBitmaps(99999, 0, FALSE, 0));
    ASSERT_TRUE(slider.SetThumbBitmaps(IDB_SLIDER_THUMB, IDB_SLIDER_THUMB_ACTIVE, TRUE, kSkinKey));
    CRect r;
    slider.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(160, 14)); // the channel fixes the size

    slider.SetPos(150);
    EXPECT_EQ(slider.GetPos(), 100);
    slider.SetPos(-3);
    EXPECT_EQ(slider.GetPos(), 0);
    slider.SetPos(50);
    slider.SetRange(0, 40);
    EXPECT_EQ(slider.GetPos(), 50); // until the next SetPos
    slider.SetRange(0, 100);

    // A press beside the thumb makes it jump and reports the move.
    const int centre = slider.Track().PixelOf(50);
    CPoint p(r.left + 20, r.top + 7);
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    ASSERT_FALSE(parent.posted.empty());
    EXPECT_EQ(parent.posted.back().first, UINT(WM_SLIDER_MOVING));
    EXPECT_EQ(slider.GetPos(), slider.Track().PositionOf(20));
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(parent.posted.back().first, UINT(WM_SLIDER_MOVED));

    // A press on the thumb off its centre does not move it.
    slider.SetPos(50);
    parent.posted.clear();
    gui::InjectMouseMove(r.left + centre + 3, r.top + 7);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_TRUE(parent.posted.empty());
    EXPECT_TRUE(slider.IsDragging());
    gui::InjectMouseMove(r.left + 400, r.top + 7); // dragged past the end: clamped
    Pump();
    EXPECT_EQ(slider.GetPos(), 100);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();

    struct Key {
        UINT key;
        int from, to;
    } keys[] = {{VK_HOME, 50, 0},   {VK_END, 50, 100},  {VK_NEXT, 90, 100},
                {VK_PRIOR, 50, 30}, {VK_RIGHT, 50, 51}, {VK_UP, 50, 49}};
    for (const Key& k : keys) {
        slider.SetPos(k.from);
        parent.posted.clear();
        slider.SendMessage(WM_KEYDOWN, k.key, 0);
        Pump();
        EXPECT_EQ(slider.GetPos(), k.to) << k.key;
        ASSERT_EQ(parent.posted.size(), 1u);
        EXPECT_EQ(parent.posted[0], std::make_pair(UINT(WM_SLIDER_MOVED), LPARAM(k.to)));
    }
    slider.EnableSlider(FALSE);
    slider.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(slider.GetPos(), 49); // disabled: keys are ignored
    parent.DestroyWindow();
}

// A parent that paints under its children only through its background erase: green left of x 100,
// blue right of it, in its own coordinates.
class CTwoColourParent : public CWnd {
public:
    static constexpr COLORREF kLeft = RGB(0, 160, 0), kRight = RGB(0, 0, 160);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            HBRUSH left = ::CreateSolidBrush(kLeft), right = ::CreateSolidBrush(kRight);
            ::FillRect(dc, CRect(0, 0, 100, 100), left);
            ::FillRect(dc, CRect(100, 0, 300, 100), right);
            ::DeleteObject(left);
            ::DeleteObject(right);
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The see-through parts of the channel show the parent's background where the slider lies, also after
// another window covered the slider while it was hidden (the parent does not paint under it).
TEST(StaticSlider, ATransparentChannelShowsTheParentsBackgroundNotWhatWasOnTheScreen) {
    CTwoColourParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 100,
                                nullptr, nullptr));
    CStaticSlider slider;
    ASSERT_TRUE(slider.Create("", WS_CHILD | SS_NOTIFY, CRect(20, 20, 60, 40), &parent, 9));
    ASSERT_TRUE(slider.SetChannelBitmaps(IDB_SLIDER_CHANNEL, 0, TRUE, kSkinKey));
    CRect r;
    slider.GetWindowRect(&r);
    Pump();

    // Another child of the parent in its place (a panel shown instead of the slider's), then the
    // slider shown instead of it.
    const COLORREF kCover = RGB(250, 10, 10);
    CWnd cover;
    ASSERT_TRUE(cover.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                               CRect(20, 20, 20 + r.Width(), 20 + r.Height()), &parent, 10));
    Pump();
    CClientDC(&cover).FillSolidRect(0, 0, r.Width(), r.Height(), kCover);
    ASSERT_EQ(ScreenPixel(r.left + 5, r.top + 1), kCover);
    cover.ShowWindow(SW_HIDE);
    slider.ShowWindow(SW_SHOW);
    Pump();
    const tavo::test::ScreenArea shown(r.left, r.top, r.Width(), r.Height());
    int left = 0, right = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = shown.At(x, y);
            ASSERT_NE(c, kCover) << x << "," << y;
            if (c != CTwoColourParent::kLeft && c != CTwoColourParent::kRight)
                continue;
            ASSERT_EQ(c, x < 100 ? CTwoColourParent::kLeft : CTwoColourParent::kRight) << x << "," << y;
            ++(x < 100 ? left : right);
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    parent.DestroyWindow();
}

} // namespace
