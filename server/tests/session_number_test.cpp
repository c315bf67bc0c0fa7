// Session numbers against the server: each names one login. The device SDK's clients after a
// restart of the station, and a client that tries numbers near its own at a shared address.
#include "server_harness.h"

#include "sdk/ombra/ombra_sdk.h"
#include "tests/support/pump.h"

#include <array>
#include <atomic>
#include <cstring>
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

// A number is 31 bits of the random source, whatever the slot: drawn again when it lies below the
// lowest number (the old form 0x10000 + slot is below it), when a session holds it or when a slot last
// ended with it. A failing random source fails the login rather than give a number that can be guessed.
TEST_F(SessionNumbers, ANumberIsThirtyOneRandomBitsDrawnAgainWhenTaken) {
    std::vector<std::array<std::uint8_t, 4>> draws = {
        {0x92, 0x34, 0x56, 0x78},                           // the top bit is dropped: 0x12345678
        {0x00, 0x01, 0x00, 0x05},                           // below the lowest number
        {0x12, 0x34, 0x56, 0x78},                           // held by the first login
        {0x7F, 0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0x78}, // the number the first slot ended with
        {0x40, 0x00, 0x00, 0x01},
    };
    std::size_t next = 0;
    server_->SetSessionRandom([&](std::uint8_t* buffer, std::size_t size) {
        if (size != 4 || next >= draws.size())
            return false;
        std::memcpy(buffer, draws[next++].data(), 4);
        return true;
    });
    EXPECT_EQ(LoginAdmin(), 0x12345678u);
    EXPECT_EQ(LoginAdmin(), 0x7FFFFFFFu);
    EXPECT_EQ(server_->SessionNumber(0), 0x12345678u);
    EXPECT_EQ(server_->SessionNumber(1), 0x7FFFFFFFu);
    ASSERT_EQ(Ask(port_, Request(cmd::Logout, 0x12345678u)), status::Ok);
    EXPECT_EQ(LoginAdmin(), 0x40000001u); // slots are still given first-free
    EXPECT_EQ(server_->SessionNumber(0), 0x40000001u);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, 0x12345678u)), status::NotLoggedIn);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, 0x7FFFFFFFu)), status::Ok);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, kFirstUserId + slot)), status::NotLoggedIn) << slot;

    const auto refused = Login(port_, "admin", "80613"); // the draws are used up: the source fails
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
// high bits with other low ones, and the old form: none answers but "not logged in". Beyond a few,
// the address's requests that name a number are refused unchecked while its back-off runs (the
// administrator's own number too: a request carries nothing else that a guess could not), so that
// the guesses checked stay few; logins from the address go on, and other addresses are not touched.
TEST_F(SessionNumbers, WrongNumbersBackOffTheAddressesNumbersNotItsLogins) {
    std::atomic<std::uint64_t> now{1'000'000};
    netproto::LoginGuard guard([&] { return now.load(); });
    server_->SetLoginGuard(&guard);
    const DWORD admin = LoginAdmin();
    const DWORD elsewhere = LoginAdmin("127.0.0.2");
    const auto viewer = Login(port_, "viewer", "pw");
    ASSERT_EQ(viewer.status, status::Ok);
    std::vector<DWORD> tries;
    for (DWORD d = 1; d <= 4; ++d) {
        tries.push_back(viewer.userId + d);
        tries.push_back(viewer.userId - d);
    }
    for (DWORD low = 0; low < 4; ++low) {
        tries.push_back((viewer.userId & ~0xFFFFu) | low);
        tries.push_back(kFirstUserId + low);
    }
    const DWORD commands[][2] = {{cmd::FileSearch, 1}, {cmd::Ptz, 1}, {0x110150, 0}, {cmd::LogSearch, 0}};
    for (DWORD number : tries) {
        if (number == viewer.userId || number == admin)
            continue;
        for (const auto& c : commands)
            EXPECT_EQ(Ask(port_, Request(c[0], number, {c[1], 21, 0})), status::NotLoggedIn)
                << std::hex << number << " " << c[0];
    }
    EXPECT_EQ(Ask(port_, Request(0x110150, admin)), status::NotLoggedIn)
        << "a number was checked in the back-off";
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, elsewhere), "127.0.0.2"), status::Ok);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login(port_, "admin", "80613").status, status::Ok) << i;
    EXPECT_EQ(guard.Peers(), 0u) << "wrong numbers counted as failed logins";

    now += netproto::LoginGuard::kMaxWaitMs; // the back-off is over: the sessions answer again
    EXPECT_EQ(Ask(port_, Request(0x110150, admin)), status::Ok);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, viewer.userId)), status::Ok);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, viewer.userId + 1)), status::NotLoggedIn);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, admin)), status::NotLoggedIn)
        << "one more wrong number, one more wait";
    now += netproto::LoginGuard::kMaxWaitMs + netproto::LoginGuard::kForgetMs; // forgotten
    for (int i = 0; i < netproto::LoginGuard::kDefaultFreeWrongNumbers; ++i)
        EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, viewer.userId + 1)), status::NotLoggedIn);
    EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, admin)), status::Ok);
    server_->SetLoginGuard(&guard_);
}

