// Crash test: a child process records 8 cameras and is killed with SIGKILL at a random moment, ten
// times; after each kill the store opens again and everything its index lists must read back intact.
// A long run is played in a shorter one: the child's tick clock starts ahead by the difference, so
// that the index update falls at the same distance before the kill as in the long run.
#include "store_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>

extern char** environ;

namespace quarvane::testing {
namespace {

constexpr int kCameras = 8;
constexpr DWORD kMagic = 0x4B435651;
constexpr DWORD kKeyInterval = 10; // every tenth piece starts with a key frame

// Each camera writes a piece every 100 ms (QUARVANE_CRASH_PIECE_MS: another frame interval, e.g.
// 500 for a camera at 2 fps); QUARVANE_CRASH_RUNS kills instead of ten.
DWORD PieceMs() {
    const char* ms = std::getenv("QUARVANE_CRASH_PIECE_MS");
    return ms != nullptr && std::atoi(ms) > 0 ? DWORD(std::atoi(ms)) : 100;
}
int Runs() {
    const char* runs = std::getenv("QUARVANE_CRASH_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 10;
}
// QUARVANE_CRASH_FRAMED: each piece is the payload of a frame of a private system stream, so that
// crash recovery keeps the whole frames written after the last key frame; without it the pieces are
// no stream and recovery keeps data up to the last key frame only.
bool Framed() {
    return std::getenv("QUARVANE_CRASH_FRAMED") != nullptr;
}
// Data waits at most a second in the writer's buffers (plus the 200 ms of the disk check thread
// that hands idle buffers over and one piece being written), and the pieces after the last key frame
// on disk are lost with it: at most one buffer of 512 KB when that fills first.
DWORD LossBound(DWORD pieceLen) {
    const DWORD waited = (1000 + 200) / PieceMs() + 1;
    return std::min((0x80000 + pieceLen - 1) / pieceLen, waited) + (Framed() ? 0 : kKeyInterval);
}

DWORD PieceLen() {
    const char* len = std::getenv("QUARVANE_CRASH_PIECE");
    return len != nullptr ? DWORD(std::atoi(len)) : 20000;
}

std::vector<BYTE> Piece(WORD cid, DWORD seq, DWORD len) {
    std::vector<BYTE> d(len);
    const DWORD head[4] = {kMagic, cid, seq, len};
    std::memcpy(d.data(), head, sizeof(head));
    for (DWORD i = sizeof(head); i < len; ++i) {
        d[i] = BYTE(cid * 131 + seq * 17 + i);
    }
    return d;
}

// A piece as one frame group of the framed stream: a key frame, or another frame.
std::vector<BYTE> FramedPiece(const std::vector<BYTE>& piece, DWORD seq, bool key) {
    streamformat::GroupFields g;
    g.firstNumber = seq;
    g.stamp64 = DWORD(UINT64(seq) * PieceMs() * 64 / 1000);
    g.sizeWord = 0x1002;
    g.frameKind = key ? 0x1001 : 0x1002;
    g.frameRate = int(std::max<DWORD>(1, 1000 / PieceMs()));
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    g.wallClock = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0};
    std::vector<BYTE> d;
    AppendGroup(d, g, {{WORD(key ? 0x1003 : 0x1004), piece.data(), DWORD(piece.size())}});
    return d;
}

// Whether the bytes are the piece `seq` of the camera: its head, then the bytes Piece makes, compared
// as one run against a table (a byte loop per piece makes the sanitizer builds slow).
bool PieceIntact(const BYTE* data, WORD cid, DWORD seq, DWORD len) {
    static const std::vector<BYTE> counting = [] {
        std::vector<BYTE> t(256 + 0x80000);
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = BYTE(i);
        }
        return t;
    }();
    const DWORD head[4] = {kMagic, cid, seq, len};
    const size_t base = BYTE(cid * 131 + seq * 17);
    return len >= sizeof(head) && len <= 0x80000 && std::memcmp(data, head, sizeof(head)) == 0 &&
           std::memcmp(data + sizeof(head), counting.data() + base + sizeof(head), len - sizeof(head)) == 0;
}

// The child: records until it is killed (or two minutes have passed).
TEST(CrashChild, Record) {
    const char* marker = std::getenv("QUARVANE_CRASH_MARKER");
    if (marker == nullptr) {
        GTEST_SKIP() << "runs only as the crash test's child";
    }
    IVykStore* store = nullptr;
    ASSERT_EQ(NewDiskClass(&store), 1);
    SERVICE_PARAM p{};
    p.diskNum = 1;
    p.diskLetters[0] = 'E';
    p.maxRecordTasks = kCameras;
    p.maxPlaybackTasks = 4;
    ASSERT_EQ(store->Initialize(&p), 1);
    // The sequence number of each camera's last completed write, for the parent to measure the loss.
    const int progress = open((std::string(marker) + ".progress").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(progress, 0);
    DWORD seq[kCameras + 1] = {};
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        auto h = Framed() ? FramedHeader() : StreamHeader(BYTE(cid));
        ASSERT_EQ(store->OpenWriteSession(cid, h.data(), 40), 1);
        // Continue the numbering of the camera's earlier runs: sequence numbers only go up.
        seq[cid] = DWORD(time(nullptr)) * 100;
        ASSERT_EQ(pwrite(progress, &seq[cid], sizeof(DWORD), off_t((kCameras + 1 + cid) * sizeof(DWORD))),
                  ssize_t(sizeof(DWORD)));
    }
    if (const char* ahead = std::getenv("QUARVANE_CRASH_TICKS_AHEAD")) {
        win32::testing::AdvanceTicks(std::atoll(ahead)); // after the sessions opened, before any data
    }
    const DWORD pieceLen = PieceLen();
    for (int round = 0; round < 1200; ++round) {
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            auto d = Piece(cid, seq[cid], pieceLen);
            const DWORD type = seq[cid] % kKeyInterval == 0 ? 1 : 2;
            if (Framed()) {
                d = FramedPiece(d, seq[cid], type == 1);
            }
            ASSERT_EQ(store->WriteMediaData(cid, d.data(), DWORD(d.size()), type, 1), 1);
            ASSERT_EQ(pwrite(progress, &seq[cid], sizeof(DWORD), off_t(cid * sizeof(DWORD))),
                      ssize_t(sizeof(DWORD)));
            seq[cid]++;
        }
        if (round == 0) {
            std::fclose(std::fopen(marker, "w"));
        }
        Sleep(PieceMs());
    }
}

