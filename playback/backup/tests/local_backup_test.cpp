// The local backup worker over a real record store: the "RecordFiles" it writes (names, bytes, an
// earlier file kept beside the new one, cameras of one name apart, player files kept), staging into
// a private folder, and the checks and rules around a job.
#include "backup_fixture.h"

#include "platform/win32/codepage.h"
#include "playback/backup/backup_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace backup_testing;
namespace fs = std::filesystem;

namespace {

struct Job {
    BackupList list;
    ~Job() {
        for (BackupStruct* item : list)
            delete item;
    }
};

class LocalBackup : public RecordedStore {
protected:
    void Start(CFunLocalBackup& worker, Job& job, LONG target, const char* folder = "D:\\Backup") {
        ASSERT_EQ(worker.ModuleLocalBackupInit(&disk, kProgressMessage, kResultMessage, owner.hwnd, folder),
                  0);
        worker.SetBackupList(&job.list);
        ASSERT_EQ(worker.SetRecTypeMask(0xFF), 1);
        ASSERT_EQ(worker.SetTimeRange(job.list.front()->start, job.list.front()->end), 1);
        worker.StartStop(target);
        EXPECT_EQ(worker.IsRunning(), 1);
    }
    Owner owner;
};

// A span asked around the recordings names the files by the recordings' own first and last seconds.
TEST_F(LocalBackup, FilesAreNamedByTheRecordingNotBeyondIt) {
    const auto segments = Segments(kT0 - 20, kT0 + 50);
    ASSERT_EQ(segments.size(), 3u);
    Job job;
    job.list.push_back(Gather("cam", LONG(kT0 - 20), LONG(kT0 + 50)));
    CFunLocalBackup worker;
    Start(worker, job, 1);
    ASSERT_TRUE(owner.PumpUntil([&] { return !owner.results.empty(); }));
    EXPECT_EQ(owner.results, std::vector<LONG>{BackupDone});
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(fs::path(backupDrive) / "Backup" / "RecordFiles"))
        if (entry.path().extension() == ".mp4")
            written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected;
    for (const StoreSegment& s : segments)
        expected.push_back("cam_" + LocalText(s.start) + "-" + LocalText(s.end) + ".mp4");
    EXPECT_EQ(written, expected);
}

TEST_F(LocalBackup, WritesOneFilePerSegmentWithTheRecordedBytes) {
    const auto segments = Segments(kT0 + 3, kT0 + 25);
    ASSERT_EQ(segments.size(), 3u);
    // The camera's name holds a separator: its file names stay inside the folder.
    const std::string name = win32::Utf8ToGbk("前门/后院");
    Job job;
    job.list.push_back(Gather(name.c_str(), LONG(kT0 + 3), LONG(kT0 + 25)));
    const fs::path out = fs::path(backupDrive) / "Backup" / "RecordFiles";
    const std::string safe = win32::Utf8ToGbk("前门_后院");
    std::vector<std::string> names = {
        safe + "_" + LocalText(kT0 + 3) + "-" + LocalText(segments[0].end) + ".mp4",
        safe + "_" + LocalText(segments[1].start) + "-" + LocalText(segments[1].end) + ".mp4",
        safe + "_" + LocalText(segments[2].start) + "-" + LocalText(kT0 + 25) + ".mp4",
    };
    // A file of an earlier backup with the first name, and a player of the folder's own.
    fs::create_directories(out);
    std::ofstream(out / win32::GbkToUtf8(names[0]), std::ios::binary) << std::string(400000, '\xEE');
    const std::string earlier = names[0];
    names[0] = safe + "_" + LocalText(kT0 + 3) + "-" + LocalText(segments[0].end) + "(2).mp4";
    std::ofstream(out / "Player.exe") << "the folder's own player";
    std::ofstream(fs::path(home.Path()) / "Player.exe") << "the program's player";
    std::ofstream(fs::path(home.Path()) / "Reelctl.dll") << "the player library";

    CFunLocalBackup worker;
    Start(worker, job, 1);
    ASSERT_TRUE(owner.PumpUntil([&] { return !owner.results.empty(); }));
    EXPECT_EQ(owner.results, std::vector<LONG>{BackupDone});
    EXPECT_EQ(worker.IsRunning(), 0);
    ASSERT_GE(owner.percents.size(), 2u);
    // The message points at the job's status, read when it is taken: a late pump sees a later value.
    EXPECT_GE(owner.percents.front(), 1);
    EXPECT_TRUE(std::is_sorted(owner.percents.begin(), owner.percents.end()));
    EXPECT_EQ(owner.percents.back(), 100);

    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(win32::Utf8ToGbk(entry.path().filename().string()));
    std::vector<std::string> expected = names;
    expected.insert(expected.end(), {earlier, "Player.exe", "Reelctl.dll"});
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ReadAll(out / "Player.exe"), "the folder's own player");
    EXPECT_EQ(ReadAll(out / "Reelctl.dll"), "the player library");
    EXPECT_EQ(ReadAll(out / win32::GbkToUtf8(earlier)), std::string(400000, '\xEE'));

    // Each file: the stream header, then whole packets; together every packet from the key frame
    // at the start to the end, once and in order.
    std::vector<long> all;
    for (const std::string& n : names) {
        const std::string data = ReadAll(out / win32::GbkToUtf8(n));
        ASSERT_GE(data.size(), 40u) << n;
        EXPECT_EQ(data.substr(0, 40), std::string(40, 0x48)) << n;
        const auto seqs = Packets(data);
        ASSERT_FALSE(seqs.empty()) << n;
        EXPECT_EQ(std::count(seqs.begin(), seqs.end(), -1), 0) << "damaged or stale bytes in " << n;
        all.insert(all.end(), seqs.begin(), seqs.end());
    }
    ASSERT_FALSE(all.empty());
    // The store positions both ends on key frames: the start on the one of second 2 or 3, the end
    // before the one of second 24 or 25.
    EXPECT_EQ(all.front() % kPerSecond, 0);
    EXPECT_GE(all.front(), 2 * kPerSecond);
    EXPECT_LE(all.front(), 3 * kPerSecond);
    EXPECT_GE(all.back(), 24 * kPerSecond - 1);
    EXPECT_LE(all.back(), 25 * kPerSecond - 1);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_EQ(all[i], all[i - 1] + 1) << "at " << i;
    worker.ModuleLocalBackupUninit();
}

