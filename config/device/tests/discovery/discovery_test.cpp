// The discovery page and the network parameters of a discovered device: the rules as tables, the
// change sequence over fake device operations, and the page fed from another thread and closed while
// reports arrive.
#include "config/device/brix_netparam.h"
#include "config/device/discovery_page.h"
#include "config/system/dialog_kit.h"

#include "engine/app_object.h"
#include "tests/support/address_field.h"
#include "tests/support/box_app.h"
#include "tests/support/mfc_pump.h"

#include "platform/gui/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// SetUp registers this table before a test creates a page or dialog, and TearDown takes it out
// again.
extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;
// Created by the first SetUp and reused by the later ones, which reset its recorded boxes and
// prepared answers instead of building a new object.
CBoxApp* g_app = nullptr;

// Builds a checked report with a fixed MAC address, so two devices made here share it unless the
// test changes one. The check is an EXPECT because a gtest ASSERT can't be used in a function that
// returns a value.
BrixDeviceInfo Device(const char* serial, const char* address, int channels, int type = 41) {
    BrixDeviceInfo d;
    EXPECT_TRUE(
        MakeBrixDeviceInfo(serial, "02-00-0a-00-00-09", address, "255.255.255.0", type, 8000, channels, &d));
    return d;
}

TEST(DiscoveryRules, ReportsAreBoundedAndChecked) {
    BrixDeviceInfo d;
    // A missing serial or MAC is tolerated and becomes the text "(null)", while a missing address
    // or mask is refused further down. The count of 100000 is cut to the channel limit.
    ASSERT_TRUE(MakeBrixDeviceInfo(nullptr, nullptr, "10.0.0.9", "255.255.255.0", 1, 8000, 100000, &d));
    EXPECT_STREQ(d.Serial, "(null)");
    EXPECT_STREQ(d.MacAddr, "(null)");
    EXPECT_EQ(d.ChannelNum, DWORD(kMaxDeviceChannels));
    // The stored count is unsigned, so -5 has to be raised to 0 before it is stored; converted as
    // it is, it would become a huge number.
    ASSERT_TRUE(MakeBrixDeviceInfo("S", "m", "10.0.0.9", "255.255.255.0", 1, 8000, -5, &d));
    EXPECT_EQ(d.ChannelNum, 0u);
    const std::string longSerial(200, 'x');
    ASSERT_TRUE(MakeBrixDeviceInfo(longSerial.c_str(), "m", "10.0.0.9", "255.0.0.0", 1, 8000, 1, &d));
    // A serial of 200 characters is cut to 63, and the field stays terminated.
    EXPECT_EQ(std::strlen(d.Serial), 63u);
    // Besides missing values these cover the zero address, a multicast address, a mask with a gap
    // in its bits, an empty mask, ports outside 1 to 65535 and text after the address. The word
    // "(null)" is refused as an address too.
    struct Case {
        const char *address, *mask;
        int port;
    } refused[] = {
        {nullptr, "255.0.0.0", 8000},     {"10.0.0.9", nullptr, 8000},
        {"(null)", "255.0.0.0", 8000},    {"0.0.0.0", "255.0.0.0", 8000},
        {"239.1.1.1", "255.0.0.0", 8000}, {"10.0.0.9", "255.0.255.0", 8000},
        {"10.0.0.9", "0.0.0.0", 8000},    {"10.0.0.9", "255.0.0.0", 0},
        {"10.0.0.9", "255.0.0.0", 70000}, {"10.0.0.9;rm", "255.0.0.0", 8000},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(MakeBrixDeviceInfo("S", "m", c.address, c.mask, 1, c.port, 4, &d))
            << (c.address ? c.address : "null") << " " << (c.mask ? c.mask : "null") << " " << c.port;
}

TEST(DiscoveryRules, MegapixelTypeCodes) {
    for (LONG type :
         {4098, 4122, 4125, 36864, 36868, 36870, 36875, 37380, 37385, 37390, 37393, 37395, 37397, 37398})
        EXPECT_TRUE(IsBrixMegapixelType(type)) << type;
    // The neighbours mark the edges of the accepted codes: 4121 and 4126 lie just outside 4122 to
    // 4125. The codes 37394 and 37396 fall between accepted ones, so one range from 37393 to 37398
    // would be wrong.
    for (LONG type : {0, 41, 4097, 4121, 4126, 36869, 37394, 37396, 37399})
        EXPECT_FALSE(IsBrixMegapixelType(type)) << type;
}

TEST(DiscoveryRules, ConfiguredChannelsGoBySerialWhateverTheAddress) {
    DeviceSlots slots(MAX_DEV_SLOTS);
    for (LONG c : {0, 3, 7, 15}) {
        // The slot number is moved by 10 so that it can't be mistaken for the channel: channel 3
        // sits in slot 13.
        NvrDevRecord& s = slots[10 + c];
        s.IsUsed = 1;
        std::strcpy(s.DevIP, "10.9.9.9"); // configured under another address
        // The camera ID is the serial followed by the channel number, so channel 3 of SER16
        // becomes SER163.
        std::snprintf(s.Camera.cCameraID, sizeof s.Camera.cCameraID, "SER16%d", int(c));
        s.Camera.CameraIndex = c;
    }
    const BrixDeviceInfo d = Device("SER16", "10.0.0.9", 16, 37380);
    const auto entries =
        DiscoveredEntries(d, "ch", [&](LONG c) { return IsSerialChannelConfigured(slots, 0, d.Serial, c); });
    // Sixteen channels less the configured 0, 3, 7 and 15 leave twelve. The first is index 1, and
    // its name counts from one, hence ch02.
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].CameraIndex, 1);
    EXPECT_STREQ(entries[0].CameraName, "[10.0.0.9]ch02");
    EXPECT_STREQ(entries[0].SubnetMask, "255.255.255.0");
    EXPECT_STREQ(entries[0].MacAddr, "02-00-0a-00-00-09");
    EXPECT_EQ(entries[0].IsMegapixel, 1);
    EXPECT_EQ(entries[0].IsOnline, 1);
    // A discovered device with no channels gives no entry, unlike an offline device in
    // DeviceChannelEntries, which gets one.
    EXPECT_TRUE(DiscoveredEntries(Device("Z", "10.0.0.9", 0), "ch", [](LONG) { return false; }).empty());
}

