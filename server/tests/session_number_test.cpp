// Session numbers against the server: each names one login. The device SDK's clients after a
// restart of the station, and a client that tries numbers near its own at a shared address.
#include "server_harness.h"

#include "sdk/ombra/ombra_sdk.h"
#include "tests/support/pump.h"

#include <atomic>
#include <vector>

using namespace harness;

namespace {

constexpr DWORD kLoopback = 0x7F000001;

class SessionNumbers : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_SetConnectTime(2000, 1);
    }
    void TearDown() override {
        OMBRA_Cleanup();
        ServerTest::TearDown();
    }
    int32_t SdkLogin(const char* user, const char* password) {
        OMBRA_DEVICE_INFO info{};
        return OMBRA_Login("127.0.0.1", static_cast<uint16_t>(port_), user, password, &info);
    }
    // The right the viewer lacks and the administrator holds: the IP-channel table.
    static bool ReadsIpTable(int32_t login) {
        OMBRA_IPPARACFG table{};
        return OMBRA_GetIPParaConfig(login, &table) != 0;
    }
};

} // namespace

// A number holds the slot in its low 7 bits and random bits above them; numbers of earlier logins,
// of other slots or of the old form 0x10000 + slot name nothing, and a failing random source fails
// the login rather than give a number that can be guessed.
TEST_F(SessionNumbers, ANumberNamesOneLoginAndRandomBitsSetItApart) {
    std::vector<DWORD> numbers;
    for (int i = 0; i < 3; ++i) {
        const DWORD number = LoginAdmin();
        ASSERT_TRUE(CNetServer::SessionNumberShape(number)) << std::hex << number;
        EXPECT_EQ(server_->SessionNumber(int(number & 0x7F)), number);
        EXPECT_GE(number, kFirstUserId + 0x80) << std::hex << number; // never 0x10000 + slot
        numbers.push_back(number);
    }
    EXPECT_NE(numbers[0] >> 7, numbers[1] >> 7);
    EXPECT_NE(numbers[1] >> 7, numbers[2] >> 7);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, kFirstUserId + slot)), status::NotLoggedIn) << slot;
    ASSERT_EQ(Ask(port_, Request(cmd::Logout, numbers[0])), status::Ok);
    const DWORD again = LoginAdmin(); // the same slot, another number
    EXPECT_EQ(again & 0x7F, numbers[0] & 0x7F);
    EXPECT_NE(again, numbers[0]);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, numbers[0])), status::NotLoggedIn);

    server_->SetSessionRandom([](std::uint8_t*, std::size_t) { return false; });
    const auto refused = Login(port_, "admin", "80613");
    ASSERT_TRUE(refused.answered);
    EXPECT_EQ(refused.status, status::LoginExchangeFailed);
    EXPECT_EQ(refused.userId, 0u);
}

// The station restarts; a page's control still holds the viewer's number, and the administrator
// logs in from another browser on the same machine and gets the slot that number names. The
// viewer's control is answered "not logged in", logs in again as the viewer and is refused the
// administrator's table; leaving its page ends its own session, never the administrator's.
TEST_F(SessionNumbers, AfterARestartAnOldNumberLogsInAgainAsItsOwnAccount) {
    const int32_t viewer = SdkLogin("viewer", "pw");
    ASSERT_GE(viewer, 0) << OMBRA_GetLastError();
    EXPECT_FALSE(ReadsIpTable(viewer));
    RestartServer();
    const int32_t admin = SdkLogin("admin", "80613");
    ASSERT_GE(admin, 0) << OMBRA_GetLastError();
    ASSERT_TRUE(ReadsIpTable(admin)) << OMBRA_GetLastError();

    EXPECT_FALSE(ReadsIpTable(viewer)) << "the viewer's control acted with the administrator's session";
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_NO_RIGHT));
    int viewers = 0, admins = 0;
    for (int slot = 0; slot < NET_SESSIONS; ++slot) {
        LONG account = -1;
        char name[64] = {};
        if (const DWORD number = server_->SessionNumber(slot);
            number && server_->SessionUser(number, htonl(kLoopback), &account, name)) {
            viewers += account == 1;
            admins += account == 0;
        }
    }
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(admins, 1);

    EXPECT_TRUE(OMBRA_Logout(viewer));
    EXPECT_TRUE(ReadsIpTable(admin)) << "the viewer's logout ended the administrator's session";
    EXPECT_TRUE(OMBRA_Logout(admin));
}

