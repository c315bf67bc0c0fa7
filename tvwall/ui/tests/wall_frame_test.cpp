// The TV-wall frame on the headless desktop: its whole client area is the TV-wall dialog, closing
// only hides it (the dialog keeps its monitors and selection), and a resize lays the dialog and the
// card tree out again.
#include "wall_fixture.h"

#include "tvwall/ui/wall_frame.h"

namespace {

class WallFrameTest : public WallTest {
protected:
    void TearDown() override {
        if (frame && frame->m_hWnd)
            frame->DestroyWindow(); // a frame deletes itself with its window
        else
            delete frame;
        WallTest::TearDown();
    }
    void OpenFrame() {
        ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, nullptr));
        ASSERT_NE(frame->m_dlgWall.m_hWnd, nullptr);
        Pump();
    }
    // Sizes the frame so that its client area is cx x cy.
    void SetClientSize(int cx, int cy) {
        CRect window, client;
        frame->GetWindowRect(&window);
        frame->GetClientRect(&client);
        frame->SetWindowPos(nullptr, 0, 0, cx + window.Width() - client.Width(),
                            cy + window.Height() - client.Height(), SWP_NOZORDER | SWP_NOMOVE);
        Pump();
    }
    CRect InFrame(CWnd& wnd) {
        CRect r;
        wnd.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    CWallFrame* frame = new CWallFrame;
};

TEST_F(WallFrameTest, ClosingHidesTheFrameAndShowingItAgainKeepsTheDialog) {
    OpenFrame();
    CDlgTVWall& wall = frame->m_dlgWall;
    const HWND dialog = wall.m_hWnd;
    ASSERT_EQ(wall.m_screen.m_nMonitorCount, 4);
    wall.m_screen.SelectMonitor(wall.m_screen.m_monitors[2]);
    struct Step {
        const char* what;
        UINT message; // 0: show the frame
        BOOL frameVisible, dialogVisible;
        int shown;
    } steps[] = {
        {"shown", 0, TRUE, TRUE, 1},
        {"closed", WM_CLOSE, FALSE, FALSE, 0},
        {"shown again", 0, TRUE, TRUE, 1},
    };
    for (const Step& step : steps) {
        if (step.message)
            frame->SendMessage(step.message);
        else
            frame->ShowWindow(SW_SHOW);
        Pump();
        ASSERT_TRUE(::IsWindow(frame->m_hWnd)) << step.what;
        EXPECT_EQ(frame->IsWindowVisible() != FALSE, step.frameVisible != FALSE) << step.what;
        EXPECT_EQ(wall.IsWindowVisible() != FALSE, step.dialogVisible != FALSE) << step.what;
        EXPECT_EQ(frame->m_bShown, step.shown) << step.what;
        EXPECT_EQ(wall.m_hWnd, dialog) << step.what;
        EXPECT_EQ(wall.m_screen.m_nMonitorCount, 4) << step.what;
        EXPECT_EQ(wall.m_screen.m_pFocus, wall.m_screen.m_monitors[2]) << step.what;
    }
}

TEST_F(WallFrameTest, AResizeFillsTheFrameWithTheDialogAndEndsTheTreeAboveTheBottom) {
    OpenFrame();
    frame->ShowWindow(SW_SHOW);
    CWnd* tree = frame->m_dlgWall.GetDlgItem(IDC_TVWALL_TREE);
    ASSERT_NE(tree, nullptr);
    for (CSize size : {CSize(1000, 700), CSize(1200, 860)}) {
        SetClientSize(size.cx, size.cy);
        EXPECT_EQ(InFrame(frame->m_dlgWall), CRect(0, 0, size.cx, size.cy)) << size.cx;
        EXPECT_EQ(InFrame(*tree).bottom, size.cy - 10) << size.cx;
        EXPECT_TRUE(frame->m_dlgWall.IsWindowVisible()) << size.cx;
    }
}

} // namespace
