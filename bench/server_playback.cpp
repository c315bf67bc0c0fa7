// Remote playback by the remote access server against a file server (lighttpd) sending the same
// record bytes over loopback, side by side in one run. A store of 16 cameras is recorded first (25
// pieces a second, a key frame each second); each camera's recorded bytes are also written to a
// plain file. Then
//   station: 16 device-SDK clients, in a child process, each play back one camera's recording by
//           name at full speed over loopback from the server in this process;
//   lighttpd: 16 HTTP clients, in a child process, each fetch their camera's plain file from
//           lighttpd (one connection a file, as each playback is one);
// after one unmeasured round of each (which brings the record files into the page cache), three
// times each, interleaved (each going first in turn), so that the machine's load meets both
// alike. Each pair's ratios (throughput, and the servers' CPU per GB) and their medians are
// printed with the load average.
// A server's figure is its own process's CPU time: the clients (their receive loop and position
// polling) run in other processes. Once each, for reference:
//   page cache: 16 threads read each camera's plain file, 256 KB at a time;
//   store reads: 16 threads read each camera's recording straight from the record store, 256 KB at
//           a time;
//   stream reader: the engine's recorded-stream reader (g_StreamMag) delivers each camera's
//           recording to a callback, one slot a camera, as the station's own playback reads.
//
// usage: server_playback [SECONDS_PER_CAMERA [ROUNDS [remote]]] (default 60 and 20: each reader and
// each client goes through its camera's recording that many times; `remote` runs the station and
// lighttpd alone, for profiling); TAVO_BENCH_DIR holds the store (default the temporary folder),
// TAVO_LIGHTTPD names lighttpd (default /usr/sbin/lighttpd; without it the station runs alone).
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "engine/stream_mag.h"
#include "sdk/ombra/ombra_sdk.h"
#include "quarvane/quarvane.h"
#include "server/net_server.h"
#include "config/system/user_manager.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int kCameras = 16;
constexpr time_t kT0 = 1700000000;
constexpr DWORD kKeyLen = 24000, kOtherLen = 6000; // about 1.2 Mbit/s a camera

// User and system CPU seconds of a usage.
double Seconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Record(CDiskClass& store, int seconds) {
    std::vector<BYTE> header(40, 0x48), key(kKeyLen, 2), other(kOtherLen, 3);
    for (WORD c = 0; c < kCameras; ++c)
        store.OpenWriteSession(c, header.data(), 40);
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < 25; ++i) {
            win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + s)) +
                                         i * 400000ULL);
            for (WORD c = 0; c < kCameras; ++c) {
                std::vector<BYTE>& piece = i == 0 ? key : other;
                piece[0] = BYTE(c);
                store.WriteMediaData(c, piece.data(), DWORD(piece.size()), i == 0 ? 1 : 2, RecTypeManual);
            }
        }
    }
    for (WORD c = 0; c < kCameras; ++c)
        store.CloseWriteSession(c);
    win32::testing::ResetClocks();
}

// Reads one camera's recording at full speed; the bytes read (appended to `keep` when given).
unsigned long long ReadLocal(CDiskClass& store, WORD camera, int seconds, std::vector<BYTE>* keep = nullptr) {
    std::vector<BYTE> buffer(262144);
    unsigned long long total = 0;
    const DWORD session = store.OpenReadSession(camera, 0xFF, kT0 - 5, kT0 + seconds + 5);
    StoreSegment* list = nullptr;
    LONGLONG first = 0, last = 0;
    if (session && store.GetSegmentList(session, &list, &first, &last) > 0) {
        for (StoreSegment* s = list; s; s = s->next) {
            for (DWORD at = 0; at < s->length;) {
                const DWORD n = std::min<DWORD>(DWORD(buffer.size()), s->length - at);
                int got;
                do
                    got = store.ReadVideoData(session, s->id, 1, at, buffer.data(), n);
                while (got == StoreReadNewHeader);
                if (got <= 0)
                    break;
                at += DWORD(got);
                total += DWORD(got);
                if (keep)
                    keep->insert(keep->end(), buffer.data(), buffer.data() + got);
            }
        }
    }
    if (session)
        store.CloseReadSession(session);
    return total;
}

