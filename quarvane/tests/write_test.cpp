/*
 * Records three cameras through the store's write calls, then reads the record files and both
 * index files straight from the disk folder and compares them byte by byte with the expected
 * layout. Media bytes grow upward from the start of a record file, key frame records grow upward
 * from 0xFE00000, and metadata grows downward from that same address. The fixed clock supplies the
 * times, so it has to be set before the write that should carry them. The store is released before
 * the main checks, then opened again to show where a later run continues.
 */
#include "store_fixture.h"

namespace quarvane::testing {
namespace {

class WriteTest : public StoreTest {
protected:
    // The base SetUp has to come first: it clears the collected errors and sets the clock to kT0.
    // Preparing E then creates the package folder that the path helpers below point into.
    void SetUp() override {
        StoreTest::SetUp();
        folder_ = Prepare('E');
        pkg_ = folder_ + "/_NVR_DIR_/Package000";
    }
    std::string Rec(DWORD i) const {
        char name[32];
        std::snprintf(name, sizeof(name), "/Rec%05u.mp4", i);
        return pkg_ + name;
    }
    FILE_IDX_RECORD FileRec(const char* index, DWORD i) {
        // File records of 32 bytes follow the 1280-byte header, so file 2 is read at 1280 + 64 =
        // 1344.
        return ReadRecord<FILE_IDX_RECORD>(pkg_ + index, 1280 + 32 * i);
    }
    SEGMENT_IDX_RECORD SegRec(const char* index, DWORD i, DWORD s) {
        // The segment table starts behind the four file records, at 1408. A file owns 20480 bytes,
        // room for 256 segments of 80 bytes: file 2, segment 1 lies at 1408 + 40960 + 80 = 42448.
        return ReadRecord<SEGMENT_IDX_RECORD>(pkg_ + index, 1280 + 32 * 4 + 20480 * i + 80 * s);
    }
    // Both index copies carry the same bytes for the file and a sound header.
    void ExpectCopiesEqual(DWORD file) {
        auto a = ReadFileBytes(pkg_ + "/Index00.bin", 0, IndexFileSize(4));
        auto b = ReadFileBytes(pkg_ + "/Index01.bin", 0, IndexFileSize(4));
        EXPECT_EQ(std::memcmp(a.data() + 1280 + 32 * file, b.data() + 1280 + 32 * file, 32), 0);
        const size_t seg = 1280 + 32 * 4 + 20480 * file;
        EXPECT_EQ(std::memcmp(a.data() + seg, b.data() + seg, 20480), 0);
        FILE_IDX_HEADER ha, hb;
        std::memcpy(&ha, a.data(), sizeof(ha));
        std::memcpy(&hb, b.data(), sizeof(hb));
        // The checksum covers the first 1276 header bytes and so leaves itself out. The unary plus
        // passes the macro a copy of the field's value instead of a reference into the record.
        EXPECT_EQ(+ha.crc, Crc32(&ha, 1276));
        EXPECT_EQ(std::memcmp(&ha, &hb, sizeof(ha)), 0);
    }
    void Media(WORD cid, const std::vector<BYTE>& d, DWORD type, BYTE rec, time_t at) {
        // The write call takes no time argument, so the clock must stand at the frame's time
        // before it.
        SetClock(at);
        ASSERT_EQ(store_->WriteMediaData(cid, d.data(), DWORD(d.size()), type, rec), 1);
    }
    std::string folder_, pkg_;
};

TEST_F(WriteTest, ThreeCamerasLayOutFilesAndBothIndexCopies) {
    ASSERT_EQ(Open("E"), 1);
    const auto h1 = StreamHeader(1), h2 = StreamHeader(2), h3 = StreamHeader(3);
    ASSERT_EQ(store_->OpenWriteSession(1, h1.data(), 40), 1);
    ASSERT_EQ(store_->OpenWriteSession(2, h2.data(), 40), 1);
    ASSERT_EQ(store_->OpenWriteSession(3, h3.data(), 40), 1);
    EXPECT_EQ(store_->OpenWriteSession(3, h3.data(), 40), STOR_RECID_HAS_EXIST);
    EXPECT_EQ(store_->OpenWriteSession(4, h3.data(), 39), STOR_HEADLEN_ERROR);
    EXPECT_EQ(store_->WriteMediaData(9, h1.data(), 40, 1, 1), STOR_RECID_NOT_OPEN);

    // With the 40-byte stream header in front, these frames start at 40, 1040, 4040 and 604040,
    // and the last one ends at 606039.
    const auto p1 = Payload(1000, 1), p2 = Payload(3000, 2), p3 = Payload(600000, 3), p4 = Payload(2000, 4);
    Media(1, p1, 1, 1, kT0);
    Media(1, p2, 2, 1, kT0 + 1);
    Media(1, p3, 1, 1, kT0 + 2);
    Media(1, p4, 1, 2, kT0 + 3); // record type changes: segment 1
    const BYTE pos[] = {1, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 'x'};
    ASSERT_EQ(store_->WriteMetaData(1, pos, sizeof(pos), 0x1004, 5), 1);
    EXPECT_EQ(store_->WriteMediaData(1, h1.data(), 40, 3, 2), 1); // same header: nothing written

    Media(2, Payload(500, 5), 1, 1, kT0);
    const auto m10 = Payload(10, 6), m6 = Payload(6, 7), m4 = Payload(4, 8);
    ASSERT_EQ(store_->WriteMetaData(2, m10.data(), 10, 0x1001, 0), 1);
    ASSERT_EQ(store_->WriteMetaData(2, m6.data(), 6, 0x1002, 0), 1);
    ASSERT_EQ(store_->WriteMetaData(2, m4.data(), 4, 0x1001, 0), 1);
    EXPECT_EQ(store_->WriteMetaData(2, m4.data(), 4, 0x1000, 0), STOR_BAD_MAJOR_TYPE);
    // With the 24-byte record header this makes 40961 bytes, one more than 40960.
    std::vector<BYTE> tooLong(40960 - 23);
    EXPECT_EQ(store_->WriteMetaData(2, tooLong.data(), DWORD(tooLong.size()), 0x1001, 0), STOR_META_TOO_LONG);

    Media(3, Payload(100, 9), 1, 1, kT0);
    SetClock(kT0 + 1);
    // The switch happens at kT0 + 1, before the next frame exists, and that time becomes the end
    // of segment 0.
    EXPECT_EQ(store_->SwitchSegment(3), 1);
    Media(3, Payload(200, 10), 2, 1, kT0 + 2);
    EXPECT_TRUE(store_->FlushData(3));
    // FlushData returns after both index copies hold the session's state.
    EXPECT_EQ(+FileRec("/Index01.bin", 2).segRecNums, 2);
    EXPECT_TRUE(store_->CloseWriteSession(3));
    // Opened again with the same header, camera 3 continues its file in the next segment, gapless.
    ASSERT_EQ(store_->OpenWriteSession(3, h3.data(), 40), 1);
    Media(3, Payload(300, 11), 1, 1, kT0 + 3);

    for (WORD cid : {1, 2, 3}) {
        // The clock stands two seconds past camera 1's last data. The file's endTime is still
        // expected at kT0 + 3, so closing must not stretch it.
        SetClock(kT0 + 5);
        EXPECT_TRUE(store_->CloseWriteSession(cid));
    }
    EXPECT_FALSE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    EXPECT_EQ(CheckDisk('E'), 2);

    // Camera 1: Rec00000.
    auto bytes = ReadFileBytes(Rec(0), 0, 40 + 1000 + 3000 + 600000 + 2000);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 40), h1);
    size_t at = 40;
    for (const auto* p : {&p1, &p2, &p3, &p4}) {
        EXPECT_EQ(std::memcmp(bytes.data() + at, p->data(), p->size()), 0) << at;
        at += p->size();
    }
    struct Key {
        INT64 t;
        DWORD off, len;
    } keys[] = {{kT0, 40, 1000}, {kT0 + 2, 4040, 600000}, {kT0 + 3, 604040, 2000}};
    // Only frames written with type 1 get a 32-byte key record. The second frame has type 2, so
    // the offsets go from 40 straight to 4040.
    for (int i = 0; i < 3; ++i) {
        auto k = ReadRecord<IFRAME_IDX_RECORD>(Rec(0), 0xFE00000 + 32 * i);
        EXPECT_EQ(+k.Iframe_abstime, keys[i].t);
        EXPECT_EQ(+k.Iframe_offset, keys[i].off);
        EXPECT_EQ(+k.Iframe_length, keys[i].len);
    }
    // 24 header bytes and 13 payload bytes make 37, so the record starts 37 bytes below 0xFE00000.
    const DWORD posTotal = 24 + sizeof(pos);
    auto meta = ReadRecord<EXTRA_MSG_HEADER>(Rec(0), 0xFE00000 - posTotal);
    EXPECT_EQ(+meta.magic, kMetaMagic);
    EXPECT_EQ(+meta.totalLen, posTotal);
    EXPECT_EQ(+meta.majorType, 0x1004);
    EXPECT_EQ(+meta.prevOffset, 0u);
    auto rec = ReadFileBytes(Rec(0), 0xFE00000 - posTotal, posTotal);
    // The checksum skips the first 16 bytes and covers the other 8 header bytes and the payload,
    // 21 bytes here.
    EXPECT_EQ(+meta.checksum, Crc32(rec.data() + 16, posTotal - 16));

