#include "remotecfg_harness.h"

#include "tests/support/pump.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

using namespace rcfg;

namespace {

// A connection to the server from a loopback source address; INVALID_SOCKET when it fails.
SOCKET ConnectFrom(const char* address, int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = inet_addr(address);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(static_cast<USHORT>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Whether the server closes `s` (which sends nothing) within `ms`: a read sees the end.
bool ClosedByServer(SOCKET s, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        fd_set set;
        set.fd_count = 1;
        set.fd_array[0] = s;
        timeval tv{0, 100000};
        char sink[64];
        if (select(0, &set, nullptr, nullptr, &tv) == 1 && recv(s, sink, sizeof sink, 0) <= 0)
            return true;
    }
    return false;
}

// Whether the server has closed `s` (which sends nothing), without waiting.
bool ClosedNow(SOCKET s) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = s;
    timeval tv{0, 0};
    char sink[64];
    return select(0, &set, nullptr, nullptr, &tv) == 1 && recv(s, sink, sizeof sink, 0) <= 0;
}

} // namespace

TEST_F(RemoteCfgTest, LoginBindsTheAccountAndItsRight) {
    const auto get = Request(CFG_GET_DEVICE);
    struct {
        const char* user;
        const char* password;
        DWORD login;
        DWORD result;
    } cases[] = {
        {"admin", "80613", 1, CFG_OK}, {"config", "pw2", 1, CFG_OK}, // right 412 alone is enough
        {"viewer", "pw", 4, 0},   // without right 412: refused at the login with its reason
        {"admin", "wrong", 3, 0}, // refused before any request
        {"nobody", "80613", 3, 0},
    };
    for (const auto& c : cases) {
        Exchange e = Ask(port_, get, c.user, c.password);
        EXPECT_EQ(e.login, c.login) << c.user;
        EXPECT_EQ(e.Result(), c.result) << c.user;
    }
    // The configuration right taken away: the account's next login is refused.
    std::vector<NvrUserRecord> list;
    users_.GetUserList(list);
    list[2].NVRRight[4][0] = 0;
    users_.SetUserList(list);
    EXPECT_EQ(Ask(port_, get, "config", "pw2").login, 4u);
    // A request is the account's, whatever name its header holds: "admin" in the header of a
    // request on the viewer's connection.
    CfgMailRecord mail;
    EXPECT_EQ(Handle(1, Request(CFG_SET_MAIL, Body(&mail))).Result(), static_cast<DWORD>(CFG_NO_RIGHT));
}

TEST_F(RemoteCfgTest, FramesOverTheLimitAndSilentClientsAreDropped) {
    SOCKET s = cfglink::ConnectTimed("127.0.0.1", port_, 5000);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000), 1u);
    std::vector<BYTE> big(cfglink::kMaxRequest + 1);
    PutCfgHeader(big.data(), CFG_GET_DEVICE, "admin", 0, nullptr);
    ASSERT_TRUE(cfglink::SendFrame(s, big.data(), big.size()));
    BYTE reply[16];
    EXPECT_EQ(cfglink::RecvFrame(s, reply, sizeof reply, 16, 15000), -1); // closed without a reply
    closesocket(s);
    // A count that announces more than it sends: the server gives up; the client sees the close.
    s = cfglink::ConnectTimed("127.0.0.1", port_, 5000);
    BYTE head[4] = {0, 0, 0, 84};
    send(s, reinterpret_cast<const char*>(head), 4, 0);
    shutdown(s, SD_SEND);
    EXPECT_EQ(cfglink::RecvFrame(s, reply, sizeof reply, 100, 15000), -1);
    closesocket(s);
}

