#include "test_server.h"

namespace {

using webtest::Server;

class Sessions : public ::testing::Test {
protected:
    void SetUp() override { webs::SessionsReset(); }
    static std::string CookieOf(int i) { return std::string(webs::kCookieName) + "=c" + std::to_string(i); }
    static void LogIn(int slot) { webs::g_sessions[slot].loggedIn = 1; }
};

TEST_F(Sessions, ExpiryAfter120Seconds) {
    const time_t t = 1'800'000'000;
    ASSERT_EQ(webs::SessionCreate(CookieOf(1), "10.0.0.1", t), 0);
    int slot = -1;
    ASSERT_EQ(webs::SessionFind("x=1; " + CookieOf(1) + "; y=2", &slot), 0); // other cookies beside it
    LogIn(slot);
    EXPECT_EQ(webs::SessionRefresh(CookieOf(1), t + 120), 0);
    EXPECT_EQ(webs::SessionRefresh(CookieOf(1), t + 240), 0);  // 120 s after the last request: kept
    EXPECT_EQ(webs::SessionRefresh(CookieOf(1), t + 361), 20); // 121 s: cleared, a new cookie follows
    EXPECT_EQ(webs::SessionFind(CookieOf(1), &slot), 20);
    EXPECT_EQ(webs::g_sessions[0].cookie[0], '\0');
}

TEST_F(Sessions, SlotsCapsAndUnconfirmedSlots) {
    const time_t t = 1'800'000'000;
    // 32 browsers logged in: a new one gets no slot, and the answer tells so.
    for (int i = 0; i < webs::kSessionSlots; ++i) {
        ASSERT_EQ(webs::SessionCreate(CookieOf(i), "10.0.0." + std::to_string(i), t + i), 0);
        LogIn(i);
    }
    webs::SessionRefresh(CookieOf(0), t + 40);
    EXPECT_EQ(webs::SessionCreate(CookieOf(99), "10.0.1.1", t + 40), 10);
    EXPECT_EQ(webs::SessionFind(CookieOf(99), nullptr), 10);

    // Unconfirmed slots: a second browser never takes the first one's slot while free slots exist;
    // when none is free the unconfirmed slot that waited longest goes, never a logged-in one.
    webs::SessionsReset();
    ASSERT_EQ(webs::SessionCreate(CookieOf(1), "10.0.0.1", t), 0);
    ASSERT_EQ(webs::SessionCreate(CookieOf(2), "10.0.0.2", t + 1), 0);
    EXPECT_EQ(webs::SessionFind(CookieOf(1), nullptr), 0);
    for (int i = 3; i <= webs::kSessionSlots; ++i) {
        ASSERT_EQ(webs::SessionCreate(CookieOf(i), "10.0.0." + std::to_string(i), t + i), 0);
    }
    int slot2 = -1;
    webs::SessionFind(CookieOf(2), &slot2);
    LogIn(slot2);
    ASSERT_EQ(webs::SessionCreate(CookieOf(50), "10.0.0.50", t + 50), 0);
    EXPECT_EQ(webs::SessionFind(CookieOf(1), nullptr), 20); // the oldest unconfirmed one went
    EXPECT_EQ(webs::SessionFind(CookieOf(2), nullptr), 0);

    // One client cannot hold more than a few slots.
    webs::SessionsReset();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(webs::SessionCreate(CookieOf(i), "10.9.9.9", t + i), 0);
    }
    const int held = int(std::count_if(std::begin(webs::g_sessions), std::end(webs::g_sessions),
                                       [](const webs::WebSession& s) { return s.cookie[0] != '\0'; }));
    EXPECT_EQ(held, webs::kUnconfirmedPerClient);
    EXPECT_EQ(webs::SessionFind(CookieOf(9), nullptr), 0);
    EXPECT_EQ(webs::SessionFind(CookieOf(0), nullptr), 20);

    // The bound is on unconfirmed slots: a household's pages that log in one after the other behind
    // one address all keep their sessions, and each new page still gets one.
    webs::SessionsReset();
    for (int i = 0; i < 3 * webs::kUnconfirmedPerClient; ++i) {
        ASSERT_EQ(webs::SessionCreate(CookieOf(i), "10.9.9.9", t + i), 0) << i;
        int slot = -1;
        ASSERT_EQ(webs::SessionFind(CookieOf(i), &slot), 0) << i;
        LogIn(slot);
    }
    for (int i = 0; i < 3 * webs::kUnconfirmedPerClient; ++i)
        EXPECT_EQ(webs::SessionFind(CookieOf(i), nullptr), 0) << i;
}

