#include "ui/sliderex.h"
#include "tests/support/screen_pixel.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kParentBack = RGB(0, 160, 0);

using tavo::test::ScreenPixel;

// A parent that paints a green background for its transparent children.
class CGreenParent : public CWnd {
public:
    int requests = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TRANSPARENT_BACKGROUND) {
            ++requests;
            RECT r;
            ::GetClientRect(reinterpret_cast<HWND>(lParam), &r);
            HBRUSH green = ::CreateSolidBrush(kParentBack);
            ::FillRect(reinterpret_cast<HDC>(wParam), &r, green);
            ::DeleteObject(green);
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(SliderCtrlEx, DrawsChannelOverTheParentsBackgroundThumbAndNoTicks) {
    CGreenParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    CSliderCtrl plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM,
                             CRect(10, 10, 210, 40), &parent, 3));
    CSliderCtrlEx slider;
    slider.SubclassWindow(plain.Detach());
    EXPECT_EQ(::GetProp(slider.m_hWnd, "###tranparentctrl_tag###"), static_cast<HANDLE>(slider.m_hWnd));
    slider.SetRange(0, 10);
    slider.SetTicFreq(1);
    slider.SetPos(5);
    slider.Invalidate();
    slider.UpdateWindow();
    EXPECT_GT(parent.requests, 0);

    CRect thumb;
    slider.GetThumbRect(&thumb);
    slider.ClientToScreen(&thumb);
    // Magenta rows of the channel (its top) show the parent's green; the thumb's face is light.
    EXPECT_EQ(ScreenPixel(15, 11), kParentBack);
    const COLORREF face = ScreenPixel(thumb.CenterPoint().x, thumb.CenterPoint().y - 1);
    EXPECT_GT(GetRValue(face), 150);
    EXPECT_NE(face, kParentBack);
    // No tick marks along the bottom edge, where the channel leaves the parent's colour.
    for (int x = 20; x < 200; x += 7)
        EXPECT_EQ(ScreenPixel(x, 38), kParentBack) << x;

    EXPECT_EQ(slider.SendMessage(WM_TRANSPARENT_REFRESH), 1);
    EXPECT_TRUE(slider.IsWindowEnabled());
    parent.DestroyWindow();
}

} // namespace
