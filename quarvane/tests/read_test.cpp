/*
 * Checks reading back what a store has recorded: listing segments, reading their bytes, seeking
 * and walking key frames, paging meta records, and refusing damaged or recycled data. The ReadTest
 * cases share one recording, which SetUp writes under a test clock, so they work with times
 * relative to kT0 and with offsets added up from payload sizes. A read goes through a session:
 * open it, fetch its segment list or meta page, hand the handle and list entries to the read
 * calls, then close it. The last two tests make recordings of their own.
 */
#include "store_fixture.h"

#include <ctime>

namespace quarvane::testing {
namespace {

// Camera 1 records two files: Rec00000 with segment 0 (type 1, key frames at +0, +2, +4, each
// followed by a non-key piece) and segment 1 (type 2, key frames at +6, +8); Rec00001 (new header,
// type 2) with key frames at +10, +12. Camera 2 writes 150 point-of-sale records on channel 1.
class ReadTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        folder_ = Prepare('E');
        pkg_ = folder_ + "/_NVR_DIR_/Package000";
        // The last argument limits the open read sessions to two, so a test has to close its
        // sessions before it opens further ones. PointOfSaleMetaPages counts on exactly this
        // limit.
        ASSERT_EQ(Open("E", 4, 2), 1);
        const auto h1 = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h1.data(), 40), 1);
        // The change of type at k = 3 ends segment 0. Keys 0 to 2 and their pieces fill it from +0
        // to +5, keys 3 and 4 fill segment 1 from +6 to +9.
        for (int k = 0; k < 5; ++k) {
            const time_t t = kT0 + 2 * k;
            const BYTE type = k < 3 ? 1 : 2;
            Write(1, Key(k), 1, type, t);
            Write(1, Payload(500, BYTE(100 + k)), 2, type, t + 1);
        }
        const auto h2 = StreamHeader(2);
        SetClock(kT0 + 10);
        // Data type 3 is a stream header. It moves the camera on to Rec00001, so keys 5 and 6 form
        // a third segment although their recording type is 2, the same as in segment 1.
        ASSERT_EQ(store_->WriteMediaData(1, h2.data(), 40, 3, 1), 1);
        Write(1, Key(5), 1, 2, kT0 + 10);
        Write(1, Key(6), 1, 2, kT0 + 12);
        ASSERT_TRUE(store_->CloseWriteSession(1));

        const auto h3 = StreamHeader(3);
        ASSERT_EQ(store_->OpenWriteSession(2, h3.data(), 40), 1);
        Write(2, Key(9), 1, 1, kT0);
        // The loop does not set the clock: the records differ in time only by the value inside
        // their payload. A query for part of the range, such as +15 to +30, can therefore only
        // succeed if the store selects by that value.
        for (int i = 0; i < 150; ++i) {
            auto d = Pos(1, kT0 + i);
            ASSERT_EQ(store_->WriteMetaData(2, d.data(), DWORD(d.size()), 0x1004, 0), 1);
        }
        Write(2, Key(10), 1, 1, kT0 + 200);
        ASSERT_TRUE(store_->CloseWriteSession(2));
    }
    // The write call takes no time, so the clock must be set before it. A failed assertion leaves
    // only this helper; SetUp goes on with its next write.
    void Write(WORD cid, const std::vector<BYTE>& d, DWORD type, BYTE rec, time_t at) {
        SetClock(at);
        ASSERT_EQ(store_->WriteMediaData(cid, d.data(), DWORD(d.size()), type, rec), 1);
    }
    // Each key has its own length, 1000 bytes for key 0 up to 1060 for key 6, so the offsets of
    // the frames differ and a returned length already tells which key was read.
    static std::vector<BYTE> Key(int k) { return Payload(1000 + 10 * k, BYTE(k)); }
    // Layout of the 16 bytes: the channel in byte 0, the time in bytes 4 to 11, the text in bytes
    // 12 to 15. The time is copied bytewise because offset 4 is not aligned for a 64-bit value.
    static std::vector<BYTE> Pos(BYTE channel, UINT64 t) {
        std::vector<BYTE> d(16, 0);
        d[0] = channel;
        std::memcpy(d.data() + 4, &t, 8);
        std::memcpy(d.data() + 12, "sale", 4);
        return d;
    }
    HREADSESSION Media(BYTE mask, INT64 a, INT64 b) { return store_->OpenReadSession(1, mask, a, b); }
    // Copies the linked list into a vector of pointers to the same entries, because the read calls
    // want the entries themselves back. The return value is the store's own count, which callers
    // compare with what they expect of the list.
    int Segments(HREADSESSION h, std::vector<SEGMENT_READ_INFO*>& out, INT64* start = nullptr,
                 INT64* end = nullptr) {
        SEGMENT_READ_INFO* list = nullptr;
        INT64 s = 0, e = 0;
        int n = store_->GetSegmentList(h, &list, &s, &e);
        out.clear();
        for (auto* p = list; p; p = p->next) {
            out.push_back(p);
        }
        if (start) {
            *start = s;
        }
        if (end) {
            *end = e;
        }
        return n;
    }
    std::string folder_, pkg_;
};

