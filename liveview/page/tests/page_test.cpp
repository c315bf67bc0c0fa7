// The live view page on the player's stand-in: its sections and full-screen arrangement, the tool
// strip's commands reaching the panel and the panes' bars, rights that change under it, and the
// frame's timed-reboot check.
#include "liveview/page/primview.h"

#include "tests/support/panes_fixture.h"
#include "liveview/widgets/campane.h"
#include "liveview/widgets/liveapp.h"
#include "tests/support/mfc_pump.h"
#include "ui/toolkit.h"

#include "platform/gui/user.h"

#include <functional>
#include <set>

namespace {

// Rights per device slot for every channel right; the record store is open.
class FakeServices : public CLiveServices {
public:
    std::set<int> denied;
    std::vector<std::pair<int, BOOL>> manual;
    BOOL RecordStoreOpen() override { return TRUE; }
    BOOL UserHasRight(int type, int number) override {
        return type == LIVE_RIGHT_FUNCTION || !denied.count(number);
    }
    int ChannelCount() override { return 16; }
    void SetManualRecordAll(BOOL on) override { manual.emplace_back(-1, on); }
};

class Page : public PanesTest {
protected:
    FakeServices services;
    CWnd host;
    CDlgPrimView page;

    void SetUp() override {
        PanesTest::SetUp();
        theApp.m_SystemLocked = 0;
        UiApp().m_bFullScreen = FALSE;
        LiveApp().m_pServices = &services;
        SetProgramLiveServicesBarsOnly();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr));
        ASSERT_TRUE(page.Create(IDD_PRIMVIEW, &host));
        page.MoveWindow(0, 0, 1000, 700);
        page.ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override {
        page.Panel().StopAllPreview();
        host.DestroyWindow();
        Pump();
        SetPaneBarFactory(nullptr);
        LiveApp().m_pServices = nullptr;
        LiveApp().m_bManualRecordAll = FALSE;
        UiApp().m_bFullScreen = FALSE;
        theApp.m_SystemLocked = 1;
        PanesTest::TearDown();
    }
    // The program's pane bars with the test's services.
    static void SetProgramLiveServicesBarsOnly() {
        CLiveServices* mine = LiveApp().m_pServices;
        SetProgramLiveServices();
        LiveApp().m_pServices = mine;
    }
    CRect Rect(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        page.ScreenToClient(&r);
        return r;
    }
    CRect Rect(UINT id) { return Rect(page.GetDlgItem(static_cast<int>(id))); }
    void Click(UINT id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Start(int panes) {
        for (int i = 0; i < panes; ++i)
            ASSERT_EQ(page.Panel().Pane(i).StartPreview(i, 0), 1);
    }
};

TEST_F(Page, SectionsOpenOneAtATimeAndTheTreeFillsTheRest) {
    const CRect column = Rect(IDC_LEFT_COLUMN);
    const int H = Rect(IDC_HDR_ALARMOUT).Height();
    const int P = page.PtzPanel()->m_hWnd ? Rect(page.PtzPanel()).Height() : 0;
    // None open: the tree reaches from under the camera header to above the three headers.
    EXPECT_EQ(page.OpenSection(), 0);
    CRect tree = Rect(page.CameraTreeFrame());
    EXPECT_EQ(tree.top, H + 1);
    EXPECT_EQ(tree.bottom, column.bottom - 4 * H - 4 + H + 1);
    EXPECT_EQ(Rect(IDC_HDR_VIDEOPARAM).bottom, column.bottom);
    EXPECT_FALSE(page.AlarmOutFrame()->IsWindowVisible());

    struct Step {
        UINT header;
        int open;
        bool alarms, ptz, params;
    };
    const Step steps[] = {
        {IDC_HDR_ALARMOUT, 1, true, false, false},
        {IDC_HDR_PTZ, 2, false, true, false},
        {IDC_HDR_VIDEOPARAM, 3, false, false, true},
        {IDC_HDR_VIDEOPARAM, 0, false, false, false},
    };
    for (const Step& s : steps) {
        Click(s.header);
        EXPECT_EQ(page.OpenSection(), s.open) << s.header;
        EXPECT_EQ(page.AlarmOutFrame()->IsWindowVisible() != 0, s.alarms) << s.header;
        EXPECT_EQ(page.PtzPanel()->IsWindowVisible() != 0, s.ptz) << s.header;
        EXPECT_EQ(page.VideoParam()->IsWindowVisible() != 0, s.params) << s.header;
        EXPECT_TRUE(page.CameraTreeFrame()->IsWindowVisible());
        if (s.open) // the open section sits between its header and the next one
            EXPECT_EQ(Rect(page.CameraTreeFrame()).Height(), column.bottom - 4 * H - P - 4);
    }
    // The camera header does nothing.
    Click(IDC_HDR_CAMERA);
    EXPECT_EQ(page.OpenSection(), 0);
}

TEST_F(Page, FullScreenGivesThePanelTheWholePageAndBackRestoresTheOpenSection) {
    Click(IDC_HDR_PTZ);
    const CRect normal = Rect(&page.Panel());
    EXPECT_GT(normal.left, 0);
    EXPECT_EQ(normal.bottom, 700 - page.ToolbarHeight() - 1);
    // The main frame switches full screen and resizes the frame: the page follows.
    UiApp().m_bFullScreen = TRUE;
    page.MoveWindow(0, 0, 1000, 700);
    EXPECT_EQ(Rect(&page.Panel()), CRect(0, 0, 1000, 700));
    for (UINT id : std::initializer_list<UINT>{IDC_TOOL_LAYOUT, IDC_TOOL_FULLSCREEN, IDC_TOOL_STOP_ALL,
                                               IDC_TOOL_SOUND, IDC_HDR_CAMERA, IDC_HDR_PTZ})
        EXPECT_FALSE(page.GetDlgItem(static_cast<int>(id))->IsWindowVisible()) << id;
    EXPECT_FALSE(page.CameraTreeFrame()->IsWindowVisible());
    EXPECT_FALSE(page.PtzPanel()->IsWindowVisible());
    UiApp().m_bFullScreen = FALSE;
    page.MoveWindow(0, 0, 1000, 700);
    EXPECT_EQ(Rect(&page.Panel()), normal);
    EXPECT_TRUE(page.PtzPanel()->IsWindowVisible());
    EXPECT_TRUE(page.GetDlgItem(IDC_TOOL_LAYOUT)->IsWindowVisible());
    // The strip's ten-button width is centred under the panel.
    const CRect layout = Rect(IDC_TOOL_LAYOUT);
    EXPECT_EQ(layout.top, normal.bottom + (page.ToolbarHeight() - 32) / 2);
    EXPECT_EQ(layout.left, (2 * normal.left + normal.Width() - (10 * 32 + 24)) / 2);
}

TEST_F(Page, PickedLayoutsReachThePanel) {
    // Through the frame's message as the picker sends it, for every button of the picker.
    for (int k = 0; k < kPrwModeButtons; ++k) {
        page.SendMessage(WM_PAGE_PICKER, static_cast<WPARAM>(k), 0);
        Pump();
        EXPECT_EQ(page.Panel().LayoutIndex(), page.Picker().m_anLayout[k]) << k;
        EXPECT_FALSE(page.Picker().IsWindowVisible());
    }
}

// The program's message loop: each message through the windows' PreTranslateMessage first.
void RunLoop() {
    tavo::test::mfc::Pump(3);
}
void ClickAt(const CRect& r) {
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    RunLoop();
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    RunLoop();
}

TEST_F(Page, TheStripsPickerOpensAboveTheStripAndAClickPicksALayout) {
    CRect layout, picker, button;
    page.GetDlgItem(IDC_TOOL_LAYOUT)->GetWindowRect(&layout);
    ClickAt(layout);
    ASSERT_TRUE(page.Picker().IsWindowVisible());
    page.Picker().GetWindowRect(&picker);
    EXPECT_LE(picker.bottom, layout.top);
    page.Picker().m_btn[3].GetWindowRect(&button);
    ClickAt(button);
    EXPECT_EQ(page.Panel().LayoutIndex(), page.Picker().m_anLayout[3]);
    EXPECT_FALSE(page.Picker().IsWindowVisible());
}

// The open picker goes again by its own button, by Esc and by a press anywhere else on the page,
// leaving the layout as it was.
TEST_F(Page, ThePickerGoesByItsButtonEscOrAPressElsewhere) {
    CRect layout, pane;
    page.GetDlgItem(IDC_TOOL_LAYOUT)->GetWindowRect(&layout);
    page.Panel().Pane(0).GetWindowRect(&pane);
    const int before = page.Panel().LayoutIndex();
    const struct {
        const char* how;
        std::function<void()> dismiss;
    } cases[] = {
        {"its button", [&] { ClickAt(layout); }},
        {"Esc",
         [] {
             gui::InjectKey(VK_ESCAPE, true);
             gui::InjectKey(VK_ESCAPE, false);
             RunLoop();
         }},
        {"a press on a pane", [&] { ClickAt(pane); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ClickAt(layout);
        ASSERT_TRUE(page.Picker().IsWindowVisible());
        c.dismiss();
        EXPECT_FALSE(page.Picker().IsWindowVisible());
        EXPECT_EQ(page.Panel().LayoutIndex(), before);
    }
}

TEST_F(Page, StopAllClearsZoomPtzModeAndManualRecording) {
    Start(4);
    page.Panel().Pane(1).SetZoom(TRUE);
    page.Panel().Pane(2).SetPtzMode(TRUE);
    page.Panel().Pane(3).SetManualRecord(TRUE);
    ASSERT_TRUE(page.Panel().Pane(1).IsZoomOn());
    ASSERT_TRUE(page.Panel().Pane(3).IsManualRecording());
    engine.calls.clear();
    Click(IDC_TOOL_STOP_ALL);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(page.Panel().Pane(i).IsShowing()) << i;
    EXPECT_FALSE(page.Panel().Pane(1).IsZoomOn());
    EXPECT_FALSE(page.Panel().Pane(2).Video().PtzMode());
    EXPECT_FALSE(page.Panel().Pane(3).IsManualRecording());
    const auto records = engine.Of("record");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].a, 3);
    EXPECT_EQ(records[0].c, FALSE);
    EXPECT_EQ(engine.Of("remove").size(), 4u);
}

TEST_F(Page, RecordAllTurnsEveryRecordableBarRed) {
    Start(3);
    services.denied = {2}; // no record right on camera 2 any more: its bar keeps the idle face
    SyncLiveRights();
    services.denied.clear();
    Click(IDC_TOOL_RECORD_ALL);
    EXPECT_TRUE(LiveApp().m_bManualRecordAll);
    ASSERT_EQ(services.manual.size(), 1u);
    EXPECT_TRUE(services.manual[0].second);
    auto* bar0 = dynamic_cast<CDlgCamPane*>(page.Panel().Pane(0).Bar()->BarWnd());
    auto* bar2 = dynamic_cast<CDlgCamPane*>(page.Panel().Pane(2).Bar()->BarWnd());
    ASSERT_TRUE(bar0 && bar2);
    EXPECT_TRUE(bar0->m_bRecording);
    EXPECT_FALSE(bar2->m_bRecording);
    // Stop-all under record-all leaves recording on and only resets the bars' faces.
    Click(IDC_TOOL_STOP_ALL);
    EXPECT_TRUE(LiveApp().m_bManualRecordAll);
    EXPECT_FALSE(bar0->m_bRecording);
}

// A window that keeps the messages posted to it.
class CMainStandIn : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER)
            got.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Page, TheBarsSnapshotReachesTheMainWindow) {
    CMainStandIn main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    const HWND saved = LiveApp().m_hMainWnd;
    LiveApp().m_hMainWnd = main.m_hWnd;
    Start(2);
    page.Panel().Pane(1).SetCurrentPane();
    Pump();
    auto* bar = dynamic_cast<CDlgCamPane*>(page.Panel().Pane(1).Bar()->BarWnd());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsWindowVisible());
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CAMPANE_SNAPSHOT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(bar->Button(IDC_CAMPANE_SNAPSHOT).m_hWnd));
    Pump();
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0], std::make_pair(UINT{WM_PANE_SNAPSHOT}, WPARAM{1}));
    LiveApp().m_hMainWnd = saved;
    main.DestroyWindow();
}

