// The tab host on the headless desktop, driven with synthetic input: the fixed console tab and two
// frames, tear-off, dock back, close, close all, and the screen lock over docked and floating frames.
#include "ui/vyktabctrl.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

namespace {

// A working frame with one push button (id 77) whose clicks it counts.
class CTestFrame : public CFrameUI {
public:
    CButton m_button;
    int clicks = 0;
    void PressCaption() { m_bCaptionPressed = TRUE; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == 77 && HIWORD(wParam) == BN_CLICKED) {
            ++clicks;
            return TRUE;
        }
        return CFrameUI::OnCommand(wParam, lParam);
    }
};

using tavo::test::mfc::Pump;

void MoveTo(CPoint screen) {
    gui::InjectMouseMove(screen.x, screen.y);
    Pump();
}

void Press(bool down) {
    gui::InjectMouseButton(gui::MouseButton::Left, down);
    Pump();
}

void Click(CPoint screen) {
    MoveTo(screen);
    Press(true);
    Press(false);
}

CPoint Centre(CWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    return r.CenterPoint();
}

CPoint TabCentre(CVykTabCtrl& tabs, int index) {
    CRect r;
    tabs.GetItemRect(index, &r);
    tabs.ClientToScreen(&r);
    return r.CenterPoint();
}

class TabHost : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
        main = new CFrameWnd;
        ASSERT_TRUE(main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 640)));
        ASSERT_TRUE(
            host.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), main, AFX_IDW_PANE_FIRST));
        main->RecalcLayout();
        const char* titles[] = {"Console", "Playback", "Config"};
        for (int i = 0; i < 3; ++i) {
            frames[i] = new CTestFrame;
            ASSERT_TRUE(
                frames[i]->Create(nullptr, titles[i], WS_OVERLAPPEDWINDOW, CRect(100, 100, 500, 400)));
            frames[i]->m_button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 20, 120, 50),
                                       frames[i], 77);
            frames[i]->SetTabCtrl(&host.m_tabCtrl);
            frames[i]->SetTabBitmaps(UiApp().m_SkinBitmaps.Tabs[i][0], UiApp().m_SkinBitmaps.Tabs[i][1],
                                     UiApp().m_SkinBitmaps.Tabs[i][1]);
        }
        UiApp().m_pConsoleFrame = frames[0];
        UiApp().m_pWorkFrames[WORK_PLAYBACK] = frames[1];
        UiApp().m_pWorkFrames[WORK_CONFIG] = frames[2];
        CVykTabCtrl& tabs = host.m_tabCtrl;
        ASSERT_TRUE(tabs.AddTabWnd(frames[0], "Console", TRUE, TRUE, TRUE));
        ASSERT_TRUE(tabs.AddTabWnd(frames[1], "Playback", FALSE, FALSE, TRUE));
        ASSERT_TRUE(tabs.AddTabWnd(frames[2], "Config", FALSE, FALSE, TRUE));
        Pump();
    }
    void TearDown() override {
        UiApp().m_bSysLock = FALSE;
        UiApp().m_pConsoleFrame = nullptr;
        for (CFrameUI*& f : UiApp().m_pWorkFrames)
            f = nullptr;
        for (CTestFrame* f : frames)
            if (f && f->m_hWnd)
                f->DestroyWindow(); // frames delete themselves
        main->DestroyWindow();
        Pump();
        FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    }
    bool Docked(CTestFrame* f) {
        return host.m_tabCtrl.FindTabWnd(f, nullptr) && f->GetParent() == &host.m_tabCtrl;
    }

    CFrameWnd* main = nullptr;
    CTabHostWnd host;
    CTestFrame* frames[3] = {};
};

