// A host that takes every TCP connection on a loopback address and never answers: a login to it
// waits until the test lets it go or the client's answer time runs out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tavo::test {

class SilentHost {
public:
    explicit SilentHost(const std::string& address);
    ~SilentHost();
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    // True once a request has arrived since the last call (a probe that only connects is not one);
    // false after 30 s without one.
    bool WaitForRequest();
    // Closes the connections it holds: a request under way fails.
    void DropConnections() { drop_ = true; }
    int port = 0; // 0 when it could not listen

private:
    void Serve();
    int listener_ = -1;
    std::thread worker_;
    std::atomic<bool> stop_{false}, drop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool requestSeen_ = false;
};

} // namespace tavo::test
