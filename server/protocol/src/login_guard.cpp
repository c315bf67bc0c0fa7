#include "server/protocol/login_guard.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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
      random_(SystemRandom),
      sleeper_([](std::uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

void LoginGuard::SetSleeper(Sleeper sleeper) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sleeper)
        sleeper_ = std::move(sleeper);
}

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

void LoginGuard::SetAccountFreeFailures(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    accountFreeFailures_ = count < 0 ? 0 : count;
}

void LoginGuard::SetFreeWrongNumbers(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    freeWrongNumbers_ = count < 0 ? 0 : count;
}

void LoginGuard::SetBackOffLog(BackOffLog log) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = std::move(log);
}

std::uint64_t LoginGuard::Count::Fail(std::uint64_t now, int free, std::uint64_t maxWait,
                                      std::uint64_t from) {
    if (Stale(now))
        failures = 0;
    ++failures;
    last = now;
    if (failures <= free)
        return 0;
    const int steps = failures - free - 1;
    const std::uint64_t wait = steps >= 16 ? maxWait : std::min(kFirstWaitMs << steps, maxWait);
    until = std::max(now, from) + wait;
    return wait;
}

bool LoginGuard::AccountWaiting(const std::string& user, std::uint64_t now) const {
    auto a = user.empty() ? accounts_.end() : accounts_.find(user);
    return a != accounts_.end() && a->second.Waiting(now);
}

bool LoginGuard::Known(std::uint32_t peer, const std::string& user) const {
    auto g = user.empty() ? good_.end() : good_.find(user);
    return g != good_.end() && std::find(g->second.begin(), g->second.end(), peer) != g->second.end();
}

const LoginGuard::Count* LoginGuard::Typos(std::uint32_t peer, const std::string& user) const {
    auto p = peers_.find(peer);
    if (p == peers_.end())
        return nullptr;
    auto mine = p->second.byAccount.find(user);
    return mine == p->second.byAccount.end() ? nullptr : &mine->second;
}

// One of the addresses the account last logged in from, with at most a few failures of the account
// there since (those long over are forgotten).
bool LoginGuard::Exempt(std::uint32_t peer, const std::string& user, std::uint64_t now) const {
    if (!Known(peer, user))
        return false;
    const Count* typos = Typos(peer, user);
    return !typos || typos->Stale(now) || typos->failures <= kExemptTypos;
}

LoginGuard::Admission LoginGuard::Verdict(std::uint32_t peer, const std::string& user,
                                          std::uint64_t now) const {
    auto p = peers_.find(peer);
    if (p != peers_.end() && p->second.count.Waiting(now))
        return Admission::PeerWaits;
    if (Known(peer, user)) {
        // The holder's own address is told of a back-off as such: a right password is never answered
        // as a wrong one there.
        const Count* typos = Typos(peer, user);
        if (typos && typos->Waiting(now))
            return Admission::PeerWaits;
        return AccountWaiting(user, now) && !Exempt(peer, user, now) ? Admission::PeerWaits
                                                                     : Admission::Check;
    }
    return AccountWaiting(user, now) ? Admission::AccountWaits : Admission::Check;
}

bool LoginGuard::BackedOff(std::uint32_t peer, const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Verdict(peer, user, clock_()) != Admission::Check;
}

LoginGuard::Admission LoginGuard::Admit(std::uint32_t peer, const std::string& user, bool mayWait) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t now = clock_();
    const Admission verdict = Verdict(peer, user, now);
    if (verdict != Admission::AccountWaits)
        return verdict;
    const std::uint64_t left = accounts_[user].until - now;
    if (!mayWait || left > kMaxDelayMs || !delayed_.insert(user).second)
        return Admission::AccountWaits;
    return Admission::Settle;
}

LoginGuard::Admission LoginGuard::Settle(std::uint32_t peer, const std::string& user, bool proved) {
    if (!proved) {
        Record(peer, user, true);
        std::lock_guard<std::mutex> lock(mutex_);
        delayed_.erase(user);
        return Admission::AccountWaits;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t now = clock_();
    auto a = accounts_.find(user);
    const std::uint64_t left = a != accounts_.end() && a->second.Waiting(now) ? a->second.until - now : 0;
    if (left > 0) {
        const Sleeper sleep = sleeper_;
        lock.unlock();
        sleep(std::min(left, kMaxDelayMs));
        lock.lock();
        now = clock_();
    }
    delayed_.erase(user);
    // A failure of the account elsewhere while this one waited began a new back-off.
    return Verdict(peer, user, now);
}

bool LoginGuard::KnownPeer(std::uint32_t peer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [user, peers] : good_)
        if (std::find(peers.begin(), peers.end(), peer) != peers.end())
            return true;
    return false;
}