TEST(DiscoveryRules, MovedDeviceAndOneLoginPerDevice) {
    auto entries = DiscoveredEntries(Device("A", "10.0.0.9", 3), "ch", [](LONG) { return false; });
    auto other = DiscoveredEntries(Device("B", "10.0.0.8", 2), "ch", [](LONG) { return false; });
    // Device gave both the same MAC, and MoveDeviceEntries finds a device's entries by MAC.
    // Without this change B's entries would move along with A's.
    std::strcpy(other[0].MacAddr, "02-00-0a-00-00-08");
    std::strcpy(other[1].MacAddr, "02-00-0a-00-00-08");
    // B's entries are put between A's, so neither the move nor the grouping can rely on a device's
    // entries lying together.
    entries.insert(entries.begin() + 1, other.begin(), other.end()); // A0 B0 B1 A1 A2
    const auto moved =
        MoveDeviceEntries(entries, "02-00-0a-00-00-09", "10.0.1.20", "255.255.0.0", 9000, "ch");
    // The result lists the positions that changed. Position 3 holds A's second channel, so its
    // rebuilt name ends in 02: the number follows the channel, not the place in the list.
    EXPECT_EQ(moved, (std::vector<size_t>{0, 3, 4}));
    EXPECT_STREQ(entries[3].CameraName, "[10.0.1.20]ch02");
    EXPECT_STREQ(entries[3].DevIP, "10.0.1.20");
    EXPECT_STREQ(entries[3].SubnetMask, "255.255.0.0");
    EXPECT_EQ(entries[3].ServPort, 9000);
    EXPECT_STREQ(entries[1].DevIP, "10.0.0.8");
    // Position 3 was not asked for and must not appear. Groups come in the order in which their
    // device is first met, with the positions inside each in ascending order.
    const auto groups = EntriesByDevice(entries, {0, 1, 2, 4});
    EXPECT_EQ(groups, (std::vector<std::vector<size_t>>{{0, 4}, {1, 2}}));
}

