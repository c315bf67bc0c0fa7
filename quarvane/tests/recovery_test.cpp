#include "store_fixture.h"
#include "media/streamformat/mux.h"
#include "tests/support/failing_fs.h"
#include "write_wrap.h"

#include <atomic>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quarvane::testing {
namespace {

class RecoveryTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        folder_ = Prepare('E');
        pkg_ = folder_ + "/_NVR_DIR_/Package000";
    }
    FILE_IDX_RECORD FileRec(DWORD i) {
        return ReadRecord<FILE_IDX_RECORD>(pkg_ + "/Index01.bin", 1280 + 32 * i);
    }
    void Key(WORD cid, time_t at, BYTE seed) {
        SetClock(at);
        auto d = Payload(4096, seed);
        ASSERT_EQ(store_->WriteMediaData(cid, d.data(), DWORD(d.size()), 1, 1), 1);
    }
    // 4096 bytes of camera 1's last segment in [from, to], at its start or its end (none when they
    // cannot be read); `segments` receives how many segments were listed.
    std::vector<BYTE> LastSegmentBytes(INT64 from, INT64 to, bool atEnd, int& segments) {
        HREADSESSION rs = store_->OpenReadSession(1, 0xFF, from, to);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        segments = rs != 0 ? store_->GetSegmentList(rs, &list, &a, &b) : 0;
        std::vector<BYTE> got(4096);
        int r = -1;
        if (segments > 0) {
            SEGMENT_READ_INFO* last = list;
            while (last->next) {
                last = last->next;
            }
            const DWORD at = atEnd ? last->dataLen - 4096 : 0;
            r = store_->ReadVideoData(rs, last, 1, at, got.data(), 4096);
            if (r == -3) { // the first read of a file hands its header over first
                r = store_->ReadVideoData(rs, last, 1, at, got.data(), 4096);
            }
        }
        if (rs != 0) {
            store_->CloseReadSession(rs);
        }
        got.resize(r == 4096 ? 4096 : 0);
        return got;
    }
    std::string folder_, pkg_;
    std::atomic<int> offeredAtError_{-1};
};

TEST_F(RecoveryTest, FullDiskRecyclesOldestFileAndRaisesDiskFull) {
    ASSERT_EQ(Open("E", 1, 4, 1), 1);
    EXPECT_EQ(store_->GetLoopRecordFiles(), 4u);
    auto h = StreamHeader(0);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int i = 0; i < 5; ++i) {
        Key(1, kT0 + 10 * i, BYTE(i));
        ASSERT_TRUE(store_->FlushData(1)); // every earlier index update and file release is done
        EXPECT_EQ(CountErrors(STOR_DISK_FULL), 0) << i;
        if (i < 4) {
            h = StreamHeader(BYTE(10 * (i + 1)));
            SetClock(kT0 + 10 * i + 5);
            ASSERT_EQ(store_->WriteMediaData(1, h.data(), 40, 3, 1), 1); // a new header starts a new file
        }
        if (i == 3) {
            break;
        }
    }
    // Every file holds recordings: the one that ends first (Rec00000) is taken again.
    EXPECT_GE(CountErrors(STOR_DISK_FULL), 1);
    Key(1, kT0 + 100, 9);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_EQ(store_->GetLoopRecordFiles(), 0u);
    EXPECT_TRUE(store_->Release());
    auto r0 = FileRec(0);
    EXPECT_EQ(+r0.beginTime, DWORD(kT0 + 100));
    EXPECT_EQ(+r0.endTime, DWORD(kT0 + 100));
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 0, 40), StreamHeader(40));
    for (DWORD i = 1; i < 4; ++i) {
        EXPECT_EQ(+FileRec(i).beginTime, DWORD(kT0 + 10 * i)) << i; // set by the first write
    }
}

// A tmpfs of its own mounted on a folder, in a mount namespace of this test process (it goes with
// the process); not there without the right to mount.
class TmpfsMount {
public:
    TmpfsMount(const std::string& folder, unsigned mb) : folder_(folder) {
        mounted_ =
            unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(mb) + "m").c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) {
            umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }
    // Leaves `mb` free beyond what the files take now.
    bool Resize(unsigned mb) {
        struct statvfs st {};
        if (statvfs(folder_.c_str(), &st) != 0) {
            return false;
        }
        const unsigned long long used = (st.f_blocks - st.f_bfree) * st.f_frsize;
        const std::string size = "size=" + std::to_string(used / 1048576 + mb) + "m";
        return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
    }
    // Another program takes the rest of the volume: a file of its own grows until no page is left.
    // (The store may reserve files meanwhile, which refuses a size below them: measured again then.)
    bool FillUp() {
        bool resized = false;
        for (int i = 0; i < 20 && !resized; ++i) {
            resized = Resize(1);
        }
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::vector<char> page(4096, 1);
        // A bound in case the volume does not fill.
        for (int i = 0;
             resized && i < 4096 && filler.write(page.data(), std::streamsize(page.size())).flush(); ++i) {
        }
        return resized;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

// A store on a disk that cannot be written: the check says so rather than damaged, and the store
// opens it for playback; its recordings play back, and nothing is recorded there.
TEST_F(RecoveryTest, AStoreThatCannotBeWrittenOpensForPlayback) {
    ASSERT_EQ(Open("E"), 1);
    RecordKeyFrames(1, 3);
    ASSERT_TRUE(store_->Release());
    tavo::test::ReadOnlyMount readOnly(folder_);
    if (!readOnly.Active()) {
        GTEST_SKIP() << "a read-only file system cannot be mounted here";
    }
    EXPECT_EQ(CheckDisk('E'), STOR_DISK_READ_ONLY);
    const int space = GetFormatedSpace('E');
    EXPECT_GT(space, 0);
    ASSERT_EQ(Open("E"), 1);
    // Open for playback, it is still a disk that cannot be written, with its space.
    EXPECT_EQ(CheckDisk('E'), STOR_DISK_READ_ONLY);
    EXPECT_EQ(GetFormatedSpace('E'), space);
    int segments = 0;
    EXPECT_EQ(LastSegmentBytes(kT0 - 10, kT0 + 100, false, segments),
              ReadFileBytes(pkg_ + "/Rec00000.mp4", 0, 4096));
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(store_->GetLoopRecordFiles(), 0u);
    const auto h = StreamHeader(2);
    EXPECT_EQ(store_->OpenWriteSession(2, h.data(), 40), STOR_NO_REC_FILE);
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(CheckDisk('E'), STOR_DISK_READ_ONLY);
}

// A record file gets its space when it is taken: on a file system with less room than the drive
// declares, taking a file fails as disk full (10008), and neither the blank files nor the recorded
// ones lose anything; a camera whose file already has its space goes on in it.
TEST_F(RecoveryTest, FullFileSystemIsDiskFullWhenAFileIsTaken) {
    // Eight files, more than the four the store reserves ahead for four cameras.
    const std::string folder = home_.MapFolder('F', "capacity=2049 alloc=sparse");
    TmpfsMount tmpfs(folder, 2200); // room for the declared capacity; sparse files take none of it
    if (!tmpfs.Mounted()) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    }
    ASSERT_EQ(FormatDisk('F', 0), 1);
    ASSERT_TRUE(WaitFor([&] { return GetFormatProgress('F') == 100; }));
    const std::string pkg = folder + "/_NVR_DIR_/Package000";
    auto rec = [&](DWORD i) { return ReadRecord<FILE_IDX_RECORD>(pkg + "/Index01.bin", 1280 + 32 * i); };
    // The reservations ahead stop at the third file until the volume is full: the first two have
    // their room before.
    auto hold = std::make_unique<win32::testing::HoldWrites>("Rec00002.mp4");
    ASSERT_EQ(Open("F", 4), 1);
    const DWORD files = store_->GetLoopRecordFiles();
    ASSERT_GE(files, 3u);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, kT0, 1);
    ASSERT_TRUE(store_->CloseWriteSession(1));
    ASSERT_TRUE(WaitFor([&] { return rec(0).CID == 1 && rec(0).status != 2; }));
    const FILE_IDX_RECORD before = rec(0);

    ASSERT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() == 1; }));
    // Room for a megabyte more, not for another record file.
    ASSERT_TRUE(tmpfs.Resize(1));
    hold.reset();
    // Files the store reserved ahead before the volume filled have their room and are taken (the
    // blank files in their order); the first camera without one finds the disk full.
    auto h2 = StreamHeader(2);
    WORD refused = 2;
    for (; refused < 2 + files; ++refused) {
        const int opened = store_->OpenWriteSession(refused, h2.data(), 40);
        if (opened != 1) {
            EXPECT_EQ(opened, STOR_NO_REC_FILE);
            break;
        }
    }
    ASSERT_LT(refused, 2 + files) << "every file was reserved ahead";
    const DWORD taken = refused - 2; // files 1 .. taken
    EXPECT_EQ(CountErrors(STOR_DISK_FULL, "F"), 1);
    // The disk is passed over for a while: no second try for the next camera.
    EXPECT_EQ(store_->OpenWriteSession(WORD(refused + 1), h2.data(), 40), STOR_NO_REC_FILE);
    EXPECT_EQ(CountErrors(STOR_DISK_FULL, "F"), 1);
    for (DWORD i = taken + 1; i < files; ++i) {
        EXPECT_EQ(rec(i).status, 2) << i; // still blank: none was taken and given up
    }
    const FILE_IDX_RECORD after = rec(0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Camera 1's file has its space: it records on there.
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, kT0 + 2, 2);
    ASSERT_TRUE(store_->CloseWriteSession(1));

    // With room again, after the pause, the next file is taken.
    ASSERT_TRUE(tmpfs.Resize(300));
    win32::testing::AdvanceTicks(11000);
    ASSERT_EQ(store_->OpenWriteSession(refused, h2.data(), 40), 1);
    Key(refused, kT0 + 5, 2);
    EXPECT_TRUE(store_->CloseWriteSession(refused));
    for (WORD cid = 2; cid < refused; ++cid) {
        EXPECT_TRUE(store_->CloseWriteSession(cid)) << cid;
    }
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(+rec(taken + 1).CID, refused);
    EXPECT_EQ(ReadFileBytes(pkg + "/Rec00000.mp4", 40, 4096), Payload(4096, 1));
}

