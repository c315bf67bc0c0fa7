#include "server/protocol/login_guard.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace netproto {

namespace {
std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
// The operating system's source (std::random_device reads it and throws when it fails).
bool SystemRandom(std::uint8_t* buffer, std::size_t size) {
    try {
        std::random_device device;
        for (std::size_t i = 0; i < size; ++i)
            buffer[i] = static_cast<std::uint8_t>(device());
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

LoginGuard::LoginGuard(Clock clock, std::size_t capacity)
    : clock_(clock ? std::move(clock) : Clock(SteadyMs)), capacity_(capacity > 0 ? capacity : 1),
      random_(SystemRandom) {}

void LoginGuard::SetRandomSource(RandomSource random) {
    std::lock_guard<std::mutex> lock(mutex_);
    random_ = random ? std::move(random) : RandomSource(SystemRandom);
}

std::string LoginGuard::Challenge() {
    RandomSource random;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        random = random_;
    }
    std::uint8_t bytes[16];
    if (!random(bytes, sizeof bytes))
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

void LoginGuard::SetFreeFailures(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    freeFailures_ = count < 0 ? 0 : count;
}

void LoginGuard::SetRefusalLog(RefusalLog log) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = std::move(log);
}

bool LoginGuard::BackedOff(std::uint32_t peer, const std::string& user) {
    RefusalLog log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(peer);
        if (it == entries_.end() || clock_() >= it->second.until)
            return false;
        if (!it->second.refusalLogged) {
            it->second.refusalLogged = true;
            log = log_;
        }
    }
    if (log)
        log(peer, user, true);
    return true;
}

// A full table first forgets the peers whose back-off is long over, then the one with the fewest
// failures (of those, the one that failed longest ago); the others keep their counts.
void LoginGuard::MakeRoom(std::uint64_t now) {
    if (entries_.size() < capacity_)
        return;
    for (auto it = entries_.begin(); it != entries_.end();)
        it = now >= it->second.until && now - it->second.last >= kMaxWaitMs ? entries_.erase(it)
                                                                            : std::next(it);
    if (entries_.size() < capacity_)
        return;
    auto least = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.failures != b.second.failures ? a.second.failures < b.second.failures
                                                      : a.second.last < b.second.last;
    });
    entries_.erase(least);
}

void LoginGuard::Failed(std::uint32_t peer, const std::string& user) {
    RefusalLog log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint64_t now = clock_();
        if (entries_.find(peer) == entries_.end())
            MakeRoom(now);
        Entry& e = entries_[peer];
        ++e.failures;
        e.last = now;
        if (e.failures > freeFailures_) {
            const int steps = e.failures - freeFailures_ - 1;
            const std::uint64_t wait = steps >= 16 ? kMaxWaitMs : std::min(kFirstWaitMs << steps, kMaxWaitMs);
            e.until = now + wait;
            e.refusalLogged = false;
        }
        log = log_;
    }
    if (log)
        log(peer, user, false);
}

void LoginGuard::Succeeded(std::uint32_t peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(peer);
}

std::size_t LoginGuard::Peers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

LoginGuard& RemoteLoginGuard() {
    static LoginGuard guard;
    return guard;
}

} // namespace netproto