TEST(NetParamRules, FieldChecks) {
    const DWORD ip = 0x0A000009, mask = 0xFFFFFF00;
    struct Case {
        DWORD address, port, mask, gateway;
        UINT refusal;
    } cases[] = {
        {ip, 2000, mask, 0, 0},
        {ip, 65534, mask, 0x0A000001, 0},
        {0, 8000, mask, 0, 1610},
        {ip, 1999, mask, 0, 1612},
        {ip, 65535, mask, 0, 1612},
        {ip, 8000, 0, 0, 1742},
        {ip, 8000, 0xFF00FF00, 0, 9532},
        {0xE0000001, 8000, mask, 0, 9531},
        {0x0A0000FF, 8000, mask, 0, 9531},
        {0x0A000000, 8000, mask, 0, 9531},
        {ip, 8000, mask, 0x0A000109, 9533},
        {ip, 8000, mask, ip, 9533},
        {0x0A0000FF, 8000, 0xFFFF0000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNetParam(c.address, c.port, c.mask, c.gateway), c.refusal)
            << std::hex << c.address << " " << std::dec << c.port << " " << std::hex << c.mask << " "
            << c.gateway;
}

// A device of the fake operations: which address answers logins, whether reads and writes succeed,
// and what the discovery change does.
struct FakeDevice {
    // Logins work at this one address. A successful discovery change moves it, so the later login
    // at the new address succeeds as it would with a real device.
    std::string answersAt = "10.0.0.9";
    bool readOk = true, writeOk = true, discoveryOk = true;
    BYTE cfg[kNetCfgSize]{};
    std::vector<std::string> calls;
    // Goes up with each successful login and down with each logout, so anything but 0 at the end
    // is a login left open or closed twice.
    int loggedIn = 0;
    // The lambdas hold a pointer to this object, so it must outlive each copy of the returned
    // operations, including one put into a dialog's static member.
    NetParamOps Ops() {
        NetParamOps ops;
        ops.login = [this](const std::string& address, WORD port) -> LONG {
            calls.push_back("login " + address + ":" + std::to_string(port));
            if (address != answersAt)
                return -1;
            ++loggedIn;
            return 7;
        };
        ops.logout = [this](LONG) {
            calls.push_back("logout");
            --loggedIn;
        };
        ops.read = [this](LONG, BYTE* out) {
            calls.push_back("read");
            // The buffer is filled even when the read is set to fail, so the caller has to go by
            // the result and not by the contents.
            std::memcpy(out, cfg, sizeof cfg);
            return readOk;
        };
        ops.write = [this](LONG, const BYTE* in) {
            calls.push_back("write");
            // A refused write leaves the stored block as it was, though the call is still
            // recorded.
            if (writeOk)
                std::memcpy(cfg, in, sizeof cfg);
            return writeOk;
        };
        ops.sendUpdateIp = [this](const std::string& address, const std::string& mask, WORD port) {
            calls.push_back("discovery " + address + "/" + mask + ":" + std::to_string(port));
            if (discoveryOk)
                answersAt = address;
            return discoveryOk;
        };
        return ops;
    }
};

NetParamRequest Request() {
    NetParamRequest r;
    r.oldAddress = "10.0.0.9";
    r.oldPort = 8000;
    r.address = "10.0.0.20";
    r.mask = "255.255.255.0";
    r.gateway = "10.0.0.1";
    r.port = 8100;
    return r;
}

TEST(NetParamChange, ByTheDeviceWhenItAnswersElseByDiscovery) {
    FakeDevice device;
    // Gives the block a known pattern, so a byte changed by mistake can be noticed. Byte 170, for
    // example, holds 170 * 7 = 1190, which is 166 in one byte.
    for (size_t i = 0; i < kNetCfgSize; ++i)
        device.cfg[i] = BYTE(i * 7);
    const BYTE before170 = device.cfg[170];
    NetParamOutcome o = ChangeNetParams(Request(), device.Ops());
    EXPECT_EQ(o.result, NetParamResult::SetByDevice);
    // After success the login stays open and is handed to the caller, which has to end it. That is
    // why the recorded calls contain no logout.
    EXPECT_EQ(o.login, 7);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"login 10.0.0.9:8000", "read", "write"}));
    EXPECT_STREQ(reinterpret_cast<char*>(device.cfg + kNetCfgAddressAt), "10.0.0.20");
    EXPECT_STREQ(reinterpret_cast<char*>(device.cfg + kNetCfgMaskAt), "255.255.255.0");
    EXPECT_EQ(NetCfgGateway(device.cfg), "10.0.0.1");
    WORD port;
    // Copied out because the port need not lie at an address aligned for a WORD.
    std::memcpy(&port, device.cfg + kNetCfgPortAt, 2);
    EXPECT_EQ(port, 8100);
    EXPECT_EQ(device.cfg[170], before170) << "bytes the dialog does not edit stay";

    FakeDevice far; // not reachable at its present address
    far.answersAt = "none";
    o = ChangeNetParams(Request(), far.Ops());
    EXPECT_EQ(o.result, NetParamResult::SetByDiscovery);
    // The discovery change carries address, mask and port but no gateway. The second login, at the
    // new address and port, is needed to read the block and write it back with the gateway.
    EXPECT_EQ(far.calls,
              (std::vector<std::string>{"login 10.0.0.9:8000", "discovery 10.0.0.20/255.255.255.0:8100",
                                        "login 10.0.0.20:8100", "read", "write"}));
}

