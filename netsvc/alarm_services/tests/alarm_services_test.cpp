/*
 * Tests the conversion of mail items into notices and the DDNS start against a local registration
 * server. Both tests write their settings into the global theApp, which the services read, and put
 * them back at the end. The server's callback leaves what it received in g_seen, which the second
 * test polls under g_seenLock.
 */
#include "netsvc/alarm_services/alarm_services.h"

#include "engine/app_object.h"
#include "engine/dev_msg.h"
#include "sdk/ipsolo/ipsolo.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using tavo::test::WaitFor;

std::mutex g_seenLock;
std::string g_seen;
int OnRegistration(uintptr_t, const char* address, uintptr_t, const char*, uintptr_t, uint32_t port) {
    // The callback may run on a server thread while the test polls the text.
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen = std::string(address) + " " + std::to_string(port);
    return 0;
}

} // namespace

// An engine mail item becomes the sender's notice: the key, the type, the time and the picture
// kept, the device's address taken from the slot the key names.
TEST(AlarmServices, MailItemBecomesNotice) {
    std::strcpy(theApp.m_Dev[7].DevIP, "192.168.10.20");
    struct Row {
        LONG kind, slot, channel, pictureFlag;
        DWORD address;
    } rows[] = {
        {AlarmKindMotion, 7, 0, 1, 0xC0A80A14},
        {AlarmKindInput, 7, 3, 0, 0xC0A80A14},
        {AlarmKindDiskFull, 63, 0, 0, 0},
    };
    for (const Row& r : rows) {
        AlarmMailItem item;
        item.key = MakeAlarmKey(r.kind, r.slot, r.channel, 0x01020304);
        item.kind = r.kind;
        item.time = StoredOleTimeNow();
        item.pictureFlag = r.pictureFlag;
        std::strcpy(item.picturePath, r.pictureFlag ? "C:\\pic.jpg" : "");
        const AlarmMailNotice n = CNetAlarmServices::Notice(item);
        // The last MakeAlarmKey argument must not show in the 32 bits kept: slot 7, channel 3 adds
        // just 703 to the kind's part.
        EXPECT_EQ(n.alarmKey, DWORD(r.kind * 100000 + r.slot * 100 + r.channel));
        EXPECT_EQ(n.alarmType, r.kind);
        EXPECT_EQ(n.deviceAddress, r.address) << r.kind;
        EXPECT_EQ(n.alarmTime, item.time.GetDate());
        EXPECT_EQ(n.pictureFlag, r.pictureFlag);
        EXPECT_STREQ(n.picturePath, item.picturePath);
    }
    std::memset(theApp.m_Dev[7].DevIP, 0, sizeof theApp.m_Dev[7].DevIP);
}

// With the DDNS record enabled in IP-server mode, the registration announces the network
// record's client port; no modem port in the equipment record opens nothing and is no failure.
TEST(AlarmServices, RegistrationAnnouncesTheNetworkRecordsPort) {
    ASSERT_NE(InitIpsoloLib(), 0);
    SetNewConnectionCallBack(OnRegistration);
    // Port 0 lets the system pick a free port, which GetServerPort reports below.
    ASSERT_NE(StartServer(0, 0), 0);
    ASSERT_NE(RunServer(), 0);

    theApp.m_NetParam.ClientPort = 8765;
    theApp.m_Ddns = DdnsConfig();
    theApp.m_Ddns.dnsEnable = 1;
    theApp.m_Ddns.dnsIndex = 0;
    std::strcpy(theApp.m_Ddns.dnsServDomain, "127.0.0.1");
    {
        // The inner scope destroys the services before the server is stopped.
        CNetAlarmServices services;
        services.Ddns().endpoints.ipServerPort = GetServerPort(0);
        // A fixed address and MAC keep the test independent of the machine's network interfaces.
        services.Ddns().IpClient().localAdapter = [](ULONG& address, BYTE mac[6]) {
            address = inet_addr("127.0.0.1");
            std::memset(mac, 0x5A, 6);
            return true;
        };
        const std::filesystem::path pictures =
            std::filesystem::temp_directory_path() / ("alarm-services-" + std::to_string(getpid()));
        ASSERT_TRUE(services.Start(pictures.string()));
        ASSERT_EQ(services.StartDdns(theApp.m_Ddns), 0);
        // The registration is sent from the module's thread, so its arrival has to be awaited.
        EXPECT_TRUE(WaitFor([] {
            std::lock_guard<std::mutex> hold(g_seenLock);
            return !g_seen.empty();
        }));
        EXPECT_TRUE(services.StartSms(SysEquipRecord()));
        EXPECT_FALSE(services.SmsReady());
        // Stop ends the sender's threads before their picture folder is deleted.
        services.Stop();
        std::filesystem::remove_all(pictures);
    }
    {
        std::lock_guard<std::mutex> hold(g_seenLock);
        // 8765 differs from the endpoints' default of 8000, which proves that StartDdns copied the
        // port from the network record.
        EXPECT_EQ(g_seen, "127.0.0.1 8765");
    }
    StopServer();
    FiniIpsoloLib();
    theApp.m_Ddns = DdnsConfig();
    theApp.m_NetParam = NetRecord();
}
