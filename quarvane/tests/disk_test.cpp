#include "store_fixture.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quarvane::testing {
namespace {

using DiskTest = StoreTest;

std::string Pkg(const std::string& folder) {
    return folder + "/_NVR_DIR_/Package000";
}

TEST_F(DiskTest, PreparedFolderHoldsTheLayout) {
    EXPECT_EQ(FormatDisk('a', 0), 3);
    EXPECT_EQ(FormatDisk('1', 0), 3);
    home_.MapFolder('F', "capacity=1024 alloc=sparse");
    EXPECT_EQ(FormatDisk('F', 0), 6);
    EXPECT_EQ(CancelFormatDisk('G'), 1);

    const std::string e = Prepare('E');
    EXPECT_EQ(CheckDisk('E'), 2);
    EXPECT_EQ(GetFormatedSpace('E'), 1);
    EXPECT_DOUBLE_EQ(CalculateFormatedSpace('E'), 1.0);
    auto head = ReadRecord<ALLOC_HEADER>(e + "/_NVR_DIR_/AllocFiles.des", 0);
    EXPECT_EQ(head.packageCount, 1u);
    auto entry = ReadRecord<ALLOC_ENTRY>(e + "/_NVR_DIR_/AllocFiles.des", 12);
    EXPECT_EQ(entry.fileNum, 4);
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        auto ih = ReadRecord<FILE_IDX_HEADER>(Pkg(e) + name, 0);
        EXPECT_EQ(ih.version, 3u);
        EXPECT_EQ(ih.fileCount, 4u);
        EXPECT_EQ(ih.crc, Crc32(&ih, 1276));
        for (DWORD i = 0; i < 4; ++i) {
            auto r = ReadRecord<FILE_IDX_RECORD>(Pkg(e) + name, 1280 + 32 * i);
            EXPECT_EQ(r.fileID, i);
            EXPECT_EQ(r.status, 2);
        }
    }
}

// The space check comes before the old store is deleted and counts the space its files give back:
// a disk too small keeps its store, and a prepared disk can be prepared again in its own space.
TEST_F(DiskTest, PreparationRefusedForSpaceKeepsTheOldStore) {
    const std::string small = home_.MapFolder('F', "capacity=1024 alloc=sparse");
    std::filesystem::create_directories(small + "/_NVR_DIR_");
    std::ofstream(small + "/_NVR_DIR_/keep.bin") << "recordings";
    EXPECT_EQ(FormatDisk('F', 0), 6);
    EXPECT_TRUE(std::filesystem::exists(small + "/_NVR_DIR_/keep.bin"));

    const std::string e = Prepare('E');
    EXPECT_EQ(FormatDisk('E', 8), 6); // 8 MB more kept free than the disk can give
    EXPECT_EQ(CheckDisk('E'), 2);
    EXPECT_EQ(FormatDisk('E', 0), 1); // the old store's space counts
    EXPECT_TRUE(WaitFor([] { return GetFormatProgress('E') == 100; }));
    EXPECT_EQ(CheckDisk('E'), 2);
    EXPECT_EQ(GetFormatedSpace('E'), 1);
}

TEST_F(DiskTest, CheckDiskTellsDamage) {
    struct Case {
        const char* name;
        std::function<void(const std::string& store)> damage;
        int expected;
    };
    const Case cases[] = {
        {"sound", [](const std::string&) {}, 2},
        {"no store folder", [](const std::string& s) { std::filesystem::remove_all(s); }, 0},
        {"torn index header",
         [](const std::string& s) {
             auto ih = ReadRecord<FILE_IDX_HEADER>(s + "/Package000/Index00.bin", 0);
             ih.updateCount++;
             WriteFileBytes(s + "/Package000/Index00.bin", 0, &ih, sizeof(ih));
         },
         1},
        {"torn reference header",
         [](const std::string& s) {
             auto ih = ReadRecord<FILE_IDX_HEADER>(s + "/Package000/Index01.bin", 0);
             ih.crc ^= 1;
             WriteFileBytes(s + "/Package000/Index01.bin", 0, &ih, sizeof(ih));
         },
         1},
        {"missing record file",
         [](const std::string& s) { std::filesystem::remove(s + "/Package000/Rec00002.mp4"); }, 1},
        {"file counts differ",
         [](const std::string& s) {
             const std::string ref = s + "/Package000/Index01.bin";
             auto ih = ReadRecord<FILE_IDX_HEADER>(ref, 0);
             ih.fileCount = 3;
             ih.crc = Crc32(&ih, 1276);
             WriteFileBytes(ref, 0, &ih, sizeof(ih));
             std::filesystem::resize_file(ref, IndexFileSize(3));
         },
         1},
        {"101 packages",
         [](const std::string& s) {
             ALLOC_HEADER h{101, 0};
             WriteFileBytes(s + "/AllocFiles.des", 0, &h, sizeof(h));
             std::filesystem::resize_file(s + "/AllocFiles.des", 12 + 4 * 101);
         },
         1},
        {"table shorter than announced",
         [](const std::string& s) {
             ALLOC_HEADER h{3, 0};
             WriteFileBytes(s + "/AllocFiles.des", 0, &h, sizeof(h));
         },
         1},
    };
    for (const auto& c : cases) {
        const std::string folder = Prepare('E');
        c.damage(folder + "/_NVR_DIR_");
        EXPECT_EQ(CheckDisk('E'), c.expected) << c.name;
        EXPECT_EQ(CheckDisk('e'), c.expected) << c.name;
    }
}

