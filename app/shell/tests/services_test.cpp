// The remote configuration host of the program: a new DDNS record restarts the updater when it is
// enabled and stops it when not; the engine keeps the record either way.
#include "app/shell/services.h"
#include "engine/app_object.h"
#include "server/remotecfg/remote_cfg_server.h"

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
