// Disk repair of damaged store folders.
#include "store_fixture.h"

namespace quarvane::testing {
namespace {

class RepairTest : public StoreTest {
public:
    // A disk of one package of 12 record files.
    void SetUp() override {
        StoreTest::SetUp();
        store_dir_ = Prepare('E', 3300) + "/_NVR_DIR_";
        ASSERT_EQ(ReadRecord<FILE_IDX_HEADER>(Pkg(0) + "/Index00.bin", 0).fileCount, 12u);
    }
    std::string Pkg(int n) const {
        char name[16];
        std::snprintf(name, sizeof name, "/Package%03d", n);
        return store_dir_ + name;
    }
    // Copies a package; record files stay sparse (their contents do not matter here).
    void CopyPackage(int from, int to) { CopyPackageTo(Pkg(from), Pkg(to)); }
    static void CopyPackageTo(const std::string& from, const std::string& to) {
        std::filesystem::create_directory(to);
        for (const auto& e : std::filesystem::directory_iterator(from)) {
            const std::string target = to + "/" + e.path().filename().string();
            if (e.path().extension() == ".mp4") {
                std::ofstream(target, std::ios::binary).close();
                std::filesystem::resize_file(target, e.file_size());
            } else {
                std::filesystem::copy_file(e.path(), target);
            }
        }
    }
    void RemoveRecordFiles(int package) {
        std::vector<std::filesystem::path> recs;
        for (const auto& e : std::filesystem::directory_iterator(Pkg(package))) {
            if (e.path().extension() == ".mp4") {
                recs.push_back(e.path());
            }
        }
        for (const auto& r : recs) {
            std::filesystem::remove(r);
        }
    }
    void TearHeader(const std::string& index) {
        auto ih = ReadRecord<FILE_IDX_HEADER>(index, 0);
        ih.updateCount++; // cut off between the header writes: the crc no longer matches
        WriteFileBytes(index, 0, &ih, sizeof(ih));
    }
    // Runs a repair to its end; gives its outcome.
    int Repair(char letter = 'E') {
        EXPECT_EQ(FixFormatedDisk(letter), 1);
        EXPECT_TRUE(WaitFor([&] { return GetFixProgress(letter) == 100 && GetFixError(letter) != 0; }));
        return GetFixError(letter);
    }
    std::vector<BYTE> Table() { return ReadFileBytes(store_dir_ + "/AllocFiles.des", 0, 64); }
    std::string store_dir_;
};

TEST_F(RepairTest, MendsTornIndexLostFileAndOldLayout) {
    // A recording in file 1 that the repair must keep.
    FILE_IDX_RECORD used{};
    used.fileID = 1;
    used.CID = 5;
    used.beginTime = 100;
    used.endTime = 200;
    used.segRecNums = 1;
    SEGMENT_IDX_RECORD usedSeg{};
    usedSeg.recType = 1;
    usedSeg.segBeginTime = 100;
    usedSeg.segEndTime = 200;
    usedSeg.videoEndPos = 4095;
    usedSeg.iframeBeginPos = usedSeg.iframeEndPos = kMetaAreaTop;
    usedSeg.sourceBeginPos = usedSeg.sourceEndPos = kMetaAreaTop - 1;
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        WriteFileBytes(Pkg(0) + name, 1280 + 32, &used, sizeof(used));
        WriteFileBytes(Pkg(0) + name, 1280 + 32 * 12 + 20480, &usedSeg, sizeof(usedSeg));
    }
    // Package001: a copy laid out as version 2 with the old record file names.
    CopyPackage(0, 1);
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        auto ih = ReadRecord<FILE_IDX_HEADER>(Pkg(1) + name, 0);
        ih.version = 2;
        ih.crc = Crc32(&ih, 1276);
        WriteFileBytes(Pkg(1) + name, 0, &ih, sizeof(ih));
    }
    for (int i = 0; i < 12; ++i) {
        char rec[32], old[32];
        std::snprintf(rec, sizeof rec, "/Rec%05d.mp4", i);
        std::snprintf(old, sizeof old, "/vyv%05d.mp4", i);
        std::filesystem::rename(Pkg(1) + rec, Pkg(1) + old);
    }
    // Package000: torn main index and lost record file 7 whose index still claims recordings.
    FILE_IDX_RECORD seven = used;
    seven.fileID = 7;
    SEGMENT_IDX_RECORD seg{};
    seg.segState = 1;
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        WriteFileBytes(Pkg(0) + name, 1280 + 32 * 7, &seven, sizeof(seven));
        WriteFileBytes(Pkg(0) + name, 1280 + 32 * 12 + 20480 * 7 + 80 * 3, &seg, sizeof(seg));
    }
    TearHeader(Pkg(0) + "/Index00.bin");
    std::filesystem::remove(Pkg(0) + "/Rec00007.mp4");
    ASSERT_EQ(CheckDisk('E'), 1);

    EXPECT_EQ(Repair(), FIX_RESULT_OK);
    EXPECT_EQ(GetFixProgress('e'), 0); // keyed by the letter as passed
    EXPECT_EQ(CheckDisk('E'), 2);

    EXPECT_EQ(ReadFileBytes(Pkg(0) + "/Index00.bin", 0, 1280),
              ReadFileBytes(Pkg(0) + "/Index01.bin", 0, 1280));
    EXPECT_EQ(std::filesystem::file_size(Pkg(0) + "/Rec00007.mp4"), 268435456u);
    for (const char* name : {"/Index00.bin", "/Index01.bin"}) {
        auto r7 = ReadRecord<FILE_IDX_RECORD>(Pkg(0) + name, 1280 + 32 * 7);
        EXPECT_EQ(+r7.fileID, 7u);
        EXPECT_EQ(r7.status, 2);
        EXPECT_EQ(+r7.CID, 0);
        auto segs = ReadFileBytes(Pkg(0) + name, 1280 + 32 * 12 + 20480 * 7, 20480);
        for (int k = 0; k < 256; ++k) {
            SEGMENT_IDX_RECORD s{};
            std::memcpy(&s, segs.data() + 80 * k, 80);
            ASSERT_EQ(s.segState, 2) << k;
            ASSERT_EQ(+s.segBeginTime, 0u) << k;
        }
        auto r1 = ReadRecord<FILE_IDX_RECORD>(Pkg(0) + name, 1280 + 32);
        EXPECT_EQ(+r1.CID, 5);
        EXPECT_EQ(+r1.endTime, 200u);

        auto ih = ReadRecord<FILE_IDX_HEADER>(Pkg(1) + name, 0);
        EXPECT_EQ(+ih.version, 3u);
        EXPECT_EQ(+ih.crc, Crc32(&ih, 1276));
    }
    EXPECT_TRUE(std::filesystem::exists(Pkg(1) + "/Rec00011.mp4"));
    EXPECT_FALSE(std::filesystem::exists(Pkg(1) + "/vyv00000.mp4"));
    auto head = ReadRecord<ALLOC_HEADER>(store_dir_ + "/AllocFiles.des", 0);
    EXPECT_EQ(head.packageCount + 0, 2u);
    EXPECT_EQ(std::filesystem::file_size(store_dir_ + "/AllocFiles.des"), 12u + 8u);
}