TEST(NetParamChange, PartialAndFailedChangesAreToldApart) {
    struct Case {
        const char* name;
        // The first four flags script the device; loginAfter tells whether it answers at its new
        // address once discovery has moved it.
        bool reachable, readOk, writeOk, discoveryOk, loginAfter;
        NetParamResult result;
    } cases[] = {
        {"write refused", true, true, false, true, true, NetParamResult::Refused},
        {"read failed", true, false, true, true, true, NetParamResult::NotRead},
        {"discovery refused", false, true, true, false, true, NetParamResult::Refused},
        {"no login at the new address", false, true, true, true, false, NetParamResult::MovedNoGateway},
        {"gateway not written", false, true, false, true, true, NetParamResult::MovedNoGateway},
    };
    for (const Case& c : cases) {
        FakeDevice device;
        device.answersAt = c.reachable ? "10.0.0.9" : "none";
        device.readOk = c.readOk;
        device.writeOk = c.writeOk;
        device.discoveryOk = c.discoveryOk;
        NetParamOps ops = device.Ops();
        // The replacement reports success without moving answersAt, so the discovery change seems
        // to work but the login that follows finds nobody.
        if (!c.loginAfter)
            ops.sendUpdateIp = [](const std::string&, const std::string&, WORD) { return true; };
        const NetParamOutcome o = ChangeNetParams(Request(), ops);
        EXPECT_EQ(o.result, c.result) << c.name;
        // A failed or partial change hands no login to the caller, so whatever was opened on the
        // way must have been closed already.
        EXPECT_EQ(o.login, -1) << c.name;
        EXPECT_EQ(device.loggedIn, 0) << c.name << ": every login ends";
    }
}

// ---- the page ----

using Callback = void (*)(const char*, const char*, const char*, const char*, const char*, int, int, int, int,
                          const char*, const char*, const char*, int);
// Atomic because the test thread sets it while the reporter thread reads it.
std::atomic<Callback> g_callback{nullptr};
std::atomic<bool> g_stopReports{false};
std::thread g_reporter;
std::vector<std::string> g_typeLogins;
std::vector<std::string> g_netParamRuns;
std::vector<DWORD> g_heldAddresses; // what the last network dialog was given as held
// Steers the fake network dialog: while empty, the dialog cancels; otherwise it returns this
// address as the new one.
std::string g_newAddress;

