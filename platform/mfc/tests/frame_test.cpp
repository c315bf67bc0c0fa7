/*
 * Checks how a frame window shares its area between control bars and a client pane, how bar
 * commands reach the frame, and how bars dock, float and come back from a saved profile. OnCreate
 * builds the bars from flags that MakeFrame sets before creating the window. The tests act by
 * direct calls, by injected clicks followed by Pump, or by scripts that play a drag one step per
 * tick. The pane's top shows the outcome: 26 under one row of tool bars, 52 under two, 0 under
 * none. Frames delete themselves when their window is destroyed.
 */
#include "platform/mfc/mfc.h"
#include "platform/mfc/frame.h"
#include "tests/support/pump.h"
#include "tests/support/script_wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Command IDs shared by the tool bar buttons and the menu items. kPrint has no entry in the
// message map, which is what makes its button and menu item come out disabled.
const UINT kOpen = 101;
const UINT kPrint = 102;

// A frame with a tool bar (two buttons around a separator), a status bar and a client pane.
class CTestFrame : public CFrameWnd {
public:
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar2;
    CWnd m_wndClient;
    CBitmap m_strip;
    // Both flags are read once, in OnCreate, so they must be set before Create. secondBar has an
    // effect only together with docking.
    bool docking = false;
    bool secondBar = false;
    int opened = 0;
    BOOL openChecked = FALSE;

protected:
    int OnCreate(LPCREATESTRUCT cs) {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // Two 16x15 images on the tool bar's transparent grey.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        m_strip.CreateBitmap(32, 15, 1, 32, nullptr);
        CBitmap* old = dc.SelectObject(&m_strip);
        dc.FillSolidRect(0, 0, 32, 15, RGB(192, 192, 192));
        // Image 0 covers x 0 to 15 and image 1 x 16 to 31. Each gets a 12x11 block set in by 2
        // pixels, hence x = 2 and x = 18.
        dc.FillSolidRect(2, 2, 12, 11, RGB(0, 0, 160));
        dc.FillSolidRect(18, 2, 12, 11, RGB(160, 0, 0));
        // A bitmap can be selected into only one device context at a time, so the strip is
        // released here before the tool bar uses it.
        dc.SelectObject(old);
        // The separator is an entry of its own but takes no image: button 0 shows image 0 and
        // button 2 shows image 1.
        const UINT buttons[] = {kOpen, ID_SEPARATOR, kPrint};
        if (!m_wndToolBar.Create(this) || !m_wndToolBar.SetBitmap(m_strip) ||
            !m_wndToolBar.SetButtons(buttons, 3))
            return -1;
        m_wndToolBar.SetWindowText("Standard");
        const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
        if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 3))
            return -1;
        // The empty rectangle does not matter, since the layout gives the window with this ID the
        // room the bars leave.
        if (!m_wndClient.Create(nullptr, "client", WS_VISIBLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST))
            return -1;
        if (docking) {
            // The frame comes first: this call makes the dock bars at its edges, which
            // DockControlBar needs.
            EnableDocking(CBRS_ALIGN_ANY);
            m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
            DockControlBar(&m_wndToolBar);
            if (secondBar) {
                const UINT one[] = {kPrint};
                // An ID of its own, because a saved layout tells the bars apart by their IDs.
                if (!m_wndToolBar2.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR + 16) ||
                    !m_wndToolBar2.SetBitmap(m_strip) || !m_wndToolBar2.SetButtons(one, 1))
                    return -1;
                m_wndToolBar2.EnableDocking(CBRS_ALIGN_ANY);
                DockControlBar(&m_wndToolBar2); // a row of its own
            }
        }
        return 0;
    }
    void OnOpen() { ++opened; }
    void OnUpdateOpen(CCmdUI* ui) { ui->SetCheck(openChecked); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(kOpen, OnOpen)
ON_UPDATE_COMMAND_UI(kOpen, OnUpdateOpen)
END_MESSAGE_MAP()

CTestFrame* MakeFrame(bool docking, CMenu* menu = nullptr, bool secondBar = false) {
    // Returns null if the creation fails. The menu stays the caller's.
    auto* frame = new CTestFrame;
    frame->docking = docking;
    frame->secondBar = secondBar;
    if (!frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 620, 420)))
        return nullptr;
    if (menu)
        frame->SetMenu(menu);
    // Laid out again because a menu set after creation takes height from the client area.
    frame->RecalcLayout();
    return frame;
}

