// Attacks on the remote logins, measured from outside over loopback sockets. The device-protocol
// server and the configuration server run in this process with their real login policy; every
// attack is a bounded loop of its own and reports what an attacker gets and what a good client waits.
//   guess     an account holder guesses the administrator's password, logging in as itself between
//             guesses: the guesses the station checks per second (not those refused unchecked)
//   rotate    the same guesses from 64 loopback addresses in turn
//   trickle   4 addresses x 64 connections sending a request a byte every half second: how long a
//             good client's login takes meanwhile
//   idle      16 idle connections from one address on the configuration port: how long a good
//             client's configuration request takes meanwhile
//   sessions  one account logs in 200 times without logging out; then the administrator's login
//   drain     8 addresses send requests without an account and leave the answered connections open:
//             good logins meanwhile, and the server's connections, threads and descriptors at the peak
//   reconnect 17 addresses x 16 idle connections on the device port and 5 x 4 on the configuration
//             port, each reconnecting at once when closed: good logins on both ports meanwhile
//   pools     one operator's account asks for every alarm-channel place: the places it gets, and
//             whether the administrator's alarm channel is answered
// usage: login-attack [SECONDS=10] [ATTACK...] (every attack when none is named)
#include "engine/app_object.h"
#include "farconf/wire/cfg_link.h"
#include "server/net_alarm_upload.h"
#include "server/net_server.h"
#include "server/protocol/net_protocol.h"
#include "server/remotecfg/remote_cfg_server.h"
#include "config/system/user_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace netproto;
using Clock = std::chrono::steady_clock;

namespace {

// The socket shapes of the station's own stand-in, as the servers use them. A connection from
// `from` to the station's port; with `later` non-blocking, its connect perhaps still under way.
SOCKET Connect(int port, const std::string& from, bool later = false) {
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (later) {
        unsigned long on = 1;
        ioctlsocket(fd, FIONBIO, &on);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(from.c_str());
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(static_cast<USHORT>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && !later) {
        closesocket(fd);
        return INVALID_SOCKET;
    }
    return fd;
}

bool Readable(SOCKET fd, int ms) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = fd;
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}

bool SendBytes(SOCKET fd, const void* data, std::size_t n) {
    return send(fd, static_cast<const char*>(data), static_cast<int>(n), 0) == static_cast<int>(n);
}

bool RecvAll(SOCKET fd, BYTE* out, std::size_t n, int ms) {
    std::size_t got = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (got < n) {
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0 || !Readable(fd, left))
            return false;
        const int r = recv(fd, reinterpret_cast<char*>(out + got), static_cast<int>(n - got), 0);
        if (r <= 0)
            return false;
        got += std::size_t(r);
    }
    return true;
}

// One challenge login on the device port; its status, 0 when the exchange failed.
DWORD Login(int port, const std::string& user, const std::string& password, const std::string& from) {
    const SOCKET fd = Connect(port, from);
    if (fd == INVALID_SOCKET)
        return 0;
    NetLoginRequest req;
    const auto first = EncodeLoginRequest(req);
    DWORD status = 0;
    BYTE head[kChallengeSize];
    if (SendBytes(fd, first.data(), first.size()) && RecvAll(fd, head, 16, 30000)) {
        if (GetBE32(head) == kChallengeSize && RecvAll(fd, head + 16, kChallengeSize - 16, 30000)) {
            if (const auto challenge = DecodeChallengeMessage(head, kChallengeSize)) {
                FillChallengeCredentials(req, *challenge, user, password);
                const auto second = EncodeLoginRequest(req);
                if (SendBytes(fd, second.data(), second.size()) && RecvAll(fd, head, 16, 30000))
                    status = GetBE32(head + 8);
            }
        } else {
            status = GetBE32(head + 8);
        }
    }
    closesocket(fd);
    return status;
}

struct Station {
    CUserManager users;
    LoginGuard guard; // a fresh policy for each attack
    CNetServer device;
    CRemoteCfgServer config{nullptr};
    int devicePort = 0, configPort = 0;

