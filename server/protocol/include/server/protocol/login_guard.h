// The login policy of every remote entry (web pages, device protocol, remote configuration).
// Failed logins are counted per peer address, per account at that peer, and per account from any
// peer. A few failures of a peer are free; each further one makes the peer wait out a back-off that
// doubles from 1 s up to a minute, during which its logins are refused unchecked. An account that
// fails more often from any peers is backed off the same way for the remote peers (the local
// console does not pass here), except the few addresses it last logged in from that have not failed
// it more than a few times themselves: a stranger's guesses never keep the account's holder out.
// Such an address's own failures of the account are counted on their own with a small back-off of
// their own, answered as a back-off, never as a wrong password. Another peer's login during a
// short account back-off is checked at once (one at a time, so the guesses checked stay as few):
// a right one waits for the back-off's end instead of being refused, a wrong one is refused at once
// (as an unknown name is, so that the answer's time does not tell which names exist) and its
// failure's back-off follows the one under way. A success clears only what that account failed at that peer,
// so an account holder cannot wipe the count of the guesses at other accounts. It also makes the login
// challenges, and counts the wrong session numbers that an address names, apart from its logins: a few
// are free, each further one makes the address's requests that name a number wait out a back-off that
// doubles from 1 s up to a minute. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace netproto {

class LoginGuard {
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<std::uint64_t()>;
    // A back-off began: once per back-off, with the failures counted up to it.
    struct BackOff {
        bool account = false;   // the account from any peers; otherwise the peer
        std::uint32_t peer = 0; // IPv4, network byte order: the peer whose failure began it
        std::string user;       // the name tried last
        int failures = 0;
        std::uint64_t waitMs = 0;
    };
    using BackOffLog = std::function<void(const BackOff&)>;
    // Fills the buffer with unpredictable bytes; false when it cannot.
    using RandomSource = std::function<bool(std::uint8_t* buffer, std::size_t size)>;
    // Waits the given milliseconds of the clock.
    using Sleeper = std::function<void(std::uint64_t ms)>;
    enum class Admission {
        Check,        // check the login
        PeerWaits,    // the peer (or a known address's own typos of the account) is backed off: refused
                      // unchecked, as a back-off
        AccountWaits, // the account is backed off for this peer: refused unchecked, as a plain refusal
        Settle        // the account's short back-off holds for this peer: check the login, then Settle()
    };

    static constexpr std::uint64_t kFirstWaitMs = 1000;
    static constexpr std::uint64_t kMaxWaitMs = 60000;
    // A count no failure has added to for this long (and not backed off) starts again.
    static constexpr std::uint64_t kForgetMs = 15 * 60000;
    static constexpr std::size_t kDefaultCapacity = 4096;
    static constexpr int kDefaultFreeFailures = 5;
    static constexpr int kDefaultAccountFreeFailures = 20;
    // Addresses remembered per account as those it logged in from.
    static constexpr std::size_t kGoodPeers = 4;
    // An account back-off with at most this long to go delays a login instead of refusing it.
    static constexpr std::uint64_t kMaxDelayMs = 10000;
    // An address the account logged in from stays exempt from its back-off through this many of its
    // own failures of the account; the first kFreeTypos of them are free, each further one makes the
    // address wait for the account, doubling from 1 s up to kTypoMaxWaitMs.
    static constexpr int kExemptTypos = 5;
    static constexpr int kFreeTypos = 2;
    static constexpr std::uint64_t kTypoMaxWaitMs = 8000;
    // Wrong session numbers an address names before each further one makes it wait.
    static constexpr int kDefaultFreeWrongNumbers = 8;

    explicit LoginGuard(Clock clock = {}, std::size_t capacity = kDefaultCapacity);

    // Free failures of one peer, and of one account from any peers.
    void SetFreeFailures(int count);
    void SetAccountFreeFailures(int count);
    void SetFreeWrongNumbers(int count);
    void SetBackOffLog(BackOffLog log);
    void SetRandomSource(RandomSource random);
    void SetSleeper(Sleeper sleeper);

    // A fresh challenge: 16 random bytes as 32 lower-case hexadecimal characters; empty when the
    // random source fails, and the login then fails (a guessable challenge makes digests replayable).
    std::string Challenge();