// Window rectangles are in screen coordinates, so they are converted to compare them with the
// parent's client area.
CRect ClientRectIn(CWnd* child, CWnd* parent) {
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

CPoint ScreenPoint(CWnd* wnd, CPoint client) {
    wnd->ClientToScreen(&client);
    return client;
}

using tavo::test::Pump;

void Click(CPoint screen) {
    gui::InjectMouseMove(screen.x, screen.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
}

// The first call reaches only the frame itself and the second only the windows below it. TRUE as
// the message's parameter asks for commands without a handler to be disabled.
void IdleUpdate(CFrameWnd* frame) {
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
}

TEST(Frame, LaysOutMenuToolBarStatusBarAndClientAndRoutesBarCommands) {
    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    CMenu file;
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, kOpen, "Open");
    file.AppendMenu(MF_STRING, kPrint, "Print");
    // Detach gives the popup up to the menu, so the file object does not destroy it at the end of
    // the scope.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), "File");
    CTestFrame* frame = MakeFrame(false, &menu);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMenu()->m_hMenu, menu.m_hMenu);

    CRect client;
    frame->GetClientRect(&client);
    const CRect tool = ClientRectIn(&frame->m_wndToolBar, frame);
    const CRect status = ClientRectIn(&frame->m_wndStatusBar, frame);
    const CRect pane = ClientRectIn(&frame->m_wndClient, frame);
    EXPECT_EQ(tool, CRect(0, 0, client.right, 26)); // 22-pixel buttons and the borders
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.Width(), client.Width());
    EXPECT_GT(status.Height(), 10);
    EXPECT_EQ(pane, CRect(0, tool.bottom, client.right, status.top));
    // The menu bar lies above the client area.
    CRect window;
    frame->GetWindowRect(&window);
    EXPECT_GE(ScreenPoint(frame, CPoint(0, 0)).y - window.top,
              GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));

    // Resizing lays out again.
    frame->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    // Read again because the resize has changed it; the checks below, up to the hidden status bar,
    // use this value.
    frame->GetClientRect(&client);
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).right, client.right);
    EXPECT_EQ(ClientRectIn(&frame->m_wndStatusBar, frame).bottom, client.bottom);

    // A click on a button sends its command to the frame; update handlers check it, and a button
    // without a handler is disabled.
    CRect button;
    frame->m_wndToolBar.GetItemRect(0, &button);
    Click(ScreenPoint(&frame->m_wndToolBar, button.CenterPoint()));
    EXPECT_EQ(frame->opened, 1);
    frame->openChecked = TRUE;
    IdleUpdate(frame);
    EXPECT_TRUE(frame->m_wndToolBar.GetButtonStyle(0) & TBBS_CHECKED);
    EXPECT_TRUE(frame->m_wndToolBar.GetButtonStyle(2) & TBBS_DISABLED);
    EXPECT_TRUE(frame->m_wndToolBar.GetButtonStyle(1) & TBBS_SEPARATOR);

    // Menu items are updated the same way when their popup opens.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(::GetSubMenu(menu, 0)), 0);
    EXPECT_TRUE(GetMenuState(menu, kOpen, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(menu, kPrint, MF_BYCOMMAND) & MF_GRAYED);

    // Status bar panes: the first stretches, messages go to it, key indicators follow the keys.
    CStatusBar& bar = frame->m_wndStatusBar;
    CRect first;
    CRect last;
    bar.GetItemRect(0, &first);
    bar.GetItemRect(2, &last);
    EXPECT_GT(first.Width(), last.Width());
    // The frame is resizable: the panes leave room for the size grip in the corner.
    EXPECT_NEAR(last.right, ClientRectIn(&bar, frame).Width() - 14, 4);
    CRect barRect;
    bar.GetWindowRect(&barRect);
    EXPECT_EQ(bar.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(barRect.right - 3, barRect.bottom - 3)),
              HTBOTTOMRIGHT);
    frame->SetMessageText("Recording");
    EXPECT_EQ(bar.GetPaneText(0), "Recording");
    CString text;
    bar.GetWindowText(text);
    EXPECT_EQ(text, "Recording");
    EXPECT_TRUE(bar.SetPaneText(1, "CAP"));
    EXPECT_EQ(bar.GetPaneText(1), "CAP");
    // The expected state is taken from the key itself, since Caps Lock may be on or off when the
    // test runs.
    const bool capsOn = (GetKeyState(VK_CAPITAL) & 1) != 0;
    IdleUpdate(frame);
    EXPECT_EQ((bar.GetPaneStyle(1) & SBPS_DISABLED) != 0, !capsOn);

    // Hiding the tool bar gives its room to the client.
    frame->ShowControlBar(&frame->m_wndToolBar, FALSE, FALSE);
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 0);
    // Hidden with delay: the bar counts as hidden at once and goes at the next idle time.
    frame->ShowControlBar(&frame->m_wndStatusBar, FALSE, TRUE);
    EXPECT_FALSE(frame->m_wndStatusBar.IsVisible());
    EXPECT_TRUE(frame->m_wndStatusBar.GetStyle() & WS_VISIBLE);
    IdleUpdate(frame);
    EXPECT_FALSE(frame->m_wndStatusBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).bottom, client.bottom);
    // Destroying a window also destroys the menu attached to it, so the menu is taken off first
    // and is left to the local CMenu.
    frame->SetMenu(nullptr);
    frame->DestroyWindow();

    // The default rectangle leaves place and size to the desktop.
    auto* plain = new CFrameWnd;
    ASSERT_TRUE(plain->Create(nullptr, "Plain"));
    CRect placed;
    plain->GetWindowRect(&placed);
    EXPECT_GT(placed.Width(), 100);
    EXPECT_GT(placed.Height(), 100);
    plain->DestroyWindow();
}

