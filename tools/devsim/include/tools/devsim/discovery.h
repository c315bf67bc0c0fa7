// The device's side of discovery: answers the finder's inquiries with the device's identity, and takes
// a new address, mask and port by its MAC address when the change carries the digest of the
// administrator password keyed with a challenge the device gave out.
#pragma once

#include "sdk/scoutra/wire.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devsim {

class DiscoveryResponder {
public:
    // Applies an accepted change (address, mask, port); false when the device could not take it.
    using Apply = std::function<bool(const std::string& address, const std::string& mask, int port)>;

    DiscoveryResponder(scoutra::DeviceIdentity identity, std::string adminPassword, Apply apply);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Listens on the discovery port (scoutra::DiscoveryPort unless `port` is given).
    bool Start(std::uint16_t port = 0, std::string* error = nullptr);
    void Stop();

    scoutra::DeviceIdentity Identity() const;
    // Replaces the identity the device answers with (what a test's announcement says).
    void SetIdentity(const scoutra::DeviceIdentity& identity);
    // Changes taken so far.
    int ChangesTaken() const { return taken_.load(); }

    // The device's MAC address for a simulated device at `address`: 02-00 and the address's bytes.
    static std::string MacFor(const std::string& address);

private:
    void Run();
    void Handle(const std::uint8_t* frame, int size, const std::string& from, std::uint16_t fromPort);

    mutable std::mutex lock_;
    scoutra::DeviceIdentity identity_;
    std::string password_;
    Apply apply_;
    std::string challenge_;       // the one challenge given out, used once
    std::uint32_t lastTaken_ = 0; // sequence of the last change taken (a repeat is answered again)
    bool hasTaken_ = false;
    std::atomic<int> taken_{0};
    int fd_ = -1, wake_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Simulator;
// Starts answering discovery for a started simulator on `port`. A change taken stops the serving
// device and starts it again, with the same serial, MAC and state of a fresh start, at the new address
// and port (held in `moved`). `announcedChannels` >= 0 replaces the channel count the device announces
// (a device that says 0 channels, or an absurd count). Null (with a message on stderr) when the port
// cannot be opened.
std::unique_ptr<DiscoveryResponder> StartDiscovery(Simulator& sim, std::unique_ptr<Simulator>& moved,
                                                   std::uint16_t port, long long announcedChannels = -1);

} // namespace devsim
