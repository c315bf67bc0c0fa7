// The exit-full-screen button asks the main window to leave full screen, and the keys and clicks
// that the live view's dialogs swallow.
#include "liveview/widgets/escfull.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tavo::test::mfc::Pump;

// The recording window stands in for the main window and keeps the parameters of each full-screen
// toggle that reaches it. The first test installs it in UiApp().m_pMainWnd, drives the button with
// injected mouse input and pumps messages, so that the post has arrived before it is counted. The
// second needs no window: it hands made-up MSG records to LiveViewSwallowsMessage under both
// values of the lock flag. Each test puts the global it changed back at its end.
class CMainRecorder : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> toggles;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TOGGLE_FULLSCREEN)
            toggles.emplace_back(wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(EscFull, TheButtonPostsTheFullScreenToggleToTheMainWindow) {
    CMainRecorder main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    UiApp().m_pMainWnd = &main;
    CDlgEscFull bar;
    ASSERT_TRUE(bar.Create(IDD_ESCFULL, &main));
    // SWP_NOSIZE makes the two zeros ignored, so the bar keeps the size it got from Create.
    bar.SetWindowPos(&CWnd::wndTop, 300, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump();
    CRect button;
    bar.m_btnExit.GetWindowRect(&button);
    EXPECT_EQ(button.Size(), CSize(34, 33));
    EXPECT_EQ(button.TopLeft(), CPoint(300, 20));
    // The button events carry no position, so the pointer has to be moved first.
    gui::InjectMouseMove(button.CenterPoint().x, button.CenterPoint().y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    ASSERT_EQ(main.toggles.size(), 1u);
    EXPECT_EQ(main.toggles[0].first, 0u);
    bar.DestroyWindow();
    UiApp().m_pMainWnd = nullptr;
    main.DestroyWindow();
    Pump();
}

// 'A' shows what the lock changes: passed on while unlocked, swallowed while locked. Mouse moves
// and the middle button pass even then.
TEST(EscFull, SwallowsClosingKeysAlwaysAndInputWhileLocked) {
    struct {
        UINT message;
        WPARAM wParam;
        BOOL locked;
        BOOL swallowed;
    } cases[] = {
        {WM_KEYDOWN, VK_RETURN, FALSE, TRUE}, {WM_KEYDOWN, VK_ESCAPE, FALSE, TRUE},
        {WM_SYSKEYDOWN, VK_F4, FALSE, TRUE},  {WM_KEYDOWN, 'A', FALSE, FALSE},
        {WM_LBUTTONDOWN, 0, FALSE, FALSE},    {WM_KEYDOWN, 'A', TRUE, TRUE},
        {WM_SYSKEYDOWN, VK_MENU, TRUE, TRUE}, {WM_LBUTTONDOWN, 0, TRUE, TRUE},
        {WM_RBUTTONDBLCLK, 0, TRUE, TRUE},    {WM_MOUSEMOVE, 0, TRUE, FALSE},
        {WM_MBUTTONDOWN, 0, TRUE, FALSE},
    };
    for (const auto& c : cases) {
        UiApp().m_bSysLock = c.locked;
        MSG msg{};
        msg.message = c.message;
        msg.wParam = c.wParam;
        EXPECT_EQ(LiveViewSwallowsMessage(&msg), c.swallowed) << c.message << " " << c.wParam;
    }
    UiApp().m_bSysLock = FALSE;
}

} // namespace