TEST_F(ReadTest, SegmentsBySpanAndTypeMask) {
    struct Case {
        BYTE mask;
        INT64 a, b;
        std::vector<BYTE> types;
    } cases[] = {
        {3, kT0, kT0 + 100, {1, 2, 2}}, {1, kT0, kT0 + 100, {1}},      {2, kT0, kT0 + 100, {2, 2}},
        {3, kT0 + 7, kT0 + 8, {2}},     {3, kT0 + 500, kT0 + 600, {}},
    };
    // A segment is listed when its time span meets the queried one and its type is in the mask: +7
    // to +8 lies inside segment 1 (+6 to +9) and touches no other, and +500 lies after everything.
    // The session is closed in each round because only two may be open.
    for (const auto& c : cases) {
        HREADSESSION h = Media(c.mask, c.a, c.b);
        ASSERT_NE(h, 0u);
        std::vector<SEGMENT_READ_INFO*> segs;
        EXPECT_EQ(Segments(h, segs), int(c.types.size()));
        std::vector<BYTE> types;
        for (auto* s : segs) {
            types.push_back(s->type);
        }
        EXPECT_EQ(types, c.types) << int(c.mask) << " " << c.a - kT0;
        EXPECT_TRUE(store_->CloseReadSession(h));
    }
    HREADSESSION h = Media(3, kT0, kT0 + 100);
    std::vector<SEGMENT_READ_INFO*> segs;
    INT64 s = 0, e = 0;
    ASSERT_EQ(Segments(h, segs, &s, &e), 3);
    EXPECT_EQ(s, kT0);
    // The end reported is that of the recordings found, key 6 at +12, not the +100 that was asked
    // for.
    EXPECT_EQ(e, kT0 + 12);
    EXPECT_EQ(segs[0]->fileParity, 0u);
    EXPECT_EQ(segs[1]->fileParity, 0u);
    EXPECT_EQ(segs[2]->fileParity, 1u);
    EXPECT_STREQ(segs[2]->fileName, "E:/_NVR_DIR_/Package000/Rec00001.mp4");
    // The first segment of a file includes the 40-byte stream header, so its length is 40 + 1500 +
    // 1510 + 1520 = 4570.
    EXPECT_EQ(segs[0]->dataLen, 40u + 1000 + 500 + 1010 + 500 + 1020 + 500);
    EXPECT_TRUE(store_->CloseReadSession(h));
}