// Drags from one screen point to another with the left button, one step per tick.
void Drag(CScriptWnd& script, CPoint from, CPoint to) {
    const CPoint mid((from.x + to.x) / 2, (from.y + to.y) / 2);
    // Replaces the whole script. The empty last step leaves one more tick after the release.
    script.script = {
        [=] { gui::InjectMouseMove(from.x, from.y); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
        [=] { gui::InjectMouseMove(mid.x, mid.y); },
        [=] { gui::InjectMouseMove(to.x, to.y); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, false); },
        [] {},
    };
    ASSERT_TRUE(script.RunScript());
}

TEST(Frame, ControlBarDocksFloatsWithTheMouseAndDocksBack) {
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CTestFrame* frame = MakeFrame(true);
    ASSERT_NE(frame, nullptr);
    CToolBar& tool = frame->m_wndToolBar;
    ASSERT_NE(tool.m_pDockBar, nullptr);
    EXPECT_EQ(tool.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_FALSE(tool.IsFloating());
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);

    // Out by its gripper into the middle of the frame: it floats there in a frame of its own.
    const CPoint gripper = ScreenPoint(&tool, CPoint(2, 8));
    const CPoint middle = ScreenPoint(frame, CPoint(250, 180));
    Drag(script, gripper, middle);
    ASSERT_TRUE(tool.IsFloating());
    CWnd* floating = tool.m_pDockBar->GetParent();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)));
    EXPECT_TRUE(floating->IsWindowVisible());
    CString title;
    floating->GetWindowText(title);
    EXPECT_EQ(title, "Standard"); // the bar's title
    CRect toolRect;
    tool.GetWindowRect(&toolRect);
    EXPECT_EQ(toolRect.TopLeft(), middle - CSize(2, 8)); // the grabbed point stays under the cursor
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 0);
    // Kept as a handle because the object floating points to must not be used once its window is
    // gone.
    const HWND floatingHwnd = floating->m_hWnd;

    // Back by the floating frame's caption to the frame's top edge.
    CRect floatWindow;
    floating->GetWindowRect(&floatWindow);
    // Halfway between the window's top edge and the top of its client area, which lies on the
    // caption.
    const CPoint caption(floatWindow.CenterPoint().x,
                         (floatWindow.top + ScreenPoint(floating, CPoint(0, 0)).y) / 2);
    Drag(script, caption, ScreenPoint(frame, CPoint(200, 3)));
    EXPECT_FALSE(tool.IsFloating());
    EXPECT_EQ(tool.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_FALSE(IsWindow(floatingHwnd)); // the empty floating frame went away
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);

    // To the left edge: the bar turns upright and the client moves right of it.
    Drag(script, ScreenPoint(&tool, CPoint(2, 8)), ScreenPoint(frame, CPoint(3, 150)));
    EXPECT_EQ(tool.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_LEFT);
    // Used again for the Esc drag below. The upright bar has its gripper at the top, so it is
    // grabbed at (8,2) instead of (2,8).
    tool.GetWindowRect(&toolRect);
    EXPECT_GT(toolRect.Height(), toolRect.Width());
    const CRect pane = ClientRectIn(&frame->m_wndClient, frame);
    EXPECT_EQ(pane.left, toolRect.Width());
    EXPECT_EQ(pane.top, 0);

    // Esc during a drag leaves the bar where it was.
    script.script = {
        [=] { gui::InjectMouseMove(toolRect.left + 8, toolRect.top + 2); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
        [=] { gui::InjectMouseMove(middle.x, middle.y); },
        [] { gui::InjectKey(VK_ESCAPE, true); },
        [] {
            // The key and the button are let go after the cancelled drag, so no input state is
            // left held.
            gui::InjectKey(VK_ESCAPE, false);
            gui::InjectMouseButton(gui::MouseButton::Left, false);
        },
    };
    ASSERT_TRUE(script.RunScript());
    EXPECT_EQ(tool.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_LEFT);
    EXPECT_EQ(GetCapture(), nullptr);
    frame->DestroyWindow();
}

