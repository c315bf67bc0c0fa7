#include "server/protocol/login_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using netproto::LoginGuard;

struct Refusal {
    std::uint32_t peer;
    std::string user;
    bool backedOff;
};

struct GuardFixture {
    std::uint64_t now = 1000000;
    std::vector<Refusal> log;
    LoginGuard guard;
    explicit GuardFixture(std::size_t capacity = LoginGuard::kDefaultCapacity)
        : guard([this] { return now; }, capacity) {
        guard.SetFreeFailures(2);
        guard.SetRefusalLog([this](std::uint32_t peer, const std::string& user, bool backedOff) {
            log.push_back({peer, user, backedOff});
        });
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
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin"));
    EXPECT_FALSE(f.guard.BackedOff(other, "admin"));
    f.now += 999;
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin"));
    f.now += 1;
    EXPECT_FALSE(f.guard.BackedOff(peer, "admin"));
    f.guard.Failed(peer, "admin"); // the next wait is 2 s
    f.now += 1999;
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin"));
    f.now += 1;
    EXPECT_FALSE(f.guard.BackedOff(peer, "admin"));
    for (int i = 0; i < 30; ++i)
        f.guard.Failed(peer, "admin");
    f.now += LoginGuard::kMaxWaitMs - 1; // never more than a minute
    EXPECT_TRUE(f.guard.BackedOff(peer, "admin"));
    f.now += 1;
    EXPECT_FALSE(f.guard.BackedOff(peer, "admin"));
    f.guard.Succeeded(peer);
    f.guard.Failed(peer, "admin");
    EXPECT_FALSE(f.guard.BackedOff(peer, "admin")); // a success starts the count again

    // Every checked failure is logged; a backed-off refusal once per back-off.
    int failures = 0, backedOff = 0;
    for (const Refusal& r : f.log) {
        EXPECT_EQ(r.peer, peer);
        EXPECT_EQ(r.user, "admin");
        (r.backedOff ? backedOff : failures)++;
    }
    EXPECT_EQ(failures, 3 + 1 + 30 + 1);
    EXPECT_EQ(backedOff, 3);
}

TEST(LoginGuard, AFullTableForgetsOnePeerNotEveryone) {
    GuardFixture f(8);
    const std::uint32_t target = 0x0A000001;
    for (int i = 0; i < 3; ++i)
        f.guard.Failed(target, "admin");
    ASSERT_TRUE(f.guard.BackedOff(target, "admin"));
    // Many other addresses fill the table again and again; the backed-off peer keeps its wait.
    for (std::uint32_t p = 1; p <= 100; ++p) {
        f.now += 1;
        f.guard.Failed(0x0B000000 + p, "x");
        ASSERT_TRUE(f.guard.BackedOff(target, "admin")) << p;
    }
    EXPECT_EQ(f.guard.Peers(), 8u);
    EXPECT_FALSE(f.guard.BackedOff(0x0B000000 + 1, "x")); // forgotten, not the target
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

} // namespace
