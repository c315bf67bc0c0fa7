// End to end with the real player and engine against simulated cameras on a desktop of two virtual
// monitors: the second monitor's frame runs its own panes (64..127) on the second monitor's display
// device and its bar cycles them; a motion alarm with a pop-up linkage pages four cameras through a
// one-cell pop-up, each with its picture.
#include "config/files/monitor_mgr.h"
#include "tools/devsim/simulator.h"
#include "engine/app_object.h"
#include "sdk/ombra/ombra_sdk.h"
#include "liveview/second/popup_view.h"
#include "liveview/second/secview_frame.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

namespace {

using tavo::test::Pump;
using tavo::test::PumpUntil;

// Logs four cameras in to a simulator, shows them live in the second monitor's panes, then again
// in the alarm pop-up. The alarm takes the long way round: SysAlarmLinkage feeds the core's
// message queue, the queue posts through Sink to MainWindow, and MainWindow hands the parameters
// to the pop-up. Nothing arrives unless the test pumps messages, so each wait is a PumpUntil. The
// panes and the pop-up share the connections and settings held in theApp, which is why the end of
// the test undoes everything in a fixed order.
bool HasPicture(CPreviewPlay* player) {
    LONG w = 0, h = 0;
    // A null player or a negative port gives false before the size is asked for, so this can be
    // polled while a stream is still opening.
    return player && player->GetPort() >= 0 && Reelix_GetPictureSize(player->GetPort(), &w, &h);
}

// Stands in for the main frame: it takes WM_POPUP_ALARM itself and leaves other messages to CWnd.
// The popup pointer has to be set before the first alarm is posted.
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

// Needs hwnd before the queue starts. Post returns at once, so the alarm is handled later, when
// the test pumps.
class Sink : public IMainWndSink {
public:
    HWND hwnd = nullptr;
    BOOL IsWindowAlive() override { return ::IsWindow(hwnd); }
    void Post(DWORD message, DWORD wParam, LONG lParam) override {
        ::PostMessage(hwnd, message, wParam, static_cast<LPARAM>(lParam));
    }
};

TEST(SecondE2E, SecondMonitorPanesAndAlarmPopupWithSimulatedCameras) {
    const SIZE monitors[2] = {{1024, 768}, {800, 600}};
    gui::SetMonitors(monitors, 2);
    CMonitorMgr monitorTable;
    ASSERT_EQ(monitorTable.GetMonitorCount(), 2);
    // The lambda refers to the local monitorTable, so it is cleared again before the test returns.
    LiveApp().monitorNumber = [&](HMONITOR m) { return monitorTable.GetMonitorNo(m); };

    const unsigned pid = unsigned(getpid());
    devsim::SimConfig cfg;
    // The process id picks the loopback address, so test processes running side by side rarely
    // meet. For id 12345 the last two parts are 12345 / 250 % 250 + 1 = 50 and 12345 % 250 + 2 =
    // 97.
    cfg.address = "127.32." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
    cfg.port = 0;
    cfg.channels = 4;
    cfg.frameRate = 25;
    devsim::Simulator sim(cfg);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_SetConnectTime(2000, 1);

    theApp.ResetConfig();
    CSysCore& core = theApp.m_sys;
    core.m_Quitting = 0;
    for (int d = 0; d < 4; ++d) {
        NvrDevSlot& dev = theApp.m_Dev[d];
        dev.IsUsed = 1;
        std::strcpy(dev.DevIP, cfg.address.c_str());
        dev.ServPort = sim.Port();
        std::strcpy(dev.cUserName, "admin");
        std::strcpy(dev.cPassword, "12345");
        dev.Camera.CameraIndex = d;
        std::snprintf(dev.Camera.CameraName, sizeof dev.Camera.CameraName, "Yard %d", d);
        LiveApp().m_LiveRight[d] = 1;
        ASSERT_GE(core.SysLoginDevice(d, FALSE, FALSE), 0) << d;
        ASSERT_GE(core.SysConnectCamera(d), 0) << d;
    }
    BYTE head[64];
    LONG length = 0;
    for (int d = 0; d < 4; ++d) {
        const LONG row = theApp.m_Dev[d].Camera.MainConnRow;
        // The main connection must have its 40-byte stream head and count as connected before a
        // pane or the pop-up asks for pictures.
        ASSERT_TRUE(PumpUntil([&] {
            return core.SysGetStreamHead(row, 0, head, &length) == 0 && length == 40 &&
                   theApp.m_Dev[d].Camera.Connected;
        }));
    }

    // The second monitor's frame, placed on the second monitor.
    auto* frame = new CSecViewFrame;
    ASSERT_TRUE(frame->Create(nullptr, "second", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN));
    frame->MoveWindow(1024, 0, 800, 600);
    frame->ShowWindow(SW_SHOW);
    Pump();
    CDlgPrwPanel& panel = frame->m_dlgPrwPanel;
    panel.SendMessage(WM_PANEL_LAYOUT, 0, 1);
    // The message takes the global pane number, while Pane() counts from 0: number 66 is Pane(2).
    for (int d = 0; d < 4; ++d)
        panel.SendMessage(WM_PANEL_CAMERA, static_cast<WPARAM>(64 + d), MakeCameraItem(ITEM_CAMERA, 0, d, 0));
    for (int d = 0; d < 4; ++d) {
        CDlgPrwPane& pane = panel.Pane(d);
        ASSERT_EQ(pane.m_nDevice, d);
        EXPECT_EQ(LiveApp().m_pPrwPane[64 + d], &pane);
        EXPECT_TRUE(PumpUntil([&] { return HasPicture(pane.Player()); })) << "pane " << 64 + d;
        EXPECT_EQ(pane.m_nMonitor, 2) << "the second monitor's display device";
    }
    // The bar cycles the second panel's cameras on its own.
    frame->m_dlgPrwCtrl.OnCycleModeChosen(ID_SEC_CYCLE_BY_CHANNEL);
    EXPECT_TRUE(panel.IsCycling());
    frame->m_dlgPrwCtrl.DoCommand(IDC_SEC_CYCLE);
    EXPECT_FALSE(panel.IsCycling());

    // A motion alarm whose linkage pops up cameras 3, 2, 1 and 0, into a one-cell pop-up.
    CDlgPopupView popup;
    ASSERT_TRUE(popup.Create(IDD_POPUPVIEW, nullptr));
    popup.MoveWindow(0, 0, 711, 560);
    // Set before the alarm, so that one camera takes the only cell and the other three have to
    // wait.
    popup.SendMessage(WM_POPUP_LAYOUT, ID_POPUP_LAYOUT_FIRST, 0);
    MainWindow main;
    main.popup = &popup;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    Sink sink;
    sink.hwnd = main.m_hWnd;
    core.m_MainWndMsgQueue.SetSink(&sink);
    core.m_MainWndMsgQueue.Start();
    TrigParam t;
    t.EnableHandle = 1;
    t.HandleType = 0x20;
    // One camera per byte, lowest byte first: 0x03, 0x02, 0x01, 0x00 gives cameras 3, 2, 1, 0.
    t.PopChan = 0x00010203;
    DevMsg m;
    m.id = MakeAlarmKey(AlarmKindMotion, 3, 0, 0x0A000001);
    m.kind = AlarmKindMotion;
    m.begin = 1;
    ASSERT_EQ(core.SysAlarmLinkage(m, t), 1);
    ASSERT_TRUE(PumpUntil([&] { return popup.PendingCount() == 3; }));
    EXPECT_TRUE(popup.IsWindowVisible());
    std::vector<LONG> shown;
    for (int page = 0; page < 4; ++page) {
        CDlgPopViewVideo& cell = popup.Cell(0);
        shown.push_back(cell.m_nDevice);
        EXPECT_TRUE(PumpUntil([&] { return HasPicture(cell.Player()); })) << "page " << page;
        if (page < 3) {
            popup.SetAutoSwitch(TRUE);
            // Ticking by hand turns the page without waiting out the real countdown. The last page
            // is not ticked, as no camera waits behind it.
            for (int s = 0; s < CDlgPopupView::kCountdownSeconds; ++s)
                popup.CountdownTick();
            Pump();
        }
    }
    EXPECT_EQ(shown, (std::vector<LONG>{3, 2, 1, 0}));
    popup.SendMessage(WM_CLOSE);
    // The queue stops and drops the sink first, because sink and main are locals.
    core.m_MainWndMsgQueue.Stop();
    core.m_MainWndMsgQueue.SetSink(nullptr);
    {
        // The linkage list belongs to theApp's core and outlives this test, so its entries are
        // removed under its lock.
        AutoLock lock(core.m_ActiveLinkageLock.get());
        core.m_ActiveLinkage.clear();
    }

    frame->SendMessage(WM_CLOSE);
    for (int d = 0; d < 4; ++d) {
        // With the pop-up and the frame closed, no sink may remain registered on a camera's main
        // connection.
        const StreamConn& conn = core.m_Conn[theApp.m_Dev[d].Camera.MainConnRow];
        for (IStreamSink* sink : conn.ports)
            EXPECT_EQ(sink, nullptr) << "camera " << d;
    }
    // The frame deletes itself with its window; popup and main are locals and lose only their
    // windows.
    frame->DestroyWindow();
    popup.DestroyWindow();
    main.DestroyWindow();
    LiveApp().monitorNumber = nullptr;
    // Connections go before logins, logins before the SDK, and the simulator last; ResetConfig
    // waits because the login handles are read from m_Dev.
    core.SysDisconnectAll();
    for (int d = 0; d < 4; ++d)
        if (theApp.m_Dev[d].LoginHandle >= 0)
            OMBRA_Logout(theApp.m_Dev[d].LoginHandle);
    OMBRA_Cleanup();
    sim.Stop();
    theApp.ResetConfig();
}

} // namespace
