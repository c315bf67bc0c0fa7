// The alarm pop-up video on the player's call-recording stand-in: a simulated motion alarm with a
// pop-up linkage goes through the engine and the main window to the pop-up, which pages four cameras
// through a one-cell layout in arrival order on its countdown (ticked by hand); the checks of the
// camera bytes, the live right and the disabled flag; one stream flag for port and player.
#include "tests/support/panes_fixture.h"

#include "liveview/second/popup_view.h"

namespace {

// The main window as the main frame handles the pop-up alarm.
class MainWindow : public CWnd {
public:
    CDlgPopupView* popup = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_POPUP_ALARM) {
            ShowPopupAlarm(popup, wParam, lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The engine's queue posts to the main window.
class Sink : public IMainWndSink {
public:
    HWND hwnd = nullptr;
    BOOL IsWindowAlive() override { return ::IsWindow(hwnd); }
    void Post(DWORD message, DWORD wParam, LONG lParam) override {
        ::PostMessage(hwnd, message, wParam, static_cast<LPARAM>(lParam));
    }
};

class Popup : public PanesTest {
protected:
    CDlgPopupView* popup = nullptr;

    void SetUp() override {
        PanesTest::SetUp();
        ConfigOwner().PublishAlarmConfig(); // the overlay names the cameras from the copy
        popup = new CDlgPopupView;
        ASSERT_TRUE(popup->Create(IDD_POPUPVIEW, nullptr));
        popup->MoveWindow(0, 0, 800, 620);
        Pump();
    }
    void TearDown() override {
        delete popup;
        PopupOpenFlag() = FALSE;
        PanesTest::TearDown();
    }
    std::vector<LONG> Shown() {
        std::vector<LONG> out;
        for (LONG i = 0; i < popup->CellCount(); ++i)
            out.push_back(popup->Cell(static_cast<int>(i)).m_nDevice);
        return out;
    }
    void Layout(LONG command) { popup->SendMessage(WM_POPUP_LAYOUT, static_cast<WPARAM>(command), 0); }
    static LPARAM Cameras(BYTE a, BYTE b, BYTE c, BYTE d) {
        return static_cast<LPARAM>(static_cast<DWORD>(a) | static_cast<DWORD>(b) << 8 |
                                   static_cast<DWORD>(c) << 16 | static_cast<DWORD>(d) << 24);
    }
};

TEST_F(Popup, MotionAlarmPagesFourCamerasThroughOneCellInArrivalOrder) {
    Layout(ID_POPUP_LAYOUT_FIRST); // one cell
    ASSERT_EQ(popup->CellCount(), 1);

    MainWindow main;
    main.popup = popup;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    Sink sink;
    sink.hwnd = main.m_hWnd;
    CSysCore& core = theApp.m_sys;
    core.m_MainWndMsgQueue.SetSink(&sink);
    core.m_MainWndMsgQueue.Start();
    TrigParam t;
    t.EnableHandle = 1;
    t.HandleType = 0x20;
    t.PopChan = static_cast<LONG>(Cameras(9, 4, 7, 2));
    DevMsg m;
    m.id = MakeAlarmKey(AlarmKindMotion, 9, 0, 0x0A000001);
    m.kind = AlarmKindMotion;
    m.begin = 1;
    ASSERT_EQ(core.SysAlarmLinkage(m, t), 1);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return popup->PendingCount() >= 3; }));
    core.m_MainWndMsgQueue.Stop();
    core.m_MainWndMsgQueue.SetSink(nullptr);
    {
        AutoLock lock(core.m_ActiveLinkageLock.get());
        core.m_ActiveLinkage.clear();
    }

    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_TRUE(PopupOpenFlag());
    EXPECT_EQ(Shown(), std::vector<LONG>{9});
    EXPECT_EQ(popup->PendingCount(), 3u);
    CString first, second;
    popup->Cell(0).OverlayLines(&first, &second);
    const CDlgPopViewVideo& cell = popup->Cell(0);
    ASSERT_FALSE(cell.m_strKinds[2].IsEmpty());
    EXPECT_EQ(first, cell.m_strSource + ":Cam9");
    EXPECT_EQ(second, cell.m_strType + ":" + cell.m_strKinds[AlarmKindMotion - 1]);

