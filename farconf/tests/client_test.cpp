#include "fake_peer.h"

#include "farconf/farconf_app.h"
#include "farconf/pulick_fun.h"

#include <gtest/gtest.h>

#include <cstring>

using netproto::GetBE32;
using netproto::PutBE32;

namespace {

std::vector<BYTE> Reply(DWORD result, std::size_t size, BYTE fill = 0) {
    return CfgReply(result, size, fill);
}

} // namespace

TEST(PulickFun, RepliesOfEveryShape) {
    FakeCfgPeer peer;
    CPulickFun client("127.0.0.1", peer.Port(), "admin", "pw");
    ASSERT_TRUE(client.Init());
    std::vector<BYTE> good = Reply(1, 740);
    PutBE32(good.data() + 16 + 96, 45); // urgentRecTime
    struct {
        const char* what;
        std::vector<BYTE> reply;
        int result;
        DWORD urgent; // of the record afterwards
    } cases[] = {
        {"full", good, 1, 45},
        {"error header alone", Reply(5, 16), 5, 0},
        {"success cut short", Reply(1, 400, 1), 0, 7}, // record left as it was
        {"success too long",
         [&] {
             auto r = good;
             r.resize(900, 0xEE);
             PutBE32(r.data(), 900);
             return r;
         }(),
         1, 45},
        {"result 0", Reply(0, 740), 0, 7},
        {"unknown code", Reply(9, 740), 9, 0},
        {"less than a header", std::vector<BYTE>(10, 0), 0, 7},
    };
    for (const auto& c : cases) {
        peer.Answer(c.reply);
        CfgDeviceRecord device;
        device.urgentRecTime = 7;
        EXPECT_EQ(client.GetDevice(&device), c.result) << c.what;
        EXPECT_EQ(device.urgentRecTime, c.urgent) << c.what;
    }
    // The request of a get without an index: 60 bytes, length 56, the command, index 0.
    const auto request = peer.LastRequest();
    ASSERT_EQ(request.size(), 60u);
    EXPECT_EQ(GetBE32(request.data()), 56u);
    EXPECT_EQ(GetBE32(request.data() + 8), static_cast<DWORD>(CFG_GET_DEVICE));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data() + 12)), "admin");
    EXPECT_EQ(GetBE32(request.data() + 56), 0u);
    // The PTZ sub-record reaches the wire byte for byte.
    peer.Answer(Reply(1, 16));
    CfgCamPTZ ptz;
    BYTE raw[16] = {1, 0, 5, 3, 1, 0, 0, 0, 9, 2, 3, 1, 0, 0, 0, 0};
    std::memcpy(&ptz, raw, 16);
    EXPECT_EQ(client.SetCamPTZ(7, &ptz), 1);
    const auto set = peer.LastRequest();
    ASSERT_EQ(set.size(), 76u);
    EXPECT_EQ(GetBE32(set.data() + 56), 7u);
    EXPECT_EQ(std::vector<BYTE>(set.begin() + 60, set.end()), std::vector<BYTE>(raw, raw + 16));
}

TEST(PulickFun, NotReadyBadArgumentsAndTimeOuts) {
    FakeCfgPeer peer;
    CPulickFun client("127.0.0.1", peer.Port(), "admin", "pw");
    CfgCameraRecord camera;
    CfgDeviceRecord device;
    CfgMailRecord mail;
    EXPECT_EQ(client.GetCamera(0, &camera), -1);
    EXPECT_EQ(client.GetDevice(&device), 0);
    EXPECT_EQ(client.SetMail(&mail), -1);
    ASSERT_TRUE(client.Init());
    EXPECT_EQ(client.GetCamera(-1, &camera), -1);
    EXPECT_EQ(client.SetMail(nullptr), -1);
    EXPECT_EQ(peer.Requests(), 0); // nothing was sent
    // A server that takes the request and never answers: the exchange fails after the time-out.
    client.Link()->SetTimeouts(2000, 300);
    peer.Answer({}, true);
    EXPECT_EQ(client.GetDevice(&device), 0);
    EXPECT_TRUE(client.Fini());
    EXPECT_EQ(client.SetMail(&mail), -1);
    EXPECT_FALSE(client.Fini());
    // Nobody listening.
    CPulickFun nowhere("127.0.0.1", 1, "admin", "pw");
    ASSERT_TRUE(nowhere.Init());
    EXPECT_EQ(nowhere.GetDevice(&device), 0);
}

TEST(FarconfApp, CameraChannelsAndTheEntryPoint) {
    FakeCfgPeer peer;
    CfgLoginInfo login;
    std::strcpy(login.szServerIP, "127.0.0.1");
    std::strcpy(login.szUserName, "admin");
    std::strcpy(login.szPassword, "pw");
    CFarconfApp app;
    app.BeginSession(login);
    ASSERT_TRUE(app.OpenSession(peer.Port()));
    // Every camera set names the camera by its number, also for a camera never fetched (whose
    // cached channel word is 0).
    peer.Answer(Reply(1, 16));
    CfgCamBase base;
    EXPECT_EQ(app.SetCamBaseCfg(5, &base), 1);
    EXPECT_EQ(GetBE32(peer.LastRequest().data() + 56), 5u);
    CfgCamRecord record;
    EXPECT_EQ(app.SetCamRecordCfg(5, &record), 1);
    EXPECT_EQ(GetBE32(peer.LastRequest().data() + 56), 5u);
    EXPECT_FALSE(app.GetCameraCfg(-1));
    // A device record without cameras: loaded without any camera request, and what the cache held
    // of a camera outside the mask is gone.
    app.m_camCfg[7].Base.IsUsed = 1;
    const int before = peer.Requests();
    peer.Answer(Reply(1, 740));
    EXPECT_TRUE(app.LoadAllCameras());
    EXPECT_EQ(peer.Requests(), before + 1);
    EXPECT_EQ(app.m_camCfg[7].Base.IsUsed, 0);
    app.CloseSession();
    EXPECT_EQ(app.GetDeviceCfg(nullptr), 0);

    // The entry point without its window: no record, nothing; the administrator flag; an empty
    // cache each time.
    SetFarconfWindow(nullptr);
    EXPECT_FALSE(Farconf_Show(nullptr));
    theFarconfApp.m_mailCfg.SMTPPort = 99;
    struct {
        const char* name;
        LONG notAdmin;
    } names[] = {{"admin", 0}, {"Admin", 1}, {"admin ", 1}, {"admins", 1}, {"", 1}};
    for (const auto& n : names) {
        CfgLoginInfo info;
        std::strcpy(info.szUserName, n.name);
        info.dwPort = 1234; // has no effect
        EXPECT_TRUE(Farconf_Show(&info));
        EXPECT_EQ(theFarconfApp.m_bNotAdmin, n.notAdmin) << n.name;
        EXPECT_EQ(theFarconfApp.m_mailCfg.SMTPPort, 0u);
        EXPECT_EQ(theFarconfApp.m_byStartChan, 1);
    }
    EXPECT_STREQ(PtzProtocolName(87), "NVD1600PS");
    EXPECT_EQ(PtzProtocolName(88), nullptr);
    std::string text = "  a%b ";
    EXPECT_FALSE(CheckTextChars(text));
    EXPECT_EQ(text, "a%b");
}