using NoReservationTest = StoreTest;

// A file system without space reservation (ext3): the index copies get their blocks by writing when
// the disk is prepared, and a record file that cannot get its blocks is disk full when it is taken,
// never taken as reserved.
TEST_F(NoReservationTest, IndexIsWrittenOutAndAFullDiskShowsWhenAFileIsTaken) {
    tavo::test::NoFallocate none;
    const std::string pkg = Prepare('E') + "/_NVR_DIR_/Package000";
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        struct stat st {};
        ASSERT_EQ(::stat((pkg + name).c_str(), &st), 0);
        EXPECT_GE(st.st_blocks * 512, st.st_size) << name;
    }
    {
        win32::testing::FileSizeLimit full(1 << 20);
        ASSERT_EQ(Open("E", 4, 4, 1), 1);
        auto h = StreamHeader(1);
        EXPECT_EQ(store_->OpenWriteSession(1, h.data(), 40), STOR_NO_REC_FILE);
        EXPECT_EQ(CountErrors(STOR_DISK_FULL, "E"), 1);
    }
    EXPECT_GT(tavo::test::NoFallocate::Calls(), 0);
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(ReadRecord<FILE_IDX_RECORD>(pkg + "/Index00.bin", 1280).status, 2);
}

// Without fallocate a file's blocks are had by writing it out (256 MB): that is done ahead, on the
// store's own thread, so that a camera that takes the file does not wait for it.
TEST_F(NoReservationTest, FilesAreReservedAheadOffTheCamerasThread) {
    tavo::test::NoFallocate none;
    const std::string pkg = Prepare('E') + "/_NVR_DIR_/Package000";
    ASSERT_EQ(Open("E", 4, 4), 1);
    auto blocks = [&](DWORD file) {
        struct stat st {};
        return ::stat(RecFilePath(pkg, file).c_str(), &st) == 0 ? UINT64(st.st_blocks) * 512 : 0;
    };
    ASSERT_TRUE(WaitFor([&] { return blocks(0) >= kRecFileSize; }, 120));
    const int before = tavo::test::NoFallocate::CallsOfThisThread();
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    SetClock(kT0);
    auto d = Payload(4096, 1);
    ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1), 1);
    EXPECT_EQ(tavo::test::NoFallocate::CallsOfThisThread(), before);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    // The next file is made ready while the first is in use.
    EXPECT_TRUE(WaitFor([&] { return blocks(1) >= kRecFileSize; }, 120));
}

// A write that fails in the middle of a file: the session writes on in the same file after the
// failure (a new segment), takes no other file and recycles nothing; what was written before stays.
// Tries that fail again (a disk full for longer than 255 tries) reuse their segment, and recording
// resumes once there is room.
TEST_F(RecoveryTest, FailedWritesNeverTakeAnotherFile) {
    ASSERT_EQ(Open("E", 4, 4, 1), 1);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 20; ++k) {
        Key(1, kT0 + k, BYTE(k));
    }
    ASSERT_TRUE(store_->FlushData(1));
    {
        win32::testing::FileSizeLimit full(128 << 10);
        for (int k = 20; k < 60; ++k) {
            SetClock(kT0 + k);
            auto d = Payload(4096, BYTE(k));
            store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1);
            if (k % 10 == 0) {
                store_->FlushData(1);
            }
        }
        EXPECT_TRUE(
            WaitFor([] { return CountErrors(STOR_DISK_FULL, "E") + CountErrors(STOR_DISK_ERROR, "E") > 0; }));
        for (int round = 0; round < 260; ++round) {
            win32::testing::AdvanceTicks(6000); // each try to write on fails again
            Key(1, kT0 + 60 + round, 60);
            store_->FlushData(1);
        }
    }
    win32::testing::AdvanceTicks(6000);
    for (int k = 70; k < 73; ++k) {
        Key(1, kT0 + k, BYTE(k));
    }
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    for (DWORD i = 1; i < 4; ++i) {
        EXPECT_EQ(FileRec(i).status, 2) << i; // no file was taken for the failures
    }
    EXPECT_EQ(+FileRec(0).CID, 1);
    EXPECT_GE(FileRec(0).segRecNums, 2);
    EXPECT_LE(FileRec(0).segRecNums, 4);
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40, 4096), Payload(4096, 0));
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40 + 19 * 4096, 4096), Payload(4096, 19));
    // The last segment holds the writes made once there was room again.
    ASSERT_EQ(Open("E", 4), 1);
    int segments = 0;
    EXPECT_EQ(LastSegmentBytes(kT0 + 70, kT0 + 80, true, segments), Payload(4096, 72));
    EXPECT_GE(segments, 1);
}

