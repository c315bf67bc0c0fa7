// The player's cost, side by side with FFmpeg in the same run.
//   live16: 16 panes of 704x576 H.264 at 25 fps, live from simulated devices, on a 1920x1080 headless
//           desktop composed 25 times a second.
//   live64: 64 panes of the 352x288 sub streams.
// For each: the process CPU while the streams are only received (baseline), then while they are also
// decoded, shown and composed; the difference is the player's decode + compose. The same streams'
// H.264, captured during the baseline, are decoded by one `ffmpeg -f null` process with a
// single-threaded decoder per stream (the player's decoders are single-threaded too) while the player
// plays; its CPU time is the peer figure.
//   seek:   seek-to-picture latency in file mode (704x576, key frame every 25 pictures): from
//           Reelix_SetPlayPos on a paused port until the picture sought has been shown.
// usage: player_bench [live16|live64|seek]... (all by default); PLAYER_BENCH_SECONDS (default 20).
#include "bench_clip.h"
#include "tools/devsim/simulator.h"
#include "ffmpeg_peer.h"
#include "platform/gui/gdi.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/reelctl/reelctl.h"
#include "media/streamformat/demux.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include <cairo.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace gui {
// Live's composing thread calls this every 40 ms with a surface the size of the desktop; its CPU
// time is part of the player's cost.
void ComposeDamage(cairo_surface_t* frame);
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Nothing is handled here: the panes exist only to give the player a window to draw into.
LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The process's user and system CPU seconds and its context switches (voluntary + forced).
struct Usage {
    double user = 0, system = 0;
    long switches = 0;
    // RUSAGE_SELF adds up all threads of this process, the player's as well as the receiving ones,
    // but no child processes, so the ffmpeg peers stay out of the figure.
    static Usage Now() {
        struct rusage r {};
        getrusage(RUSAGE_SELF, &r);
        return Usage{double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6,
                     double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6, r.ru_nvcsw + r.ru_nivcsw};
    }
    Usage operator-(const Usage& o) const {
        return Usage{user - o.user, system - o.system, switches - o.switches};
    }
};

// CPU seconds of the player's own threads (named "reelix-player"), from /proc: decoding and showing,
// without the receiving that the baseline subtracts only on average.
double PlayerThreadsCpu() {
    // The sum covers only threads alive at the moment of the call, as an ended thread leaves the
    // directory with its time. Live therefore takes both readings while the ports are playing.
    // Without /proc the result is 0.
    double total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    // The kernel gives utime and stime in clock ticks: at 100 ticks a second, 250 + 50 ticks make
    // 3 s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        char name[32] = {};
        // A thread can end between readdir and fopen; the open then fails, the name stays empty
        // and the thread is passed over.
        if (FILE* f = std::fopen((dir + "/comm").c_str(), "r")) {
            if (std::fgets(name, sizeof name, f) == nullptr)
                name[0] = 0;
            std::fclose(f);
        }
        // Comparing just the first 13 characters ignores the newline that ends comm, and also
        // accepts names with a suffix.
        if (std::strncmp(name, "reelix-player", 13) != 0)
            continue;
        if (FILE* f = std::fopen((dir + "/stat").c_str(), "r")) {
            char line[1024] = {};
            if (std::fgets(line, sizeof line, f) != nullptr) {
                // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
                const char* rest = std::strrchr(line, ')');
                // The command may itself hold spaces or parentheses, so counting starts after the
                // last one. rest + 2 steps over ") " to the state; the 11 suppressed conversions
                // pass fields 3 to 13, and since they don't count, a full match returns 2.
                unsigned long utime = 0, stime = 0;
                if (rest != nullptr &&
                    std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                                &stime) == 2)
                    total += double(utime + stime) / tick;
            }
            std::fclose(f);
        }
    }
    closedir(tasks);
    return total;
}

