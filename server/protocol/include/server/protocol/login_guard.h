// The login policy of every remote entry (web pages, device protocol, remote configuration): per
// peer address, a few failed logins are free; each further one makes the peer wait out a back-off
// that doubles from 1 s up to a minute, during which its logins are refused unchecked. Refusals go
// to the log the program installs. It also makes the login challenges. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace netproto {

class LoginGuard {
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<std::uint64_t()>;
    // A refused login: the peer (IPv4, network byte order), the name tried, and whether it was
    // refused unchecked because the peer is backed off.
    using RefusalLog = std::function<void(std::uint32_t peer, const std::string& user, bool backedOff)>;
    // Fills the buffer with unpredictable bytes; false when it cannot.
    using RandomSource = std::function<bool(std::uint8_t* buffer, std::size_t size)>;

    static constexpr std::uint64_t kFirstWaitMs = 1000;
    static constexpr std::uint64_t kMaxWaitMs = 60000;
    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit LoginGuard(Clock clock = {}, std::size_t capacity = kDefaultCapacity);

    void SetFreeFailures(int count);
    void SetRefusalLog(RefusalLog log);
    void SetRandomSource(RandomSource random);

    // A fresh challenge: 16 random bytes as 32 lower-case hexadecimal characters; empty when the
    // random source fails, and the login then fails (a guessable challenge makes digests replayable).
    std::string Challenge();

    // True when the peer must wait: its login is refused without being checked. The first such
    // refusal of each back-off is logged.
    bool BackedOff(std::uint32_t peer, const std::string& user);
    // A checked login failed: counted against the peer and logged.
    void Failed(std::uint32_t peer, const std::string& user);
    // A login succeeded: the peer's count starts again.
    void Succeeded(std::uint32_t peer);
    // Peers with a count (at most the capacity).
    std::size_t Peers() const;

private:
    struct Entry {
        int failures = 0;
        std::uint64_t until = 0; // the back-off ends then
        std::uint64_t last = 0;  // the last failure
        bool refusalLogged = false;
    };
    void MakeRoom(std::uint64_t now);

    Clock clock_;
    std::size_t capacity_;
    int freeFailures_ = 5;
    RefusalLog log_;
    RandomSource random_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Entry> entries_;
};

// The one policy of the process, shared by all remote entries.
LoginGuard& RemoteLoginGuard();

} // namespace netproto
