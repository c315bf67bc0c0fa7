#include "platform/net/server.h"
#include "platform/net/socket.h"
#include "socket_pair.h"

#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

net::Endpoint Loopback(std::uint16_t port) {
    return net::Endpoint{htonl(INADDR_LOOPBACK), htons(port)};
}

// A latch a test opens from its own thread.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return open; });
    }
};

enum class Peer { SendsAll, SendsPartThenCloses, Stalls, StallsUntilStop };

TEST(NetSocket, ReceiveExactEndsOnEachPeerBehaviour) {
    struct Case {
        Peer peer;
        net::Limits limits;
        net::Status want;
        std::size_t sent; // what the peer sends first, all of it received
    };
    std::atomic<bool> stop{false};
    const Case cases[] = {
        {Peer::SendsAll, net::Idle(net::kForever), net::Status::Ok, 8},
        {Peer::SendsPartThenCloses, net::Idle(net::kForever), net::Status::Closed, 3},
        {Peer::Stalls, net::Idle(30), net::Status::TimedOut, 3},
        {Peer::Stalls, net::Total(30), net::Status::TimedOut, 3},
        {Peer::StallsUntilStop, net::Limits{net::kForever, net::kForever, &stop}, net::Status::Stopped, 0},
    };
    for (const Case& c : cases) {
        Pair pair;
        stop = false;
        const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(net::SendAll(pair.b.Fd(), bytes, c.sent), net::Status::Ok);
        if (c.peer == Peer::SendsPartThenCloses)
            pair.b.Close();
        std::thread raiser;
        if (c.peer == Peer::StallsUntilStop)
            raiser = std::thread([&] { stop = true; });
        char got[8] = {};
        std::size_t count = 99;
        EXPECT_EQ(net::RecvExact(pair.a.Fd(), got, sizeof got, c.limits, &count), c.want) << int(c.peer);
        EXPECT_EQ(count, c.sent) << int(c.peer);
        EXPECT_EQ(std::string(got, c.sent), std::string(bytes, c.sent));
        if (raiser.joinable())
            raiser.join();
    }
}

TEST(NetSocket, SendEndsWhenThePeerStopsReadingOrGoes) {
    std::vector<char> big(16 << 20, 'x');
    {
        Pair pair; // the peer never reads: the buffers fill and the deadline ends the send
        EXPECT_EQ(net::SendAll(pair.a.Fd(), big.data(), big.size(), net::Total(50)), net::Status::TimedOut);
    }
    {
        Pair pair;
        std::atomic<bool> stop{false};
        std::thread raiser([&] { stop = true; });
        EXPECT_EQ(net::SendAll(pair.a.Fd(), big.data(), big.size(), net::Limits{-1, -1, &stop}),
                  net::Status::Stopped);
        raiser.join();
    }
    {
        Pair pair;
        pair.b.Close();
        EXPECT_EQ(net::SendAll(pair.a.Fd(), big.data(), 10), net::Status::Closed);
    }
}

TEST(NetSocket, WaitsSeeDataAndTimeOut) {
    Pair pair;
    EXPECT_EQ(net::WaitReadable(pair.a.Fd(), net::Idle(0)), net::Status::TimedOut);
    EXPECT_EQ(net::WaitWritable(pair.a.Fd(), net::Idle(0)), net::Status::Ok);
    ASSERT_EQ(net::SendAll(pair.b.Fd(), "z", 1), net::Status::Ok);
    EXPECT_EQ(net::WaitReadable(pair.a.Fd(), net::Idle(0)), net::Status::Ok);
    char c;
    std::size_t got = 0;
    EXPECT_EQ(net::RecvSome(pair.a.Fd(), &c, 1, &got, net::Idle(0)), net::Status::Ok);
    EXPECT_EQ(got, 1u);
    pair.b.Close();
    EXPECT_EQ(net::RecvSome(pair.a.Fd(), &c, 1, &got), net::Status::Closed);
}