TEST(Frame, BarsDroppedBesideAnotherShareItsRow) {
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CTestFrame* frame = MakeFrame(true, nullptr, true);
    ASSERT_NE(frame, nullptr);
    CToolBar& first = frame->m_wndToolBar;
    CToolBar& second = frame->m_wndToolBar2;
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 52); // two rows
    int row = -1;
    ASSERT_TRUE(second.m_pDockBar->FindBar(&second, &row, nullptr));
    EXPECT_EQ(row, 1);

    CRect firstRect;
    first.GetWindowRect(&firstRect);
    // firstRect is already in screen coordinates. The drop point lies 20 pixels past the first bar
    // at mid height, which selects its row rather than a new one.
    Drag(script, ScreenPoint(&second, CPoint(2, 8)), CPoint(firstRect.right + 20, firstRect.CenterPoint().y));
    int place = -1;
    ASSERT_TRUE(second.m_pDockBar->FindBar(&second, &row, &place));
    // One number checks both: row 0 and place 1 give 1, while a row of its own, row 1 and place 0,
    // would give 10.
    EXPECT_EQ(row * 10 + place, 1); // row 0, after the first bar
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);
    CRect secondRect;
    second.GetWindowRect(&secondRect);
    // The 20 pixel gap is closed: the bar ends up flush with its neighbour.
    EXPECT_EQ(secondRect.left, firstRect.right);
    EXPECT_EQ(secondRect.top, firstRect.top);
    frame->DestroyWindow();
}

