#include "netsvc/Http/user_login.h"
#include "config/system/user_manager.h"
#include "platform/win32/winsock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(UserLogin, PeerAddressesAsTheAccountsKeepThem) {
    const struct {
        const char* peer;
        unsigned long address;
    } cases[] = {
        {"192.168.1.64", 0xC0A80140ul},
        {"10.0.0.1", 0x0A000001ul},
        {"0.0.0.0", 0},
        {"256.1.1.1", 0},
        {"1.2.3", 0},
        {"1.2.3.4.5", 0},
        {"1.2.3.4x", 0},
        {"", 0},
        {"::1", 0},
        {"0001.2.3.4", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webs::PeerAddress(c.peer), c.address) << c.peer;
}

TEST(UserLogin, TheStationsAccountsDecideWithTheirAddressBinding) {
    NvrUserRecord free, bound;
    std::snprintf(free.cUserName, sizeof free.cUserName, "admin");
    std::snprintf(free.cPassword, sizeof free.cPassword, "12345");
    std::snprintf(bound.cUserName, sizeof bound.cUserName, "guard");
    std::snprintf(bound.cPassword, sizeof bound.cPassword, "abc");
    bound.IPAddr = 0x0A000005; // 10.0.0.5 only
    free.UserType = 0;         // the administrator
    bound.UserID = 3;
    CUserManager users;
    users.SetUserList({free, bound});
    netproto::LoginGuard guard; // the refusals here count against no other test's logins
    webs::UserManagerLogin login(users, guard);
    using webs::LoginResult;
    webs::LoginAccount account;
    EXPECT_EQ(login.CheckLogin("admin", "12345", "10.1.2.3", &account), LoginResult::Accepted);
    EXPECT_EQ(account.id, 0);
    EXPECT_TRUE(account.administrator);
    EXPECT_EQ(login.CheckLogin("admin", "1234", "10.1.2.3"), LoginResult::Refused);
    EXPECT_EQ(login.CheckLogin("nobody", "12345", "10.1.2.3"), LoginResult::Refused);
    EXPECT_EQ(login.CheckLogin("guard", "abc", "10.0.0.5", &account), LoginResult::Accepted);
    EXPECT_EQ(account.id, 3);
    EXPECT_FALSE(account.administrator);
    EXPECT_EQ(login.CheckLogin("guard", "abc", "10.0.0.6"), LoginResult::Refused);
}

// An account named in Chinese (kept in GBK) logs in from the page, which posts UTF-8; its GBK bytes
// are not UTF-8 and are taken as they come.
TEST(UserLogin, AChineseNameLogsInAsThePagePostsIt) {
    NvrUserRecord gate;
    std::snprintf(gate.cUserName, sizeof gate.cUserName, "\xC7\xB0\xC3\xC5"); // 前门
    std::snprintf(gate.cPassword, sizeof gate.cPassword, "pw");
    CUserManager users;
    users.SetUserList({gate});
    netproto::LoginGuard guard; // the refusals here count against no other test's logins
    webs::UserManagerLogin login(users, guard);
    using webs::LoginResult;
    EXPECT_EQ(login.CheckLogin("\xE5\x89\x8D\xE9\x97\xA8", "pw", "10.1.2.3"), LoginResult::Accepted);
    EXPECT_EQ(login.CheckLogin("\xC7\xB0\xC3\xC5", "pw", "10.1.2.3"), LoginResult::Accepted);
    EXPECT_EQ(login.CheckLogin("\xE5\x89\x8D", "pw", "10.1.2.3"), LoginResult::Refused);
}

// Web logins follow the remote login policy: after the free failures an address waits and is told
// to try later, even with the right password, while other addresses do not; one row per back-off.
TEST(UserLogin, GuessingFromOneAddressBacksOff) {
    NvrUserRecord admin, viewer;
    std::snprintf(admin.cUserName, sizeof admin.cUserName, "admin");
    std::snprintf(admin.cPassword, sizeof admin.cPassword, "12345");
    std::snprintf(viewer.cUserName, sizeof viewer.cUserName, "viewer");
    std::snprintf(viewer.cPassword, sizeof viewer.cPassword, "v");
    viewer.UserID = 1;
    CUserManager users;
    users.SetUserList({admin, viewer});
    std::uint64_t now = 5000;
    netproto::LoginGuard guard([&] { return now; });
    guard.SetFreeFailures(3);
    std::vector<std::string> log;
    guard.SetBackOffLog([&](const netproto::LoginGuard::BackOff& b) {
        log.push_back(b.user + " " + std::to_string(b.failures));
    });
    webs::UserManagerLogin login(users, guard);
    using webs::LoginResult;
    for (int guess = 0; guess < 4; ++guess) {
        EXPECT_EQ(login.CheckLogin("admin", std::to_string(guess), "10.1.2.3"), LoginResult::Refused);
        // The guesser's own account logs in between guesses: that does not clear the guesses.
        if (guess < 3)
            EXPECT_EQ(login.CheckLogin("viewer", "v", "10.1.2.3"), LoginResult::Accepted);
    }
    EXPECT_EQ(login.CheckLogin("admin", "12345", "10.1.2.3"), LoginResult::TryLater);
    EXPECT_EQ(login.CheckLogin("admin", "12345", "10.1.2.4"), LoginResult::Accepted);
    now += netproto::LoginGuard::kFirstWaitMs;
    EXPECT_EQ(login.CheckLogin("admin", "12345", "10.1.2.3"), LoginResult::Accepted);
    EXPECT_EQ(log, std::vector<std::string>({"admin 4"}));
}

// Names that are no account are counted at the address alone: a long junk name tried from many
// addresses neither stays in the policy's tables nor backs off anyone who types it.
TEST(UserLogin, NamesThatAreNoAccountCountAtTheAddressAlone) {
    NvrUserRecord admin;
    std::snprintf(admin.cUserName, sizeof admin.cUserName, "admin");
    std::snprintf(admin.cPassword, sizeof admin.cPassword, "12345");
    CUserManager users;
    users.SetUserList({admin});
    std::uint64_t now = 5000;
    netproto::LoginGuard guard([&] { return now; });
    guard.SetAccountFreeFailures(3);
    webs::UserManagerLogin login(users, guard);
    const std::string junk(65536, 'x');
    for (int host = 1; host <= 8; ++host)
        EXPECT_EQ(login.CheckLogin(junk, "p", "10.0.0." + std::to_string(host)), webs::LoginResult::Refused);
    EXPECT_FALSE(guard.BackedOff(htonl(0x0A000063), junk));
    // An account's failures still count for the account.
    for (int host = 1; host <= 4; ++host)
        EXPECT_EQ(login.CheckLogin("admin", "p", "10.0.1." + std::to_string(host)),
                  webs::LoginResult::Refused);
    EXPECT_TRUE(guard.BackedOff(htonl(0x0A000063), "admin"));
}

} // namespace
