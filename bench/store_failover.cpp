// Two recording disks, one of which fails or fills while four cameras record: the record store
// writes on the folders R and S (each a mounted file system, bench/store_failover.sh), the cameras
// write 25 frames a second (a key frame each second) in real time, and after FAIL seconds the file
// system of R is shut down (every I/O then fails with EIO, as on a disk that went away) or, with
// "full", filled up (R is then a thin drive, whose record files take only what is written, so that
// every write there fails for want of room). Per camera it prints the seconds from the failure until
// the store takes its writes again and the frames it refused meanwhile, then the frames of each
// camera written after the failure that the store lists on S after the run (read back through the
// store) and those lost.
// With --next-start (after a shut-down R is mounted again) the store opens again on both disks and
// prints per camera the frames of the run in its file on R against those it lists there.
// With --switch-run the cameras take their next file SWITCH_SECONDS in and record until killed;
// --after-switch then prints per camera the frames in that file against those listed.
// usage: store_failover R_FOLDER S_FOLDER [FAIL_SECONDS [SECONDS [fail|full]]]
//        store_failover R_FOLDER S_FOLDER --next-start
//        store_failover R_FOLDER S_FOLDER --switch-run SWITCH_SECONDS
//        store_failover R_FOLDER S_FOLDER --after-switch
#include "quarvane/quarvane.h"
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <linux/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32) // also the going-down call of XFS
#endif

