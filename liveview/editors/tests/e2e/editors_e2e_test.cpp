// The editors against a simulated device through the real engine and device SDK: a motion area
// test reaches the device's detection grid, the canvas flashes while the device reports simulated
// motion and Cancel gives the device its stored areas back; OSD positions moved in the editor are
// pushed into the device's picture settings.
#include "tests/support/temp_db.h"
#include "tools/devsim/simulator.h"
#include "liveview/editors/area_editor.h"
#include "liveview/editors/osd_editor.h"
#include "engine/app_object.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/reelctl/fake.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>
#include <unistd.h>

using tavo::test::TempDatabase;

namespace {

using tavo::test::Pump;
using tavo::test::PumpUntil;

// Starts a simulator with two channels, logs the real engine in to it as device 0 and opens a host
// window. The tests then read the device's own settings back through the SDK instead of trusting
// the application's records.
class EditorsE2E : public ::testing::Test {
protected:
    devsim::SimConfig cfg;
    std::unique_ptr<devsim::Simulator> sim;
    CWnd host;
    // Stays -1 until the login succeeds, so TearDown does not log out a session that never
    // existed.
    LONG login = -1;

    void SetUp() override {
        const unsigned pid = unsigned(getpid());
        // The address is built from the process id so that test processes running side by side
        // rarely meet. Process 1234 gets 5 and 236 as its last two parts; the offsets keep these
        // from being 0 or 255.
        cfg.address = "127.32." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
        cfg.port = 0;
        cfg.channels = 2;
        sim = std::make_unique<devsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_SetConnectTime(2000, 1);
        reelctl_fake::Reset();
        theApp.ResetConfig();
        theApp.m_sys.m_Quitting = 0;
        NvrDevSlot& dev = theApp.m_Dev[0];
        dev.IsUsed = 1;
        std::strcpy(dev.DevIP, cfg.address.c_str());
        // Port 0 lets the system choose, so the real port is known only after Start.
        dev.ServPort = sim->Port();
        std::strcpy(dev.cUserName, "admin");
        std::strcpy(dev.cPassword, "12345");
        dev.Camera.CameraIndex = 0;
        std::strcpy(dev.Camera.CameraName, "Gate");
        ASSERT_GE(theApp.m_sys.SysLoginDevice(0, FALSE, FALSE), 0);
        // The engine stores the handle in the device slot during the login, so it is read from
        // there and not from the return value.
        login = dev.LoginHandle;
        ASSERT_GE(login, 0);
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 700, nullptr, nullptr));
    }
    void TearDown() override {
        host.DestroyWindow();
        // The alarm channel is stopped before the logout and the SDK cleanup, and the simulator
        // goes last so that the logout still has a device to talk to.
        theApp.m_sys.m_DevAlarmChan.Stop();
        if (login >= 0)
            OMBRA_Logout(login);
        OMBRA_Cleanup();
        sim->Stop();
        theApp.ResetConfig();
    }
    // The device's picture settings of the camera (892 bytes).
    std::vector<BYTE> Picture() {
        std::vector<BYTE> block(892, 0);
        uint32_t got = 0;
        // The block begins with its own size, low byte first: 0x037C is 892.
        block[0] = 0x7C, block[1] = 0x03;
        EXPECT_TRUE(OMBRA_GetDVRConfig(login, 200, 1, block.data(), 892, &got));
        return block;
    }
    // The device's motion grid cells that are set, as row * 22 + column.
    std::vector<int> GridCells() {
        const std::vector<BYTE> p = Picture();
        std::vector<int> cells;
        // The picture of 704 by 576 is split into squares of 32, which makes 22 columns and 18
        // rows with one byte per cell.
        for (int i = 0; i < 22 * 18; ++i)
            if (p[176 + i])
                cells.push_back(i);
        return cells;
    }
};