TEST_F(DiskTest, OpeningMarksDisksAndUndoesFailures) {
    Prepare('E');
    home_.MapFolder('D', "capacity=2000 alloc=sparse");
    struct Params {
        int disks;
        DWORD rec, play;
        int expected;
    } params[] = {{0, 8, 8, -17},   {27, 8, 8, -17}, {1, 0, 8, -17},
                  {1, 513, 8, -17}, {1, 8, 0, -17},  {1, 8, 129, -17}};
    for (const auto& p : params) {
        IVykStore* s = nullptr;
        ASSERT_EQ(NewDiskClass(&s), 1);
        SERVICE_PARAM sp{};
        sp.diskNum = BYTE(p.disks);
        std::memset(sp.diskLetters, 'E', sizeof(sp.diskLetters));
        sp.maxRecordTasks = p.rec;
        sp.maxPlaybackTasks = p.play;
        EXPECT_EQ(s->Initialize(&sp), p.expected);
        EXPECT_FALSE(s->Release());
        EXPECT_EQ(s->OpenWriteSession(1, nullptr, 40), STOR_NOT_INIT);
        EXPECT_EQ(s->OpenReadSession(1, 1, 0, 1), 0u);
        EXPECT_EQ(DelDiskClass(&s), 1);
    }
    EXPECT_EQ(DelDiskClass(nullptr), 0);

    // "D" is not prepared: nothing stays marked.
    EXPECT_EQ(Open("ED"), STOR_DISK_UNFORMATTED);
    EXPECT_EQ(CheckDisk('E'), 2);
    EXPECT_FALSE(store_->Release());

    ASSERT_EQ(Open("e"), 1);
    EXPECT_EQ(Open("E"), STOR_HAS_INIT);
    EXPECT_EQ(CheckDisk('e'), 3);
    EXPECT_EQ(FormatDisk('E', 0), 8);
    double total = 0, blank = 0;
    store_->GetDiskSpace(&total, &blank);
    EXPECT_DOUBLE_EQ(total, 1024.0);
    EXPECT_DOUBLE_EQ(blank, 1024.0);
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(CheckDisk('E'), 2);

    // Opened again, the space is counted once.
    ASSERT_EQ(Open("E"), 1);
    store_->GetDiskSpace(&total, &blank);
    EXPECT_DOUBLE_EQ(total, 1024.0);
    EXPECT_TRUE(store_->Release());
}

// A drive table with a line that names no drive (here a letter listed again for another folder)
// opens nothing; nor does a disk whose folder is gone.
TEST_F(DiskTest, OpeningRefusesABadDriveTableAndAMissingFolder) {
    const std::string folder = Prepare('E');
    const std::string table = home_.Path() + "/drives.conf";
    std::string lines;
    std::getline(std::ifstream(table), lines, '\0');
    std::ofstream(table, std::ios::app) << "E: " << home_.Path() << "/fresh\n";
    win32::ReloadDriveTable();
    EXPECT_EQ(Open("E"), STOR_DRIVE_TABLE_BAD);
    EXPECT_EQ(CheckDisk('E'), 2); // not marked in use

    std::ofstream(table, std::ios::trunc) << lines;
    win32::ReloadDriveTable();
    ASSERT_TRUE(win32::DriveTableErrors().empty());
    std::filesystem::rename(folder, folder + ".away");
    EXPECT_EQ(Open("E"), STOR_DRIVE_MISSING);
    std::filesystem::rename(folder + ".away", folder);
    EXPECT_EQ(Open("E"), 1);
}