// A disk that fills in the middle of a hand-over: the index lists exactly the frames that reached the
// disk (whole ones), the retries while it stays full list nothing, and readers hand out no zeros.
TEST_F(RecoveryTest, FailedWritesLeaveTheIndexCoveringWhatReachedTheDisk) {
    ASSERT_EQ(Open("E", 4, 4, 1), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    auto frame = [&](int k, DWORD type) {
        SetClock(kT0 + k);
        const auto d = Payload(4096, BYTE(k));
        return store_->WriteMediaData(1, d.data(), DWORD(d.size()), type, 1);
    };
    ASSERT_EQ(frame(0, STOR_DATA_IFRAME), 1);
    for (int k = 1; k < 30; ++k) {
        ASSERT_EQ(frame(k, STOR_DATA_OTHER), 1);
    }
    ASSERT_TRUE(store_->FlushData(1));
    constexpr DWORD kLimit = 128 << 10; // frames 0 to 30 fit below it, frame 31 is cut
    {
        win32::testing::FileSizeLimit full(kLimit);
        const auto errors = [] {
            return CountErrors(STOR_DISK_FULL, "E") + CountErrors(STOR_DISK_ERROR, "E");
        };
        for (int k = 30; k < 50; ++k) {
            frame(k, STOR_DATA_OTHER);
        }
        (void)store_->FlushData(1); // its data does not all reach the disk
        ASSERT_TRUE(WaitFor([&] { return errors() > 0; }));
        for (int round = 0; round < 8; ++round) { // each try to write on fails again
            win32::testing::AdvanceTicks(6000);
            frame(60 + round, STOR_DATA_IFRAME);
            (void)store_->FlushData(1);
        }
    }
    win32::testing::AdvanceTicks(6000);
    for (int k = 70; k < 73; ++k) {
        frame(k, STOR_DATA_IFRAME);
    }
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());

    ASSERT_EQ(Open("E", 4), 1);
    HREADSESSION rs = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
    ASSERT_NE(rs, 0);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    ASSERT_EQ(store_->GetSegmentList(rs, &list, &a, &b), 2); // before the failure, after it
    std::vector<std::vector<BYTE>> listed;
    for (SEGMENT_READ_INFO* s = list; s != nullptr; s = s->next) {
        std::vector<BYTE> got(s->dataLen);
        int r = store_->ReadVideoData(rs, s, 1, 0, got.data(), s->dataLen);
        if (r == -3) { // the first read of a file hands its header over first
            r = store_->ReadVideoData(rs, s, 1, 0, got.data(), s->dataLen);
        }
        got.resize(std::max(r, 0));
        listed.push_back(got);
    }
    store_->CloseReadSession(rs);
    const auto frames = [](std::vector<BYTE> all, int from, int to) {
        for (int k = from; k <= to; ++k) {
            const auto d = Payload(4096, BYTE(k));
            all.insert(all.end(), d.begin(), d.end());
        }
        return all;
    };
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].size(), 40u + 31 * 4096); // the file's first segment begins with its header
    EXPECT_TRUE(listed[0] == frames(h, 0, 30));
    EXPECT_EQ(listed[1].size(), 3u * 4096);
    EXPECT_TRUE(listed[1] == frames({}, 70, 72));
}

// A hand-over whose stream data reaches the disk while its key-frame entries do not (their area's
// write fails): the frames that reached the disk stay listed.
TEST_F(RecoveryTest, FramesThatReachedTheDiskAreListedWithoutTheirKeyFrameEntry) {
    ASSERT_EQ(Open("E", 4, 4), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    std::vector<BYTE> written = h;
    auto frame = [&](int k, DWORD type) {
        SetClock(kT0 + k);
        const auto d = Payload(4096, BYTE(k));
        written.insert(written.end(), d.begin(), d.end());
        return store_->WriteMediaData(1, d.data(), DWORD(d.size()), type, 1);
    };
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(frame(k, k == 0 ? STOR_DATA_IFRAME : STOR_DATA_OTHER), 1);
    }
    ASSERT_TRUE(store_->FlushData(1));
    {
        win32::testing::FileSizeLimit keys(kMetaAreaTop - (1 << 20)); // no write reaches the key-frame index
        for (int k = 5; k < 10; ++k) {
            ASSERT_EQ(frame(k, k == 5 ? STOR_DATA_IFRAME : STOR_DATA_OTHER), 1);
        }
        EXPECT_FALSE(store_->FlushData(1));
    }
    const auto before = written;
    win32::testing::AdvanceTicks(6000);
    written.clear();
    ASSERT_EQ(frame(20, STOR_DATA_IFRAME), 1); // written on in a new segment
    EXPECT_TRUE(store_->FlushData(1));
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    ASSERT_EQ(Open("E", 4), 1);
    HREADSESSION rs = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    ASSERT_EQ(store_->GetSegmentList(rs, &list, &a, &b), 2);
    std::vector<std::vector<BYTE>> listed;
    for (SEGMENT_READ_INFO* seg = list; seg != nullptr; seg = seg->next) {
        std::vector<BYTE> got(seg->dataLen);
        int r = store_->ReadVideoData(rs, seg, 1, 0, got.data(), seg->dataLen);
        if (r == -3) {
            r = store_->ReadVideoData(rs, seg, 1, 0, got.data(), seg->dataLen);
        }
        got.resize(std::max(r, 0));
        listed.push_back(got);
    }
    store_->CloseReadSession(rs);
    EXPECT_EQ(listed[0].size(), before.size());
    EXPECT_TRUE(listed[0] == before);
    EXPECT_TRUE(listed[1] == written);
}

// The camera's file has its last segment written on after a failure; when a later failure finds no
// other file, the retries never write that segment again from its start.
TEST_F(RecoveryTest, ResumedSegmentWithRecordingsIsNotWrittenOver) {
    ASSERT_EQ(Open("E", 4, 2), 1);
    HoldFiles(3); // no other file for camera 1
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    auto key = [&](int k) {
        SetClock(kT0 + k);
        const auto d = Payload(4096, BYTE(k));
        return store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1);
    };
    for (int k = 0; k < 255; ++k) { // segments 0 to 254; the next write opens segment 255
        ASSERT_EQ(key(k), 1);
        ASSERT_EQ(store_->SwitchSegment(1), 1);
    }
    ASSERT_TRUE(store_->FlushData(1));
    auto fail = [&](int k) {
        win32::testing::FileSizeLimit full(128 << 10); // the key-frame index lies far beyond
        const auto errors = [] {
            return CountErrors(STOR_DISK_FULL, "E") + CountErrors(STOR_DISK_ERROR, "E");
        };
        const int before = errors();
        key(k);
        store_->FlushData(1);
        EXPECT_TRUE(WaitFor([&] { return errors() > before; }));
    };
    fail(300);
    win32::testing::AdvanceTicks(6000);
    ASSERT_EQ(key(301), 1); // written on in segment 255
    ASSERT_TRUE(store_->FlushData(1));
    fail(302); // segment 255 is the last: no other file to go on in
    for (int k = 303; k < 306; ++k) {
        win32::testing::AdvanceTicks(6000);
        key(k);
        store_->FlushData(1);
        // The index thread does camera 1's updates (the file given back at its try too) before the
        // next try, as on a loaded machine: a flush of another camera waits for its own update,
        // and the second one's comes after every update queued before the first (the first may
        // have joined an older update of its file).
        ASSERT_TRUE(store_->FlushData(101));
        ASSERT_TRUE(store_->FlushData(101));
    }
    for (WORD cid : {1, 101, 102, 103}) {
        store_->CloseWriteSession(cid);
    }
    ASSERT_TRUE(store_->Release());
    ASSERT_EQ(Open("E", 4, 2), 1);
    int segments = 0;
    EXPECT_EQ(LastSegmentBytes(0, 0x7FFFFFFF, false, segments), Payload(4096, BYTE(301)));
    EXPECT_GE(segments, 256);
}

TEST_F(RecoveryTest, VanishedStoreFolderRaisesDiskErrorEachMinuteAndRecovers) {
    ASSERT_EQ(Open("E"), 1);
    // What the disk offers when its error is told, as the receiver of the error sees it.
    {
        std::lock_guard<std::mutex> guard(g_errorsLock);
        g_onError = [this](IVykStore* store, const RaisedError& e) {
            int unseen = -1;
            if (e.code == STOR_DISK_ERROR && e.text == "E") {
                offeredAtError_.compare_exchange_strong(unseen, int(store->GetLoopRecordFiles()));
            }
        };
    }
    const std::string nvr = folder_ + "/_NVR_DIR_", away = folder_ + "/_NVR_DIR_away";
    std::filesystem::rename(nvr, away);
    ASSERT_TRUE(MinutesUntil([] { return CountErrors(STOR_DISK_ERROR, "E") >= 1; }));
    // The error is counted before its receiver is told: the receiver's look is waited for.
    ASSERT_TRUE(WaitFor([&] { return offeredAtError_ != -1; }));
    EXPECT_EQ(offeredAtError_, 0) << "the disk offered files when its error was told";
    EXPECT_EQ(store_->GetLoopRecordFiles(), 0u); // the marked disk offers nothing
    const int first = CountErrors(STOR_DISK_ERROR, "E");
    ASSERT_TRUE(MinutesUntil([&] { return CountErrors(STOR_DISK_ERROR, "E") > first; }));
    std::filesystem::rename(away, nvr);
    ASSERT_TRUE(MinutesUntil([&] { return store_->GetLoopRecordFiles() == 4; }));
    const int raised = CountErrors(STOR_DISK_ERROR);
    // Recording works again on the recovered disk.
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, kT0 + 1, 1);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_EQ(CountErrors(STOR_DISK_ERROR), raised);
}