// A loopback port nobody listens on.
int FreePort() {
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    closesocket(fd);
    return ntohs(a.sin_port);
}

// Connects the socket to the loopback port; false when nobody takes the connection.
bool ConnectLoopback(SOCKET fd, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(USHORT(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// True when something takes connections on the loopback port.
bool Listening(int port) {
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const bool up = ConnectLoopback(probe, port);
    closesocket(probe);
    return up;
}

std::atomic<unsigned long long> g_magBytes{0};
void MagData(LONG, LONG kind, const BYTE*, LONG length, LONG) {
    if (kind != StreamMagHeader && length > 0)
        g_magBytes += unsigned(length);
}

std::atomic<unsigned long long> g_remoteBytes{0};
void Counted(int32_t, uint32_t type, uint8_t*, uint32_t size, void*) {
    if (type == OMBRA_DATA_STREAM)
        g_remoteBytes += size;
}

// The child: 16 clients, each plays back its camera's first file `rounds` times, one playback after
// the other; writes the bytes and seconds.
int Clients(int port, int rounds, int pipeFd) {
    OMBRA_Init();
    std::vector<int32_t> logins(kCameras, -1);
    std::vector<OMBRA_FIND_DATA> files(kCameras);
    for (int c = 0; c < kCameras; ++c) {
        OMBRA_DEVICE_INFO info{};
        logins[c] = OMBRA_Login("127.0.0.1", uint16_t(port), "admin", "80613", &info);
        OMBRA_TIME from{2000, 1, 1, 0, 0, 0}, to{2037, 1, 1, 0, 0, 0};
        const int32_t find = OMBRA_FindFile(logins[c], info.firstChannel + c, OMBRA_FILE_ALL, &from, &to);
        if (find < 0 || OMBRA_FindNextFile(find, &files[c]) != OMBRA_FILE_SUCCESS) {
            std::fprintf(stderr, "server_playback: camera %d: no recording found (login %d, error %u)\n", c,
                         logins[c], OMBRA_GetLastError());
            return 1;
        }
        OMBRA_FindClose(find);
    }
    std::atomic<bool> failed{false};
    const double t0 = Now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kCameras; ++c) {
        clients.emplace_back([&, c] {
            for (int r = 0; r < rounds && !failed; ++r) {
                const int32_t play = OMBRA_PlayBackByName(logins[c], files[c].fileName, &Counted, nullptr);
                uint32_t pos = 0;
                if (play < 0 || !OMBRA_PlayBackControl(play, OMBRA_PLAYSTART, 0, nullptr)) {
                    failed = true;
                    return;
                }
                while (OMBRA_PlayBackControl(play, OMBRA_PLAYGETPOS, 0, &pos) && pos < 100)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                failed = failed || pos != 100;
                OMBRA_StopPlayBack(play);
            }
        });
    }
    for (auto& t : clients)
        t.join();
    const double seconds = Now() - t0;
    for (int c = 0; c < kCameras; ++c)
        OMBRA_Logout(logins[c]);
    OMBRA_Cleanup();
    const double result[2] = {double(g_remoteBytes.load()), seconds};
    return !failed && write(pipeFd, result, sizeof result) == sizeof result ? 0 : 1;
}

// The page-cache peer: reads a plain file whole, 256 KB at a time; the bytes read.
unsigned long long ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<BYTE> buffer(262144);
    unsigned long long total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += unsigned(n);
    close(fd);
    return total;
}

struct Phase {
    double bytes = 0, seconds = 0, cpu = 0, clientCpu = 0;
    double Rate() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
    double CpuPerGb() const { return bytes > 0 ? cpu / (bytes / 1e9) : 0; }
    double ClientCpuPerGb() const { return bytes > 0 ? clientCpu / (bytes / 1e9) : 0; }
};

// 16 threads each read their camera's file `rounds` times.
Phase PageCachePhase(const std::vector<std::string>& files, int rounds) {
    std::atomic<unsigned long long> bytes{0};
    const double cpu0 = CpuSeconds(), t0 = Now();
    std::vector<std::thread> readers;
    for (const std::string& file : files)
        readers.emplace_back([&, file] {
            for (int r = 0; r < rounds; ++r)
                bytes += ReadFile(file);
        });
    for (auto& r : readers)
        r.join();
    return Phase{double(bytes.load()), Now() - t0, CpuSeconds() - cpu0};
}

// lighttpd serving the files of `root` on a free loopback port, from Start until the object goes.
class FileServer {
public:
    FileServer() = default;
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;
    ~FileServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // False when lighttpd is missing or does not take connections within 10 s.
    bool Start(const std::string& program, const std::string& root) {
        if (access(program.c_str(), X_OK) != 0)
            return false;
        port_ = FreePort();
        const std::string config = root + "/lighttpd.conf";
        {
            std::ofstream out(config);
            out << "server.document-root = \"" << root << "\"\n"
                << "server.port = " << port_ << "\n"
                << "server.bind = \"127.0.0.1\"\n"
                << "server.errorlog = \"" << root << "/lighttpd-error.log\"\n"
                << "mimetype.assign = (\".data\" => \"application/octet-stream\")\n";
            if (!out)
                return false;
        }
        // It ends with this thread, should the benchmark be killed.
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(program.c_str(), program.c_str(), "-D", "-f", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return false;
        for (int tries = 0; tries < 1000; ++tries) {
            if (Listening(port_))
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            Sleep(10);
        }
        return false;
    }
    int Port() const { return port_; }
    // The process's CPU seconds (user and system) from /proc: the scheduler's running time in
    // nanoseconds (lighttpd runs one thread), else the clock ticks, whose 10 ms are a good part of a
    // short phase's figure.
    double CpuSeconds() const {
        std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
        unsigned long long ns = 0;
        if (schedstat >> ns)
            return double(ns) / 1e9;
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name = stat.rfind(')');
        if (name == std::string::npos)
            return 0;
        std::istringstream fields(stat.substr(name + 1));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) // fields 14 and 15: user and system ticks
            if (i >= 14)
                ticks += std::atof(field.c_str());
        return ticks / double(sysconf(_SC_CLK_TCK));
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One GET of `path` on a new connection with the close after the answer; the body's bytes, or -1
// when the answer is no 200 or ends before its length.
long long Fetch(int port, const std::string& path, std::vector<char>& buffer) {
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    long long body = -1;
    const std::string request = "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (ConnectLoopback(fd, port) &&
        send(fd, request.data(), int(request.size()), 0) == int(request.size())) {
        // The head, then the body to its length.
        size_t have = 0;
        std::string head;
        for (int n; head.empty() && (n = recv(fd, buffer.data() + have, int(buffer.size() - have), 0)) > 0;) {
            have += size_t(n);
            const std::string_view seen(buffer.data(), have);
            const size_t end = seen.find("\r\n\r\n");
            if (end != std::string_view::npos)
                head.assign(buffer.data(), end + 4);
        }
        const size_t length = head.find("Content-Length: ");
        if (head.rfind("HTTP/1.1 200", 0) == 0 && length != std::string::npos) {
            const long long expected = std::atoll(head.c_str() + length + 16);
            long long got = (long long)(have - head.size());
            for (int n; got < expected && (n = recv(fd, buffer.data(), int(buffer.size()), 0)) > 0;)
                got += n;
            if (got == expected)
                body = got;
        }
    }
    closesocket(fd);
    return body;
}

// The child: 16 HTTP clients, each fetches its camera's file `rounds` times; writes the bytes and
// seconds.
int HttpClients(int port, int rounds, int pipeFd) {
    std::atomic<unsigned long long> bytes{0};
    std::atomic<bool> failed{false};
    const double t0 = Now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kCameras; ++c)
        clients.emplace_back([&, c] {
            std::vector<char> buffer(262144);
            for (int r = 0; r < rounds && !failed; ++r) {
                const long long got = Fetch(port, "camera" + std::to_string(c) + ".data", buffer);
                failed = failed || got < 0;
                bytes += got > 0 ? (unsigned long long)got : 0;
            }
        });
    for (auto& t : clients)
        t.join();
    const double result[2] = {double(bytes.load()), Now() - t0};
    return !failed && write(pipeFd, result, sizeof result) == sizeof result ? 0 : 1;
}

// One phase's clients: this program started again as `--clients sdk|http PORT ROUNDS FD`, spawned
// without copying this process (a fork would charge the copying of the server's memory to the
// server); the bytes and seconds the clients report, `serverCpu` before and after, and the
// clients' CPU time. False when they failed.
template <class ServerCpu>
bool ClientPhase(const char* kind, int port, int rounds, ServerCpu serverCpu, Phase* phase) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const int childEnd = dup(fds[1]); // without close-on-exec: the one the clients write to
    close(fds[1]);
    const std::string portText = std::to_string(port), roundsText = std::to_string(rounds),
                      fdText = std::to_string(childEnd);
    char* const args[] = {const_cast<char*>("server_playback"),
                          const_cast<char*>("--clients"),
                          const_cast<char*>(kind),
                          const_cast<char*>(portText.c_str()),
                          const_cast<char*>(roundsText.c_str()),
                          const_cast<char*>(fdText.c_str()),
                          nullptr};
    const double cpu0 = serverCpu();
    pid_t child = -1;
    const bool spawned =
        childEnd >= 0 && posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) == 0;
    if (childEnd >= 0)
        close(childEnd);
    double result[2] = {0, 0};
    const bool got = spawned && read(fds[0], result, sizeof result) == sizeof result;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (spawned)
        wait4(child, &status, 0, &usage);
    *phase = Phase{result[0], result[1], serverCpu() - cpu0, Seconds(usage)};
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--clients") == 0) {
        const int port = std::atoi(argv[3]), rounds = std::atoi(argv[4]), fd = std::atoi(argv[5]);
        return std::strcmp(argv[2], "sdk") == 0 ? Clients(port, rounds, fd) : HttpClients(port, rounds, fd);
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const bool remoteOnly = argc > 3 && std::strcmp(argv[3], "remote") == 0;
    if (const char* dir = std::getenv("TAVO_BENCH_DIR"))
        setenv("TMPDIR", dir, 1);
    win32::testing::TempProgramFolder home;
    home.MapFolder('E', "capacity=6000 alloc=sparse");
    // lighttpd starts first, while this process is small; it serves the cameras' files once written.
    const char* lighttpd = std::getenv("TAVO_LIGHTTPD");
    FileServer fileServer;
    const bool withFileServer = fileServer.Start(lighttpd ? lighttpd : "/usr/sbin/lighttpd", home.Path());
    FormatDisk('E', 0);
    while (GetFormatProgress('E') != 100)
        Sleep(50);
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    pf.Store().SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.diskLetters[0] = 'E';
    params.maxRecordTasks = 32;
    params.maxPlaybackTasks = 64;
    if (pf.OpenStore(&params) != 1) {
        std::fprintf(stderr, "server_playback: the store did not open\n");
        return 1;
    }
    CDiskClass& store = pf.Store();
    std::printf("recording %d cameras x %d s ...\n", kCameras, seconds);
    Record(store, seconds);
    // The store finishes the closed files' indexes in the background; each camera's whole minute is
    // then read once, so that both phases find it in the page cache.
    unsigned long long expected = 0;
    std::vector<std::string> files;
    for (int c = 0; c < kCameras; ++c) {
        std::vector<BYTE> bytes;
        for (int tries = 0; tries < 600 && ReadLocal(store, WORD(c), seconds, &bytes) == 0; ++tries)
            Sleep(100);
        expected += bytes.size();
        files.push_back(home.Path() + "/camera" + std::to_string(c) + ".data");
        std::ofstream out(files.back(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "server_playback: %s could not be written\n", files.back().c_str());
            return 1;
        }
    }
    if (expected == 0) {
        std::fprintf(stderr, "server_playback: nothing was recorded\n");
        return 1;
    }

    // Local reader.
    std::atomic<unsigned long long> localBytes{0};
    double cpu0 = CpuSeconds(), t0 = Now();
    {
        std::vector<std::thread> readers;
        for (int c = 0; c < kCameras; ++c)
            readers.emplace_back([&, c] {
                for (int r = 0; r < rounds && !remoteOnly; ++r)
                    localBytes += ReadLocal(store, WORD(c), seconds);
            });
        for (auto& r : readers)
            r.join();
    }
    const double localSeconds = Now() - t0, localCpu = CpuSeconds() - cpu0;

    // The engine's recorded-stream reader (the station's own playback), one slot a camera, once.
    double magSeconds = 0, magCpu = 0;
    {
        CStreamMag mag(&store);
        std::vector<LONG> slots;
        cpu0 = CpuSeconds();
        t0 = Now();
        for (int c = 0; c < kCameras && !remoteOnly; ++c) {
            const LONG slot = mag.OpenStream(c, 0xFF, &MagData, 0);
            if (slot >= 0 &&
                mag.OpenSegment(slot, 0xFF, LONG(kT0 - 5), LONG(kT0 + seconds + 5), nullptr) >= 0 &&
                mag.StartRead(slot))
                slots.push_back(slot);
        }
        for (LONG slot : slots)
            while (!mag.ReadToEnd(slot))
                Sleep(5);
        magSeconds = Now() - t0;
        magCpu = CpuSeconds() - cpu0;
        for (LONG slot : slots)
            mag.CloseStream(slot);
    }

    // Remote clients against the server.
    for (int c = 0; c < kCameras; ++c)
        theApp.m_Dev[c].IsUsed = 1;
    CUserManager users;
    NvrUserRecord admin;
    admin.UserID = 0;
    admin.UserType = 0;
    std::strcpy(admin.cUserName, "admin");
    std::strcpy(admin.cPassword, "80613");
    for (int t = 0; t < 4; ++t)
        admin.NVRRight[t][0] = admin.NVRRight[t][1] = 0xFFFFFFFFu;
    admin.NVRRight[4][0] = 0xFFFFFFFFu;
    users.SetUserList({admin});
    CNetServer server;
    server.SetListenAddress("127.0.0.1");
    server.SetChannelCount(64);
    // The 16 clients stand for 16 hosts but all come from the loopback address: that address may hold
    // all their connections (logins, playbacks and the next playback's while the last one closes).
    server.SetConnectionLimit(256, 256);
    const int port = FreePort();
    if (!server.Start(port)) {
        std::fprintf(stderr, "server_playback: the server did not start\n");
        return 1;
    }
    // The listener binds on its own thread: wait until it takes connections.
    for (int tries = 0; tries < 500 && !Listening(port); ++tries)
        Sleep(10);
    // The page cache once, for reference; then the station and lighttpd, three times each,
    // interleaved.
    const Phase cache = remoteOnly ? Phase{} : PageCachePhase(files, rounds);
    if (!withFileServer)
        std::fprintf(stderr, "server_playback: lighttpd did not start; the station runs alone\n");
    expected *= unsigned(rounds);
    std::vector<double> rateRatios, cpuRatios;
    std::printf("16 clients each, %d rounds of %d s a camera (%.1f MB a phase)\n", rounds, seconds,
                double(expected) / 1e6);
    std::printf("%-4s | %-27s | %-25s | %-17s | %s\n", "", "MB/s", "server CPU s/GB", "clients' CPU s/GB",
                "");
    std::printf("%-4s | %8s %9s %8s | %8s %9s %6s | %8s %8s | %s\n", "pair", "station", "lighttpd", "ratio",
                "station", "lighttpd", "ratio", "station", "lighttpd", "load");
    // One unmeasured round of each first. The store writes its record files around the page cache,
    // so without it the station's first phase would read them from the disk while lighttpd's plain
    // files, written through the cache, are read from memory.
    Phase warm;
    bool failed =
        !ClientPhase("sdk", port, 1, &CpuSeconds, &warm) ||
        (withFileServer && !ClientPhase(
                               "http", fileServer.Port(), 1, [&] { return fileServer.CpuSeconds(); }, &warm));
    if (failed)
        std::fprintf(stderr, "server_playback: the warm-up round failed\n");
    for (int pair = 1; pair <= 3 && !failed; ++pair) {
        const std::string load = Load();
        Phase station, web;
        const auto runStation = [&] {
            const bool ok = ClientPhase("sdk", port, rounds, &CpuSeconds, &station);
            if (!ok)
                std::fprintf(stderr, "server_playback: the device-SDK clients failed\n");
            return ok;
        };
        const auto runWeb = [&] {
            const bool ok = !withFileServer || ClientPhase(
                                                   "http", fileServer.Port(), rounds,
                                                   [&] { return fileServer.CpuSeconds(); }, &web);
            if (!ok)
                std::fprintf(stderr, "server_playback: the HTTP clients failed\n");
            return ok;
        };
        // Each goes first in turn, so that a load that rises or falls during a pair meets both alike.
        failed = pair % 2 ? !(runStation() && runWeb()) : !(runWeb() && runStation());
        if (failed)
            break;
        if (station.bytes != double(expected) || (withFileServer && web.bytes != double(expected)))
            std::fprintf(stderr, "server_playback: %.0f bytes expected, station %.0f, lighttpd %.0f\n",
                         double(expected), station.bytes, web.bytes);
        const double rate = web.Rate() > 0 ? station.Rate() / web.Rate() : 0;
        const double cpu = web.CpuPerGb() > 0 ? station.CpuPerGb() / web.CpuPerGb() : 0;
        rateRatios.push_back(rate);
        cpuRatios.push_back(cpu);
        std::printf("%-4d | %8.1f %9.1f %8.2f | %8.2f %9.2f %6.2f | %8.2f %8.2f | %s\n", pair, station.Rate(),
                    web.Rate(), rate, station.CpuPerGb(), web.CpuPerGb(), cpu, station.ClientCpuPerGb(),
                    web.ClientCpuPerGb(), load.c_str());
    }
    server.Stop();
    pf.CloseStore();
    if (failed)
        return 1;
    if (!remoteOnly) {
        std::printf("page cache   : %7.1f MB/s, CPU %.2f s/GB\n", cache.Rate(), cache.CpuPerGb());
        const double localRate = double(localBytes.load()) / localSeconds / 1e6;
        std::printf("store reads  : %6.1f MB in %.2f s = %7.1f MB/s, CPU %.2f s\n",
                    double(localBytes.load()) / 1e6, localSeconds, localRate, localCpu);
        std::printf("stream reader: %6.1f MB in %.2f s = %7.1f MB/s, CPU %.2f s (one round; paced reader)\n",
                    double(g_magBytes.load()) / 1e6, magSeconds, double(g_magBytes.load()) / magSeconds / 1e6,
                    magCpu);
    }
    if (withFileServer)
        std::printf("station / lighttpd: median %.2f x throughput (target >= 0.7), %.2f x server CPU per GB "
                    "(target <= 1.5)\n",
                    Median(rateRatios), Median(cpuRatios));
    return 0;
}
