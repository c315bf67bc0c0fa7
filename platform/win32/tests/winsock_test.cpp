// Uses the Winsock shapes as system code does: no Linux socket header in this file.
#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Brackets each test with WSAStartup and WSACleanup. The helpers use IPv4 loopback and let the
// system choose the listening port, so no test depends on a fixed port being free.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }

    static sockaddr_in Loopback(USHORT port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        return a;
    }
    // A listening socket on an ephemeral loopback port.
    static SOCKET Listen(USHORT* port) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET);
        // Port 0 makes bind pick a free port. getsockname then overwrites the address with the
        // real one, whose port is in network byte order.
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(s, SOMAXCONN), 0);
        int length = sizeof a;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
        *port = ntohs(a.sin_port);
        return s;
    }
    // Works before anyone calls accept, because the system completes the connection in the
    // listener's backlog. Tests can therefore connect and accept one after the other on a single
    // thread.
    static SOCKET Connect(USHORT port) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(port);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
        return s;
    }
    // Winsock ignores the first argument of select, hence the 0. A time-out and an error both come
    // back as false.
    static bool WaitReadable(SOCKET s, long seconds) {
        fd_set read;
        FD_ZERO(&read);
        FD_SET(s, &read);
        timeval tv{seconds, 0};
        return select(0, &read, nullptr, nullptr, &tv) == 1 && FD_ISSET(s, &read);
    }
};

