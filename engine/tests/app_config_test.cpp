// Loading the configuration into the application object.
#include "fakes.h"

#include "temp_db.h"

namespace {

TEST(AppConfig, LoadConfigSwitchesLocalSlotsOffAndCountsGroups) {
    TempDatabase database;
    ASSERT_TRUE(database.Ready());

    NvrDevRecord local;
    local.IsUsed = 1;
    local.IsLocal = 1;
    std::strcpy(local.DevIP, "10.0.0.9");
    NvrDevRecord net = local;
    net.IsLocal = 0;
    net.Camera.CameraIndex = 0;
    ASSERT_TRUE(g_NvrDatabase.SetNVRDeviceInfo(2, local));
    ASSERT_TRUE(g_NvrDatabase.SetNVRDeviceInfo(3, net));
    ASSERT_TRUE(g_NvrDatabase.SetNVRCameraInfo(3, 0, net.Camera));
    RecSchedInfo sched;
    sched.IsRecord = 1;
    sched.PostRecordTime = 42;
    ASSERT_TRUE(g_NvrDatabase.SetNVRRecSchedule(3, 0, sched));
    CPrwGroup empty;
    empty.Used = 1;
    empty.GroupID = 4;
    CPrwGroup withCamera = empty;
    withCamera.GroupID = 5;
    withCamera.Wnd[7] = 3;
    ASSERT_TRUE(g_NvrDatabase.SetNVRPrevGroup(4, empty));
    ASSERT_TRUE(g_NvrDatabase.SetNVRPrevGroup(5, withCamera));

    theApp.ResetConfig();
    theApp.LoadConfig();
    EXPECT_EQ(theApp.m_Dev[2].IsUsed, 0);
    EXPECT_EQ(theApp.m_Dev[3].IsUsed, 1);
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.RecSched.PostRecordTime, 42);
    EXPECT_EQ(theApp.m_GroupCount, 2);
    EXPECT_EQ(theApp.m_PrwGroup[4].HasCameras, 0);
    EXPECT_EQ(theApp.m_PrwGroup[5].HasCameras, 1);
    const DWORD kinds[5] = {6, 8, 9, 10, 12};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(theApp.m_Excpt[i].type, kinds[i]);
    EXPECT_EQ(theApp.m_sysEquip.ptzComPort, 255);

    theApp.ResetConfig();
}

}  // namespace
