/*
 * Checks overlapped file I/O delivered through completion ports. The tests bind files to a port,
 * start reads and writes, then take each result off the port and match it to its request by the
 * OVERLAPPED address and the file's key. An OVERLAPPED and its buffer must therefore stay in place
 * until their completion has been taken. One scenario needs a file size limit, so this program
 * starts itself again with an environment variable set, and a global object does that child's work
 * before main runs. Parent and child share only a small text report.
 */
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The short-write scenario runs in a child process of this test program whose file size limit is
// small (RLIMIT_FSIZE is per process): a write that crosses the limit is cut short by the kernel.
constexpr ULONGLONG kSizeLimit = 1 << 20;
// Must exceed the 4096 bytes left below the limit, or the first write would fit whole and nothing
// would be cut short.
constexpr DWORD kChunk = 64 * 1024;

// Writes one line per attempt, in the order success, byte count, key, whether the same OVERLAPPED
// came back, error. ShortWriteIsReportedWithTheRealCount reads the fields in that order, so the
// two must change together.
void WriteThroughPortAndReport(const char* file, FILE* out) {
    HANDLE h = CreateFile(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, nullptr);
    // With no existing port given, this one call both creates a port and binds the file to it
    // under key 7.
    HANDLE port = CreateIoCompletionPort(h, nullptr, 7, 0);
    static char data[kChunk];
    // Crosses the limit (4096 bytes fit), then starts exactly at it (nothing fits).
    const ULONGLONG offsets[] = {kSizeLimit - 4096, kSizeLimit};
    for (ULONGLONG offset : offsets) {
        OVERLAPPED ov{};
        // Both offsets, 1044480 and 1048576, fit in 32 bits, so OffsetHigh can stay zero.
        ov.Offset = DWORD(offset);
        (void)WriteFile(h, data, kChunk, nullptr, &ov); // the outcome is the port's completion below
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED done = nullptr;
        // The completion is taken before the loop body ends because ov lives only for this pass.
        BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &done, 10000);
        std::fprintf(out, "%d %u %lu %d %u\n", ok, bytes, static_cast<unsigned long>(key), done == &ov,
                     ok ? 0u : GetLastError());
    }
    CloseHandle(h);
    CloseHandle(port);
}

// The global's constructor runs during static initialization. In an ordinary run the variable is
// unset and it returns at once; in the child it does the work and exits, so no test runs there.
struct ShortWriteChild {
    ShortWriteChild() {
        const char* file = std::getenv("W32_SHORT_WRITE_FILE");
        if (file == nullptr) {
            return;
        }
        signal(SIGXFSZ, SIG_IGN); // the write past the limit then fails with EFBIG
        struct rlimit limit = {kSizeLimit, kSizeLimit};
        // The limit applies to every file this process writes, the report included, which stays
        // far below 1 MiB.
        setrlimit(RLIMIT_FSIZE, &limit);
        FILE* out = std::fopen((std::string(file) + ".out").c_str(), "w");
        WriteThroughPortAndReport(file, out);
        // _exit does not flush stdio buffers, so the report must be closed first or the parent
        // would find it empty.
        std::fclose(out);
        _exit(0);
    }
} g_shortWriteChild;

class Iocp : public ::testing::Test {
protected:
    win32::testing::TempProgramFolder home;
};

