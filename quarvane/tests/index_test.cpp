#include "runtime_helper.h"
#include "store_fixture.h"

namespace quarvane::testing {
namespace {

using IndexTest = StoreTest;

// An index update that stops after its first header write leaves either copy with a checksum
// that does not match, so CheckDisk sees the torn copy; the finished update makes it sound again.
TEST_F(IndexTest, BothCopiesCarryTheSameDirtyWindow) {
    const std::string folder = Prepare('E');
    const std::string pkg = "E:/_NVR_DIR_/Package000";
    CVykStoreRuntimeHelper helper;
    for (int copy : {0, 1}) {
        const std::string name = pkg + (copy == 0 ? "/Index00.bin" : "/Index01.bin");
        const std::string native =
            folder + "/_NVR_DIR_/Package000" + (copy == 0 ? "/Index00.bin" : "/Index01.bin");
        HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILE_IDX_HEADER header = ReadRecord<FILE_IDX_HEADER>(native, 0);
        auto one = std::make_unique<ONE_FILE_IDX>();
        one->fileIdx.fileID = 1;
        one->fileIdx.status = 2;       // a file without recordings
        one->fileIdx.segRecNums = 257; // refused after the header and the record were written
        EXPECT_FALSE(helper.WriteOneRecFileIdxToDisk(h, 1, header, one.get(), copy));
        auto torn = ReadRecord<FILE_IDX_HEADER>(native, 0);
        EXPECT_NE(torn.crc, Crc32(&torn, 1276)) << copy;
        EXPECT_EQ(CheckDisk('E'), 1) << copy;
        one->fileIdx.segRecNums = 256;
        one->segIdx[255].recType = 7;
        EXPECT_TRUE(helper.WriteOneRecFileIdxToDisk(h, 1, header, one.get(), copy));
        CloseHandle(h);
        auto sound = ReadRecord<FILE_IDX_HEADER>(native, 0);
        EXPECT_EQ(sound.crc, Crc32(&sound, 1276)) << copy;
        // The entry of segment 256 lies in the last slot of file 1's block.
        EXPECT_EQ(ReadFileBytes(native, 1280 + 32 * 4 + 20480 * 1 + 80 * 255, 1)[0], 7);
    }
    EXPECT_EQ(CheckDisk('E'), 2);
}

// The last file of a package ends its index copies: its segment block is read up to the copy's end
// (a read rounded to whole sectors passes it), so a file with up to 256 segments is listed whole.
TEST_F(IndexTest, LastFileOfAPackageIsListedWithAllItsSegments) {
    const std::string folder = Prepare('E');
    ASSERT_EQ(Open("E"), 1);
    HoldFiles(3); // camera 1 records in Rec00003, the package's last file
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    for (int k = 0; k < 256; ++k) {
        SetClock(kT0 + k);
        auto d = Payload(600, BYTE(k));
        ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1), 1);
        ASSERT_EQ(store_->SwitchSegment(1), 1);
    }
    for (WORD cid : {1, 101, 102, 103}) {
        ASSERT_TRUE(store_->CloseWriteSession(cid));
    }
    ASSERT_EQ(ReadRecord<FILE_IDX_RECORD>(folder + "/_NVR_DIR_/Package000/Index00.bin", 1280 + 32 * 3).CID,
              1);
    for (int reopened : {0, 1}) {
        HREADSESSION r = store_->OpenReadSession(1, 0xFF, kT0 - 10, kT0 + 300);
        ASSERT_NE(r, 0u) << reopened;
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        EXPECT_EQ(store_->GetSegmentList(r, &list, &a, &b), 256) << reopened;
        store_->CloseReadSession(r);
        EXPECT_TRUE(store_->Release());
        ASSERT_EQ(Open("E"), 1);
    }
}

// A disk slow to take a file's data holds its index updates back (the index never lists data before
// the data is on disk). Segments closed meanwhile queue an update each, more than the queue holds:
// none of them is dropped, and the index lists every segment once the data is written.
TEST_F(IndexTest, UpdatesWaitingForTheirDataLoseNoSegment) {
    Prepare('E');
    ASSERT_EQ(Open("E", 1), 1); // one camera: a queue of four updates
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    constexpr int kSegments = 40;
    {
        win32::testing::HoldWrites slow("/Rec00000.mp4");
        for (int k = 0; k < kSegments; ++k) {
            SetClock(kT0 + k);
            auto d = Payload(600, BYTE(k));
            ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1), 1);
            ASSERT_EQ(store_->SwitchSegment(1), 1);
        }
    }
    ASSERT_TRUE(store_->CloseWriteSession(1));
    EXPECT_EQ(CountErrors(STOR_GENERAL_ERROR), 0);
    for (int reopened : {0, 1}) {
        HREADSESSION r = store_->OpenReadSession(1, 0xFF, kT0 - 10, kT0 + 300);
        ASSERT_NE(r, 0u) << reopened;
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        EXPECT_EQ(store_->GetSegmentList(r, &list, &a, &b), kSegments) << reopened;
        store_->CloseReadSession(r);
        EXPECT_TRUE(store_->Release());
        ASSERT_EQ(Open("E", 1), 1);
    }
}

} // namespace
} // namespace quarvane::testing