TEST_F(LocalBackup, StagesIntoAPrivateFolderHandedOverWhenDone) {
    ::setenv("TMPDIR", home.Path().c_str(), 1);
    Job job;
    job.list.push_back(Gather("cam", LONG(kT0 - 5), LONG(kT0 + 60)));
    // A planted "RecordFiles" in the shared temporary folder is neither used nor deleted.
    fs::create_directories(fs::path(home.Path()) / "RecordFiles");
    std::ofstream(fs::path(home.Path()) / "RecordFiles" / "someone-elses.txt") << "x";

    CFunLocalBackup worker;
    Start(worker, job, 0);
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.stagingDone == 1; }));
    EXPECT_TRUE(owner.results.empty());
    const std::string staged = worker.TakeStagedFolder();
    ASSERT_FALSE(staged.empty());
    EXPECT_TRUE(worker.TakeStagedFolder().empty()) << "handed over once";
    struct stat st {};
    ASSERT_EQ(::lstat(staged.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(staged).parent_path().parent_path(), fs::path(home.Path()));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(staged) / "RecordFiles"))
        files += entry.path().extension() == ".mp4";
    EXPECT_EQ(files, 3u);
    EXPECT_TRUE(fs::exists(fs::path(home.Path()) / "RecordFiles" / "someone-elses.txt"));
    EXPECT_TRUE(DeleteFolderTree(staged.c_str()));
    worker.ModuleLocalBackupUninit();
    ::unsetenv("TMPDIR");
}

TEST_F(LocalBackup, TooLittleSpaceWritesNothing) {
    // Drive D: is declared with 500 MB; a job of 500 MB or more does not fit (free must exceed it).
    Job job;
    job.list.push_back(Gather("cam", LONG(kT0 - 5), LONG(kT0 + 60)));
    job.list.front()->segments->length = 600u << 20;
    CFunLocalBackup worker;
    Start(worker, job, 1);
    ASSERT_TRUE(owner.PumpUntil([&] { return !owner.results.empty(); }));
    EXPECT_EQ(owner.results, std::vector<LONG>{BackupNoSpace});
    EXPECT_EQ(owner.percents, std::vector<LONG>{0});
    EXPECT_FALSE(fs::exists(fs::path(backupDrive) / "Backup"));
    EXPECT_EQ(worker.IsRunning(), 0);
}