// A process without a free file descriptor cannot open the disk check's file: that is no fault of
// the disk, which keeps recording. Disk F, whose store folder is gone, shows when a check has run.
TEST_F(RecoveryTest, DescriptorShortageIsNoDiskError) {
    const std::string f = Prepare('F');
    ASSERT_EQ(Open("EF"), 1);
    {
        tavo::test::NoFreeDescriptors shortage;
        ASSERT_TRUE(shortage.Active());
        std::filesystem::rename(f + "/_NVR_DIR_", f + "/_NVR_DIR_away");
        ASSERT_TRUE(MinutesUntil([] { return CountErrors(STOR_DISK_ERROR, "F") > 0; }));
    }
    EXPECT_EQ(CountErrors(STOR_DISK_ERROR, "E"), 0);
    EXPECT_EQ(store_->GetLoopRecordFiles(), 4u); // E's files are still offered
}

// A volume that has filled up is no faulty disk: the disk check's write fails with "disk full",
// and the recordings on it stay listed and readable in the running store.
TEST_F(RecoveryTest, AFullVolumeKeepsItsRecordingsReadable) {
    const std::string folder = home_.MapFolder('F', "capacity=1025 alloc=sparse");
    TmpfsMount tmpfs(folder, 1100);
    if (!tmpfs.Mounted()) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    }
    ASSERT_EQ(FormatDisk('F', 0), 1);
    ASSERT_TRUE(WaitFor([&] { return GetFormatProgress('F') == 100; }));
    ASSERT_EQ(Open("FE", 4), 1);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, kT0, 1);
    Key(1, kT0 + 1, 2);
    ASSERT_TRUE(store_->CloseWriteSession(1));
    auto readable = [&] {
        HREADSESSION rs = store_->OpenReadSession(1, 0xFF, kT0, kT0 + 1);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        const int segments = rs != 0 ? store_->GetSegmentList(rs, &list, &a, &b) : 0;
        if (rs != 0) {
            store_->CloseReadSession(rs);
        }
        return segments;
    };
    ASSERT_EQ(readable(), 1);
    // Another program takes the rest of the volume: the check's write into its sparse test file fails.
    ASSERT_TRUE(tmpfs.FillUp());
    // E's folder goes: its error tells that the disk check has run.
    std::filesystem::rename(folder_ + "/_NVR_DIR_", folder_ + "/_NVR_DIR_away");
    ASSERT_TRUE(MinutesUntil([] { return CountErrors(STOR_DISK_ERROR, "E") > 0; }));
    EXPECT_EQ(CountErrors(STOR_DISK_ERROR, "F"), 0);
    EXPECT_EQ(readable(), 1);
}

// A write of a record file that fails on a full volume leaves a hole: the file's hand-overs queued
// behind it are not written, although their blocks may still take data (a file recycled, or room
// freed meanwhile), since what lands beyond the hole lies outside everything the index can list.
TEST_F(RecoveryTest, NothingOfAFileIsWrittenBeyondItsFailedWrite) {
    const std::string folder = home_.MapFolder('F', "capacity=1025 alloc=thin");
    TmpfsMount tmpfs(folder, 64);
    if (!tmpfs.Mounted()) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    }
    constexpr DWORD kPart = 64 << 10;
    const std::vector<BYTE> earlier(kPart, 0xEE);
    {
        // The second part's blocks belong to the file already, the first part's do not.
        std::ofstream rec(folder + "/rec.bin", std::ios::binary);
        rec.seekp(kPart);
        rec.write(reinterpret_cast<const char*>(earlier.data()), kPart);
        ASSERT_TRUE(rec.flush());
    }
    ASSERT_TRUE(tmpfs.FillUp());
    CWriteWrap writer;
    ASSERT_TRUE(writer.InitializeWrite(nullptr, nullptr, 0));
    std::vector<BYTE> carry[AREA_COUNT];
    for (auto& c : carry) {
        c.assign(512, 0);
    }
    BYTE* const carries[AREA_COUNT] = {carry[0].data(), carry[1].data(), carry[2].data()};
    const DWORD pos[AREA_COUNT] = {0, kMetaAreaTop, kMetaAreaTop}, fills[AREA_COUNT] = {};
    WriteContext* ctx = writer.WriteOpen("F:/rec.bin", pos, carries, fills, 512, 1);
    ASSERT_NE(ctx, nullptr);
    for (BYTE seed : {1, 2}) { // two hand-overs, the second queued behind the first
        const auto part = Payload(kPart, seed);
        ASSERT_EQ(writer.WriteData(ctx, VIDEO_DATA, part.data(), kPart), kPart);
        ASSERT_TRUE(writer.FlushDataBuffer(ctx, FALSE));
    }
    writer.WriteClose(ctx, FALSE, nullptr, nullptr);
    writer.Stop();
    EXPECT_TRUE(ReadFileBytes(folder + "/rec.bin", kPart, kPart) == earlier);
}

TEST_F(RecoveryTest, RecordFileThatCannotBeOpenedMovesTheCameraOn) {
    ASSERT_EQ(Open("E"), 1);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, kT0, 1);
    std::filesystem::remove(pkg_ + "/Rec00001.mp4");
    h = StreamHeader(2);
    EXPECT_EQ(store_->WriteMediaData(1, h.data(), 40, 3, 1), 0); // the switch to Rec00001 fails
    EXPECT_EQ(CountErrors(STOR_FATAL_ERROR, RecFilePath("E:/_NVR_DIR_/Package000", 1)), 1);
    Key(1, kT0 + 1, 2); // the next write takes Rec00002
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00002.mp4", 40, 4096), Payload(4096, 2));
    EXPECT_EQ(+FileRec(2).CID, 1);
}

TEST_F(RecoveryTest, CloseWithNothingWrittenReturns) {
    ASSERT_EQ(Open("E", 2), 1);
    auto h = StreamHeader(1);
    for (WORD cid : {1, 2}) {
        ASSERT_EQ(store_->OpenWriteSession(cid, h.data(), 40), 1);
    }
    EXPECT_EQ(store_->OpenWriteSession(3, h.data(), 40), STOR_TASKS_REACH_LIMIT);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->CloseWriteSession(2));
    // Closed sessions in the reuse map do not count against the limit.
    EXPECT_EQ(store_->OpenWriteSession(3, h.data(), 40), 1);
    EXPECT_EQ(store_->OpenWriteSession(4, h.data(), 40), 1);
    EXPECT_EQ(store_->OpenWriteSession(5, h.data(), 40), STOR_TASKS_REACH_LIMIT);
}

// A close that has nothing left to write (everything handed over on sector boundaries) returns at once.
TEST_F(RecoveryTest, CloseAfterAlignedHandOverReturns) {
    ASSERT_EQ(Open("E"), 1);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    auto d = Payload(512 - 40, 3);
    ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 2, 1), 1);
    ASSERT_TRUE(store_->FlushData(1));
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40, d.size()), d);
}

// Stored times are unsigned 32-bit: recordings after January 2038 are found by their times.
TEST_F(RecoveryTest, RecordsAfter2038) {
    const time_t late = 2200000000; // 2039
    SetClock(late);
    ASSERT_EQ(Open("E"), 1);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, late, 1);
    Key(1, late + 5, 2);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    HREADSESSION r = store_->OpenReadSession(1, 0xFF, late - 10, late + 10);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    ASSERT_EQ(store_->GetSegmentList(r, &list, &a, &b), 1);
    EXPECT_EQ(a, INT64(late));
    EXPECT_EQ(b, INT64(late + 5));
    SEGMENT_READ_INFO* seg = nullptr;
    DWORD off = 0;
    ASSERT_TRUE(store_->SeekVideoByTime(r, late + 4, &seg, &off));
    EXPECT_EQ(off, 40u + 4096);
    EXPECT_TRUE(store_->CloseReadSession(r));
}