// Damage the repair cannot fully mend is reported per letter, and the table is never lost.
TEST_F(RepairTest, ReportsWhatItCannotMend) {
    struct Case {
        const char* name;
        std::function<void(RepairTest&)> damage;
        int error;
        int check;
        DWORD tableCount; // 0: the old table is kept byte for byte
    };
    const Case cases[] = {
        {"folders 000, 001, 003",
         [](RepairTest& t) {
             t.CopyPackage(0, 1);
             t.CopyPackage(0, 3);
         },
         FIX_PACKAGE_GAP, 1, 4},
        {"names outside Package000 to Package099 are no packages",
         [](RepairTest& t) {
             for (const char* odd : {"/Package100", "/Package07", "/PackageX01", "/Package 01"}) {
                 CopyPackageTo(t.Pkg(0), t.store_dir_ + odd);
             }
         },
         FIX_RESULT_OK, 2, 1},
        {"the only package has both copies torn and no record files",
         [](RepairTest& t) {
             t.TearHeader(t.Pkg(0) + "/Index00.bin");
             t.TearHeader(t.Pkg(0) + "/Index01.bin");
             t.RemoveRecordFiles(0);
         },
         FIX_BAD_PACKAGE, 1, 0},
        {"a lost record file that cannot be created again",
         [](RepairTest& t) {
             std::filesystem::remove(t.Pkg(0) + "/Rec00003.mp4");
             std::filesystem::create_directory(t.Pkg(0) + "/Rec00003.mp4");
         },
         FIX_REC_FILE, 1, 1},
        {"no store folder", [](RepairTest& t) { std::filesystem::remove_all(t.store_dir_); }, FIX_NO_STORE, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(store_dir_);
        home_.MapFolder('E', "capacity=3300 alloc=sparse");
        ASSERT_EQ(FormatDisk('E', 0), 1);
        ASSERT_TRUE(WaitFor([&] { return GetFormatProgress('E') == 100; }));
        c.damage(*this);
        const auto before = Table();
        EXPECT_EQ(Repair(), c.error);
        EXPECT_EQ(CheckDisk('E'), c.check);
        if (c.error == FIX_NO_STORE) {
            continue;
        }
        if (c.tableCount == 0) {
            EXPECT_EQ(Table(), before);
        } else {
            EXPECT_EQ(ReadRecord<ALLOC_HEADER>(store_dir_ + "/AllocFiles.des", 0).packageCount + 0,
                      c.tableCount);
        }
        EXPECT_FALSE(std::filesystem::exists(store_dir_ + "/AllocFiles.new"));
    }
}

TEST_F(RepairTest, BadPackageLeavesTheOthersReadable) {
    ASSERT_EQ(Open("E", 2, 2), 1);
    RecordKeyFrames(1, 3);
    ASSERT_TRUE(store_->Release());

    CopyPackage(0, 1);
    TearHeader(Pkg(1) + "/Index00.bin");
    TearHeader(Pkg(1) + "/Index01.bin");
    RemoveRecordFiles(1);
    EXPECT_EQ(Repair(), FIX_BAD_PACKAGE);
    EXPECT_EQ(ReadRecord<ALLOC_HEADER>(store_dir_ + "/AllocFiles.des", 0).packageCount + 0, 1u);
    ASSERT_EQ(CheckDisk('E'), 2);

    ASSERT_EQ(Open("E", 2, 2), 1);
    EXPECT_GE(SegmentsOf(1), 1);
}

TEST_F(RepairTest, OneRepairPerLetterAtATimeAndCancelKeepsTheTable) {
    ASSERT_EQ(Open("E"), 1);
    EXPECT_EQ(FixFormatedDisk('E'), 0); // used by an open store
    EXPECT_EQ(FixFormatedDiskByFat32('E'), 0);
    ASSERT_TRUE(store_->Release());
    for (int k = 1; k < 10; ++k) {
        CopyPackage(0, k);
    }
    const auto before = Table();
    ASSERT_EQ(FixFormatedDisk('E'), 1);
    const int again = FixFormatedDisk('E'); // 0 while the first runs, 1 if it has ended already
    EXPECT_TRUE(again == 0 || again == 1);
    EXPECT_EQ(CancelFixDisk('E'), 1);
    EXPECT_TRUE(WaitFor([] { return GetFixError('E') != 0; }));
    const int error = GetFixError('E');
    if (error == FIX_CANCELLED) {
        EXPECT_EQ(GetFixProgress('E'), 0);
        EXPECT_EQ(Table(), before);
    } else {
        EXPECT_EQ(error, FIX_RESULT_OK); // ended before the cancel reached it
    }
    EXPECT_EQ(CancelFixDisk('Q'), 1);
    EXPECT_EQ(GetFixError('Q'), 0);
}

} // namespace
} // namespace quarvane::testing

