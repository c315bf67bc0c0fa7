#include "server/protocol/login_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using netproto::LoginGuard;

struct GuardFixture {
    std::uint64_t now = 1000000;
    std::vector<LoginGuard::BackOff> log;
    LoginGuard guard;
    explicit GuardFixture(std::size_t capacity = LoginGuard::kDefaultCapacity)
        : guard([this] { return now; }, capacity) {
        guard.SetFreeFailures(2);
        guard.SetAccountFreeFailures(6);
        guard.SetBackOffLog([this](const LoginGuard::BackOff& b) { log.push_back(b); });
    }
    // Fails until the peer is backed off; the failures it took.
    int FailUntilBackedOff(std::uint32_t peer, const std::string& user) {
        int n = 0;
        while (!guard.BackedOff(peer, user) && n < 100) {
            guard.Failed(peer, user);
            ++n;
        }
        return n;
    }
};

TEST(LoginGuard, BackOffDoublesPerPeerAndEndsWithItsTime) {
    GuardFixture f;
    const std::uint32_t peer = 0x0100007F, other = 0x0200007F;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(f.guard.BackedOff(peer, "admin")) << i;
        f.guard.Failed(peer, "admin");
    }
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin")); // 1 s after the third failure
    EXPECT_TRUE(f.guard.BackedOff(peer, ""));
    EXPECT_FALSE(f.guard.BackedOff(other, "guest"));
    f.now += 999;
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin"));
    f.now += 1;
    EXPECT_FALSE(f.guard.BackedOff(peer, "admin"));
    f.guard.Failed(peer, "admin"); // the next wait is 2 s
    f.now += 1999;
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin"));
    f.now += 1;
    EXPECT_FALSE(f.guard.BackedOff(peer, "admin"));
    for (int i = 0; i < 30; ++i) {
        f.guard.Failed(peer, "admin");
        f.now += LoginGuard::kMaxWaitMs;
    }
    f.guard.Failed(peer, "admin");
    f.now += LoginGuard::kMaxWaitMs - 1; // never more than a minute
    EXPECT_TRUE(f.guard.BackedOff(peer, "x"));
    f.now += 1;
    EXPECT_FALSE(f.guard.BackedOff(peer, "x"));
    f.guard.Succeeded(peer, "admin");
    f.guard.Failed(peer, "admin");
    EXPECT_FALSE(f.guard.BackedOff(peer, "x")); // the account's own success starts its count again

    // One row per back-off, with the failures it counted; none for the free failures.
    ASSERT_FALSE(f.log.empty());
    EXPECT_FALSE(f.log.front().account);
    EXPECT_EQ(f.log.front().peer, peer);
    EXPECT_EQ(f.log.front().failures, 3);
    EXPECT_EQ(f.log.front().waitMs, LoginGuard::kFirstWaitMs);
    int peerRows = 0;
    for (const auto& b : f.log)
        peerRows += b.account ? 0 : 1;
    EXPECT_EQ(peerRows, 1 + 1 + 31);
}

// An account holder's success does not wipe the guesses at other accounts from the same address,
// and rotating names or addresses meets the account's own back-off.
TEST(LoginGuard, ASuccessClearsOnlyThatAccountAtThatPeer) {
    GuardFixture f;
    const std::uint32_t peer = 0x0100007F;
    int guesses = 0;
    for (int round = 0; round < 20; ++round) {
        if (f.guard.BackedOff(peer, "admin")) {
            f.now += 500;
            continue;
        }
        f.guard.Failed(peer, "admin");
        ++guesses;
        f.guard.Succeeded(peer, "viewer"); // the guesser's own account
    }
    EXPECT_EQ(guesses, 6); // 3 free, then one after each back-off of 1, 2 and 4 s
    // The viewer's own mistakes are cleared by the viewer's success.
    GuardFixture g;
    for (int round = 0; round < 20; ++round) {
        ASSERT_FALSE(g.guard.BackedOff(peer, "viewer")) << round;
        g.guard.Failed(peer, "viewer");
        g.guard.Succeeded(peer, "viewer");
    }
    EXPECT_TRUE(g.log.empty());
}

TEST(LoginGuard, AnAccountGuessedFromManyPeersIsBackedOffEverywhere) {
    GuardFixture f;
    for (std::uint32_t p = 1; p <= 6; ++p)
        f.guard.Failed(0x0A000000 + p, "admin");
    EXPECT_FALSE(f.guard.BackedOff(0x0B000001, "admin"));
    f.guard.Failed(0x0A000007, "admin");
    EXPECT_TRUE(f.guard.BackedOff(0x0B000001, "admin")); // a fresh address waits too
    EXPECT_FALSE(f.guard.BackedOff(0x0B000001, "viewer"));
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_TRUE(f.log[0].account);
    EXPECT_EQ(f.log[0].user, "admin");
    EXPECT_EQ(f.log[0].failures, 7);
    f.now += LoginGuard::kFirstWaitMs;
    EXPECT_FALSE(f.guard.BackedOff(0x0B000001, "admin")); // a back-off, never a lock-out
}

