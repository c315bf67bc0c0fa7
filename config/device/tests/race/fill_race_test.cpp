// The record page fills its list while another thread renames cameras and changes their schedules
// through the configuration owner: the page reads each slot as one copy taken under the slot's locks,
// so a build with ThreadSanitizer reports no race between them.
#include "config/device/rec_sched.h"

#include "engine/app_object.h"
#include "tests/support/box_app.h"
#include "tests/support/db_fixture.h"

#include "platform/gui/resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

extern "C" const gui::ResourceTable* TavoAppResources();

#if defined(__SANITIZE_THREAD__)
// The font library loads fonts on a thread of its own and is built without the sanitizer, which then
// reports the library's own accesses as races; what this test checks is the system's code.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libfontconfig.so.1\n"
           "race:libfontconfig.so.1\n";
}
#endif

namespace {

constexpr int kCameras = 4;

class FillRaceTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        static tavo::test::CBoxApp* app = new tavo::test::CBoxApp;
        (void)app;
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        theApp.ResetConfig();
        for (int slot = 0; slot < kCameras; ++slot) {
            NvrDevSlot& s = theApp.m_Dev[slot];
            s.IsUsed = 1;
            std::snprintf(s.DevIP, sizeof s.DevIP, "10.0.0.%d", slot + 1);
            std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", slot);
            s.Camera.Param.RecSched.IsRecord = 1;
        }
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    }
    void TearDown() override {
        owner.DestroyWindow();
        gui::UnregisterResources(nullptr);
        theApp.ResetConfig();
        DbFixture::TearDown();
    }

    CWnd owner;
};

TEST_F(FillRaceTest, TheRecordPageFillsWhileTheOwnerChangesTheCameras) {
    CDlgCfgRecord page;
    ASSERT_TRUE(page.Create(&owner));
    ASSERT_EQ(page.m_listRecord.GetItemCount(), kCameras);

    std::atomic<bool> stop{false};
    std::atomic<int> changes{0}, failures{0};
    std::thread writer([&] {
        CConfigOwner& o = ConfigOwner();
        for (int n = 0; !stop.load(); ++n) {
            const int slot = n % kCameras;
            char name[32];
            std::snprintf(name, sizeof name, "Cam %d/%d", slot, n);
            RecSchedInfo plan;
            plan.IsRecord = 1;
            plan.PreRecordTime = n % 30;
            if (o.SetCameraName(slot, name) != ConfigStatus::Ok ||
                o.SetRecSchedule(slot, plan) != ConfigStatus::Ok)
                failures.fetch_add(1);
            changes.fetch_add(1);
        }
    });
    // Fills go on until the writer has changed every camera during them.
    int fills = 0;
    const int before = changes.load();
    while (fills < 20 || changes.load() < before + kCameras) {
        page.RefreshList(-1);
        EXPECT_EQ(page.m_listRecord.GetItemCount(), kCameras);
        ++fills;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(failures.load(), 0);
    page.DestroyWindow();
}

} // namespace