// Reads the clock of the calling thread alone, so both readings of a difference must be taken on
// the thread being measured.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One pane's state, shared by Live and the data callback. The lock guards header, walker, es and
// payload; mode and the counters are atomic because Live also touches them without it. OnData
// keeps a raw pointer to the object, so it must stay at one address until its callback is
// detached.
struct Stream {
    LONG port = -1;
    HWND pane = nullptr;
    std::mutex lock;
    std::vector<BYTE> header;
    // Null until the stream's header has arrived; data to be captured before that is dropped.
    std::unique_ptr<streamformat::StreamDemuxer> walker;
    std::vector<BYTE> es;     // captured H.264 for the peer
    std::atomic<int> mode{0}; // 0 receive only, 1 capture, 2 play
    // pictures is not a running count: it keeps the port's frame number at the start of the played
    // phase, to be subtracted at its end. frames counts captured video frames, dropped the inputs
    // the player refused.
    std::atomic<long> pictures{0}, frames{0}, dropped{0};
    std::vector<BYTE> payload;
};

// Handles one block of a stream under its lock. A header is stored for the later Reelix_OpenStream
// and starts a fresh demuxer; other data is discarded, captured or fed to the player according to
// mode.
void OnData(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, void* user) {
    auto* s = static_cast<Stream*>(user);
    std::lock_guard<std::mutex> g(s->lock);
    if (type == OMBRA_DATA_HEADER) {
        s->header.assign(buffer, buffer + size);
        s->walker = streamformat::StreamDemuxer::Create(streamformat::SYSTEM_PRIVATE, s->header.data());
        return;
    }
    // Read once, so a block is treated in one mode even if Live changes it meanwhile.
    const int mode = s->mode;
    if (mode == 1 && s->walker && s->walker->Input(buffer, size)) {
        streamformat::StreamFrame f;
        // One input may complete no frame or several, so the demuxer is drained before the next
        // block.
        while (s->walker->Next(&f)) {
            if (!streamformat::IsVideoKind(f.kind))
                continue;
            streamformat::ElementaryPayload(streamformat::SYSTEM_PRIVATE, f, &s->payload);
            s->es.insert(s->es.end(), s->payload.begin(), s->payload.end());
            ++s->frames;
        }
    } else if (mode == 2) {
        // A refused block is counted and not offered again; the total is printed as "inputs
        // refused".
        if (!Reelix_InputData(s->port, buffer, size))
            ++s->dropped;
    }
}