// As another program: answers the disk check and the opening of drive E in the file named by
// QUARVANE_LOCK_RESULT.
TEST(StoreLockChild, Open) {
    const char* result = std::getenv("QUARVANE_LOCK_RESULT");
    if (result == nullptr) {
        GTEST_SKIP() << "runs only as the store lock test's child";
    }
    IVykStore* store = nullptr;
    ASSERT_EQ(NewDiskClass(&store), 1);
    SERVICE_PARAM p{};
    p.diskNum = 1;
    p.diskLetters[0] = 'E';
    p.maxRecordTasks = 1;
    p.maxPlaybackTasks = 1;
    const int check = CheckDisk('E');
    const int opened = store->Initialize(&p);
    std::ofstream(result) << check << " " << opened;
    store->Release();
    DelDiskClass(&store);
}

// Two programs never open one store: the second is refused while the first holds it, and its disk
// check calls the disk in use instead of looking into files that are being written.
TEST_F(DiskTest, AStoreOpensInOneProgramAtATime) {
    Prepare('E');
    const std::string result = home_.Path() + "/lock-result";
    auto other = [&] {
        std::filesystem::remove(result);
        setenv("QUARVANE_LOCK_RESULT", result.c_str(), 1);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=StoreLockChild.Open";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
        unsetenv("QUARVANE_LOCK_RESULT");
        int status = -1;
        if (spawned == 0) {
            waitpid(pid, &status, 0);
        }
        int check = 0, opened = 0;
        std::ifstream(result) >> check >> opened;
        return std::make_pair(check, opened);
    };
    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(other(), std::make_pair(3, STOR_DISK_IN_USE));
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(other(), std::make_pair(2, 1));
    ASSERT_EQ(Open("E"), 1); // the other program let go of it
}

} // namespace
} // namespace quarvane::testing

namespace quarvane::testing {
namespace {

// Damaged entries of a file that holds camera 1's recording: the disk check reports each kind, and
// opening the store lists the recording again from the record file.
TEST_F(DiskTest, DamagedIndexEntriesAreReportedAndFoundAnew) {
    struct Case {
        const char* name;
        std::function<void(FILE_IDX_RECORD&, SEGMENT_IDX_RECORD&)> damage;
    };
    const Case cases[] = {
        {"file number", [](FILE_IDX_RECORD& r, SEGMENT_IDX_RECORD&) { r.fileID = 3; }},
        {"segment count", [](FILE_IDX_RECORD& r, SEGMENT_IDX_RECORD&) { r.segRecNums = 300; }},
        {"times", [](FILE_IDX_RECORD& r, SEGMENT_IDX_RECORD&) { r.beginTime = r.endTime + 1; }},
        {"state", [](FILE_IDX_RECORD& r, SEGMENT_IDX_RECORD&) { r.status = 9; }},
        {"segment times", [](FILE_IDX_RECORD&, SEGMENT_IDX_RECORD& s) { s.segEndTime = s.segBeginTime - 1; }},
        {"segment area", [](FILE_IDX_RECORD&, SEGMENT_IDX_RECORD& s) { s.iframeBeginPos = 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A megabyte to spare: the file system's own blocks of the used record file stay counted.
        const std::string e = Prepare('E', 1026);
        ASSERT_EQ(Open("E"), 1);
        RecordKeyFrames(1, 3);
        ASSERT_EQ(SegmentsOf(1), 1);
        ASSERT_TRUE(store_->Release());
        for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
            auto r = ReadRecord<FILE_IDX_RECORD>(Pkg(e) + name, 1280);
            auto s = ReadRecord<SEGMENT_IDX_RECORD>(Pkg(e) + name, 1280 + 32 * 4);
            c.damage(r, s);
            WriteFileBytes(Pkg(e) + name, 1280, &r, sizeof(r));
            WriteFileBytes(Pkg(e) + name, 1280 + 32 * 4, &s, sizeof(s));
        }
        EXPECT_EQ(CheckDisk('E'), 1);
        ASSERT_EQ(Open("E"), 1);
        EXPECT_EQ(SegmentsOf(1), 1);
        ASSERT_TRUE(store_->Release());
        EXPECT_EQ(CheckDisk('E'), 2);
    }
}

} // namespace
} // namespace quarvane::testing