// What the store finds after a crash, simulated by putting back index copies taken earlier: the data
// on disk is whole, the index lags behind it.
class CrashRecoveryTest : public RecoveryTest {
protected:
    void Piece(WORD cid, DWORD type, time_t at, size_t len, BYTE seed) {
        SetClock(at);
        const auto d = Payload(len, seed);
        ASSERT_EQ(store_->WriteMediaData(cid, d.data(), DWORD(d.size()), type, 1), 1);
        written_.insert(written_.end(), d.begin(), d.end());
    }
    void SaveIndexes() {
        saved_[0] = ReadFileBytes(pkg_ + "/Index00.bin", 0, IndexFileSize(4));
        saved_[1] = ReadFileBytes(pkg_ + "/Index01.bin", 0, IndexFileSize(4));
    }
    // Puts back the index copies saved earlier and the store's open mark, as a crash leaves them.
    void PutBackIndexes() {
        WriteFileBytes(pkg_ + "/Index00.bin", 0, saved_[0].data(), saved_[0].size());
        WriteFileBytes(pkg_ + "/Index01.bin", 0, saved_[1].data(), saved_[1].size());
        std::ofstream(folder_ + "/_NVR_DIR_/" + kOpenMark).put('\n');
    }
    // Camera 1 ends its session, the store closes and the index copies saved earlier are put back, as
    // a crash would leave them; the segments of camera 1 that the store opened again finds.
    std::vector<std::pair<SEGMENT_READ_INFO, std::vector<BYTE>>> CrashAndReopen() {
        EXPECT_TRUE(store_->CloseWriteSession(1));
        EXPECT_TRUE(store_->Release());
        PutBackIndexes();
        EXPECT_EQ(Open("E"), 1);
        return Segments();
    }
    // Bytes that reading camera 1's only segment to its end hands out (the file's header included);
    // every byte must be the header or written data.
    size_t ReadAll() {
        HREADSESSION r = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        EXPECT_EQ(store_->GetSegmentList(r, &list, &a, &b), 1);
        std::vector<BYTE> got, chunk(0x10000);
        for (int n; list && (n = store_->ReadVideoData(r, list, 1, DWORD(got.size()), chunk.data(),
                                                       DWORD(chunk.size()))) != 0;) {
            if (n == -3) {
                continue; // the file's header, told once
            }
            if (n < 0) {
                ADD_FAILURE() << n;
                break;
            }
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
        store_->CloseReadSession(r);
        const size_t head = std::min<size_t>(got.size(), 40);
        const size_t n = std::min(written_.size(), got.size() - head);
        EXPECT_TRUE(std::equal(written_.begin(), written_.begin() + n, got.begin() + head));
        return got.size();
    }
    // The segments of camera 1 with their data.
    std::vector<std::pair<SEGMENT_READ_INFO, std::vector<BYTE>>> Segments() {
        std::vector<std::pair<SEGMENT_READ_INFO, std::vector<BYTE>>> out;
        HREADSESSION r = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        store_->GetSegmentList(r, &list, &a, &b);
        for (SEGMENT_READ_INFO* seg = list; seg; seg = seg->next) {
            std::vector<BYTE> data(seg->dataLen);
            int got = store_->ReadVideoData(r, seg, 1, 0, data.data(), seg->dataLen);
            if (got == -3) {
                got = store_->ReadVideoData(r, seg, 1, 0, data.data(), seg->dataLen);
            }
            EXPECT_EQ(got, int(seg->dataLen));
            out.push_back({*seg, data});
        }
        store_->CloseReadSession(r);
        return out;
    }
    std::vector<BYTE> written_;
    std::vector<BYTE> saved_[2];
};

TEST_F(CrashRecoveryTest, OpeningAddsWholeDataBeyondTheIndexAsSegments) {
    ASSERT_EQ(Open("E"), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 3; ++k) {
        Piece(1, 1, kT0 + k, 4096, BYTE(k));
    }
    ASSERT_TRUE(store_->FlushData(1));
    SaveIndexes(); // the last index update before the "crash"
    const size_t indexed = written_.size();
    Piece(1, 2, kT0 + 3, 2000, 3);
    Piece(1, 1, kT0 + 4, 4096, 4);
    Piece(1, 2, kT0 + 5, 2000, 5);
    Piece(1, 1, kT0 + 6, 4096, 6);
    const size_t whole = written_.size();
    Piece(1, 2, kT0 + 7, 2000, 7); // after the last key frame: no entry says where it ends
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    PutBackIndexes();

    ASSERT_EQ(Open("E"), 1);
    auto segs = Segments();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].second.size(), 40 + indexed);
    EXPECT_EQ(segs[1].second, std::vector<BYTE>(written_.begin() + indexed, written_.begin() + whole));
    EXPECT_EQ(segs[1].first.endTime, UINT64(kT0 + 6));
    SEGMENT_READ_INFO* seg = nullptr;
    DWORD off = 0;
    HREADSESSION r = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    ASSERT_EQ(store_->GetSegmentList(r, &list, &a, &b), 2);
    ASSERT_TRUE(store_->SeekVideoByTime(r, kT0 + 6, &seg, &off));
    EXPECT_EQ(off, 2000u + 4096 + 2000); // the key frame at kT0 + 6 within the recovered segment
    store_->CloseReadSession(r);

    // The camera continues the file from the next sector after the recovered data; a crash before
    // that session's first index update is recovered from there.
    SaveIndexes();
    written_.clear();
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Piece(1, 2, kT0 + 20, 1000, 20);
    Piece(1, 1, kT0 + 21, 4096, 21);
    Piece(1, 1, kT0 + 22, 4096, 22);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    PutBackIndexes();
    ASSERT_EQ(Open("E"), 1);
    segs = Segments();
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[2].second, written_);
    EXPECT_EQ(segs[2].first.beginTime, UINT64(kT0 + 21));
    EXPECT_EQ(segs[2].first.endTime, UINT64(kT0 + 22));
}

// After a close the index lists everything written: opening adds nothing from what follows it, even
// where a recycled file holds key frames of later times (recorded before the clock was set back).
TEST_F(CrashRecoveryTest, NothingIsAddedAfterAClose) {
    ASSERT_EQ(Open("E"), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 40; ++k) { // key-frame entries beyond the sector the next session closes
        Piece(1, 1, kT0 + 1000 + k, 4096, BYTE(k));
    }
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    FILE_IDX_RECORD blank{}; // the file is taken again
    blank.status = 2;
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        WriteFileBytes(pkg_ + name, 1280, &blank, sizeof blank);
    }
    ASSERT_EQ(Open("E"), 1);
    written_.clear();
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 3; ++k) {
        Piece(1, 1, kT0 + k, 4096, BYTE(20 + k));
    }
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    ASSERT_EQ(Open("E"), 1);
    const auto segs = Segments();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].second.size(), 40 + written_.size());
}

// A camera at a low frame rate has seconds of frames after its last key frame: crash recovery walks
// the stream's framing and keeps every whole frame written after it.
// A private system stream at two frames a second: frame `number` written by camera 1.
class FramedTest : public CrashRecoveryTest {
protected:
    // `minute`: recordings of later minutes have later clocks and time stamps.
    void frame(DWORD number, bool key, int minute = 0) {
        SetClock(kT0 + 60 * minute + number / 2);
        streamformat::GroupFields g;
        g.firstNumber = number;
        g.stamp64 = (120 * minute + number) * 32;
        g.sizeWord = 0x1002;
        g.frameKind = key ? 0x1001 : 0x1002;
        g.frameRate = 2;
        g.wallClock = {2024, 3, 5, 10, minute, int(number / 2), 0};
        const std::vector<BYTE> payload(3000 + number, BYTE(number + 1));
        std::vector<BYTE> d;
        AppendGroup(d, g, {{WORD(key ? 0x1003 : 0x1004), payload.data(), DWORD(payload.size())}});
        ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), key ? 1 : 2, 1), 1);
        written_.insert(written_.end(), d.begin(), d.end());
    }
};