namespace {

constexpr int kCameras = 4;
constexpr int kFps = 25;
constexpr size_t kFrame = 20000;

// The file system of the folder stops: no further I/O reaches the disk (its log is not flushed).
bool ShutDown(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    __u32 flags = 2; // EXT4_GOING_FLAGS_NOLOGFLUSH / XFS_FSOP_GOING_FLAGS_NOLOGFLUSH
    const bool ok = ioctl(fd, EXT4_IOC_SHUTDOWN, &flags) == 0;
    close(fd);
    return ok;
}

// The file system of the folder fills up: a file takes every free block.
bool FillUp(const std::string& folder) {
    const std::string path = folder + "/filler";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    struct statvfs st {};
    if (fstatvfs(fd, &st) == 0 && st.f_bavail > 0) {
        (void)posix_fallocate(fd, 0, off_t(st.f_bavail) * off_t(st.f_frsize));
    }
    // What fallocate left (a few blocks of metadata's slack) goes with written blocks.
    std::vector<char> block(1 << 16);
    off_t at = lseek(fd, 0, SEEK_END);
    while (pwrite(fd, block.data(), block.size(), at) > 0) {
        at += off_t(block.size());
    }
    fsync(fd);
    close(fd);
    return true;
}

bool Prepare(char letter) {
    if (FormatDisk(letter, 0) != 1) {
        return false;
    }
    while (GetFormatProgress(letter) != 100) {
        Sleep(50);
    }
    return true;
}

// The frames of the camera the store lists from `from` to `to`.
int Listed(IVykStore* store, WORD cid, INT64 from, INT64 to) {
    HREADSESSION s = store->OpenReadSession(cid, 0xFF, from, to);
    if (s == 0) {
        return 0;
    }
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    const int n = store->GetSegmentList(s, &list, &a, &b);
    long long bytes = 0;
    for (SEGMENT_READ_INFO* seg = n > 0 ? list : nullptr; seg; seg = seg->next) {
        bytes += seg->dataLen;
    }
    store->CloseReadSession(s);
    return int(bytes / kFrame);
}

// The next start after a run whose disk R was shut down (--next-start), with R mounted again: the
// store opened on both disks. Per camera: the whole frames of the run in its record file on R (from
// the file's start, the frames written before the failure) and those the store lists there.
int NextStart(const std::string& r, const std::string& s) {
    win32::testing::TempProgramFolder home;
    home.Map('R', r, "capacity=1300 alloc=reserved");
    home.Map('S', s, "capacity=1300 alloc=reserved");
    IVykStore* store = nullptr;
    NewDiskClass(&store);
    SERVICE_PARAM p{};
    p.diskNum = 2;
    p.diskLetters[0] = 'R';
    p.diskLetters[1] = 'S';
    p.maxRecordTasks = kCameras;
    p.maxPlaybackTasks = 4;
    if (store->Initialize(&p) != 1) {
        std::fprintf(stderr, "store_failover: the store does not open again\n");
        return 1;
    }
    std::vector<BYTE> frame(kFrame), read(kFrame);
    for (size_t i = 0; i < kFrame; ++i) {
        frame[i] = BYTE(i * 7);
    }
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        HREADSESSION rs = store->OpenReadSession(cid, 0xFF, 0, 0x7FFFFFFF);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        const int n = rs != 0 ? store->GetSegmentList(rs, &list, &a, &b) : 0;
        long long listed = 0;
        std::string file;
        for (SEGMENT_READ_INFO* seg = n > 0 ? list : nullptr; seg; seg = seg->next) {
            if (seg->fileName[0] == 'R') {
                listed += seg->dataLen;
                file = seg->fileName;
            }
        }
        if (rs != 0) {
            store->CloseReadSession(rs);
        }
        int inFile = 0;
        if (!file.empty()) {
            HANDLE h = CreateFile(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD got = 0;
            while (h != INVALID_HANDLE_VALUE) {
                LARGE_INTEGER at{};
                at.QuadPart = STOR_STREAM_HEADER_LEN + LONGLONG(inFile) * LONGLONG(kFrame);
                if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
                    !ReadFile(h, read.data(), DWORD(kFrame), &got, nullptr) || got != kFrame ||
                    read != frame) {
                    break;
                }
                ++inFile;
            }
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
        const int listedFrames = int(std::max(0LL, listed - STOR_STREAM_HEADER_LEN) / LONGLONG(kFrame));
        std::printf("camera %u: %d frames of the run in its file on R, %d listed there after the next start, "
                    "%d unlisted (%.1f s)\n",
                    cid, inFile, listedFrames, inFile - listedFrames, double(inFile - listedFrames) / kFps);
    }
    store->Release();
    DelDiskClass(&store);
    return 0;
}

// A run that a kill ends (--switch-run SWITCH_SECONDS): R and S are prepared, the cameras record
// and each takes its next file SWITCH_SECONDS in (its stream header changes); then "switched" is
// printed, and they record on until the process is killed.
int SwitchRun(const std::string& r, const std::string& s, int switchAt) {
    win32::testing::TempProgramFolder home;
    home.Map('R', r, "capacity=1300 alloc=reserved");
    home.Map('S', s, "capacity=1300 alloc=reserved");
    if (!Prepare('R') || !Prepare('S')) {
        std::fprintf(stderr, "store_failover: the disks cannot be prepared\n");
        return 1;
    }
    IVykStore* store = nullptr;
    NewDiskClass(&store);
    SERVICE_PARAM p{};
    p.diskNum = 2;
    p.diskLetters[0] = 'R';
    p.diskLetters[1] = 'S';
    p.maxRecordTasks = kCameras;
    p.maxPlaybackTasks = 4;
    if (store->Initialize(&p) != 1) {
        std::fprintf(stderr, "store_failover: the store does not open\n");
        return 1;
    }
    std::vector<BYTE> header(STOR_STREAM_HEADER_LEN, 1), next(STOR_STREAM_HEADER_LEN, 2), frame(kFrame);
    for (size_t i = 0; i < kFrame; ++i) {
        frame[i] = BYTE(i * 7);
    }
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        store->OpenWriteSession(cid, header.data(), STOR_STREAM_HEADER_LEN);
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        threads.emplace_back([&, cid] {
            for (int f = 0;; ++f) {
                std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * f / kFps));
                if (f == switchAt * kFps) {
                    store->WriteMediaData(cid, next.data(), STOR_STREAM_HEADER_LEN, STOR_DATA_HEADER, 1);
                }
                store->WriteMediaData(cid, frame.data(), DWORD(kFrame), f % kFps == 0 ? 1 : 2, 1);
            }
        });
    }
    std::this_thread::sleep_until(t0 + std::chrono::seconds(switchAt) + std::chrono::milliseconds(20));
    std::printf("switched\n");
    std::fflush(stdout);
    for (auto& t : threads) {
        t.join();
    }
    return 0;
}