TEST_F(Winsock, TcpEchoOverLoopback) {
    USHORT port = 0;
    SOCKET listener = Listen(&port);
    ASSERT_NE(port, 0);
    // Echoes until recv returns 0, which happens once the client has shut down its sending side.
    // An ASSERT in here leaves only the lambda, not the test.
    std::thread server([&] {
        sockaddr_in peer{};
        int length = sizeof peer;
        SOCKET c = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
        ASSERT_NE(c, INVALID_SOCKET);
        EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
        char buffer[64];
        int n;
        while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) {
            send(c, buffer, n, 0);
        }
        EXPECT_EQ(n, 0); // the client shut down its side
        closesocket(c);
    });
    SOCKET client = Connect(port);
    const BOOL noDelay = TRUE;
    EXPECT_EQ(
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay),
        0);
    // Six plain characters and four bytes above 0x7F: all ten must come back unchanged.
    const std::string message = "hello \xC4\xE3\xBA\xC3";
    ASSERT_EQ(send(client, message.data(), int(message.size()), 0), int(message.size()));
    std::string echoed;
    char buffer[64];
    // TCP keeps no message boundaries, so the echo may arrive in several pieces and is collected
    // until the full length is there.
    while (echoed.size() < message.size()) {
        int n = recv(client, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        echoed.append(buffer, size_t(n));
    }
    EXPECT_EQ(echoed, message);
    sockaddr_in peer{};
    int length = sizeof peer;
    ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_EQ(ntohs(peer.sin_port), port);
    EXPECT_EQ(peer.sin_addr.S_un.S_un_b.s_b1, 127);
    // Ends only the sending direction. The server's recv then returns 0 and it closes its socket,
    // which the client reads as 0 in turn. Without this step the server would stay in recv and the
    // join would never return.
    EXPECT_EQ(shutdown(client, SD_SEND), 0);
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0);
    server.join();
    EXPECT_EQ(closesocket(client), 0);
    EXPECT_EQ(closesocket(listener), 0);
    EXPECT_EQ(closesocket(listener), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(Winsock, SelectWaitsForItsTimeoutAndReportsReadySockets) {
    USHORT port = 0;
    SOCKET listener = Listen(&port);
    fd_set read;
    FD_ZERO(&read);
    FD_SET(listener, &read);
    FD_SET(listener, &read); // once only
    EXPECT_EQ(read.fd_count, 1u);
    // The second field is in microseconds, so this waits 20 ms.
    timeval tv{0, 20000};
    EXPECT_EQ(select(0, &read, nullptr, nullptr, &tv), 0);
    // select leaves only the ready sockets in a set, so a time-out empties it. Sets have to be
    // filled again before each call, as is done below.
    EXPECT_EQ(read.fd_count, 0u);

    SOCKET client = Connect(port);
    EXPECT_TRUE(WaitReadable(listener, 10)); // a pending connection
    SOCKET accepted = accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);

    fd_set write;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_SET(accepted, &read);
    FD_SET(client, &write);
    FD_SET(accepted, &write);
    tv = {10, 0};
    // The result counts ready entries over all sets. The accepted socket stands in two of them,
    // but only its write entry is ready; with the client's that makes 2.
    EXPECT_EQ(select(0, &read, &write, nullptr, &tv), 2); // both writable, nothing to read
    EXPECT_EQ(read.fd_count, 0u);
    EXPECT_TRUE(FD_ISSET(client, &write) && FD_ISSET(accepted, &write));
    FD_CLR(client, &write);
    EXPECT_FALSE(FD_ISSET(client, &write));

    send(client, "abc", 3, 0);
    // The bytes must have arrived before FIONREAD can count them, so this wait comes first.
    ASSERT_TRUE(WaitReadable(accepted, 10));
    u_long waiting = 0;
    EXPECT_EQ(ioctlsocket(accepted, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3u);

    fd_set none;
    FD_ZERO(&none);
    // Winsock refuses a call without any socket at once, where POSIX select would simply sleep for
    // the time-out.
    EXPECT_EQ(select(0, &none, nullptr, nullptr, &tv), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    for (SOCKET s : {client, accepted, listener}) {
        closesocket(s);
    }
}

TEST_F(Winsock, PollReportsReadWriteHangUpAndInvalidEntries) {
    USHORT port = 0;
    SOCKET listener = Listen(&port);
    WSAPOLLFD one{listener, POLLRDNORM, 0};
    EXPECT_EQ(WSAPoll(&one, 1, 20), 0); // time-out
    SOCKET client = Connect(port);
    EXPECT_EQ(WSAPoll(&one, 1, 10000), 1);
    EXPECT_TRUE(one.revents & POLLRDNORM);
    SOCKET accepted = accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);

    // More than FD_SETSIZE entries take part; skipped (-1) entries report nothing.
    std::vector<WSAPOLLFD> many(200, WSAPOLLFD{INVALID_SOCKET, POLLIN, 0});
    many[150] = {accepted, POLLIN | POLLOUT, 0};
    many[199] = {client, POLLIN, 0};
    // Entry 150 is the one ready: it can be written but has nothing to read. The client at 199
    // waits for data nobody has sent. The result counts entries, not event bits.
    EXPECT_EQ(WSAPoll(many.data(), ULONG(many.size()), 10000), 1);
    EXPECT_EQ(many[150].revents, POLLWRNORM);
    EXPECT_EQ(many[0].revents, 0);
    send(client, "x", 1, 0);
    closesocket(client);
    // The handle was just closed, so the entry must be taken out, or it would be reported as
    // invalid and raise the next count to 2.
    many[199].fd = INVALID_SOCKET;
    many[150].events = POLLIN;
    EXPECT_EQ(WSAPoll(many.data(), ULONG(many.size()), 10000), 1);
    EXPECT_TRUE(many[150].revents & POLLRDNORM);
    char c[4];
    EXPECT_EQ(recv(accepted, c, sizeof c, 0), 1);
    // The byte sent before the close is delivered first, and only then does the end of the stream
    // show up as 0.
    EXPECT_EQ(recv(accepted, c, sizeof c, 0), 0); // the close reads as the end
    closesocket(accepted);
    closesocket(listener);
    WSAPOLLFD closed{accepted, POLLIN, 0};
    // An invalid entry counts as reported, so the result is 1 even with a time-out of 0.
    EXPECT_EQ(WSAPoll(&closed, 1, 0), 1);
    EXPECT_EQ(closed.revents, POLLNVAL);
}

TEST_F(Winsock, NonBlockingSocketsReportWouldBlockAndConnectResults) {
    USHORT port = 0;
    SOCKET listener = Listen(&port);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
    sockaddr_in to = Loopback(port);
    // Over loopback the connect may finish at once or still be under way; both are accepted, and
    // the select below waits for the outcome.
    if (connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    fd_set write;
    FD_ZERO(&write);
    FD_SET(client, &write);
    timeval tv{10, 0};
    ASSERT_EQ(select(0, nullptr, &write, nullptr, &tv), 1);
    // Starting from -1 shows that getsockopt really stored the 0. Being writable says that the
    // connect has ended, SO_ERROR whether it succeeded.
    int error = -1, length = sizeof error;
    EXPECT_EQ(getsockopt(client, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, 0);
    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // The accepted socket of a non-blocking listener is non-blocking too.
    ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);
    // The client's connect has completed above, so a connection is expected to be queued and
    // accept need not wait. The second accept below finds the queue empty.
    SOCKET accepted = accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // A port nobody listens on: refused, blocking or not.
    closesocket(listener);
    SOCKET blocking = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(blocking, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    ioctlsocket(probe, FIONBIO, &on);
    if (connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        fd_set except;
        FD_ZERO(&write);
        FD_ZERO(&except);
        FD_SET(probe, &write);
        FD_SET(probe, &except);
        // The probe is in both sets, so a result of 1 means that just one of them reports it; the
        // next check shows that it is the exception set.
        ASSERT_EQ(select(0, nullptr, &write, &except, &tv), 1);
        EXPECT_TRUE(FD_ISSET(probe, &except)); // a failed connect is an exception, not writable
        EXPECT_EQ(getsockopt(probe, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
        EXPECT_EQ(error, WSAECONNREFUSED);
    }
    for (SOCKET s : {client, accepted, blocking, probe}) {
        closesocket(s);
    }
}

TEST_F(Winsock, OptionsTimeoutsAndResetPeers) {
    USHORT port = 0;
    SOCKET listener = Listen(&port);
    SOCKET client = Connect(port);
    SOCKET accepted = accept(listener, nullptr, nullptr);

    // Winsock takes this time-out as a DWORD of milliseconds, unlike the timeval of POSIX sockets.
    const DWORD timeout = 50;
    ASSERT_EQ(
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout),
        0);
    DWORD read = 0;
    int length = sizeof read;
    ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&read), &length), 0);
    EXPECT_GE(read, timeout); // as the kernel keeps it, rounded up to its clock tick
    // For the 50 ms set above, a value from 50 to 69 passes.
    EXPECT_LT(read, timeout + 20);
    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    // The socket is blocking and its peer sends nothing, so recv waits out the time-out. The code
    // must differ from the WSAEWOULDBLOCK of a non-blocking socket.
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    const BOOL on = TRUE;
    BOOL value = FALSE;
    length = sizeof value;
    EXPECT_EQ(setsockopt(client, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on), 0);
    EXPECT_EQ(getsockopt(client, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_EQ(value, TRUE);
    EXPECT_EQ(setsockopt(client, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&on), sizeof on),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    // Lingering switched on with zero seconds makes closesocket drop the connection with a reset
    // instead of the normal orderly end.
    linger hard{1, 0};
    EXPECT_EQ(setsockopt(accepted, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard),
              0);

    // The peer resets the connection: sending fails with a code, the process gets no signal.
    closesocket(accepted);
    int result = 0;
    // The first sends may still succeed until the reset has been noticed, so it keeps trying: up
    // to 1000 times with 5 ms between, about five seconds.
    for (int i = 0; i < 1000 && result != SOCKET_ERROR; ++i) {
        result = send(client, "x", 1, 0);
        if (result != SOCKET_ERROR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(client);
    closesocket(listener);
}

TEST_F(Winsock, DatagramsAndNames) {
    SOCKET a = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    SOCKET b = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in any = Loopback(0);
    ASSERT_EQ(bind(b, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    int length = sizeof any;
    // Replaces port 0 with the one bind chose, so that the same variable can serve as the
    // destination of sendto.
    getsockname(b, reinterpret_cast<sockaddr*>(&any), &length);
    const BOOL on = TRUE;
    EXPECT_EQ(setsockopt(a, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on), 0);
    ASSERT_EQ(sendto(a, "ping", 4, 0, reinterpret_cast<sockaddr*>(&any), sizeof any), 4);
    ASSERT_TRUE(WaitReadable(b, 10));
    char buffer[16];
    sockaddr_in from{};
    length = sizeof from;
    // A datagram arrives whole, so one call is enough here, unlike the collecting loop for TCP.
    ASSERT_EQ(recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    closesocket(a);
    closesocket(b);

    char host[256];
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    EXPECT_GT(strlen(host), 0u);
    char tiny[1];
    // One byte holds just the terminator, so no non-empty name fits.
    EXPECT_EQ(gethostname(tiny, sizeof tiny), SOCKET_ERROR);
    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_length, 4);
    in_addr first{};
    // h_addr points to four raw bytes in network order inside a structure the library owns; they
    // are copied out and nothing is freed.
    std::memcpy(&first, local->h_addr, 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");

    // 0xC0, 0xA8, 0x01 and 0x14 are 192, 168, 1 and 20; inet_addr returns them in network order,
    // hence htonl.
    EXPECT_EQ(inet_addr("192.168.1.20"), htonl(0xC0A80114u));
    EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
    EXPECT_EQ(htons(0x1234), 0x3412);
}

TEST_F(Winsock, AdapterListMatchesTheRegistry) {
    ULONG size = 0;
    // The first call, without a buffer, asks for the size needed; the second one fills the list.
    DWORD rc = GetAdaptersInfo(nullptr, &size);
    if (rc == ERROR_NO_DATA) {
        GTEST_SKIP() << "no Ethernet adapter";
    }
    ASSERT_EQ(rc, DWORD(ERROR_BUFFER_OVERFLOW));
    // Owns the memory behind info, which is read again at the end of the test, so it has to live
    // that long.
    std::string storage(size, '\0');
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(storage.data());
    ASSERT_EQ(GetAdaptersInfo(info, &size), DWORD(ERROR_SUCCESS));
    int count = 0;
    for (IP_ADAPTER_INFO* a = info; a != nullptr; a = a->Next, ++count) {
        EXPECT_GT(strlen(a->AdapterName), 0u);
        EXPECT_EQ(a->Type, UINT(MIB_IF_TYPE_ETHERNET));
        EXPECT_EQ(a->AddressLength, 6u);
        EXPECT_NE(inet_addr(a->IpAddressList.IpAddress.String), INADDR_NONE);
    }
    HKEY adapters = nullptr;
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                     "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}", 0,
                     KEY_READ, &adapters),
        ERROR_SUCCESS);
    DWORD subKeys = 0;
    RegQueryInfoKey(adapters, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    EXPECT_EQ(subKeys, DWORD(count));
    RegCloseKey(adapters);

    // The hardware address of the PC's own address is its adapter's.
    const ULONG own = inet_addr(info->IpAddressList.IpAddress.String);
    if (own != 0) {
        BYTE mac[8] = {};
        // Goes in as the room in the buffer, 8 bytes, and comes back as the length of the address,
        // 6.
        ULONG length = sizeof mac;
        ASSERT_EQ(SendARP(own, own, mac, &length), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(length, 6u);
        EXPECT_EQ(0, memcmp(mac, info->Address, 6));
    }
    // A loopback address has none.
    for (const char* loopback : {"127.0.0.1", "127.0.1.1"}) {
        BYTE mac[8] = {};
        ULONG length = sizeof mac;
        EXPECT_EQ(SendARP(inet_addr(loopback), 0, mac, &length), DWORD(ERROR_BAD_NET_NAME)) << loopback;
    }
}

} // namespace
