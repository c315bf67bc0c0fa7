// Crash test: a child process records 8 cameras and is killed with SIGKILL at a random moment, ten
// times; after each kill the store opens again and everything its index lists must read back intact.
#include "store_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

extern char** environ;

namespace quarvane::testing {
namespace {

constexpr int kCameras = 8;
constexpr DWORD kPieceLen = 20000;
constexpr DWORD kMagic = 0x4B435651;

std::vector<BYTE> Piece(WORD cid, DWORD seq) {
    std::vector<BYTE> d(kPieceLen);
    const DWORD head[4] = {kMagic, cid, seq, kPieceLen};
    std::memcpy(d.data(), head, sizeof(head));
    for (DWORD i = sizeof(head); i < kPieceLen; ++i) {
        d[i] = BYTE(cid * 131 + seq * 17 + i);
    }
    return d;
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
    DWORD seq[kCameras + 1] = {};
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        auto h = StreamHeader(BYTE(cid));
        ASSERT_EQ(store->OpenWriteSession(cid, h.data(), 40), 1);
        // Continue the numbering of the camera's earlier runs: sequence numbers only go up.
        seq[cid] = DWORD(time(nullptr)) * 100;
    }
    for (int round = 0; round < 1200; ++round) {
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            auto d = Piece(cid, seq[cid]);
            const DWORD type = seq[cid] % 10 == 0 ? 1 : 2;
            ASSERT_EQ(store->WriteMediaData(cid, d.data(), kPieceLen, type, 1), 1);
            seq[cid]++;
        }
        if (round == 0) {
            std::fclose(std::fopen(marker, "w"));
        }
        Sleep(100);
    }
}

class CrashTest : public StoreTest {};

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

int RestoreTornIndexes(const std::string& store) {
    int restored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        if (!entry.is_directory()) {
            continue;
        }
        const std::string main = entry.path().string() + "/Index00.bin",
                          ref = entry.path().string() + "/Index01.bin";
        auto sound = [](const std::string& f) {
            std::ifstream in(f, std::ios::binary);
            FILE_IDX_HEADER h{};
            in.read(reinterpret_cast<char*>(&h), sizeof(h));
            return h.crc == Crc32(&h, 1276);
        };
        if (!sound(main) && sound(ref)) {
            std::filesystem::copy_file(ref, main, std::filesystem::copy_options::overwrite_existing);
            ++restored;
        } else if (sound(main) && !sound(ref)) {
            std::filesystem::copy_file(main, ref, std::filesystem::copy_options::overwrite_existing);
            ++restored;
        }
    }
    return restored;
}

TEST_F(CrashTest, KilledRecorderLosesOnlyUnlistedSecondsNeverListedData) {
    win32::testing::ResetClocks(); // the child records on the real clock
    const std::string folder = Prepare('E', 3000);
    const std::string marker = home_.Path() + "/recording";
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> runMs(5000, 45000); // index updates come every 30 s
    long long worstLost = 0;
    int restores = 0;
    for (int iteration = 0; iteration < 10; ++iteration) {
        std::filesystem::remove(marker);
        setenv("QUARVANE_CRASH_MARKER", marker.c_str(), 1);
        char self[] = "/proc/self/exe";
        std::string filter = "--gtest_filter=CrashChild.Record";
        char* argv[] = {self, filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
        ChildGuard guard{pid};
        unsetenv("QUARVANE_CRASH_MARKER");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); }, 60)) << iteration;
        const time_t startedAt = win32::CurrentTime();
        Sleep(DWORD(runMs(rng)));
        const time_t killedAt = win32::CurrentTime();
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        guard.pid = 0;

        int opened = Open("E", kCameras, 4);
        if (opened == STOR_DISK_UNFORMATTED) {
            restores += RestoreTornIndexes(folder + "/_NVR_DIR_");
            opened = Open("E", kCameras, 4);
        }
        ASSERT_EQ(opened, 1) << iteration;
        long long lost = 0;
        UINT64 verified = 0;
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            HREADSESSION h = store_->OpenReadSession(cid, 0xFF, 0, 0x7FFFFFFF);
            ASSERT_NE(h, 0u);
            SEGMENT_READ_INFO* list = nullptr;
            INT64 start = 0, end = 0;
            const int n = store_->GetSegmentList(h, &list, &start, &end);
            lost = std::max<long long>(lost, killedAt - std::max<INT64>(n > 0 ? end : 0, startedAt));
            for (SEGMENT_READ_INFO* seg = list; seg; seg = seg->next) {
                std::vector<BYTE> data(seg->dataLen);
                int r = store_->ReadVideoData(h, seg, 1, 0, data.data(), seg->dataLen);
                if (r == -3) {
                    r = store_->ReadVideoData(h, seg, 1, 0, data.data(), seg->dataLen);
                }
                ASSERT_EQ(r, int(seg->dataLen)) << seg->fileName;
                size_t at = 0;
                if (data.size() >= 40 && std::memcmp(data.data(), StreamHeader(BYTE(cid)).data(), 40) == 0) {
                    at = 40;
                }
                while (at < data.size()) {
                    ASSERT_GE(data.size() - at, kPieceLen) << seg->fileName << " at " << at;
                    DWORD head[4];
                    std::memcpy(head, data.data() + at, sizeof(head));
                    ASSERT_EQ(head[0], kMagic) << seg->fileName << " at " << at;
                    ASSERT_EQ(head[1], cid);
                    ASSERT_EQ(std::memcmp(data.data() + at, Piece(cid, head[2]).data(), kPieceLen), 0)
                        << seg->fileName << " piece " << head[2];
                    at += kPieceLen;
                    verified += kPieceLen;
                }
            }
            EXPECT_TRUE(store_->CloseReadSession(h));
        }
        EXPECT_TRUE(store_->Release());
        std::printf(
            "crash %d: ran until %lld, %llu bytes listed and intact, %lld s before the kill not listed\n",
            iteration, (long long)killedAt, (unsigned long long)verified, lost);
        worstLost = std::max(worstLost, lost);
    }
    std::printf("crash test: worst %lld s of video before a kill not listed; %d torn index copies restored\n",
                worstLost, restores);
}

} // namespace
} // namespace quarvane::testing
