#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/ipsolo/ipsolo.h"
#include "sdk/ipsolo/registration.h"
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
