#include "store_fixture.h"
#include "write_wrap.h"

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
    std::string folder_, pkg_;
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

TEST_F(RecoveryTest, VanishedStoreFolderRaisesDiskErrorEachMinuteAndRecovers) {
    ASSERT_EQ(Open("E"), 1);
    const std::string nvr = folder_ + "/_NVR_DIR_", away = folder_ + "/_NVR_DIR_away";
    std::filesystem::rename(nvr, away);
    win32::testing::AdvanceTicks(61000);
    ASSERT_TRUE(WaitFor([] { return CountErrors(STOR_DISK_ERROR, "E") >= 1; }));
    EXPECT_EQ(store_->GetLoopRecordFiles(), 0u); // the marked disk offers nothing
    win32::testing::AdvanceTicks(61000);
    ASSERT_TRUE(WaitFor([] { return CountErrors(STOR_DISK_ERROR, "E") >= 2; }));
    std::filesystem::rename(away, nvr);
    win32::testing::AdvanceTicks(61000);
    ASSERT_TRUE(WaitFor([&] { return store_->GetLoopRecordFiles() == 4; }));
    const int raised = CountErrors(STOR_DISK_ERROR);
    // Recording works again on the recovered disk.
    auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    Key(1, kT0 + 1, 1);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_EQ(CountErrors(STOR_DISK_ERROR), raised);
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

TEST(WriterLimits, CompletionThreadsAreCappedNotRefused) {
    EXPECT_EQ(CWriteWrap::CompletionThreadCount(4), 8u);
    EXPECT_EQ(CWriteWrap::CompletionThreadCount(32), 64u);
    EXPECT_EQ(CWriteWrap::CompletionThreadCount(40), 64u);
}

} // namespace
} // namespace quarvane::testing