TEST_F(FramedTest, FramesAfterTheLastKeyFrameAreKept) {
    const auto h = FramedHeader();
    ASSERT_EQ(Open("E"), 1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (DWORD k = 0; k < 3; ++k) {
        frame(k, k == 0);
    }
    ASSERT_TRUE(store_->FlushData(1));
    SaveIndexes();
    const size_t indexed = written_.size();
    for (DWORD k = 3; k < 20; ++k) {
        frame(k, k == 3); // a key frame, then eight seconds of other frames
    }
    const auto segs = CrashAndReopen();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[1].second.size(), written_.size() - indexed);
    EXPECT_TRUE(segs[1].second == std::vector<BYTE>(written_.begin() + indexed, written_.end()));
    EXPECT_EQ(segs[1].first.endTime, UINT64(kT0 + 9)); // the last frame's time, not its key frame's
}

// A power cut can leave the index on disk, or key-frame entries found after it, naming stream data
// whose blocks never reached the disk: zeros. Crash recovery ends the segment with the last whole
// frame on disk, and its time with that frame's.
TEST_F(FramedTest, RecoveryEndsWithTheLastWholeFrameOnDisk) {
    const auto h = FramedHeader();
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "the index names the zeros" : "key-frame entries name the zeros");
        if (!indexed) {
            FILE_IDX_RECORD blank{}; // the file is taken anew
            blank.status = 2;
            for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
                WriteFileBytes(pkg_ + name, 1280, &blank, sizeof blank);
            }
        }
        written_.clear();
        ASSERT_EQ(Open("E"), 1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        size_t whole = 0;
        for (DWORD k = 0; k < 14; ++k) {
            if (k == 4) {
                ASSERT_TRUE(store_->FlushData(1));
                SaveIndexes();
            }
            if (k == 8) {
                whole = written_.size(); // frames 0 to 7 reach the disk, key frame 8 only in part
            }
            frame(k, k % 4 == 0);
        }
        EXPECT_TRUE(store_->CloseWriteSession(1));
        EXPECT_TRUE(store_->Release());
        if (indexed) {
            std::ofstream(folder_ + "/_NVR_DIR_/" + kOpenMark).put('\n');
        } else {
            PutBackIndexes();
        }
        const std::vector<BYTE> zeros(written_.size() - whole - 100, 0);
        WriteFileBytes(pkg_ + "/Rec00000.mp4", 40 + whole + 100, zeros.data(), zeros.size());
        ASSERT_EQ(Open("E"), 1);
        size_t listed = 0;
        UINT64 end = 0;
        for (const auto& [seg, data] : Segments()) {
            listed += seg.dataLen;
            end = std::max(end, seg.endTime);
        }
        EXPECT_EQ(listed, 40 + whole);
        EXPECT_EQ(end, UINT64(kT0 + 3)); // frame 7's time
        EXPECT_TRUE(store_->Release());
    }
}

// A recycled file still holds its earlier recording after what the camera writes now: the camera's
// segment ends where its data ends, after a close and after a crash; the older frames after it
// continue neither its time stamps nor its clock.
TEST_F(FramedTest, RecycledFileKeepsItsEarlierRecordingOutOfTheSegment) {
    const auto h = FramedHeader();
    for (const bool crash : {false, true}) {
        ASSERT_EQ(Open("E"), 1) << crash;
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        for (DWORD k = 0; k < 100; ++k) {
            frame(k, k % 10 == 0); // the earlier recording
        }
        EXPECT_TRUE(store_->CloseWriteSession(1));
        EXPECT_TRUE(store_->Release());
        // The file is taken again, as the file search hands out a file whose recordings go.
        FILE_IDX_RECORD blank{};
        blank.status = 2;
        for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
            WriteFileBytes(pkg_ + name, 1280, &blank, sizeof blank);
        }
        written_.clear();
        ASSERT_EQ(Open("E"), 1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        for (DWORD k = 0; k < 4; ++k) {
            frame(k, k == 0, 5);
        }
        ASSERT_TRUE(store_->FlushData(1));
        SaveIndexes();
        for (DWORD k = 4; k < 10; ++k) {
            frame(k, false, 5);
        }
        if (crash) {
            const auto segs = CrashAndReopen();
            ASSERT_EQ(segs.size(), 1u);
            EXPECT_EQ(segs[0].second.size(), 40 + written_.size());
            EXPECT_EQ(segs[0].first.endTime, UINT64(kT0 + 300 + 4)); // the time of frame 9
        } else {
            EXPECT_TRUE(store_->CloseWriteSession(1));
            EXPECT_TRUE(store_->Release());
            ASSERT_EQ(Open("E"), 1);
        }
        EXPECT_EQ(ReadAll(), 40 + written_.size()) << crash;
        EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40, written_.size()), written_) << crash;
        EXPECT_TRUE(store_->Release());
    }
}

// A record file cut short inside a frame: readers get the whole frames before the cut, before and
// after the store opens again, never the cut frame's first part.
TEST_F(FramedTest, FileCutShortEndsWithItsLastWholeFrame) {
    const auto h = FramedHeader();
    ASSERT_EQ(Open("E"), 1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (DWORD k = 0; k < 5; ++k) {
        frame(k, k == 0);
    }
    const size_t whole = written_.size();
    frame(5, false);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    std::filesystem::resize_file(pkg_ + "/Rec00000.mp4", 40 + whole + 1000);
    EXPECT_EQ(ReadAll(), 40 + whole);
    EXPECT_TRUE(store_->Release());
    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(ReadAll(), 40 + whole);
}

// The indexed key-frame entries end on a sector boundary, so only the zero padding a closed session
// leaves after its last byte tells a session that continued the file after the store opened again.
TEST_F(CrashRecoveryTest, ContinuedFileIsToldFromTheSameSessionBySectorPadding) {
    ASSERT_EQ(Open("E"), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 16; ++k) { // 16 entries of 32 bytes: one whole sector of the key-frame index
        Piece(1, 1, kT0 + k, 4096, BYTE(k));
    }
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    ASSERT_EQ(Open("E"), 1);
    SaveIndexes();
    written_.clear();
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Piece(1, 2, kT0 + 30, 1000, 30);
    Piece(1, 1, kT0 + 31, 4096, 31);
    const auto segs = CrashAndReopen();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[1].first.beginTime, UINT64(kT0 + 31));
    EXPECT_EQ(segs[1].second, written_);
}

// A disk that turns read-only under a recording camera: while the store runs, its recordings stay
// listed up to what reached the disk, beyond the index on disk, and they play back.
TEST_F(CrashRecoveryTest, RecordingsOfADiskTurnedReadOnlyStayListedAndReadable) {
    ASSERT_EQ(Open("E"), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Piece(1, 1, kT0, 4096, 0);
    ASSERT_TRUE(store_->FlushData(1)); // the file's first index entry
    SaveIndexes();
    for (int k = 1; k < 6; ++k) {
        Piece(1, 1, kT0 + k, 4096, BYTE(k));
    }
    ASSERT_TRUE(store_->FlushData(1));
    PutBackIndexes(); // the index on disk lags behind the data
    win32::testing::FailingFolder readOnly(folder_, EROFS);
    SetClock(kT0 + 6);
    const auto d = Payload(4096, 6);
    store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1);
    EXPECT_FALSE(store_->FlushData(1));
    ASSERT_TRUE(WaitFor([&] { return store_->GetLoopRecordFiles() == 0; })); // the disk is marked
    win32::testing::AdvanceTicks(6000);
    store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1); // tries to write on
    auto all = h;
    all.insert(all.end(), written_.begin(), written_.end());
    std::vector<BYTE> listed;
    EXPECT_TRUE(WaitFor([&] {
        listed.clear();
        for (const auto& seg : Segments()) {
            listed.insert(listed.end(), seg.second.begin(), seg.second.end());
        }
        return listed.size() >= all.size();
    }));
    EXPECT_TRUE(listed == all) << listed.size() << " bytes listed of " << all.size();
}