// Sleeps ms while watching the child's threads, and returns the time the machine kept the child
// waiting, in ms: what its threads waited for a core, plus what they spent blocked on the disk (its
// direct writes, and the flushes before the index lists data, wait for the device), summed over the
// threads, since data passes from the recording thread through the writers to the index and each
// one's wait delays its listing. A recorder kept waiting hands its data over late, so the loss bound
// widens by that time; on a machine that gives the recorder its time and its disk it adds nothing.
long long WatchChild(pid_t pid, int ms) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::map<std::string, long long> runWaitAtStart, runWait, blocked;
    const auto look = [&](std::map<std::string, long long>& waits, bool countBlocked, long long stepMs) {
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            const std::string tid = task.path().filename();
            std::ifstream sched(task.path() / "schedstat");
            long long run = 0, waited = 0;
            if (sched >> run >> waited) {
                waits[tid] = waited / 1000000;
            }
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const size_t name = line.rfind(')');
            if (countBlocked && name != std::string::npos && name + 2 < line.size() &&
                line[name + 2] == 'D') {
                blocked[tid] += stepMs;
            }
        }
    };
    look(runWaitAtStart, false, 0);
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        look(runWait, true, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        last = now;
    }
    long long total = 0;
    for (const auto& [tid, waited] : runWait) {
        const auto before = runWaitAtStart.find(tid);
        total += waited - (before == runWaitAtStart.end() ? 0 : before->second);
    }
    for (const auto& [tid, b] : blocked) {
        total += b;
    }
    return total;
}

class CrashTest : public StoreTest {
protected:
    void KillTenTimes(DWORD pieceLen, int minMs, int maxMs, int realMaxMs);
};