TEST(LoginGuard, AFullTableNeverForgetsAPeerThatIsBackedOff) {
    GuardFixture f(8);
    const std::uint32_t target = 0x0A000001;
    ASSERT_EQ(f.FailUntilBackedOff(target, "admin"), 3);
    // Many other addresses fill the table again and again; the backed-off peer keeps its wait.
    for (std::uint32_t p = 1; p <= 100; ++p) {
        f.now += 1;
        f.guard.Failed(0x0B000000 + p, "x" + std::to_string(p));
        ASSERT_TRUE(f.guard.BackedOff(target, "")) << p;
    }
    EXPECT_EQ(f.guard.Peers(), 8u);
    // Addresses that are all backed off keep their places: a table full of them takes no more.
    GuardFixture g(4);
    for (std::uint32_t p = 1; p <= 4; ++p)
        ASSERT_EQ(g.FailUntilBackedOff(0x0C000000 + p, "u" + std::to_string(p)), 3);
    g.guard.Failed(0x0D000001, "v");
    for (std::uint32_t p = 1; p <= 4; ++p)
        EXPECT_TRUE(g.guard.BackedOff(0x0C000000 + p, "")) << p;
    // Of those not backed off, the one whose last failure is oldest goes first.
    GuardFixture h(2);
    h.guard.Failed(0x0E000002, "b");
    h.guard.Failed(0x0E000002, "b");
    h.now += 10;
    h.guard.Failed(0x0E000001, "a"); // fewer failures, but the later
    h.now += 10;
    h.guard.Failed(0x0E000003, "c");
    h.guard.Failed(0x0E000001, "a");
    h.guard.Failed(0x0E000001, "a");
    EXPECT_TRUE(h.guard.BackedOff(0x0E000001, "")); // kept its earlier failure
}

// Wrong session numbers back off the address's numbers, never its logins. When every place holds an
// address backed off, an address the table does not count is still checked: one that holds no
// session goes uncounted (no number it names is right), one that holds a session takes the place of
// an address that held none, and is backed off like any other.
TEST(LoginGuard, WrongNumbersBackOffNumbersAndAFullTableCountsAddressesThatHoldSessions) {
    GuardFixture f(2);
    f.guard.SetFreeWrongNumbers(1);
    const std::uint32_t a = 0x0A000001, b = 0x0A000002, c = 0x0A000003, d = 0x0A000004, e = 0x0A000005;
    EXPECT_EQ(f.guard.WrongNumber(a, false).waitMs, 0u);
    EXPECT_TRUE(f.guard.NumberAdmitted(a));
    EXPECT_EQ(f.guard.WrongNumber(a, false).waitMs, 1000u);
    EXPECT_FALSE(f.guard.NumberAdmitted(a));
    EXPECT_FALSE(f.guard.BackedOff(a, "admin")) << "wrong numbers backed off the logins";
    EXPECT_EQ(f.guard.Peers(), 0u);
    f.guard.WrongNumber(b, false);
    EXPECT_EQ(f.guard.WrongNumber(b, false).waitMs, 1000u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(f.guard.NumberAdmitted(c)) << "a full table refused an address it does not count";
        EXPECT_EQ(f.guard.WrongNumber(c, false).failures, 0);
    }
    EXPECT_TRUE(f.guard.NumberAdmitted(d));
    EXPECT_EQ(f.guard.WrongNumber(d, true).waitMs, 0u);
    EXPECT_EQ(f.guard.WrongNumber(d, true).waitMs, 1000u);
    EXPECT_FALSE(f.guard.NumberAdmitted(d)) << "an address that holds a session went uncounted";
    EXPECT_EQ(f.guard.WrongNumber(e, true).failures, 1); // takes the last place of no session
    EXPECT_FALSE(f.guard.NumberAdmitted(d)) << "an address that holds a session gave way";
    f.now += 1000;
    EXPECT_TRUE(f.guard.NumberAdmitted(d));
    EXPECT_EQ(f.guard.WrongNumber(d, true).waitMs, 2000u); // the count goes on: the wait doubles
}