    for (const char* index : {"/Index00.bin", "/Index01.bin"}) {
        auto f = FileRec(index, 0);
        EXPECT_EQ(+f.CID, 1);
        EXPECT_EQ(+f.segRecNums, 2);
        EXPECT_EQ(+f.beginTime, DWORD(kT0));
        EXPECT_EQ(+f.endTime, DWORD(kT0 + 3));
        EXPECT_EQ(+f.status, 0);
        EXPECT_EQ(+f.posChannel, 1);
        EXPECT_EQ(+f.metaTypeMask, 8u);
        auto s0 = SegRec(index, 0, 0), s1 = SegRec(index, 0, 1);
        EXPECT_EQ(+s0.recType, 1);
        EXPECT_EQ(+s0.segBeginTime, UINT64(kT0));
        // Segment 0 ends at the time of the frame that opened segment 1, not at that of its own
        // last frame.
        EXPECT_EQ(+s0.segEndTime, UINT64(kT0 + 3));
        EXPECT_EQ(+s0.firstIFrameTime, UINT64(kT0));
        EXPECT_EQ(+s0.lastIFrameTime, DWORD(kT0 + 2));
        EXPECT_EQ(+s0.videoBeginPos, 0u);
        // End positions are inclusive: 40 + 1000 + 3000 + 600000 - 1 = 604039. The stream header
        // counts as part of segment 0, which therefore begins at 0.
        EXPECT_EQ(+s0.videoEndPos, 604039u);
        EXPECT_EQ(+s0.iframeBeginPos, 0xFE00000u);
        EXPECT_EQ(+s0.iframeEndPos, 0xFE00000u + 63);
        EXPECT_EQ(+s0.sourceBeginPos, 0xFDFFFFFu);
        // Without metadata both ends stay on the byte just below the key records. In segment 1 the
        // end moves down to the start of its lowest record, so it is smaller than the begin.
        EXPECT_EQ(+s0.sourceEndPos, 0xFDFFFFFu);
        EXPECT_EQ(+s1.recType, 2);
        EXPECT_EQ(+s1.segBeginTime, UINT64(kT0 + 3));
        EXPECT_EQ(+s1.videoBeginPos, 604040u);
        EXPECT_EQ(+s1.videoEndPos, 606039u);
        EXPECT_EQ(+s1.iframeBeginPos, 0xFE00040u);
        EXPECT_EQ(+s1.iframeEndPos, 0xFE00040u + 31);
        EXPECT_EQ(+s1.sourceBeginPos, 0xFDFFFFFu);
        EXPECT_EQ(+s1.sourceEndPos, 0xFE00000u - posTotal);
        EXPECT_EQ(+s1.metaCount, 1u);
        EXPECT_EQ(+s1.firstMetaTime, DWORD(kT0 + 3));
        EXPECT_EQ(+s1.metaTypeMask, 8u);
    }
    ExpectCopiesEqual(0);

