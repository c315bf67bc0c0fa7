// The recorder's per-packet path: a camera's main-stream packet through the record callback into
// the pre-record ring (idle) or into the store (recording, a store that only counts).
// SimulatedCameras: 64 cameras of the device simulator's 1600x1200 H.264 stream (about 4 Mbit/s),
// paced in real time, through the stream analyser and the recorders into the record store on a
// sparse folder, for 60 s (ENGINE_BENCH_SECONDS). Counters: the engine's CPU per camera (the
// process less the threads that make the simulated pictures), the store's write throughput, and
// the pictures that came late.
#include "devsim/frame_source.h"
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "process_cpu.h"
#include "quarvane/quarvane.h"
#include "win32/test_drives.h"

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
BYTE g_header[40];

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void SimulatedCameras(benchmark::State& state) {
    const char* env = std::getenv("ENGINE_BENCH_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 60;
    win32::testing::TempProgramFolder home;
    home.MapFolder('E', "capacity=40000 alloc=sparse");
    if (FormatDisk('E', 0) != 1) {
        state.SkipWithError("FormatDisk failed");
        return;
    }
    while (GetFormatProgress('E') != 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string error;
    if (!devsim::PrepareVideo(1600, 1200, kFps, kFps, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    theApp.ResetConfig();
    pf.Store().SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.diskLetters[0] = 'E';
    params.maxRecordTasks = kCameras;
    params.maxPlaybackTasks = 4;
    if (pf.OpenStore(&params) != 1) {
        state.SkipWithError("the store did not open");
        return;
    }
    pf.Start(INFINITE);
    {
        const auto header = devsim::MakeVideoSource(1600, 1200, kFps, kFps)->Header();
        std::memcpy(g_header, header.data(), sizeof g_header);
    }
    pf.SetHeaderSource([](LONG, LONG, BYTE* b, LONG* l) {
        std::memcpy(b, g_header, 40);
        *l = 40;
        return 0;
    });
    for (LONG cam = 0; cam < kCameras; ++cam) {
        theApp.m_Dev[cam].IsUsed = 1;
        theApp.m_Dev[cam].Camera.RecordNode = pf.CompoundAlarm(cam, 0);
        pf.TriggerRecord(theApp.m_Dev[cam].Camera.RecordNode, TRUE, RecordManual, 0, -1, nullptr, 0);
    }
    for (auto _ : state) {
        std::atomic<ULONGLONG> bytes{0};
        std::atomic<long> late{0};
        std::atomic<long long> makeNs{0};
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> cameras;
        for (LONG cam = 0; cam < kCameras; ++cam) {
            cameras.emplace_back([&, cam] {
                // One camera as the engine's stream callback sees it: the header, then the device's
                // framed pictures into the analyser, whose packets go to the record callback.
                auto source = devsim::MakeVideoSource(1600, 1200, kFps, kFps);
                StreamAnalyserApi api;
                VYKANA_HANDLE analyser = api.CreateStreamEx(0x180000, g_header);
                api.InputData(analyser, g_header, 40);
                std::vector<BYTE> frame;
                double making = 0;
                for (int f = 0; f < seconds * kFps; ++f) {
                    const auto due = t0 + std::chrono::microseconds(1000000LL * f / kFps);
                    if (std::chrono::steady_clock::now() > due + std::chrono::milliseconds(200))
                        late++;
                    std::this_thread::sleep_until(due);
                    const double m0 = ThreadCpuSeconds();
                    frame.clear();
                    devsim::FrameRequest request;
                    request.frameNumber = DWORD(f);
                    request.timestamp64 = DWORD(f * 64 / kFps);
                    request.wallClock = std::time(nullptr);
                    source->NextFrame(request, frame);
                    making += ThreadCpuSeconds() - m0;
                    const DWORD now = DWORD(std::time(nullptr));
                    if (!api.InputData(analyser, frame.data(), DWORD(frame.size())))
                        continue;
                    VYKANA_PACKET_INFO packet{};
                    while (api.GetOnePacketEx(analyser, &packet) == 0) {
                        CPulseFilter::OnStreamData(cam, 0, 0, packet.pPacketBuffer, packet.dwPacketSize,
                                                   packet.nPacketType, now, 0, 0);
                        bytes += packet.dwPacketSize;
                    }
                }
                api.Destroy(analyser);
                makeNs += static_cast<long long>(making * 1e9);
            });
        }
        for (auto& t : cameras)
            t.join();
        for (LONG cam = 0; cam < kCameras; ++cam)
            pf.Store().FlushData(WORD(cam));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = ProcessCpuSeconds() - cpu0 - double(makeNs.load()) / 1e9;
        state.SetIterationTime(elapsed);
        // Rates over the seconds of video; lag_s: how long the run took beyond them.
        state.counters["store_MB/s"] = double(bytes.load()) / seconds / 1e6;
        state.counters["Mbit/s_per_cam"] = double(bytes.load()) * 8 / seconds / 1e6 / kCameras;
        state.counters["lag_s"] = elapsed - seconds;
        state.counters["engine_cpu_ms_per_cam_s"] = cpu * 1000.0 / kCameras / seconds;
        state.counters["engine_cpu_%_per_cam"] = cpu * 100.0 / kCameras / elapsed;
        state.counters["late_pictures"] = double(late.load());
    }
    pf.Stop();
    pf.SetHeaderSource(nullptr);
    theApp.ResetConfig();
}
BENCHMARK(SimulatedCameras)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