// An attacker fills the table with addresses that renew one wrong number each as soon as their
// back-off lets them, for an hour of the guard's clock. The administrator's client, which never
// named a wrong number, is checked every second of it.
TEST(LoginGuard, AFullTableOfBackedOffAddressesRefusesNoOther) {
    GuardFixture f;
    const std::uint32_t admin = 0x0A0000FE;
    std::vector<std::uint64_t> due(LoginGuard::kDefaultCapacity, f.now);
    auto attack = [&] {
        for (std::size_t i = 0; i < due.size(); ++i) {
            const std::uint32_t peer = 0x0B000000 + std::uint32_t(i);
            while (due[i] <= f.now && f.guard.NumberAdmitted(peer))
                due[i] = f.now + f.guard.WrongNumber(peer, false).waitMs;
        }
    };
    attack();
    ASSERT_EQ(std::count_if(due.begin(), due.end(), [&](std::uint64_t t) { return t > f.now; }),
              std::ptrdiff_t(due.size()))
        << "every address of the attacker is backed off";
    int admitted = 0;
    for (int second = 0; second < 3600; ++second) {
        f.now += 1000;
        attack();
        admitted += f.guard.NumberAdmitted(admin) ? 1 : 0;
    }
    EXPECT_EQ(admitted, 3600);
}

TEST(LoginGuard, ChallengesAreFreshAndAFailingRandomSourceGivesNone) {
    LoginGuard guard;
    const std::string a = guard.Challenge(), b = guard.Challenge();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    guard.SetRandomSource([](std::uint8_t*, std::size_t) { return false; });
    EXPECT_EQ(guard.Challenge(), "");
}

// One guess a second at the administrator from 200 addresses for an hour: the account stays backed
// off for them, yet its holder logs in from the address it last logged in from every time, and the
// guesses checked stay at the account back-off's bound.
TEST(LoginGuard, GuessesFromElsewhereNeverKeepTheHolderOut) {
    GuardFixture f;
    f.guard.SetSleeper([&f](std::uint64_t ms) { f.now += ms; });
    const std::uint32_t home = 0x0100000A, elsewhere = 0x0200000A;
    f.guard.Succeeded(home, "admin");
    int checked = 0, holderRefused = 0;
    const std::uint64_t start = f.now;
    for (int i = 0; f.now - start < 3600000; ++i) {
        const std::uint32_t stranger = 0x0B000000 + std::uint32_t(i % 200);
        const LoginGuard::Admission admitted = f.guard.Admit(stranger, "admin");
        if (admitted == LoginGuard::Admission::Check) {
            f.guard.Failed(stranger, "admin");
            ++checked;
        } else if (admitted == LoginGuard::Admission::Settle) {
            EXPECT_EQ(f.guard.Settle(stranger, "admin", false), LoginGuard::Admission::AccountWaits);
            ++checked;
        }
        if (i % 60 == 0) {
            if (f.guard.BackedOff(home, "admin") ||
                f.guard.Admit(home, "admin") != LoginGuard::Admission::Check)
                ++holderRefused;
            else
                f.guard.Succeeded(home, "admin");
        }
        f.now += 1000;
    }
    EXPECT_EQ(holderRefused, 0);
    EXPECT_LE(checked, 6 + 90); // the free failures, then about one and a half a minute
    EXPECT_GE(checked, 60);     // a back-off, never a lock-out
    // An address the holder never logged in from waits like any other.
    EXPECT_TRUE(f.guard.BackedOff(elsewhere, "admin"));
    EXPECT_EQ(f.guard.Admit(elsewhere, "admin", false), LoginGuard::Admission::AccountWaits);
    EXPECT_FALSE(f.guard.KnownPeer(elsewhere));
    EXPECT_TRUE(f.guard.KnownPeer(home));
}

