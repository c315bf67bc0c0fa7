/*
 * Checks the network page, from its pure rules up to a live page inside the configuration centre.
 * The rule tests feed input structs to the checking functions and compare the refusal text and the
 * field that gets the focus. The page tests store one network record and one DDNS record in both
 * the database and memory, edit the controls, save, and compare the two copies, the message boxes,
 * the log count and the calls to a recording DDNS service. A restart is only counted, through a
 * replaced function pointer.
 */
#include "config/system/cfg_center.h"
#include "config/system/cfg_net.h"
#include "config/system/dialog_kit.h"
#include "dialog_fixture.h"
#include "tests/support/address_field.h"

#include <cstring>

namespace {

// The limits are tested from both sides: client ports 2000 and 65534 pass while 1999 and 65535
// fail, and 5 to 128 connections pass while 4 and 129 fail. The row with client port 65535 also
// has bad connections, HTTP and alarm values, yet must report the client port, because the first
// failing check wins.
TEST(CfgNetRules, NetworkEditsAreRefusedInThePagesOrder) {
    struct Case {
        const char* name;
        long client, max, http, alarm;
        UINT text;
        int focus;
    } cases[] = {
        {"gate", 8000, 128, 80, 7200, 0, 0},
        {"it's", 8000, 128, 80, 7200, 1774, CDlgCfgNet::IDC_NAME},
        {"   ", 8000, 128, 80, 7200, 1775, CDlgCfgNet::IDC_NAME},
        {"gate", 1999, 128, 80, 7200, 1675, CDlgCfgNet::IDC_CLIENTPORT},
        {"gate", 65535, 4, 0, 0, 1675, CDlgCfgNet::IDC_CLIENTPORT},
        {"gate", 2000, 4, 80, 7200, 1748, CDlgCfgNet::IDC_MAXCONNECT},
        {"gate", 65534, 129, 80, 7200, 1748, CDlgCfgNet::IDC_MAXCONNECT},
        {"gate", 8000, 5, 0, 7200, 1776, CDlgCfgNet::IDC_HTTPPORT},
        {"gate", 8000, 5, 65534, 65535, 1749, CDlgCfgNet::IDC_ALARMPORT},
    };
    for (const Case& c : cases) {
        NetPageInput in;
        in.name = c.name;
        in.clientPort = c.client, in.maxConnect = c.max, in.httpPort = c.http, in.alarmPort = c.alarm;
        const CfgRefusal r = CfgCheckNetInput(in);
        EXPECT_EQ(r.text, c.text) << c.name << " " << c.client;
        EXPECT_EQ(r.focus, c.focus) << c.name << " " << c.client;
    }
}

// Two of the station's servers on one port: the second would not start, so the page refuses it.
TEST(CfgNetRules, TwoServersOnOnePortAreRefused) {
    const struct {
        long client, http;
        int focus;
    } cases[] = {
        {8000, 80, 0},
        {8000, 8000, CDlgCfgNet::IDC_CLIENTPORT}, // the HTTP port as the client port
        {7070, 80, CDlgCfgNet::IDC_CLIENTPORT},   // the IP server's
        {8000, 7071, CDlgCfgNet::IDC_HTTPPORT},
        {8000, 51000, CDlgCfgNet::IDC_HTTPPORT}, // the configuration server's
    };
    for (const auto& c : cases) {
        NetPageInput in;
        in.name = "gate";
        in.clientPort = c.client, in.maxConnect = 128, in.httpPort = c.http, in.alarmPort = 7200;
        // Ports the station's other servers hold. A clash is looked for against these and also
        // between the client and HTTP ports themselves, as the 8000 and 8000 row shows.
        in.otherPorts = {51000, 7070, 7071};
        const CfgRefusal r = CfgCheckNetInput(in);
        // A focus of 0 marks a row that must pass, so its expected text is 0 as well; the refused
        // rows share one text and differ just in the field.
        EXPECT_EQ(r.text, c.focus ? 1779u : 0u) << c.client << " " << c.http;
        EXPECT_EQ(r.focus, c.focus) << c.client << " " << c.http;
    }
}

// With DDNS off even a server holding a forbidden character passes. With it on, an empty server
// and an empty password are accepted, while a blank user or domain is refused, and the port must
// lie strictly between 0 and 65535.
TEST(CfgNetRules, DdnsEditsAreCheckedOnlyWhenOn) {
    struct Case {
        int enable;
        const char* server;
        const char* user;
        const char* password;
        const char* domain;
        long port;
        UINT text;
    } cases[] = {
        {0, "50%", "", "", "", 0, 0},
        {1, "", "demo", "", "gate.example", 80, 0}, // no server (PeanutHull), kept password
        {1, "a'b", "demo", "", "gate.example", 80, 1602},
        {1, "ddns.example", "%", "", "gate.example", 80, 1613},
        {1, "ddns.example", "  ", "", "gate.example", 80, 1614},
        {1, "ddns.example", "demo", "x'", "gate.example", 80, 1615},
        {1, "ddns.example", "demo", "pw", "%", 80, 1603},
        {1, "ddns.example", "demo", "pw", " ", 80, 1604},
        {1, "ddns.example", "demo", "pw", "gate.example", 0, 1677},
        {1, "ddns.example", "demo", "pw", "gate.example", 65535, 1677},
    };
    for (const Case& c : cases) {
        DdnsPageInput in;
        in.enable = c.enable;
        in.server = c.server, in.user = c.user, in.password = c.password, in.domain = c.domain;
        in.port = c.port;
        EXPECT_EQ(CfgCheckDdnsInput(in).text, c.text) << c.server << "/" << c.user << "/" << c.domain;
    }
}

TEST(CfgNetRules, RecordsAndRestartText) {
    DdnsConfig stored;
    stored.dnsEnable = 1;
    stored.dnsIndex = 1;
    std::strcpy(stored.dnsPassword, "secret");
    std::strcpy(stored.dnsTavoDomain, "old.example");
    // The input leaves the password empty at first, which tells "keep" apart from "replace" in the
    // two calls below.
    DdnsPageInput in;
    in.enable = 1, in.protocol = 2, in.port = 6060, in.user = "demo", in.domain = "gate.example";
    DdnsConfig on = CfgMakeDdnsRecord(in, stored);
    EXPECT_EQ(on.dnsIndex, 2);
    EXPECT_STREQ(on.dnsPassword, "secret"); // an empty password edit keeps the stored one
    EXPECT_STREQ(on.dnsTavoDomain, "gate.example");
    in.password = "fresh";
    EXPECT_STREQ(CfgMakeDdnsRecord(in, stored).dnsPassword, "fresh");
    // Switching off must change the enable flag without taking over the new domain, so that
    // switching on later finds the old settings.
    in.enable = 0;
    const DdnsConfig off = CfgMakeDdnsRecord(in, stored);
    EXPECT_EQ(off.dnsEnable, 0);
    EXPECT_STREQ(off.dnsTavoDomain, "old.example"); // the rest is kept

    NetRecord before;
    // The record is changed step by step and the differences add up. The alarm address alone needs
    // no restart, the connection limit asks with 1751, and once the HTTP port differs too, 1750
    // takes precedence over it.
    NetRecord after = before;
    EXPECT_EQ(CfgNetRestartText(before, after), 0u);
    after.AlarmIP = 0x7F000001;
    EXPECT_EQ(CfgNetRestartText(before, after), 0u);
    after.MaxConnect = 64;
    EXPECT_EQ(CfgNetRestartText(before, after), 1751u);
    after.HttpPort = 8080;
    EXPECT_EQ(CfgNetRestartText(before, after), 1750u);
}

// Stands in for the DDNS service and notes each start, with its domain, and each stop in call
// order, so a test can tell a restart from a lone stop. Both calls report success with 0.
struct RecordingDdns : IDdnsService {
    std::vector<std::string> calls;
    int StartDdns(const DdnsConfig& config) override {
        calls.push_back(std::string("start ") + config.dnsTavoDomain);
        return 0;
    }
    int StopDdns() override {
        calls.push_back("stop");
        return 0;
    }
};

int g_restarts = 0;

// Brings up the whole configuration centre and opens its network page, so that saving, leaving the
// page and its messages take the same route as for an operator.
class NetPageTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        CompleteLogin(0, 0, "admin");
        NetRecord n;
        std::strcpy(n.DvrName, "gate");
        // This call reports a stored record with 1, while the DDNS one below reports it with 0.
        ASSERT_EQ(g_NvrDatabase.SetNVRNet(n), 1);
        // The page compares and reports against the copy in memory, so it has to start equal to
        // the stored record or an untouched page would look changed.
        theApp.m_NetParam = n;
        DdnsConfig d;
        d.dnsEnable = 1;
        d.dnsIndex = 1;
        d.dnsPort = 80;
        std::strcpy(d.dnsUser, "demo");
        std::strcpy(d.dnsPassword, "secret");
        std::strcpy(d.dnsTavoDomain, "gate.example");
        std::strcpy(d.dnsServDomain, "ddns.example");
        ASSERT_EQ(g_NvrDatabase.SetNVRDDNS(d), 0);
        theApp.m_Ddns = d;
        theApp.m_sys.SysSetDDNSConfig(d);
        // The station gets a pointer to a member of this fixture, which is why TearDown takes it
        // back before the fixture goes.
        theApp.m_sys.SysSetDdnsService(&ddns);
        g_restarts = 0;
        // The real function would restart the program and with it the test run; this one just
        // counts.
        g_pfnRestartProgram = [] { ++g_restarts; };
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64));
        // Drops the records queued so far, so that the counts below start from zero.
        Logs();
        ASSERT_TRUE(centre.Create(&owner));
        centre.ShowWindow(SW_SHOW);
        centre.SelectPage(CDlgConfig::PAGE_NETWORK);
    }
    void TearDown() override {
        // The window goes first, while the restart hook and the DDNS service it may call are still
        // in place.
        centre.DestroyWindow();
        g_pfnRestartProgram = nullptr;
        theApp.m_sys.SysSetDdnsService(nullptr);
        theApp.m_sys.SysSetDDNSConfig(DdnsConfig());
        DialogFixture::TearDown();
    }
    CDlgCfgNet& page() { return centre.m_dlgNet; }
    void Set(int id, const char* text) { page().SetDlgItemText(id, text); }
    std::string Get(int id) {
        CString text;
        page().GetDlgItemText(id, text);
        return std::string(text);
    }
    // Sends the button's own command instead of calling SaveNetParam. The difference matters for
    // the log: a press is recorded, a direct call is not.
    void Save() { page().SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgNet::IDC_SAVE, BN_CLICKED), 0); }
    // CB_SETCURSEL moves the selection without notifying the parent, so the change notice a user's
    // choice would cause has to be sent by hand. Without it the page would not enable or disable
    // the dependent fields.
    void Choose(int id, int index) {
        page().SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        page().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(page().GetDlgItem(id)->m_hWnd));
    }
    // Reads the row afresh from the database, so it shows what was really stored and not the copy
    // in memory.
    NetRecord StoredNet() {
        NetRecord n;
        g_NvrDatabase.GetNVRNet(n);
        return n;
    }
    DdnsConfig StoredDdns() {
        DdnsConfig d;
        g_NvrDatabase.GetNVRDDNS(d);
        return d;
    }
    // Empties the queue but counts just the records of a save press, sub-type 352; records of
    // other kinds are dropped unseen.
    int Logs() {
        SysLogRecord r;
        int n = 0;
        while (theApp.m_sys.m_SysLogQueue.Pop(r))
            n += r.SubLogType == 352;
        return n;
    }
    // Turns text numbers into the strings the recorded boxes hold, so both the texts and their
    // order are compared.
    std::vector<std::string> Boxes(std::initializer_list<UINT> ids) {
        std::vector<std::string> texts;
        for (UINT id : ids)
            texts.push_back(std::string(SystemText(id)));
        return texts;
    }

    RecordingDdns ddns;
    CDlgConfig centre;
};