    Station() {
        NvrUserRecord admin, viewer;
        admin.UserID = 0;
        admin.UserType = 0;
        std::strcpy(admin.cUserName, "admin");
        std::strcpy(admin.cPassword, "80613");
        admin.NVRRight[4][0] = 0xFFFFFFFFu;
        viewer.UserID = 1;
        std::strcpy(viewer.cUserName, "viewer");
        std::strcpy(viewer.cPassword, "pw");
        users.SetUserList({admin, viewer});
        device.SetLoginGuard(&guard);
        config.SetLoginGuard(&guard);
        device.SetListenAddress("127.0.0.1");
        device.SetChannelCount(16);
        config.SetListenAddress("127.0.0.1");
        config.SetChannelCount(16);
        for (int port = 20000 + int(GetCurrentProcessId() % 20000); !devicePort; port += 2)
            if (device.Start(port) && config.Start(port + 1))
                devicePort = port, configPort = port + 1;
    }
    ~Station() {
        config.Stop();
        device.Stop();
    }
};

// Guesses at the administrator, each followed by the guesser's own good login: the checked guesses
// (answered "wrong password") per second.
void Guess(Station& st, int seconds, int addresses) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long checked = 0, backedOff = 0, ownRefused = 0;
    for (long i = 0; Clock::now() < end; ++i) {
        const std::string from = "127.0.9." + std::to_string(1 + i % addresses);
        const DWORD s = Login(st.devicePort, "admin", "g" + std::to_string(i), from);
        (s == status::ChallengeRefused ? checked : backedOff)++;
        if (Login(st.devicePort, "viewer", "pw", from) != status::Ok)
            ++ownRefused;
    }
    std::printf(
        "%-8s %d address(es): %.1f checked guesses/s, %ld refused unchecked, own logins refused %ld\n",
        addresses == 1 ? "guess" : "rotate", addresses, double(checked) / seconds, backedOff, ownRefused);
}

// 256 connections that send a request a byte every half second; a good client logs in meanwhile.
void Trickle(Station& st, int seconds) {
    std::vector<SOCKET> slow;
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 64; ++i)
            slow.push_back(Connect(st.devicePort, "127.0.8." + std::to_string(a + 1)));
    std::vector<BYTE> request(kMaxRequest, 0);
    PutBE32(request.data(), DWORD(kMaxRequest));
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    double worst = 0, total = 0;
    int logins = 0, refused = 0;
    auto nextByte = Clock::now();
    std::size_t at = 0;
    while (Clock::now() < end) {
        if (Clock::now() >= nextByte) {
            for (std::size_t k = 0; k < slow.size(); ++k)
                if (slow[k] == INVALID_SOCKET || !SendBytes(slow[k], &request[at % request.size()], 1)) {
                    if (slow[k] != INVALID_SOCKET)
                        closesocket(slow[k]); // cut off: the attacker comes back at once
                    slow[k] = Connect(st.devicePort, "127.0.8." + std::to_string(1 + k / 64));
                }
            ++at;
            nextByte += std::chrono::milliseconds(500);
        }
        const auto start = Clock::now();
        const DWORD s = Login(st.devicePort, "admin", "80613", "127.0.0.1");
        const double waited = std::chrono::duration<double>(Clock::now() - start).count();
        s == status::Ok ? (void)++logins : (void)++refused;
        worst = std::max(worst, waited);
        total += waited;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (SOCKET fd : slow)
        if (fd != INVALID_SOCKET)
            closesocket(fd);
    std::printf("trickle  256 slow connections: good logins %d (refused or failed %d), wait mean %.3f s, "
                "worst %.3f s\n",
                logins, refused, logins + refused ? total / (logins + refused) : 0.0, worst);
}

// 16 idle connections from one address on the configuration port; a good client asks meanwhile.
void Idle(Station& st, int seconds) {
    std::vector<SOCKET> idle;
    for (int i = 0; i < CRemoteCfgServer::kMaxConnections; ++i)
        idle.push_back(Connect(st.configPort, "127.0.7.1"));
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int good = 0, failed = 0;
    double worst = 0;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        SOCKET s = cfglink::ConnectTimed("127.0.0.1", st.configPort, 5000);
        const bool ok =
            s != INVALID_SOCKET && cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000) == 1;
        if (s != INVALID_SOCKET)
            closesocket(s);
        ok ? ++good : ++failed;
        worst = std::max(worst, std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (SOCKET fd : idle)
        if (fd != INVALID_SOCKET)
            closesocket(fd);
    std::printf("idle     16 idle configuration connections: good logins %d, failed %d, worst wait %.3f s\n",
                good, failed, worst);
}

