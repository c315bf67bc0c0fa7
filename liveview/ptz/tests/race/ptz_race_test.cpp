// The PTZ panel keeps its run-time state (auto pan, cruise and track) in the camera's slot while
// other threads copy the slot (remote clients, the web pages) and the owner changes its settings:
// each side takes the slot's channel lock, so a build with ThreadSanitizer reports no race.
#include "liveview/ptz/ptz_core.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "tests/support/db_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class PtzRaceTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        theApp.ResetConfig();
        NvrDevSlot& s = theApp.m_Dev[0];
        s.IsUsed = 1;
        s.Camera.MainConnRow = 2;
        s.Camera.Param.PTZSerial.IsUsed = 1;
    }
    void TearDown() override {
        theApp.ResetConfig();
        DbFixture::TearDown();
    }
};

TEST_F(PtzRaceTest, PanelStateAndCopiesOfTheSlot) {
    std::atomic<bool> stop{false};
    std::thread others([&] {
        for (int i = 0; !stop; ++i) {
            const NvrDevRecord copy = ConfigOwner().Device(0);
            EXPECT_EQ(copy.Camera.MainConnRow, 2);
            PTZSerialCfg serial = copy.Camera.Param.PTZSerial;
            serial.bReverse = i & 1;
            EXPECT_EQ(ConfigOwner().SetPtzSerial(0, serial), ConfigStatus::Ok);
        }
    });
    const PtzCam cam = PtzCam::Of(0, 0);
    for (int i = 0; i < 200; ++i) {
        cam.SetAutoScanOn(i & 1);
        cam.SetCruiseRunning(1);
        cam.SetCruiseNo(i % 16);
        EXPECT_EQ(cam.CruiseNo(), i % 16);
        EXPECT_TRUE(cam.Ready());
        EXPECT_TRUE(cam.HasPtz());
        (void)cam.Reversed();
        EXPECT_EQ(cam.Param().PTZSerial.IsUsed, 1);
    }
    stop = true;
    others.join();
    EXPECT_EQ(ConfigOwner().Device(0).Camera.PtzState[4], 199 % 16);
}

} // namespace