// The fake library: a thread that keeps reporting until stopped, like the real one.
int FakeStart(Callback callback) {
    g_callback = callback;
    // FakeStop leaves the flag set, so it must be cleared before the thread starts or a second
    // start would report nothing.
    g_stopReports = false;
    // Repeats three reports: SERA with four channels, SERB with two, then SERA again with the same
    // MAC but another address. The previous thread must have been joined by now, since assigning
    // to a std::thread that is still joinable ends the program.
    g_reporter = std::thread([] {
        for (int i = 0; !g_stopReports; i = (i + 1) % 3) {
            static const char* serials[] = {"SERA", "SERB", "SERA"};
            static const char* addresses[] = {"10.0.0.9", "10.0.0.8", "10.0.0.99"};
            g_callback.load()("n", serials[i], i == 1 ? "02-00-0a-00-00-08" : "02-00-0a-00-00-09",
                              addresses[i], "255.255.255.0", 41, 8000, i == 1 ? 2 : 4, 0, "", "", "", 0);
            std::this_thread::yield();
        }
    });
    return 1;
}
// Returns after the reporter has ended, so no callback can run once it is back. If a callback
// waited for the thread that calls this, the join would never finish. The joinable check makes a
// call without a running thread harmless.
void FakeStop() {
    g_stopReports = true;
    if (g_reporter.joinable())
        g_reporter.join();
}

class DiscoveryPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_app)
            g_app = new CBoxApp;
        g_app->boxes.clear();
        g_app->answers.clear();
        g_app->answer = IDYES;
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        // The slots belong to the global application object and outlive a test, so they are
        // blanked here and again in TearDown.
        for (auto& s : theApp.m_Dev)
            s.Record() = NvrDevRecord();
        g_typeLogins.clear();
        g_netParamRuns.clear();
        // From here on the page talks to the fakes: the reporter thread for discovery and plain
        // lambdas for the login, the gateway and the network dialog.
        CDlgAddCam_Auto::s_pfnStart = FakeStart;
        CDlgAddCam_Auto::s_pfnStop = FakeStop;
        CDlgAddCam_Auto::s_pfnDeviceType = [](const char* address, LONG port, const char*, const char*) {
            g_typeLogins.push_back(std::string(address) + ":" + std::to_string(port));
            return 41;
        };
        CDlgAddCam_Auto::s_pfnReadGateway = [](const char*, LONG, const char*, const char*) {
            return std::string("10.0.0.1");
        };
        // Takes the place of the modal dialog. It notes what the page passed in, then either
        // cancels or fills in new values with m_bParamSet set, as after a successful change.
        CDlgAddCam_Auto::s_pfnRunNetParam = [](CDlgBrixNetParam& d) -> INT_PTR {
            g_heldAddresses = d.m_heldAddresses;
            g_netParamRuns.push_back(std::string(d.m_strIP) + " " + d.m_szMac + " " +
                                     std::string(d.m_strGateway));
            if (g_newAddress.empty())
                return IDCANCEL;
            d.m_strIP = g_newAddress.c_str();
            d.m_dwPort = 8100;
            d.m_strMask = "255.255.0.0";
            d.m_bParamSet = TRUE;
            return IDOK;
        };
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    }
    void TearDown() override {
        // The window goes before the resources it may still use are unregistered.
        owner.DestroyWindow();
        gui::UnregisterResources(nullptr);
        for (auto& s : theApp.m_Dev)
            s.Record() = NvrDevRecord();
    }
    CWnd owner;
};