// A crash soon after the camera took its next file, in the second its previous file ended: the next
// file is the camera's last one, and what reached it after its first index entry is found.
TEST_F(CrashRecoveryTest, CrashSoonAfterAFileSwitchKeepsTheNextFilesData) {
    ASSERT_EQ(Open("E"), 1);
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 3; ++k) {
        Piece(1, 1, kT0 + k, 4096, BYTE(k));
    }
    // The stream's header changes: the camera goes on in file 1 in the second file 0 ends.
    SetClock(kT0 + 3);
    h = StreamHeader(2);
    ASSERT_EQ(store_->WriteMediaData(1, h.data(), 40, 3, 1), 1);
    written_.clear();
    Piece(1, 1, kT0 + 3, 4096, 3);
    ASSERT_TRUE(store_->FlushData(1)); // file 1's first index entry
    SaveIndexes();
    for (int k = 4; k < 7; ++k) {
        Piece(1, 1, kT0 + k, 4096, BYTE(k));
    }
    size_t listed = 0;
    UINT64 end = 0;
    for (const auto& [seg, data] : CrashAndReopen()) {
        if (std::string(seg.fileName).find("Rec00001") != std::string::npos) {
            listed += data.size();
            end = std::max(end, seg.endTime);
        }
    }
    EXPECT_EQ(listed, 40 + written_.size());
    EXPECT_EQ(end, UINT64(kT0 + 6));
}

// An index update cut off between its header writes leaves one copy torn: the store still opens,
// from the copy that holds a whole state.
TEST_F(CrashRecoveryTest, TornIndexCopyDoesNotKeepTheStoreShut) {
    int segments = 0;
    for (const char* torn : {"/Index00.bin", "/Index01.bin"}) {
        ASSERT_EQ(Open("E"), 1) << torn;
        RecordKeyFrames(1, 3);
        EXPECT_TRUE(store_->Release());
        const DWORD bad = 0x12345678;
        WriteFileBytes(pkg_ + torn, 1276, &bad, sizeof(bad));
        ASSERT_EQ(Open("E"), 1) << torn;
        EXPECT_EQ(SegmentsOf(1), ++segments) << torn; // the camera's next run continues its file
        EXPECT_TRUE(store_->Release());
        EXPECT_EQ(CheckDisk('E'), 2) << torn;
    }
}

// A camera that writes little still has its data and index on disk 30 s after the last update.
TEST_F(CrashRecoveryTest, IndexUpdateComesOnTimeAtAnyBitrate) {
    ASSERT_EQ(Open("E"), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Piece(1, 1, kT0, 4096, 1);
    EXPECT_EQ(FileRec(0).status, 2); // nothing handed over yet
    win32::testing::AdvanceTicks(31000);
    EXPECT_TRUE(WaitFor([&] { return FileRec(0).status == 0 && FileRec(0).endTime == DWORD(kT0); }, 20));
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40, 4096), written_);
    EXPECT_EQ(ReadRecord<SEGMENT_IDX_RECORD>(pkg_ + "/Index00.bin", 1280 + 32 * 4).videoEndPos,
              40u + 4096 - 1);
}

// A record file cut short: what it still holds stays readable, before and after the store opens
// again, and opening gives the file its full size back.
TEST_F(CrashRecoveryTest, RecordFileCutShort) {
    ASSERT_EQ(Open("E"), 1);
    RecordKeyFrames(1, 3);
    const std::string rec = pkg_ + "/Rec00000.mp4";
    const auto whole = ReadFileBytes(rec, 0, 40 + 3 * 4096);
    const std::vector<BYTE> kept(whole.begin(), whole.begin() + 8192);
    HREADSESSION r = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    ASSERT_EQ(store_->GetSegmentList(r, &list, &a, &b), 1);
    std::filesystem::resize_file(rec, 8192);
    std::vector<BYTE> data(list->dataLen);
    EXPECT_EQ(store_->ReadVideoData(r, list, 0, 0, data.data(), 40), 40);
    ASSERT_EQ(store_->ReadVideoData(r, list, 1, 0, data.data(), list->dataLen), 8192);
    EXPECT_EQ(std::vector<BYTE>(data.begin(), data.begin() + 8192), kept);
    EXPECT_EQ(store_->ReadVideoData(r, list, 1, 8192, data.data(), list->dataLen), 0);
    store_->CloseReadSession(r);
    EXPECT_TRUE(store_->Release());

    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(std::filesystem::file_size(rec), UINT64(kRecFileSize));
    auto segs = Segments();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].second, kept);
    EXPECT_EQ(store_->GetLoopRecordFiles(), 3u);
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(CheckDisk('E'), 2);
}

// An entry whose segment end lies inside the stream area but past the data written: the reader
// hands out the written data and then nothing, never the unwritten space as video.
TEST_F(CrashRecoveryTest, ASegmentEndPastTheWrittenDataIsNotRead) {
    ASSERT_EQ(Open("E"), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Piece(1, 1, kT0, 4096, 1);
    Piece(1, 2, kT0 + 1, 3000, 2); // after the last key frame
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        auto s = ReadRecord<SEGMENT_IDX_RECORD>(pkg_ + name, 1280 + 32 * 4);
        s.videoEndPos = kMetaAreaTop - 0x100000;
        WriteFileBytes(pkg_ + name, 1280 + 32 * 4, &s, sizeof(s));
    }
    ASSERT_EQ(Open("E"), 1);
    const size_t got = ReadAll();
    EXPECT_GE(got, h.size() + written_.size());
    EXPECT_LT(got, h.size() + written_.size() + 512) << "only the padding of the last sector";
}

// An index that lists stream data never written: the reader hands out the whole frames that are
// there, not the zeros that pad their last sector.
TEST_F(FramedTest, NoZerosPastTheWrittenFrames) {
    const auto h = FramedHeader();
    ASSERT_EQ(Open("E"), 1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (DWORD k = 0; k < 4; ++k) {
        frame(k, k == 0);
    }
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        auto s = ReadRecord<SEGMENT_IDX_RECORD>(pkg_ + name, 1280 + 32 * 4);
        s.videoEndPos = kMetaAreaTop - 0x100000;
        WriteFileBytes(pkg_ + name, 1280 + 32 * 4, &s, sizeof(s));
    }
    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(ReadAll(), h.size() + written_.size());
}