// Starts 256 writes over four files on one port, then proves that each completes exactly once with
// its own size and key.
TEST_F(Iocp, ManyOverlappedWritesCompleteOnceEachWithTheirCounts) {
    constexpr int kFiles = 4;
    constexpr int kWritesPerFile = 64;
    constexpr DWORD kSize = 64 * 1024;
    // INVALID_HANDLE_VALUE creates a port with no file bound yet; the files join it in the loop
    // below.
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    ASSERT_NE(port, nullptr);
    HANDLE files[kFiles];
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = home.Path() + "/rec" + std::to_string(f) + ".mp4";
        files[f] = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
        ASSERT_NE(files[f], INVALID_HANDLE_VALUE);
        // Binding to an existing port returns that same port. The keys 100 to 103 tell the files
        // apart.
        ASSERT_EQ(CreateIoCompletionPort(files[f], port, ULONG_PTR(100 + f), 0), port);
    }
    EXPECT_EQ(CreateIoCompletionPort(files[0], port, 1, 0), nullptr); // one port per file
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // The OVERLAPPED must stay the first member: the completion loop casts its address back to the
    // whole Write.
    struct Write {
        OVERLAPPED ov;
        int file;
        DWORD size;
        BYTE* buffer;
    };
    // Sized once and never grown, since pending writes hold addresses of its elements.
    std::vector<Write> writes(kFiles * kWritesPerFile);
    // Unbuffered files need aligned memory, and each write gets its own 64 KiB slot, 16 MiB in
    // total.
    std::unique_ptr<BYTE, decltype(&free)> memory(
        static_cast<BYTE*>(aligned_alloc(4096, writes.size() * kSize)), &free);
    for (size_t i = 0; i < writes.size(); ++i) {
        Write& w = writes[i];
        w.ov = OVERLAPPED{};
        w.file = int(i % kFiles);
        // For i = 5 the write goes to file 1 at offset 65536, is 65536 - 2 * 4096 = 57344 bytes
        // long and is filled with the value 5. Sizes stay multiples of 4096 for the unbuffered
        // handle.
        w.size = kSize - DWORD(i % 3) * 4096; // counts differ per write
        w.buffer = memory.get() + i * kSize;
        std::memset(w.buffer, int(i & 0xFF), kSize);
        w.ov.Offset = DWORD((i / kFiles) * kSize);
        BOOL ok = WriteFile(files[w.file], w.buffer, w.size, nullptr, &w.ov);
        // Finishing at once and being left pending are both fine; either way the loop below
        // expects a completion on the port.
        ASSERT_TRUE(ok || GetLastError() == ERROR_IO_PENDING);
    }
    std::map<LPOVERLAPPED, int> seen;
    for (size_t n = 0; n < writes.size(); ++n) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED ov = nullptr;
        ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 30000)) << GetLastError();
        auto* w = reinterpret_cast<Write*>(ov);
        // The pointer is checked against the vector's range before anything is read through it.
        ASSERT_GE(w, writes.data());
        ASSERT_LT(w, writes.data() + writes.size());
        EXPECT_EQ(bytes, w->size);
        EXPECT_EQ(key, ULONG_PTR(100 + w->file));
        // The byte count must also be stored in the OVERLAPPED itself, not just returned by the
        // port.
        EXPECT_EQ(w->ov.InternalHigh, w->size);
        EXPECT_TRUE(HasOverlappedIoCompleted(&w->ov));
        ++seen[ov];
    }
    EXPECT_EQ(seen.size(), writes.size());
    for (auto& [ov, count] : seen) {
        EXPECT_EQ(count, 1);
    }
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED ov = nullptr;
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 50)); // nothing more
    EXPECT_EQ(GetLastError(), DWORD(WAIT_TIMEOUT));

    // The data landed where each OVERLAPPED said.
    auto* check = static_cast<BYTE*>(aligned_alloc(4096, kSize));
    // A step of 37 samples seven writes and, as i % 4 changes each time, touches all four files.
    for (size_t i = 0; i < writes.size(); i += 37) {
        OVERLAPPED rd{};
        rd.Offset = writes[i].ov.Offset;
        ReadFile(files[writes[i].file], check, kSize, nullptr, &rd);
        ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 30000));
        ASSERT_EQ(ov, &rd);
        EXPECT_EQ(check[0], BYTE(i & 0xFF));
        // The last byte checked depends on the write's own size, since shorter writes do not fill
        // their 64 KiB slot.
        EXPECT_EQ(check[writes[i].size - 1], BYTE(i & 0xFF));
    }
    free(check);

    // A read at the end comes back as a failure with its OVERLAPPED.
    auto* tail = static_cast<BYTE*>(aligned_alloc(4096, 4096));
    OVERLAPPED eof{};
    // 1 GiB is far past the end: each file holds at most 64 * 64 KiB = 4 MiB.
    eof.Offset = 1u << 30;
    ReadFile(files[0], tail, 4096, nullptr, &eof);
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 30000));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
    EXPECT_EQ(ov, &eof);
    EXPECT_EQ(key, ULONG_PTR(100));
    // Misaligned unbuffered requests are refused at once and never reach the port.
    EXPECT_FALSE(WriteFile(files[0], tail + 1, 4096, nullptr, &eof));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 20));
    // ov still pointed at eof from the read before, so null here shows that the wait cleared it
    // and delivered nothing.
    EXPECT_EQ(ov, nullptr);
    free(tail);

    for (HANDLE f : files) {
        CloseHandle(f);
    }
    CloseHandle(port);
}

