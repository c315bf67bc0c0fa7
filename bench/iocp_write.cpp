// 16 camera streams of 4 Mbit/s written as 512 KB unbuffered, sector-aligned overlapped writes
// through a completion port into pre-allocated files, against a plain sequential write() of the
// same bytes into one file. Both end with the data on disk (fdatasync / write-through).
//
// The files go to TAVO_BENCH_DIR, else the temporary folder: point it at the disk to measure.
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include "process_cpu.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures how fast two ways of writing the same 256 MB reach the disk, and how much CPU each
// costs. Both benchmarks take their folder and write buffer setup from one lazily built object,
// and each adds its bytes, wall time and CPU time to its own global total. After the library has
// run them, main turns those totals into rates, a ratio and the headroom over what the cameras
// need.
constexpr int kStreams = 16;
constexpr DWORD kChunk = 512 * 1024;
constexpr int kChunksPerStream = 32; // 16 MB per stream, 256 MB per run
constexpr ULONGLONG kFileSize = ULONGLONG(kChunk) * kChunksPerStream;
constexpr ULONGLONG kTotal = kFileSize * kStreams;
// With two writes per stream, one can still be pending while the other's completion is handled.
// That makes 16 x 2 = 32 slots, each with its own 512 KB of buffer.
constexpr int kInFlightPerStream = 2;
constexpr double kStreamRate = 4e6 / 8; // bytes per second of one stream

// Bytes, seconds and process CPU seconds over all runs of each benchmark.
struct Total {
    double bytes = 0;
    double seconds = 0;
    double cpu = 0;
    // CPU seconds per 10^9 bytes, and 0 when nothing was written, so a benchmark that did not run
    // causes no division by zero.
    double CpuPerGb() const { return bytes > 0 ? cpu / (bytes / 1e9) : 0; }
    double Rate() const { return seconds > 0 ? bytes / seconds : 0; }
};
Total g_iocp;
Total g_plain;