TEST(NetSocket, ListenConnectAndRefusals) {
    net::Socket listener;
    std::uint16_t port = 0;
    ASSERT_EQ(net::Listen(Loopback(0), 4, &listener, &port), net::Status::Ok);
    ASSERT_NE(port, 0);

    net::Socket taken;
    EXPECT_EQ(net::Listen(Loopback(port), 4, &taken), net::Status::Failed);
    EXPECT_EQ(errno, EADDRINUSE);

    net::Socket client;
    ASSERT_EQ(net::ConnectTcp(Loopback(port), net::Idle(5000), &client), net::Status::Ok);
    net::Socket served;
    net::Endpoint peer;
    ASSERT_EQ(net::Accept(listener.Fd(), net::Idle(5000), &served, &peer), net::Status::Ok);
    EXPECT_EQ(peer.address, htonl(INADDR_LOOPBACK));
    ASSERT_EQ(net::SendAll(client.Fd(), "hi", 2, net::Idle(5000)), net::Status::Ok);
    char got[2];
    ASSERT_EQ(net::RecvExact(served.Fd(), got, 2, net::Idle(5000)), net::Status::Ok);
    EXPECT_EQ(std::string(got, 2), "hi");

    EXPECT_EQ(net::Accept(listener.Fd(), net::Idle(0), &served), net::Status::TimedOut);
    listener.Close(); // nothing listens on the port any more
    net::Socket refused;
    EXPECT_EQ(net::ConnectTcp(Loopback(port), net::Idle(5000), &refused), net::Status::Failed);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_FALSE(refused.Valid());

    std::uint32_t address = 0;
    EXPECT_TRUE(net::ParseAddress("10.1.2.3", &address));
    EXPECT_EQ(address, htonl(0x0a010203));
    EXPECT_FALSE(net::ParseAddress("10.1.2", &address));
}

// A connection to the server; the first byte it reads back (or the way the read ended).
struct Client {
    net::Socket s;
    explicit Client(std::uint16_t port) {
        EXPECT_EQ(net::ConnectTcp(Loopback(port), net::Idle(5000), &s), net::Status::Ok);
    }
    net::Status Read(char* c) {
        std::size_t got = 0;
        return net::RecvSome(s.Fd(), c, 1, &got, net::Idle(30000));
    }
};