// A full table first forgets the counts that are long over, then the one whose last failure is the
// oldest of those not backed off. A count still backed off is never forgotten: when every entry
// waits, there is no room (the new one is not counted there).
template <class Map> bool LoginGuard::MakeRoom(Map& map, std::uint64_t now) {
    if (map.size() < capacity_)
        return true;
    auto count = [](auto& entry) -> const Count& {
        if constexpr (std::is_same_v<std::decay_t<decltype(entry.second)>, Count>)
            return entry.second;
        else
            return entry.second.count;
    };
    for (auto it = map.begin(); it != map.end();)
        it = count(*it).Stale(now) ? map.erase(it) : std::next(it);
    if (map.size() < capacity_)
        return true;
    auto oldest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!count(*it).Waiting(now) && (oldest == map.end() || count(*it).last < count(*oldest).last))
            oldest = it;
    if (oldest == map.end())
        return false;
    map.erase(oldest);
    return true;
}

void LoginGuard::Failed(std::uint32_t peer, const std::string& user) {
    Record(peer, user, false);
}

void LoginGuard::Record(std::uint32_t peer, const std::string& user, bool follow) {
    constexpr std::size_t kNamesPerPeer = 64; // further names are counted at the peer only
    std::vector<BackOff> begun;
    BackOffLog log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint64_t now = clock_();
        auto p = peers_.find(peer);
        if (p == peers_.end() && MakeRoom(peers_, now))
            p = peers_.emplace(peer, Peer{}).first;
        if (p != peers_.end()) {
            Peer& entry = p->second;
            if (entry.count.Stale(now))
                entry.byAccount.clear();
            if (entry.byAccount.size() < kNamesPerPeer || entry.byAccount.count(user))
                (void)entry.byAccount[user].Fail(now, kFreeTypos, kTypoMaxWaitMs); // its own back-off
            if (const std::uint64_t wait = entry.count.Fail(now, freeFailures_))
                begun.push_back({false, peer, user, entry.count.failures, wait});
        }
        if (!user.empty()) {
            auto a = accounts_.find(user);
            if (a == accounts_.end() && MakeRoom(accounts_, now))
                a = accounts_.emplace(user, Count{}).first;
            if (a != accounts_.end())
                if (const std::uint64_t wait =
                        a->second.Fail(now, accountFreeFailures_, kMaxWaitMs, follow ? a->second.until : 0))
                    begun.push_back({true, peer, user, a->second.failures, wait});
        }
        log = log_;
    }
    if (log)
        for (const BackOff& b : begun)
            log(b);
}

void LoginGuard::Succeeded(std::uint32_t peer, const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t now = clock_();
    // Only accounts succeed, so the table of good addresses is as long as the account table.
    std::vector<std::uint32_t>& good = good_[user];
    good.erase(std::remove(good.begin(), good.end(), peer), good.end());
    if (good.size() >= kGoodPeers)
        good.erase(good.begin());
    good.push_back(peer);
    int failed = 0;
    auto p = peers_.find(peer);
    if (p != peers_.end()) {
        Peer& entry = p->second;
        auto mine = entry.byAccount.find(user);
        if (mine != entry.byAccount.end()) {
            failed = mine->second.failures;
            entry.byAccount.erase(mine);
            entry.count.failures = std::max(0, entry.count.failures - failed);
        }
        if (entry.count.failures == 0 && !entry.count.Waiting(now))
            peers_.erase(p);
    }
    auto a = user.empty() ? accounts_.end() : accounts_.find(user);
    if (a != accounts_.end()) {
        a->second.failures = std::max(0, a->second.failures - failed);
        if (a->second.failures == 0 && !a->second.Waiting(now))
            accounts_.erase(a);
    }
}

// An address the table does not count is checked even when every place holds an address backed
// off: one that holds no session names no number that is right (a number is a session of its
// address), and one that holds a session is counted at its first wrong number (WrongNumber).
bool LoginGuard::NumberAdmitted(std::uint32_t peer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto p = numbers_.find(peer);
    return p == numbers_.end() || !p->second.count.Waiting(clock_());
}

LoginGuard::BackOff LoginGuard::WrongNumber(std::uint32_t peer, bool holdsSession) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t now = clock_();
    BackOff begun;
    begun.peer = peer;
    auto p = numbers_.find(peer);
    if (p == numbers_.end()) {
        bool room = MakeRoom(numbers_, now);
        if (!room && holdsSession) {
            // Every place holds an address backed off. The one that gives way held no session at
            // its last wrong number (any, when all did), the one counted longest ago first.
            numbers_.erase(
                std::min_element(numbers_.begin(), numbers_.end(), [](const auto& a, const auto& b) {
                    return std::make_pair(a.second.holdsSession, a.second.count.last) <
                           std::make_pair(b.second.holdsSession, b.second.count.last);
                }));
            room = true;
        }
        if (room)
            p = numbers_.emplace(peer, Number{}).first;
    }
    if (p != numbers_.end()) {
        p->second.holdsSession = holdsSession;
        begun.waitMs = p->second.count.Fail(now, freeWrongNumbers_);
        begun.failures = p->second.count.failures;
    }
    return begun;
}

std::size_t LoginGuard::Peers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peers_.size();
}

void LoginGuard::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.clear();
    accounts_.clear();
    good_.clear();
    numbers_.clear();
}

LoginGuard& RemoteLoginGuard() {
    static LoginGuard guard;
    return guard;
}

} // namespace netproto
