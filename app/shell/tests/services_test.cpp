// The remote configuration host of the program: a new DDNS record restarts the updater when it is
// enabled and stops it when not; the engine keeps the record either way. The remote servers start
// each on its own and are tried again until they listen.
#include "app/shell/services.h"
#include "engine/app_object.h"
#include "platform/net/socket.h"
#include "server/net_server.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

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

} // namespace

TEST(ShellServices, RemoteDdnsChangeRestartsOrStopsTheUpdater) {
    RecordingDdns ddns;
    CSysCore& core = theApp.m_sys;
    core.SysSetDdnsService(&ddns);
    IRemoteCfgHost& host = ShellRemoteCfgHost(nullptr);
    DdnsConfig record;
    record.dnsEnable = 1;
    std::strcpy(record.dnsTavoDomain, "gate.example");
    host.SetDdns(record);
    EXPECT_EQ(ddns.calls, (std::vector<std::string>{"stop", "start gate.example"}));
    record.dnsEnable = 0;
    host.SetDdns(record);
    EXPECT_EQ(ddns.calls.back(), "stop");
    EXPECT_EQ(ddns.calls.size(), 3u);
    DdnsConfig kept;
    core.SysGetNetCfg(&kept);
    EXPECT_EQ(kept.dnsEnable, 0);
    EXPECT_STREQ(kept.dnsTavoDomain, "gate.example");
    core.SysSetDdnsService(nullptr);
    core.SysSetDDNSConfig(DdnsConfig());
}

namespace {

// Whether something listens on the loopback port.
bool Listens(int port) {
    net::Socket s;
    return net::ConnectTcp(net::Endpoint{htonl(INADDR_LOOPBACK), htons(static_cast<USHORT>(port))},
                           net::Total(5000), &s) == net::Status::Ok;
}

} // namespace

// The client port held by another program: the configuration server listens all the same, the
// remote access server is named once, and it listens once the port is free, without a restart.
// The configuration port held: the same for the configuration server, and nobody is named.
TEST(ShellServices, EachRemoteServerStartsOnItsOwnAndIsTriedAgainLater) {
    for (const bool accessPortHeld : {true, false}) {
        SCOPED_TRACE(accessPortHeld ? "client port held" : "configuration port held");
        net::Socket holder;
        std::uint16_t held = 0;
        ASSERT_EQ(net::Listen(net::Endpoint{htonl(INADDR_LOOPBACK), 0}, 4, &holder, &held), net::Status::Ok);
        net::Socket spare;
        std::uint16_t free = 0;
        ASSERT_EQ(net::Listen(net::Endpoint{htonl(INADDR_LOOPBACK), 0}, 4, &spare, &free), net::Status::Ok);
        spare.Close();
        const int clientPort = accessPortHeld ? held : free, configPort = accessPortHeld ? free : held;

        CNetServer access;
        access.SetListenAddress("127.0.0.1");
        CRemoteCfgServer config;
        config.SetListenAddress("127.0.0.1");
        std::vector<std::pair<ListeningServer, int>> named;
        StartRemoteServers(
            access, clientPort, config, configPort,
            [&](ListeningServer s, int port) {
                named.push_back({s, port});
            },
            20);
        const int other = accessPortHeld ? configPort : clientPort;
        EXPECT_TRUE(Listens(other));
        if (accessPortHeld)
            EXPECT_EQ(named,
                      (std::vector<std::pair<ListeningServer, int>>{{ListeningServer::RemoteAccess, held}}));
        else
            EXPECT_TRUE(named.empty());

        // Tried again on this thread's timer while the port is held, then once it is free.
        tavo::test::Pump();
        holder.Close();
        EXPECT_TRUE(tavo::test::PumpUntil([&] { return Listens(held); }));
        EXPECT_EQ(named.size(), accessPortHeld ? 1u : 0u);
        StopRemoteServerRetries();
        access.Stop();
        config.Stop();
    }
}