TEST_F(Page, RightsTakenAwayStopThePanesOfThoseCameras) {
    Start(4);
    services.denied = {1, 3};
    ASSERT_TRUE(SyncLiveRights());
    page.OnRightsChanged();
    EXPECT_TRUE(page.Panel().Pane(0).IsShowing());
    EXPECT_FALSE(page.Panel().Pane(1).IsShowing());
    EXPECT_TRUE(page.Panel().Pane(2).IsShowing());
    EXPECT_FALSE(page.Panel().Pane(3).IsShowing());
    EXPECT_FALSE(SyncLiveRights()); // nothing new
    // A locked station keeps its rights until the next login.
    theApp.m_SystemLocked = 1;
    services.denied = {0};
    EXPECT_FALSE(SyncLiveRights());
    EXPECT_TRUE(LiveApp().m_LiveRight[0]);
    EXPECT_TRUE(LiveApp().m_bLocked);
    // The page's one-second check finds a change by itself.
    theApp.m_SystemLocked = 0;
    page.SendMessage(WM_TIMER, TIMER_PAGE_RIGHTS, 0);
    EXPECT_FALSE(page.Panel().Pane(0).IsShowing());
    EXPECT_TRUE(page.Panel().Pane(2).IsShowing());
}

TEST_F(Page, TheTreeAndTheMessagesReachThePanes) {
    // A camera row's double click shows the camera in the current pane.
    LiveApp().m_nCurPane = 5;
    page.Panel().Pane(5).SetCurrentPane();
    CCameraTree& tree = page.CameraTree();
    CTreeNode* node = tree.FindCamera(7, 0);
    ASSERT_NE(node, nullptr);
    tree.ActivateRow(tree.NodeToIndex(node));
    Pump();
    EXPECT_TRUE(page.Panel().Pane(5).IsShowing());
    EXPECT_EQ(page.Panel().Pane(5).m_nDevice, 7);
    // The IP branch fills the layout with its cameras.
    page.SendMessage(WM_PAGE_PICKER, 2, 0); // a layout of several panes
    Pump();
    EXPECT_EQ(LiveApp().ipBranch().size(), 16u);
    // Enter, Esc and Alt+F4 never close the page.
    for (auto [message, key] :
         {std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_RETURN}, {WM_KEYDOWN, VK_ESCAPE}, {WM_SYSKEYDOWN, VK_F4}}) {
        MSG msg{page.m_hWnd, message, key, 0};
        EXPECT_TRUE(static_cast<CWnd&>(page).PreTranslateMessage(&msg));
    }
}

