// The client against the station's real configuration server, in one process.
#include "tests/support/temp_db.h"
#include "engine/app_object.h"
#include "farconf/farconf_app.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "config/system/user_manager.h"

#include <gtest/gtest.h>

#include <cstring>

using tavo::test::TempDatabase;

namespace {

struct QuietHost : IRemoteCfgHost {
    void PostMainMessage(UINT, DWORD) override {}
    void PushChanConfig(int, LONG, const void*, DWORD) override {}
    void AddLog(const SysLogRecord&) override {}
};

int FreePort() {
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    closesocket(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(FarconfStation, DefaultsRoundTripAndCamerasOfTheMask) {
    TempDatabase db;
    ASSERT_TRUE(db.Ready());
    theApp.ResetConfig();
    CUserManager users;
    NvrUserRecord admin;
    admin.UserType = 0;
    std::strcpy(admin.cUserName, "admin");
    std::strcpy(admin.cPassword, "80613");
    admin.NVRRight[4][0] = 0xFFFFFFFFu;
    users.SetUserList({admin});
    for (int slot : {2, 40}) {
        theApp.m_Dev[slot].IsUsed = 1;
        std::strcpy(theApp.m_Dev[slot].DevIP, "10.0.0.9");
    }
    QuietHost host;
    CRemoteCfgServer server(&host);
    server.SetListenAddress("127.0.0.1");
    const int port = FreePort();
    ASSERT_TRUE(server.Start(port));

    CfgLoginInfo login;
    std::strcpy(login.szServerIP, "127.0.0.1");
    std::strcpy(login.szUserName, "admin");
    std::strcpy(login.szPassword, "80613");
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
    server.Stop();
    theApp.ResetConfig();
}