namespace quarvane::testing {
namespace {

// The stream data of camera cid's segments, in order.
std::vector<std::vector<BYTE>> Recorded(IVykStore* store, WORD cid) {
    std::vector<std::vector<BYTE>> out;
    HREADSESSION r = store->OpenReadSession(cid, 0xFF, 0, 0x7FFFFFFF);
    SEGMENT_READ_INFO* list = nullptr;
    INT64 a = 0, b = 0;
    store->GetSegmentList(r, &list, &a, &b);
    for (SEGMENT_READ_INFO* seg = list; seg; seg = seg->next) {
        std::vector<BYTE> data(seg->dataLen);
        int got = store->ReadVideoData(r, seg, 1, 0, data.data(), seg->dataLen);
        if (got == -3) {
            got = store->ReadVideoData(r, seg, 1, 0, data.data(), seg->dataLen);
        }
        data.resize(std::max(got, 0));
        out.push_back(data);
    }
    store->CloseReadSession(r);
    return out;
}

// Both index copies damaged: the repair finds the recordings in the record files again, each under
// the camera a copy still names, and says that it rebuilt the index.
TEST_F(RepairTest, BothCopiesDamagedIndexIsRebuiltFromTheRecordFiles) {
    ASSERT_EQ(Open("E", 2, 2), 1);
    RecordKeyFrames(1, 3);
    RecordKeyFrames(2, 2);
    SetClock(kT0 + 20);
    RecordKeyFrames(1, 2); // camera 1 writes on in its file: a second segment at sector boundaries
    const auto one = Recorded(store_, 1), two = Recorded(store_, 2);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 1u);
    ASSERT_TRUE(store_->Release());
    TearHeader(Pkg(0) + "/Index00.bin");
    TearHeader(Pkg(0) + "/Index01.bin");
    EXPECT_EQ(CheckDisk('E'), 1);