// A connection from a given loopback source address.
net::Socket ConnectFrom(const char* from, std::uint16_t port) {
    net::Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(from);
    EXPECT_EQ(::bind(s.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(net::Connect(s.Fd(), Loopback(port), net::Idle(5000)), net::Status::Ok);
    return s;
}

// Starts `server` on a loopback port with `places` that make room; each connection stays idle until
// the server shuts it down.
net::Status StartIdle(net::Server& server, int places) {
    net::Server::Options options;
    options.maxConnections = places;
    options.makeRoom = true;
    return server.Start(Loopback(0), options, [](int fd, const net::Endpoint&) {
        char c;
        std::size_t got = 0;
        (void)net::RecvSome(fd, &c, 1, &got, net::Idle(30000)); // idle until shut
        return true;
    });
}

// Whether the server keeps `s` open, without waiting.
bool OpenNow(net::Socket& s) {
    char c = 0;
    std::size_t got = 0;
    return net::RecvSome(s.Fd(), &c, 1, &got, net::Idle(0)) == net::Status::TimedOut;
}

// A full server takes the place of the oldest idle connection for a newcomer, a stranger's before
// a trusted peer's, never a busy one's, and keeps its share for trusted peers.
TEST(NetServer, ANewConnectionTakesThePlaceOfTheOldestIdleOne) {
    Gate release;
    net::Server server;
    net::Server::Options options;
    options.maxConnections = 4;
    options.makeRoom = true;
    options.reserved = 1;
    options.trusted = [](const net::Endpoint& peer) { return peer.address == inet_addr("127.0.0.9"); };
    ASSERT_EQ(server.Start(Loopback(0), options,
                           [&](int fd, const net::Endpoint&) {
                               char c;
                               std::size_t got = 0;
                               if (net::RecvSome(fd, &c, 1, &got, net::Idle(30000)) != net::Status::Ok)
                                   return true; // shut down to make room
                               server.SetIdle(fd, false);
                               EXPECT_EQ(net::SendAll(fd, "B", 1), net::Status::Ok);
                               release.Wait();
                               return true;
                           }),
              net::Status::Ok);
    const std::uint16_t port = server.Port();
    // Served: true when it was served, false when the server closed it.
    auto served = [](net::Socket& s) {
        char c = 0;
        std::size_t got = 0;
        if (net::SendAll(s.Fd(), "x", 1) != net::Status::Ok)
            return false;
        return net::RecvSome(s.Fd(), &c, 1, &got, net::Idle(30000)) == net::Status::Ok && c == 'B';
    };
    auto closed = [](net::Socket& s) {
        char c = 0;
        std::size_t got = 0;
        return net::RecvSome(s.Fd(), &c, 1, &got, net::Idle(30000)) != net::Status::Ok;
    };
    auto settled = [&](int count) {
        return tavo::test::WaitFor([&] { return server.Connections() == count; });
    };
    net::Socket busy = ConnectFrom("127.0.0.2", port);
    ASSERT_TRUE(served(busy));
    net::Socket a = ConnectFrom("127.0.0.2", port), b = ConnectFrom("127.0.0.3", port);
    ASSERT_TRUE(settled(3));
    net::Socket c = ConnectFrom("127.0.0.4", port); // strangers hold 3 of 4: the oldest idle goes
    EXPECT_TRUE(closed(a));
    ASSERT_TRUE(settled(3));
    net::Socket t = ConnectFrom("127.0.0.9", port); // the trusted share
    ASSERT_TRUE(settled(4));
    net::Socket u = ConnectFrom("127.0.0.9", port); // full: a stranger's idle place, not the trusted one's
    EXPECT_TRUE(closed(b));
    ASSERT_TRUE(settled(4));
    EXPECT_TRUE(served(t));
    net::Socket d = ConnectFrom("127.0.0.5", port);
    EXPECT_TRUE(closed(c));
    ASSERT_TRUE(settled(4));
    EXPECT_TRUE(served(d));
    EXPECT_TRUE(served(u));
    // Everything busy: a newcomer is closed, nothing else.
    net::Socket e = ConnectFrom("127.0.0.6", port);
    EXPECT_TRUE(closed(e));
    release.Open();
    EXPECT_TRUE(server.Stop(30000));
}

// Idle holders from one address fill a full server: a newcomer takes the place of one of theirs,
// never that of another address's single connection, however much older that one is.
TEST(NetServer, TheAddressHoldingTheMostPlacesMakesRoomFirst) {
    net::Server server;
    ASSERT_EQ(StartIdle(server, 4), net::Status::Ok);
    const std::uint16_t port = server.Port();
    auto settled = [&](int count) {
        return tavo::test::WaitFor([&] { return server.Connections() == count; });
    };
    net::Socket login = ConnectFrom("127.0.0.9", port); // the oldest
    ASSERT_TRUE(settled(1));
    std::vector<net::Socket> holders;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(ConnectFrom("127.0.0.2", port));
        ASSERT_TRUE(settled(i + 2));
    }
    for (const char* from : {"127.0.0.3", "127.0.0.4"}) {
        holders.push_back(ConnectFrom(from, port));
        ASSERT_TRUE(tavo::test::WaitFor([&] {
            return std::count_if(holders.begin(), holders.end(),
                                 [&](net::Socket& h) { return !OpenNow(h); }) == (from[8] == '3' ? 1 : 2);
        })) << from;
        ASSERT_TRUE(settled(4)) << from; // the evicted one has ended
        EXPECT_TRUE(OpenNow(login)) << from;
    }
    EXPECT_FALSE(OpenNow(holders[0]));
    EXPECT_FALSE(OpenNow(holders[1]));
    EXPECT_TRUE(server.Stop(30000));
}

// A full server of two addresses holding two idle places each: a newcomer of either takes nobody's
// place (it would only start a round of shut-downs and reconnections); a newcomer of a third address
// takes one.
TEST(NetServer, AnAddressHoldingPlacesTakesOnlyFromOneHoldingTwoMore) {
    net::Server server;
    ASSERT_EQ(StartIdle(server, 4), net::Status::Ok);
    const std::uint16_t port = server.Port();
    auto closed = [](net::Socket& s) {
        char c = 0;
        std::size_t got = 0;
        return net::RecvSome(s.Fd(), &c, 1, &got, net::Idle(30000)) != net::Status::Ok;
    };
    std::vector<net::Socket> holders;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.2", "127.0.0.3"}) {
        holders.push_back(ConnectFrom(from, port));
        ASSERT_TRUE(tavo::test::WaitFor([&] { return server.Connections() == int(holders.size()); }));
    }
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        net::Socket again = ConnectFrom(from, port);
        EXPECT_TRUE(closed(again)) << from;
        for (net::Socket& h : holders)
            EXPECT_TRUE(OpenNow(h)) << from;
    }
    net::Socket fresh = ConnectFrom("127.0.0.4", port);
    EXPECT_TRUE(closed(holders[0])); // the oldest of the first address holding the most
    EXPECT_TRUE(OpenNow(fresh));
    EXPECT_TRUE(server.Stop(30000));
}

