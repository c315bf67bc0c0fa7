#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/ipsolo/ipsolo.h"
#include "sdk/ipsolo/registration.h"
#include "sdk/ipsolo/registration_table.h"
#include "sdk/ombra/net_io.h"

namespace {

ipsolo::Registration Sample() {
    ipsolo::Registration r;
    r.address = 0xC0A8010A; // 192.168.1.10
    r.name = "Tavo3000";
    r.identity = "KWZQT58316947";
    r.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    r.port = 8000;
    return r;
}

TEST(Registration, SixtyTwoByteLayout) {
    auto bytes = ipsolo::EncodeRegistration(Sample());
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(bytes[0], 62);
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[12], 1);
    const std::uint8_t address[4] = {0xC0, 0xA8, 0x01, 0x0A};
    EXPECT_EQ(std::memcmp(bytes.data() + 13, address, 4), 0);
    EXPECT_EQ(bytes[17], 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 21, "Tavo3000", 8), 0);
    EXPECT_EQ(bytes[29], 13);
    EXPECT_EQ(std::memcmp(bytes.data() + 33, "KWZQT58316947", 13), 0);
    EXPECT_EQ(bytes[46], 6);
    EXPECT_EQ(bytes[50], 0x00);
    EXPECT_EQ(bytes[55], 0x5E);
    EXPECT_EQ(bytes[56], 2);
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 8000);

    auto back = ipsolo::DecodeRegistration(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identity, "KWZQT58316947");
    EXPECT_EQ(back->address, 0xC0A8010Au);
    EXPECT_EQ(back->port, 8000);
}

TEST(Registration, MalformedMessagesAreRefused) {
    auto good = ipsolo::EncodeRegistration(Sample());
    auto mutate = [&](auto f) {
        auto b = good;
        f(b);
        return ipsolo::DecodeRegistration(b.data(), b.size()).has_value();
    };
    EXPECT_FALSE(mutate([](auto& b) { b[0] = 61; }));                  // total length disagrees
    EXPECT_FALSE(mutate([](auto& b) { b[29] = 200; }));                // identity runs past the end
    EXPECT_FALSE(mutate([](auto& b) { b[17] = 0xFF, b[20] = 0xFF; })); // huge name length
    EXPECT_FALSE(mutate([](auto& b) { b[46] = 5; }));                  // MAC of the wrong length
    EXPECT_FALSE(mutate([](auto& b) {
        b.pop_back();
        b[0] = 61;
    })); // truncated port
    EXPECT_FALSE(ipsolo::DecodeRegistration(good.data(), 10));
}

std::mutex g_m;
std::string g_address, g_serial;
std::uint32_t g_port = 0;
std::atomic<int> g_calls{0};

int OnNewConnection(uintptr_t, const char* address, uintptr_t, const char* serial, uintptr_t, uint32_t port) {
    std::lock_guard lk(g_m);
    g_address = address;
    g_serial = serial;
    g_port = port;
    ++g_calls;
    return 0;
}

TEST(IpServer, RegistrationReachesTheCallbackAndIsAnswered) {
    g_calls = 0; // this run's registrations only
    ASSERT_TRUE(InitIpsoloLib());
    SetNewConnectionCallBack(OnNewConnection);
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());
    std::uint16_t port = GetServerPort(0);
    ASSERT_NE(port, 0);

    struct {
        bool valid;
        std::uint8_t expectedByte12;
    } cases[] = {{true, 1}, {false, 0}};
    for (auto& c : cases) {
        ombra_net::Socket s = ombra_net::Connect("127.0.0.1", port, 2000);
        ASSERT_TRUE(s.Valid());
        auto msg = ipsolo::EncodeRegistration(Sample());
        if (!c.valid)
            msg[46] = 5;
        ASSERT_TRUE(ombra_net::SendAll(s.Fd(), msg.data(), msg.size()));
        std::uint8_t reply[16];
        ASSERT_EQ(ombra_net::RecvExact(s.Fd(), reply, 16, 10000), 16u);
        EXPECT_EQ(reply[0], 16);
        EXPECT_EQ(reply[12], c.expectedByte12);
    }
    // Reported on the library's reporting thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_calls.load() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_calls.load(), 1);
    {
        std::lock_guard lk(g_m);
        EXPECT_EQ(g_address, "127.0.0.1"); // the sender's address, not the one the message names
        EXPECT_EQ(g_serial, "KWZQT58316947");
        EXPECT_EQ(g_port, 8000u);
    }
    EXPECT_TRUE(StopServer());
    EXPECT_EQ(GetServerPort(0), 0);
    EXPECT_TRUE(FiniIpsoloLib());
}