TEST_F(EditorsE2E, AMotionAreaTestReachesTheDeviceFlashesAndCancelPutsItBack) {
    CSysCore& core = theApp.m_sys;
    ASSERT_EQ(core.SysSetDevPicCfg(login, 1, nullptr), 1); // motion reports armed on the device
    MoveDetectCfg& stored = theApp.m_Dev[0].Camera.Param.MoveDetect;
    stored.Area[0] = {0, 0, 64, 64};
    ASSERT_EQ(core.SysSetChanConfig({0, 0, 1, &stored, sizeof stored}), 1);
    // Confirms the starting state. An area of 64 by 64 covers two columns and two rows: cells 0
    // and 1, then 22 and 23 one row below.
    ASSERT_EQ(GridCells(), (std::vector<int>{0, 1, 22, 23}));
    // The whole alarm path has to be running before the simulator reports motion: callback,
    // channel, then the device added to it.
    OMBRA_SetDVRMessCallBack(&CDevAlarmChan::MessageCallBack);
    core.m_DevAlarmChan.Start(&CSysCore::SysDevMsgCallBack, &CSysCore::SysDevExceptionCallBack);
    ASSERT_EQ(core.m_DevAlarmChan.AddDevice(0), 1);

    CDlgSetArea dlg;
    dlg.m_nDevice = 0;
    dlg.m_wndArea.m_nDevice = 0;
    dlg.m_wndArea.m_rcArea[0] = CRect(0, 0, 64, 64);
    ASSERT_TRUE(dlg.Create(IDD_SETAREA, &host));
    dlg.ShowWindow(SW_SHOW);
    // A second area in the bottom-right corner: columns 20 and 21 of rows 15 to 17.
    CWnd& canvas = dlg.m_wndArea;
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(640, 500));
    canvas.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(704, 576));
    canvas.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(704, 576));
    ASSERT_EQ(dlg.m_wndArea.m_rcArea[1], CRect(640, 480, 704, 576));
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    ASSERT_TRUE(dlg.m_bTesting);
    // Row 15 starts at 15 * 22 = 330, so its columns 20 and 21 are cells 350 and 351.
    EXPECT_EQ(GridCells(), (std::vector<int>{0, 1, 22, 23, 15 * 22 + 20, 15 * 22 + 21, 16 * 22 + 20,
                                             16 * 22 + 21, 17 * 22 + 20, 17 * 22 + 21}));
    EXPECT_FALSE(dlg.m_wndArea.m_bAlarmFlash);

    sim->SetAlarm(3, 0, true);
    sim->PulseAlarms();
    // The report travels over the network and arrives some time later, so the test keeps pumping
    // messages until the flag is set instead of checking it once.
    EXPECT_TRUE(PumpUntil([&] { return dlg.m_wndArea.m_bAlarmFlash.load(); })) << "simulated motion flashes";
    sim->SetAlarm(3, 0, false);

    dlg.SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(GridCells(), (std::vector<int>{0, 1, 22, 23})) << "the device has its stored areas again";
    dlg.DestroyWindow();
    EXPECT_EQ(stored.Area[1].Right, 0) << "the camera record never took the tested area";
}

TEST_F(EditorsE2E, OsdPositionsArePushedToTheDevice) {
    // OK saves the view as well as pushing it, so the test needs a database of its own.
    TempDatabase db;
    ASSERT_TRUE(db.Ready());
    CameraViewCfg& view = theApp.m_Dev[0].Camera.Param.CameraView;
    view.ShowChanName = 1;
    view.ShowOsd = 1;
    view.ShowNameTopLeftX = 0;
    view.ShowNameTopLeftY = 64;
    CDlgSetPosition dlg;
    dlg.m_nDevice = 0;
    ASSERT_TRUE(dlg.Create(IDD_SETPOSITION, &host));
    dlg.ShowWindow(SW_SHOW);
    CWnd& canvas = dlg.m_wndCanvas;
    // The press lands 4 right of and 6 below the name's corner at (0, 64). The move adds 320 and
    // 200, which puts the corner at (320, 264).
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 70));
    canvas.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(324, 270));
    // A second press, not a release, puts the name down at its new place.
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(324, 270));
    dlg.SendMessage(WM_COMMAND, IDOK);
    const std::vector<BYTE> p = Picture();
    // Positions are 16-bit numbers with the low byte first.
    EXPECT_EQ(p[48] | p[49] << 8, 320);
    EXPECT_EQ(p[50] | p[51] << 8, 264);
    EXPECT_EQ(p[880], 1);
    CameraViewCfg saved;
    ASSERT_NE(g_NvrDatabase.GetNVRCameraView(0, 0, saved), -1);
    EXPECT_EQ(saved.ShowNameTopLeftX, 320);
    dlg.DestroyWindow();
}

} // namespace
