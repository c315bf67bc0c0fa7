// The real Vidmesh client asks an IP server where a registered station is.
#include "controls/shared/vidmesh.h"

#include "sdk/ipsolo/ipsolo.h"
#include "sdk/ipsolo/registration.h"
#include "sdk/ombra/net_io.h"

#include <gtest/gtest.h>

#include <string>

namespace ctl {
namespace {

TEST(VidmeshIpsolo, FindsARegisteredStation) {
    // The library must be initialised before its server is started and run. Port 0 leaves the
    // choice to the system, so the real ports are read back: GetServerPort(0) takes the
    // registration, GetServerPort(1) answers the client's queries.
    ASSERT_TRUE(InitIpsoloLib());
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());
    ipsolo::Registration station;
    // The station states this address, yet the queries below expect the loopback address its
    // message came from.
    station.address = 0xC0A8010A; // 192.168.1.10
    station.name = "Lobby";
    station.identity = "TV2000-0042";
    station.port = 8000;
    {
        ombra_net::Socket c = ombra_net::Connect("127.0.0.1", GetServerPort(0), 2000);
        ASSERT_TRUE(c.Valid());
        const auto msg = ipsolo::EncodeRegistration(station);
        ASSERT_TRUE(ombra_net::SendAll(c.Fd(), msg.data(), msg.size()));
        // Waiting for the whole reply holds the first query back until the server has answered the
        // registration.
        std::uint8_t reply[16];
        ASSERT_EQ(ombra_net::RecvExact(c.Fd(), reply, sizeof reply, 10000), sizeof reply);
    }
    const std::string server = "127.0.0.1:" + std::to_string(GetServerPort(1));
    auto vm = MakeVidmeshClient();
    struct Case {
        std::string server, name, serial, address;
        int error;
    } cases[] = {
        {server, "", "TV2000-0042", "127.0.0.1", 0}, // the registration's sender
        {"http://127.0.0.1:" + std::to_string(GetServerPort(1)), "Lobby", "", "127.0.0.1", 0},
        {server, "Lobby", "TV2000-0001", "", 0}, // not registered
        {server, "", "", "", 17},
        {"127.0.0.1:port", "Lobby", "", "", 17},
        {"127.0.0.1:1", "Lobby", "", "", 7}, // no IP server there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vm->GetServerIPByIpsolo(c.server, c.name, c.serial), c.address)
            << c.server << " " << c.name;
        // The error is compared only for an empty answer. It tells a station that is not
        // registered (0) from bad parameters (17) and a server out of reach (7).
        if (c.address.empty())
            EXPECT_EQ(vm->GetLastError(), c.error) << c.server << " " << c.name;
    }
    EXPECT_TRUE(FiniIpsoloLib());
}

} // namespace
} // namespace ctl