// Queries are answered from the registrations the server accepted; what is not a query gets no
// answer, and a query names a name or a serial.
TEST(IpServer, QueriesFindRegisteredAddresses) {
    ASSERT_TRUE(InitIpsoloLib());
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());
    ipsolo::Registration other = Sample();
    other.identity = "OTHER0001";
    other.name = "Yard";
    other.address = 0x0A000005; // 10.0.0.5
    other.port = 9000;
    for (const ipsolo::Registration& r : {Sample(), other}) {
        ombra_net::Socket c = ombra_net::Connect("127.0.0.1", GetServerPort(0), 2000);
        ASSERT_TRUE(c.Valid());
        auto msg = ipsolo::EncodeRegistration(r);
        ASSERT_TRUE(ombra_net::SendAll(c.Fd(), msg.data(), msg.size()));
        std::uint8_t reply[16];
        ASSERT_EQ(ombra_net::RecvExact(c.Fd(), reply, 16, 10000), 16u);
    }
    struct Case {
        const char *name, *serial;
        int result;
        const char* address;
        std::uint16_t port;
    } cases[] = {
        {"", "KWZQT58316947", 1, "127.0.0.1", 8000}, // where the registration came from
        {"Yard", nullptr, 1, "127.0.0.1", 9000},
        {"Yard", "OTHER0001", 1, "127.0.0.1", 9000},
        {"Tavo3000", "OTHER0001", 0, "", 0}, // name and serial of different stations
        {"", "UNKNOWN", 0, "", 0},
        {"", "", -1, "", 0}, // names nothing
    };
    for (const Case& c : cases) {
        char address[16] = {};
        std::uint16_t port = 0;
        EXPECT_EQ(QueryDeviceAddress("127.0.0.1", GetServerPort(1), c.name, c.serial, address, sizeof address,
                                     &port),
                  c.result)
            << c.name << "/" << (c.serial ? c.serial : "null");
        EXPECT_STREQ(address, c.address);
        EXPECT_EQ(port, c.port);
    }
    // A registration sent to the query port is not a query: closed unanswered.
    ombra_net::Socket c = ombra_net::Connect("127.0.0.1", GetServerPort(1), 2000);
    ASSERT_TRUE(c.Valid());
    auto msg = ipsolo::EncodeRegistration(Sample());
    ASSERT_TRUE(ombra_net::SendAll(c.Fd(), msg.data(), msg.size()));
    std::uint8_t reply[4];
    EXPECT_EQ(ombra_net::RecvExact(c.Fd(), reply, sizeof reply, 10000), 0u);
    EXPECT_TRUE(FiniIpsoloLib());
    char address[16] = {};
    EXPECT_EQ(QueryDeviceAddress("127.0.0.1", 1, nullptr, "KWZQT58316947", address, sizeof address, nullptr),
              -1);
}

// A loopback address of this test process's own (`host` 1..250), so that parallel tests do not
// share the server's per-address bounds.
std::string TestAddress(int host) {
    const unsigned pid = unsigned(getpid());
    return "127." + std::to_string(pid / 250 % 200 + 30) + "." + std::to_string(pid % 250 + 1) + "." +
           std::to_string(host);
}

// A connection to the server from the loopback address `from`.
ombra_net::Socket ConnectFrom(const std::string& from, std::uint16_t port) {
    ombra_net::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(from.c_str());
    if (!s.Valid() || ::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        net::Connect(s.Fd(), net::Endpoint{inet_addr("127.0.0.1"), htons(port)}, net::Idle(5000)) !=
            net::Status::Ok)
        return {};
    return s;
}

// Registers `r` from `from`: the reply's accepted byte, or -1 without a reply.
int RegisterFrom(const std::string& from, const ipsolo::Registration& r) {
    ombra_net::Socket c = ConnectFrom(from, GetServerPort(0));
    const auto msg = ipsolo::EncodeRegistration(r);
    std::uint8_t reply[16];
    if (!c.Valid() || !ombra_net::SendAll(c.Fd(), msg.data(), msg.size()) ||
        ombra_net::RecvExact(c.Fd(), reply, sizeof reply, 10000) != sizeof reply)
        return -1;
    return reply[12];
}