// The camera tree's rich tip: when it is about to show, a row under the cursor gives its name just
// below its label (as plain text, never markup); anywhere else the tip has no text.
TEST_F(Page, TheCameraTreesRichTipNamesTheRowBelowItsLabel) {
    CPPToolTip& tip = page.Tooltip();
    ASSERT_NE(tip.GetSafeHwnd(), nullptr);
    TipToolEntry tool;
    const RECT whole{0, 0, 0, 0};
    ASSERT_TRUE(tip.GetToolByRect(tool, &page.CameraTree(), &whole));
    EXPECT_STREQ(tool.html, ""); // the text is given on display
    CCameraTree& tree = page.CameraTree();
    CTreeNode* node = tree.FindCamera(7, 0);
    ASSERT_NE(node, nullptr);
    node->m_lpNodeInfo->SetItemText("Gate <b>7</b>", node->m_lpNodeInfo->GetImage());
    const int row = tree.NodeToIndex(node);
    tree.EnsureVisible(row, FALSE);
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(row, &label, LVIR_LABEL));
    CPoint corner(label.left + 1, label.bottom + 1);
    tree.ClientToScreen(&corner);
    CRect client;
    tree.GetClientRect(&client);
    struct Case {
        const char* what;
        CPoint at; // client point of the tree
        CString html;
        CPoint place;
    } cases[] = {
        {"a camera row", CPoint(label.left + 3, label.CenterPoint().y), CPPToolTip::Escape("Gate <b>7</b>"),
         corner},
        {"below the rows", CPoint(client.right - 3, client.bottom - 2), CString(), CPoint()},
    };
    for (Case& c : cases) {
        CPoint pt = c.at;
        tree.ClientToScreen(&pt);
        const CPoint from = pt;
        TipToolEntry entry;
        entry.html = "stale";
        TipDisplayNotify n{};
        n.hdr.hwndFrom = tip.m_hWnd;
        n.hdr.code = TIPN_DISPLAY;
        n.hwndTool = tree.m_hWnd;
        n.pt = &pt;
        n.ti = &entry;
        page.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        EXPECT_STREQ(entry.html, c.html) << c.what;
        EXPECT_EQ(pt, c.html.IsEmpty() ? from : c.place) << c.what;
    }
}

