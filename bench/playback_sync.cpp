// Synchronous playback of 16 recorded cameras, side by side with FFmpeg in the same run.
//   cpu:    16 windows of 704x576 H.264 at 25 fps played in step at x1 by the playback manager from a
//           record store (reading, feeding, decoding; no window shows the pictures), against one
//           `ffmpeg -f null` process decoding the same 16 streams' H.264 with a single-threaded decoder
//           per stream, started at the same moment.
//   seek:   seek-to-picture latency of the manager: from CPlaybackMag::Seek until every one of the 16
//           windows shows its first picture of the new position (the store's key frame at or before the
//           time sought); median and p99 over random seeks.
//   spread: the synchronisation spread after a seek (the peer no longer running): every 50 ms, the
//           largest difference in pictures between the windows' pictures on screen (all start at the
//           same key frame), in frames of 40 ms.
// usage: playback_sync; PLAYBACK_BENCH_SECONDS (default 20), PLAYBACK_BENCH_SEEKS (default 40).
#include "tests/support/store_fixture.h"
#include "ffmpeg_peer.h"
#include "playback/core/playback_mag.h"
#include "sdk/reelctl/reelctl.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double CpuSeconds() {
    struct rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main() {
    const int seconds =
        std::getenv("PLAYBACK_BENCH_SECONDS") ? std::atoi(std::getenv("PLAYBACK_BENCH_SECONDS")) : 20;
    const int seeks =
        std::getenv("PLAYBACK_BENCH_SEEKS") ? std::atoi(std::getenv("PLAYBACK_BENCH_SEEKS")) : 40;
    store_fixture::Options options;
    options.cameras = 16;
    options.offset = 0;
    options.seconds = seconds + 20;
    options.width = 704;
    options.height = 576;
    options.bitRate = 1000000;
    options.midnight = false;
    std::fprintf(stderr, "playback_sync: recording 16 cameras of %d s...\n", options.seconds);
    store_fixture::Store store(options);
    if (!store.ready) {
        std::fprintf(stderr, "playback_sync: the store could not be filled\n");
        return 1;
    }
    const time_t t0 = store_fixture::T0();

    // The peer's input: the H.264 of `seconds` seconds of each camera, one file per camera.
    std::vector<std::string> files;
    for (int c = 0; c < 16; ++c) {
        std::vector<BYTE> es;
        for (int f = 0; f < seconds * store_fixture::kFps; ++f) {
            const auto& frame = store.clip.frames[size_t(f) % store.clip.frames.size()];
            es.insert(es.end(), frame.data.begin(), frame.data.end());
        }
        files.push_back("/tmp/playback_sync-" + std::to_string(getpid()) + "-" + std::to_string(c) + ".h264");
        FILE* out = std::fopen(files.back().c_str(), "wb");
        std::fwrite(es.data(), 1, es.size(), out);
        std::fclose(out);
    }

    CPlaybackMag mag;
    mag.SetReader(store.reader.get());
    mag.SetSources(&store.sources);
    mag.Start();
    NullPlaySurface surfaces[16];
    for (int w = 0; w < 16; ++w) {
        mag.Open(w, w + 1, &surfaces[w], nullptr, w);
        mag.SearchFiles(w, t0 - 60, t0 + options.seconds + 60, 15);
        mag.Operation(w)->Start();
    }
    auto ports = [&] {
        std::vector<LONG> p;
        for (int w = 0; w < 16; ++w)
            p.push_back(mag.Operation(w)->Mode()->Port());
        return p;
    }();

    // CPU at x1, with the peer decoding at the same time.
    const double before = CpuSeconds();
    const pid_t peer = StartPeer(files);
    const pid_t pacedPeer = StartPeer(files, true);
    mag.Seek(t0 + 1);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double ours = CpuSeconds() - before;
    const double theirs = WaitPeer(peer);
    const double paced = WaitPeer(pacedPeer);
    time_t common = 0;
    mag.GetCommonTime(&common);
    std::printf(
        "cpu:    16 windows 704x576 x1 for %d s: playback %.2f s CPU, ffmpeg -f null %.2f s CPU, ratio %.2f "
        "(common time advanced %lld s)\n",
        seconds, ours, theirs, theirs > 0 ? ours / theirs : 0.0, static_cast<long long>(common - t0 - 1));
    std::printf(
        "        ffmpeg -re (paced at the streams' rate) %.2f s CPU, ratio playback / paced ffmpeg %.2f\n",
        paced, paced > 0 ? ours / paced : 0.0);

    // Spread at x1 after a seek, on a machine without the peer: every window starts at the same key
    // frame, so the difference of the pictures' numbers is the spread in frames.
    mag.Seek(t0 + 2);
    std::this_thread::sleep_for(500ms);
    std::vector<double> spreads;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(std::min(seconds, 15))) {
        std::this_thread::sleep_for(50ms);
        DWORD lo = ~0u, hi = 0;
        for (LONG port : ports) {
            const DWORD n = Reelix_GetCurrentFrameNum(port);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
        spreads.push_back(double(hi - lo));
        if (std::getenv("PLAYBACK_BENCH_TRACE")) {
            for (LONG port : ports)
                std::fprintf(stderr, " %u", unsigned(Reelix_GetCurrentFrameNum(port)));
            std::fprintf(stderr, "\n");
        }
    }
    std::printf(
        "spread: pictures between windows, median %.0f, p99 %.0f, max %.0f (frames of 40 ms; %zu samples)\n",
        Percentile(spreads, 0.5), Percentile(spreads, 0.99), Percentile(spreads, 1.0), spreads.size());

    // Seek-to-picture latency.
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < seeks; ++i) {
        const time_t target = t0 + 1 + time_t(random() % unsigned(options.seconds - 5));
        const auto from = Clock::now();
        mag.Seek(target);
        // The first picture of the new position: the store's key frame at or before the time, up to
        // one key-frame interval (1 s) earlier.
        bool all = false;
        while (!all && Clock::now() - from < 5s) {
            all = true;
            for (int w = 0; w < 16 && all; ++w) {
                time_t t = 0;
                all = mag.Operation(w)->GetCurTime(&t) && t >= target - 1 && t <= target;
            }
            if (!all)
                std::this_thread::sleep_for(1ms);
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
        std::this_thread::sleep_for(300ms);
    }
    std::printf("seek:   all 16 windows showing the new position: median %.1f ms, p99 %.1f ms (%d seeks)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), seeks);
    mag.Stop();
    for (const auto& f : files)
        std::remove(f.c_str());
    return 0;
}
