// The server's entry and start-up, the web sessions and the script procedures of the pages.
#include "webs_internal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

namespace webs {

std::string g_hostName;
WebSession g_sessions[kSessionSlots];

namespace {

constexpr int kPortRetries = 5;
// The web login's answer while the address or the account waits out a back-off, as the device
// protocol answers it.
constexpr int kTryLater = 37;
std::atomic<int> g_listeningPort{0};
int g_sessionsLoggedIn = 0;

void Recount() {
    g_sessionsLoggedIn = int(std::count_if(std::begin(g_sessions), std::end(g_sessions),
                                           [](const WebSession& s) { return s.loggedIn != 0; }));
}

void CopyField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

bool Expired(const WebSession& s, time_t now) {
    return s.cookie[0] != '\0' && time_t(s.lastAccess) + kSessionLifetime < now;
}

// Clears every slot, logged in or not, that has gone 120 s without a request.
void Expire(time_t now) {
    for (WebSession& s : g_sessions) {
        if (Expired(s, now)) {
            s = WebSession{};
        }
    }
    Recount();
}

int Slot(const std::string& cookie) {
    if (cookie.empty()) {
        return -1;
    }
    for (int i = 0; i < kSessionSlots; ++i) {
        if (cookie == g_sessions[i].cookie) {
            return i;
        }
    }
    return -1;
}

void WriteDate(Request* wp, time_t t) {
    struct tm parts {};
    gmtime_r(&t, &parts);
    // "year-month-day" without leading zeros.
    char text[40];
    char* end = text + sizeof text;
    char* at = std::to_chars(text, end, parts.tm_year + 1900).ptr;
    *at++ = '-';
    at = std::to_chars(at, end, parts.tm_mon + 1).ptr;
    *at++ = '-';
    at = std::to_chars(at, end, parts.tm_mday).ptr;
    websWriteBlock(wp, text, int(at - text));
}

int UserLogin(int, Request* wp, std::vector<std::string>& argv) {
    std::string first, second, third;
    int number = 0;
    if (ej::Args(argv, "%s %s %s %d", &first, &second, &third, &number) < 4) {
        websError(wp, 400, "Insufficient args\n");
        return -1;
    }
    const time_t now = Now();
    Expire(now);
    int index = -1;
    int found = SessionFind(wp->cookie, &index);
    // Page loads from elsewhere (or from the same address) may have taken the slot the login page
    // gave while its user typed: a login outranks them and goes on in the slot its own request was
    // given, so page loads never keep a login out.
    if (found != 0 && !wp->pageCookie.empty()) {
        found = SessionFind(wp->pageCookie, &index);
    }
    if (found != 0) {
        websWrite(wp, "%d", found);
        return 1;
    }
    // The name and password are checked against the station's accounts and never kept.
    LoginAccount account;
    const LoginResult result = g_settings.login
                                   ? g_settings.login->CheckLogin(first, second, wp->ipaddr, &account)
                                   : LoginResult::Refused;
    if (result != LoginResult::Accepted) {
        websWrite(wp, "%d", result == LoginResult::TryLater ? kTryLater : 40);
        return 1;
    }
    // The session goes on under a new cookie: one a page or a script planted before the login names
    // nothing afterwards. Without a new one (no random bytes, or the answer already on its way) the
    // login is refused.
    const std::string renewed = (wp->flags & kHeld) ? NewSessionCookie() : std::string();
    if (renewed.empty() || renewed.size() >= sizeof(WebSession::cookie)) {
        websWrite(wp, "%d", 20);
        return 1;
    }
    if (SessionLogIn(index, account, now) != 0) {
        websWrite(wp, "%d", 10);
        return 1;
    }
    WebSession& s = g_sessions[index];
    CopyField(s.cookie, sizeof s.cookie, renewed);
    wp->renewedCookie = renewed;
    wp->cookie = renewed;
    CopyField(s.second, sizeof s.second, "");
    CopyField(s.third, sizeof s.third, third);
    CopyField(s.first, sizeof s.first, first);
    s.number = number;
    websWrite(wp, "0");
    return 1;
}

// Log out: the session of the request's cookie ends, logged in or not. "0", or "20" when the cookie
// names none.
int UserLogout(int, Request* wp, std::vector<std::string>&) {
    int index = -1;
    if (SessionFind(wp->cookie, &index) != 0) {
        websWrite(wp, "20");
        return 1;
    }
    g_sessions[index] = WebSession{};
    Recount();
    websWrite(wp, "0");
    return 1;
}

int GetUserInfo(int, Request* wp, std::vector<std::string>&) {
    int index = -1;
    if (SessionFind(wp->cookie, &index) != 0) {
        websWrite(wp, "30");
        return 1;
    }
    const WebSession& s = g_sessions[index];
    const std::string text =
        std::string(s.first) + " " + s.second + " " + s.third + " " + std::to_string(s.number);
    websWriteBlock(wp, text.data(), int(text.size()));
    return 1;
}

} // namespace

void SessionsReset() {
    for (WebSession& s : g_sessions) {
        s = WebSession{};
    }
    Recount();
}

std::string CookieValue(const std::string& header) {
    // The header may carry other cookies too: "a=1; _vykwebSessionId=...; b=2".
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string item = header.substr(start, end - start);
        start = end + 1;
        const size_t lead = item.find_first_not_of(" \t");
        if (lead == std::string::npos) {
            continue;
        }
        item.erase(0, lead);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
            item.pop_back();
        }
        if (item.compare(0, std::strlen(kCookieName) + 1, std::string(kCookieName) + "=") == 0) {
            return item.substr(0, 99);
        }
    }
    return {};
}