TEST_F(TabHost, DocksHidingCaptionsAndShowsOnlyTheSelectedPage) {
    CVykTabCtrl& tabs = host.m_tabCtrl;
    EXPECT_EQ(tabs.GetItemCount(), 3);
    EXPECT_FALSE(tabs.AddTabWnd(frames[1], "Playback", FALSE, FALSE, TRUE)); // already docked
    EXPECT_EQ(tabs.GetCurSel(), 2);
    for (CTestFrame* f : frames) {
        EXPECT_TRUE(Docked(f));
        EXPECT_EQ(f->GetStyle() & WS_CAPTION, 0u);
    }
    EXPECT_FALSE(frames[1]->IsWindowVisible());
    EXPECT_TRUE(frames[2]->IsWindowVisible());
    Click(TabCentre(tabs, 1));
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_TRUE(frames[1]->IsWindowVisible());
    EXPECT_FALSE(frames[2]->IsWindowVisible());
    EXPECT_EQ(tabs.GetEntry(1).pWnd, frames[1]);
    EXPECT_STREQ(tabs.GetEntry(1).szTitle, "Playback");
}

TEST_F(TabHost, TearsOffByDraggingAndDocksBackOnTheEmptyRow) {
    CVykTabCtrl& tabs = host.m_tabCtrl;
    // The fixed console tab does not leave, by drag or double click.
    const CPoint console = TabCentre(tabs, 0);
    MoveTo(console);
    Press(true);
    MoveTo(console + CPoint(0, 150));
    Press(false);
    EXPECT_TRUE(Docked(frames[0]));
    tabs.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(Docked(frames[0]));

    // A move of ten pixels is no drag; releasing inside the row keeps the tab.
    const CPoint playback = TabCentre(tabs, 1);
    MoveTo(playback);
    Press(true);
    MoveTo(playback + CPoint(10, 0));
    Press(false);
    EXPECT_TRUE(Docked(frames[1]));

    CRect docked;
    frames[1]->GetClientRect(&docked);
    MoveTo(playback + CPoint(30, 0)); // away from the last press: no double click
    Press(true);
    MoveTo(playback + CPoint(30, 15)); // the drag starts over the row, then the capture follows it
    const CPoint drop = playback + CPoint(40, 200);
    MoveTo(drop);
    Press(false);
    EXPECT_FALSE(Docked(frames[1]));
    EXPECT_EQ(frames[1]->GetParent(), nullptr);
    EXPECT_TRUE(frames[1]->IsWindowVisible());
    EXPECT_TRUE(frames[1]->m_bFloating);
    EXPECT_EQ(frames[1]->GetStyle() & WS_CAPTION, WS_CAPTION);
    CString title;
    frames[1]->GetWindowText(title);
    EXPECT_EQ(title, CString("Playback"));
    CRect placed;
    frames[1]->GetWindowRect(&placed);
    EXPECT_EQ(placed.top, drop.y); // a quarter of its width left of the cursor
    EXPECT_EQ(placed.left, drop.x - docked.Width() / 4);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetCurSel(), 1); // the last tab
    EXPECT_TRUE(frames[2]->IsWindowVisible());

    // Dragged by its caption and let go over a tab: stays floating; over the empty row: docks.
    CRect row;
    tabs.GetWindowRect(&row);
    frames[1]->PressCaption();
    frames[1]->SendMessage(WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(TabCentre(tabs, 0).x, TabCentre(tabs, 0).y));
    EXPECT_FALSE(Docked(frames[1]));
    frames[1]->PressCaption();
    frames[1]->SendMessage(WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(row.right - 20, row.top + 10));
    EXPECT_TRUE(Docked(frames[1]));
    EXPECT_EQ(tabs.GetItemCount(), 3);
    EXPECT_EQ(tabs.GetCurSel(), 2);
}