void Sessions(Station& st) {
    int ok = 0;
    for (int i = 0; i < 200; ++i)
        ok += Login(st.devicePort, "viewer", "pw", "127.0.6.1") == status::Ok ? 1 : 0;
    const DWORD admin = Login(st.devicePort, "admin", "80613", "127.0.0.1");
    std::printf("sessions one account logged in %d of 200 times; the administrator's login then: status %u\n",
                ok, unsigned(admin));
}

// The process's threads and open descriptors (the attacker's sockets among them).
int Threads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

int Descriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// True when the server closed the connection (a read that ends it); what it sent is dropped.
bool ClosedByServer(SOCKET fd) {
    char sink[256];
    const int r = recv(fd, sink, sizeof sink, 0);
    return r == 0 || (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
}

struct Peak {
    int threads = 0, descriptors = 0, connections = 0;
    void Sample(int served) {
        threads = std::max(threads, Threads());
        descriptors = std::max(descriptors, Descriptors());
        connections = std::max(connections, served);
    }
};

// Good logins of the administrator from the address it logged in from before, every 200 ms while
// `attack` runs a step.
template <class Attack> void WithGoodLogins(const char* name, Station& st, int seconds, Attack attack) {
    Peak peak;
    const int threads0 = Threads(), descriptors0 = Descriptors();
    (void)Login(st.devicePort, "admin", "80613", "127.0.0.1"); // known before the attack
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int good = 0, tries = 0;
    auto next = Clock::now();
    while (Clock::now() < end) {
        attack(peak);
        if (Clock::now() >= next) {
            ++tries;
            good += Login(st.devicePort, "admin", "80613", "127.0.0.1") == status::Ok ? 1 : 0;
            next = Clock::now() + std::chrono::milliseconds(200);
        }
    }
    std::printf("%-9s good logins %d of %d; peak: %d server connections, %d threads (%d before), %d "
                "descriptors (%d before, the attacker's own included)\n",
                name, good, tries, peak.connections, peak.threads, threads0, peak.descriptors, descriptors0);
}

// Requests without an account from 8 addresses; the answered connections are left open.
void Drain(Station& st, int seconds) {
    std::vector<SOCKET> held;
    const auto request = BuildRequest(cmd::KeepAlive, 0x7F000001, kFirstUserId + 7, {});
    long sent = 0;
    WithGoodLogins("drain", st, seconds, [&](Peak& peak) {
        for (int a = 0; a < 8; ++a) {
            const SOCKET fd = Connect(st.devicePort, "127.0.5." + std::to_string(a + 1));
            if (fd == INVALID_SOCKET)
                continue;
            sent += SendBytes(fd, request.data(), request.size()) ? 1 : 0;
            held.push_back(fd);
        }
        // The attacker keeps the newest thousand open (its own descriptors are limited too).
        while (held.size() > 1000) {
            closesocket(held.front());
            held.erase(held.begin());
        }
        peak.Sample(st.device.Connections());
    });
    for (SOCKET fd : held)
        closesocket(fd);
    std::printf("          %ld requests sent\n", sent);
}

// Idle connections that reconnect at once when the server closes them.
struct Reconnecting {
    int port;
    std::vector<std::string> from; // one per connection
    std::vector<SOCKET> fds;
    long reconnects = 0;
    Reconnecting(int p, int addresses, int each, const std::string& net) : port(p) {
        for (int a = 0; a < addresses; ++a)
            for (int i = 0; i < each; ++i)
                from.push_back(net + std::to_string(a + 1));
        for (const std::string& f : from)
            fds.push_back(Connect(port, f, true));
    }
    ~Reconnecting() {
        for (SOCKET fd : fds)
            closesocket(fd);
    }
    void Step() {
        for (std::size_t k = 0; k < fds.size(); ++k)
            if (ClosedByServer(fds[k])) {
                closesocket(fds[k]);
                fds[k] = Connect(port, from[k], true);
                ++reconnects;
            }
    }
};

void Reconnect(Station& st, int seconds) {
    {
        Reconnecting device(st.devicePort, 17, 16, "127.0.4.");
        WithGoodLogins("reconnect", st, seconds, [&](Peak& peak) {
            device.Step();
            peak.Sample(st.device.Connections());
        });
        std::printf("          device port, 17 x 16 idle: %ld reconnects\n", device.reconnects);
    }
    // The configuration port: a fresh address of the administrator, then the one it used before.
    for (const char* from : {"127.0.3.200", "127.0.0.1"}) {
        Reconnecting config(st.configPort, 5, 4, "127.0.3.");
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        int good = 0, tries = 0;
        while (Clock::now() < end) {
            config.Step();
            ++tries;
            SOCKET s = Connect(st.configPort, from);
            good += s != INVALID_SOCKET && cfglink::ClientLogin(s, "admin", "80613", 0, nullptr, 15000) == 1;
            if (s != INVALID_SOCKET)
                closesocket(s);
            for (int i = 0; i < 20; ++i) {
                config.Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        std::printf(
            "          configuration port, 5 x 4 idle: good logins from %s %d of %d, %ld reconnects\n", from,
            good, tries, config.reconnects);
    }
}

// One operator's account asks for every alarm-channel place from sessions of its own.
void Pools(Station& st) {
    CNetAlarmUpload upload;
    if (!upload.Start()) {
        std::printf("pools     the alarm uploader did not start\n");
        return;
    }
    std::vector<SOCKET> held;
    int places = 0;
    auto channel = [&](const std::string& user, const std::string& password) {
        DWORD userId = 0;
        {
            // A login whose answer carries the session's number.
            const SOCKET fd = Connect(st.devicePort, "127.0.2.1");
            NetLoginRequest req;
            const auto first = EncodeLoginRequest(req);
            BYTE head[kLoginAnswerSize > kChallengeSize ? kLoginAnswerSize : kChallengeSize];
            if (SendBytes(fd, first.data(), first.size()) && RecvAll(fd, head, kChallengeSize, 5000))
                if (const auto challenge = DecodeChallengeMessage(head, kChallengeSize)) {
                    FillChallengeCredentials(req, *challenge, user, password);
                    const auto second = EncodeLoginRequest(req);
                    if (SendBytes(fd, second.data(), second.size()) &&
                        RecvAll(fd, head, kLoginAnswerSize, 5000))
                        if (const auto answer = DecodeLoginAnswer(head, kLoginAnswerSize))
                            userId = answer->userId;
                }
            closesocket(fd);
        }
        const SOCKET fd = Connect(st.devicePort, "127.0.2.1");
        const auto request = BuildRequest(cmd::AlarmChannel, 0x7F000001, userId, {});
        BYTE answer[16];
        const bool answered = SendBytes(fd, request.data(), request.size()) && RecvAll(fd, answer, 16, 5000);
        held.push_back(fd);
        return answered;
    };
    for (int i = 0; i < CNetAlarmUpload::MAX_CLIENTS; ++i)
        places += channel("viewer", "pw") ? 1 : 0;
    const bool admin = channel("admin", "80613");
    std::printf("pools     one operator's account took %d of %d alarm-channel places; the administrator's "
                "channel %s\n",
                places, int(CNetAlarmUpload::MAX_CLIENTS), admin ? "was answered" : "was refused");
    for (SOCKET fd : held)
        closesocket(fd);
    upload.Stop();
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<std::string> named(argv + std::min(argc, 2), argv + argc);
    auto run = [&](const char* attack) {
        return named.empty() || std::find(named.begin(), named.end(), attack) != named.end();
    };
    WSADATA wsa{};
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // Each attack on a station of its own (a fresh login policy).
    const struct {
        const char* name;
        std::function<void(Station&)> attack;
    } attacks[] = {
        {"guess", [&](Station& st) { Guess(st, seconds, 1); }},
        {"rotate", [&](Station& st) { Guess(st, seconds, 64); }},
        {"trickle", [&](Station& st) { Trickle(st, seconds); }},
        {"idle", [&](Station& st) { Idle(st, seconds); }},
        {"sessions", [&](Station& st) { Sessions(st); }},
        {"drain", [&](Station& st) { Drain(st, seconds); }},
        {"reconnect", [&](Station& st) { Reconnect(st, seconds); }},
        {"pools", [&](Station& st) { Pools(st); }},
    };
    for (const auto& a : attacks)
        if (run(a.name)) {
            Station st;
            a.attack(st);
        }
    return 0;
}
