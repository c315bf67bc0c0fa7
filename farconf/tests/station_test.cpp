// The client against the station's real configuration server, in one process.
#include "station_fixture.h"

#include "engine/config_owner.h"
#include "farconf/kit/msgboxex.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/netpage.h"
#include "farconf/pages/syspage.h"
#include "farconf/pages/userpage.h"
#include "farconf/pulick_fun.h"
#include "tests/support/script_wnd.h"
#include "tests/support/scroll_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The window's pages against the station in one language: the messages they show are recorded in
// `shown`.
struct PageSession {
    static inline std::vector<std::string> shown;
    HINSTANCE before = AfxGetResourceHandle();
    CFarconfApp app;
    CScriptWnd parent;
    bool opened = false;

    PageSession(const StationFixture& station, bool english) {
        shown.clear();
        farconf::SetFcMessageHook([](LPCSTR text, UINT) {
            shown.push_back(text);
            return IDOK;
        });
        AfxSetResourceHandle(farconf::FarconfResourceModule(english));
        app.BeginSession(station.Login());
        opened = app.OpenSession(station.Port()) && parent.CreateHidden();
    }
    ~PageSession() {
        farconf::SetFcMessageHook(nullptr);
        AfxSetResourceHandle(before);
        app.CloseSession();
    }
};

} // namespace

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

// Two sessions save the system record: the later one, read before the other's save, is not sent
// without a yes to the overwrite question; a save of another part of a record asks nothing.
TEST(FarconfStation, ASaveOverAnotherSessionsChangeAsksFirst) {
    StationFixture station([] {
        theApp.m_Dev[2].IsUsed = 1;
        std::strcpy(theApp.m_Dev[2].DevIP, "10.0.0.9");
    });
    ASSERT_TRUE(station.Ready());
    static int asked = 0;
    static int answer = IDCANCEL;
    asked = 0;
    farconf::SetFcMessageHook([](LPCSTR, UINT) {
        ++asked;
        return answer;
    });
    CFarconfApp first, second;
    for (CFarconfApp* app : {&first, &second}) {
        app->BeginSession(station.Login());
        ASSERT_TRUE(app->OpenSession(station.Port()));
        ASSERT_EQ(app->GetDeviceCfg(&app->m_devCfg), CFG_OK);
        ASSERT_TRUE(app->GetCameraCfg(2));
    }
    CfgDeviceRecord kept = second.m_devCfg;
    kept.LogSaveDays = 60;
    ASSERT_EQ(second.SetDeviceCfg(&kept), CFG_OK);
    EXPECT_EQ(asked, 0);
    CfgDeviceRecord stale = first.m_devCfg;
    stale.LogSaveDays = 30;
    EXPECT_EQ(first.SetDeviceCfg(&stale), CPulickFun::kStationChanged);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ConfigOwner().SystemParam().LogSaveDays, 60u);
    answer = IDOK;
    EXPECT_EQ(first.SetDeviceCfg(&stale), CFG_OK);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ConfigOwner().SystemParam().LogSaveDays, 30u);
    // Its own saves since: no question.
    stale.LogSaveDays = 90;
    EXPECT_EQ(first.SetDeviceCfg(&stale), CFG_OK);
    EXPECT_EQ(asked, 2);

    // Motion saved by one, the recording settings of the same camera by the other.
    CfgCamMotion motion = second.m_camCfg[2].Motion;
    motion.Enable = !motion.Enable;
    ASSERT_EQ(second.SetCamMotionCfg(2, &motion), CFG_OK);
    CfgCamRecord record = first.m_camCfg[2].Record;
    EXPECT_EQ(first.SetCamRecordCfg(2, &record), CFG_OK);
    EXPECT_EQ(asked, 2);
    // Then the motion settings as the other read them: asked.
    CfgCamMotion staleMotion = first.m_camCfg[2].Motion;
    answer = IDCANCEL;
    EXPECT_EQ(first.SetCamMotionCfg(2, &staleMotion), CPulickFun::kStationChanged);
    EXPECT_EQ(asked, 3);
    farconf::SetFcMessageHook(nullptr);
    first.CloseSession();
    second.CloseSession();
}

