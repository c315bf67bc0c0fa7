// Playback throughput of the remote access server against page-cache reads of the same bytes, side
// by side in one run. A store of 16 cameras is recorded first (one minute each, 25 pieces a second,
// a key frame each second); each camera's recorded bytes are also written to a plain file. Then
//   page cache: 16 threads read each camera's plain file, 256 KB at a time (the peer: a read of the
//           same bytes from the page cache, one copy);
//   remote: 16 device-SDK clients, in a child process, each play back one camera's recording by name
//           at full speed over loopback from the server in this process;
// three times each, interleaved, so that the machine's load meets both alike; each pair's ratio and
// the median are printed with the load average. Once each, for reference:
//   store reads: 16 threads read each camera's minute straight from the record store, 256 KB at a
//           time, as the server's transfers do;
//   stream reader: the engine's recorded-stream reader (g_StreamMag) delivers each camera's minute
//           to a callback, one slot a camera, as the station's own playback reads.
// Reports the aggregate MB/s, and the CPU seconds this process used in each phase (in the remote
// phase that is the server alone, beside the clients' process), also per GB sent.
//
// usage: server_playback [SECONDS_PER_CAMERA [ROUNDS [remote]]] (default 60 and 20: each reader and
// each client goes through its camera's recording that many times; `remote` runs the remote phases
// alone, for profiling the server and the clients); TAVO_BENCH_DIR holds the store (default the
// temporary folder).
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
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCameras = 16;
constexpr time_t kT0 = 1700000000;
constexpr DWORD kKeyLen = 24000, kOtherLen = 6000; // about 1.2 Mbit/s a camera

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

// The 16 clients in a child process against the server; false when they failed.
bool RemotePhase(int port, int rounds, Phase* phase) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const double cpu0 = CpuSeconds();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(Clients(port, rounds, fds[1]));
    }
    close(fds[1]);
    double remote[2] = {0, 0};
    const bool got = read(fds[0], remote, sizeof remote) == sizeof remote;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double clientCpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    *phase = Phase{remote[0], remote[1], CpuSeconds() - cpu0, clientCpu};
    return got && status == 0;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const bool remoteOnly = argc > 3 && std::strcmp(argv[3], "remote") == 0;
    if (const char* dir = std::getenv("TAVO_BENCH_DIR"))
        setenv("TMPDIR", dir, 1);
    win32::testing::TempProgramFolder home;
    home.MapFolder('E', "capacity=6000 alloc=sparse");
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
    const int port = FreePort();
    if (!server.Start(port)) {
        std::fprintf(stderr, "server_playback: the server did not start\n");
        return 1;
    }
    // The listener binds on its own thread: wait until it takes connections.
    for (int tries = 0; tries < 500; ++tries) {
        const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(USHORT(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        closesocket(probe);
        if (up)
            break;
        Sleep(10);
    }
    // Page-cache reads and remote playback, three times each, interleaved.
    expected *= unsigned(rounds);
    std::vector<double> ratios;
    std::printf("%-5s %12s %12s %7s  %s\n", "pair", "cache MB/s", "remote MB/s", "ratio",
                "server + client CPU s (per GB)  load");
    for (int pair = 1; pair <= 3; ++pair) {
        const std::string load = Load();
        const Phase cache = PageCachePhase(files, remoteOnly ? 1 : rounds);
        Phase remote;
        if (!RemotePhase(port, rounds, &remote)) {
            std::fprintf(stderr, "server_playback: the clients failed\n");
            server.Stop();
            pf.CloseStore();
            return 1;
        }
        if ((!remoteOnly && cache.bytes != double(expected)) || remote.bytes != double(expected))
            std::fprintf(stderr, "server_playback: %.0f bytes expected, page cache %.0f, remote %.0f\n",
                         double(expected), cache.bytes, remote.bytes);
        ratios.push_back(remote.Rate() / cache.Rate());
        const double gb = remote.bytes / 1e9;
        std::printf("%-5d %12.1f %12.1f %7.2f  %5.2f + %5.2f (%4.2f + %4.2f)  %s\n", pair, cache.Rate(),
                    remote.Rate(), ratios.back(), remote.cpu, remote.clientCpu, remote.cpu / gb,
                    remote.clientCpu / gb, load.c_str());
    }
    server.Stop();
    pf.CloseStore();
    const double localRate = double(localBytes.load()) / localSeconds / 1e6;
    std::printf("store reads  : %6.1f MB in %.2f s = %7.1f MB/s, CPU %.2f s\n",
                double(localBytes.load()) / 1e6, localSeconds, localRate, localCpu);
    std::printf("stream reader: %6.1f MB in %.2f s = %7.1f MB/s, CPU %.2f s (one round; paced reader)\n",
                double(g_magBytes.load()) / 1e6, magSeconds, double(g_magBytes.load()) / magSeconds / 1e6,
                magCpu);
    std::sort(ratios.begin(), ratios.end());
    std::printf("remote / page-cache reads: median %.2f (target >= 0.5)\n", ratios[1]);
    return 0;
}