TEST(CfgLink, TimeOutsOfConnectAndReply) {
    // A peer that accepts and never answers: the login gives up after the reply time-out.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(listener, 4);
    int n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    SOCKET s = cfglink::ConnectTimed("127.0.0.1", ntohs(a.sin_port), 5000);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(cfglink::ClientLogin(s, "admin", "x", 0, nullptr, 200), 0u);
    closesocket(s);
    closesocket(listener);
    // Nobody listening: the connect fails, and a bad address fails at once.
    EXPECT_EQ(cfglink::ConnectTimed("127.0.0.1", ntohs(a.sin_port), 5000), INVALID_SOCKET);
    EXPECT_EQ(cfglink::ConnectTimed("not an address", 65535, 5000), INVALID_SOCKET);
}

// Idle connections from one address take at most its share of the port: another address still logs
// in and is served.
TEST_F(RemoteCfgTest, OneAddressCannotTakeThePort) {
    std::vector<SOCKET> idle;
    for (int i = 0; i < CRemoteCfgServer::kMaxConnections; ++i) {
        idle.push_back(ConnectFrom("127.0.0.2", port_));
        ASSERT_NE(idle.back(), INVALID_SOCKET) << i;
    }
    const Exchange e = Ask(port_, Request(CFG_GET_DEVICE));
    EXPECT_EQ(e.login, 1u);
    EXPECT_EQ(e.Result(), static_cast<DWORD>(CFG_OK));
    for (SOCKET s : idle)
        closesocket(s);
}