TEST_F(NetPageTest, ShowsTheRecordsWithoutThePasswordAndFollowsTheLists) {
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_NETWORK);
    EXPECT_EQ(Get(CDlgCfgNet::IDC_NAME), "gate");
    EXPECT_EQ(Get(CDlgCfgNet::IDC_CLIENTPORT), "8000");
    EXPECT_EQ(Get(CDlgCfgNet::IDC_USER), "demo");
    EXPECT_EQ(Get(CDlgCfgNet::IDC_PASSWORD), "");
    // The password edit is empty although "secret" is stored, and that must not count as a change.
    EXPECT_EQ(page().IsNetParamChanged(), 0);
    // PeanutHull: no server and no port; remote clients off: the port edits are off, values kept.
    Choose(CDlgCfgNet::IDC_PROTOCOL, 1);
    EXPECT_FALSE(page().GetDlgItem(CDlgCfgNet::IDC_SERVER)->IsWindowEnabled());
    EXPECT_FALSE(page().GetDlgItem(CDlgCfgNet::IDC_DDNSPORT)->IsWindowEnabled());
    EXPECT_TRUE(page().GetDlgItem(CDlgCfgNet::IDC_DOMAIN)->IsWindowEnabled());
    // Index 1 in this list switches remote clients off, just as index 1 in the DDNS list below
    // switches DDNS off; index 0 is on in both.
    Choose(CDlgCfgNet::IDC_CONNECT, 1);
    EXPECT_FALSE(page().GetDlgItem(CDlgCfgNet::IDC_HTTPPORT)->IsWindowEnabled());
    Choose(CDlgCfgNet::IDC_DDNS, 1);
    EXPECT_FALSE(page().GetDlgItem(CDlgCfgNet::IDC_USER)->IsWindowEnabled());
    EXPECT_EQ(page().IsNetParamChanged(), 1);
}

