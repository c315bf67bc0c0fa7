// End to end with the real player and engine: simulated cameras logged in and streaming, dropped on
// the panes of a panel; the panes show their pictures (a small pane on the sub stream, full size on
// the main stream), a snapshot decodes, and stopping everything leaves the engine's rows empty.
#include "tools/devsim/simulator.h"
#include "engine/app_object.h"
#include "platform/gui/picture.h"
#include "liveview/panes/prw_panel.h"
#include "liveview/panes/snapshot.h"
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

TEST(LiveE2E, SimulatedCamerasPlayInThePanes) {
    const unsigned pid = unsigned(getpid());
    devsim::SimConfig cfg;
    cfg.address = "127.31." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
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
        dev.IsLargeBufferModel = d == 0; // camera 0 may play its sub stream in small panes
        std::snprintf(dev.Camera.CameraName, sizeof dev.Camera.CameraName, "Gate %d", d);
        LiveApp().m_LiveRight[d] = 1;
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
    ASSERT_TRUE(host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr));
    {
        CDlgPrwPanel panel;
        ASSERT_TRUE(panel.CreatePanel(&host));
        panel.MoveWindow(0, 0, 760, 520);
        panel.ShowWindow(SW_SHOW);
        panel.SendMessage(WM_PANEL_LAYOUT, 0, 1);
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
        std::string path;
        ASSERT_TRUE(TakeCameraSnapshot(0, 0, (dir.string() + "/").c_str(), false, &path));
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

} // namespace