TEST_F(DiscoveryPageTest, ListsEachDeviceOnceFollowsAChangeAndClosesWhileReportsArrive) {
    // Channel 2 of SERA is configured under another address.
    theApp.m_Dev[3].IsUsed = 1;
    std::strcpy(theApp.m_Dev[3].DevIP, "10.7.7.7");
    std::strcpy(theApp.m_Dev[3].Camera.cCameraID, "SERA2");
    theApp.m_Dev[3].Camera.CameraIndex = 2;
    // Another device is configured at 10.0.0.20.
    theApp.m_Dev[4].IsUsed = 1;
    std::strcpy(theApp.m_Dev[4].DevIP, "10.0.0.20");
    std::strcpy(theApp.m_Dev[4].Camera.cCameraID, "OTHER0");
    auto page = std::make_unique<CDlgAddCam_Auto>();
    ASSERT_TRUE(page->Create(CDlgAddCam_Auto::IDD, &owner));
    // Reports come from another thread, so messages are pumped until the rows are there: SERA's
    // four channels less the configured one, plus SERB's two, make five.
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return page->m_listChannel.GetItemCount() == 5; }));
    tavo::test::mfc::Pump();
    EXPECT_EQ(page->m_listChannel.GetItemCount(), 5) << "a serial reported again is not listed again";
    EXPECT_EQ(page->DeviceCount(), 2u);

    // A click on a row selects it and enables the network-parameter button.
    CWnd* netParam = page->GetDlgItem(CDlgAddCam_Auto::IDC_NET_PARAM);
    EXPECT_FALSE(netParam->IsWindowEnabled());
    CRect cell;
    page->m_listChannel.GetItemRect(1, &cell, LVIR_LABEL);
    page->m_listChannel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.left + 30, cell.top + 3));
    page->m_listChannel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(cell.left + 30, cell.top + 3));
    tavo::test::mfc::Pump();
    EXPECT_EQ(page->m_listChannel.GetSelectedCount(), 1u);
    EXPECT_TRUE(netParam->IsWindowEnabled());
    // Clears the clicked row, so that the row chosen next is the sole selection.
    page->m_listChannel.SetItemState(1, 0, LVIS_SELECTED);

    // A new address for SERA through the network-parameter dialog: its rows follow.
    int rowA = -1;
    // The order of the two devices in the list is not assumed; any row that shows SERA's address
    // will do.
    for (int r = 0; r < 5 && rowA < 0; ++r)
        if (page->m_listChannel.GetItemText(r, 1) == "10.0.0.9")
            rowA = r;
    ASSERT_GE(rowA, 0);
    page->m_listChannel.SetItemState(rowA, LVIS_SELECTED, LVIS_SELECTED);
    page->SetDlgItemText(CDlgAddCam_Auto::IDC_PASSWORD, "pw");
    g_newAddress = "";
    page->OnBtnNetParam(); // cancelled: rows unchanged
    // The handler returns before the dialog has run, so the test waits for the recorded run
    // instead of checking at once.
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return g_netParamRuns.size() == 1; }));
    EXPECT_EQ(page->m_listChannel.GetItemText(rowA, 1), "10.0.0.9");
    g_newAddress = "10.0.1.20";
    // The next press has to wait until the page has finished reading the gateway.
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return !page->IsReadingGateway(); }));
    page->OnBtnNetParam();
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return g_netParamRuns.size() == 2; }));
    tavo::test::mfc::Pump();
    // The address and MAC come from the selected row, the gateway from the reading done before the
    // dialog opens.
    EXPECT_EQ(g_netParamRuns.back(), "10.0.0.9 02-00-0a-00-00-09 10.0.0.1");
    // The dialog refuses the addresses of the other discovered device and of the other configured
    // one; SERA's own channel configured at 10.7.7.7 is no other device.
    std::sort(g_heldAddresses.begin(), g_heldAddresses.end());
    g_heldAddresses.erase(std::unique(g_heldAddresses.begin(), g_heldAddresses.end()), g_heldAddresses.end());
    EXPECT_EQ(g_heldAddresses, (std::vector<DWORD>{0x0A000008, 0x0A000014}));
    // The reporter goes on announcing SERA at its former addresses, yet the rows must keep the new
    // one. Three rows move, because the fourth channel is configured and not listed.
    int moved = 0;
    for (int r = 0; r < 5; ++r)
        if (page->m_listChannel.GetItemText(r, 1) == "10.0.1.20") {
            ++moved;
            EXPECT_EQ(page->m_listChannel.GetItemText(r, 2), "8100");
            EXPECT_EQ(page->m_listChannel.GetItemText(r, 3), "255.255.0.0");
            EXPECT_EQ(page->m_listChannel.GetItemText(r, 0).Left(11), "[10.0.1.20]");
        }
    EXPECT_EQ(moved, 3);

    // OK: an empty password is asked about once; No keeps the page; one login per device.
    page->CheckAllRows();
    page->SetDlgItemText(CDlgAddCam_Auto::IDC_PASSWORD, "");
    g_app->answers = {IDNO};
    std::vector<AddDeviceItem> items;
    EXPECT_FALSE(page->GetCheckedDevices(items));
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(1778))});
    ASSERT_TRUE(page->GetCheckedDevices(items));
    ASSERT_EQ(items.size(), 5u);
    // Five items lead to two logins, one for each device, and SERA's uses the port from the dialog
    // as well.
    EXPECT_EQ(g_typeLogins, (std::vector<std::string>{"10.0.1.20:8100", "10.0.0.8:8000"}))
        << "the login goes to the address shown";
    // Type 41 is no megapixel code for IsBrixMegapixelType, and the reports carry it too. The flag
    // of 1 is what these items hold after the login has answered with type 41.
    for (const AddDeviceItem& item : items)
        EXPECT_EQ(item.IsMegapixel, 1);

    // Closed while the library keeps reporting from its thread: no deadlock, nothing after.
    page->DestroyWindow();
    // The thread is no longer joinable once FakeStop has joined it, so destroying the window must
    // have stopped the library.
    EXPECT_FALSE(g_reporter.joinable());
    EXPECT_EQ(page->DeviceCount(), 0u);
    // The global pointer must be cleared along with the window, or it would dangle after the reset
    // below.
    EXPECT_EQ(g_pDlgAddCamAuto, nullptr);
    page.reset();
    // Delivers messages that may still be queued now that the page is freed; one that needed the
    // page would show up here.
    tavo::test::mfc::Pump();
}