TEST_F(ReadTest, ReadVideoDataAndHeaderChanges) {
    HREADSESSION h = Media(3, kT0, kT0 + 100);
    std::vector<SEGMENT_READ_INFO*> segs;
    ASSERT_EQ(Segments(h, segs), 3);
    std::vector<BYTE> buf(100000);
    const DWORD len0 = segs[0]->dataLen;
    // Mode 0 reads only the stream header. With the header of Rec00000 handed over here, the mode
    // 1 read below returns data at once instead of -3.
    EXPECT_EQ(store_->ReadVideoData(h, segs[0], 0, 0, buf.data(), DWORD(buf.size())), 40);
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + 40), StreamHeader(1));
    EXPECT_EQ(store_->ReadVideoData(h, segs[0], 1, 0, buf.data(), DWORD(buf.size())), int(len0));
    EXPECT_EQ(std::memcmp(buf.data() + 40, Key(0).data(), 1000), 0);
    // An offset equal to the length is the normal end and gives 0, one byte before it gives the
    // last byte. An unknown mode is an error, -1.
    EXPECT_EQ(store_->ReadVideoData(h, segs[0], 1, len0, buf.data(), DWORD(buf.size())), 0);
    EXPECT_EQ(store_->ReadVideoData(h, segs[0], 1, len0 - 1, buf.data(), DWORD(buf.size())), 1);
    EXPECT_EQ(store_->ReadVideoData(h, segs[0], 2, 0, buf.data(), DWORD(buf.size())), -1);
    // The next file carries another stream header: the first read hands it over with -3.
    EXPECT_EQ(store_->ReadVideoData(h, segs[2], 1, 0, buf.data(), DWORD(buf.size())), -3);
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + 40), StreamHeader(2));
    // The same call repeated now returns the data: 40 + 1050 + 1060 = 2150 bytes, again with the
    // header in front because this segment begins its file.
    EXPECT_EQ(store_->ReadVideoData(h, segs[2], 1, 0, buf.data(), DWORD(buf.size())), int(segs[2]->dataLen));
    EXPECT_EQ(std::memcmp(buf.data() + 40, Key(5).data(), Key(5).size()), 0);
    EXPECT_TRUE(store_->CloseReadSession(h));
    // A closed handle and a made-up one are refused.
    EXPECT_EQ(store_->ReadVideoData(h, segs[0], 0, 0, buf.data(), 40), -1);
    EXPECT_EQ(store_->GetSegmentList(h + 8, &segs[0], nullptr, nullptr), 0);
    EXPECT_FALSE(store_->CloseReadSession(h));
}

