#include "test_server.h"

#include <algorithm>
#include <iterator>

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

// Logged-in sessions keep to their shares: one account's, one address's (for operators), the
// operators' together (room is left to administrators) and the whole (room is left to page loads).
// Beyond a share a login takes over its own account's least recently used session, or is refused.
TEST_F(Sessions, LoginsKeepToTheirShares) {
    const time_t t = 1'800'000'000;
    int n = 0;
    auto logIn = [&](const std::string& client, webs::LoginAccount account) {
        const std::string cookie = CookieOf(1000 + n++);
        int slot = -1;
        if (webs::SessionCreate(cookie, client, t) != 0 || webs::SessionFind(cookie, &slot) != 0)
            return -1;
        return webs::SessionLogIn(slot, account, t);
    };
    auto count = [](auto which) {
        return int(std::count_if(std::begin(webs::g_sessions), std::end(webs::g_sessions), which));
    };
    auto ofAccount = [&](int id) {
        return count([id](const webs::WebSession& s) { return s.loggedIn && s.account == id; });
    };
    auto address = [](int i) { return "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200); };
    const webs::LoginAccount admin{0, true}, viewer{1, false};
    const int operatorRoom = webs::kSessionSlots - webs::kPageRoom - webs::kAdminRoom;

    // One account from 40 addresses holds its share; another account still logs in.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(logIn(address(i), viewer), 0) << i;
    EXPECT_EQ(ofAccount(1), webs::kSessionsPerAccount);
    EXPECT_EQ(logIn("10.2.0.1", {2, false}), 0);

    // Operators' accounts at one address hold the address's share; an administrator there logs in.
    webs::SessionsReset();
    for (int account = 10; account < 14; ++account)
        for (int i = 0; i < webs::kSessionsPerAccount; ++i)
            EXPECT_EQ(logIn("10.3.0.1", {account, false}), account < 12 ? 0 : 10) << account;
    EXPECT_EQ(count([](const webs::WebSession& s) { return s.loggedIn != 0; }), webs::kSessionsPerAddress);
    EXPECT_EQ(logIn("10.3.0.1", admin), 0);

    // Operators fill their room: a new operator's account is refused, one that holds sessions takes
    // over its own oldest. The administrator logs in each time, and no page load ends a session.
    webs::SessionsReset();
    for (int i = 0; i < operatorRoom; ++i)
        ASSERT_EQ(logIn(address(i), {20 + i / webs::kSessionsPerAccount, false}), 0) << i;
    EXPECT_EQ(logIn("10.4.0.1", {30, false}), 10);
    EXPECT_EQ(logIn("10.4.0.1", {20, false}), 0);
    for (int round = 0; round < 3 * webs::kSessionSlots; ++round) {
        EXPECT_EQ(logIn("10.5.0.1", admin), 0) << round;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(webs::SessionCreate(CookieOf(5000 + n++), address(100 + round * 3 + i), t), 0);
        EXPECT_EQ(count([](const webs::WebSession& s) { return s.loggedIn && !s.administrator; }),
                  operatorRoom);
    }
    EXPECT_EQ(ofAccount(0), webs::kSessionSlots - webs::kPageRoom - operatorRoom);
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
    // The login renews the cookie: the one the browser had before names nothing afterwards.
    const std::string login = Get("/login.asp?user=demo&password=secret", cookie);
    EXPECT_EQ(Body(login), "0");
    const std::string renewed = Cookie(login);
    ASSERT_NE(renewed, "");
    EXPECT_NE(renewed, Cookie(first));
    EXPECT_EQ(Body(Get("/info.asp", "Cookie: a=1; " + renewed + "; b=2\r\n")),
              "demo  srv 8000"); // no password
    EXPECT_EQ(Body(Get("/info.asp", cookie)), "30");
    // A cookie that names no session logs in under a new one; the planted one names nothing after.
    const std::string forged = "Cookie: _vykwebSessionId=forged\r\n";
    const std::string planted = Get("/login.asp?user=demo&password=secret", forged);
    EXPECT_EQ(Body(planted), "0");
    EXPECT_EQ(Body(Get("/info.asp", "Cookie: " + Cookie(planted) + "\r\n")), "demo  srv 8000");
    EXPECT_EQ(Body(Get("/info.asp", forged)), "30");
    EXPECT_EQ(StatusLine(Get("/three.asp", cookie)), "HTTP/1.0 200 OK");
    EXPECT_NE(Get("/three.asp", cookie).find("Insufficient args"), std::string::npos);
    EXPECT_EQ(Get("/three.asp", cookie).find("after"), std::string::npos);
    // 121 s later the session is gone and the browser gets a new cookie.
    webtest::g_fakeNow += 121;
    const std::string late = Get("/info.asp", "Cookie: " + renewed + "\r\n");
    EXPECT_EQ(Body(late), "30");
    EXPECT_NE(Cookie(late), "");
    EXPECT_NE(Cookie(late), renewed);
    webtest::g_fakeNow = 1'800'000'000; // 2027-01-15 08:00:00 UTC
    EXPECT_EQ(Body(Get("/dates.asp")), "2027-1-14|2027-1-15|2027-1-16");
}

} // namespace

