// The split-mode picker: the layouts it offers on a 4:3 and a wide screen, a press on a button
// posts its index to the owner and hides the picker, and nothing happens while the screen is locked.
#include "liveview/widgets/prwmode.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tavo::test::mfc::Pump;

// The owner window keeps the wParam of each WM_PRWMODE_PICKED that reaches it. The first test
// checks the two layout tables and the wide-screen rule without a window. The second creates a
// real picker, checks how its buttons are arranged, then presses one button first locked and then
// unlocked, pumping after each press so that a posted choice has arrived.
class COwner : public CWnd {
public:
    std::vector<WPARAM> picked;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PRWMODE_PICKED)
            picked.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The order of both tables matters, because a button is known by its index: index 3 means layout 2
// in the square set and 38 in the wide one.
TEST(PrwMode, OfferedLayoutsOfBothSets) {
    const int square[] = {1, 3, 7, 2, 8, 4, 9, 17, 30};
    const int wide[] = {36, 37, 40, 38, 39, 41, 42, 43, 30};
    for (int k = 0; k < kPrwModeButtons; ++k) {
        EXPECT_EQ(kPrwModeSquare[k].layout, square[k]) << k;
        EXPECT_EQ(kPrwModeWide[k].layout, wide[k]) << k;
    }
    // 1440x900 has a ratio of 1.6 and counts as wide, 1280x1024 with 1.25 does not, and a size of
    // zero must give FALSE.
    struct {
        int width, height;
        BOOL wide;
    } screens[] = {
        {1024, 768, FALSE}, {1280, 1024, FALSE}, {1920, 1080, TRUE}, {1440, 900, TRUE}, {0, 0, FALSE}};
    for (const auto& s : screens)
        EXPECT_EQ(IsWideMonitorSize(s.width, s.height), s.wide) << s.width << "x" << s.height;
}

TEST(PrwMode, APressPostsTheButtonAndHidesThePicker) {
    COwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr));
    CDlgPrwMode picker(&owner);
    ASSERT_TRUE(picker.Create(IDD_PRWMODE, &owner));
    // The test desktop is wide: the wide set, arranged in a row 2 pixels apart.
    EXPECT_EQ(picker.m_bWide,
              IsWideMonitorSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(picker.m_anLayout[0], picker.m_bWide ? 36 : 1);
    CRect first, last, window;
    picker.m_btn[0].GetWindowRect(&first);
    picker.m_btn[8].GetWindowRect(&last);
    picker.GetWindowRect(&window);
    // Nine buttons have eight gaps of 2 pixels, 16 in all; the other 4 of the 20 are margin.
    EXPECT_EQ(window.Width(), 9 * first.Width() + 20);
    EXPECT_EQ(window.Height(), first.Height() + 2);
    EXPECT_EQ(last.left - first.left, 8 * (first.Width() + 2));

    picker.SetWindowPos(&CWnd::wndTop, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump();
    auto press = [&](int k) {
        CRect r;
        picker.m_btn[k].GetWindowRect(&r);
        gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    };
    // The locked press must leave the picker open, as the next press needs the same button on the
    // screen.
    UiApp().m_bSysLock = TRUE;
    press(3);
    EXPECT_TRUE(owner.picked.empty());
    EXPECT_TRUE(picker.IsWindowVisible());
    UiApp().m_bSysLock = FALSE;
    press(3);
    // The message carries the button's index, not the layout number behind it.
    EXPECT_EQ(owner.picked, std::vector<WPARAM>{3});
    EXPECT_FALSE(picker.IsWindowVisible());
    picker.DestroyWindow();
    owner.DestroyWindow();
    Pump();
}

} // namespace