    EXPECT_EQ(Repair(), FIX_INDEX_REBUILT);
    EXPECT_EQ(CheckDisk('E'), 2);
    ASSERT_EQ(Open("E", 2, 2), 1);
    EXPECT_EQ(Recorded(store_, 1), one);
    EXPECT_EQ(Recorded(store_, 2), two);
    // Recording goes on after the rebuilt entries.
    SetClock(kT0 + 40);
    RecordKeyFrames(1, 1);
    EXPECT_EQ(Recorded(store_, 1).size(), 3u);
}

// Point-of-sale records of camera 1 between kT0 - 10 and kT0 + 100, by their times.
std::vector<UINT64> Sales(IVykStore* store) {
    META_QUERY_PARAM q{0x1004, 0, kT0 - 10, kT0 + 100, 1000, 1};
    HREADSESSION h = store->OpenReadMetaSession(&q);
    std::vector<UINT64> times;
    EXINFO* list = nullptr;
    int more = 0;
    if (h != 0 && store->GetMetaList(h, &list, &more) > 0) {
        for (EXINFO* i = list; i; i = i->next) {
            UINT64 t;
            std::memcpy(&t, i->data + 4, 8);
            times.push_back(t);
        }
    }
    if (h != 0) {
        store->CloseReadMetaSession(h);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// A rebuilt entry finds a segment's meta records where its session wrote them, down from the top of
// the file's meta area: the point-of-sale records are found again, and a later session writes its
// own below them.
TEST_F(RepairTest, RebuiltEntriesKeepEachSegmentsMetaRecords) {
    ASSERT_EQ(Open("E", 2, 2), 1);
    auto session = [&](time_t at, int sales) {
        const auto h = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        for (int k = 0; k < 3; ++k) {
            SetClock(at + 2 * k);
            auto d = Payload(4096, BYTE(k));
            ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1), 1);
            for (int n = 0; n < sales; ++n) {
                std::vector<BYTE> sale(16 + 7 * n, 0); // records of several lengths
                sale[0] = 1;
                const UINT64 t = UINT64(at + 2 * k);
                std::memcpy(sale.data() + 4, &t, 8);
                ASSERT_EQ(store_->WriteMetaData(1, sale.data(), DWORD(sale.size()), 0x1004, 0), 1);
            }
        }
        ASSERT_TRUE(store_->CloseWriteSession(1));
    };
    session(kT0, 2);
    RecordKeyFrames(2, 1); // camera 2 has no meta records
    const auto sales = Sales(store_);
    ASSERT_EQ(sales.size(), 6u);
    ASSERT_TRUE(store_->Release());
    const std::string main = Pkg(0) + "/Index00.bin";
    constexpr UINT64 kSegments = 1280 + 32 * 12;
    std::vector<FILE_IDX_RECORD> files;
    std::vector<SEGMENT_IDX_RECORD> written;
    for (DWORD i = 0; i < 12; ++i) {
        files.push_back(ReadRecord<FILE_IDX_RECORD>(main, 1280 + 32 * i));
        for (DWORD k = 0; k < files.back().segRecNums; ++k) {
            written.push_back(ReadRecord<SEGMENT_IDX_RECORD>(main, kSegments + 20480ull * i + 80 * k));
        }
    }
    ASSERT_EQ(written.size(), 2u);
    TearHeader(main);
    TearHeader(Pkg(0) + "/Index01.bin");

    EXPECT_EQ(Repair(), FIX_INDEX_REBUILT);
    size_t at = 0;
    for (DWORD i = 0; i < 12; ++i) {
        const auto file = ReadRecord<FILE_IDX_RECORD>(main, 1280 + 32 * i);
        EXPECT_EQ(file.metaTypeMask, files[i].metaTypeMask) << i;
        for (DWORD k = 0; k < file.segRecNums && at < written.size(); ++k, ++at) {
            SCOPED_TRACE(at);
            const auto seg = ReadRecord<SEGMENT_IDX_RECORD>(main, kSegments + 20480ull * i + 80 * k);
            EXPECT_EQ(seg.sourceBeginPos, written[at].sourceBeginPos);
            EXPECT_EQ(seg.sourceEndPos, written[at].sourceEndPos);
            EXPECT_EQ(seg.metaCount, written[at].metaCount);
            EXPECT_EQ(seg.metaTypeMask, written[at].metaTypeMask);
        }
    }
    EXPECT_EQ(at, written.size());
    ASSERT_EQ(Open("E", 2, 2), 1);
    EXPECT_EQ(Sales(store_), sales);
    session(kT0 + 40, 1);
    EXPECT_EQ(Sales(store_).size(), sales.size() + 3);
}

// Both index copies cut short (a full disk, a torn copy): every entry a copy still holds gives its
// file's camera back. Where no copy holds a file's entry any more, its recordings stay in the store
// under no camera (never a blank file written over first) and the repair says so.
TEST_F(RepairTest, BothCopiesCutShortKeepEveryRecording) {
    ASSERT_EQ(Open("E", 2, 2), 1);
    RecordKeyFrames(1, 3);
    RecordKeyFrames(2, 2);
    const auto one = Recorded(store_, 1), two = Recorded(store_, 2);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    ASSERT_TRUE(store_->Release());
    const std::string main = Pkg(0) + "/Index00.bin", ref = Pkg(0) + "/Index01.bin";
    const auto original = ReadFileBytes(main, 0, std::filesystem::file_size(main));
    constexpr UINT64 kRecords = 1280 + 32 * 12;
    struct Cut {
        UINT64 main, ref;
        int result;
        bool cameras; // both cameras find their recordings again
    };
    const Cut cuts[] = {
        {kRecords + 80, kRecords + 100, FIX_INDEX_REBUILT, true}, // records whole, segments cut
        {kRecords, 1280 + 40, FIX_INDEX_REBUILT, true},           // the main copy's records whole
        {1280 + 40, 1280 + 20, FIX_CAMERA_LOST, false},           // only file 0's record left
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.main);
        WriteFileBytes(main, 0, original.data(), original.size());
        std::filesystem::resize_file(main, c.main);
        std::filesystem::copy_file(main, ref, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(ref, c.ref);
        EXPECT_EQ(Repair(), c.result);
        EXPECT_EQ(CheckDisk('E'), 2);
        ASSERT_EQ(Open("E", 2, 2), 1);
        EXPECT_EQ(Recorded(store_, 1).size() + Recorded(store_, 2).size(), c.cameras ? 2u : 1u);
        if (c.cameras) {
            EXPECT_EQ(Recorded(store_, 1), one);
            EXPECT_EQ(Recorded(store_, 2), two);
        }
        ASSERT_TRUE(store_->Release());
        // No file with recordings is left blank.
        int listed = 0;
        for (DWORD i = 0; i < 12; ++i) {
            listed += ReadRecord<FILE_IDX_RECORD>(main, 1280 + 32 * i).status == 0;
        }
        EXPECT_EQ(listed, 2);
    }
}

} // namespace
} // namespace quarvane::testing