// An address at its share: a newcomer of it takes the place of its oldest connection that has sent
// no request yet (a guesser's many connections do not keep another client of the address out),
// never that of one served or draining, nor another address's.
TEST(NetServer, AnAddressAtItsShareMakesRoomFromItsOwnIdleConnections) {
    Gate release;
    net::Server server;
    net::Server::Options options;
    options.maxConnections = 8;
    options.perPeer = 2;
    options.makeRoom = true;
    ASSERT_EQ(server.Start(Loopback(0), options,
                           [&](int fd, const net::Endpoint&) {
                               char c;
                               std::size_t got = 0;
                               if (net::RecvSome(fd, &c, 1, &got, net::Idle(30000)) != net::Status::Ok)
                                   return true; // shut down to make room
                               server.SetIdle(fd, false);
                               EXPECT_EQ(net::SendAll(fd, "B", 1), net::Status::Ok);
                               server.SetIdle(fd, true); // answered: drains until the client closes
                               release.Wait();
                               return true;
                           }),
              net::Status::Ok);
    const std::uint16_t port = server.Port();
    auto settled = [&](int count) {
        return tavo::test::WaitFor([&] { return server.Connections() == count; });
    };
    auto closed = [](net::Socket& s) {
        char c = 0;
        std::size_t got = 0;
        return net::RecvSome(s.Fd(), &c, 1, &got, net::Idle(30000)) != net::Status::Ok;
    };
    auto served = [](net::Socket& s) {
        char c = 0;
        std::size_t got = 0;
        return net::SendAll(s.Fd(), "x", 1) == net::Status::Ok &&
               net::RecvSome(s.Fd(), &c, 1, &got, net::Idle(30000)) == net::Status::Ok && c == 'B';
    };
    net::Socket other = ConnectFrom("127.0.0.3", port);
    net::Socket first = ConnectFrom("127.0.0.2", port);
    ASSERT_TRUE(settled(2));
    net::Socket second = ConnectFrom("127.0.0.2", port);
    ASSERT_TRUE(settled(3));
    net::Socket third = ConnectFrom("127.0.0.2", port); // the share is full: the oldest idle goes
    EXPECT_TRUE(closed(first));
    ASSERT_TRUE(settled(3));
    EXPECT_TRUE(OpenNow(other));
    EXPECT_TRUE(served(second));
    EXPECT_TRUE(served(third));
    net::Socket fourth = ConnectFrom("127.0.0.2", port); // both answered: nothing to take
    EXPECT_TRUE(closed(fourth));
    EXPECT_TRUE(OpenNow(other));
    release.Open();
    EXPECT_TRUE(server.Stop(30000));
}

TEST(NetServer, CapAdmissionAndStopWithAStuckThread) {
    Gate release;
    std::atomic<int> served{0};
    auto server = std::make_unique<net::Server>();
    net::Server::Options options;
    options.maxConnections = 1;
    options.admit = [](const net::Endpoint& peer) { return peer.address == htonl(INADDR_LOOPBACK); };
    std::atomic<int> dropped{0}; // admitted but refused after: the owner undoes its admission
    options.dropped = [&](const net::Endpoint&) { ++dropped; };
    ASSERT_EQ(server->Start(Loopback(0), options,
                            [&](int fd, const net::Endpoint&) {
                                ++served;
                                const bool sent = net::SendAll(fd, "A", 1) == net::Status::Ok;
                                EXPECT_TRUE(sent);
                                release.Wait(); // stuck until the test lets go; its socket is ignored
                                return true;
                            }),
              net::Status::Ok);
    const std::uint16_t port = server->Port();

    net::Server second;
    EXPECT_EQ(second.Start(Loopback(port), {}, [](int, const net::Endpoint&) { return true; }),
              net::Status::Failed); // the port is taken: the start fails

    Client first(port);
    char c = 0;
    ASSERT_EQ(first.Read(&c), net::Status::Ok);
    EXPECT_EQ(c, 'A');
    Client over(port); // beyond the cap: closed without being served
    EXPECT_EQ(over.Read(&c), net::Status::Closed);
    EXPECT_TRUE(tavo::test::WaitFor([&] { return dropped.load() == 1; }));

    // The handler ignores its socket, so Stop gives up; the threads' state stays valid after.
    EXPECT_FALSE(server->Stop(20));
    EXPECT_FALSE(server->Running());
    release.Open();
    server.reset(); // waits for the stuck thread
    EXPECT_EQ(served.load(), 1);
    EXPECT_EQ(first.Read(&c), net::Status::Closed);
}