// Idle connections from as many addresses as their shares allow fill what the port keeps for
// strangers; a further one of those addresses takes nobody's place, while a new address takes the
// place of the oldest that has not logged in, logs in and is served; a connection that sends nothing
// is closed long before the login's deadline.
TEST_F(RemoteCfgTest, IdleConnectionsMakeRoomAndGoSoon) {
    server_->SetDeadlines(60000, 60000);
    std::vector<SOCKET> idle;
    const int addresses = CRemoteCfgServer::kMaxConnections / CRemoteCfgServer::kMaxConnectionsPerPeer;
    for (int i = 0; i < CRemoteCfgServer::kMaxConnections; ++i) {
        idle.push_back(ConnectFrom(("127.0.0." + std::to_string(2 + i % addresses)).c_str(), port_));
        ASSERT_NE(idle.back(), INVALID_SOCKET) << i;
    }
    // The last strangers found the strangers' places taken by addresses holding as many as theirs:
    // refused.
    const int kept = CRemoteCfgServer::kMaxConnections - CRemoteCfgServer::kReservedConnections;
    for (int i = kept; i < CRemoteCfgServer::kMaxConnections; ++i)
        ASSERT_TRUE(ClosedByServer(idle[i], 30000)) << i;
    ASSERT_TRUE(tavo::test::WaitFor([&] { return server_->Connections() <= kept; }))
        << server_->Connections();
    const Exchange e = Ask(port_, Request(CFG_GET_DEVICE));
    EXPECT_EQ(e.login, 1u);
    EXPECT_EQ(e.Result(), static_cast<DWORD>(CFG_OK));
    // Sent nothing: closed after the first byte's short wait, not the minute of the login.
    BYTE reply[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cfglink::RecvFrame(idle[kept - 1], reply, sizeof reply, 16, 50000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    for (SOCKET s : idle)
        closesocket(s);
}

// A client that sends a byte a second keeps neither the login exchange nor its request past their
// deadlines: the server closes the connection long before the bytes are all sent.
TEST_F(RemoteCfgTest, ADrippingClientIsCutAtTheDeadline) {
    server_->SetDeadlines(2000, 2000);
    for (const bool loggedIn : {false, true}) {
        SOCKET s = cfglink::ConnectTimed("127.0.0.1", port_, 5000);
        ASSERT_NE(s, INVALID_SOCKET);
        std::vector<BYTE> frame;
        if (loggedIn) {
            ASSERT_EQ(cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000), 1u);
            frame = Request(CFG_GET_DEVICE);
        } else {
            frame.resize(netproto::kLoginRequestSize);
        }
        std::vector<BYTE> message(4);
        PutBE32(message.data(), static_cast<DWORD>(frame.size()));
        message.insert(message.end(), frame.begin(), frame.end());
        // Sent whole the message would take a minute or more; the server's close shows within a
        // few of its bytes.
        std::size_t sent = 0;
        bool closed = false;
        while (!closed && sent < 30 && sent + 1 < message.size()) {
            closed = send(s, reinterpret_cast<const char*>(&message[sent]), 1, 0) != 1;
            ++sent;
            fd_set set;
            set.fd_count = 1;
            set.fd_array[0] = s;
            timeval tv{1, 0}; // the pace: a byte a second
            char sink[64];
            if (!closed && select(0, &set, nullptr, nullptr, &tv) == 1)
                closed = recv(s, sink, sizeof sink, 0) <= 0;
        }
        EXPECT_TRUE(closed) << (loggedIn ? "request" : "login") << " still open after " << sent << " bytes";
        closesocket(s);
    }
}

// A name backed off for every address (a short back-off, which a device-port login would wait out)
// answers a wrong guess at once, as an unknown name does: a wait for the back-off would tell a
// guesser that the name exists.
TEST_F(RemoteCfgTest, ABackedOffNameAnswersWithoutAWait) {
    std::atomic<int> waits{0};
    guard_.SetSleeper([&](std::uint64_t) { ++waits; });
    guard_.SetAccountFreeFailures(0);
    for (std::uint32_t p = 1; p <= 4; ++p)
        guard_.Failed(htonl(0x0A000000 + p), "admin"); // an 8 s back-off
    ASSERT_TRUE(guard_.BackedOff(htonl(0x0A000009), "admin"));
    for (const char* user : {"admin", "nobody"})
        EXPECT_EQ(Ask(port_, Request(CFG_GET_DEVICE), user, "wrong").login, 3u) << user;
    EXPECT_EQ(waits.load(), 0);
}

// Idle connections from five addresses, and from more addresses than the port has places for, each
// reconnecting at once when the server closes it, keep the port full: an address the server has
// never seen still logs in, every time.
TEST_F(RemoteCfgTest, AddressesNeverSeenLogInDuringAConnectionFlood) {
    for (const int addresses : {5, 20}) {
        SCOPED_TRACE(std::to_string(addresses) + " flooding addresses");
        std::atomic<bool> stop{false};
        std::atomic<long> reconnects{0};
        std::thread flood([&] {
            std::vector<std::string> from;
            for (int a = 0; a < addresses; ++a)
                for (int i = 0; i < CRemoteCfgServer::kMaxConnectionsPerPeer; ++i)
                    from.push_back("127.0.8." + std::to_string(a + 1));
            std::vector<SOCKET> fds;
            for (const std::string& f : from)
                fds.push_back(ConnectFrom(f.c_str(), port_));
            while (!stop) {
                for (std::size_t k = 0; k < fds.size(); ++k)
                    if (fds[k] == INVALID_SOCKET || ClosedNow(fds[k])) {
                        if (fds[k] != INVALID_SOCKET)
                            closesocket(fds[k]);
                        fds[k] = ConnectFrom(from[k].c_str(), port_);
                        ++reconnects;
                    }
            }
            for (SOCKET s : fds)
                if (s != INVALID_SOCKET)
                    closesocket(s);
        });
        // Strangers fill what the port keeps for them (the rest is for addresses that logged in).
        const int flooding = addresses * CRemoteCfgServer::kMaxConnectionsPerPeer;
        const int share = CRemoteCfgServer::kMaxConnections - CRemoteCfgServer::kReservedConnections;
        const bool full =
            tavo::test::WaitFor([&] { return server_->Connections() >= std::min(flooding, share); });
        int good = 0;
        const int tries = 100;
        for (int i = 0; full && i < tries; ++i) {
            const std::string fresh = "127.0." + std::to_string(9 + addresses) + "." + std::to_string(i + 1);
            SOCKET s = ConnectFrom(fresh.c_str(), port_);
            if (s == INVALID_SOCKET)
                continue;
            good += cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000) == 1 ? 1 : 0;
            closesocket(s);
        }
        stop = true;
        flood.join();
        ASSERT_TRUE(full) << server_->Connections();
        EXPECT_EQ(good, tries) << reconnects << " reconnects";
    }
}