// Runs one live scenario: builds panes and simulated devices, measures receiving, then playing
// beside the two ffmpeg peers, takes everything down and prints the costs. panes should be a
// multiple of columns so that the grid has whole rows.
void Live(const char* name, int panes, int columns, bool sub, int seconds) {
    gui::SetDesktopSize(1920, 1080);
    HWND top = CreateWindowEx(0, "BenchPane", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1920, 1080,
                              nullptr, nullptr, nullptr, nullptr);
    const int rows = panes / columns;
    std::vector<std::unique_ptr<Stream>> streams;
    for (int i = 0; i < panes; ++i) {
        auto s = std::make_unique<Stream>();
        // With 16 panes in 4 columns, pane 5 lies in column 1, row 1: x 480, y 270, size 480x270.
        s->pane = CreateWindowEx(0, "BenchPane", "", WS_CHILD | WS_VISIBLE, (i % columns) * 1920 / columns,
                                 (i / columns) * 1080 / rows, 1920 / columns, 1080 / rows, top, nullptr,
                                 nullptr, nullptr);
        Reelix_GetPort(&s->port);
        streams.push_back(std::move(s));
    }
    // Rounded up to whole devices of 16 channels: 16 panes need 1, 64 need 4.
    const int devices = (panes + 15) / 16;
    const unsigned base = unsigned(getpid());
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    std::vector<int32_t> logins, plays;
    OMBRA_Init();
    OMBRA_SetConnectTime(5000, 1);
    for (int d = 0; d < devices; ++d) {
        devsim::SimConfig cfg;
        // The numbers come from the process id so that runs side by side seldom collide. For
        // process 1234 the third number is 5 and the last is 36 for the first device, 37 for the
        // next. With four devices the last number reaches at most 204.
        cfg.address =
            "127.13." + std::to_string(base / 250 % 250 + 1) + "." + std::to_string(base % 200 + 2 + d);
        cfg.port = 0;
        cfg.channels = 16;
        auto sim = std::make_unique<devsim::Simulator>(cfg);
        std::string error;
        if (!sim->Start(&error)) {
            std::fprintf(stderr, "player_bench: simulator: %s\n", error.c_str());
            std::exit(1);
        }
        OMBRA_DEVICE_INFO info{};
        // The port is asked of the started simulator, not taken from cfg. logins[d] and sims[d]
        // belong to the same device, which the teardown relies on.
        logins.push_back(OMBRA_Login(cfg.address.c_str(), sim->Port(), "admin", "12345", &info));
        sims.push_back(std::move(sim));
    }
    for (int i = 0; i < panes; ++i) {
        OMBRA_CLIENT_INFO ci{};
        // Channels count from 1 on each device: pane 17 is channel 2 of the second login.
        ci.channel = 1 + i % 16;
        ci.linkMode = sub ? OMBRA_LINK_SUB_STREAM : 0;
        const int32_t play = OMBRA_RealPlay_V30(logins[size_t(i / 16)], &ci, nullptr, nullptr, 1);
        OMBRA_SetRealDataCallBack(play, OnData, streams[size_t(i)].get());
        plays.push_back(play);
    }
    std::this_thread::sleep_for(3s); // connections settle; the simulators' loops are encoded

    // Baseline: received only, and the H.264 captured for the peer.
    for (auto& s : streams)
        s->mode = 1;
    Usage use0 = Usage::Now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage received = Usage::Now() - use0;
    const double baseline = received.user + received.system;
    long captured = 0;
    std::vector<std::string> files;
    for (auto& s : streams) {
        // The mode changes before the lock is taken: a callback still capturing finishes first,
        // and later ones see 0, so es no longer grows while it is written out.
        s->mode = 0;
        std::lock_guard<std::mutex> g(s->lock);
        captured += s->frames;
        files.push_back("/tmp/player_bench_" + std::to_string(getpid()) + "_" + std::to_string(files.size()) +
                        ".h264");
        FILE* f = std::fopen(files.back().c_str(), "wb");
        std::fwrite(s->es.data(), 1, s->es.size(), f);
        std::fclose(f);
        // Gives the captured bytes back before the played phase; clear alone would keep the
        // capacity.
        s->es.clear();
        s->es.shrink_to_fit();
    }

    // Played: decoded, shown in the panes and composed as a display presents the desktop.
    for (auto& s : streams) {
        // The port is opened and started before mode becomes 2, so OnData never feeds a port that
        // has no stream yet.
        std::lock_guard<std::mutex> g(s->lock);
        Reelix_OpenStream(s->port, s->header.data(), 40, 1024000);
        Reelix_Play(s->port, std::getenv("PLAYER_BENCH_NO_WINDOW") ? nullptr : s->pane);
        s->mode = 2;
    }
    std::this_thread::sleep_for(2s); // first key frames
    // Pictures shown during the two seconds of settling are thus left out of the count.
    for (auto& s : streams)
        s->pictures = Reelix_GetCurrentFrameNum(s->port);
    std::atomic<bool> composing{true};
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    // Both peers decode the captured files while the player runs, so they meet the same machine
    // load: one as fast as it can, the other paced at the streams' rate.
    const pid_t peerPid = StartPeer(files);
    const pid_t pacedPid = StartPeer(files, true);
    use0 = Usage::Now();
    const double players0 = PlayerThreadsCpu();
    // A plain double is enough: the composing thread writes it once before ending, and it is read
    // only after join.
    double composeCpu = 0;
    std::thread compose([&] {
        const double start = ThreadCpu();
        auto next = Clock::now();
        while (composing) {
            gui::ComposeDamage(frame);
            // The deadline advances from the previous deadline, not from the present time, so a
            // slow composition does not lower the average of 25 a second.
            next += 40ms;
            std::this_thread::sleep_until(next);
        }
        composeCpu = ThreadCpu() - start;
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage play = Usage::Now() - use0;
    const double played = play.user + play.system;
    const double players = PlayerThreadsCpu() - players0;
    composing = false;
    compose.join();
    long shown = 0, dropped = 0;
    for (auto& s : streams) {
        shown += long(Reelix_GetCurrentFrameNum(s->port)) - s->pictures;
        dropped += s->dropped;
    }
    // The order matters: callbacks are detached before the ports they feed are freed, and the
    // clients log out before their simulators stop.
    for (size_t i = 0; i < plays.size(); ++i) {
        OMBRA_SetRealDataCallBack(plays[i], nullptr, nullptr);
        OMBRA_StopRealPlay(plays[i]);
    }
    for (auto& s : streams)
        Reelix_FreePort(s->port);
    for (size_t d = 0; d < sims.size(); ++d) {
        OMBRA_Logout(logins[d]);
        sims[d]->Stop();
    }
    cairo_surface_destroy(frame);
    DestroyWindow(top);

    const double peer = WaitPeer(peerPid);
    const double paced = WaitPeer(pacedPid);
    for (const auto& f : files)
        std::remove(f.c_str());
    // Per picture, so that a different count of pictures in the two phases does not count.
    const double ours = (played - baseline) / double(std::max(shown, 1L));
    // The peer is divided by the pictures captured in the first phase, as those are what it
    // decodes: 16 CPU s for 8000 pictures give 2 ms each. The minimum of 1 avoids a division by
    // zero.
    const double theirs = peer / double(std::max(captured, 1L));
    std::printf("%s: %d panes %s, %d s each phase\n", name, panes, sub ? "352x288 sub streams" : "704x576",
                seconds);
    std::printf("  baseline (receive only)       %.2f CPU s\n", baseline);
    std::printf("  decode+show+compose           %.2f CPU s over baseline, %ld pictures (%.1f fps per pane), "
                "%ld inputs refused\n",
                played - baseline, shown, double(shown) / seconds / panes, dropped);
    std::printf("  of which user / system        %.2f / %.2f CPU s, %.2f context switches per picture\n",
                play.user - received.user, play.system - received.system,
                double(play.switches - received.switches) / double(std::max(shown, 1L)));
    // Cores are CPU seconds over elapsed seconds: 10 CPU s in a 20 s phase are 0.5 cores.
    std::printf("  player  per picture           %.3f ms CPU  (%.2f cores)\n", ours * 1000,
                (played - baseline) / seconds);
    std::printf("  ffmpeg -f null per picture    %.3f ms CPU  (%ld pictures, %.2f CPU s)\n", theirs * 1000,
                captured, peer);
    std::printf("  ratio player / ffmpeg         %.2f\n", ours / theirs);
    // The same from the threads' own clocks: the player's threads and the composing thread.
    const double threads = (players + composeCpu) / double(std::max(shown, 1L));
    // This ratio needs no baseline, so it serves as a cross-check on the subtraction above.
    std::printf("  by thread: players %.2f + compose %.2f CPU s, %.3f ms per picture, ratio %.2f\n", players,
                composeCpu, threads * 1000, threads / theirs);
    std::printf(
        "  ffmpeg -re (paced) per picture %.3f ms CPU (%.2f CPU s); ratio player / paced ffmpeg %.2f\n",
        paced / double(std::max(captured, 1L)) * 1000, paced,
        ours / (paced / double(std::max(captured, 1L))));
}

std::mutex g_seekLock;
std::condition_variable g_seekCv;
// Guarded by g_seekLock; -1 means that no picture has been reported since the last seek began.
long g_seekShown = -1;

// Reports a picture to the waiting Seek. Any frame number ends the wait; it is not compared with
// the position sought.
void CALLBACK OnSeekPicture(LONG port, char*, LONG, REELIX_FRAME_INFO* info, void*, LONG) {
    std::lock_guard<std::mutex> g(g_seekLock);
    g_seekShown = long(info->dwFrameNum);
    g_seekCv.notify_all();
}

// Writes a temporary file, opens it on a paused port and times count random seeks one after
// another. count must be at least 1, since the median is read from the list without a check.
void Seek(int count) {
    const streamgen::EncodedClip clip = EncodeBenchClip("player_bench", 250, 25, 1500000);
    streamgen::StreamOptions so;
    so.framing = 1;
    streamgen::StreamWriter writer(clip, so);
    std::vector<BYTE> data;
    writer.AppendHeader(data);
    for (int i = 0; i < 12; ++i) // two minutes
        writer.AppendLoop(data);
    const std::string path = "/tmp/player_bench_seek_" + std::to_string(getpid()) + ".mp4";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);

    gui::SetDesktopSize(1920, 1080);
    HWND pane = CreateWindowEx(0, "BenchPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 960, 540, nullptr, nullptr,
                               nullptr, nullptr);
    LONG port = -1;
    Reelix_GetPort(&port);
    Reelix_SetDecCallBackEx(port, OnSeekPicture, nullptr, 0);
    Reelix_OpenFile(port, path.c_str());
    Reelix_Play(port, pane);
    // Paused, so that pictures reach the callback because of a seek and not because playback runs
    // on.
    Reelix_Pause(port, 1);
    const DWORD frames = Reelix_GetFileTotalFrames(port);
    // The fixed seed repeats the same sequence of positions in each run, which keeps results
    // comparable.
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        const float position = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        {
            // Reset before the seek, or the previous picture would end the wait at once. The inner
            // block releases the lock before Reelix_SetPlayPos, because the callback needs it.
            std::lock_guard<std::mutex> g(g_seekLock);
            g_seekShown = -1;
        }
        const auto start = Clock::now();
        Reelix_SetPlayPos(port, position);
        std::unique_lock<std::mutex> lk(g_seekLock);
        // The condition is tested before sleeping, so a picture reported before this point is not
        // missed. After 5 s the wait gives up, and the seek enters the list at about 5000 ms.
        g_seekCv.wait_for(lk, 5s, [] { return g_seekShown >= 0; });
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Reelix_FreePort(port);
    DestroyWindow(pane);
    std::remove(path.c_str());
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    // For 200 seeks the sorted list is read at index 100 for the median, 198 for p99 and 199 for
    // the maximum.
    const double p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    std::printf("seek: %d seeks to random positions of a %u-picture 704x576 file (key frame every 25)\n",
                count, frames);
    std::printf("  seek-to-picture latency       median %.1f ms, p99 %.1f ms, max %.1f ms\n", median, p99,
                latencies.back());
    std::printf("  ratio median / 50 ms target   %.2f\n", median / 50.0);
}

} // namespace

int main(int argc, char** argv) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BenchPane";
    // Must come before Live and Seek, which both create windows of this class.
    RegisterClass(&wc);
    const char* env = std::getenv("PLAYER_BENCH_SECONDS");
    // At least 2 seconds; text that is not a number gives 0 and so also becomes 2.
    const int seconds = env != nullptr ? std::max(2, std::atoi(env)) : 20;
    std::vector<std::string> what(argv + 1, argv + argc);
    if (what.empty())
        what = {"live16", "live64", "seek"};
    // Scenarios run in the order given, and a repeated name runs again; an unknown name is passed
    // over without a message.
    for (const auto& w : what) {
        if (w == "live16")
            Live("live16", 16, 4, false, seconds);
        else if (w == "live64")
            Live("live64", 64, 8, true, seconds);
        else if (w == "seek")
            Seek(200);
    }
    return 0;
}