TEST_F(TabHost, DoubleClickTearsOffAndClosingHidesFrames) {
    CVykTabCtrl& tabs = host.m_tabCtrl;
    tabs.SetCurSel(1);
    tabs.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_FALSE(Docked(frames[1]));
    EXPECT_TRUE(frames[1]->IsWindowVisible());

    // Closing the selected tab hides its frame and selects the last tab.
    tabs.SetCurSel(1);
    ASSERT_STREQ(tabs.GetEntry(1).szTitle, "Config");
    tabs.DelSelTab();
    Pump();
    EXPECT_FALSE(Docked(frames[2]));
    EXPECT_FALSE(frames[2]->IsWindowVisible());
    EXPECT_FALSE(frames[2]->m_bFloating);
    EXPECT_EQ(tabs.GetItemCount(), 1);
    // With one tab left nothing more is torn off or closed.
    tabs.DelSelTab();
    EXPECT_EQ(tabs.GetItemCount(), 1);
    EXPECT_FALSE(tabs.DetachTabWnd(frames[0], nullptr, FALSE));

    // Showing the frame again docks it; close all keeps only the console.
    ASSERT_TRUE(tabs.AddTabWnd(frames[2], "Config", FALSE, FALSE, TRUE));
    ASSERT_TRUE(tabs.AddTabWnd(frames[1], "Playback", FALSE, FALSE, TRUE));
    UiApp().m_bWorkFrameShown[WORK_PLAYBACK] = TRUE;
    tabs.CloseAllTabs();
    Pump();
    EXPECT_EQ(tabs.GetItemCount(), 1);
    EXPECT_EQ(tabs.GetEntryCount(), 1);
    EXPECT_TRUE(frames[0]->IsWindowVisible());
    EXPECT_FALSE(frames[1]->IsWindowVisible());
    EXPECT_FALSE(frames[2]->IsWindowVisible());
    EXPECT_FALSE(UiApp().m_bWorkFrameShown[WORK_PLAYBACK]);
}

// A frame that takes no input (its user lacks the right) is not torn off, by double click or by
// dragging it off the row; it can still be closed.
TEST_F(TabHost, ADisabledFrameStaysDocked) {
    CVykTabCtrl& tabs = host.m_tabCtrl;
    frames[1]->EnableWindow(FALSE);
    tabs.SetCurSel(1);
    tabs.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_TRUE(Docked(frames[1]));
    EXPECT_FALSE(tabs.DetachTabWnd(frames[1], CRect(150, 150, 550, 450), FALSE));
    EXPECT_TRUE(Docked(frames[1]));
    EXPECT_EQ(tabs.GetItemCount(), 3);
    tabs.SetCurSel(1);
    tabs.DelSelTab();
    Pump();
    EXPECT_FALSE(Docked(frames[1]));
    EXPECT_FALSE(frames[1]->IsWindowVisible());
    frames[1]->EnableWindow(TRUE);
}

TEST_F(TabHost, TheLockBlocksDockedAndFloatingFramesAlike) {
    CVykTabCtrl& tabs = host.m_tabCtrl;
    ASSERT_TRUE(tabs.DetachTabWnd(frames[1], CRect(150, 150, 550, 450), FALSE));
    tabs.SetCurSel(1);
    tabs.ShowTabWnd(1);
    Pump();
    CTestFrame* docked = frames[2];
    CTestFrame* floating = frames[1];
    ASSERT_TRUE(docked->IsWindowVisible());
    floating->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();

    UiApp().m_bSysLock = TRUE;
    Click(Centre(&floating->m_button));
    EXPECT_EQ(floating->clicks, 0);
    // Nor does a double click on its caption, nor its close button, change it.
    CRect window;
    floating->GetWindowRect(&window);
    const CPoint caption(window.left + 60, window.top + 8);
    MoveTo(caption);
    Press(true);
    Press(false);
    Press(true);
    Press(false);
    EXPECT_FALSE(floating->IsZoomed());
    floating->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    floating->SendMessage(WM_CLOSE);
    EXPECT_TRUE(floating->IsWindowVisible());
    // Keys are swallowed too: Enter would press the focused button.
    floating->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
    Click(Centre(&docked->m_button));
    EXPECT_EQ(docked->clicks, 0);
    docked->m_button.SetFocus();
    gui::InjectKey(VK_SPACE, true);
    gui::InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_EQ(docked->clicks, 0);

    UiApp().m_bSysLock = FALSE;
    Click(Centre(&docked->m_button));
    EXPECT_EQ(docked->clicks, 1);
    floating->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
    Click(Centre(&floating->m_button));
    EXPECT_EQ(floating->clicks, 1);
}

} // namespace