std::string NewSessionCookie() {
    unsigned char bits[16];
    if (!RtlGenRandom(bits, sizeof bits)) {
        return {};
    }
    static const char hex[] = "0123456789abcdef";
    std::string text = std::string(kCookieName) + "=";
    for (unsigned char b : bits) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

int SessionFind(const std::string& cookieHeader, int* index) {
    const int slot = Slot(CookieValue(cookieHeader));
    if (slot >= 0) {
        if (index) {
            *index = slot;
        }
        return 0;
    }
    return g_sessionsLoggedIn >= kSessionSlots ? 10 : 20;
}

int SessionCreate(const std::string& cookie, const std::string& client, time_t now) {
    if (cookie.empty() || cookie.size() >= sizeof(WebSession::cookie)) {
        return -1;
    }
    Expire(now);
    // A page load takes a free or an unconfirmed slot, never a logged-in session. One client holds
    // a few unconfirmed slots at most (its own oldest goes for a new one).
    int unconfirmed = 0, oldestMine = -1;
    for (int i = 0; i < kSessionSlots; ++i) {
        const WebSession& s = g_sessions[i];
        if (s.cookie[0] != '\0' && client == s.client && !s.loggedIn) {
            ++unconfirmed;
            if (oldestMine < 0 || s.lastAccess < g_sessions[oldestMine].lastAccess) {
                oldestMine = i;
            }
        }
    }
    int slot = unconfirmed >= kUnconfirmedPerClient ? oldestMine : -1;
    // A free slot first, then the client's own unconfirmed one.
    for (int i = 0; slot < 0 && i < kSessionSlots; ++i) {
        if (g_sessions[i].cookie[0] == '\0') {
            slot = i;
        }
    }
    if (slot < 0 && oldestMine >= 0) {
        slot = oldestMine;
    }
    // Else the unconfirmed slot that waited longest of the client that holds the most of them: page
    // loads from a few addresses take their own slots, not a visitor's that waits for its login.
    auto held = [](const char* client) {
        return std::count_if(std::begin(g_sessions), std::end(g_sessions), [client](const WebSession& o) {
            return !o.loggedIn && std::strcmp(o.client, client) == 0;
        });
    };
    long most = 0;
    for (int i = 0; slot < 0 && i < kSessionSlots; ++i) {
        if (!g_sessions[i].loggedIn) {
            most = std::max(most, long(held(g_sessions[i].client)));
        }
    }
    for (int i = 0; i < kSessionSlots && most > 0; ++i) {
        const WebSession& s = g_sessions[i];
        if (!s.loggedIn && held(s.client) == most &&
            (slot < 0 || s.lastAccess < g_sessions[slot].lastAccess)) {
            slot = i;
        }
    }
    if (slot < 0) {
        return 10;
    }
    WebSession& s = g_sessions[slot];
    s = WebSession{};
    CopyField(s.cookie, sizeof s.cookie, cookie);
    CopyField(s.client, sizeof s.client, client);
    s.lastAccess = int32_t(now);
    Recount();
    return 0;
}

int SessionLogIn(int slot, const LoginAccount& account, time_t now) {
    WebSession& self = g_sessions[slot];
    auto others = [slot](auto visit) {
        for (int i = 0; i < kSessionSlots; ++i) {
            if (i != slot && g_sessions[i].loggedIn) {
                visit(i, g_sessions[i]);
            }
        }
    };
    int total = 0, operators = 0, mine = 0, here = 0;
    others([&](int, const WebSession& s) {
        ++total;
        operators += s.administrator ? 0 : 1;
        mine += s.account == account.id ? 1 : 0;
        here += !s.administrator && std::strcmp(s.client, self.client) == 0 ? 1 : 0;
    });
    const bool admin = account.administrator;
    const bool accountFull = mine >= kSessionsPerAccount;
    const bool addressFull = !admin && here >= kSessionsPerAddress;
    const bool full =
        total >= kSessionSlots - kPageRoom || (!admin && operators >= kSessionSlots - kPageRoom - kAdminRoom);
    int gives = -1;
    if (accountFull || addressFull || full) {
        // The session that gives way must free a place of every share that is full: the account's
        // own at this address, else its own elsewhere, else (an administrator's login beyond the
        // whole) another administrator's; the least recently used of the first kind there is.
        int best = 3;
        others([&](int i, const WebSession& s) {
            const bool sameAddress = std::strcmp(s.client, self.client) == 0;
            int rank = s.account == account.id ? (sameAddress ? 0 : 1) : (admin && s.administrator ? 2 : 3);
            if ((rank == 1 && addressFull) || (rank == 2 && accountFull)) {
                rank = 3;
            }
            if (rank < best || (rank == best && rank < 3 && s.lastAccess < g_sessions[gives].lastAccess)) {
                best = rank;
                gives = i;
            }
        });
        if (gives < 0) {
            return 10;
        }
        g_sessions[gives] = WebSession{};
    }
    self.account = account.id;
    self.administrator = admin ? 1 : 0;
    self.lastAccess = int32_t(now);
    self.loggedIn = 1;
    Recount();
    return 0;
}

int SessionRefresh(const std::string& cookieHeader, time_t now) {
    Expire(now);
    const int slot = Slot(CookieValue(cookieHeader));
    if (slot < 0) {
        return 20;
    }
    g_sessions[slot].lastAccess = int32_t(now);
    return 0;
}

void RegisterProcedures() {
    websAspDefine("prevDate", [](int, Request* wp, std::vector<std::string>&) {
        WriteDate(wp, Now() - 86400);
        return 0;
    });
    websAspDefine("currDate", [](int, Request* wp, std::vector<std::string>&) {
        WriteDate(wp, Now());
        return 0;
    });
    websAspDefine("nextDate", [](int, Request* wp, std::vector<std::string>&) {
        WriteDate(wp, Now() + 86400);
        return 0;
    });
    websAspDefine("userLogin", UserLogin);
    websAspDefine("getUserInfo", GetUserInfo);
    websAspDefine("userLogout", UserLogout);
}

int ReadTimeOfDay(TimeOfDay* time, void*) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ms = win32::FileTimeValue(now) / 10000; // 100 ns units
    const ULONGLONG unixMs = ms - 11644473600000ULL;
    time->seconds = int32_t(unixMs / 1000);
    time->microseconds = int32_t(unixMs % 1000) * 1000;
    return 1;
}