// Kills the child when the test leaves early.
struct ChildGuard {
    pid_t pid = 0;
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// After each kill the store opens by its own code: everything it lists reads back intact, and each
// camera loses at most what was not yet on disk when it was killed: what waited in the buffers (a
// second at most, or one buffer at a high bit rate), plus the stream data after the last key frame
// that reached the disk, whose end no entry marks. Each run lasts minMs..maxMs on the child's tick
// clock; of that at most realMaxMs pass in real time, the rest is the head start of its clock.
void CrashTest::KillTenTimes(DWORD pieceLen, int minMs, int maxMs, int realMaxMs) {
    win32::testing::ResetClocks(); // the child records on the real clock
    const std::string folder = Prepare('E', 3000);
    const std::string marker = home_.Path() + "/recording";
    const DWORD bound = LossBound(pieceLen);
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> runMs(minMs, maxMs);
    DWORD worstLost = 0;
    long long worstNotListed = 0;
    const DWORD pieceMs = PieceMs();
    for (int iteration = 0; iteration < Runs(); ++iteration) {
        std::filesystem::remove(marker);
        setenv("QUARVANE_CRASH_MARKER", marker.c_str(), 1);
        setenv("QUARVANE_CRASH_PIECE", std::to_string(pieceLen).c_str(), 1);
        const int tickRunMs = runMs(rng);
        const int realRunMs = std::min(tickRunMs, realMaxMs);
        setenv("QUARVANE_CRASH_TICKS_AHEAD", std::to_string(tickRunMs - realRunMs).c_str(), 1);
        char self[] = "/proc/self/exe";
        std::string filter = "--gtest_filter=CrashChild.Record";
        char* argv[] = {self, filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
        ChildGuard guard{pid};
        unsetenv("QUARVANE_CRASH_MARKER");
        unsetenv("QUARVANE_CRASH_PIECE");
        unsetenv("QUARVANE_CRASH_TICKS_AHEAD");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); }, 60)) << iteration;
        const time_t startedAt = win32::CurrentTime();
        const long long waitedMs = WatchChild(pid, realRunMs);
        const time_t killedAt = win32::CurrentTime();
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        guard.pid = 0;

        // Per camera the last completed write of this run, then the first.
        DWORD progress[2 * (kCameras + 1)] = {};
        {
            std::ifstream in(marker + ".progress", std::ios::binary);
            in.read(reinterpret_cast<char*>(progress), sizeof(progress));
        }
        ASSERT_EQ(Open("E", kCameras, 4), 1) << iteration; // no repair from outside
        UINT64 verified = 0;
        DWORD lostPieces = 0;
        long long notListed = 0;
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            HREADSESSION h = store_->OpenReadSession(cid, 0xFF, 0, 0x7FFFFFFF);
            ASSERT_NE(h, 0u);
            SEGMENT_READ_INFO* list = nullptr;
            INT64 start = 0, end = 0;
            const int n = store_->GetSegmentList(h, &list, &start, &end);
            notListed =
                std::max<long long>(notListed, killedAt - std::max<INT64>(n > 0 ? end : 0, startedAt));
            DWORD newest = 0;
            for (SEGMENT_READ_INFO* seg = list; seg; seg = seg->next) {
                std::vector<BYTE> data(seg->dataLen);
                int r = store_->ReadVideoData(h, seg, 1, 0, data.data(), seg->dataLen);
                if (r == -3) {
                    r = store_->ReadVideoData(h, seg, 1, 0, data.data(), seg->dataLen);
                }
                ASSERT_EQ(r, int(seg->dataLen)) << seg->fileName;
                size_t at = 0;
                const auto header = Framed() ? FramedHeader() : StreamHeader(BYTE(cid));
                if (data.size() >= 40 && std::memcmp(data.data(), header.data(), 40) == 0) {
                    at = 40;
                }
                if (Framed()) {
                    // The pieces between the frames' headers, each whole.
                    for (size_t p = at; p + sizeof(DWORD) * 4 <= data.size(); ++p) {
                        DWORD head[4];
                        std::memcpy(head, data.data() + p, sizeof(head));
                        if (head[0] != kMagic || head[1] != cid || head[3] != pieceLen) {
                            continue;
                        }
                        ASSERT_LE(p + pieceLen, data.size()) << seg->fileName << " piece " << head[2];
                        ASSERT_TRUE(PieceIntact(data.data() + p, cid, head[2], pieceLen))
                            << seg->fileName << " piece " << head[2];
                        newest = std::max(newest, head[2]);
                        verified += pieceLen;
                        p += pieceLen - 1;
                    }
                    continue;
                }
                while (at < data.size()) {
                    ASSERT_GE(data.size() - at, pieceLen) << seg->fileName << " at " << at;
                    DWORD head[4];
                    std::memcpy(head, data.data() + at, sizeof(head));
                    ASSERT_EQ(head[0], kMagic) << seg->fileName << " at " << at;
                    ASSERT_EQ(head[1], cid);
                    ASSERT_TRUE(PieceIntact(data.data() + at, cid, head[2], pieceLen))
                        << seg->fileName << " piece " << head[2];
                    newest = std::max(newest, head[2]);
                    at += pieceLen;
                    verified += pieceLen;
                }
            }
            EXPECT_TRUE(store_->CloseReadSession(h));
            const DWORD last = progress[cid], first = progress[kCameras + 1 + cid];
            const DWORD lost = last - std::min(last, std::max(newest, first - 1));
            const DWORD allowed = bound + DWORD((std::max(0LL, waitedMs) + pieceMs - 1) / pieceMs);
            EXPECT_LE(lost, allowed) << "camera " << cid << " crash " << iteration << " at " << pieceLen
                                     << " bytes a piece; the machine kept it waiting " << waitedMs << " ms";
            lostPieces = std::max(lostPieces, lost);
        }
        EXPECT_TRUE(store_->Release());
        std::printf("crash %d after %lld s (%.1f s on the recorder's clock): %llu bytes listed and intact; "
                    "at most %u pieces (%.1f s) after the "
                    "last completed write lost, %lld s before the kill not listed; kept waiting %lld ms\n",
                    iteration, (long long)(killedAt - startedAt), tickRunMs / 1000.0,
                    (unsigned long long)verified, lostPieces, lostPieces * pieceMs / 1000.0, notListed,
                    waitedMs);
        worstLost = std::max(worstLost, lostPieces);
        worstNotListed = std::max(worstNotListed, notListed);
    }
    std::printf(
        "crash test at %u KB/s%s: worst loss %u pieces (%.1f s) after the last completed write, bound "
        "%u pieces (%.1f s: what waits in the buffers%s); worst %lld s before a kill not listed\n",
        pieceLen * 1000 / PieceMs() / 1000, Framed() ? ", framed" : "", worstLost,
        worstLost * PieceMs() / 1000.0, bound, bound * PieceMs() / 1000.0,
        Framed() ? "" : " and one key-frame interval", worstNotListed);
}

