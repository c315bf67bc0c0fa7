// End to end with the real player and engine: simulated cameras logged in and streaming, dropped on
// the panes of a panel; the panes show their pictures (a small pane on the sub stream, full size on
// the main stream), a snapshot decodes, and stopping everything leaves the engine's rows empty. A
// pane given a camera that comes up later, or that drops and comes back, shows it once its stream
// flows, through the engine's notice to the UI thread.
#include "tools/devsim/simulator.h"
#include "engine/app_object.h"
#include "engine/gui_sink.h"
#include "platform/gui/picture.h"
#include "liveview/panes/prw_panel.h"
#include "sdk/ombra/ombra_sdk.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

using tavo::test::Pump;
using tavo::test::PumpUntil;

bool HasPicture(CDlgPrwPane& pane) {
    LONG w = 0, h = 0;
    return pane.Player() && pane.Player()->GetPort() >= 0 &&
           Reelix_GetPictureSize(pane.Player()->GetPort(), &w, &h);
}

// A simulator of `channels` cameras at 25 fps on an address of its own in 127.<net>.x.y.
devsim::SimConfig SimAt(int net, int channels) {
    const unsigned pid = unsigned(getpid());
    devsim::SimConfig cfg;
    cfg.address = "127." + std::to_string(net) + "." + std::to_string(pid / 250 % 250 + 1) + "." +
                  std::to_string(pid % 250 + 2);
    cfg.port = 0;
    cfg.channels = channels;
    cfg.frameRate = 25;
    return cfg;
}

// Device slot `slot` as the simulator's camera `index`, named `name`, watchable.
NvrDevSlot& UseCamera(int slot, const devsim::Simulator& sim, const devsim::SimConfig& cfg, int index,
                      const char* name) {
    NvrDevSlot& dev = theApp.m_Dev[slot];
    dev.IsUsed = 1;
    std::strcpy(dev.DevIP, cfg.address.c_str());
    dev.ServPort = sim.Port();
    std::strcpy(dev.cUserName, "admin");
    std::strcpy(dev.cPassword, "12345");
    dev.Camera.CameraIndex = index;
    std::snprintf(dev.Camera.CameraName, sizeof dev.Camera.CameraName, "%s", name);
    LiveApp().m_LiveRight[slot] = 1;
    return dev;
}

// A window of 760 x 520 holding `panel` in its four-pane layout.
::testing::AssertionResult ShowPanel(CWnd& host, CDlgPrwPanel& panel) {
    if (!host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr) ||
        !panel.CreatePanel(&host))
        return ::testing::AssertionFailure() << "no panel";
    panel.MoveWindow(0, 0, 760, 520);
    panel.ShowWindow(SW_SHOW);
    panel.SendMessage(WM_PANEL_LAYOUT, 0, 1);
    return ::testing::AssertionSuccess();
}

TEST(LiveE2E, SimulatedCamerasPlayInThePanes) {
    const unsigned pid = unsigned(getpid());
    const devsim::SimConfig cfg = SimAt(31, 4);
    devsim::Simulator sim(cfg);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_SetConnectTime(2000, 1);

    theApp.ResetConfig();
    CSysCore& core = theApp.m_sys;
    core.m_Quitting = 0;
    for (int d = 0; d < 4; ++d) {
        const std::string name = "Gate " + std::to_string(d);
        NvrDevSlot& dev = UseCamera(d, sim, cfg, d, name.c_str());
        dev.IsLargeBufferModel = d == 0; // camera 0 may play its sub stream in small panes
        ASSERT_GE(core.SysLoginDevice(d, FALSE, FALSE), 0) << d;
        ASSERT_GE(core.SysConnectCamera(d), 0) << d;
    }
    BYTE head[64];
    LONG length = 0;
    for (int d = 0; d < 4; ++d) {
        const LONG row = theApp.m_Dev[d].Camera.MainConnRow;
        ASSERT_TRUE(
            PumpUntil([&] { return core.SysGetStreamHead(row, 0, head, &length) == 0 && length == 40; }));
    }
    const LONG row0 = theApp.m_Dev[0].Camera.MainConnRow;
    ASSERT_TRUE(
        PumpUntil([&] { return core.SysGetStreamHead(row0, 1, head, &length) == 0 && length == 40; }));

    CWnd host;
    {
        CDlgPrwPanel panel;
        ASSERT_TRUE(ShowPanel(host, panel));
        for (int d = 0; d < 4; ++d)
            panel.SendMessage(WM_PANEL_CAMERA, static_cast<WPARAM>(d), MakeCameraItem(ITEM_CAMERA, 0, d, 0));
        for (int d = 0; d < 4; ++d) {
            ASSERT_EQ(panel.Pane(d).m_nDevice, d);
            EXPECT_TRUE(PumpUntil([&] { return HasPicture(panel.Pane(d)); })) << "pane " << d;
        }
        EXPECT_EQ(panel.Pane(0).m_bSubStream, 1) << "a 376 x 256 pane of a camera with a sub stream";
        EXPECT_EQ(panel.Pane(1).m_bSubStream, 0);

        // Full size: the pane grows past 400 x 300 and plays the main stream.
        panel.SendMessage(WM_PANEL_FULLSIZE, 0, 0);
        EXPECT_EQ(panel.Pane(0).m_bSubStream, 0);
        EXPECT_TRUE(PumpUntil([&] { return HasPicture(panel.Pane(0)); }));

        const auto dir = std::filesystem::temp_directory_path() / ("live_e2e_" + std::to_string(pid));
        std::filesystem::create_directories(dir);
        // The snapshot as the main frame takes it: through the engine, from the pane on the camera's row.
        const std::string path = (dir / "snap.jpg").string();
        ASSERT_NE(core.SysCapturePicture(theApp.m_Dev[0].Camera.MainConnRow, path.c_str(), FALSE), 0);
        gui::Picture picture;
        EXPECT_TRUE(gui::LoadPicture(path.c_str(), &picture));
        EXPECT_GT(picture.width, 0);
        std::filesystem::remove_all(dir);

        panel.StopAllPreview();
        for (int d = 0; d < 4; ++d) {
            const StreamConn& conn = core.m_Conn[theApp.m_Dev[d].Camera.MainConnRow];
            for (IStreamSink* sink : conn.ports)
                EXPECT_EQ(sink, nullptr) << "camera " << d;
        }
    }
    core.SysDisconnectAll();
    for (int d = 0; d < 4; ++d)
        if (theApp.m_Dev[d].LoginHandle >= 0)
            OMBRA_Logout(theApp.m_Dev[d].LoginHandle);
    OMBRA_Cleanup();
    sim.Stop();
    theApp.ResetConfig();
}