// Page loads from eight addresses, each holding its share of the slots, go on after a visitor took
// a slot: they take their own slots, and the visitor's waits for its login.
TEST_F(Sessions, PageLoadsFromAFewAddressesKeepAVisitorsSlot) {
    const time_t t = 1'800'000'000;
    const int addresses = webs::kSessionSlots / webs::kUnconfirmedPerClient;
    int n = 0;
    auto loads = [&](int rounds) {
        for (int r = 0; r < rounds; ++r)
            for (int a = 0; a < addresses; ++a)
                ASSERT_EQ(webs::SessionCreate(CookieOf(1000 + n++), "10.0.0." + std::to_string(a), t + 1), 0);
    };
    loads(webs::kUnconfirmedPerClient);
    ASSERT_EQ(webs::SessionCreate(CookieOf(1), "10.0.1.1", t), 0); // the oldest of all
    loads(3 * webs::kUnconfirmedPerClient);
    EXPECT_EQ(webs::SessionFind(CookieOf(1), nullptr), 0);
}

TEST(Cookies, RandomAndFoundAmongOthers) {
    const std::string a = webs::NewSessionCookie(), b = webs::NewSessionCookie();
    EXPECT_EQ(a.size(), std::string(webs::kCookieName).size() + 1 + 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(webs::CookieValue("theme=dark; " + a + ";lang=en"), a);
    EXPECT_EQ(webs::CookieValue("theme=dark"), "");
}

TEST_F(Server, LoginThroughThePagesProcedures) {
    Put("login.asp", "<% userLogin(user, password, 'srv', 8000); %>");
    Put("three.asp", "<% userLogin('a', 'b', 'c'); %>after");
    Put("info.asp", "<% getUserInfo(); %>");
    Put("dates.asp", "<% prevDate(); VykWebShow('|'); currDate(); VykWebShow('|'); nextDate(); %>");
    const std::string first = Get("/info.asp");
    const std::string cookie = "Cookie: " + Cookie(first) + "\r\n";
    EXPECT_EQ(Body(first), "30"); // the cookie comes with this answer: no session for the request yet
    EXPECT_EQ(Body(Get("/info.asp", cookie)), "   0");
    EXPECT_EQ(Body(Get("/login.asp?user=demo&password=wrong", cookie)), "40");
    EXPECT_EQ(Body(Get("/login.asp?user=later&password=secret", cookie)), "37"); // backed off: try later
    // A missing field ends the page with a plain error: the page's script is not shown.
    const std::string missing = Get("/login.asp?user=demo", cookie);
    EXPECT_NE(missing.find("Error"), std::string::npos);
    EXPECT_EQ(missing.find("userLogin"), std::string::npos);
    EXPECT_EQ(Body(Get("/info.asp", cookie)), "   0");
    EXPECT_EQ(login_.lastPeer, "127.0.0.1");
    EXPECT_EQ(Body(Get("/login.asp?user=demo&password=secret", cookie)), "0");
    EXPECT_EQ(Body(Get("/info.asp", "Cookie: a=1; " + Cookie(first) + "; b=2\r\n")),
              "demo  srv 8000"); // no password
    EXPECT_EQ(Body(Get("/login.asp?user=demo&password=secret", "Cookie: _vykwebSessionId=forged\r\n")), "20");
    EXPECT_EQ(StatusLine(Get("/three.asp", cookie)), "HTTP/1.0 200 OK");
    EXPECT_NE(Get("/three.asp", cookie).find("Insufficient args"), std::string::npos);
    EXPECT_EQ(Get("/three.asp", cookie).find("after"), std::string::npos);
    // 121 s later the session is gone and the browser gets a new cookie.
    webtest::g_fakeNow += 121;
    const std::string late = Get("/info.asp", cookie);
    EXPECT_EQ(Body(late), "30");
    EXPECT_NE(Cookie(late), "");
    EXPECT_NE(Cookie(late), Cookie(first));
    webtest::g_fakeNow = 1'800'000'000; // 2027-01-15 08:00:00 UTC
    EXPECT_EQ(Body(Get("/dates.asp")), "2027-1-14|2027-1-15|2027-1-16");
}

} // namespace