// Every place of the guard's table holds an address backed off for wrong numbers. The administrator,
// who never named one, is served; a viewer guessing at his address (which holds sessions) is counted
// all the same and backed off.
TEST_F(SessionNumbers, AFullWrongNumberTableServesTheAddressesItDoesNotCount) {
    std::atomic<std::uint64_t> now{1'000'000};
    netproto::LoginGuard guard([&] { return now.load(); }, 4);
    server_->SetLoginGuard(&guard);
    for (DWORD peer = 1; peer <= 4; ++peer)
        while (guard.NumberAdmitted(htonl(0x0A000000 + peer)))
            guard.WrongNumber(htonl(0x0A000000 + peer), false);
    const DWORD admin = LoginAdmin();
    const auto viewer = Login(port_, "viewer", "pw");
    ASSERT_EQ(viewer.status, status::Ok);
    EXPECT_EQ(Ask(port_, Request(0x110150, admin)), status::Ok);
    for (int i = 0; i < netproto::LoginGuard::kDefaultFreeWrongNumbers + 1; ++i)
        EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, viewer.userId + 1 + DWORD(i))), status::NotLoggedIn);
    EXPECT_EQ(Ask(port_, Request(0x110150, admin)), status::NotLoggedIn) << "the guesses went uncounted";
    now += netproto::LoginGuard::kFirstWaitMs;
    EXPECT_EQ(Ask(port_, Request(0x110150, admin)), status::Ok);
    server_->SetLoginGuard(&guard_);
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

// After a restart, clients and pages still send the numbers of the run before. They count as wrong
// numbers like any other, yet they are answered "not logged in" throughout (so that each logs in
// again) and never count against the address's logins: a machine with many clients open across a
// restart does not keep its own administrator from logging in.
TEST_F(SessionNumbers, NumbersFromBeforeARestartAnswerNotLoggedInAndLeaveLoginsAlone) {
    guard_.SetFreeFailures(3);
    guard_.SetFreeWrongNumbers(3);
    std::vector<DWORD> before;
    for (int i = 0; i < 8; ++i)
        before.push_back(LoginAdmin());
    RestartServer();
    for (int i = 0; i < 8; ++i)
        LoginAdmin();
    for (int round = 0; round < 4; ++round) // pages and clients keep asking
        for (DWORD number : before)
            EXPECT_EQ(Ask(port_, Request(cmd::KeepAlive, number)), status::NotLoggedIn) << std::hex << number;
    EXPECT_EQ(guard_.Peers(), 0u) << "numbers of the run before counted as failed logins";
    EXPECT_FALSE(guard_.BackedOff(htonl(kLoopback), ""));
    EXPECT_EQ(Login(port_, "admin", "80613").status, status::Ok);
}
