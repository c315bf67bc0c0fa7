// The live previews of a session against a device simulator: the picture of a camera's channel is
// played into a window and the draw function is called per frame; stops are complete.
#include "farconf/preview_mgr.h"
#include "tests/support/pump.h"
#include "tools/devsim/simulator.h"
#include "sdk/ombra/ombra_sdk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

using farconf::CCfgPreviewMgr;

namespace {

std::atomic<int> g_drawn{0};
std::atomic<long> g_lastUser{0};

void CountDraw(LONG, HDC dc, DWORD_PTR user) {
    if (dc)
        ++g_drawn;
    g_lastUser = static_cast<long>(user);
}

struct Simulated {
    Simulated() {
        const unsigned pid = unsigned(getpid());
        devsim::SimConfig config;
        config.address =
            "127.37." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
        config.port = 0;
        config.channels = 6;
        config.frameRate = 10;
        sim = std::make_unique<devsim::Simulator>(config);
        std::string error;
        if (!sim->Start(&error) || !OMBRA_Init())
            return;
        OMBRA_SetConnectTime(2000, 1);
        OMBRA_DEVICE_INFO info{};
        login = OMBRA_Login(config.address.c_str(), sim->Port(), "admin", "12345", &info);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "PreviewTarget";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "PreviewTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 352, 288, nullptr,
                                nullptr, nullptr, nullptr);
    }
    ~Simulated() {
        if (window)
            DestroyWindow(window);
        if (login >= 0)
            OMBRA_Logout(login);
        OMBRA_Cleanup();
        sim->Stop();
    }
    std::unique_ptr<devsim::Simulator> sim;
    int32_t login = -1;
    HWND window = nullptr;
};

} // namespace

// Refusals that start nothing: no login, a negative camera, no window; stops and monitor moves of
// a camera that is not previewing.
TEST(CfgPreview, RefusesWithoutLoginCameraOrWindow) {
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_FALSE(CCfgPreviewMgr(-1, 1).StartPreview(0, window, nullptr, 0));
    CCfgPreviewMgr manager(0, 1);
    EXPECT_FALSE(manager.StartPreview(-1, window, nullptr, 0));
    EXPECT_FALSE(manager.StartPreview(0, nullptr, nullptr, 0));
    EXPECT_FALSE(manager.StopPreview(3));
    EXPECT_FALSE(manager.StopPreview(-1));
    EXPECT_FALSE(manager.SetPreviewMonitor(3, 1));
    // A login handle the SDK does not know: its failure is not a preview.
    EXPECT_FALSE(manager.StartPreview(0, window, nullptr, 0));
    EXPECT_FALSE(manager.IsPreviewing(0));
}

// Camera 5 plays the device's sixth channel into the window with the draw function called on the
// frames shown; a second start of the camera replaces the first; a stop ends the stream at the
// device; the manager's end stops what still runs.
TEST(CfgPreview, PlaysTheCameraAndStopsCompletely) {
    Simulated s;
    ASSERT_GE(s.login, 0);
    ASSERT_NE(s.window, nullptr);
    auto manager = std::make_unique<CCfgPreviewMgr>(s.login, 1);
    ASSERT_TRUE(manager->StartPreview(5, s.window, &CountDraw, 77));
    EXPECT_TRUE(tavo::test::WaitFor([&] { return manager->FramesShown(5) >= 3 && g_drawn >= 3; }));
    EXPECT_EQ(g_lastUser.load(), 77);
    EXPECT_EQ(s.sim->LiveClients(), 1);
    EXPECT_FALSE(manager->SetPreviewMonitor(5, -1));
    EXPECT_TRUE(manager->SetPreviewMonitor(5, 1));

    ASSERT_TRUE(manager->StartPreview(5, s.window, &CountDraw, 78));
    EXPECT_TRUE(
        tavo::test::WaitFor([&] { return s.sim->LiveClients() == 1 && manager->FramesShown(5) >= 1; }));
    EXPECT_TRUE(tavo::test::WaitFor([&] { return g_lastUser.load() == 78; }));

    ASSERT_TRUE(manager->StopPreview(5));
    const int drawn = g_drawn;
    EXPECT_FALSE(manager->IsPreviewing(5));
    EXPECT_FALSE(manager->StopPreview(5));
    EXPECT_TRUE(tavo::test::WaitFor([&] { return s.sim->LiveClients() == 0; }));
    EXPECT_EQ(g_drawn.load(), drawn); // nothing drawn once the stop returned

    ASSERT_TRUE(manager->StartPreview(0, s.window, &CountDraw, 1));
    ASSERT_TRUE(manager->StartPreview(1, s.window, nullptr, 0));
    EXPECT_TRUE(tavo::test::WaitFor([&] { return s.sim->LiveClients() == 2; }));
    manager.reset();
    EXPECT_TRUE(tavo::test::WaitFor([&] { return s.sim->LiveClients() == 0; }));
}