// A refused number goes back to the stored value by itself. A refused name stays in the edit, so
// the test must type "gate" again before it can reach the domain check.
TEST_F(NetPageTest, RefusalsRestoreNumbersStoreNothingAndAreLogged) {
    Set(CDlgCfgNet::IDC_CLIENTPORT, "1999");
    Save();
    EXPECT_EQ(Get(CDlgCfgNet::IDC_CLIENTPORT), "8000");
    Set(CDlgCfgNet::IDC_MAXCONNECT, "129");
    Save();
    EXPECT_EQ(Get(CDlgCfgNet::IDC_MAXCONNECT), "128");
    Set(CDlgCfgNet::IDC_NAME, "  ");
    Save();
    Set(CDlgCfgNet::IDC_NAME, "gate");
    Set(CDlgCfgNet::IDC_DOMAIN, "");
    Save();
    EXPECT_EQ(app->boxes, Boxes({1675, 1748, 1775, 1604}));
    // The last refusal was about the empty domain, so the cursor must wait there.
    EXPECT_EQ(GetFocus(), page().GetDlgItem(CDlgCfgNet::IDC_DOMAIN)->m_hWnd);
    Set(CDlgCfgNet::IDC_DDNSPORT, "");
    // Returns -1 for a field that cannot be read, unlike the 0 of a refused value. Being a direct
    // call, it adds nothing to the four presses counted next.
    EXPECT_EQ(page().SaveNetParam(), -1); // an empty digits-only edit cannot be read
    EXPECT_EQ(Logs(), 4);                 // each press of Save, refused or not
    EXPECT_TRUE(ddns.calls.empty());
}