std::vector<LONG> g_reboots;
BOOL g_mayReboot = TRUE;

TEST_F(DiscoveryPageTest, TheNetworkDialogRefusesBadFieldsAndRestartsOnlyWithTheRightAndTheAnswer) {
    // Records which login the restart was sent through and reports success with 1.
    CDlgBrixNetParam::s_pfnReboot = [](LONG login) { return g_reboots.push_back(login), 1; };
    CDlgBrixNetParam::s_pfnMayReboot = [] { return g_mayReboot; };
    // The boxes are listed in the order they appear. A restart is offered with 1744 if the user
    // has the right to it; if it is cancelled or not allowed, 9535 follows instead. The new
    // parameters count as set in each of these cases, as the restart comes after the change.
    struct Case {
        const char* name;
        DWORD port;
        BOOL mayReboot;
        std::vector<int> answers;
        std::vector<UINT> boxes;
        std::vector<LONG> reboots;
        BOOL paramSet;
        // Cases that leave this out keep the mask whole. The value 3 blanks the last of the four
        // numbers, counted from 0.
        int blankMaskNumber = -1; // the mask typed only in part (255.255.255.<blank>)
    } cases[] = {
        {"port out of range", 65535, TRUE, {}, {1612}, {}, FALSE},
        {"restart answered OK", 8100, TRUE, {IDOK}, {1744}, {7}, TRUE},
        {"restart cancelled", 8100, TRUE, {IDCANCEL}, {1744, 9535}, {}, TRUE},
        {"no right to restart", 8100, FALSE, {}, {9535}, {}, TRUE},
        {"incomplete mask", 8100, TRUE, {IDOK}, {9531}, {}, FALSE, 3},
    };
    for (const Case& c : cases) {
        FakeDevice device;
        // The operations point into the device of this turn, so they are set anew for each case
        // and emptied after the loop, when the last device is gone.
        CDlgBrixNetParam::s_ops = device.Ops();
        g_reboots.clear();
        g_mayReboot = c.mayReboot;
        g_app->boxes.clear();
        g_app->answers = c.answers;
        CDlgBrixNetParam dialog(&owner);
        // The dialog keeps its address and mask both as text and as a number, and the test sets
        // the two forms to the same value.
        dialog.m_strIP = "10.0.0.9";
        dialog.m_dwIP = 0x0A000009;
        dialog.m_strMask = "255.255.255.0";
        dialog.m_dwMask = 0xFFFFFF00;
        ASSERT_TRUE(dialog.Create(CDlgBrixNetParam::IDD, &owner)) << c.name;
        dialog.SetDlgItemInt(CDlgBrixNetParam::IDC_PORT, c.port, FALSE);
        if (c.blankMaskNumber >= 0)
            tavo::test::BlankAddressNumber(dialog.GetDlgItem(CDlgBrixNetParam::IDC_MASK)->m_hWnd,
                                           c.blankMaskNumber);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        // The change goes on after the OK message returns, so the results below are valid only
        // when IsChanging is false.
        ASSERT_TRUE(tavo::test::PumpUntil([&] { return !dialog.IsChanging(); })) << c.name;
        tavo::test::mfc::Pump();
        std::vector<std::string> expected;
        for (UINT id : c.boxes)
            expected.push_back(std::string(SystemText(id)));
        EXPECT_EQ(g_app->boxes, expected) << c.name;
        EXPECT_EQ(g_reboots, c.reboots) << c.name;
        EXPECT_EQ(dialog.m_bParamSet, c.paramSet) << c.name;
        // ChangeNetParams leaves the login open after success. The dialog has to end it, whether
        // or not the restart was sent through it.
        EXPECT_EQ(device.loggedIn, 0) << c.name;
        // The dialog may have closed itself by now, so its window is destroyed just if it still
        // exists.
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
    }
    CDlgBrixNetParam::s_ops = NetParamOps();
}

