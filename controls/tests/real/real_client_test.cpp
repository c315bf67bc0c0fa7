// The controls against the station itself: the real Vidmesh client logged in to engine-run's remote
// access server on loopback (CONTROLS_SERVER=address:port, HOME_DRIVE=the folder mapped to C:).
#include "controls/shared/dispatch.h"
#include "controls/shared/markup.h"
#include "controls/shared/registry.h"

#include "media/parsimo/Parsimo.h"

#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace ctl {
namespace {

class RealClient : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("CONTROLS_SERVER");
        if (!server)
            GTEST_SKIP() << "CONTROLS_SERVER is not set";
        const std::string s = server;
        address = s.substr(0, s.find(':'));
        port = std::atoi(s.substr(s.find(':') + 1).c_str());
        drive = home.MapFolder('C', "capacity=8192 alloc=sparse");
        registry = home.Path() + "/controls.reg";
        std::filesystem::create_directories(home.Path() + "/config");
        for (const char* m : {"Livara", "Replayo", "Logsift"})
            ASSERT_TRUE(RegisterControlModule(registry, std::string(CONTROLS_BIN) + "/lib" + m + ".so"));
    }
    HostedControl Create(const char* progid) {
        HostSite site;
        site.configFolder = home.Path() + "/config";
        site.moduleFolder = CONTROLS_BIN;
        site.trustedOrigin = true;
        auto c = CreateControlByProgId(registry, progid, site); // no Vidmesh maker: the real client
        if (c)
            c->AttachWindow();
        return c;
    }
    static Variant Call(Control& c, const char* name, std::vector<Variant> args = {}) {
        Variant out;
        EXPECT_EQ(c.Invoke(c.IdOfName(name), args, out), InvokeResult::Ok) << name;
        return out;
    }
    int Login(Control& c, const char* password = "80613") {
        return Call(c, "Login",
                    {Variant::Text(address), Variant::Int(port), Variant::Text("admin"),
                     Variant::Text(password)})
            .i;
    }
    std::vector<Variant> Span(int host) {
        return {Variant::Int(host),
                Variant::Text("2000-01-01 00:00:00"),
                Variant::Text("2037-01-01 00:00:00"),
                Variant::Bool(false),
                Variant::Bool(false),
                Variant::Text("")};
    }

    win32::testing::TempProgramFolder home;
    std::string address, drive, registry;
    int port = 0;
};

TEST_F(RealClient, LoginAndChannelNames) {
    auto live = Create("LIVARA.LivaraCtrl.1");
    ASSERT_TRUE(live);
    EXPECT_EQ(Login(*live, "wrong"), -1);
    EXPECT_EQ(Call(*live, "GetError").i, 1); // user name or password refused
    ASSERT_GE(Login(*live), 0);
    MarkupDocument info;
    info.Load(Call(*live, "GetServerInfo").s.c_str());
    ASSERT_TRUE(info.FindChildElement("ChannelNumber"));
    EXPECT_EQ(info.ChildElementText(), "32"); // the station's channel slots
    ASSERT_TRUE(info.FindChildElement("DVRType"));
    EXPECT_EQ(info.ChildElementText(), "253");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(i)}).s, "Demo " + std::to_string(i + 1));
    EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(4)}).s, "Camera 05"); // an unused slot has no name
    EXPECT_EQ(Call(*live, "GetChannelName", {Variant::Int(32)}).s, "");
    EXPECT_TRUE(Call(*live, "StartRealPlay", {Variant::Int(2), Variant::Int(0)}).i);
    EXPECT_TRUE(Call(*live, "StopRealPlay", {Variant::Int(2)}).i);
    EXPECT_TRUE(Call(*live, "Logout").i);

    auto replay = Create("REPLAYO.ReplayoCtrl.1");
    ASSERT_GE(Login(*replay), 0);
    EXPECT_EQ(Call(*replay, "GetChannelName", {Variant::Int(3)}).s, "Demo 4");
    EXPECT_TRUE(Call(*replay, "Logout").i);
}

TEST_F(RealClient, RecordSearchAndDownloadReadByParsimo) {
    auto replay = Create("REPLAYO.ReplayoCtrl.1");
    ASSERT_GE(Login(*replay), 0);
    ASSERT_TRUE(Call(*replay, "GetRegeditInfo").i);
    // The station lists a segment once its recording has been written for a while: ask until it does.
    std::string files;
    for (int i = 0; i < 250 && (files = Call(*replay, "SearchRecordFile", Span(0)).s) == "null"; ++i)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_NE(files, "");
    ASSERT_NE(files, "null");
    EXPECT_GT(Call(*replay, "GetRecordFileAmount").i, 0);
    MarkupDocument doc;
    doc.Load(files.c_str());
    ASSERT_TRUE(doc.FindElement("SearchRemoteRecordFile") && doc.EnterElement() && doc.FindElement("File") &&
                doc.EnterElement() && doc.FindElement("Index") && doc.FindElement("FileType") &&
                doc.FindElement("FileName"));
    const std::string name = doc.ElementText();
    ASSERT_TRUE(Call(*replay, "DownloadByFile", {Variant::Text(name)}).i);
    for (int i = 0; i < 600 && Call(*replay, "GetDownloadPos").i < 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Call(*replay, "GetDownloadPos").i, 100);
    std::string downloaded;
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive + "/OCXDownloadFiles"))
        if (e.is_regular_file())
            downloaded = e.path();
    ASSERT_FALSE(downloaded.empty());
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    StreamFileInfo fileInfo{};
    ASSERT_EQ(PARSIMO_AnalyzeFile(h, downloaded.c_str(), &fileInfo), PARSIVA_OK);
    StreamPacket packet{};
    int frames = 0;
    while (PARSIMO_GetPacket(h, &packet) == PARSIVA_OK)
        frames += packet.type == PACKET_TYPE_I_FRAME || packet.type == PACKET_TYPE_P_FRAME;
    PARSIMO_DestroyHandle(h);
    EXPECT_GT(frames, 0);
}

TEST_F(RealClient, LogSearch) {
    auto logs = Create("LOGSIFT.LogsiftCtrl.1");
    ASSERT_GE(Login(*logs), 0);
    // The station writes its log rows in batches (of 100, or every 10 minutes), so a fresh station may
    // have none yet: the search must go through either way, and "none" is -1 with no error.
    const int result =
        Call(*logs, "SearchRemoteLogInfo",
             {Variant::Int(0), Variant::Int(255), Variant::Int(255), Variant::Text("2000-01-01 00:00:00"),
              Variant::Text("2037-01-01 00:00:00"), Variant::Bool(false)})
            .i;
    EXPECT_TRUE(result == 0 || result == -1) << result;
    EXPECT_EQ(Call(*logs, "GetError").i, 0);
}

} // namespace
} // namespace ctl