// A login of a backed-off account from another address during a short back-off is checked at once:
// a wrong one is refused without a wait (as a name no account has is), and the account's next
// back-off follows the one under way; a right one waits the back-off out and gets in. A long
// back-off, or one another login already holds, refuses without a check or a wait.
TEST(LoginGuard, AShortAccountBackOffChecksOneLoginAndDelaysOnlyARightOne) {
    using A = LoginGuard::Admission;
    GuardFixture f;
    std::vector<std::uint64_t> slept;
    f.guard.SetSleeper([&](std::uint64_t ms) {
        slept.push_back(ms);
        f.now += ms;
    });
    for (std::uint32_t p = 1; p <= 7; ++p)
        f.guard.Failed(0x0A000000 + p, "admin"); // the seventh begins a 1 s back-off
    EXPECT_EQ(f.guard.Admit(0x0B000001, "admin"), A::Settle);
    EXPECT_EQ(f.guard.Admit(0x0B000002, "admin"), A::AccountWaits) << "one login at a time";
    EXPECT_EQ(f.guard.Settle(0x0B000001, "admin", false), A::AccountWaits);
    EXPECT_TRUE(slept.empty());
    // The wrong one's 2 s follow the second under way: a right login waits out all three.
    EXPECT_EQ(f.guard.Admit(0x0B000002, "admin"), A::Settle);
    EXPECT_EQ(f.guard.Settle(0x0B000002, "admin", true), A::Check);
    EXPECT_EQ(slept, std::vector<std::uint64_t>({3 * LoginGuard::kFirstWaitMs}));
    f.guard.Succeeded(0x0B000002, "admin");
    EXPECT_EQ(f.guard.Admit(0x0B000001, "nobody"), A::Check);
    // Failures until the account's wait is longer than a login is delayed.
    while (f.log.back().waitMs <= LoginGuard::kMaxDelayMs)
        f.guard.Failed(0x0C000000 + std::uint32_t(f.log.size()), "admin");
    slept.clear();
    EXPECT_EQ(f.guard.Admit(0x0B000001, "admin"), A::AccountWaits);
    EXPECT_EQ(f.guard.Admit(0x0B000001, "admin", false), A::AccountWaits);
    EXPECT_TRUE(slept.empty());
}

// A wrong guess at the administrator every 0.5 s from rotating addresses keeps the account backed
// off; its holder mistypes once at the address he logged in from and then types the right password
// every 5 s for 100 s: every one is checked. Further typos there are answered as a back-off of that
// address (never as a refusal of the account), which doubles from 1 s; after a few of them the
// address is exempt no more, and is then told of the back-off rather than refused.
TEST(LoginGuard, TheHoldersOwnTyposKeepHisAddressExempt) {
    GuardFixture f;
    f.guard.SetFreeFailures(LoginGuard::kDefaultFreeFailures);
    f.guard.SetSleeper([&f](std::uint64_t ms) { f.now += ms; });
    const std::uint32_t home = 0x0100000A;
    f.guard.Succeeded(home, "admin");
    int tick = 0;
    const auto attack = [&](std::uint64_t ms) { // the stranger's guesses meanwhile
        for (const std::uint64_t end = f.now + ms; f.now < end; f.now += 500, ++tick) {
            const std::uint32_t stranger = 0x0B000000 + std::uint32_t(tick % 50);
            if (f.guard.Admit(stranger, "admin", false) == LoginGuard::Admission::Check)
                f.guard.Failed(stranger, "admin");
        }
    };
    attack(120000);
    ASSERT_TRUE(f.guard.BackedOff(0x0C000001, "admin"));
    ASSERT_EQ(f.guard.Admit(home, "admin"), LoginGuard::Admission::Check);
    f.guard.Failed(home, "admin"); // the typo
    int accepted = 0, tries = 0;
    for (; tries < 20; ++tries) {
        attack(5000);
        if (f.guard.Admit(home, "admin") == LoginGuard::Admission::Check) {
            f.guard.Succeeded(home, "admin");
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, tries);
    EXPECT_TRUE(f.guard.BackedOff(0x0C000001, "admin")) << "the attack is still backed off";

    // Typos in a row: the first two are free, each further one waits 1 s, 2 s, 4 s (an attempt
    // within it is told to wait, unchecked); past five the account's back-off holds there too.
    const struct {
        int typos;
        LoginGuard::Admission at_once, after_the_wait;
    } cases[] = {
        {1, LoginGuard::Admission::Check, LoginGuard::Admission::Check},
        {2, LoginGuard::Admission::Check, LoginGuard::Admission::Check},
        {3, LoginGuard::Admission::PeerWaits, LoginGuard::Admission::Check},
        {5, LoginGuard::Admission::PeerWaits, LoginGuard::Admission::Check},
        {6, LoginGuard::Admission::PeerWaits, LoginGuard::Admission::PeerWaits},
    };
    const auto strangerFails = [&] { f.guard.Failed(0x0D000001, "admin"); }; // the back-off goes on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typos);
        for (int i = 0; i < c.typos; ++i) {
            if (i > 0)
                attack(LoginGuard::kTypoMaxWaitMs);
            f.guard.Failed(home, "admin");
        }
        strangerFails();
        EXPECT_EQ(f.guard.Admit(home, "admin"), c.at_once);
        attack(LoginGuard::kTypoMaxWaitMs);
        strangerFails();
        EXPECT_EQ(f.guard.Admit(home, "admin"), c.after_the_wait);
        // A success clears the typos (the address's own back-off after its sixth failure ended).
        f.guard.Succeeded(home, "admin");
    }
}

} // namespace