// Cancel in the overwrite question is no failure: a page says nothing more and shows the station's
// values, which another session saved after the page read them; the station keeps them.
TEST(FarconfStation, CancelInTheOverwriteQuestionShowsTheStationsValuesWithoutAFailure) {
    StationFixture station;
    ASSERT_TRUE(station.Ready());
    static std::vector<std::string> shown;
    shown.clear();
    farconf::SetFcMessageHook([](LPCSTR text, UINT) {
        shown.push_back(text);
        return IDCANCEL;
    });
    const HINSTANCE resources = AfxGetResourceHandle();
    AfxSetResourceHandle(farconf::FarconfResourceModule(false));
    CFarconfApp first, second;
    for (CFarconfApp* app : {&first, &second}) {
        app->BeginSession(station.Login());
        ASSERT_TRUE(app->OpenSession(station.Port()));
    }
    CScriptWnd parent;
    ASSERT_TRUE(parent.CreateHidden());
    const std::string question = farconf::FcString(1907).GetString();
    {
        SCOPED_TRACE("system page");
        farconf::CDlgCfgSys page(first);
        ASSERT_TRUE(page.CreatePage(&parent));
        ASSERT_TRUE(page.LoadFromServer());
        page.RefreshPage();
        CfgDeviceRecord other;
        ASSERT_EQ(second.GetDeviceCfg(&other), CFG_OK);
        other.LogSaveDays = 60;
        ASSERT_EQ(second.SetDeviceCfg(&other), CFG_OK);
        page.m_devCfg.LogSaveDays = 30;
        EXPECT_FALSE(page.SaveToServer());
        EXPECT_EQ(shown, std::vector<std::string>{question});
        EXPECT_EQ(page.m_devCfg.LogSaveDays, 60u);
        EXPECT_EQ(first.m_devCfg.LogSaveDays, 60u);
        EXPECT_EQ(ConfigOwner().SystemParam().LogSaveDays, 60u);
        page.DestroyPage();
    }
    shown.clear();
    {
        SCOPED_TRACE("network page");
        farconf::CDlgCfgNetwork page(first);
        ASSERT_TRUE(page.CreatePage(&parent));
        ASSERT_TRUE(page.LoadFromServer());
        page.RefreshPage();
        CfgNetworkRecord other;
        ASSERT_EQ(second.GetNetworkCfg(&other), CFG_OK);
        std::strcpy(other.DvrName, "Gate house");
        ASSERT_EQ(second.SetNetworkCfg(&other), CFG_OK);
        std::strcpy(page.m_netCfg.DvrName, "Yard");
        EXPECT_FALSE(page.SaveToServer());
        EXPECT_EQ(shown, std::vector<std::string>{question});
        EXPECT_STREQ(page.m_netCfg.DvrName, "Gate house");
        EXPECT_STREQ(first.m_netCfg.DvrName, "Gate house");
        page.DestroyPage();
    }
    farconf::SetFcMessageHook(nullptr);
    AfxSetResourceHandle(resources);
    first.CloseSession();
    second.CloseSession();
}

