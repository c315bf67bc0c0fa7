// What the TV monitors show: golden renders of the split modes, and a device simulator's camera
// decoded through the engine's live feed into its cell.
#include "tv_fixture.h"

#include "tests/support/pump.h"
#include "tools/devsim/simulator.h"
#include "platform/gui/picture.h"
#include "sdk/ombra/ombra_sdk.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Where the renders of a run go, to be looked at: the test's temporary folder.
std::string RenderPath(const std::string& name) {
    return ::testing::TempDir() + name + ".png";
}

using tavo::test::WaitFor;

} // namespace

// Every split mode in PAL and NTSC: cell 0 shows a local camera's capture picture, the other
// regions their colours. TVWALL_UPDATE_GOLDEN=1 writes the golden files instead of comparing.
TEST_F(TVOutput, GoldenRendersOfTheSplitModes) {
    MakeLocal(30, 1);
    const bool update = std::getenv("TVWALL_UPDATE_GOLDEN") != nullptr;
    for (LONG standard : {0, 1}) {
        for (LONG mode = 0; mode < 7; ++mode) {
            const std::string name = std::string(standard ? "ntsc" : "pal") + "_mode" + std::to_string(mode);
            SCOPED_TRACE(name);
            TVWALL_LAYOUT l = Layout(1, {mode}, {1}, {standard});
            l.nCamera[0][0] = 30;
            ApplyStored(l);
            const gui::Picture picture = vantsdk::RenderDisplay(0);
            ASSERT_EQ(picture.height, standard ? 480 : 576);
            ASSERT_TRUE(vantsdk::SaveDisplayPng(0, RenderPath("tvwall_" + name).c_str()));
            const std::string golden = std::string(TVWALL_GOLDEN) + "/" + name + ".png";
            if (update) {
                ASSERT_TRUE(gui::SavePicture(picture, golden.c_str(), gui::PictureFormat::Png));
                continue;
            }
            gui::Picture expected;
            ASSERT_TRUE(gui::LoadPicture(golden.c_str(), &expected));
            ASSERT_EQ(expected.width, picture.width);
            ASSERT_EQ(expected.height, picture.height);
            EXPECT_TRUE(expected.pixels == picture.pixels);
        }
    }
}

// A camera of the device simulator: its main stream reaches the decode channel of its cell through
// the engine's feed, and the card shows decoded pictures in that cell's region only.
TEST_F(TVOutput, SimulatorCameraIsDecodedIntoItsCell) {
    const unsigned pid = unsigned(getpid());
    devsim::SimConfig config;
    config.address = "127.34." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
    config.port = 0;
    config.channels = 1;
    config.frameRate = 10;
    devsim::Simulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_SetConnectTime(2000, 1);
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(config.address.c_str(), sim.Port(), "admin", "12345", &info);
    ASSERT_GE(login, 0);

    CSysCore& core = theApp.m_sys;
    core.m_Quitting = 0;
    StreamAnalyserApi none;
    none.CreateStreamEx = nullptr;
    core.SysSetStreamAnalyser(none);
    const LONG slot = 5;
    theApp.m_Dev[slot].LoginHandle = login;
    theApp.m_Dev[slot].StartCamera = info.firstChannel;
    theApp.m_Dev[slot].Camera.CameraIndex = 0;

    TVWALL_LAYOUT l = Layout(1, {1}, {1}, {0});
    l.nCamera[0][2] = slot;
    ApplyStored(l);
    ASSERT_EQ(vantsdk::DisplayRegions(0)[2].source.channel, 7);
    const LONG row = core.SysConnectMainStream(slot, 0);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(WaitFor([] { return vantsdk::Decoder(7).framesDecoded >= 5; }));
    core.SysDisconnectStream(row);
    OMBRA_Logout(login);
    OMBRA_Cleanup();
    sim.Stop();

    EXPECT_EQ(vantsdk::Decoder(7).header.size(), 40u);
    const gui::Picture picture = vantsdk::RenderDisplay(0);
    ASSERT_EQ(picture.width, 704);
    const auto regions = vantsdk::DisplayRegions(0);
    auto differs = [&](int n) {
        const REGION_PARAM& r = regions[n].rect;
        const uint32_t fill =
            0xFF000000u | (r.color & 0xFF) << 16 | (r.color & 0xFF00) | (r.color >> 16 & 0xFF);
        int other = 0;
        for (UINT y = r.top; y < r.top + r.height; y += 8)
            for (UINT x = r.left; x < r.left + r.width; x += 8)
                other += picture.Row(int(y))[x] != fill;
        return other;
    };
    EXPECT_GT(differs(2), 100);
    EXPECT_EQ(differs(0), 0);
    EXPECT_EQ(differs(1), 0);
    EXPECT_EQ(differs(3), 0);
    ASSERT_TRUE(vantsdk::SaveDisplayPng(0, RenderPath("tvwall_simulator_cell2").c_str()));
    HWND monitor = vantsdk::MonitorWindow(0, 0, 0);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(gui::SaveWindowPng(monitor, RenderPath("tvwall_simulator_monitor").c_str()));
    DestroyWindow(monitor);
}