// The main window as the engine's notices reach it: the camera-stream notice goes to the panes.
class NoticeWnd : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CAMERA_STREAM) {
            PanesOnCameraStream(static_cast<LONG>(wParam), lParam != 0);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(LiveE2E, APaneShowsItsCameraWhenItComesUpLateAndAfterADrop) {
    const devsim::SimConfig cfg = SimAt(32, 1);
    devsim::Simulator sim(cfg);
    std::string error;
    // Started once for its port, then down: the camera is not there when the station starts.
    ASSERT_TRUE(sim.Start(&error)) << error;
    sim.Stop();
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_SetConnectTime(2000, 1);
    OMBRA_SetReconnect(200, 1);

    theApp.ResetConfig();
    CSysCore& core = theApp.m_sys;
    core.m_Quitting = 0;
    UseCamera(0, sim, cfg, 0, "Gate");

    NoticeWnd notices;
    ASSERT_TRUE(notices.CreateEx(0, nullptr, "notices", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    GuiMainWndSink sink(notices.m_hWnd);
    core.m_MainWndMsgQueue.SetSink(&sink);
    ASSERT_TRUE(core.m_MainWndMsgQueue.Start());
    CWnd host;
    {
        CDlgPrwPanel panel;
        ASSERT_TRUE(ShowPanel(host, panel));
        CDlgPrwPane& pane = panel.Pane(2);
        EXPECT_EQ(pane.StartPreview(0, 0), 0) << "no stream yet";
        EXPECT_FALSE(pane.IsShowing());
        EXPECT_EQ(pane.HeldDevice(), 0);

        // The reconnect pass finds the device once it listens; its stream's notice starts the pane.
        ASSERT_EQ(core.SysStartDeviceThreads(200, 100), 0);
        ASSERT_TRUE(sim.Start(&error)) << error;
        EXPECT_TRUE(PumpUntil([&] { return pane.IsShowing() && HasPicture(pane); }));
        EXPECT_EQ(pane.m_nDevice, 0);

        // The camera drops: the pane lets the stream go and waits, its title kept; back, it plays.
        sim.Stop();
        EXPECT_TRUE(PumpUntil([&] { return !pane.IsShowing(); }));
        EXPECT_EQ(pane.HeldDevice(), 0);
        EXPECT_STREQ(pane.m_strTitle.GetString(), "Gate");
        ASSERT_TRUE(sim.Start(&error)) << error;
        EXPECT_TRUE(PumpUntil([&] { return pane.IsShowing() && HasPicture(pane); }));

        // Stopped by the operator, the pane holds nothing: the next notice leaves it empty.
        pane.StopPreview(pane.m_nDevice, pane.m_nChannel);
        EXPECT_EQ(pane.HeldDevice(), -1);
        PanesOnCameraStream(0, TRUE);
        EXPECT_FALSE(pane.IsShowing());
        core.SysStopDeviceThreads();
    }
    core.m_MainWndMsgQueue.Stop();
    core.m_MainWndMsgQueue.SetSink(nullptr);
    notices.DestroyWindow();
    core.SysDisconnectAll();
    OMBRA_Cleanup();
    sim.Stop();
    theApp.ResetConfig();
}

} // namespace