// Two of the station's servers on one port: the network page refuses the HTTP port on the client
// port or on the configuration server's port (which it knows) with the station's text, and sends
// nothing; the IP server's port, which only the station knows, the station refuses and the page
// shows the same text. Nothing is stored; one port each is saved.
TEST(FarconfStation, TheNetworkPageRefusesTwoServersOnOnePort) {
    StationFixture station;
    ASSERT_TRUE(station.Ready());
    PageSession session(station, false);
    ASSERT_TRUE(session.opened);
    auto& shown = session.shown;
    CFarconfApp& app = session.app;
    farconf::CDlgCfgNetwork page(app);
    ASSERT_TRUE(page.CreatePage(&session.parent));
    ASSERT_TRUE(page.LoadFromServer());
    page.RefreshPage();
    const std::string taken = farconf::FcString(1426).GetString();
    const NetRecord before = ConfigOwner().NetParam();
    enum : int { kClientPort = 1236, kHttpPort = 1266 };
    const struct {
        long client, http;
        int focus;
    } cases[] = {
        {8000, 8000, kHttpPort},                          // the HTTP port moved onto the client port
        {8000, station.Port(), kHttpPort},                // the configuration server's
        {station.Port(), 80, kClientPort},                // the same, as the client port
        {8000, theApp.m_sys.m_IpsoloPorts[0], kHttpPort}, // the IP server's: the station refuses it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.client) + " " + std::to_string(c.http));
        shown.clear();
        page.SetDlgItemInt(kClientPort, static_cast<UINT>(c.client), FALSE);
        page.SetDlgItemInt(kHttpPort, static_cast<UINT>(c.http), FALSE);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(1186, BN_CLICKED), 0);
        EXPECT_EQ(shown, std::vector<std::string>{taken});
        EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), c.focus);
        const NetRecord after = ConfigOwner().NetParam();
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
        EXPECT_EQ(app.m_netCfg.HttpPort, before.HttpPort);
    }
    shown.clear();
    page.SetDlgItemInt(kClientPort, 8001, FALSE);
    page.SetDlgItemInt(kHttpPort, 81, FALSE);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1186, BN_CLICKED), 0);
    EXPECT_EQ(ConfigOwner().NetParam().ClientPort, 8001u);
    EXPECT_EQ(ConfigOwner().NetParam().HttpPort, 81u);
    EXPECT_EQ(shown, std::vector<std::string>{farconf::FcString(1008).GetString()}); // the restart
    page.DestroyPage();
}

// The administrator binds its own account to an address it is not connected from: the station
// refuses the table, and the user page tells why in the window's language and keeps the station's
// table; the session goes on, binds the account to the address it is connected from and unbinds it
// again.
TEST(FarconfStation, ABindingThatWouldShutTheSessionOutIsRefusedWithItsReason) {
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        StationFixture station;
        ASSERT_TRUE(station.Ready());
        PageSession session(station, english);
        ASSERT_TRUE(session.opened);
        auto& shown = session.shown;
        CScriptWnd& parent = session.parent;
        farconf::CDlgCfgUser page(session.app);
        ASSERT_TRUE(page.CreatePage(&parent));
        ASSERT_TRUE(page.LoadFromServer());
        page.RefreshPage();
        CListCtrl* list = static_cast<CListCtrl*>(tavo::test::WrappedItem(page, 1046));
        const auto bind = [&](DWORD ip) {
            shown.clear();
            list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            // The modify dialog, its address changed and confirmed while it runs.
            parent.script = {[ip] {
                HWND dialog = GetActiveWindow();
                SendDlgItemMessage(dialog, 1130, IPM_SETADDRESS, 0, static_cast<LPARAM>(ip));
                SendMessage(dialog, WM_COMMAND, IDOK, 0);
            }};
            parent.Start();
            page.OnModify();
            EXPECT_TRUE(parent.script.empty());
            std::vector<NvrUserRecord> stored;
            GetUserManager()->GetUserList(stored);
            return stored.empty() ? ~DWORD(0) : stored[0].IPAddr;
        };
        EXPECT_EQ(bind(0x0A010203), 0u); // 10.1.2.3
        EXPECT_EQ(shown, std::vector<std::string>{farconf::FcString(1427).GetString()});
        EXPECT_EQ(page.m_users[0].IPAddr, 0u);
        EXPECT_EQ(bind(0x7F000001), 0x7F000001u); // 127.0.0.1, where the session comes from
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_EQ(bind(0), 0u);
        EXPECT_TRUE(shown.empty()) << shown.front();
        page.DestroyPage();
    }
}
