#include "netsvc/ddns.h"
#include "peer_process.h"

#include "sdk/ipsolo/ipsolo.h"
#include "sdk/ipsolo/registration.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

using tavo::test::WaitFor;

DdnsConfig Settings(BYTE mode, const char* server, WORD port = 0) {
    DdnsConfig c;
    c.dnsIndex = mode;
    c.dnsEnable = 1;
    c.dnsPort = port;
    std::strcpy(c.dnsUser, "user");
    std::strcpy(c.dnsPassword, "p@ss:word");
    std::strcpy(c.dnsTavoDomain, "my host&x=1.example.org");
    std::strcpy(c.dnsServDomain, server);
    return c;
}

} // namespace

TEST(DynDns, ReplyWordsAndRequestLimits) {
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nnochg 1.2.3.4\n", 6},
        {"HTTP/1.1 200 OK\r\n\r\nbadauth\n", 3},
        {"HTTP/1.1 200 OK\r\n\r\nHello\ngood\n", 5},
        {"HTTP/1.1 200 OK\r\n\r\n   \t911\n", 13},
        {"HTTP/1.1 200 OK\r\n\r\n"
         "0123456789012345678901234567890123456789\ngood\n",
         -1},
        {"HTTP/1.1 200 OK\r\ngood\n", -1},
        {"HTTP/1.1 200 OK\r\n\r\nunknown\n", -1},
    };
    for (const auto& [response, code] : cases)
        EXPECT_EQ(CDynDnsClient::ParseReply(response), code) << response;

    std::string path, request;
    ASSERT_GT(CDynDnsClient::BuildUpdatePath(0, "a b&c", false, false, path), 0);
    EXPECT_EQ(path,
              "/nic/update?system=dyndns&hostname=a%20b%26c&myip=&wildcard=OFF&mx=NO&backmx=NO&offline=NO");
    EXPECT_EQ(CDynDnsClient::BuildUpdatePath(2, "a", false, false, path), -1);
    EXPECT_EQ(CDynDnsClient::BuildUpdatePath(5, "a", false, false, path), -2);
    EXPECT_EQ(CDynDnsClient::BuildRequest("/x", "h", std::string(900, 'u').c_str(), "p", request), -1);
    EXPECT_EQ(CDynDnsClient::BuildRequest("/x", "h", "", "p", request), -2);
}

// The updater thread in DynDNS mode against a stub: the update carries the configured host, the
// encoded host name and the credentials; the check-IP page gives the public address; Stop ends
// the 60 s wait at once.
TEST(DynDns, UpdaterThreadUpdatesAndStopsAtOnce) {
    const fs::path log = fs::temp_directory_path() / ("netsvc_dyndns_" + std::to_string(getpid()) + ".log");
    fs::remove(log);
    PeerProcess stub({"/usr/bin/python3", NETSVC_TEST_DIR "/peers/dyndns_stub.py", log.string()});
    ASSERT_NE(stub.Port(), 0u);

    CDdnsModule module;
    module.endpoints.checkIpHost = "127.0.0.1";
    module.endpoints.checkIpPort = USHORT(stub.Port());
    EXPECT_EQ(CDynDnsClient().CheckIp(module), inet_addr("1.2.3.4"));

    module.Start(Settings(1, "127.0.0.1", WORD(stub.Port())));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("/nic/update") != std::string::npos; }));
    const auto stopStart = std::chrono::steady_clock::now();
    module.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(3));
    const std::string requests = ReadFile(log);
    EXPECT_NE(requests.find(
                  "GET /nic/update?system=dyndns&hostname=my%20host%26x%3D1.example.org&myip=&wildcard=OFF"),
              std::string::npos)
        << requests;
    EXPECT_NE(requests.find("Host: 127.0.0.1\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("Authorization: Basic dXNlcjpwQHNzOndvcmQ=\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("User-Agent: Vykmarine-dvrdvs-1.0.0"), std::string::npos);
}

TEST(IpRegister, AddressesAndMessageLayout) {
    const std::tuple<const char*, int, ULONG> cases[] = {
        {"", 1, 0},
        {"192.168.1.10", 1, 0xC0A8010A},
        {"192.168.1.300", 0, 0},
        {"1.2.3", 0, 0},
        {"a.b.c.d", 0, 0},
        {"0.0.0.0", 1, 0},
    };
    for (const auto& [text, result, expected] : cases) {
        ULONG address = 99;
        EXPECT_EQ(CIpRegisterClient::ParseAddress(text, address), result) << text;
        EXPECT_EQ(address, expected) << text;
    }
    // Byte for byte what the IP server's own encoder makes of the same fields.
    CIpRegisterClient client;
    const BYTE mac[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    const std::string message = client.BuildMessage(inet_addr("192.168.1.10"), mac, 9123);
    ipsolo::Registration r;
    r.address = 0xC0A8010A;
    r.name = "Tavo3000";
    r.identity = "KWZQT58316947";
    std::memcpy(r.mac.data(), mac, 6);
    r.port = 9123;
    const std::vector<std::uint8_t> expected = ipsolo::EncodeRegistration(r);
    ASSERT_EQ(message.size(), 62u);
    EXPECT_EQ(std::vector<std::uint8_t>(message.begin(), message.end()), expected);
    EXPECT_EQ(message.substr(13, 4), "\xC0\xA8\x01\x0A");
}

namespace {
std::mutex g_seenLock;
std::string g_seen;
int OnRegistration(uintptr_t, const char* address, uintptr_t, const char* serial, uintptr_t, uint32_t port) {
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen = std::string(address) + " " + serial + " " + std::to_string(port);
    return 0;
}
} // namespace

// The updater thread in IP-server mode registers with the station's own listener, which accepts;
// the port is the Net record's client port. Server 0.0.0.0 sends nothing and still stops at once.
TEST(IpRegister, UpdaterThreadRegistersWithTheIpServer) {
    ASSERT_NE(InitIpsoloLib(), 0);
    SetNewConnectionCallBack(OnRegistration);
    ASSERT_NE(StartServer(0, 0), 0);
    ASSERT_NE(RunServer(), 0);

    CDdnsModule module;
    module.endpoints.ipServerPort = GetServerPort(0);
    module.endpoints.clientPort = 9123;
    module.IpClient().localAdapter = [](ULONG& address, BYTE mac[6]) {
        address = inet_addr("127.0.0.1");
        std::memset(mac, 0x5A, 6);
        return true;
    };
    module.Start(Settings(0, "127.0.0.1"));
    EXPECT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> hold(g_seenLock);
        return !g_seen.empty();
    }));
    EXPECT_TRUE(WaitFor([&] { return module.IpClient().Status() == 1; }));
    module.Stop();
    {
        std::lock_guard<std::mutex> hold(g_seenLock);
        EXPECT_EQ(g_seen, "127.0.0.1 KWZQT58316947 9123");
    }
    StopServer();
    FiniIpsoloLib();

    CDdnsModule idle;
    idle.Start(Settings(0, "0.0.0.0"));
    EXPECT_TRUE(WaitFor([&] { return idle.IpClient().Status() == 10; }));
    const auto stopStart = std::chrono::steady_clock::now();
    idle.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(3));
}