    // Camera 2: the meta records lie downward, the third linked to the first.
    const DWORD at1 = 0xFE00000 - 34, at2 = 0xFE00000 - 64, at3 = 0xFE00000 - 92;
    EXPECT_EQ(+ReadRecord<EXTRA_MSG_HEADER>(Rec(1), at1).prevOffset, 0u);
    EXPECT_EQ(+ReadRecord<EXTRA_MSG_HEADER>(Rec(1), at2).prevOffset, 0u);
    // The records take 34, 30 and 28 bytes. The link is the distance up to the previous record of
    // the same type, 92 - 34 = 58, passing over the 0x1002 record between them.
    EXPECT_EQ(+ReadRecord<EXTRA_MSG_HEADER>(Rec(1), at3).prevOffset, 58u);
    EXPECT_EQ(ReadFileBytes(Rec(1), at3 + 24, 4), m4);
    auto s = SegRec("/Index00.bin", 1, 0);
    EXPECT_EQ(+s.sourceEndPos, at3);
    // Type 0x1001 sets bit 0 and 0x1002 sets bit 1, giving 3; camera 1's 0x1004 gave 8. The count
    // below is 2 although three records were written.
    EXPECT_EQ(+s.metaTypeMask, 3u);
    EXPECT_EQ(+s.metaCount, 2u);
    ExpectCopiesEqual(1);

