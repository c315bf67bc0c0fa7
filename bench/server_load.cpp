// Load programs of the remote access server (release build):
//   server_load storm  - 1,000 connections opened at once plus 100 slow clients while a well-behaved
//                        client logs in, keeps alive and logs out in a loop; the server's RSS sampled.
//   server_load relay  - 16 channels at 4 Mbit/s, each watched by 4 TCP clients on loopback for 60 s:
//                        the server's CPU per forwarded Mbit/s, then socat relaying the same bytes in
//                        the same run (its floor).
// The server runs in a child process (server_load child ...), so that its CPU and memory are its own.
// Its address and port, the storm's source addresses and socat's ports are options, so that the
// program runs beside other work on the same machine:
//   --address A      the server listens on A and the clients connect there (127.0.0.1)
//   --port N         the server's port (a free port)
//   --idle-from A    the storm's idle connections come from A (127.0.0.2)
//   --slow-from A    the storm's slow clients come from A (127.0.0.3)
//   --socat-port N   socat's sink listens on N, its relays on N + 1 ... (free ports)
#include "server/protocol/net_protocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Measures a server, run as a child process, under two kinds of load. main either becomes that
// server (mode child) or runs Storm or Relay, which start the same binary again through StartChild
// and wait for its "ready" line. Both modes log in over ordinary sockets with Login and then put
// their load on the server. g_options is filled by ParseOptions before a mode starts and is only
// read afterwards. CPU time comes from wait4, so a figure exists only after the child has ended.
// Forks are done while the program has no second thread running.
int RunServerChild(const char* address, int port, int channels, int kbps, int seconds);