TEST(NetServer, StopWakesConnectionsBlockedOnTheirSockets) {
    net::Server server;
    std::atomic<int> waiting{0};
    std::vector<net::Status> ends;
    std::mutex m;
    ASSERT_EQ(server.Start(Loopback(0), {},
                           [&](int fd, const net::Endpoint&) {
                               ++waiting;
                               char c;
                               std::size_t got;
                               const net::Status end = net::RecvSome(fd, &c, 1, &got);
                               std::lock_guard<std::mutex> g(m);
                               ends.push_back(end);
                               return true;
                           }),
              net::Status::Ok);
    Client a(server.Port()), b(server.Port());
    // A thread the owner started itself on a socket it tracks is woken as well.
    Pair own;
    server.Track(own.a.Fd());
    ASSERT_TRUE(server.Spawn([&] {
        char c;
        std::size_t got;
        const net::Status end = net::RecvSome(own.a.Fd(), &c, 1, &got);
        server.Untrack(own.a.Fd());
        std::lock_guard<std::mutex> g(m);
        ends.push_back(end);
    }));
    ASSERT_TRUE(tavo::test::WaitFor([&] { return waiting.load() == 2; }));
    EXPECT_TRUE(server.Stop(net::kForever));
    EXPECT_EQ(ends, std::vector<net::Status>(3, net::Status::Closed));
}

TEST(NetServer, ConnectionsOneAfterAnotherShareAWaitingThreadThatAStopEnds) {
    net::Server server;
    std::mutex m;
    std::vector<pid_t> threads; // the system's thread number of each served connection
    ASSERT_EQ(server.Start(Loopback(0), {},
                           [&](int fd, const net::Endpoint&) {
                               {
                                   std::lock_guard<std::mutex> g(m);
                                   threads.push_back(::gettid());
                               }
                               return net::SendAll(fd, "A", 1) == net::Status::Ok;
                           }),
              net::Status::Ok);
    // A connection that comes while the last one's thread waits is served on that thread.
    EXPECT_TRUE(tavo::test::WaitFor([&] {
        Client c(server.Port());
        char byte = 0;
        const bool served = c.Read(&byte) == net::Status::Ok && byte == 'A';
        EXPECT_TRUE(served);
        EXPECT_EQ(c.Read(&byte), net::Status::Closed);
        std::lock_guard<std::mutex> g(m);
        return served && std::set<pid_t>(threads.begin(), threads.end()).size() < threads.size();
    }));
    // The waiting thread ends with the stop, long before its wait would.
    EXPECT_TRUE(server.Stop(5000));
}