    // Automatic switching: every ten seconds the next waiting camera, in the order they came.
    popup->SetAutoSwitch(TRUE);
    std::vector<LONG> seen;
    for (int page = 0; page < 3; ++page) {
        for (int s = 0; s < CDlgPopupView::kCountdownSeconds; ++s)
            popup->CountdownTick();
        Pump();
        seen.push_back(popup->Cell(0).m_nDevice);
    }
    EXPECT_EQ(seen, (std::vector<LONG>{4, 7, 2}));
    EXPECT_EQ(popup->PendingCount(), 0u);
    // Nothing waits: the countdown goes on and the screen stays.
    for (int s = 0; s < CDlgPopupView::kCountdownSeconds; ++s)
        popup->CountdownTick();
    Pump();
    EXPECT_EQ(Shown(), std::vector<LONG>{2});
    popup->SetAutoSwitch(FALSE);

    // Closing drops everything; the open flag clears.
    popup->SendMessage(WM_CLOSE);
    EXPECT_FALSE(popup->IsWindowVisible());
    EXPECT_FALSE(PopupOpenFlag());
    EXPECT_EQ(Shown(), std::vector<LONG>{-1});
    main.DestroyWindow();
}

// An alarm while a modal dialog is open (with or without a message box over it) shows the pop-up
// just below the dialog, which keeps the focus; with none open the pop-up comes to the front.
TEST_F(Popup, AnOpenModalDialogStaysAboveThePopup) {
    struct Case {
        const char* name;
        bool modal, box;
    };
    for (const Case& c : {Case{"no modal dialog", false, false}, Case{"modal dialog", true, false},
                          Case{"message box over it", true, true}}) {
        SCOPED_TRACE(c.name);
        const CString cls = AfxRegisterWndClass(0);
        CWnd main, dialog, box;
        ASSERT_TRUE(main.CreateEx(0, cls, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0));
        if (c.modal) {
            ASSERT_TRUE(dialog.CreateEx(0, cls, "dialog", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400),
                                        &main, 0));
            main.EnableWindow(FALSE);
            dialog.SetActiveWindow();
        }
        if (c.box) {
            ASSERT_TRUE(
                box.CreateEx(0, cls, "box", WS_POPUP | WS_VISIBLE, CRect(200, 200, 300, 260), &dialog, 0));
            dialog.EnableWindow(FALSE);
            box.SetActiveWindow();
        }
        const HWND active = ::GetActiveWindow();
        ShowPopupAlarm(popup, PopupAlarmParam(1, AlarmKindMotion), Cameras(1, 0xFF, 0xFF, 0xFF));
        Pump();
        EXPECT_TRUE(popup->IsWindowVisible());
        if (c.modal) {
            EXPECT_EQ(::GetActiveWindow(), active);
            EXPECT_EQ(::GetWindow(dialog.m_hWnd, GW_HWNDNEXT), popup->m_hWnd);
        } else {
            EXPECT_EQ(::GetActiveWindow(), popup->m_hWnd);
            EXPECT_EQ(::GetTopWindow(nullptr), popup->m_hWnd);
        }
        popup->SendMessage(WM_CLOSE);
        if (box.m_hWnd)
            box.DestroyWindow();
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        main.DestroyWindow();
        Pump();
    }
}

TEST_F(Popup, CameraBytesRightsAndRepeats) {
    Layout(ID_POPUP_LAYOUT_FIRST + 1); // four cells
    ASSERT_EQ(popup->CellCount(), 4);
    theApp.m_Dev[3].IsDisabled = 1;
    LiveApp().m_LiveRight[5] = 0;
    // 0xFF anywhere is skipped, 64..254 are no device slots, disabled and unwatchable cameras stay off.
    popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(300, AlarmKindInput), Cameras(0xFF, 64, 1, 0xFE));
    popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(2, AlarmKindVideoLoss), Cameras(3, 5, 0xFF, 2));
    EXPECT_EQ(Shown(), (std::vector<LONG>{1, 2, -1, -1}));
    EXPECT_EQ(popup->PendingCount(), 0u);
    // The source keeps its own number past 255 and the kind stays the alarm input's.
    EXPECT_EQ(popup->Cell(0).m_nAlarmSource.load(), 300);
    EXPECT_EQ(popup->Cell(0).m_nAlarmKind.load(), AlarmKindInput);

    // A camera already on screen only gets the new record.
    popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(1, AlarmKindTamper), Cameras(1, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(Shown(), (std::vector<LONG>{1, 2, -1, -1}));
    EXPECT_EQ(popup->Cell(0).m_nAlarmKind.load(), AlarmKindTamper);

    // Fill the cells; a waiting camera's record is replaced, not queued twice.
    popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(6, AlarmKindMotion), Cameras(6, 7, 8, 9));
    EXPECT_EQ(Shown(), (std::vector<LONG>{1, 2, 6, 7}));
    popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(8, AlarmKindVideoLoss), Cameras(8, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(popup->PendingCount(), 2u);
    PopupAlarm alarm;
    EXPECT_EQ(popup->TakePending(&alarm), 8);
    EXPECT_EQ(alarm.kind, AlarmKindVideoLoss);
    EXPECT_EQ(popup->TakePending(&alarm), 9);
    EXPECT_EQ(popup->TakePending(&alarm), -1);
}