// One account logs in on every place of the port from as many addresses as their shares allow and
// asks nothing, logging in again at once whenever a connection ends: the administrator still logs
// in and is served, every time, from the address it used before and from addresses never seen. An
// account without the configuration right is refused at each login and holds no place at all.
TEST_F(RemoteCfgTest, TheAdministratorLogsInWhileOneAccountHoldsEveryOtherPlace) {
    server_->SetDeadlines(60000, 60000); // a logged-in connection may wait a minute for its request
    ASSERT_EQ(Ask(port_, Request(CFG_GET_DEVICE)).login, 1u); // 127.0.0.1 is the administrator's
    const struct {
        const char* user;
        const char* password;
        DWORD login;
    } holders[] = {{"config", "pw2", 1}, {"viewer", "pw", 4}};
    for (const auto& h : holders) {
        SCOPED_TRACE(h.user);
        std::atomic<bool> stop{false};
        std::atomic<int> held{0}, tried{0};
        std::thread hold([&] {
            const int addresses =
                CRemoteCfgServer::kMaxConnections / CRemoteCfgServer::kMaxConnectionsPerPeer;
            std::vector<std::string> from;
            for (int i = 0; i < CRemoteCfgServer::kMaxConnections; ++i)
                from.push_back("127.0.10." + std::to_string(1 + i % addresses));
            std::vector<SOCKET> fds(from.size(), INVALID_SOCKET);
            std::vector<bool> in(from.size(), false);
            while (!stop) {
                for (std::size_t k = 0; k < fds.size() && !stop; ++k) {
                    if (fds[k] != INVALID_SOCKET && !ClosedNow(fds[k]))
                        continue;
                    if (fds[k] != INVALID_SOCKET)
                        closesocket(fds[k]);
                    held -= in[k] ? 1 : 0;
                    fds[k] = ConnectFrom(from[k].c_str(), port_);
                    const DWORD login =
                        fds[k] == INVALID_SOCKET
                            ? 0
                            : cfglink::ClientLogin(fds[k], h.user, h.password, 0, nullptr, 15000);
                    in[k] = login == 1;
                    held += in[k] ? 1 : 0;
                    ++tried;
                }
                std::this_thread::yield();
            }
            for (SOCKET s : fds)
                if (s != INVALID_SOCKET)
                    closesocket(s);
        });
        struct Join {
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Join() {
                stop = true;
                thread.join();
            }
        } join{stop, hold};
        // The account has tried every place and holds every one a stranger may take.
        const int share = CRemoteCfgServer::kMaxConnections - CRemoteCfgServer::kReservedConnections;
        ASSERT_TRUE(tavo::test::WaitFor([&] {
            return tried >= CRemoteCfgServer::kMaxConnections && (h.login != 1 || held >= share);
        })) << held
            << " held, " << tried << " tried";
        int good = 0;
        const int tries = 16;
        for (int i = 0; i < tries; ++i) {
            const std::string address = i % 2 ? "127.0.0.1" : "127.0.11." + std::to_string(i + 1);
            SOCKET s = ConnectFrom(address.c_str(), port_);
            if (s == INVALID_SOCKET)
                continue;
            const auto request = Request(CFG_GET_DEVICE);
            std::vector<BYTE> reply(cfglink::kMaxReply);
            good += cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000) == 1 &&
                    cfglink::SendFrame(s, request.data(), request.size()) &&
                    cfglink::RecvFrame(s, reply.data(), reply.size(), cfglink::kMaxReply, 15000) >= 16 &&
                    GetBE32(reply.data() + 8) == CFG_OK;
            closesocket(s);
        }
        EXPECT_EQ(good, tries) << held << " held by " << h.user << ", " << server_->Connections()
                               << " connections";
        if (h.login != 1) {
            EXPECT_EQ(held.load(), 0);
        }
    }
}