// The section headers' picture pairs: the camera header and the headers at or above the open
// section show 902 (1117 under the pointer), the others 901 (1116).
TEST_F(Page, SectionHeadersShowTheirPicturePairs) {
    auto shows = [](CWnd* header, UINT picture) {
        header->UpdateWindow();
        CBitmap bitmap;
        if (!bitmap.LoadBitmap(picture))
            return false;
        CClientDC dc(header);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CGdiObject* old = memory.SelectObject(&bitmap);
        bool same = true;
        for (CPoint p : {CPoint(3, 1), CPoint(40, 10), CPoint(100, 20)})
            same = same && dc.GetPixel(p.x, p.y) == memory.GetPixel(p.x, p.y);
        memory.SelectObject(old);
        return same;
    };
    struct Step {
        UINT click; // 0: none
        UINT camera, alarms, ptz, params;
    } steps[] = {
        {0, 902, 901, 901, 901},
        {IDC_HDR_PTZ, 902, 902, 902, 901},
        {IDC_HDR_VIDEOPARAM, 902, 902, 902, 902},
        {IDC_HDR_ALARMOUT, 902, 902, 901, 901},
    };
    for (const Step& s : steps) {
        if (s.click)
            Click(s.click);
        Pump();
        EXPECT_TRUE(shows(page.GetDlgItem(IDC_HDR_CAMERA), s.camera)) << s.click;
        EXPECT_TRUE(shows(page.GetDlgItem(IDC_HDR_ALARMOUT), s.alarms)) << s.click;
        EXPECT_TRUE(shows(page.GetDlgItem(IDC_HDR_PTZ), s.ptz)) << s.click;
        EXPECT_TRUE(shows(page.GetDlgItem(IDC_HDR_VIDEOPARAM), s.params)) << s.click;
    }
}