namespace {

class WebSessions : public webtest::Server {
protected:
    // A request from a loopback address of its own, as from another computer.
    std::string GetFrom(const std::string& from, const std::string& url,
                        const std::string& cookie = "") const {
        const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(from.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(USHORT(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const DWORD ms = 20000;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        Send(int(fd), "GET " + url + " HTTP/1.1\r\nHost: station\r\n" +
                          (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n") + "\r\n");
        std::string answer = ReadAll(int(fd));
        Close(int(fd));
        return answer;
    }
    // A page load and a login from `from`: the session's cookie, empty when either failed.
    std::string LogInFrom(const std::string& from, const std::string& user = "demo") const {
        const std::string cookie = Cookie(GetFrom(from, "/info.asp"));
        if (cookie.empty())
            return {};
        const std::string login = GetFrom(from, "/login.asp?user=" + user + "&password=secret", cookie);
        return Body(login) == "0" ? Cookie(login) : std::string();
    }
    // The account the session of the cookie is logged in for, empty when none.
    std::string UserOf(const std::string& from, const std::string& cookie) const {
        const std::string info = Body(GetFrom(from, "/info.asp", cookie));
        return info.substr(0, info.find(' '));
    }
};

// A script logs in from one address every two seconds and never logs out, more often than the
// table has sessions. Each time the same account logs in from another address meanwhile it gets a
// session and keeps it while the script goes on: the script's own oldest sessions at its address
// give way, and the account holds no more than its share.
TEST_F(WebSessions, OneAddressLoggingInOverAndOverLeavesRoomForOthers) {
    Put("login.asp", "<% userLogin(user, password, 'srv', 8000); %>");
    Put("info.asp", "<% getUserInfo(); %>");
    int tried = 0, kept = 0;
    std::string admin;
    for (int round = 0; round < 4 * webs::kSessionSlots; ++round) {
        webtest::g_fakeNow += 2;
        EXPECT_NE(LogInFrom("127.0.0.2"), "") << round;
        if (round >= webs::kSessionSlots && round % 8 == 0) {
            ++tried;
            admin = LogInFrom("127.0.0.3");
        }
        if (!admin.empty() && round % 8 == 7)
            kept += Body(GetFrom("127.0.0.3", "/info.asp", admin)).rfind("demo", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(tried, 12);
    EXPECT_EQ(kept, tried) << kept << " of " << tried << " logins from the other address kept their session";
    const int held = int(std::count_if(std::begin(webs::g_sessions), std::end(webs::g_sessions),
                                       [](const webs::WebSession& s) { return s.loggedIn != 0; }));
    EXPECT_EQ(held, webs::kSessionsPerAccount);
}

// Operators' accounts take every place they may: one account logs in from 40 addresses and more
// accounts after it until the operators' places are full, a script logs in again and again from the
// administrator's own address, and strangers load pages from ever new addresses without logging in.
// The administrator logs in every time, and the operators' sessions stay theirs.
TEST_F(WebSessions, TheAdministratorLogsInWhileOperatorsHoldEveryOtherPlace) {
    Put("login.asp", "<% userLogin(user, password, 'srv', 8000); %>");
    Put("info.asp", "<% getUserInfo(); %>");
    auto address = [](int i) {
        return "127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200);
    };
    struct Held {
        std::string from, user, cookie;
    };
    std::vector<Held> held; // the operators' logins
    for (int i = 0; i < 80; ++i) {
        const std::string user = i < 40 ? "demo" : "op" + std::to_string(i / webs::kSessionsPerAccount);
        held.push_back({address(i), user, LogInFrom(address(i), user)});
    }
    // The operators' sessions that are still their accounts'.
    auto holding = [&] {
        int n = 0;
        for (const Held& h : held)
            n += !h.cookie.empty() && UserOf(h.from, h.cookie) == h.user ? 1 : 0;
        return n;
    };
    const int operators = holding();
    EXPECT_EQ(operators, webs::kSessionSlots - webs::kPageRoom - webs::kAdminRoom);
    const int rounds = 12;
    int loggedIn = 0;
    for (int round = 0; round < rounds; ++round) {
        EXPECT_NE(LogInFrom("127.0.0.9", "op5"), "") << round; // holds sessions: takes over its own
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(Cookie(GetFrom(address(100 + round * 3 + i), "/info.asp")), "");
        const std::string boss = LogInFrom("127.0.0.9", "boss");
        loggedIn += !boss.empty() && UserOf("127.0.0.9", boss) == "boss" ? 1 : 0;
    }
    EXPECT_EQ(loggedIn, rounds) << loggedIn << " of " << rounds << " logins of the administrator";
    EXPECT_EQ(holding(), operators - 1) << "only one of op5's own sessions gave way";
}

// Between the administrator's login page and his login, strangers without an account load pages
// from more addresses than the table has slots, or a visitor at his own address loads more pages
// than one address keeps: the slot his login page gave is taken. His login still gets a session
// every time, and the operators' sessions stand.
TEST_F(WebSessions, PageLoadsNeverKeepALoginOut) {
    Put("login.asp", "<% userLogin(user, password, 'srv', 8000); %>");
    Put("info.asp", "<% getUserInfo(); %>");
    struct Held {
        std::string from, user, cookie;
    };
    std::vector<Held> operators;
    for (int i = 1; i <= 4; ++i) {
        const std::string from = "127.0.1." + std::to_string(i), user = "op" + std::to_string(i);
        operators.push_back({from, user, LogInFrom(from, user)});
        ASSERT_NE(operators.back().cookie, "") << i;
    }
    const struct {
        const char* what;
        int loads;
        std::string (*from)(int);
    } cases[] = {
        {"strangers from many addresses", webs::kSessionSlots + 8,
         [](int i) { return "127.2." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200); }},
        {"a visitor at the administrator's address", webs::kUnconfirmedPerClient + 1,
         [](int) { return std::string("127.0.0.9"); }},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 3; ++round) {
            const std::string page = Cookie(GetFrom("127.0.0.9", "/info.asp"));
            ASSERT_NE(page, "") << c.what;
            for (int i = 0; i < c.loads; ++i) {
                webtest::g_fakeNow += 1;
                EXPECT_NE(Cookie(GetFrom(c.from(i), "/info.asp")), "") << c.what;
            }
            EXPECT_EQ(Body(GetFrom("127.0.0.9", "/info.asp", page)), "30")
                << c.what << ": the page's slot stayed";
            const std::string login = GetFrom("127.0.0.9", "/login.asp?user=boss&password=secret", page);
            EXPECT_EQ(Body(login), "0") << c.what << " " << round;
            EXPECT_EQ(UserOf("127.0.0.9", Cookie(login)), "boss") << c.what << " " << round;
            for (const Held& h : operators)
                EXPECT_EQ(UserOf(h.from, h.cookie), h.user) << c.what << " " << round;
        }
    }
}

// "Log out" on the pages goes to the page that ends the web session.
TEST_F(WebSessions, LogOutEndsTheSession) {
    for (const char* page : {"live.htm", "playback.htm", "logs.htm"}) {
        std::ifstream in(std::string(TAVO_WEB_PAGES) + "/" + page);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("<a class=\"nav\" href=\"logout.asp\" data-zh=\"退出\""), std::string::npos)
            << page;
    }
    std::ifstream in(std::string(TAVO_WEB_PAGES) + "/logout.asp");
    Put("logout.asp", std::string((std::istreambuf_iterator<char>(in)), {}));
    Put("login.asp", "<% userLogin(user, password, 'srv', 8000); %>");
    Put("info.asp", "<% getUserInfo(); %>");
    const std::string cookie = LogInFrom("127.0.0.4");
    ASSERT_NE(cookie, "");
    ASSERT_EQ(Body(GetFrom("127.0.0.4", "/info.asp", cookie)), "demo  srv 8000");
    const std::string out = GetFrom("127.0.0.4", "/logout.asp", cookie);
    EXPECT_NE(out.find("<span id=\"result\">0</span>"), std::string::npos) << out;
    EXPECT_EQ(Body(GetFrom("127.0.0.4", "/info.asp", cookie)), "30");
}

} // namespace