TEST_F(Popup, LayoutChangesNextAlarmAndTheStreamFlag) {
    Layout(ID_POPUP_LAYOUT_FIRST + 6); // sixteen cells
    ASSERT_EQ(popup->CellCount(), 16);
    for (BYTE d = 0; d < 8; d += 4)
        popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(d, AlarmKindMotion),
                           Cameras(d, d + 1, d + 2, d + 3));
    EXPECT_EQ(Shown()[7], 7);
    // Back to four: the cameras of cells 4..15 stop and do not come back as waiting alarms.
    Layout(ID_POPUP_LAYOUT_FIRST + 1);
    EXPECT_EQ(Shown(), (std::vector<LONG>{0, 1, 2, 3}));
    EXPECT_EQ(popup->PendingCount(), 0u);
    EXPECT_FALSE(popup->Cell(5).IsPlaying());

    popup->SendMessage(WM_POPUP_ALARM, PopupAlarmParam(10, AlarmKindMotion), Cameras(10, 11, 0xFF, 0xFF));
    popup->SendMessage(WM_POPUP_NEXTALARM, 2, 0);
    EXPECT_EQ(Shown(), (std::vector<LONG>{0, 1, 10, 3}));
    popup->Cell(1).OnMenuCommand(ID_POPUP_CLOSECELL);
    EXPECT_FALSE(popup->Cell(1).IsPlaying());
    // The emptied cell takes the next page's first camera.
    popup->SendMessage(WM_POPUP_NEXTPAGE, 0, 0);
    EXPECT_EQ(Shown(), (std::vector<LONG>{11, -1, -1, -1}));

    // Small cells of a device that allows its sub stream: the port and the player take the same one.
    Layout(ID_POPUP_LAYOUT_FIRST + 6);
    theApp.m_Dev[12].IsLargeBufferModel = 1;
    engine.calls.clear();
    ASSERT_EQ(popup->Cell(15).StartPlay(12, 0), 1);
    const auto adds = engine.Of("add"), heads = engine.Of("head");
    ASSERT_EQ(adds.size(), 1u);
    ASSERT_FALSE(heads.empty());
    EXPECT_EQ(adds[0].b, 1);
    EXPECT_EQ(heads.back().b, adds[0].b);
    EXPECT_EQ(popup->Cell(15).StopPlay(12, 0), 0);
    EXPECT_EQ(popup->Cell(15).StopPlay(12, 0), -1);
}

TEST(PopupGeometry, VideoAreaAndLayoutCommands) {
    EXPECT_EQ(PopupVideoArea(800, 600), CRect(0, 0, 800, 600));
    EXPECT_EQ(PopupVideoArea(1000, 600), CRect(100, 0, 900, 600));
    EXPECT_EQ(PopupVideoArea(600, 800), CRect(0, 175, 600, 625));
    const LONG expected[7] = {0, 1, 3, 7, 2, 8, 4};
    for (UINT k = 0; k < 7; ++k)
        EXPECT_EQ(PopupLayoutOfCommand(ID_POPUP_LAYOUT_FIRST + k), expected[k]);
    EXPECT_EQ(PopupLayoutOfCommand(ID_POPUP_NEXTALARM), -1);
    const PopupAlarm a = PopupAlarmOfParam(PopupAlarmParam(700, 3));
    EXPECT_EQ(a.source, 700);
    EXPECT_EQ(a.kind, 3);
}

} // namespace
