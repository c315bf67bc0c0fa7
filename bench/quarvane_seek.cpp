// Time from GetSegmentList and a seek to the first key-frame bytes of a random minute of a 24-hour
// recording of one camera (one key frame and 24 other pieces per second, a segment per hour).
// Reports the median and the 99th percentile.
#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a day of recording once, then times random seeks into it. The Recording constructor
// formats a mapped drive, opens the store on it and writes 24 hours under a fixed clock.
// BM_SeekRandomMinute then opens a read session for each sample, and its clock runs from that call
// until the key frame has been read. Every piece is filled with one byte value, so the benchmark
// can tell a key frame by its first byte.
constexpr time_t kDay0 = 1700000000;
constexpr int kHours = 24;
constexpr DWORD kKeyLen = 4000, kOtherLen = 400;

struct Recording {
    Recording() {
        if (const char* dir = std::getenv("TAVO_BENCH_DIR")) {
            setenv("TMPDIR", dir, 1);
        }
        home = std::make_unique<win32::testing::TempProgramFolder>();
        home->MapFolder('E', "capacity=4000 alloc=sparse");
        FormatDisk('E', 0);
        // The store is created and initialized only once the format reports 100.
        while (GetFormatProgress('E') != 100) {
            Sleep(50);
        }
        NewDiskClass(&store);
        SERVICE_PARAM p{};
        p.diskNum = 1;
        p.diskLetters[0] = 'E';
        p.maxRecordTasks = 4;
        p.maxPlaybackTasks = 4;
        store->Initialize(&p);
        std::vector<BYTE> header(STOR_STREAM_HEADER_LEN, 1), key(kKeyLen, 2), other(kOtherLen, 3);
        store->OpenWriteSession(1, header.data(), STOR_STREAM_HEADER_LEN);
        for (time_t t = kDay0; t < kDay0 + kHours * 3600; ++t) {
            // The wall clock is set to each recorded second in turn, so a day is written without
            // waiting a day.
            win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(t)));
            // Hours count from kDay0, not from the clock's full hour: 23 switches give 24 segments
            // of 3600 seconds.
            if ((t - kDay0) % 3600 == 0 && t != kDay0) {
                store->SwitchSegment(1);
            }
            store->WriteMediaData(1, key.data(), kKeyLen, 1, 1);
            for (int i = 0; i < 24; ++i) {
                store->WriteMediaData(1, other.data(), kOtherLen, 2, 1);
            }
        }
        store->CloseWriteSession(1);
        win32::testing::ResetClocks();
    }
    // This body runs before the members are destroyed, so the folder in home still exists while
    // the store shuts down.
    ~Recording() {
        store->Release();
        DelDiskClass(&store);
    }
    std::unique_ptr<win32::testing::TempProgramFolder> home;
    IVykStore* store = nullptr;
};

void BM_SeekRandomMinute(benchmark::State& state) {
    Recording rec; // written before the timed loop, removed after it
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> minute(0, kHours * 60 - 1);
    std::vector<BYTE> buf(kKeyLen);
    std::vector<double> samples;
    for (auto _ : state) {
        // Minute 61 gives kDay0 + 3660, which is 60 seconds into the second segment.
        const INT64 start = kDay0 + INT64(minute(rng)) * 60;
        const auto t0 = std::chrono::steady_clock::now();
        HREADSESSION h = rec.store->OpenReadSession(1, 0xFF, start, start + 60);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        SEGMENT_READ_INFO* seg = nullptr;
        DWORD offset = 0;
        int got = 0;
        if (rec.store->GetSegmentList(h, &list, &a, &b) > 0 &&
            rec.store->SeekVideoByTime(h, start, &seg, &offset)) {
            got = rec.store->ReadVideoData(h, seg, 1, offset, buf.data(), kKeyLen);
            // A result of -3 gets one repeat of the same read, and the repeat counts in the
            // measured time.
            if (got == -3) {
                got = rec.store->ReadVideoData(h, seg, 1, offset, buf.data(), kKeyLen);
            }
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        rec.store->CloseReadSession(h);
        // Key frames are filled with 2, other pieces with 3.
        if (got != int(kKeyLen) || buf[0] != 2) {
            state.SkipWithError("key frame not found");
            return;
        }
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// The fixed count makes the library call the function once, so the day is written once.
BENCHMARK(BM_SeekRandomMinute)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