// A viewer at the administrator's address (a shared PC) tries the numbers next to its own, its own
// random bits with the other slots, and the old form: none answers but "not logged in", each try
// at a session of its address counts as a failed login of the address, and the administrator's
// client goes on meanwhile.
TEST_F(SessionNumbers, ClientsAtOneAddressDoNotReachEachOthersSessions) {
    guard_.SetFreeFailures(3);
    const int32_t admin = SdkLogin("admin", "80613");
    ASSERT_GE(admin, 0) << OMBRA_GetLastError();
    const auto viewer = Login(port_, "viewer", "pw");
    ASSERT_EQ(viewer.status, status::Ok);
    std::vector<DWORD> tries;
    for (DWORD d = 1; d <= 4; ++d) {
        tries.push_back(viewer.userId + d);
        tries.push_back(viewer.userId - d);
    }
    for (DWORD slot = 0; slot < 4; ++slot) {
        tries.push_back((viewer.userId & ~0x7Fu) | slot);
        tries.push_back(kFirstUserId + slot);
    }
    const DWORD commands[][2] = {{cmd::FileSearch, 1}, {cmd::Ptz, 1}, {0x110150, 0}, {cmd::LogSearch, 0}};
    for (DWORD number : tries) {
        if (number == viewer.userId)
            continue;
        for (const auto& c : commands)
            EXPECT_EQ(Ask(port_, Request(c[0], number, {c[1], 21, 0})), status::NotLoggedIn)
                << std::hex << number << " " << c[0];
    }
    EXPECT_TRUE(guard_.BackedOff(htonl(kLoopback), "")) << "the tries were not counted";
    EXPECT_TRUE(ReadsIpTable(admin));
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, viewer.userId)), status::Ok);
    EXPECT_TRUE(OMBRA_Logout(admin));
}

// The station restarted during guesses at the viewer's account: the account is backed off for
// addresses it does not know, and the right password of the viewer's client is refused like a wrong
// one. The client's session keeper tries again by itself and gets in once the back-off is over.
TEST_F(SessionNumbers, AClientOfABackedOffAccountGetsInWhenTheBackOffEnds) {
    OMBRA_SetReconnect(100, 1);
    const int32_t viewer = SdkLogin("viewer", "pw");
    ASSERT_GE(viewer, 0) << OMBRA_GetLastError();
    RestartServer();
    std::atomic<std::uint64_t> now{1'000'000};
    netproto::LoginGuard guard([&] { return now.load(); });
    server_->SetLoginGuard(&guard);
    guard.SetAccountFreeFailures(0);
    for (DWORD peer = 1; peer <= 7; ++peer) // guesses from elsewhere: up to a minute's wait
        guard.Failed(htonl(0x0A000000 + peer), "viewer");
    ASSERT_TRUE(guard.BackedOff(htonl(kLoopback), "viewer"));
    auto viewers = [&] {
        int n = 0;
        for (int slot = 0; slot < NET_SESSIONS; ++slot) {
            LONG account = -1;
            char name[64] = {};
            const DWORD number = server_->SessionNumber(slot);
            n += number && server_->SessionUser(number, htonl(kLoopback), &account, name) && account == 1;
        }
        return n;
    };
    char name[32] = {};
    EXPECT_FALSE(OMBRA_GetChannelName(viewer, 1, name, sizeof name)); // finds the session gone
    EXPECT_EQ(viewers(), 0);
    now += 61'000;
    EXPECT_TRUE(tavo::test::WaitFor([&] { return viewers() == 1; })) << "the client gave up";
    server_->SetLoginGuard(&guard_);
    EXPECT_TRUE(OMBRA_Logout(viewer));
}

// After a restart, clients and pages still send the numbers of the run before. Such a number names
// a slot that the new run may have given to another login from the same address, yet it is no
// guess: it answers "not logged in" and never counts against the address, so that a machine with
// many clients open across a restart does not back off its own administrator.
TEST_F(SessionNumbers, NumbersFromBeforeARestartAreNotCountedAsGuesses) {
    guard_.SetFreeFailures(3);
    std::vector<DWORD> before;
    for (int i = 0; i < 8; ++i)
        before.push_back(LoginAdmin());
    RestartServer();
    // The new run's tag differs from the old one's (drawn at random, it would differ but for 1 in 255).
    const std::uint8_t oldTag = static_cast<std::uint8_t>(before[0] >> 23);
    std::atomic<bool> tagDrawn{false};
    server_->SetSessionRandom([&](std::uint8_t* buffer, std::size_t size) {
        if (!tagDrawn.exchange(true)) {
            buffer[0] = static_cast<std::uint8_t>(oldTag % 255 + 1);
            return size == 1;
        }
        return RtlGenRandom(buffer, static_cast<ULONG>(size)) != 0;
    });
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(LoginAdmin() >> 23, DWORD(oldTag));
    for (int round = 0; round < 4; ++round) // pages and clients keep asking
        for (DWORD number : before)
            EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, number)), status::NotLoggedIn) << std::hex << number;
    EXPECT_EQ(guard_.Peers(), 0u) << "numbers of the run before counted as failed logins";
    EXPECT_FALSE(guard_.BackedOff(htonl(kLoopback), ""));
    EXPECT_EQ(Login(port_, "admin", "80613").status, status::Ok);
}