// After a --switch-run was killed: the store opened on both disks; per camera the whole frames in
// the file it took last (from the file's start) and those the store lists there.
int AfterSwitch(const std::string& r, const std::string& s) {
    win32::testing::TempProgramFolder home;
    home.Map('R', r, "capacity=1300 alloc=reserved");
    home.Map('S', s, "capacity=1300 alloc=reserved");
    IVykStore* store = nullptr;
    NewDiskClass(&store);
    SERVICE_PARAM p{};
    p.diskNum = 2;
    p.diskLetters[0] = 'R';
    p.diskLetters[1] = 'S';
    p.maxRecordTasks = kCameras;
    p.maxPlaybackTasks = 4;
    if (store->Initialize(&p) != 1) {
        std::fprintf(stderr, "store_failover: the store does not open again\n");
        return 1;
    }
    std::vector<BYTE> frame(kFrame), read(kFrame);
    for (size_t i = 0; i < kFrame; ++i) {
        frame[i] = BYTE(i * 7);
    }
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        HREADSESSION rs = store->OpenReadSession(cid, 0xFF, 0, 0x7FFFFFFF);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        const int n = rs != 0 ? store->GetSegmentList(rs, &list, &a, &b) : 0;
        std::string file;
        UINT64 latest = 0;
        for (SEGMENT_READ_INFO* seg = n > 0 ? list : nullptr; seg; seg = seg->next) {
            if (file.empty() || seg->beginTime >= latest) {
                latest = seg->beginTime;
                file = seg->fileName;
            }
        }
        long long listed = 0;
        for (SEGMENT_READ_INFO* seg = n > 0 ? list : nullptr; seg; seg = seg->next) {
            listed += file == seg->fileName ? seg->dataLen : 0;
        }
        if (rs != 0) {
            store->CloseReadSession(rs);
        }
        int inFile = 0;
        HANDLE h = file.empty() ? INVALID_HANDLE_VALUE
                                : CreateFile(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        while (h != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER at{};
            at.QuadPart = STOR_STREAM_HEADER_LEN + LONGLONG(inFile) * LONGLONG(kFrame);
            if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
                !ReadFile(h, read.data(), DWORD(kFrame), &got, nullptr) || got != kFrame || read != frame) {
                break;
            }
            ++inFile;
        }
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        const int listedFrames = int(std::max(0LL, listed - STOR_STREAM_HEADER_LEN) / LONGLONG(kFrame));
        std::printf("camera %u: %d frames in the file it took last (%s), %d listed, %.2f s lost\n", cid,
                    inFile, file.c_str(), listedFrames, double(inFile - listedFrames) / kFps);
    }
    store->Release();
    DelDiskClass(&store);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[3], "--next-start") == 0) {
        return NextStart(argv[1], argv[2]);
    }
    if (argc == 5 && std::strcmp(argv[3], "--switch-run") == 0) {
        return SwitchRun(argv[1], argv[2], std::atoi(argv[4]));
    }
    if (argc == 4 && std::strcmp(argv[3], "--after-switch") == 0) {
        return AfterSwitch(argv[1], argv[2]);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_failover R_FOLDER S_FOLDER [FAIL_SECONDS [SECONDS]]\n");
        return 2;
    }
    const std::string r = argv[1], s = argv[2];
    const int failAt = argc > 3 ? std::atoi(argv[3]) : 30;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : failAt + 30;
    const bool full = argc > 5 && std::strcmp(argv[5], "full") == 0;
    win32::testing::TempProgramFolder home;
    home.Map('R', r, full ? "capacity=1300 alloc=thin" : "capacity=1300 alloc=reserved");
    home.Map('S', s, "capacity=1300 alloc=reserved");
    if (!Prepare('R') || !Prepare('S')) {
        std::fprintf(stderr, "store_failover: the disks cannot be prepared\n");
        return 1;
    }
    IVykStore* store = nullptr;
    NewDiskClass(&store);
    SERVICE_PARAM p{};
    p.diskNum = 2;
    p.diskLetters[0] = 'R';
    p.diskLetters[1] = 'S';
    p.maxRecordTasks = kCameras;
    p.maxPlaybackTasks = 4;
    if (store->Initialize(&p) != 1) {
        std::fprintf(stderr, "store_failover: the store does not open\n");
        return 1;
    }
    std::vector<BYTE> header(STOR_STREAM_HEADER_LEN, 1), frame(kFrame);
    for (size_t i = 0; i < kFrame; ++i) {
        frame[i] = BYTE(i * 7);
    }
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        store->OpenWriteSession(cid, header.data(), STOR_STREAM_HEADER_LEN);
    }
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const INT64 wall0 = INT64(time(nullptr));
    std::atomic<bool> failed{false};
    std::atomic<long long> failedAtUs{0};
    struct Camera {
        int refused = 0;
        long long firstRefusedUs = -1, backUs = -1;
    };
    std::vector<Camera> cams(kCameras + 1);
    std::vector<std::thread> threads;
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        threads.emplace_back([&, cid] {
            Camera& c = cams[cid];
            for (int f = 0; f < seconds * kFps; ++f) {
                const auto at = t0 + std::chrono::microseconds(1000000LL * f / kFps);
                std::this_thread::sleep_until(at);
                const long long us = std::chrono::duration_cast<std::chrono::microseconds>(at - t0).count();
                const int result =
                    store->WriteMediaData(cid, frame.data(), DWORD(kFrame), f % kFps == 0 ? 1 : 2, 1);
                if (!failed) {
                    continue;
                }
                if (result != 1) {
                    ++c.refused;
                    if (c.firstRefusedUs < 0) {
                        c.firstRefusedUs = us;
                    }
                } else if (c.firstRefusedUs >= 0 && c.backUs < 0) {
                    c.backUs = us;
                }
            }
        });
    }
    std::this_thread::sleep_until(t0 + std::chrono::seconds(failAt));
    if (full ? !FillUp(r) : !ShutDown(r)) {
        std::perror(full ? "store_failover: filling R" : "store_failover: shutdown of R");
    }
    failedAtUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    failed = true;
    for (auto& t : threads) {
        t.join();
    }
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        store->CloseWriteSession(cid);
    }
    std::printf("disk R %s %.1f s after the start; %d s recorded\n", full ? "full" : "shut down",
                failedAtUs / 1e6, seconds);
    for (WORD cid = 1; cid <= kCameras; ++cid) {
        const Camera& c = cams[cid];
        if (c.firstRefusedUs < 0) {
            std::printf("camera %u: no write refused\n", cid);
        } else if (c.backUs < 0) {
            std::printf("camera %u: writes refused from the failure to the end (%d frames)\n", cid,
                        c.refused);
        } else {
            std::printf("camera %u: writes taken again %.1f s after the failure; %d frames refused "
                        "(%.1f s of video)\n",
                        cid, (c.backUs - failedAtUs) / 1e6, c.refused, double(c.refused) / kFps);
        }
    }
    // What the store lists after the run, through a store opened again on the sound disk alone:
    // the frames written from the failure on, against those listed on S (a camera that recorded on
    // S from the start lists its earlier frames there too).
    store->Release();
    SERVICE_PARAM q = p;
    q.diskNum = 1;
    q.diskLetters[0] = 'S';
    const int after = seconds * kFps - int(failedAtUs * kFps / 1000000);
    if (store->Initialize(&q) == 1) {
        for (WORD cid = 1; cid <= kCameras; ++cid) {
            const int listed = Listed(store, cid, wall0, wall0 + seconds + 60);
            std::printf("camera %u: %d frames written from the failure on, %d listed on S, %d lost\n", cid,
                        after, listed, std::max(0, after - listed));
        }
        store->Release();
    }
    DelDiskClass(&store);
    return 0;
}