TEST_F(Iocp, ShortWriteIsReportedWithTheRealCount) {
    const std::string file = home.Path() + "/limited.bin";
    std::string variable = "W32_SHORT_WRITE_FILE=" + file;
    // The entries point into environ and into variable, so both must stay unchanged until the
    // spawn. The list ends with a null pointer.
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    env.push_back(variable.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash or a failed exit is reported here, before the report file is trusted to exist.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream in(file + ".out");
    int ok = 0, same = 0;
    unsigned bytes = 0, key = 0, error = 0;
    ASSERT_TRUE(in >> ok >> bytes >> key >> same >> error);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(bytes, 4096u); // not the 65536 asked for
    EXPECT_EQ(key, 7u);
    EXPECT_EQ(same, 1);
    ASSERT_TRUE(in >> ok >> bytes >> key >> same >> error);
    EXPECT_EQ(ok, 0); // nothing fits: a failure with its OVERLAPPED
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(error, DWORD(ERROR_DISK_FULL));
}

// Cancelling races with the writes, so the split between done and aborted is not fixed. What must
// hold is that all 256 come back, each once.
TEST_F(Iocp, CancelIoCompletesEveryWriteOnceAsDoneOrAborted) {
    constexpr int kWrites = 256;
    constexpr DWORD kSize = 16 * 1024;
    const std::string name = home.Path() + "/cancel.bin";
    HANDLE h =
        CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE port = CreateIoCompletionPort(h, nullptr, 3, 0);
    ASSERT_NE(port, nullptr);
    // Never resized, because the pending writes refer to its elements. All writes can share one
    // data buffer as they only read it.
    std::vector<OVERLAPPED> ovs(kWrites);
    std::vector<char> data(kSize, 'c');
    for (int i = 0; i < kWrites; ++i) {
        ovs[i].Offset = DWORD(i) * kSize;
        // Stricter than the first test: here each write must be left pending, not finish at once.
        ASSERT_FALSE(WriteFile(h, data.data(), kSize, nullptr, &ovs[i]));
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    }
    ASSERT_TRUE(CancelIo(h));
    std::map<LPOVERLAPPED, int> seen;
    for (int n = 0; n < kWrites; ++n) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED ov = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &ov, 30000);
        // A null OVERLAPPED would mean the wait itself failed, so there would be no write to
        // judge.
        ASSERT_NE(ov, nullptr);
        if (ok) {
            EXPECT_EQ(bytes, kSize);
        } else {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
            EXPECT_EQ(bytes, 0u);
        }
        ++seen[ov];
    }
    EXPECT_EQ(seen.size(), size_t(kWrites));
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED ov = nullptr;
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 50));
    EXPECT_EQ(ov, nullptr);
    CloseHandle(h);
    CloseHandle(port);
}

// Hands the wait's error back as the thread's exit code, where the test can read it after the
// thread ends.
DWORD WINAPI WaitOnPort(LPVOID port) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED ov = nullptr;
    BOOL ok = GetQueuedCompletionStatus(static_cast<HANDLE>(port), &bytes, &key, &ov, INFINITE);
    return ok ? 0 : GetLastError();
}

TEST(IocpPort, PostTimeoutAndClose) {
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    ASSERT_NE(port, nullptr);
    // The outputs start with non-empty values so that a timeout that forgets to clear ov is
    // noticed.
    DWORD bytes = 1;
    ULONG_PTR key = 1;
    OVERLAPPED marker{};
    LPOVERLAPPED ov = &marker;
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 30));
    EXPECT_EQ(GetLastError(), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(ov, nullptr);

    ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, 0, nullptr)); // a wake-up without a buffer
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 42, 9, &marker));
    // A zero timeout is enough because both packets are already queued; they come out in the order
    // they were posted.
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 0));
    EXPECT_EQ(ov, nullptr);
    EXPECT_EQ(bytes, 0u);
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 0));
    EXPECT_EQ(ov, &marker);
    EXPECT_EQ(bytes, 42u);
    EXPECT_EQ(key, ULONG_PTR(9));

    // Closing the port releases a thread waiting on it.
    HANDLE waiter = CreateThread(nullptr, 0, WaitOnPort, port, 0, nullptr);
    // A timeout here is the wanted result: the thread is still waiting, with 50 ms given to it to
    // reach the port.
    EXPECT_EQ(WaitForSingleObject(waiter, 50), WAIT_TIMEOUT);
    ASSERT_TRUE(CloseHandle(port));
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    // A waiter that had not reached the port yet finds the handle closed instead.
    EXPECT_TRUE(code == DWORD(ERROR_ABANDONED_WAIT_0) || code == DWORD(ERROR_INVALID_HANDLE)) << code;
    CloseHandle(waiter);
    EXPECT_FALSE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

} // namespace