    // True when the login must wait: the peer, or the account named (empty: not known yet), is
    // backed off. Such a login is refused without being checked.
    bool BackedOff(std::uint32_t peer, const std::string& user);
    // What to do with a login of `user` (empty: not known yet) from `peer`. With `mayWait` a login
    // during a short account back-off that no other login of the account holds is admitted as
    // Settle, to be checked and then settled (a caller whose thread serves others passes false).
    Admission Admit(std::uint32_t peer, const std::string& user, bool mayWait = true);
    // Ends a login admitted as Settle, checked by the caller. A right one (`proved`) waits out the
    // account's back-off and gets the verdict then (Check: it succeeds, and the caller counts the
    // success). A wrong one is counted as Failed counts it, except that the account's new back-off
    // begins where the one under way ends; it returns AccountWaits at once.
    Admission Settle(std::uint32_t peer, const std::string& user, bool proved);
    // Whether any account logged in from `peer` lately.
    bool KnownPeer(std::uint32_t peer) const;
    // A checked login failed: counted against the peer, the account at the peer and the account.
    void Failed(std::uint32_t peer, const std::string& user);
    // A login succeeded: what the account failed at this peer is taken off the counts.
    void Succeeded(std::uint32_t peer, const std::string& user);
    // Whether a request of `peer` that names a session number may be checked now: false while the
    // address's back-off for wrong numbers runs (the request is then refused unchecked). An address
    // the table does not count is always checked.
    bool NumberAdmitted(std::uint32_t peer) const;
    // The peer named a session number that is no live session of its address; `holdsSession` tells
    // whether the address holds any live session (so that a number it names could be right). The
    // back-off it begins (account false, user empty), or one with waitMs 0 when it begins none.
    // Logins are not affected. An address that holds a session is always counted: when every place
    // holds an address backed off, it takes the place of one that held no session at its last wrong
    // number. One that holds none may go uncounted then: no number it names is right.
    BackOff WrongNumber(std::uint32_t peer, bool holdsSession);
    // Peers with a count (at most the capacity).
    std::size_t Peers() const;
    // Forgets every count, back-off and known peer; the settings stay (tests of the process's guard).
    void Clear();

private:
    struct Count {
        int failures = 0;
        std::uint64_t until = 0; // the back-off ends then
        std::uint64_t last = 0;  // the last failure
        bool Waiting(std::uint64_t now) const { return now < until; }
        bool Stale(std::uint64_t now) const { return !Waiting(now) && now - last >= kForgetMs; }
        // Counts a failure; the wait it begins, or 0 when it begins none. The wait runs from `from`
        // when that is later than now.
        std::uint64_t Fail(std::uint64_t now, int free, std::uint64_t maxWait = kMaxWaitMs,
                           std::uint64_t from = 0);
    };
    // An address's wrong session numbers.
    struct Number {
        Count count;
        bool holdsSession = false; // at its last wrong number
    };
    struct Peer {
        Count count;
        // Each name tried at this peer: its failures here, with the small back-off that holds for an
        // address the account logged in from.
        std::map<std::string, Count> byAccount;
    };
    template <class Map> bool MakeRoom(Map& map, std::uint64_t now);
    // The account last logged in from this peer.
    bool Known(std::uint32_t peer, const std::string& user) const;
    // The failures of the account at this peer (a known one: its typos).
    const Count* Typos(std::uint32_t peer, const std::string& user) const;
    // The account's back-off does not hold for this peer.
    bool Exempt(std::uint32_t peer, const std::string& user, std::uint64_t now) const;
    // The account's login from this peer waits, and how: PeerWaits, AccountWaits or Check.
    Admission Verdict(std::uint32_t peer, const std::string& user, std::uint64_t now) const;
    bool AccountWaiting(const std::string& user, std::uint64_t now) const;
    // Failed; with `follow` the account's new back-off follows the one under way.
    void Record(std::uint32_t peer, const std::string& user, bool follow);

    Clock clock_;
    std::size_t capacity_;
    int freeFailures_ = kDefaultFreeFailures;
    int accountFreeFailures_ = kDefaultAccountFreeFailures;
    int freeWrongNumbers_ = kDefaultFreeWrongNumbers;
    BackOffLog log_;
    RandomSource random_;
    Sleeper sleeper_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Peer> peers_;
    std::map<std::string, Count> accounts_;
    std::map<std::string, std::vector<std::uint32_t>> good_; // latest last
    std::set<std::string> delayed_;                          // accounts a login waits for
    std::map<std::uint32_t, Number> numbers_;
};

// The one policy of the process, shared by all remote entries.
LoginGuard& RemoteLoginGuard();

} // namespace netproto