// The frame's timed reboot: started at `start`, ticked at `tick`.
struct RebootCase {
    const char* what;
    CTime start, tick;
    BYTE enable;
    bool asks;
};

TEST(PrimFrame, TimedRebootAsksOnlyAtItsMinuteAndNotRightAfterAStart) {
    theApp.m_SysParam.RebootDay = 3; // Wednesday
    theApp.m_SysParam.RebootTime.SetDate(static_cast<DATE>(COleDateTime(2026, 1, 1, 3, 0, 0)));
    const CTime wed0300(2026, 12, 16, 3, 0, 10);
    const RebootCase cases[] = {
        {"started 30 s before", CTime(2026, 12, 16, 2, 59, 30), wed0300, 0, false},
        {"started the evening before", CTime(2026, 12, 15, 20, 5, 0), wed0300, 0, true},
        {"timed reboot off", CTime(2026, 12, 15, 20, 5, 0), wed0300, 1, false},
        {"another minute", CTime(2026, 12, 15, 20, 5, 0), CTime(2026, 12, 16, 3, 1, 0), 0, false},
        {"another day", CTime(2026, 12, 15, 20, 5, 0), CTime(2026, 12, 17, 3, 0, 0), 0, false},
    };
    int asked = 0;
    PageHooks().runRebootCountdown = [&] {
        ++asked;
        return IDCANCEL;
    };
    for (const RebootCase& c : cases) {
        asked = 0;
        theApp.m_SysParam.Enable = c.enable;
        CPrimView frame;
        frame.m_tmRebootRef = c.start;
        EXPECT_EQ(frame.RebootTick(c.tick) != 0, c.asks) << c.what;
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.what;
        if (c.asks) { // a cancel resets the reference: the next ticks of the minute do nothing
            EXPECT_EQ(frame.m_tmRebootRef, c.tick);
            EXPECT_FALSE(frame.RebootTick(c.tick + CTimeSpan(20)));
            EXPECT_FALSE(frame.RebootTick(c.tick + CTimeSpan(40)));
        }
    }
    PageHooks().runRebootCountdown = nullptr;
    theApp.ResetConfig();
}

} // namespace