TEST(NetSocket, PlainCallsOnNonBlockingSocketsAndResets) {
    net::Socket listener;
    std::uint16_t port = 0;
    ASSERT_EQ(net::Listen(Loopback(0), 4, &listener, &port), net::Status::Ok);
    ASSERT_EQ(::fcntl(listener.Fd(), F_SETFL, O_NONBLOCK), 0);
    net::Socket served, client;
    // Nothing waiting: a plain accept does not wait.
    EXPECT_EQ(net::Accept(listener.Fd(), {}, &served, nullptr, true), net::Status::TimedOut);
    ASSERT_EQ(net::ConnectTcp(Loopback(port), net::Idle(5000), &client), net::Status::Ok);
    net::Waited listening[] = {{listener.Fd()}};
    ASSERT_EQ(net::Wait(listening, 1, net::Idle(30000)), net::Status::Ok);
    net::Endpoint peer;
    ASSERT_EQ(net::Accept(listener.Fd(), {}, &served, &peer, true), net::Status::Ok);
    EXPECT_EQ(peer.address, htonl(INADDR_LOOPBACK));
    EXPECT_NE(::fcntl(served.Fd(), F_GETFL) & O_NONBLOCK, 0);

    // A plain receive without data and a plain send into full buffers do not wait either.
    char c;
    std::size_t got = 99;
    EXPECT_EQ(net::RecvSome(served.Fd(), &c, 1, &got), net::Status::TimedOut);
    std::vector<char> big(16 << 20, 'x');
    std::size_t sent = 0, total = 0;
    net::Status s;
    while ((s = net::SendSome(served.Fd(), big.data(), big.size(), &sent)) == net::Status::Ok) {
        ASSERT_GT(sent, 0u);
        total += sent;
    }
    EXPECT_EQ(s, net::Status::TimedOut);
    EXPECT_GT(total, 0u);
    EXPECT_LT(total, big.size()); // the peer never read: only part went
    EXPECT_EQ(net::SendSome(served.Fd(), big.data(), big.size(), &sent, net::Total(30)),
              net::Status::TimedOut);

    // A reset reads as Closed with ECONNRESET and shows as a failure in a wait.
    net::CloseHard(client.Release());
    net::Waited set[] = {{served.Fd()}};
    ASSERT_EQ(net::Wait(set, 1, net::Idle(30000)), net::Status::Ok);
    EXPECT_EQ(set[0].ready, net::kRead);
    EXPECT_TRUE(set[0].failed);
    EXPECT_EQ(net::RecvSome(served.Fd(), &c, 1, &got), net::Status::Closed);
    EXPECT_EQ(errno, ECONNRESET);
    // An orderly close reads as Closed with errno 0.
    Pair pair;
    pair.b.Close();
    errno = EINVAL;
    EXPECT_EQ(net::RecvSome(pair.a.Fd(), &c, 1, &got), net::Status::Closed);
    EXPECT_EQ(errno, 0);
}

TEST(NetSocket, LastBytesBeforeTheCloseAndBytesWaiting) {
    net::Socket listener;
    std::uint16_t port = 0;
    ASSERT_EQ(net::Listen(Loopback(0), 4, &listener, &port), net::Status::Ok);
    net::Socket served, client;
    ASSERT_EQ(net::ConnectTcp(Loopback(port), net::Idle(5000), &client), net::Status::Ok);
    ASSERT_EQ(net::Accept(listener.Fd(), net::Idle(30000), &served, nullptr, true), net::Status::Ok);

    EXPECT_EQ(net::BytesWaiting(served.Fd()), 0u);
    ASSERT_EQ(net::SendAll(client.Fd(), "hello", 5), net::Status::Ok);
    EXPECT_TRUE(tavo::test::WaitFor([&] { return net::BytesWaiting(served.Fd()) == 5; }));
    char hello[5];
    ASSERT_EQ(net::RecvExact(served.Fd(), hello, sizeof hello), net::Status::Ok);
    EXPECT_EQ(net::BytesWaiting(served.Fd()), 0u);
    EXPECT_EQ(net::BytesWaiting(-1), 0u);

    // The held tail goes out with the close: the peer reads every byte, then the end.
    const std::string answer(3000, 'a');
    std::size_t sent = 0;
    ASSERT_EQ(net::SendBeforeClose(served.Fd(), answer.data(), answer.size(), &sent), net::Status::Ok);
    EXPECT_EQ(sent, answer.size());
    served.Close();
    std::string got(answer.size(), '\0');
    ASSERT_EQ(net::RecvExact(client.Fd(), got.data(), got.size(), net::Idle(30000)), net::Status::Ok);
    EXPECT_EQ(got, answer);
    char c;
    std::size_t n = 0;
    EXPECT_EQ(net::RecvSome(client.Fd(), &c, 1, &n, net::Idle(30000)), net::Status::Closed);

    // A full buffer does not wait; a peer that went away reads as Closed.
    Pair pair;
    ASSERT_EQ(::fcntl(pair.a.Fd(), F_SETFL, O_NONBLOCK), 0);
    std::vector<char> big(1 << 20, 'x');
    net::Status s;
    while ((s = net::SendBeforeClose(pair.a.Fd(), big.data(), big.size(), &sent)) == net::Status::Ok) {
        ASSERT_GT(sent, 0u);
    }
    EXPECT_EQ(s, net::Status::TimedOut);
    pair.b.Close();
    EXPECT_EQ(net::SendBeforeClose(pair.a.Fd(), big.data(), 1, &sent), net::Status::Closed);
    EXPECT_EQ(sent, 0u);
}