namespace {

using namespace netproto;
using Clock = std::chrono::steady_clock;

// A port of 0 means that a free one is picked at run time. The separate loopback source addresses
// let the server see the idle and the slow connections as coming from different hosts than the
// well-behaved client.
struct Options {
    std::string address = "127.0.0.1";
    int port = 0;
    std::string idleFrom = "127.0.0.2";
    std::string slowFrom = "127.0.0.3";
    int socatPort = 0;
};
Options g_options;

// Returns a descriptor the caller must close, or -1. With block false a connect still in progress
// counts as success, so the socket may not be connected yet when it is returned.
int Connect(const char* to, int port, const char* from = nullptr, bool block = true) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (block ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    // Only the source address is set; the port stays 0, so the kernel picks one for each
    // connection.
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::inet_addr(from);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = ::inet_addr(to);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take only part of the data. It is for blocking sockets: a full buffer on
// a non-blocking one would be reported as failure.
bool SendAll(int fd, const void* data, size_t n) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// The limit of ms applies to each wait, not to the whole message, so a peer that trickles bytes
// can hold the call longer. A timeout, an error or an early close gives false, and data may then
// be partly filled.
bool RecvAll(int fd, void* data, size_t n, int ms) {
    auto p = static_cast<char*>(data);
    while (n > 0) {
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, ms) != 1)
            return false;
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Challenge login; the user id or 0.
DWORD Login(int port) {
    int fd = Connect(g_options.address.c_str(), port);
    if (fd < 0)
        return 0;
    NetLoginRequest req;
    auto first = EncodeLoginRequest(req);
    BYTE buf[kLoginAnswerSize];
    // Stays 0 unless both exchanges succeed. The first request draws the challenge,
    // FillChallengeCredentials completes the same request from it, and the second one must go out
    // on the same connection.
    DWORD uid = 0;
    if (SendAll(fd, first.data(), first.size()) && RecvAll(fd, buf, kChallengeSize, 10000)) {
        if (auto ch = DecodeChallengeMessage(buf, kChallengeSize)) {
            FillChallengeCredentials(req, *ch, "admin", "80613");
            auto second = EncodeLoginRequest(req);
            if (SendAll(fd, second.data(), second.size()) && RecvAll(fd, buf, kLoginAnswerSize, 10000))
                if (auto a = DecodeLoginAnswer(buf, kLoginAnswerSize); a && a->status == status::Ok)
                    uid = a->userId;
        }
    }
    ::close(fd);
    return uid;
}

// Uses a new connection for each command and returns the big-endian status word at offset 8 of the
// answer. A failed connect, send or receive gives 0.
DWORD Ask(int port, DWORD command, DWORD uid) {
    int fd = Connect(g_options.address.c_str(), port);
    if (fd < 0)
        return 0;
    auto req = BuildRequest(command, 0x7F000001, uid);
    BYTE a[16];
    DWORD st = 0;
    if (SendAll(fd, req.data(), req.size()) && RecvAll(fd, a, 16, 10000))
        st = GetBE32(a + 8);
    ::close(fd);
    return st;
}

// A pid of -1 marks a failed start. out is the read end of the child's standard output.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Runs this binary again in child mode with its output on a pipe, and returns only after the child
// has printed "ready".
Child StartChild(const char* self, int port, int channels, int kbps, int seconds) {
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        // These strings allocate between fork and exec. Both modes call StartChild before they
        // start a thread, so no other thread can hold the heap lock at the fork.
        std::string args[] = {std::to_string(port), std::to_string(channels), std::to_string(kbps),
                              std::to_string(seconds)};
        ::execl(self, self, "child", g_options.address.c_str(), args[0].c_str(), args[1].c_str(),
                args[2].c_str(), args[3].c_str(), nullptr);
        ::_exit(127);
    }
    ::close(pipefd[1]);
    Child c{pid, ::fdopen(pipefd[0], "r")};
    char line[64] = {};
    // The parent has closed its write end, so a child that exits early, for example after a failed
    // exec, ends this read with end of file instead of blocking it.
    if (!std::fgets(line, sizeof line, c.out) || std::strncmp(line, "ready", 5) != 0) {
        std::fprintf(stderr, "the server child did not start\n");
        ::kill(pid, SIGKILL);
        return {};
    }
    return c;
}

// Blocks until the process ends and reaps it, so it can be called once per child. User and system
// time are added: 2 s and 500,000 µs give 2.5.
double WaitCpu(pid_t pid) {
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory in kB, or 0 when the process is gone or has no such line. The offset 6 skips
// "VmRSS:" and atol skips the blanks after it.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The given port, or a free one of the address.
int PortOr(int given, const std::string& address) {
    if (given > 0)
        return given;
    // Binding to port 0 makes the kernel choose a free port, and getsockname reads it back. The
    // socket is closed again so that the process given this port can bind it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ::inet_addr(address.c_str());
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// ---- storm ----

int Storm(const char* self, int seconds) {
    const int port = PortOr(g_options.port, g_options.address);
    // The child's run time is 15 s longer than the storm, so that it outlasts the preparation;
    // SIGTERM ends it earlier.
    Child server = StartChild(self, port, 0, 0, seconds + 15);
    if (server.pid < 0)
        return 1;
    // Gives the listener time to come up, so that the first login is not counted as a failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rssStart = RssKb(server.pid);
    std::atomic<bool> running{true};
    // Only the sampler thread writes this, so a separate load and store lose no update. The same
    // holds for worstMs and the client thread.
    std::atomic<long> rssMax{rssStart};
    std::thread sampler([&] {
        while (running) {
            rssMax = std::max(rssMax.load(), RssKb(server.pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // The well-behaved client: login, keep-alive, logout, timed.
    std::atomic<int> rounds{0}, failures{0};
    std::atomic<long> worstMs{0};
    std::thread good([&] {
        while (running) {
            const auto t0 = Clock::now();
            const DWORD uid = Login(port);
            // A round takes three connections: one for the login and one for each command. A user
            // id of 0 ends the round as a failure without sending the commands.
            const bool ok = uid && Ask(port, cmd::KeepAlive, uid) == status::Ok &&
                            Ask(port, cmd::Logout, uid) == status::Ok;
            const long ms = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
            (ok ? rounds : failures)++;
            worstMs = std::max(worstMs.load(), ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Rounds of the quiet first second are subtracted later. The failures and the worst time do
    // include that second.
    const int roundsBefore = rounds;

    // 1,000 connections at once that send nothing, held open, opened again when closed.
    const char* to = g_options.address.c_str();
    const char* idleFrom = g_options.idleFrom.c_str();
    const char* slowFrom = g_options.slowFrom.c_str();
    std::vector<int> idle;
    const auto stormStart = Clock::now();
    // Non-blocking connects let all 1,000 start without waiting for one another.
    for (int i = 0; i < 1000; ++i)
        idle.push_back(Connect(to, port, idleFrom, false));
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - stormStart).count();
    // 100 slow clients from another address: a login request one byte a second.
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i)
        slow.push_back(Connect(to, port, slowFrom, false));
    NetLoginRequest req;
    auto login = EncodeLoginRequest(req);
    int reopened = 0;
    // Each pass lasts about a second: one byte per slow client, then a check of every idle
    // connection.
    for (int s = 0; s < seconds; ++s) {
        for (int& fd : slow) {
            if (fd < 0 || ::send(fd, login.data() + (s % login.size()), 1, MSG_NOSIGNAL) <= 0) {
                if (fd >= 0)
                    ::close(fd);
                fd = Connect(to, port, slowFrom, false);
            }
        }
        for (int& fd : idle) {
            char b;
            // A result of 0 means the peer has closed. An open connection with nothing to read
            // gives -1 and is left alone.
            if (fd >= 0 && ::recv(fd, &b, 1, MSG_DONTWAIT) == 0) { // closed by the server: again
                ::close(fd);
                fd = Connect(to, port, idleFrom, false);
                ++reopened;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const int roundsDuring = rounds - roundsBefore;
    // Both threads test this flag once per loop, so the joins wait for the current round or sample
    // to finish.
    running = false;
    good.join();
    sampler.join();
    for (int fd : idle)
        if (fd >= 0)
            ::close(fd);
    for (int fd : slow)
        if (fd >= 0)
            ::close(fd);
    ::kill(server.pid, SIGTERM);
    // Called here to reap the child; its CPU time is not reported for the storm.
    WaitCpu(server.pid);
    std::printf("storm: 1000 idle connections opened in %.0f ms (%d reopened after the server closed them), "
                "100 slow clients, %d s\n",
                openMs, reopened, seconds);
    std::printf(
        "well-behaved client: %d login/keep-alive/logout rounds during the storm, %d failed, worst %ld ms\n",
        roundsDuring, failures.load(), worstMs.load());
    std::printf("server RSS: %ld kB at start, %ld kB at most\n", rssStart, rssMax.load());
    // One failed round, even from the quiet second, makes the exit code 1, and so does a storm
    // without a single completed round.
    return failures == 0 && roundsDuring > 0 ? 0 : 1;
}

// ---- relay ----

struct Readers {
    std::vector<int> fds;
    std::atomic<uint64_t> bytes{0};
    std::atomic<bool> running{true};
    std::thread thread;
    void Start() {
        thread = std::thread([this] {
            int ep = ::epoll_create1(EPOLL_CLOEXEC);
            for (int fd : fds) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.fd = fd;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
            }
            std::vector<char> buf(1 << 16);
            epoll_event events[64];
            while (running) {
                // The 100 ms limit lets the thread notice a cleared running flag even when no data
                // arrives.
                const int n = ::epoll_wait(ep, events, 64, 100);
                for (int i = 0; i < n; ++i) {
                    // Epoll is level-triggered here, so whatever does not fit into the buffer is
                    // reported again by the next wait.
                    const ssize_t k = ::recv(events[i].data.fd, buf.data(), buf.size(), MSG_DONTWAIT);
                    // A closed socket leaves the epoll set, since its end of file would otherwise
                    // be reported on every wait. The descriptor itself stays open until Stop.
                    if (k > 0)
                        bytes += static_cast<uint64_t>(k);
                    else if (k == 0)
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, events[i].data.fd, nullptr);
                }
            }
            ::close(ep);
        });
    }
    // The thread is joined before the descriptors are closed, so it cannot read from a number that
    // has been reused.
    void Stop() {
        running = false;
        if (thread.joinable())
            thread.join();
        for (int fd : fds)
            ::close(fd);
    }
};

// Measures the server first and socat second, so the two do not compete for the CPU. Both are
// reduced to CPU percent per forwarded Mbit/s.
int Relay(const char* self, int channels, int clientsPer, int kbps, int seconds) {
    const int warmup = 3;
    // The server: one login, then clients × channels live requests.
    const int port = PortOr(g_options.port, g_options.address);
    // The child lives for the warm-up, the window and 2 s more: 65 s for a window of 60. The CPU
    // scaling further down relies on this sum.
    Child server = StartChild(self, port, channels, kbps, seconds + warmup + 2);
    if (server.pid < 0)
        return 1;
    DWORD uid = 0;
    for (int tries = 0; tries < 50 && !uid; ++tries) { // the listener comes up just after "ready"
        uid = Login(port);
        if (!uid)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!uid) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    Readers serverReaders;
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < clientsPer; ++k) {
            int fd = Connect(g_options.address.c_str(), port);
            auto req = EncodeLiveRequest(false, 0x7F000001, uid, static_cast<DWORD>(c + 1), false);
            // Only the fixed-size answer is read here; the stream bytes behind it stay in the
            // socket for the reader thread. Channel numbers start at 1.
            BYTE answer[kLiveAnswerSize];
            if (fd < 0 || !SendAll(fd, req.data(), req.size()) ||
                !RecvAll(fd, answer, sizeof answer, 10000) || GetBE32(answer + 8) != status::Ok) {
                std::fprintf(stderr, "live request refused\n");
                return 1;
            }
            serverReaders.fds.push_back(fd);
        }
    }
    serverReaders.Start();
    std::atomic<bool> keeping{true};
    // Walks fds while the reader thread runs, which works because the list no longer changes after
    // Start.
    std::thread keeper([&] { // keep-alives on every live connection
        BYTE ka[32] = {};
        PutBE32(ka, 32);
        PutBE32(ka + 12, cmd::LiveKeepAlive);
        while (keeping) {
            for (int fd : serverReaders.fds)
                ::send(fd, ka, sizeof ka, MSG_NOSIGNAL | MSG_DONTWAIT);
            // Thirty short sleeps make about 3 s between rounds, yet the thread sees a cleared
            // flag within about 100 ms.
            for (int i = 0; i < 30 && keeping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(warmup));
    // The count is sampled at both ends of the window, so warm-up traffic drops out of the
    // difference.
    const uint64_t serverStartBytes = serverReaders.bytes;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const uint64_t serverBytes = serverReaders.bytes - serverStartBytes;
    const double serverWall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double serverCpu = WaitCpu(server.pid); // the child ends by itself
    // The keeper must be joined before Stop closes the descriptors it sends on.
    keeping = false;
    keeper.join();
    serverReaders.Stop();

    // socat: one relay per watching client, fed the same bytes at the same rate.
    const int streams = channels * clientsPer;
    std::vector<pid_t> socats;
    std::vector<int> sources;
    Readers socatReaders;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in la{};
    la.sin_family = AF_INET;
    la.sin_addr.s_addr = ::inet_addr(g_options.address.c_str());
    la.sin_port = htons(static_cast<uint16_t>(g_options.socatPort));
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&la), sizeof la) != 0 || ::listen(listener, 256) != 0) {
        std::fprintf(stderr, "socat's sink cannot listen on %s:%d\n", g_options.address.c_str(),
                     g_options.socatPort);
        return 1;
    }
    // With socatPort 0 the kernel has chosen the sink's port, and the relays need the real number.
    socklen_t n = sizeof la;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&la), &n);
    const int sinkPort = ntohs(la.sin_port);
    for (int i = 0; i < streams; ++i) {
        // With a given port of 9000 the sink is on 9000 and the 64 relays listen on 9001 to 9064.
        const int in = g_options.socatPort > 0 ? g_options.socatPort + 1 + i : PortOr(0, g_options.address);
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string listen =
                "TCP-LISTEN:" + std::to_string(in) + ",bind=" + g_options.address + ",reuseaddr";
            std::string to = "TCP:" + g_options.address + ":" + std::to_string(sinkPort);
            ::execlp("socat", "socat", "-u", "-b", "8192", listen.c_str(), to.c_str(), nullptr);
            ::_exit(127);
        }
        socats.push_back(pid);
        int fd = -1;
        // socat needs a moment after the fork before it listens; 100 tries with 20 ms pauses allow
        // about 2 s.
        for (int tries = 0; tries < 100 && fd < 0; ++tries) {
            fd = Connect(g_options.address.c_str(), in);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd < 0) {
            std::fprintf(stderr, "socat did not listen (is it installed?)\n");
            return 1;
        }
        sources.push_back(fd);
        // socat connects to the sink once its own listener has accepted the source, so this accept
        // must follow the connect above.
        const int sink = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        socatReaders.fds.push_back(sink);
    }
    // Started after the last fork, so no child is forked while a second thread runs.
    socatReaders.Start();
    std::vector<char> packet(4000);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<char>(i * 13);
    // Bytes per stream in each 10 ms tick: 4000 kbit/s gives 5000.
    const double bytesPerTick = kbps * 1000.0 / 8 / 100;
    // Lives outside the lambda, so a remainder left by the warm-up carries over into the measured
    // run.
    double owed = 0;
    auto feedFor = [&](int secs) {
        const auto start = Clock::now();
        auto next = start;
        while (Clock::now() - start < std::chrono::seconds(secs)) {
            // The deadline advances from the previous deadline, not from the current time, so a
            // late tick is caught up and the average rate holds.
            next += std::chrono::milliseconds(10);
            owed += bytesPerTick;
            // With 5000 bytes per tick and packets of 4000, three ticks send one packet each and
            // leave 1000, 2000, then 3000 owed. The fourth sends two and leaves 0.
            while (owed >= packet.size()) {
                owed -= packet.size();
                for (int fd : sources)
                    SendAll(fd, packet.data(), packet.size());
            }
            std::this_thread::sleep_until(next);
        }
    };
    feedFor(warmup);
    const uint64_t socatStartBytes = socatReaders.bytes;
    const auto t1 = Clock::now();
    feedFor(seconds);
    const uint64_t socatBytes = socatReaders.bytes - socatStartBytes;
    const double socatWall = std::chrono::duration<double>(Clock::now() - t1).count();
    // The sources were opened close-on-exec, so no socat holds a copy of another's. Closing them
    // here gives each socat its end of file and lets it exit, which the waits below depend on.
    for (int fd : sources)
        ::close(fd);
    double socatCpu = 0;
    for (pid_t pid : socats)
        socatCpu += WaitCpu(pid);
    socatReaders.Stop();
    ::close(listener);

    // socat's CPU includes its warm-up; scale it to the measured window.
    socatCpu *= double(seconds) / double(seconds + warmup);
    const double serverMbps = serverBytes * 8 / 1e6 / serverWall;
    const double socatMbps = socatBytes * 8 / 1e6 / socatWall;
    // CPU was counted over the child's whole life. For a 60 s window, 6.5 s of CPU scale by 60/65
    // to 6.0 s, which is 10 %; at 256 Mbit/s that costs about 0.039 % per Mbit/s.
    const double serverCpuWindow = serverCpu * double(seconds) / double(seconds + warmup + 2);
    const double serverCost = serverCpuWindow / serverWall * 100 / serverMbps;
    const double socatCost = socatCpu / socatWall * 100 / socatMbps;
    std::printf("relay: %d channels at %d kbit/s, %d TCP clients each, %d s measured\n", channels, kbps,
                clientsPer, seconds);
    std::printf("%-8s %12s %14s %22s\n", "", "Mbit/s out", "CPU %", "CPU % per Mbit/s");
    std::printf("%-8s %12.1f %14.2f %22.4f\n", "server", serverMbps, serverCpuWindow / serverWall * 100,
                serverCost);
    std::printf("%-8s %12.1f %14.2f %22.4f\n", "socat", socatMbps, socatCpu / socatWall * 100, socatCost);
    // Above 1 the server spends more CPU per forwarded Mbit/s than socat does.
    std::printf("server / socat: %.2f\n", serverCost / socatCost);
    return 0;
}

// Reads the options after the mode; the first plain argument is the seconds. False on a bad option.
bool ParseOptions(int argc, char** argv, int& seconds) {
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option.rfind("--", 0) != 0) {
            seconds = std::atoi(argv[i]);
            continue;
        }
        // Every option takes a value, so one at the end of the line is refused.
        if (value == nullptr)
            return false;
        ++i;
        if (option == "--address")
            g_options.address = value;
        else if (option == "--port")
            g_options.port = std::atoi(value);
        else if (option == "--idle-from")
            g_options.idleFrom = value;
        else if (option == "--slow-from")
            g_options.slowFrom = value;
        else if (option == "--socat-port")
            g_options.socatPort = std::atoi(value);
        else
            return false;
    }
    // Text that is not a number becomes 0 seconds in atoi and is rejected here.
    return ::inet_addr(g_options.address.c_str()) != INADDR_NONE && seconds > 0;
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "";
    // Seven arguments are the program, the mode, the address and the four numbers that StartChild
    // passes; the two must change together.
    if (mode == "child" && argc == 7)
        return RunServerChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                              std::atoi(argv[6]));
    // Defaults are 30 s for the storm and 60 s for the relay; ParseOptions replaces them when a
    // plain argument is given.
    int seconds = mode == "storm" ? 30 : 60;
    if ((mode == "storm" || mode == "relay") && ParseOptions(argc, argv, seconds))
        return mode == "storm" ? Storm(argv[0], seconds) : Relay(argv[0], 16, 4, 4000, seconds);
    std::fprintf(stderr, "usage: server_load storm|relay [SECONDS] [--address A] [--port N] [--idle-from A]\n"
                         "                   [--slow-from A] [--socat-port N]\n");
    return 2;
}
