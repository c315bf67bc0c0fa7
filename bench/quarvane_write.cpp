// 64 cameras at 4 Mbit/s: their streams written in real time for 60 seconds through the record
// store's write sessions (one thread per camera, 25 pieces a second, a key frame each second) into a
// prepared folder, against a plain sequential writer of the same byte count on the same disk (one
// file, 4 MB writes, fdatasync at the end). Reports both throughputs and their ratio (the store's is
// the cameras' real-time rate as long as it keeps up: `lag_s` is how far the last camera finished
// behind the 60 s), the refused writes and the CPU time per camera.
//
// The folders go to TAVO_BENCH_DIR, else the temporary folder. Record files are sparse unless
// TAVO_BENCH_ALLOC=reserved.
#include "quarvane/quarvane.h"
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include "process_cpu.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCameras = 64;
constexpr int kSeconds = 60;
constexpr int kFps = 25;
constexpr size_t kPerSecond = 4000000 / 8;                  // bytes of one camera per second
constexpr size_t kFrame = kPerSecond / kFps;                // 20,000 bytes
constexpr size_t kTotal = kPerSecond * kSeconds * kCameras; // 1.92 GB

struct Setup {
    Setup() {
        if (const char* dir = std::getenv("TAVO_BENCH_DIR")) {
            setenv("TMPDIR", dir, 1);
        }
        home = std::make_unique<win32::testing::TempProgramFolder>();
        const char* alloc = std::getenv("TAVO_BENCH_ALLOC");
        folder = home->MapFolder('E', std::string("capacity=17500 alloc=") + (alloc ? alloc : "sparse"));
        if (FormatDisk('E', 0) != 1) {
            std::fprintf(stderr, "FormatDisk failed\n");
            std::exit(1);
        }
        while (GetFormatProgress('E') != 100) {
            Sleep(50);
        }
        frame.resize(kFrame);
        for (size_t i = 0; i < kFrame; ++i) {
            frame[i] = BYTE(i * 7);
        }
    }
    std::unique_ptr<win32::testing::TempProgramFolder> home;
    std::string folder;
    std::vector<BYTE> frame;
};

// Removed at exit with its folder.
std::unique_ptr<Setup> g_setup;
Setup& Shared() {
    if (!g_setup) {
        g_setup = std::make_unique<Setup>();
    }
    return *g_setup;
}

double g_storeRate = 0, g_plainRate = 0;

void BM_StoreWrite(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        IVykStore* store = nullptr;
        NewDiskClass(&store);
        SERVICE_PARAM p{};
        p.diskNum = 1;
        p.diskLetters[0] = 'E';
        p.maxRecordTasks = kCameras;
        p.maxPlaybackTasks = 4;
        if (store->Initialize(&p) != 1) {
            state.SkipWithError("Initialize failed");
            return;
        }
        std::vector<BYTE> header(STOR_STREAM_HEADER_LEN, 1);
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            store->OpenWriteSession(cid, header.data(), STOR_STREAM_HEADER_LEN);
        }
        std::atomic<int> refused{0};
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> cameras;
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            cameras.emplace_back([&, cid] {
                for (int f = 0; f < kSeconds * kFps; ++f) {
                    std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * f / kFps));
                    if (store->WriteMediaData(cid, s.frame.data(), DWORD(kFrame), f % kFps == 0 ? 1 : 2, 1) !=
                        1) {
                        refused++;
                    }
                }
            });
        }
        for (auto& t : cameras) {
            t.join();
        }
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            store->CloseWriteSession(cid);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = ProcessCpuSeconds() - cpu0;
        store->Release();
        DelDiskClass(&store);
        state.SetIterationTime(seconds);
        g_storeRate = double(kTotal) / seconds;
        state.counters["MB/s"] = g_storeRate / 1e6;
        state.counters["lag_s"] = seconds - kSeconds;
        state.counters["refused"] = refused.load();
        // CPU per camera per second of video, in milliseconds.
        state.counters["cpu_ms_per_cam_s"] = cpu * 1000.0 / kCameras / kSeconds;
    }
}

void BM_PlainWrite(benchmark::State& state) {
    Setup& s = Shared();
    std::vector<char> chunk(4 << 20, 0x5A);
    for (auto _ : state) {
        const std::string path = s.folder + "/plain.bin";
        const auto t0 = std::chrono::steady_clock::now();
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        size_t left = kTotal;
        while (left > 0) {
            const size_t n = std::min(left, chunk.size());
            if (write(fd, chunk.data(), n) != ssize_t(n)) {
                state.SkipWithError("write failed");
                break;
            }
            left -= n;
        }
        fdatasync(fd);
        close(fd);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        unlink(path.c_str());
        state.SetIterationTime(seconds);
        g_plainRate = double(kTotal) / seconds;
        state.counters["MB/s"] = g_plainRate / 1e6;
        if (g_storeRate > 0) {
            state.counters["store/plain"] = g_storeRate / g_plainRate;
        }
    }
}

BENCHMARK(BM_StoreWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlainWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}