TEST_F(NetPageTest, APortOfAnotherServiceIsRefusedOnTheChangedFieldAndNotStored) {
    Set(CDlgCfgNet::IDC_CLIENTPORT, "7070"); // the IP server's
    Save();
    EXPECT_EQ(Get(CDlgCfgNet::IDC_CLIENTPORT), "8000");
    Set(CDlgCfgNet::IDC_HTTPPORT, "8000"); // the client port as the HTTP port
    Save();
    EXPECT_EQ(Get(CDlgCfgNet::IDC_HTTPPORT), "80");
    // Neither port now matches a stored one, so the clash exists only between the two edits. The
    // page settles it on the client port, which goes back to 8000.
    Set(CDlgCfgNet::IDC_HTTPPORT, "8080"); // both changed to one port
    Set(CDlgCfgNet::IDC_CLIENTPORT, "8080");
    Save();
    EXPECT_EQ(Get(CDlgCfgNet::IDC_CLIENTPORT), "8000");
    EXPECT_EQ(app->boxes, Boxes({1779, 1779, 1779}));
    EXPECT_EQ(StoredNet().ClientPort, 8000u);
    EXPECT_EQ(StoredNet().HttpPort, 80u);
    EXPECT_EQ(g_restarts, 0);
}

TEST_F(NetPageTest, AlarmCentreSavesAtOnceAndDdnsRestartsOnlyWhenChanged) {
    // The address is packed with its first number in the highest byte, so 0x0A000001 is 10.0.0.1.
    // Blanking number 3, the last one counted from 0, leaves an incomplete address.
    page().SendDlgItemMessage(CDlgCfgNet::IDC_ALARMIP, IPM_SETADDRESS, 0, 0x0A000001);
    tavo::test::BlankAddressNumber(page().GetDlgItem(CDlgCfgNet::IDC_ALARMIP)->m_hWnd, 3);
    Set(CDlgCfgNet::IDC_ALARMPORT, "7300");
    EXPECT_EQ(page().SaveNetParam(), 0); // 10.0.0.<blank> is never stored as 10.0.0.0
    EXPECT_EQ(app->boxes, Boxes({9531}));
    EXPECT_EQ(StoredNet().AlarmIP, 0u);
    app->boxes.clear();
    // Fills the blank again; the port 7300 typed before the refusal is still in its edit and is
    // stored together with the address.
    page().SendDlgItemMessage(CDlgCfgNet::IDC_ALARMIP, IPM_SETADDRESS, 0, 0x0A000001);
    EXPECT_EQ(page().SaveNetParam(), 1);
    EXPECT_TRUE(app->boxes.empty());
    EXPECT_EQ(StoredNet().AlarmIP, 0x0A000001u);
    EXPECT_EQ(theApp.m_NetParam.AlarmPort, 7300u);
    EXPECT_TRUE(ddns.calls.empty()); // DDNS unchanged: not stored, not restarted

    Set(CDlgCfgNet::IDC_DOMAIN, "new.example");
    Set(CDlgCfgNet::IDC_PASSWORD, "fresh");
    Save();
    // The running service must be stopped before it starts with the new record; the order in the
    // list proves it.
    EXPECT_EQ(ddns.calls, (std::vector<std::string>{"stop", "start new.example"}));
    EXPECT_STREQ(StoredDdns().dnsPassword, "fresh");
    EXPECT_STREQ(theApp.m_Ddns.dnsTavoDomain, "new.example");
    EXPECT_EQ(Get(CDlgCfgNet::IDC_PASSWORD), ""); // never shown again

    // Switching DDNS off ends with a stop and no start after it, and the stored domain outlives
    // the change.
    Choose(CDlgCfgNet::IDC_DDNS, 1);
    Save();
    EXPECT_EQ(ddns.calls.back(), "stop");
    EXPECT_EQ(StoredDdns().dnsEnable, 0);
    EXPECT_STREQ(StoredDdns().dnsTavoDomain, "new.example");
    // Two presses of Save; the two direct SaveNetParam calls above leave no record.
    EXPECT_EQ(Logs(), 2);
}