// The record file behind a segment, for a reader that sends its bytes itself: the same bytes as
// ReadVideoData from any offset, nothing past the data, and the session's refusals.
TEST_F(ReadTest, VideoFileHandsOutTheSegmentsBytesInItsFile) {
    HREADSESSION h = Media(3, kT0, kT0 + 100);
    std::vector<SEGMENT_READ_INFO*> segs;
    ASSERT_EQ(Segments(h, segs), 3);
    std::vector<BYTE> want(100000), got(100000);
    for (SEGMENT_READ_INFO* seg : {segs[0], segs[2]}) {
        const DWORD len = seg->dataLen;
        int read;
        // -3 means that a header was delivered instead of data, so the read is repeated until it
        // returns something else.
        while ((read = store_->ReadVideoData(h, seg, 1, 0, want.data(), DWORD(want.size()))) == -3) {
        }
        ASSERT_EQ(read, int(len));
        // Start, an unaligned offset and the last byte: the position handed out must fit any byte
        // offset, not just sector boundaries.
        for (DWORD offset : {0u, 7u, len - 1}) {
            HANDLE file = INVALID_HANDLE_VALUE;
            UINT64 position = 0;
            ASSERT_EQ(store_->OpenVideoFile(h, seg, offset, 100000, &file, &position), int(len - offset));
            ASSERT_TRUE(ReadAt(file, position, got.data(), len - offset));
            EXPECT_EQ(std::memcmp(got.data(), want.data() + offset, len - offset), 0) << offset;
            // The size passed in caps the result: 5 at offsets 0 and 7, but 1 at len - 1, where
            // only one byte is left.
            EXPECT_EQ(store_->OpenVideoFile(h, seg, offset, 5, &file, &position),
                      std::min(5, int(len - offset)));
            CloseHandle(file);
            EXPECT_TRUE(store_->SegmentStillStored(h, seg));
        }
        HANDLE none = INVALID_HANDLE_VALUE;
        UINT64 position = 0;
        // At the end of the data the result is 0 and the handle variable stays as it was, so the
        // caller has no file to close.
        EXPECT_EQ(store_->OpenVideoFile(h, seg, len, 100, &none, &position), 0);
        EXPECT_EQ(none, INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(store_->CloseReadSession(h));
    HANDLE file = INVALID_HANDLE_VALUE;
    UINT64 position = 0;
    EXPECT_EQ(store_->OpenVideoFile(h, segs[0], 0, 10, &file, &position), -1);
    EXPECT_FALSE(store_->SegmentStillStored(h, segs[0]));
}

TEST_F(ReadTest, SeekAndKeyFrameWalksBothWays) {
    HREADSESSION h = Media(3, kT0, kT0 + 100);
    std::vector<SEGMENT_READ_INFO*> segs;
    ASSERT_EQ(Segments(h, segs), 3);
    // Offsets count from the start of the segment and name the start of a key frame. For +3,
    // between key 1 at +2 and key 2 at +4, key 2 is expected: 40 + 1500 + 1510 = 3050. Segment 1
    // does not begin its file, so +7 gives key 4 at 1030 + 500 without the 40 header bytes.
    struct Seek {
        INT64 t;
        int seg;
        DWORD offset;
    } seeks[] = {{kT0 - 5, 0, 40},
                 {kT0 + 1, 0, 40},
                 {kT0 + 3, 0, 40 + 1500 + 1510},
                 {kT0 + 7, 1, 1030 + 500},
                 {kT0 + 11, 2, 40 + 1050}};
    for (const auto& s : seeks) {
        SEGMENT_READ_INFO* seg = nullptr;
        DWORD off = 0;
        ASSERT_TRUE(store_->SeekVideoByTime(h, s.t, &seg, &off)) << s.t - kT0;
        EXPECT_EQ(seg, segs[s.seg]) << s.t - kT0;
        EXPECT_EQ(off, s.offset) << s.t - kT0;
    }
    SEGMENT_READ_INFO* seg = nullptr;
    DWORD off = 0;
    // +50 is within the session's range but after the last key frame, so there is nothing to seek
    // to.
    EXPECT_FALSE(store_->SeekVideoByTime(h, kT0 + 50, &seg, &off));

    std::vector<BYTE> buf(10000);
    DWORD len = 0;
    EXPECT_EQ(store_->ReadNextIFrameData(h, buf.data(), &len), STOR_NO_IFRAME_READ);
    // The length goes in as the buffer's capacity and comes back as the size needed, here 1020 for
    // key 2. The failed first read starts no walk, so the next-frame call after it is still
    // refused.
    EXPECT_EQ(store_->ReadIFrameData(h, 0, kT0 + 3, buf.data(), &len), STOR_BUF_TOO_SMALL);
    EXPECT_EQ(len, 1020u);
    EXPECT_EQ(store_->ReadNextIFrameData(h, buf.data(), &len), STOR_NO_IFRAME_READ);
    EXPECT_EQ(store_->ReadIFrameData(h, 5, kT0, buf.data(), &len), STOR_BAD_DIRECTION);

    // Direction 0 starts at the first key frame at or after the time and goes forward, direction 1
    // at the last one at or before it and goes back. Both walks cross the segment change between
    // keys 2 and 3 and the file change between keys 4 and 5.
    struct Walk {
        DWORD direction;
        INT64 t;
        std::vector<int> keys;
    } walks[] = {{0, kT0 + 3, {2, 3, 4, 5, 6}}, {1, kT0 + 11, {5, 4, 3, 2, 1, 0}}};
    for (const auto& w : walks) {
        len = DWORD(buf.size());
        int r = store_->ReadIFrameData(h, w.direction, w.t, buf.data(), &len);
        std::vector<int> got;
        while (r > 0) {
            for (int k = 0; k < 7; ++k) {
                if (size_t(r) == Key(k).size() && std::memcmp(buf.data(), Key(k).data(), size_t(r)) == 0) {
                    got.push_back(k);
                }
            }
            // The length is also an output, so the full capacity has to be set again before each
            // call.
            len = DWORD(buf.size());
            r = store_->ReadNextIFrameData(h, buf.data(), &len);
        }
        EXPECT_EQ(r, STOR_NO_MORE_SEGMENT);
        EXPECT_EQ(got, w.keys) << w.direction;
    }
    // A buffer too small in the middle of a walk keeps the walk where it was.
    len = DWORD(buf.size());
    ASSERT_EQ(store_->ReadIFrameData(h, 0, kT0 + 8, buf.data(), &len), int(Key(4).size()));
    // The refused call writes 1050 into the length. The repeated call uses that as its capacity,
    // which is just enough for key 5.
    len = 10;
    EXPECT_EQ(store_->ReadNextIFrameData(h, buf.data(), &len), STOR_BUF_TOO_SMALL);
    EXPECT_EQ(len, Key(5).size());
    EXPECT_EQ(store_->ReadNextIFrameData(h, buf.data(), &len), int(Key(5).size()));
    EXPECT_TRUE(store_->CloseReadSession(h));
}

TEST_F(ReadTest, PointOfSaleMetaPages) {
    // Of 150 matching records a page of 100 holds the oldest ones, +0 to +99, and reports that
    // more follow. Both ends of a range count, so +15 to +30 gives 16 records. A channel without
    // records gives an empty page, not an error.
    struct Case {
        BYTE channel;
        INT64 a, b;
        DWORD items;
        int count, more;
        INT64 first, last;
    } cases[] = {
        {1, kT0, kT0 + 1000, 100, 100, 1, kT0, kT0 + 99},
        {1, kT0 + 15, kT0 + 30, 200, 16, 0, kT0 + 15, kT0 + 30},
        {2, kT0, kT0 + 1000, 100, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        META_QUERY_PARAM q{0x1004, 0, c.a, c.b, c.items, c.channel};
        HREADSESSION h = store_->OpenReadMetaSession(&q);
        ASSERT_NE(h, 0u);
        EXINFO* list = nullptr;
        // Starts at a value that is neither expected result, so the check fails if the call leaves
        // it unset.
        int more = -1;
        EXPECT_EQ(store_->GetMetaList(h, &list, &more), c.count);
        EXPECT_EQ(more, c.more);
        std::vector<INT64> times;
        for (EXINFO* i = list; i; i = i->next) {
            UINT64 t;
            std::memcpy(&t, i->data + 4, 8);
            times.push_back(INT64(t));
            EXPECT_EQ(i->length, 16u);
        }
        ASSERT_EQ(times.size(), size_t(c.count));
        if (c.count > 0) {
            EXPECT_EQ(times.front(), c.first);
            EXPECT_EQ(times.back(), c.last);
            EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        }
        // Two sessions at most (maxPlaybackTasks 2): a media session fits, a third does not.
        HREADSESSION m = Media(3, kT0, kT0 + 1);
        EXPECT_NE(m, 0u);
        EXPECT_EQ(store_->OpenReadMetaSession(&q), 0u);
        EXPECT_EQ(store_->GetMetaList(m, &list, &more), 0); // a media handle is no meta handle
        EXPECT_EQ(list, nullptr);
        EXPECT_TRUE(store_->CloseReadSession(m));
        EXPECT_TRUE(store_->CloseReadMetaSession(h));
    }
    // No session is open at this point, so a handle of 0 comes from the refused parameter and not
    // from the session limit. The same holds for the page size of 0 below.
    for (WORD bad : {0x1000, 0x1041}) {
        META_QUERY_PARAM q{bad, 0, kT0, kT0 + 1, 10, 1};
        EXPECT_EQ(store_->OpenReadMetaSession(&q), 0u);
    }
    META_QUERY_PARAM q{0x1004, 0, kT0, kT0 + 1, 0, 1};
    EXPECT_EQ(store_->OpenReadMetaSession(&q), 0u);
}

TEST_F(ReadTest, RecordingsOfADay) {
    std::tm day{};
    const time_t t0 = kT0;
    localtime_r(&t0, &day);
    STOR_DATE today{WORD(day.tm_year + 1900), WORD(day.tm_mon + 1), WORD(day.tm_mday)};
    EXPECT_TRUE(store_->CheckVideoByDate(&today));
    // Three days on is clear of the recording, which ends at +200 seconds, whatever the local time
    // zone makes of the day boundaries.
    const time_t later = kT0 + 3 * 86400;
    localtime_r(&later, &day);
    STOR_DATE other{WORD(day.tm_year + 1900), WORD(day.tm_mon + 1), WORD(day.tm_mday)};
    EXPECT_FALSE(store_->CheckVideoByDate(&other));
}

// Damaged index entries and meta records are refused without reading outside buffers or areas.
// The read path checks what it reads from disk (damaged here under the open store); the disk check
// reports the damaged entries, and opening the store again finds them anew in the record file.
TEST_F(ReadTest, CorruptedIndexAndMetaBytesAreRefused) {
    const std::string idx = pkg_ + "/Index00.bin", rec0 = pkg_ + "/Rec00000.mp4",
                      rec2 = pkg_ + "/Rec00002.mp4";
    // The segment entries follow the 1280-byte header and four file entries of 32 bytes, so the
    // first one is at 1408. Entries are 80 bytes, which puts segment 1 of the same file at 1488.
    const UINT64 seg00 = 1280 + 32 * 4, seg01 = seg00 + 80;
    auto s = ReadRecord<SEGMENT_IDX_RECORD>(idx, seg00);
    s.iframeEndPos = 0xFFFFFFF0; // beyond the file
    WriteFileBytes(idx, seg00, &s, sizeof(s));
    s = ReadRecord<SEGMENT_IDX_RECORD>(idx, seg01);
    s.videoEndPos = 0xFF000000;
    WriteFileBytes(idx, seg01, &s, sizeof(s));
    // A key-frame entry of the second file that points past the stream area.
    IFRAME_IDX_RECORD k{};
    k.Iframe_abstime = kT0 + 10;
    k.Iframe_offset = 0xFFFFFF00;
    k.Iframe_length = 0xFFFF;
    // Key-frame entries begin at 0xFE00000 in a record file, so this replaces the entry of key 5,
    // the first frame of Rec00001.
    WriteFileBytes(pkg_ + "/Rec00001.mp4", 0xFE00000, &k, sizeof(k));
    // Camera 2's newest meta record: a huge length; the next one links outside the area.
    EXTRA_MSG_HEADER m = ReadRecord<EXTRA_MSG_HEADER>(rec2, 0xFE00000 - 40);
    m.prevOffset = 0x7FFFFFFF;
    WriteFileBytes(rec2, 0xFE00000 - 40, &m, sizeof(m));
    // The meta records lie 40 bytes apart and grow downwards from 0xFE00000: the first one written
    // is 40 bytes below it, the 150th and newest 6000 bytes below.
    m = ReadRecord<EXTRA_MSG_HEADER>(rec2, 0xFE00000 - 40 * 150);
    m.totalLen = 0xFFFFFFF0;
    WriteFileBytes(rec2, 0xFE00000 - 40 * 150, &m, sizeof(m));

    HREADSESSION h = Media(3, kT0, kT0 + 100);
    std::vector<SEGMENT_READ_INFO*> segs;
    ASSERT_EQ(Segments(h, segs), 1); // only the second file's segment is sound
    std::vector<BYTE> buf(5000);
    DWORD len = DWORD(buf.size());
    // The segment is listed because its index entry is intact; the damaged key-frame entry shows
    // only when that frame is read or sought.
    EXPECT_EQ(store_->ReadIFrameData(h, 0, kT0 + 10, buf.data(), &len), STOR_READ_FILE_FAIL);
    SEGMENT_READ_INFO* seg = nullptr;
    DWORD off = 0;
    EXPECT_FALSE(store_->SeekVideoByTime(h, kT0 + 10, &seg, &off));
    EXPECT_TRUE(store_->CloseReadSession(h));

    META_QUERY_PARAM q{0x1004, 0, kT0, kT0 + 1000, 500, 1};
    HREADSESSION mh = store_->OpenReadMetaSession(&q);
    EXINFO* list = nullptr;
    int more = 0;
    EXPECT_EQ(store_->GetMetaList(mh, &list, &more), 0); // the newest record's length is refused
    EXPECT_TRUE(store_->CloseReadMetaSession(mh));

    ASSERT_TRUE(store_->Release());
    // The check has to come before the store is opened again: it gives 1 for the damaged entries
    // here and 3 once the store is open.
    EXPECT_EQ(CheckDisk('E'), 1);
    ASSERT_EQ(Open("E", 4, 4), 1);
    EXPECT_EQ(CheckDisk('E'), 3);
    h = Media(3, kT0, kT0 + 100);
    EXPECT_EQ(Segments(h, segs), 2); // the first file's stream data is listed again
    EXPECT_EQ(segs[0]->beginTime, UINT64(kT0));
    EXPECT_TRUE(store_->CloseReadSession(h));
}

} // namespace
// A device's stream restarts: the new header is written a few seconds before the next key frame. The
// new file's recording must still be found by time.
TEST_F(StoreTest, ANewFileWhoseHeaderCameBeforeItsDataIsFoundByTime) {
    Prepare('E');
    ASSERT_EQ(Open("E", 4, 2), 1);
    const auto h1 = StreamHeader(1);
    SetClock(kT0);
    ASSERT_EQ(store_->OpenWriteSession(1, h1.data(), 40), 1);
    const auto first = Payload(1000, 1);
    ASSERT_EQ(store_->WriteMediaData(1, first.data(), DWORD(first.size()), 1, 1), 1);
    SetClock(kT0 + 5);
    const auto h2 = StreamHeader(2);
    ASSERT_EQ(store_->WriteMediaData(1, h2.data(), 40, 3, 1), 1);
    SetClock(kT0 + 7);
    const auto second = Payload(1200, 2);
    ASSERT_EQ(store_->WriteMediaData(1, second.data(), DWORD(second.size()), 1, 1), 1);
    ASSERT_TRUE(store_->CloseWriteSession(1));

    // The first file's data ends at kT0, so only the new file can answer for +6 to +8. Its header
    // came at +5 and its key frame at +7.
    HREADSESSION h = store_->OpenReadSession(1, 0xFF, kT0 + 6, kT0 + 8);
    ASSERT_NE(h, HREADSESSION(0));
    SEGMENT_READ_INFO* list = nullptr;
    INT64 start = 0, end = 0;
    EXPECT_GE(store_->GetSegmentList(h, &list, &start, &end), 1);
    EXPECT_NE(list, nullptr);
    store_->CloseReadSession(h);
}

// A full disk takes the oldest record file for new recordings: a reader holding it learns that its
// segment is no longer stored, while the other files' segments still are.
TEST_F(StoreTest, SegmentOfARecycledFileIsNoLongerStored) {
    Prepare('E');
    ASSERT_EQ(Open("E", 1, 4), 1);
    ASSERT_EQ(store_->GetLoopRecordFiles(), 4u);
    auto h = StreamHeader(0);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    HREADSESSION reader = 0;
    std::vector<SEGMENT_READ_INFO*> segs;
    for (int i = 0; i < 4; ++i) {
        SetClock(kT0 + 10 * i);
        const auto d = Payload(4096, BYTE(i));
        ASSERT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1), 1);
        // The flush brings this round's recording into the index, so the listing in the last round
        // can find it.
        ASSERT_TRUE(store_->FlushData(1));
        if (i == 3) { // every file holds recordings: list them before the next one is needed
            // This session stays open while the writer goes on, so its list still names the
            // segment whose file is taken away below.
            reader = store_->OpenReadSession(1, 0xFF, kT0 - 10, kT0 + 100);
            SEGMENT_READ_INFO* list = nullptr;
            INT64 a = 0, b = 0;
            ASSERT_GE(store_->GetSegmentList(reader, &list, &a, &b), 4);
            for (auto* p = list; p; p = p->next)
                segs.push_back(p);
            for (auto* seg : segs)
                EXPECT_TRUE(store_->SegmentStillStored(reader, seg));
        }
        // The new header makes the camera need another file in each round. The fourth one, at +35,
        // finds all four in use and takes the oldest, which held the recording from kT0.
        h = StreamHeader(BYTE(10 * (i + 1)));
        SetClock(kT0 + 10 * i + 5);
        ASSERT_EQ(store_->WriteMediaData(1, h.data(), 40, 3, 1), 1); // a new header starts a new file
    }
    // The list is in time order, so its first entry belongs to the recycled file and the rest to
    // the files left alone.
    EXPECT_FALSE(store_->SegmentStillStored(reader, segs.front()));
    for (size_t i = 1; i < segs.size(); ++i)
        EXPECT_TRUE(store_->SegmentStillStored(reader, segs[i])) << i;
    EXPECT_TRUE(store_->CloseReadSession(reader));
    EXPECT_TRUE(store_->CloseWriteSession(1));
}

} // namespace quarvane::testing