// A new address that another configured or discovered device holds is refused before the device is
// asked; the device's own address with a new port is no conflict.
TEST_F(DiscoveryPageTest, TheNetworkDialogRefusesAnAddressAnotherDeviceHolds) {
    // Without the right to restart the accepted case ends with the single box 9535 and needs no
    // prepared answer.
    CDlgBrixNetParam::s_pfnMayReboot = [] { return FALSE; };
    const struct {
        DWORD address;
        std::vector<UINT> boxes;
        BOOL paramSet;
    } cases[] = {
        {0x0A000014, {9536}, FALSE}, // a configured device's
        {0x0A000008, {9536}, FALSE}, // another discovered device's
        {0x0A000009, {9535}, TRUE},  // its own, with a new port
    };
    for (const auto& c : cases) {
        FakeDevice device;
        CDlgBrixNetParam::s_ops = device.Ops();
        g_app->boxes.clear();
        CDlgBrixNetParam dialog(&owner);
        dialog.m_strIP = "10.0.0.9";
        dialog.m_dwIP = 0x0A000009;
        dialog.m_strMask = "255.255.255.0";
        dialog.m_dwMask = 0xFFFFFF00;
        dialog.m_heldAddresses = {0x0A000014, 0x0A000008};
        ASSERT_TRUE(dialog.Create(CDlgBrixNetParam::IDD, &owner));
        // The address control takes the number with the first part in the highest byte, the same
        // form as m_dwIP, so no conversion is needed.
        dialog.SendDlgItemMessage(CDlgBrixNetParam::IDC_ADDRESS, IPM_SETADDRESS, 0,
                                  static_cast<LPARAM>(c.address));
        dialog.SetDlgItemInt(CDlgBrixNetParam::IDC_PORT, 8100, FALSE);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(tavo::test::PumpUntil([&] { return !dialog.IsChanging(); }));
        tavo::test::mfc::Pump();
        std::vector<std::string> expected;
        for (UINT id : c.boxes)
            expected.push_back(std::string(SystemText(id)));
        EXPECT_EQ(g_app->boxes, expected) << std::hex << c.address;
        EXPECT_EQ(dialog.m_bParamSet, c.paramSet) << std::hex << c.address;
        // A refused address must leave the device without a single call, not even a login, while
        // the accepted one must reach it.
        EXPECT_EQ(device.calls.empty(), !c.paramSet) << std::hex << c.address;
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
    }
    CDlgBrixNetParam::s_ops = NetParamOps();
}

} // namespace