    // Camera 3: segments 0 (closed by SwitchSegment), 1 and, after the reopen, 2 right behind it.
    auto c0 = SegRec("/Index00.bin", 2, 0), c1 = SegRec("/Index00.bin", 2, 1),
         c2 = SegRec("/Index00.bin", 2, 2);
    EXPECT_EQ(+FileRec("/Index00.bin", 2).segRecNums, 3);
    EXPECT_EQ(+c0.videoEndPos, 139u);
    EXPECT_EQ(+c0.segEndTime, UINT64(kT0 + 1));
    EXPECT_EQ(+c1.videoBeginPos, 140u);
    EXPECT_EQ(+c1.videoEndPos, 339u);
    EXPECT_EQ(+c2.videoBeginPos, 340u);
    EXPECT_EQ(+c2.videoEndPos, 639u);
    EXPECT_EQ(ReadFileBytes(Rec(2), 340, 300), Payload(300, 11));
    EXPECT_EQ(ReadFileBytes(Rec(2), 140, 200), Payload(200, 10));
    ExpectCopiesEqual(2);

    // After the store opens again, camera 1 continues its last file at the next sector.
    ASSERT_EQ(Open("E"), 1);
    ASSERT_EQ(store_->OpenWriteSession(1, h1.data(), 40), 1);
    Media(1, Payload(700, 12), 1, 2, kT0 + 10);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    auto c = SegRec("/Index01.bin", 0, 2);
    EXPECT_EQ(+FileRec("/Index01.bin", 0).segRecNums, 3);
    // The old data ends at 606040, which rounds up to 1184 * 512 = 606208. The key records round
    // up too: three of them end at 0xFE00060, so the next goes to 0xFE00200.
    EXPECT_EQ(+c.videoBeginPos, 606208u);
    EXPECT_EQ(+c.iframeBeginPos, 0xFE00200u);
    EXPECT_EQ(ReadFileBytes(Rec(0), 606208, 700), Payload(700, 12));
    // Continuing in a new sector must leave the last frame of the earlier run unchanged.
    EXPECT_EQ(std::memcmp(ReadFileBytes(Rec(0), 604040, 2000).data(), p4.data(), 2000), 0);
    ExpectCopiesEqual(0);
}

} // namespace
} // namespace quarvane::testing