// Built on the first call of Shared() and kept until the process exits, so both benchmarks use the
// same folder and buffer.
struct Setup {
    Setup() {
        if (const char* dir = std::getenv("TAVO_BENCH_DIR")) {
            // Has to come before the temporary folder is created below, or the chosen directory
            // could not affect where it goes.
            setenv("TMPDIR", dir, 1);
        }
        home = std::make_unique<win32::testing::TempProgramFolder>();
        folder = home->MapFolder('E', "alloc=reserved");
        // Unbuffered writes need sector-aligned memory. The chunk size is a multiple of 4096, so
        // every slot's part of the buffer is aligned as well.
        buffer = static_cast<BYTE*>(aligned_alloc(4096, size_t(kChunk) * kStreams * kInFlightPerStream));
        // Filling the buffer also touches its pages here, outside the timed part.
        std::memset(buffer, 0x5A, size_t(kChunk) * kStreams * kInFlightPerStream);
    }
    ~Setup() { free(buffer); }
    std::unique_ptr<win32::testing::TempProgramFolder> home;
    std::string folder;
    BYTE* buffer;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// Pre-allocates the record files the way the record store prepares a disk.
void PrepareFiles() {
    for (int s = 0; s < kStreams; ++s) {
        const std::string name = "E:\\Rec" + std::to_string(s) + ".mp4";
        HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = LONGLONG(kFileSize);
        // SetEndOfFile cuts or extends the file at the current pointer, so the pointer must first
        // be moved to the full size.
        SetFilePointerEx(h, size, nullptr, FILE_BEGIN);
        if (!SetEndOfFile(h)) {
            std::fprintf(stderr, "SetEndOfFile failed: %u\n", GetLastError());
        }
        // Moves the valid data length to the end of the file. Otherwise writes past it could make
        // the file system zero-fill the gap and complete synchronously.
        if (!SetFileValidData(h, size.QuadPart)) {
            std::fprintf(stderr, "SetFileValidData failed: %u\n", GetLastError());
        }
        CloseHandle(h);
    }
}

void BM_IocpUnbuffered16Streams(benchmark::State& state) {
    Setup& setup = Shared();
    PrepareFiles();
    for (auto _ : state) {
        state.PauseTiming();
        HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
        HANDLE files[kStreams];
        for (int s = 0; s < kStreams; ++s) {
            const std::string name = "E:\\Rec" + std::to_string(s) + ".mp4";
            files[s] = CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr);
            CreateIoCompletionPort(files[s], port, ULONG_PTR(s), 0);
        }
        // The pending writes point into this vector, so it must not be resized while any is in
        // flight.
        std::vector<OVERLAPPED> slots(kStreams * kInFlightPerStream);
        int next[kStreams] = {};
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();

        // Every slot starts one write; each completion issues the stream's next chunk.
        auto issue = [&](size_t slot) {
            // Neighbouring slots share a stream: slots 4 and 5 both belong to stream 2.
            const int s = int(slot / kInFlightPerStream);
            if (next[s] == kChunksPerStream) {
                return false;
            }
            OVERLAPPED& ov = slots[slot];
            ov = OVERLAPPED{};
            // The last chunk starts at 31 x 524288 = 16252928, which fits the low 32 bits, so
            // OffsetHigh can stay zero.
            ov.Offset = DWORD(ULONGLONG(next[s]) * kChunk);
            ++next[s];
            // A write that succeeds at once still queues a completion to the port, so it counts as
            // in flight just like a pending one.
            if (!WriteFile(files[s], setup.buffer + slot * kChunk, kChunk, nullptr, &ov) &&
                GetLastError() != ERROR_IO_PENDING) {
                state.SkipWithError("WriteFile failed");
                return false;
            }
            return true;
        };
        size_t inFlight = 0;
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            inFlight += issue(slot) ? 1 : 0;
        }
        ULONGLONG written = 0;
        // A slot whose stream has no chunks left is not reissued, so the count falls to zero after
        // 16 x 32 = 512 completions.
        while (inFlight > 0) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            LPOVERLAPPED ov = nullptr;
            if (!GetQueuedCompletionStatus(port, &bytes, &key, &ov, INFINITE) || bytes != kChunk) {
                state.SkipWithError("write failed or short");
                return;
            }
            written += bytes;
            --inFlight;
            // The OVERLAPPED's position in the vector gives the slot, and with it the stream and
            // the buffer part that is free again.
            inFlight += issue(size_t(ov - slots.data())) ? 1 : 0;
        }
        bool flushed = true;
        for (HANDLE f : files) {
            // The flush stands left of && so that each file is flushed even after an earlier one
            // failed.
            flushed = FlushFileBuffers(f) && flushed;
            CloseHandle(f);
        }
        if (!flushed) {
            state.SkipWithError("FlushFileBuffers failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_iocp.bytes += double(written);
        g_iocp.seconds += seconds;
        g_iocp.cpu += ProcessCpuSeconds() - cpuStart;
        state.PauseTiming();
        CloseHandle(port);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

void BM_PlainSequentialWrite(benchmark::State& state) {
    Setup& setup = Shared();
    const std::string name = setup.folder + "/plain.bin";
    // 256 MB divides into exactly 64 writes of 4 MB, so no partial write is needed at the end.
    constexpr size_t kWrite = 4 << 20;
    std::vector<char> data(kWrite, 0x5A);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (ULONGLONG done = 0; done < kTotal; done += kWrite) {
            if (write(fd, data.data(), kWrite) != ssize_t(kWrite)) {
                state.SkipWithError("write failed");
                break;
            }
        }
        // Runs before the clock is read, so the time includes moving cached data to the disk.
        fdatasync(fd);
        close(fd);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_plain.bytes += double(kTotal);
        g_plain.seconds += seconds;
        g_plain.cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

// The iteration count is fixed, and wall time is used because waiting for the disk costs hardly
// any CPU time.
BENCHMARK(BM_IocpUnbuffered16Streams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainSequentialWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double iocp = g_iocp.Rate(), plain = g_plain.Rate();
    // A benchmark left out by a command-line filter has a rate of 0, and then no comparison is
    // printed. The need is 16 x 500000 bytes = 8.0 MB/s, so 400 MB/s would show as 50x headroom.
    if (iocp > 0 && plain > 0) {
        std::printf("\nIOCP unbuffered 16 streams %.1f MB/s, plain sequential write %.1f MB/s, "
                    "ratio %.2f; 16 x 4 Mbit/s needs %.1f MB/s (headroom %.0fx)\n",
                    iocp / 1e6, plain / 1e6, iocp / plain, kStreams * kStreamRate / 1e6,
                    iocp / (kStreams * kStreamRate));
        std::printf("CPU per GB written (all threads): IOCP %.0f ms, plain %.0f ms\n",
                    g_iocp.CpuPerGb() * 1e3, g_plain.CpuPerGb() * 1e3);
    }
    return 0;
}