void SetSettings(const Settings& settings) {
    g_settings = settings;
}

int ListeningPort() {
    return g_listeningPort.load();
}

int ServerOpen(int port, const char* root, const char* defaultPage) {
    if (root == nullptr || defaultPage == nullptr || *root == '\0' || *defaultPage == '\0') {
        return -1;
    }
    const std::string page = std::string(defaultPage).substr(0, 31);
    SocketOpenTable();
    char host[256] = {};
    hostent* entry = nullptr;
    if (gethostname(host, sizeof host) != 0 || (entry = gethostbyname(host)) == nullptr ||
        entry->h_addr_list[0] == nullptr) {
        SocketCloseTable();
        return -1; // "Can't get hostname" / "Can't get host address"
    }
    in_addr address{};
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    const std::string addressText = std::string(inet_ntoa(address)).substr(0, 64);
    g_hostName = std::string(entry->h_name).substr(0, 64);
    websSetDefaultDir(root);
    websSetDefaultPage(page);
    // A port that cannot be opened is no start-up failure: the loop runs, serving nothing.
    websOpenServer(port, port == 0 ? 0 : kPortRetries);
    websSetHostUrl(g_hostName, addressText);
    websUrlHandlerDefine("", "", 0, websDefaultHandler, kHandlerLast);
    websUrlHandlerDefine("/", "", 0, websHomePageHandler, 0);
    RegisterProcedures();
    g_listeningPort = websPortInUse();
    if (g_listeningPort > 0 && g_settings.listening)
        g_settings.listening(g_listeningPort);
    return 0;
}

void ServerPass(int waitMs) {
    if (SocketReady() || SocketSelect(waitMs) > 0) {
        SocketProcess();
    }
    TimerRunOne();
}

void ServerClose() {
    g_listeningPort = 0;
    websCloseServer();
    TimerCloseAll();
    SocketCloseTable();
}

int WebServerMain(int port, const char* root, const char* defaultPage, HANDLE stopEvent) {
    if (ServerOpen(port, root, defaultPage) < 0) {
        return -1;
    }
    while (WaitForSingleObject(stopEvent, 0) != WAIT_OBJECT_0) {
        ServerPass(1000);
    }
    ServerClose();
    return 0;
}

} // namespace webs