TEST(NetDatagram, RoundTripWithSenderTruncationAndConnectedPeer) {
    net::Socket receiver, sender;
    std::uint16_t receiverPort = 0, senderPort = 0;
    ASSERT_EQ(net::OpenDatagram(Loopback(0), false, &receiver, &receiverPort), net::Status::Ok);
    ASSERT_EQ(net::OpenDatagram(Loopback(0), true, &sender, &senderPort), net::Status::Ok);
    const net::Endpoint to = Loopback(receiverPort);
    ASSERT_EQ(net::SendDatagram(sender.Fd(), "hello", 5, &to), net::Status::Ok);
    ASSERT_EQ(net::SendDatagram(sender.Fd(), "", 0, &to), net::Status::Ok);
    ASSERT_EQ(net::SendDatagram(sender.Fd(), "0123456789", 10, &to, net::Idle(5000)), net::Status::Ok);

    char got[8] = {};
    std::size_t size = 99;
    net::Endpoint from;
    // One datagram per call, each with its sender; a longer one is cut to the buffer.
    ASSERT_EQ(net::ReceiveDatagram(receiver.Fd(), got, sizeof got, &size, &from, net::Idle(5000)),
              net::Status::Ok);
    EXPECT_EQ(std::string(got, size), "hello");
    EXPECT_EQ(from.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(from.port, htons(senderPort));
    ASSERT_EQ(net::ReceiveDatagram(receiver.Fd(), got, sizeof got, &size, nullptr, net::Idle(5000)),
              net::Status::Ok);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(net::ReceiveDatagram(receiver.Fd(), got, sizeof got, &size), net::Status::Ok);
    EXPECT_EQ(std::string(got, size), "01234567");

    // A connected socket sends without an address; nothing more is waiting afterwards.
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_port = to.port;
    native.sin_addr.s_addr = to.address;
    ASSERT_EQ(::connect(sender.Fd(), reinterpret_cast<const sockaddr*>(&native), sizeof native), 0);
    ASSERT_EQ(net::SendDatagram(sender.Fd(), "x", 1), net::Status::Ok);
    ASSERT_EQ(net::ReceiveDatagram(receiver.Fd(), got, sizeof got, &size, nullptr, net::Idle(5000)),
              net::Status::Ok);
    EXPECT_EQ(std::string(got, size), "x");
    EXPECT_EQ(net::ReceiveDatagram(receiver.Fd(), got, sizeof got, &size, nullptr, net::Idle(0)),
              net::Status::TimedOut);

    EXPECT_EQ(net::SendDatagram(-1, "x", 1, &to), net::Status::Failed);
}

TEST(NetDatagram, ReceiveEndsOnDeadlineAndStop) {
    net::Socket s;
    ASSERT_EQ(net::OpenDatagram(Loopback(0), false, &s), net::Status::Ok);
    std::atomic<bool> stop{false};
    std::thread raiser([&] { stop = true; });
    char c;
    std::size_t got = 99;
    EXPECT_EQ(net::ReceiveDatagram(s.Fd(), &c, 1, &got, nullptr, net::Limits{-1, -1, &stop}),
              net::Status::Stopped);
    raiser.join();
    EXPECT_EQ(net::ReceiveDatagram(s.Fd(), &c, 1, &got, nullptr, net::Total(30)), net::Status::TimedOut);
    EXPECT_EQ(got, 0u);
}

TEST(NetWait, SeveralDescriptorsDeadlineAndStop) {
    Pair first, second;
    {
        // The second becomes readable while the wait runs; the first stays unready.
        net::Waited set[] = {{first.a.Fd()}, {second.a.Fd()}};
        std::thread writer([&] { EXPECT_EQ(net::SendAll(second.b.Fd(), "w", 1), net::Status::Ok); });
        EXPECT_EQ(net::Wait(set, 2, net::Idle(30000)), net::Status::Ok);
        writer.join();
        EXPECT_FALSE(set[0].ready);
        EXPECT_TRUE(set[1].ready);
    }
    {
        // Writable, both ways, left out (no descriptor, no direction) in the same set; the second
        // pair's data is still unread.
        const unsigned char both = net::kRead | net::kWrite;
        net::Waited set[] = {
            {-1}, {first.a.Fd(), net::kWrite}, {second.b.Fd()}, {second.a.Fd(), both}, {second.a.Fd(), 0}};
        EXPECT_EQ(net::Wait(set, 5, net::Idle(0)), net::Status::Ok);
        EXPECT_EQ(set[0].ready, 0);
        EXPECT_EQ(set[1].ready, net::kWrite);
        EXPECT_EQ(set[2].ready, 0);
        EXPECT_EQ(set[3].ready, both);
        EXPECT_EQ(set[4].ready, 0);
    }
    {
        net::Waited set[] = {{first.a.Fd()}, {second.b.Fd()}};
        EXPECT_EQ(net::Wait(set, 2, net::Total(30)), net::Status::TimedOut);
        std::atomic<bool> stop{false};
        std::thread raiser([&] { stop = true; });
        EXPECT_EQ(net::Wait(set, 2, net::Limits{-1, -1, &stop}), net::Status::Stopped);
        raiser.join();
        EXPECT_FALSE(set[0].ready || set[1].ready);
    }
    {
        // More descriptors than a small wait keeps at hand: the last one is seen.
        std::vector<Pair> many(12);
        std::vector<net::Waited> set;
        for (Pair& p : many)
            set.push_back(net::Waited{p.a.Fd()});
        ASSERT_EQ(net::SendAll(many.back().b.Fd(), "m", 1), net::Status::Ok);
        EXPECT_EQ(net::Wait(set.data(), set.size(), net::Idle(30000)), net::Status::Ok);
        for (std::size_t i = 0; i < set.size(); ++i)
            EXPECT_EQ(set[i].ready, i + 1 == set.size() ? net::kRead : 0) << i;
    }
    {
        // A peer that hangs up makes its end ready, so the next receive sees the close.
        net::Waited set[] = {{first.a.Fd()}};
        first.b.Close();
        EXPECT_EQ(net::Wait(set, 1, net::Idle(30000)), net::Status::Ok);
        EXPECT_TRUE(set[0].ready);
    }
}

TEST(NetWait, PeerClosedProbe) {
    enum class Peer { Open, SentData, Closed, SentThenClosed, Reset };
    const struct {
        Peer peer;
        bool closed;
    } cases[] = {
        {Peer::Open, false},  {Peer::SentData, false},
        {Peer::Closed, true}, {Peer::SentThenClosed, false}, // its data is still to be read
        {Peer::Reset, true},
    };
    net::Socket listener;
    std::uint16_t port = 0;
    ASSERT_EQ(net::Listen(Loopback(0), 4, &listener, &port), net::Status::Ok);
    for (const auto& c : cases) {
        net::Socket client, served;
        ASSERT_EQ(net::ConnectTcp(Loopback(port), net::Idle(5000), &client), net::Status::Ok);
        ASSERT_EQ(net::Accept(listener.Fd(), net::Idle(5000), &served), net::Status::Ok);
        if (c.peer == Peer::SentData || c.peer == Peer::SentThenClosed) {
            ASSERT_EQ(net::SendAll(client.Fd(), "d", 1), net::Status::Ok);
        }
        if (c.peer == Peer::Closed || c.peer == Peer::SentThenClosed)
            client.Close();
        if (c.peer == Peer::Reset)
            net::CloseHard(client.Release());
        if (c.peer != Peer::Open) { // what the peer did has arrived
            ASSERT_EQ(net::WaitReadable(served.Fd(), net::Idle(30000)), net::Status::Ok);
        }
        EXPECT_EQ(net::PeerClosed(served.Fd()), c.closed) << int(c.peer);
        if (c.peer == Peer::SentData || c.peer == Peer::SentThenClosed) {
            char d = 0;
            EXPECT_EQ(net::RecvExact(served.Fd(), &d, 1, net::Idle(0)), net::Status::Ok); // still there
            EXPECT_EQ(d, 'd');
        }
    }
}

} // namespace