// A key frame listed by an index entry that reached the disk while the frame's own write did not
// (its file system block was full): readers hand out none of its zeros, as data or as a key frame.
TEST_F(FramedTest, ReadersRefuseZerosListedAsAFrame) {
    const auto h = FramedHeader();
    ASSERT_EQ(Open("E"), 1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (DWORD k = 0; k < 5; ++k) {
        frame(k, k == 0);
    }
    const size_t start = written_.size();
    frame(5, true);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    const std::vector<BYTE> zeros(written_.size() - start);
    WriteFileBytes(pkg_ + "/Rec00000.mp4", 40 + start, zeros.data(), zeros.size());
    written_.resize(start);

    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(ReadAll(), h.size() + written_.size());
    HREADSESSION rs = store_->OpenReadSession(1, 0xFF, 0, 0x7FFFFFFF);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    ASSERT_EQ(store_->GetSegmentList(rs, &list, &a, &b), 1);
    std::vector<BYTE> key(0x10000);
    DWORD len = DWORD(key.size());
    EXPECT_EQ(store_->ReadIFrameData(rs, 0, kT0 + 2, key.data(), &len), STOR_READ_FILE_FAIL);
    len = DWORD(key.size());
    EXPECT_GT(store_->ReadIFrameData(rs, 0, kT0, key.data(), &len), 3000);
    store_->CloseReadSession(rs);
}

// Both index copies torn: the index rebuilt from the record file gives each segment the whole frames
// written after its last key frame, the first segment up to where the next session begins.
TEST_F(FramedTest, RebuiltIndexKeepsEachSegmentsFramesAfterItsLastKeyFrame) {
    const auto h = FramedHeader();
    std::vector<std::vector<BYTE>> sessions;
    for (int minute : {0, 1}) { // after the store opened again, the camera writes on in its file
        ASSERT_EQ(Open("E"), 1);
        written_.clear();
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        for (DWORD k = 0; k < 4; ++k) {
            frame(k, k == 0, minute);
        }
        EXPECT_TRUE(store_->CloseWriteSession(1));
        EXPECT_TRUE(store_->Release());
        sessions.push_back(written_);
    }
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        auto head = ReadRecord<FILE_IDX_HEADER>(pkg_ + name, 0);
        head.updateCount++; // cut off between the header writes: the checksum no longer holds
        WriteFileBytes(pkg_ + name, 0, &head, sizeof(head));
    }
    ASSERT_EQ(FixFormatedDisk('E'), 1);
    ASSERT_TRUE(WaitFor([] { return GetFixProgress('E') == 100 && GetFixError('E') != 0; }));
    EXPECT_EQ(GetFixError('E'), FIX_INDEX_REBUILT);

    ASSERT_EQ(Open("E"), 1);
    const auto segs = Segments();
    ASSERT_EQ(segs.size(), 2u);
    auto first = h;
    first.insert(first.end(), sessions[0].begin(), sessions[0].end());
    EXPECT_EQ(segs[0].second.size(), first.size());
    EXPECT_TRUE(segs[0].second == first);
    EXPECT_EQ(segs[1].second.size(), sessions[1].size());
    EXPECT_TRUE(segs[1].second == sessions[1]);
}

// A file given up after a failed write because it has no room left goes back to the file search:
// once every session closed, new cameras can take every file of the store.
TEST_F(RecoveryTest, FileGivenUpAfterAFailedWriteIsGivenBack) {
    ASSERT_EQ(Open("E", 8, 2), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    auto key = [&](WORD cid, int k) {
        SetClock(kT0 + k);
        const auto d = Payload(4096, BYTE(k));
        return store_->WriteMediaData(cid, d.data(), DWORD(d.size()), 1, 1);
    };
    for (int k = 0; k < 255; ++k) { // segments 0 to 254; the next write opens segment 255
        ASSERT_EQ(key(1, k), 1);
        ASSERT_EQ(store_->SwitchSegment(1), 1);
    }
    ASSERT_TRUE(store_->FlushData(1));
    auto fail = [&](int k) {
        win32::testing::FileSizeLimit full(128 << 10); // the key-frame index lies far beyond
        const auto errors = [] {
            return CountErrors(STOR_DISK_FULL, "E") + CountErrors(STOR_DISK_ERROR, "E");
        };
        const int before = errors();
        key(1, k);
        (void)store_->FlushData(1);
        EXPECT_TRUE(WaitFor([&] { return errors() > before; }));
    };
    fail(300);
    win32::testing::AdvanceTicks(6000);
    ASSERT_EQ(key(1, 301), 1); // written on in segment 255, the file's last
    ASSERT_TRUE(store_->FlushData(1));
    fail(302);
    win32::testing::AdvanceTicks(6000);
    ASSERT_EQ(key(1, 303), 1); // in another file
    ASSERT_TRUE(store_->FlushData(1));
    ASSERT_TRUE(store_->CloseWriteSession(1));
    for (WORD cid = 2; cid <= 5; ++cid) { // the store's four files, each to one camera
        const auto other = StreamHeader(BYTE(cid));
        ASSERT_EQ(store_->OpenWriteSession(cid, other.data(), 40), 1) << cid;
        ASSERT_EQ(key(cid, 400 + cid), 1) << cid;
        ASSERT_TRUE(store_->FlushData(cid)) << cid;
    }
}

// A power cut soon after the disk was prepared and a camera took a file: what reached the disk is
// found at the next start, never taken as blank and written over.
class PowerCutTest : public CrashRecoveryTest {
protected:
    // Camera 1's data and its `keys` key-frame entries are in file 0: written out by the hand-over
    // due after a second.
    void WaitUntilOnDisk(int keys) {
        const std::string path = pkg_ + "/Rec00000.mp4";
        const std::vector<BYTE> none(sizeof(IFRAME_IDX_RECORD));
        ASSERT_TRUE(WaitFor([&] {
            win32::testing::AdvanceTicks(1500);
            return ReadFileBytes(path, 40, written_.size()) == written_ &&
                   ReadFileBytes(path, kMetaAreaTop + 32ull * (keys - 1), none.size()) != none;
        }));
    }
    // The store goes down with the disk: nothing it writes from now on reaches the disk.
    void StoreGoesDown() {
        (void)store_->CloseWriteSession(1);
        (void)store_->Release();
    }
};

TEST_F(PowerCutTest, PreparedDiskOpensAfterAPowerCut) {
    const std::string folder = home_.MapFolder('F', "capacity=1025 alloc=sparse");
    {
        win32::testing::PowerCut power(folder);
        Prepare('F');
        power.Cut();
    }
    EXPECT_EQ(CheckDisk('F'), 2);
    ASSERT_EQ(Open("F"), 1);
    EXPECT_EQ(store_->GetLoopRecordFiles(), 4u);
}

// The first index entry of the file a camera takes reaches the disk with the file's first data: the
// frames written after it are recovered from there.
TEST_F(PowerCutTest, FileTakenBeforeACutIsTheCamerasAfterIt) {
    ASSERT_EQ(Open("E"), 1);
    {
        win32::testing::PowerCut power(folder_);
        const auto h = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        Piece(1, 1, kT0, 4096, 0);
        ASSERT_TRUE(store_->FlushData(1)); // the file's first index update
        for (int k = 1; k < 6; ++k) {
            Piece(1, 1, kT0 + k, 4096, BYTE(k));
        }
        WaitUntilOnDisk(6);
        power.Cut();
        StoreGoesDown();
    }
    ASSERT_EQ(Open("E"), 1);
    std::vector<BYTE> listed;
    for (const auto& seg : Segments()) {
        listed.insert(listed.end(), seg.second.begin(), seg.second.end());
    }
    auto all = StreamHeader(1);
    all.insert(all.end(), written_.begin(), written_.end());
    EXPECT_EQ(listed.size(), all.size());
    EXPECT_TRUE(listed == all);
    RecordKeyFrames(2, 3); // another camera takes another file
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40, written_.size()), written_);
}

// Even with no index entry on disk (the cut came before it), a file that holds whole recordings is
// kept: listed under no camera, never offered as blank.
TEST_F(PowerCutTest, RecordingsOfAFileListedBlankAreKept) {
    ASSERT_EQ(Open("E"), 1);
    {
        win32::testing::PowerCut power(folder_);
        std::optional<win32::testing::HoldWrites> index(std::in_place, "/Index00.bin");
        const auto h = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        for (int k = 0; k < 4; ++k) {
            Piece(1, 1, kT0 + k, 4096, BYTE(k));
        }
        WaitUntilOnDisk(4);
        ASSERT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() > 0; }));
        power.Cut();
        index.reset(); // the index update that waited fails
        StoreGoesDown();
    }
    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(+FileRec(0).CID, +kNoCamera);
    EXPECT_EQ(FileRec(0).segRecNums, 1);
    EXPECT_EQ(store_->GetLoopRecordFiles(), 3u);
    RecordKeyFrames(2, 3);
    EXPECT_EQ(ReadFileBytes(pkg_ + "/Rec00000.mp4", 40, written_.size()), written_);
}

TEST(WriterLimits, CompletionThreadsAreCappedNotRefused) {
    EXPECT_EQ(CWriteWrap::CompletionThreadCount(4), 8u);
    EXPECT_EQ(CWriteWrap::CompletionThreadCount(32), 64u);
    EXPECT_EQ(CWriteWrap::CompletionThreadCount(40), 64u);
}

} // namespace
} // namespace quarvane::testing