// Senders that pace their bytes slowly (a registration or query that claims the largest length, a
// byte at a time) hold up no other sender's registration, not even when they are more than the
// port serves at once, and each is closed within the message deadline.
TEST(IpServer, SlowSendersHoldUpNoRegistrationAndAreClosed) {
    ASSERT_TRUE(InitIpsoloLib());
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());
    std::vector<ombra_net::Socket> slow;
    for (int host = 1; host <= 18; ++host)
        for (int i = 0; i < (host <= 10 ? 4 : 1); ++i) {
            slow.push_back(ConnectFrom(TestAddress(host), GetServerPort(host <= 10 ? 0 : 1)));
            ASSERT_TRUE(slow.back().Valid());
            const std::uint8_t length[4] = {std::uint8_t(ipsolo::kMaxRegistration & 0xFF),
                                            std::uint8_t(ipsolo::kMaxRegistration >> 8), 0, 0};
            ASSERT_TRUE(ombra_net::SendAll(slow.back().Fd(), length, sizeof length));
        }
    std::atomic<bool> done{false};
    std::atomic<std::size_t> closed{0};
    std::thread trickle([&] {
        const std::uint8_t junk = 1;
        while (!done) {
            for (auto& c : slow)
                if (c.Valid() && (net::PeerClosed(c.Fd()) || !ombra_net::SendAll(c.Fd(), &junk, 1))) {
                    c.Close();
                    ++closed;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    ipsolo::Registration r = Sample();
    for (int i = 0; i < 3; ++i) {
        r.identity = "GOOD" + std::to_string(i);
        EXPECT_EQ(RegisterFrom("127.0.0.1", r), 1) << i;
    }
    char address[16] = {};
    EXPECT_EQ(
        QueryDeviceAddress("127.0.0.1", GetServerPort(1), nullptr, "GOOD2", address, sizeof address, nullptr),
        1);
    // However long they keep sending, the slow senders are closed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (closed < slow.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    trickle.join();
    EXPECT_EQ(closed.load(), slow.size());
    EXPECT_TRUE(FiniIpsoloLib());
}

// Waits (bounded) until done() holds; its last answer.
template <class F> bool WaitFor(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// The refused registrations reported: "address serial port holder".
std::mutex g_refusedLock;
std::vector<std::string> g_refused;
int OnRefused(const char* address, const char* serial, uint32_t port, const char* holder) {
    std::lock_guard lk(g_refusedLock);
    g_refused.push_back(std::string(address) + " " + serial + " " + std::to_string(port) + " " + holder);
    return 0;
}

// A serial stays with the address that registered it: another sender can neither replace its
// query answer nor take it over until it expires. Its refused registration is reported with the
// address that holds the serial.
TEST(IpServer, ASerialStaysWithTheAddressThatRegisteredIt) {
    ASSERT_TRUE(InitIpsoloLib());
    ASSERT_EQ(SetRefusedRegistrationCallBack(OnRefused), 1);
    {
        std::lock_guard lk(g_refusedLock);
        g_refused.clear();
    }
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());
    ipsolo::Registration r = Sample();
    EXPECT_EQ(RegisterFrom("127.0.0.1", r), 1);
    r.port = 9999;
    EXPECT_EQ(RegisterFrom(TestAddress(1), r), 0);
    const std::string report = TestAddress(1) + " " + r.identity + " 9999 127.0.0.1";
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard lk(g_refusedLock);
        return g_refused == std::vector<std::string>{report};
    })) << "the refusal is not reported as "
        << report;
    char address[16] = {};
    std::uint16_t port = 0;
    EXPECT_EQ(QueryDeviceAddress("127.0.0.1", GetServerPort(1), nullptr, r.identity.c_str(), address,
                                 sizeof address, &port),
              1);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, 8000);
    // The owner moves it to another port.
    EXPECT_EQ(RegisterFrom("127.0.0.1", r), 1);
    EXPECT_EQ(QueryDeviceAddress("127.0.0.1", GetServerPort(1), nullptr, r.identity.c_str(), address,
                                 sizeof address, &port),
              1);
    EXPECT_EQ(port, 9999);
    EXPECT_TRUE(FiniIpsoloLib());
}

