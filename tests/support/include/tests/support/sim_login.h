// A device simulator of one test on a loopback address of its own, with the device SDK logged in to
// it; the end of the object logs out, releases the SDK and stops the simulator. The test links the
// simulator (devsim_core) and the device SDK.
#pragma once

#include "sdk/ombra/ombra_sdk.h"
#include "tools/devsim/simulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace tavo::test {

class SimulatorLogin {
public:
    // The address is 127.0.x.host, x taken from the process id; the port is a free one.
    SimulatorLogin(int host, int channels) {
        config.address = "127.0." + std::to_string(40 + getpid() % 100) + "." + std::to_string(host);
        config.port = 0;
        config.channels = channels;
    }
    SimulatorLogin(const SimulatorLogin&) = delete;
    SimulatorLogin& operator=(const SimulatorLogin&) = delete;
    ~SimulatorLogin() {
        if (login >= 0)
            OMBRA_Logout(login);
        if (m_sdk)
            OMBRA_Cleanup();
        if (sim)
            sim->Stop();
    }
    // Starts the simulator with `config` and logs in as admin.
    ::testing::AssertionResult Start() {
        sim = std::make_unique<devsim::Simulator>(config);
        std::string error;
        if (!sim->Start(&error))
            return ::testing::AssertionFailure() << "the simulator did not start: " << error;
        if (!OMBRA_Init())
            return ::testing::AssertionFailure() << "the device SDK did not start";
        m_sdk = true;
        OMBRA_SetConnectTime(2000, 1);
        OMBRA_DEVICE_INFO info{};
        login = OMBRA_Login(config.address.c_str(), sim->Port(), "admin", "12345", &info);
        if (login < 0)
            return ::testing::AssertionFailure() << "no login to " << config.address;
        return ::testing::AssertionSuccess();
    }

    devsim::SimConfig config;
    std::unique_ptr<devsim::Simulator> sim;
    int32_t login = -1;

private:
    bool m_sdk = false;
};

} // namespace tavo::test