// A test application keeps its settings in a profile file of a temporary program folder.
class BarStateTest : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override {
        home = (std::filesystem::temp_directory_path() / "tavo-bars-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in place, so home then holds the real
        // path.
        ASSERT_NE(mkdtemp(home.data()), nullptr);
        // Set before the test body makes its CWinApp, whose profile file is expected in this
        // folder.
        setenv("TAVO_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TAVO_HOME");
        std::error_code ec;
        // With the error code a failed removal is ignored rather than thrown.
        std::filesystem::remove_all(home, ec);
    }
};

TEST_F(BarStateTest, SavedLayoutComesBack) {
    // The name also names the profile file, BarStateTest.ini.
    CWinApp app("BarStateTest");
    CTestFrame* frame = MakeFrame(true);
    ASSERT_NE(frame, nullptr);
    CToolBar& tool = frame->m_wndToolBar;
    CStatusBar& status = frame->m_wndStatusBar;
    frame->SaveBarState("Layout");
    EXPECT_TRUE(std::filesystem::exists(home + "/BarStateTest.ini"));

    // Moves both bars away from the saved state, so that LoadBarState has something to undo.
    frame->FloatControlBar(&tool, CPoint(300, 250));
    frame->ShowControlBar(&status, FALSE, FALSE);
    ASSERT_TRUE(tool.IsFloating());
    frame->LoadBarState("Layout");
    EXPECT_FALSE(tool.IsFloating());
    EXPECT_EQ(tool.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_TRUE(status.IsVisible());
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);

    // And the other way round: floating where it was, the status bar hidden.
    frame->FloatControlBar(&tool, CPoint(300, 250));
    frame->ShowControlBar(&status, FALSE, FALSE);
    CRect floatingAt;
    tool.m_pDockBar->GetParent()->GetWindowRect(&floatingAt);
    frame->SaveBarState("Layout");
    frame->DockControlBar(&tool);
    frame->ShowControlBar(&status, TRUE, FALSE);
    // Makes sure the state differs from the saved one, so the checks after loading cannot pass by
    // themselves.
    ASSERT_FALSE(tool.IsFloating());
    frame->LoadBarState("Layout");
    ASSERT_TRUE(tool.IsFloating());
    CRect restored;
    tool.m_pDockBar->GetParent()->GetWindowRect(&restored);
    EXPECT_EQ(restored.TopLeft(), floatingAt.TopLeft());
    EXPECT_FALSE(status.IsVisible());
    frame->DestroyWindow();
}

TEST_F(BarStateTest, RowsComeBackAsSaved) {
    CWinApp app("BarStateTest");
    CTestFrame* frame = MakeFrame(true, nullptr, true);
    ASSERT_NE(frame, nullptr);
    CToolBar& second = frame->m_wndToolBar2;
    CRect firstRect;
    frame->m_wndToolBar.GetWindowRect(&firstRect);
    // In screen coordinates, level with the first bar and starting 5 pixels right of it, so
    // docking joins that row.
    const CRect beside(firstRect.right + 5, firstRect.top, firstRect.right + 30, firstRect.bottom);
    frame->DockControlBar(&second, AFX_IDW_DOCKBAR_TOP, &beside);
    ASSERT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);
    frame->SaveBarState("Rows");

    // Docking at another edge empties the second bar's place, so the load has to move it between
    // dock bars and not just within a row.
    frame->DockControlBar(&second, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_EQ(second.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_LEFT);
    frame->LoadBarState("Rows");
    EXPECT_EQ(second.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
    int row = -1;
    int place = -1;
    ASSERT_TRUE(second.m_pDockBar->FindBar(&second, &row, &place));
    EXPECT_EQ(row * 10 + place, 1);
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).left, 0);

    // Entries of bars the frame no longer has are passed over.
    app.WriteProfileInt("Rows-Summary", "Bars", 3);
    // The summary now counts 3 bars and this entry carries an ID that no bar here has. The section
    // names are the name given to SaveBarState with a suffix.
    app.WriteProfileInt("Rows-Bar2", "BarID", 0x1234);
    frame->LoadBarState("Rows");
    EXPECT_EQ(ClientRectIn(&frame->m_wndClient, frame).top, 26);
    frame->DestroyWindow();
}

} // namespace
