// The recorder's per-packet path: a camera's main-stream packet through the record callback into
// the pre-record ring (idle) or into the store (recording, a store that only counts).
#include "engine/app_object.h"

#include <benchmark/benchmark.h>

#include <cstring>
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
    if (recording) pf.TriggerRecord(node, TRUE, RecordManual, 0, -1, nullptr, 0);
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

}  // namespace

BENCHMARK_MAIN();