// A host that registered a device's serial first keeps it from the device no more once the
// station says the device is at the device's own address: a registration from there takes the
// serial back, and from any other address it is still refused.
int DeviceIsAtFirstTestAddress(const char* serial, const char* address);

TEST(IpServer, TheDevicesOwnAddressTakesItsSerialBack) {
    ASSERT_TRUE(InitIpsoloLib());
    ASSERT_EQ(SetCurrentAddressCallBack(DeviceIsAtFirstTestAddress), 1);
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());
    ipsolo::Registration r = Sample();
    EXPECT_EQ(RegisterFrom("127.0.0.1", r), 1); // the attacker's
    EXPECT_EQ(RegisterFrom(TestAddress(2), r), 0);
    r.port = 8001;
    EXPECT_EQ(RegisterFrom(TestAddress(1), r), 1); // the device's
    EXPECT_EQ(RegisterFrom("127.0.0.1", r), 0) << "the attacker cannot take it again";
    char address[16] = {};
    std::uint16_t port = 0;
    EXPECT_EQ(QueryDeviceAddress("127.0.0.1", GetServerPort(1), nullptr, r.identity.c_str(), address,
                                 sizeof address, &port),
              1);
    EXPECT_EQ(std::string(address), TestAddress(1));
    EXPECT_EQ(port, 8001);
    EXPECT_TRUE(FiniIpsoloLib());
}

int DeviceIsAtFirstTestAddress(const char* serial, const char* address) {
    return serial == Sample().identity && address == TestAddress(1);
}

// The table's bounds: serials per address and in all, ownership until expiry, renewal.
TEST(Registration, TableBoundsEachAddressAndKeepsSerialsWithTheirOwner) {
    ipsolo::RegistrationTable table({2, 3, 1000});
    const std::uint32_t a = 0x0A000001, b = 0x0A000002, c = 0x0A000003;
    auto reg = [](std::uint32_t address, const char* serial) {
        ipsolo::Registration r = Sample();
        r.address = address;
        r.identity = serial;
        return r;
    };
    const struct {
        std::int64_t now;
        std::uint32_t address;
        const char* serial;
        bool taken;
    } steps[] = {
        {0, a, "S1", true},     {0, a, "S2", true},    {0, a, "S3", false}, // the address's bound
        {0, b, "S3", true},     {0, c, "S4", false},                        // the table's bound
        {10, b, "S1", false},                                               // another address's serial
        {900, a, "S1", true},                                               // renewed by its owner
        {1500, c, "S4", true},                                              // S2 expired: room again
        {1500, b, "S1", false}, {1900, b, "S1", true},                      // S1 expired: anyone may take it
    };
    for (const auto& s : steps)
        EXPECT_EQ(table.Register(reg(s.address, s.serial), s.now), s.taken) << s.now << " " << s.serial;
    const ipsolo::QueryReply found = table.Find({"", "S1"}, 1900);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.address, b);
    EXPECT_TRUE(table.Find({"", "S4"}, 2400).found);
    EXPECT_FALSE(table.Find({"", "S4"}, 2600).found); // an expired entry answers nothing
    EXPECT_LE(table.Size(), 3u);
}

TEST(Registration, QueryCodecRefusesWhatItCannotAnswer) {
    auto good = ipsolo::EncodeQuery({"Yard", "OTHER0001"});
    auto back = ipsolo::DecodeQuery(good.data(), good.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Yard");
    EXPECT_EQ(back->serial, "OTHER0001");
    const std::vector<std::uint8_t> refused[] = {
        ipsolo::EncodeQuery({"", ""}),
        ipsolo::EncodeQuery({std::string(65, 'n'), ""}),
        ipsolo::EncodeQuery({"", std::string(48, 's')}),
        ipsolo::EncodeRegistration(Sample()),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),
    };
    for (const auto& b : refused)
        EXPECT_FALSE(ipsolo::DecodeQuery(b.data(), b.size())) << b.size();
    ipsolo::QueryReply found{true, 0x0A000005, 9000};
    auto bytes = ipsolo::EncodeQueryReply(found);
    auto reply = ipsolo::DecodeQueryReply(bytes.data(), bytes.size());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->found);
    EXPECT_EQ(reply->address, 0x0A000005u);
    EXPECT_EQ(reply->port, 9000);
    bytes[12] = 7;
    EXPECT_FALSE(ipsolo::DecodeQueryReply(bytes.data(), bytes.size()));
}

} // namespace
