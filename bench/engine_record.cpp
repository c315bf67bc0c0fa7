// The recorder's per-packet path: a camera's main-stream packet through the record callback into
// the pre-record ring (idle) or into the store (recording, a store that only counts).
// SimulatedCameras: 64 cameras of the device simulator's 1600x1200 H.264 stream (about 4 Mbit/s),
// paced in real time, through the stream analyser and the recorders into the record store on a
// sparse folder, for 60 s (ENGINE_BENCH_SECONDS). Counters: the engine's CPU per camera (the
// process less the threads that make the simulated pictures), the store's write throughput, and
// the pictures that came late.
#include "tools/devsim/frame_source.h"
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "camera_feed.h"
#include "process_cpu.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_drives.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CountingStore : public IStoreManager {
public:
    size_t bytes = 0;
    int Initialize(const void*) override { return 1; }
    int Release() override { return 1; }
    int OpenWriteSession(WORD, const BYTE*, DWORD) override { return 1; }
    int WriteMediaData(WORD, const BYTE*, DWORD length, int, BYTE) override {
        bytes += length;
        return 1;
    }
    int WriteMetaData(WORD, const BYTE*, DWORD, DWORD, DWORD) override { return 1; }
    int FlushData(WORD) override { return 1; }
    int CloseWriteSession(WORD) override { return 1; }
    DWORD OpenReadSession(WORD, BYTE, LONGLONG, LONGLONG) override { return 0; }
    int GetSegmentList(DWORD, StoreSegment**, LONGLONG*, LONGLONG*) override { return 0; }
    int ReadVideoData(DWORD, DWORD, int, DWORD, BYTE*, DWORD) override { return 0; }
    int SeekVideoByTime(DWORD, LONGLONG, StoreSegment**, DWORD*) override { return 0; }
    int CloseReadSession(DWORD) override { return 0; }
};

CountingStore g_store;

void RecordPath(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    const DWORD packetSize = static_cast<DWORD>(state.range(1));
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    StoreLibrary lib;
    lib.NewDiskClass = [](IStoreManager** m) {
        *m = &g_store;
        return 1;
    };
    lib.DelDiskClass = [](IStoreManager** m) {
        *m = nullptr;
        return 1;
    };
    pf.Store().SetLibrary(lib);
    pf.SetHeaderSource([](LONG, LONG, BYTE* b, LONG* l) {
        std::memset(b, 1, 40);
        *l = 40;
        return 0;
    });
    BYTE params[52]{1};
    pf.OpenStore(params);
    pf.Start(INFINITE);
    theApp.m_Dev[0].IsUsed = 1;
    const LONG node = pf.CompoundAlarm(0, 0);
    theApp.m_Dev[0].Camera.RecordNode = node;
    if (recording)
        pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
    pf.WaitOpens(60000); // the session opens on a thread of its own
    std::vector<BYTE> packet(packetSize, 0x11);
    DWORD time = 0;
    for (auto _ : state) {
        CPulseFilter::OnStreamData(0, 0, 0, packet.data(), packetSize, 2, time++ / 25, 0, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * packetSize);
    pf.Stop();
    theApp.ResetConfig();
}
BENCHMARK(RecordPath)->Args({0, 20000})->Args({1, 20000})->Args({0, 1400})->Args({1, 1400});

constexpr int kCameras = 64;
constexpr int kFps = 25;

void SimulatedCameras(benchmark::State& state) {
    const char* env = std::getenv("ENGINE_BENCH_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 60;
    win32::testing::TempProgramFolder home;
    const std::string error = StartRecording(home, kCameras, 1600, 1200, kFps);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    for (auto _ : state) {
        const CameraFeed feed = FeedCameras(kCameras, 1600, 1200, kFps, seconds, g_feedHeader);
        for (LONG cam = 0; cam < kCameras; ++cam)
            pf.Store().FlushData(WORD(cam));
        const double elapsed = feed.elapsed;
        const double cpu = feed.engineCpu;
        state.SetIterationTime(elapsed);
        // Rates over the seconds of video; lag_s: how long the run took beyond them.
        state.counters["store_MB/s"] = double(feed.bytes) / seconds / 1e6;
        state.counters["Mbit/s_per_cam"] = double(feed.bytes) * 8 / seconds / 1e6 / kCameras;
        state.counters["lag_s"] = elapsed - seconds;
        state.counters["engine_cpu_ms_per_cam_s"] = cpu * 1000.0 / kCameras / seconds;
        state.counters["engine_cpu_%_per_cam"] = cpu * 100.0 / kCameras / elapsed;
        state.counters["late_pictures"] = double(feed.late);
    }
    pf.Stop();
    pf.SetHeaderSource(nullptr);
    theApp.ResetConfig();
}
BENCHMARK(SimulatedCameras)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
