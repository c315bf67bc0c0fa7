// The simulator announces itself to the IP server of sdk/ipsolo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tools/devsim/simulator.h"
#include "sdk/ipsolo/ipsolo.h"

namespace {

using namespace std::chrono_literals;

// Runs the SDK's IP server and a simulated device in one process and checks what reaches the
// server's callback. OnNewConnection copies each announcement into globals guarded by g_m; the
// test polls the count until two have arrived, then compares address, serial and port with the
// simulator's own. The server must be running before the simulator is configured, because its port
// is asked from it.
std::mutex g_m;
std::string g_address, g_serial;
uint32_t g_port = 0;
int g_calls = 0;

int OnNewConnection(uintptr_t, const char* address, uintptr_t, const char* serial, uintptr_t, uint32_t port) {
    std::lock_guard lk(g_m);
    g_address = address;
    g_serial = serial;
    g_port = port;
    ++g_calls;
    return 0;
}

} // namespace

TEST(DevsimRegistration, IpServerLearnsAddressSerialAndPortAndTheDeviceRepeats) {
    {
        std::lock_guard lk(g_m);
        g_calls = 0; // this run's registrations only
    }
    ASSERT_TRUE(InitIpsoloLib());
    SetNewConnectionCallBack(OnNewConnection);
    ASSERT_TRUE(StartServer(0, 0));
    ASSERT_TRUE(RunServer());

    devsim::SimConfig cfg;
    unsigned pid = unsigned(getpid());
    // The process id picks the loopback address, so that tests running side by side seldom
    // collide: pid 12345 gives 50 and 97 as the last two parts.
    cfg.address = "127.12." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
    cfg.port = 0;
    cfg.channels = 1;
    cfg.serial = "DS0123456789A";
    cfg.ipServer = "127.0.0.1";
    cfg.ipServerPort = GetServerPort(0);
    cfg.registerIntervalMs = 300;
    devsim::Simulator sim(cfg);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    auto calls = [] {
        std::lock_guard lk(g_m);
        return g_calls;
    };
    for (int i = 0; i < 2000 && calls() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(calls(), 2);
    EXPECT_EQ(sim.RegistrationStatus(), 1);
    {
        std::lock_guard lk(g_m);
        EXPECT_EQ(g_address, cfg.address);
        EXPECT_EQ(g_serial, cfg.serial);
        EXPECT_EQ(g_port, sim.Port());
    }
    // A server that is gone: the attempt fails and the device keeps trying.
    EXPECT_TRUE(StopServer());
    // The status turns to 2 only once a later attempt has failed, so it is polled, for up to about
    // 20 s.
    for (int i = 0; i < 2000 && sim.RegistrationStatus() != 2; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim.RegistrationStatus(), 2);
    sim.Stop();
    EXPECT_TRUE(FiniIpsoloLib());
}