TEST_F(CrashTest, KilledRecorderLosesAtMostOneBufferNeverListedData) {
    // Index updates come every 30 s: runs of up to 40 s cross one. Ten seconds of real time make the
    // last ten seconds of such a run, enough to fill and hand over every buffer many times.
    KillTenTimes(20000, 3000, 40000, 10000);
}

// At 10 KB/s no buffer ever fills: the data is handed over by time alone, a camera killed before
// its first buffer would have filled included.
TEST_F(CrashTest, KilledRecorderAtALowBitRateLosesAboutOneSecond) {
    KillTenTimes(1000, 1500, 9000, 9000);
}

// A camera at two frames a second has seconds of frames after its last key frame: what reached the
// disk is kept, so a kill loses what waited in the buffers, a second and a frame at most.
TEST_F(CrashTest, KilledCameraAtTwoFramesASecondLosesAtMostASecondAndAFrame) {
    struct Env {
        Env() {
            setenv("QUARVANE_CRASH_FRAMED", "1", 1);
            setenv("QUARVANE_CRASH_PIECE_MS", "500", 1);
            setenv("QUARVANE_CRASH_RUNS", "4", 1);
        }
        ~Env() {
            unsetenv("QUARVANE_CRASH_FRAMED");
            unsetenv("QUARVANE_CRASH_PIECE_MS");
            unsetenv("QUARVANE_CRASH_RUNS");
        }
    } env;
    ASSERT_EQ(LossBound(1000), 3u); // a second of buffers, the check thread's 200 ms and one frame
    KillTenTimes(1000, 1500, 9000, 9000);
}

} // namespace
} // namespace quarvane::testing