TEST_F(NetPageTest, PortChangeStoresBothRecordsBeforeAskingForTheRestart) {
    Set(CDlgCfgNet::IDC_CLIENTPORT, "8001");
    Set(CDlgCfgNet::IDC_DDNSPORT, "8080");
    app->answer = IDCANCEL;
    // Cancelling the restart gives 0 even though both records are already stored, so 0 does not
    // mean that nothing was written.
    EXPECT_EQ(page().SaveNetParam(), 0);
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(app->boxes[0], std::string(SystemText(1750) + SystemText(1685)));
    EXPECT_EQ(StoredNet().ClientPort, 8001u);
    EXPECT_EQ(StoredDdns().dnsPort, 8080); // the DDNS edits of this save are kept too
    EXPECT_EQ(g_restarts, 0);

    // Port 8001 was stored by the save before, so only the connection limit differs now. That is
    // why the question uses text 1751 instead of 1750.
    Set(CDlgCfgNet::IDC_MAXCONNECT, "64");
    app->answer = IDOK;
    app->boxes.clear();
    Save();
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1751) + SystemText(1685))}));
    EXPECT_EQ(g_restarts, 1);
    EXPECT_EQ(Logs(), 1);
}

TEST_F(NetPageTest, RefusedDatabaseWriteIsReportedAndMemoryKeepsTheStoredRecord) {
    // The trigger fails the insert that stores the network record. The page must not copy the new
    // alarm address into memory, or memory and table would disagree until the next start.
    Exec("create trigger refuse before insert on Net begin select raise(abort, 'refused'); end");
    page().SendDlgItemMessage(CDlgCfgNet::IDC_ALARMIP, IPM_SETADDRESS, 0, 0x0A000001);
    Save();
    EXPECT_EQ(app->boxes, Boxes({9302}));
    EXPECT_EQ(theApp.m_NetParam.AlarmIP, 0u);
    EXPECT_EQ(Logs(), 1); // the press is logged; the failure reached the operator

    // Dropped first because the next trigger takes the same name; this one blocks the DDNS table
    // and leaves the network table writable.
    Exec("drop trigger refuse");
    Exec("create trigger refuse before insert on DDNS begin select raise(abort, 'refused'); end");
    app->boxes.clear();
    Set(CDlgCfgNet::IDC_USER, "other");
    Save();
    EXPECT_EQ(app->boxes, Boxes({9302}));
    EXPECT_STREQ(theApp.m_Ddns.dnsUser, "demo");
    // The service is not touched when its record could not be stored, so it goes on with the
    // settings it has.
    EXPECT_TRUE(ddns.calls.empty());
}

TEST_F(NetPageTest, LeavingWithAChangedDdnsPortAsksAndRemoteChangeReloads) {
    Set(CDlgCfgNet::IDC_DDNSPORT, "81");
    // Cancel refuses the saving, not the leaving: the centre still moves to the system page and
    // the stored port stays 80.
    app->answer = IDCANCEL;
    centre.SelectPage(CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(app->boxes, Boxes({1730}));
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(StoredDdns().dnsPort, 80);

    centre.SelectPage(CDlgConfig::PAGE_NETWORK);
    // Imitates a change made from elsewhere: the record in memory is new already, and the message
    // asks the page to show it again.
    std::strcpy(theApp.m_NetParam.DvrName, "remote");
    EXPECT_EQ(page().SendMessage(CDlgCfgNet::WM_NET_CHANGED, 0, 0), 1);
    EXPECT_EQ(Get(CDlgCfgNet::IDC_NAME), "remote");
}

} // namespace