// The first failed create, write or read ends the job as failed, and no cut file is left behind:
// files limited to 16 KiB, a file where the folder goes, recording lost from a record file.
TEST_F(LocalBackup, AFailedCreateWriteOrReadEndsTheJobAsFailed) {
    const fs::path out = fs::path(backupDrive) / "Backup" / "RecordFiles";
    const auto segments = Segments(kT0 + 3, kT0 + 25);
    ASSERT_EQ(segments.size(), 3u);
    fs::path record;
    for (const auto& e : fs::recursive_directory_iterator(home.Path()))
        if (e.path().filename() == "Rec00000.mp4")
            record = e.path();
    ASSERT_FALSE(record.empty());
    struct Case {
        const char* what;
        std::function<std::unique_ptr<win32::testing::FileSizeLimit>()> fail;
    } cases[] = {
        {"writes beyond 16 KiB fail",
         [] { return std::make_unique<win32::testing::FileSizeLimit>(16 << 10); }},
        {"the folder cannot be made",
         [&] {
             fs::create_directories(out.parent_path());
             std::ofstream(out) << "a file where the folder goes";
             return nullptr;
         }},
        // What the store leaves of a cut record file that it grows back to its full size: zeros
        // where the recording was. Its key-frame index stays, so the job finds the segments and
        // every read stops short of what the segment list names.
        {"the recording is lost past the record file's first 4 KiB",
         [&] {
             std::fstream f(record, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(4096);
             const std::string zeros((1 << 20) - 4096, '\0');
             f.write(zeros.data(), std::streamsize(zeros.size()));
             EXPECT_TRUE(f.flush()) << record;
             return nullptr;
         }},
        {"the record file is cut short",
         [&] {
             fs::resize_file(record, 4096);
             return nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fs::path(backupDrive) / "Backup");
        owner.results.clear();
        Job job;
        job.list.push_back(Gather("cam", LONG(kT0 + 3), LONG(kT0 + 25)));
        CFunLocalBackup worker;
        {
            const auto limit = c.fail();
            Start(worker, job, 1);
            ASSERT_TRUE(owner.PumpUntil([&] { return !owner.results.empty(); }));
        }
        EXPECT_EQ(owner.results, std::vector<LONG>{BackupFailed});
        EXPECT_EQ(worker.IsRunning(), 0);
        // Whatever file is left is whole: none is cut at the limit.
        for (const auto& e : fs::directory_iterator(fs::is_directory(out) ? out : fs::path(home.Path())))
            if (e.path().extension() == ".mp4" && fs::is_regular_file(e.path()))
                EXPECT_NE(fs::file_size(e.path()), 16u << 10) << e.path();
        worker.ModuleLocalBackupUninit();
    }
}

// Two cameras of one name, as a database may hold them: each camera's recordings go to files of
// their own, which name the camera; none takes the other's place.
TEST_F(LocalBackup, TwoCamerasOfOneNameGetFilesOfTheirOwn) {
    constexpr WORD kOther = kCamera + 1;
    constexpr DWORD kOtherFirst = 100000; // the other camera's packets are numbered from here
    Record(kOther, kOtherFirst);
    const auto segments = Segments(kT0 + 3, kT0 + 25);
    ASSERT_EQ(segments.size(), 3u);
    Job job;
    job.list.push_back(Gather("cam", LONG(kT0 + 3), LONG(kT0 + 25)));
    job.list.push_back(Gather("cam", LONG(kT0 + 3), LONG(kT0 + 25), kOther));
    CFunLocalBackup worker;
    Start(worker, job, 1);
    ASSERT_TRUE(owner.PumpUntil([&] { return !owner.results.empty(); }));
    EXPECT_EQ(owner.results, std::vector<LONG>{BackupDone});
    const fs::path out = fs::path(backupDrive) / "Backup" / "RecordFiles";
    for (const auto& [camera, first] : {std::pair{kCamera, DWORD(0)}, {kOther, kOtherFirst}}) {
        SCOPED_TRACE(camera);
        const std::string stem = "cam_" + std::to_string(camera + 1) + "_";
        const std::vector<std::string> names = {
            stem + LocalText(kT0 + 3) + "-" + LocalText(segments[0].end) + ".mp4",
            stem + LocalText(segments[1].start) + "-" + LocalText(segments[1].end) + ".mp4",
            stem + LocalText(segments[2].start) + "-" + LocalText(kT0 + 25) + ".mp4",
        };
        // Together the camera's files hold its own packets from the start's key frame on, in order.
        std::vector<long> all;
        for (const std::string& n : names) {
            ASSERT_TRUE(fs::exists(out / n)) << n;
            const auto seqs = Packets(ReadAll(out / n));
            all.insert(all.end(), seqs.begin(), seqs.end());
        }
        ASSERT_FALSE(all.empty());
        EXPECT_GE(all.front(), long(first + 2 * kPerSecond));
        EXPECT_LE(all.back(), long(first + 25 * kPerSecond - 1));
        for (size_t i = 1; i < all.size(); ++i)
            ASSERT_EQ(all[i], all[i - 1] + 1) << "at " << i;
    }
    // Six files, and the dialog's list of the files to write names them so.
    std::set<std::string> written, listed;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".mp4")
            written.insert(entry.path().filename().string());
    for (const BackupFileRow& row : BackupFileRows(job.list))
        listed.insert(row.name);
    EXPECT_EQ(written.size(), 6u);
    EXPECT_EQ(listed, written);
    worker.ModuleLocalBackupUninit();
}

// Rules that need no store.
TEST(LocalBackupRules, NamesRangesSizesAndFreeSpace) {
    struct NameCase {
        std::string in, out;
    } names[] = {
        {"Front door", "Front door"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"cam. ", "cam__"},
        {std::string("\xD5\x5C") + "x", std::string("\xD5\x5C") + "x"}, // a trail byte 0x5C is no separator
        {std::string("x\xD5"), "x_"},                                   // a lone lead byte at the end
        {"tab\there", "tab_here"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(CFunLocalBackup::SafeFileName(c.in.c_str()), c.out) << c.in;

    CFunLocalBackup worker;
    EXPECT_EQ(worker.SetTimeRange(kBackupEarliest, kBackupEarliest + 1), 1);
    EXPECT_EQ(worker.SetTimeRange(1000, 1000), 0);
    EXPECT_EQ(worker.SetTimeRange(kBackupEarliest - 1, kBackupEarliest + 100), 0);
    EXPECT_EQ(worker.SetTimeRange(kBackupEarliest, kBackupLatest + 1), 0);
    EXPECT_EQ(worker.SetTimeRange(kBackupLatest, kBackupEarliest), 0);

    // Sizes: one segment from the start offset to the end offset; three segments cut at both ends.
    const DWORD mb = 1u << 20;
    BackupStruct one;
    StoreSegment a{1, 4, 10 * mb, 0, 0, 0, nullptr};
    ASSERT_TRUE(one.CopySegments(&a));
    one.segmentCount = 1;
    one.startSegment = one.endSegment = 1;
    one.startOffset = 1 * mb;
    one.endOffset = 4 * mb;
    BackupStruct three;
    StoreSegment s3{3, 4, 5 * mb, 0, 0, 0, nullptr}, s2{2, 8, 7 * mb, 0, 0, 0, &s3},
        s1{1, 4, 6 * mb, 0, 0, 0, &s2};
    ASSERT_TRUE(three.CopySegments(&s1));
    three.segmentCount = 3;
    three.startSegment = 1;
    three.startOffset = 2 * mb;
    three.endSegment = 3;
    three.endOffset = 3 * mb;
    BackupList list{&one, &three};
    LONG count = 0;
    EXPECT_EQ(CFunLocalBackup::GetTotalSizeMB(&count, &list), 3 + (4 + 7 + 3));
    EXPECT_EQ(count, 4);
    three.endSegment = 0; // no end found: the last segment counts whole
    EXPECT_EQ(CFunLocalBackup::GetTotalSizeMB(&count, &list), 3 + (4 + 7 + 5));

    win32::testing::TempProgramFolder home;
    home.MapFolder('D', "capacity=300 alloc=sparse");
    home.MapFolder('G', "capacity=300 alloc=sparse type=cdrom");
    home.MapFolder('R', "capacity=300 alloc=sparse type=ramdisk");
    EXPECT_EQ(CFunLocalBackup::GetDiskFreeMB("D:\\"), 300);
    EXPECT_EQ(CFunLocalBackup::GetDiskFreeMB("G:\\"), 0);
    EXPECT_EQ(CFunLocalBackup::GetDiskFreeMB("R:\\"), 0);
    EXPECT_EQ(CFunLocalBackup::GetDiskFreeMB("Q:\\"), 0);
}

} // namespace

namespace {

// A store whose data reads stay busy: the job waits in its busy loop until it is stopped.
class BusyStore : public IStoreManager {
public:
    int Initialize(const void*) override { return 1; }
    int Release() override {
        closedAtRelease = closed;
        return 1;
    }
    int OpenWriteSession(WORD, const BYTE*, DWORD) override { return 0; }
    int WriteMediaData(WORD, const BYTE*, DWORD, int, BYTE) override { return 0; }
    int WriteMetaData(WORD, const BYTE*, DWORD, DWORD, DWORD) override { return 0; }
    int FlushData(WORD) override { return 0; }
    int CloseWriteSession(WORD) override { return 0; }
    DWORD OpenReadSession(WORD, BYTE, LONGLONG, LONGLONG) override { return 7; }
    int GetSegmentList(DWORD, StoreSegment** list, LONGLONG*, LONGLONG*) override {
        *list = &segment;
        return 1;
    }
    int ReadVideoData(DWORD, DWORD, int kind, DWORD, BYTE* buffer, DWORD size) override {
        if (kind == 0) {
            std::memset(buffer, 0x48, size);
            return int(size);
        }
        ++busyReads;
        return StoreReadBusy;
    }
    int SeekVideoByTime(DWORD, LONGLONG time, StoreSegment** entry, DWORD* position) override {
        *entry = &segment;
        *position = time > segment.start ? segment.length : 0;
        return 1;
    }
    int CloseReadSession(DWORD) override {
        ++closed;
        return 1;
    }
    StoreSegment segment{1, 4, 1u << 20, 0, kT0, kT0 + 60, nullptr};
    std::atomic<int> busyReads{0}, closed{0};
    int closedAtRelease = -1; // read sessions closed when the store was released
};
BusyStore* g_busy = nullptr;

// The job ends on the stop button, and before the store frees the session it reads when the store is
// released under it.
TEST(LocalBackupStop, AStopOrAStoreReleaseEndsABusyWaitWithoutMessagesAndTheWorkerEnds) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "store released" : "stopped");
        win32::testing::TempProgramFolder home;
        const std::string drive = home.MapFolder('D', "capacity=500 alloc=sparse");
        BusyStore store;
        g_busy = &store;
        CDiskClass disk;
        disk.SetLibrary({[](IStoreManager** m) {
                             *m = g_busy;
                             return 1;
                         },
                         [](IStoreManager** m) {
                             *m = nullptr;
                             return 1;
                         }});
        const BYTE params[64] = {1};
        ASSERT_EQ(disk.Init(params), 1);
        Job job;
        auto* item = new BackupStruct;
        item->camera = 3;
        std::snprintf(item->name, sizeof item->name, "cam");
        item->start = LONG(kT0);
        item->end = LONG(kT0 + 60);
        item->segmentCount = 1;
        ASSERT_TRUE(item->CopySegments(&store.segment));
        job.list.push_back(item);

        Owner owner;
        CFunLocalBackup worker;
        ASSERT_EQ(
            worker.ModuleLocalBackupInit(&disk, kProgressMessage, kResultMessage, owner.hwnd, "D:\\Backup"),
            0);
        worker.SetBackupList(&job.list);
        ASSERT_EQ(worker.SetTimeRange(item->start, item->end), 1);
        worker.StartStop(1);
        ASSERT_TRUE(owner.PumpUntil([&] { return store.busyReads >= 3; }));
        if (release) {
            EXPECT_EQ(disk.Release(), 1);
            EXPECT_EQ(store.closedAtRelease, 1);
            EXPECT_EQ(worker.IsRunning(), 0);
        } else {
            worker.StartStop(1); // stop
            EXPECT_EQ(worker.IsRunning(), 0);
            ASSERT_TRUE(WaitFor([&] { return store.closed == 1; }));
        }
        EXPECT_EQ(worker.ModuleLocalBackupUninit(), 1);
        owner.Pump();
        EXPECT_TRUE(owner.results.empty());
        EXPECT_EQ(owner.percents, std::vector<LONG>{1});
        // The file begun so far stays, with the header it got.
        const fs::path file = fs::path(drive) / "Backup" / "RecordFiles" /
                              ("cam_" + LocalText(kT0) + "-" + LocalText(kT0 + 60) + ".mp4");
        EXPECT_EQ(ReadAll(file), std::string(40, 0x48));
        disk.Release();
    }
}

} // namespace
