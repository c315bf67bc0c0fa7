// The client against the station's real configuration server, in one process.
#include "station_fixture.h"

#include <gtest/gtest.h>

TEST(FarconfStation, DefaultsRoundTripAndCamerasOfTheMask) {
    StationFixture station([] {
        for (int slot : {2, 40}) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::strcpy(theApp.m_Dev[slot].DevIP, "10.0.0.9");
        }
    });
    ASSERT_TRUE(station.Ready());
    const int port = station.Port();
    const CfgLoginInfo& login = station.Login();
    CFarconfApp app;
    app.BeginSession(login);
    ASSERT_TRUE(app.OpenSession(port));
    ASSERT_TRUE(app.LoadAllCameras());
    EXPECT_EQ(app.m_camCfg[40].Channel, 40u); // found through bit 8 of the high mask word
    EXPECT_EQ(app.m_camCfg[2].Channel, 2u);
    EXPECT_EQ(app.m_camCfg[3].Channel, 0u);

    // Default sub-records sent and read back are byte-identical.
    CfgCamMotion motion;
    CfgCamVideoLoss loss;
    CfgCamTamper tamper;
    CfgCamRecord record;
    CfgCamCompress compress;
    ASSERT_EQ(app.SetCamMotionCfg(40, &motion), 1);
    ASSERT_EQ(app.SetCamVideoLossCfg(40, &loss), 1);
    ASSERT_EQ(app.SetCamTamperCfg(40, &tamper), 1);
    ASSERT_EQ(app.SetCamRecordCfg(40, &record), 1);
    ASSERT_EQ(app.SetCamCompressCfg(40, &compress), 1);
    ASSERT_TRUE(app.GetCameraCfg(40));
    const CfgCameraRecord& got = app.m_camCfg[40];
    EXPECT_EQ(std::memcmp(&got.Motion, &motion, sizeof motion), 0);
    EXPECT_EQ(std::memcmp(&got.VideoLoss, &loss, sizeof loss), 0);
    EXPECT_EQ(std::memcmp(&got.Tamper, &tamper, sizeof tamper), 0);
    EXPECT_EQ(std::memcmp(&got.Record, &record, sizeof record), 0);
    EXPECT_EQ(std::memcmp(&got.Compress, &compress, sizeof compress), 0);
    CfgMailRecord mail;
    std::strcpy(mail.SMTPAdr, "smtp.example");
    ASSERT_TRUE(app.SetMailCfg(&mail));
    ASSERT_TRUE(app.GetMailCfg());
    EXPECT_EQ(std::memcmp(&app.m_mailCfg, &mail, sizeof mail), 0);
    app.CloseSession();
}
