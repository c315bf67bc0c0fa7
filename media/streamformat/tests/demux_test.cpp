/*
 * Checks the reading side of the stream formats by building headers, groups and packs in memory
 * with the mux helpers, damaging some of them, and comparing what the demuxer reports. Small
 * builders supply defaults, so a test sets just the fields it is about. Whole-buffer tests go
 * through Walk or WalkAll; the piecewise ones create a StreamDemuxer, alternate Input with Next,
 * and call Flush where a held last frame must come out. Expected sizes, times and offsets are
 * mostly written as sums of the parts that produce them.
 */
#include "media/streamformat/bytes.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/mux.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace streamformat;

namespace {

std::vector<BYTE> Header(WORD system) {
    const auto h = MakeCurrentHeader(system, 1, 0, 0, 0, 0, 0);
    std::vector<BYTE> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

// The standard is what turns a group's resolution code into a size, so the private-stream tests
// have to pass one. version and code stay 0 unless the header's own resolution is to win.
std::vector<BYTE> LegacyHeader(WORD standard, DWORD version = 0, DWORD code = 0) {
    const auto h = MakeLegacyHeader(false, version, standard, 1, 16, 8000, code, 0);
    std::vector<BYTE> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

// The stamp counts 1/64 seconds at 25 frames a second and truncates: number 12 gives 12 * 64 / 25
// = 30, which reads back as 468 ms and not 480. Callers overwrite stamp64 where an exact time
// matters.
GroupFields VideoGroup(DWORD number, DWORD sizeWord, bool key = true) {
    GroupFields g;
    g.firstNumber = number;
    g.stamp64 = number * 64 / 25;
    g.sizeWord = sizeWord;
    g.frameKind = key ? 0x1001 : 0x1002;
    g.wallClock = {2024, 2, 29, 23, 59, 58, 0};
    return g;
}

// Callers supply the header twice: on its own and as the first 40 bytes of data. Reported offsets
// count from the start of data and so include it.
std::vector<StreamFrame> Walk(int system, const std::vector<BYTE>& header, const std::vector<BYTE>& data,
                              bool flush = false) {
    return WalkAll(system, header.data(), data.data(), data.size(), flush);
}

} // namespace

TEST(StreamHeader, BothLayoutsMapOntoTheFileDescription) {
    StreamHeaderInfo info;
    auto cur = MakeCurrentHeader(2, 3, 1, 1, 8, 8000, 64000);
    ASSERT_TRUE(ParseStreamHeader(reinterpret_cast<BYTE*>(&cur), 40, &info));
    EXPECT_EQ(info.systemFormat, 2);
    EXPECT_EQ(info.videoFormat, 3u);
    EXPECT_EQ(info.audioBitRate, 64000u);

    // msh picks one of the two older magics. Neither call passes a video format, so the parser
    // derives it from the magic, and it reports system 1 for both.
    for (bool msh : {false, true}) {
        auto old = MakeLegacyHeader(msh, 0, kStandardPal, 2, 16, 16000, 0x1001, 7);
        ASSERT_TRUE(ParseStreamHeader(reinterpret_cast<BYTE*>(&old), 40, &info));
        EXPECT_EQ(info.systemFormat, 1);
        EXPECT_EQ(info.videoFormat, msh ? 3u : 1u);
        EXPECT_EQ(info.audioChannels, 2u);
        EXPECT_EQ(info.audioFormat, 7u);
        EXPECT_EQ(info.audioSampleRate, 16000u);
        // info is reused and held 64000 from the current header, so a zero here shows that parsing
        // an older header overwrites the field instead of leaving it.
        EXPECT_EQ(info.audioBitRate, 0u);
    }
    cur.systemFormat = 3;
    EXPECT_FALSE(ParseStreamHeader(reinterpret_cast<BYTE*>(&cur), 40, &info));
    BYTE junk[40] = {'X', 'V', 'Y', 'H'};
    EXPECT_FALSE(ParseStreamHeader(junk, 40, &info));
    EXPECT_FALSE(ParseStreamHeader(reinterpret_cast<BYTE*>(&cur), 39, &info));
}

// In the first two cases 900 + 200 = 1,100 ms: 100 ms stay and one second carries through minute,
// hour and day. The year alone decides whether that day is February 29 or March 1.
TEST(WallClock, CarriesAcrossMonthsAndLeapDays) {
    WallClock c{2024, 2, 28, 23, 59, 59, 900};
    AddMilliseconds(c, 200);
    EXPECT_EQ(c, (WallClock{2024, 2, 29, 0, 0, 0, 100}));
    c = {2023, 2, 28, 23, 59, 59, 900};
    AddMilliseconds(c, 200);
    EXPECT_EQ(c, (WallClock{2023, 3, 1, 0, 0, 0, 100}));
    c = {2023, 12, 31, 12, 0, 0, 0};
    // 36 hours from noon on December 31 are 12 to midnight and then all of January 1, which ends
    // at January 2, 00:00, in the new year.
    AddMilliseconds(c, 36ull * 3600 * 1000);
    EXPECT_EQ(c, (WallClock{2024, 1, 2, 0, 0, 0, 0}));
}

TEST(PrivateStream, GroupSizesAndResolutionCodes) {
    struct Case {
        DWORD word;
        WORD standard;
        bool valid;
        WORD w, h;
    };
    // A word is either a resolution code, whose size depends on the standard, or an explicit width
    // and height, for which standard 0 will do. Code 0x1006 has a size under NTSC but not under
    // PAL, and 0x1001 without a standard has none. A width of 96 passes where 95 does not.
    const Case cases[] = {
        {0x1001, kStandardPal, true, 352, 288}, {0x1002, kStandardNtsc, true, 176, 128},
        {0x1006, kStandardPal, false, 0, 0},    {0x1006, kStandardNtsc, true, 320, 240},
        {0x1008, kStandardPal, true, 528, 384}, {0x1001, 0, false, 0, 0},
        {SizeWord(1920, 1080), 0, false, 0, 0}, {SizeWord(1600, 1200), 0, true, 1600, 1200},
        {SizeWord(95, 64), 0, false, 0, 0},     {SizeWord(96, 64), 0, true, 96, 64},
    };
    for (const auto& c : cases) {
        WORD w = 0, h = 0;
        EXPECT_EQ(ResolveGroupSize(c.word, c.standard, &w, &h), c.valid) << std::hex << c.word;
        // Sizes are compared for accepted words alone; what w and h hold after a refusal is left
        // open.
        if (c.valid) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

TEST(PrivateStream, BlocksTimesAndNumbers) {
    const auto header = LegacyHeader(kStandardPal);
    std::vector<BYTE> data = header;
    BYTE payload[100] = {};
    // Skipped: a P group before the first key group.
    AppendGroup(data, VideoGroup(1, 0x1002, false), {{0x1004, payload, 10}});
    auto key = VideoGroup(10, 0x1002);
    key.stamp64 = 5000000; // 78,125 s: would wrap if the stamp were multiplied in 32 bits
    AppendGroup(data, key, {{0x1003, payload, 50}});
    // One group carries a P block and the two B blocks displayed before it. Numbers follow block
    // order, 11, 12, 13, but times follow display order: the B frames get the group time and 40 ms
    // more, the P frame comes after both at 2 * 40 = 80 ms.
    auto pbb = VideoGroup(11, 0x1002, false);
    pbb.stamp64 = 5000000 + 64;
    AppendGroup(data, pbb, {{0x1004, payload, 20}, {0x1005, payload, 5}, {0x1005, payload, 6}});
    // The size word is 0 here, yet the audio packets must report 176 x 144: the walker keeps the
    // size of the preceding video group.
    GroupFields audio = VideoGroup(12, 0);
    audio.video = false;
    audio.frameKind = 0x1002;
    AppendGroup(data, audio, {{0x1001, payload, 32}, {0x1001, payload, 32}});

    const auto frames = Walk(1, header, data);
    ASSERT_EQ(frames.size(), 6u);
    const uint64_t base = 5000000ull * 1000 / 64;
    struct Expect {
        int kind;
        int number;
        uint64_t time;
        int rate;
        size_t size;
    };
    // The first block of a group includes the 48-byte group header, so its size is 48 + 20 +
    // payload; later blocks have just their own 20-byte header. The audio time truncates twice: 12
    // * 64 / 25 = 30, then 30 * 1000 / 64 = 468 ms, and 508 for the second block.
    const Expect expect[] = {
        {PACKET_I_FRAME, 10, base, 25, 48 + 20 + 50},
        {PACKET_P_FRAME, 11, base + 1000 + 80, 25, 48 + 20 + 20},
        {PACKET_B_FRAME, 12, base + 1000, 25, 20 + 5},
        {PACKET_B_FRAME, 13, base + 1000 + 40, 25, 20 + 6},
        {PACKET_AUDIO, 12, 12 * 64 / 25 * 1000 / 64, 25, 48 + 20 + 32},
        {PACKET_AUDIO, 13, 12 * 64 / 25 * 1000 / 64 + 40, 25, 20 + 32},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].kind, expect[i].kind);
        EXPECT_EQ(frames[i].frameNumber, expect[i].number);
        EXPECT_EQ(frames[i].timestampMs, expect[i].time);
        EXPECT_EQ(frames[i].frameRate, expect[i].rate);
        EXPECT_EQ(frames[i].size, expect[i].size);
        EXPECT_EQ(frames[i].width, 176);
        EXPECT_EQ(frames[i].height, 144);
        EXPECT_EQ(frames[i].wallClock, (WallClock{2024, 2, 29, 23, 59, 58, 0}));
    }
    // Skipped bytes still count: the packet lies behind the 40-byte file header and the skipped P
    // group of 48 + 20 + 10 = 78 bytes, at offset 118.
    EXPECT_EQ(frames[0].offset, 40u + 48 + 20 + 10);
    EXPECT_TRUE(frames[0].keyGroup);
}

TEST(PrivateStream, WaitsForHalfAGroupAndSkipsInvalidOnes) {
    const auto header = LegacyHeader(kStandardPal);
    BYTE payload[64] = {};
    std::vector<BYTE> data = header;
    AppendGroup(data, VideoGroup(1, 0x1006), {{0x1003, payload, 8}});               // invalid under PAL
    AppendGroup(data, VideoGroup(2, SizeWord(1920, 1080)), {{0x1003, payload, 8}}); // too wide
    AppendGroup(data, VideoGroup(3, 0x1001), {{0x1003, payload, 8}});
    AppendGroup(data, VideoGroup(4, 0x1001, false),
                {{0x1004, payload, 8}, {0x1005, payload, 8}, {0x1005, payload, 60}});

    auto demux = StreamDemuxer::Create(1, header.data());
    // The last group takes 48 + 28 + 28 + 80 = 184 bytes. Without the final 30, blocks 0 and 1 are
    // whole and block 2 has 50 of its 80 bytes.
    const size_t cut = data.size() - 30; // block 2 of the last group is half there
    ASSERT_TRUE(demux->Input(data.data(), cut));
    StreamFrame f;
    ASSERT_TRUE(demux->Next(&f));
    EXPECT_EQ(f.frameNumber, 3);
    // Blocks 0 and 1 are already complete, but a group is handed out only once all of it is
    // buffered. False here means that more input is needed.
    EXPECT_FALSE(demux->Next(&f));
    ASSERT_TRUE(demux->Input(data.data() + cut, data.size() - cut));
    for (int n : {4, 5, 6}) {
        ASSERT_TRUE(demux->Next(&f));
        EXPECT_EQ(f.frameNumber, n);
    }
    EXPECT_FALSE(demux->Next(&f));
}

TEST(PrivateStream, LegacyVersionTakesTheHeaderResolution) {
    const auto header = LegacyHeader(kStandardNtsc, kResolutionOverrideVersion, 0x1003);
    BYTE payload[8] = {};
    std::vector<BYTE> data = header;
    // 5000 x 5000 lies beyond the accepted sizes. With this header version the group's word is
    // ignored and code 0x1003 under NTSC gives 704 x 480.
    AppendGroup(data, VideoGroup(1, SizeWord(5000, 5000)), {{0x1003, payload, 8}});
    const auto frames = Walk(1, header, data);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 704);
    EXPECT_EQ(frames[0].height, 480);
}

namespace {
struct PsWriter {
    std::vector<BYTE> data = Header(2);
    MapFields map;
    PsWriter() {
        map.width = 320;
        map.height = 240;
        map.wallClock = {2023, 12, 31, 23, 59, 59, 1000 - 24};
    }
    void Frame(int kind, DWORD number, uint64_t pts90k, size_t bytes = 100, bool withNumber = true,
               size_t maxPayload = 65000) {
        AppendPackHeader(data, pts90k, withNumber, number);
        if (kind == PACKET_I_FRAME)
            AppendProgramStreamMap(data, map);
        std::vector<BYTE> payload(bytes, 0x55);
        const BYTE id = kind == PACKET_AUDIO ? 0xC0 : kind == PACKET_PRIVATE ? 0xBF : 0xE0;
        // The fourth argument is all that sets a B frame apart from a P frame, since both use id
        // 0xE0 and have no map.
        AppendPesUnit(data, id, pts90k, kind != PACKET_B_FRAME, payload.data(), payload.size(), maxPayload);
    }
};
} // namespace

TEST(ProgramStream, FramesNumbersAndClock) {
    PsWriter w;
    w.map.videoStreamType = 0x10; // not H.264: every unit is a frame
    w.map.bFrames = 2;
    // 3600 ticks of the 90 kHz clock are 40 ms, hence the expected rate of 25.
    w.map.interval90k = 3600;
    // A video PES before the first map is skipped.
    const BYTE early[10] = {};
    AppendPesUnit(w.data, 0xE0, 0, true, early, sizeof early);
    w.Frame(PACKET_I_FRAME, 0, 90000);
    // Units are written in decode order: the P frame comes first with a stamp three intervals
    // ahead, and the next two B frames fill intervals one and two.
    w.Frame(PACKET_P_FRAME, 1, 90000 + 3 * 3600);
    w.Frame(PACKET_B_FRAME, 2, 90000 + 3600);
    w.Frame(PACKET_B_FRAME, 3, 90000 + 2 * 3600, 100, false);
    w.Frame(PACKET_AUDIO, 9, 90000 + 3600);
    w.Frame(PACKET_B_FRAME, 4, 90000 + 4 * 3600);  // after audio the counter is 0
    w.Frame(PACKET_P_FRAME, 7, 90000, 100, false); // 14-byte pack: keeps number 4 of the previous pack
    const auto frames = Walk(2, Header(2), w.data);
    ASSERT_EQ(frames.size(), 7u);
    struct Expect {
        int kind;
        int number;
        uint64_t ms;
        int rate;
    };
    // Milliseconds are ticks / 90: 90000 + 3 * 3600 = 100800 gives 1120. B frames are counted on
    // from the reference frame, not numbered by their pack: the one without a pack number is still
    // 3, and the one after audio is -1 although its pack says 4.
    const Expect expect[] = {
        {PACKET_I_FRAME, 0, 1000, 25}, {PACKET_P_FRAME, 1, 1120, 25}, {PACKET_B_FRAME, 2, 1040, 25},
        {PACKET_B_FRAME, 3, 1080, 25}, {PACKET_AUDIO, -1, 1040, 25},  {PACKET_B_FRAME, -1, 1160, 25},
        {PACKET_P_FRAME, 4, 1000, 25},
    };
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].kind, expect[i].kind);
        EXPECT_EQ(frames[i].frameNumber, expect[i].number);
        EXPECT_EQ(frames[i].timestampMs, expect[i].ms);
        EXPECT_EQ(frames[i].frameRate, expect[i].rate);
        EXPECT_EQ(frames[i].width, 320);
    }
    // The clock starts at the map's time with all ten millisecond bits, the P frame advances it by
    // 120 ms across the year end, and the backward stamp of the last P frame does not move it.
    EXPECT_EQ(frames[0].wallClock, (WallClock{2023, 12, 31, 23, 59, 59, 976}));
    // 976 + 120 = 1,096 ms: 96 stay, and the carried second ends the year.
    EXPECT_EQ(frames[1].wallClock, (WallClock{2024, 1, 1, 0, 0, 0, 96}));
    EXPECT_EQ(frames[6].wallClock, frames[1].wallClock);
}

TEST(ProgramStream, H264UnitsWithOneStampMergeAndTheLastFrameIsHeld) {
    PsWriter w;
    w.map.displayWidth = 300;
    w.map.displayHeight = 0;
    w.Frame(PACKET_I_FRAME, 0, 1000, 5000, true, 2000); // three PES in one unit
    for (int i = 0; i < 3; ++i) {                       // three units with one stamp: one frame
        w.Frame(PACKET_P_FRAME, 1, 4600, 50);
    }
    // A new stamp is what shows the merged frame before it to be complete. Nothing follows this
    // one, so it stays held until a flush.
    w.Frame(PACKET_P_FRAME, 2, 8200, 50);
    const auto frames = Walk(2, Header(2), w.data);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, PACKET_I_FRAME);
    EXPECT_EQ(frames[1].kind, PACKET_P_FRAME);
    // Merged units keep their headers: a 20-byte pack, 15 bytes of PES header and 50 of payload
    // make 85, and three units 255.
    EXPECT_EQ(frames[1].size, 3 * (20 + 9 + 6 + 50));
    EXPECT_EQ(frames[0].width, 300); // display descriptor: smaller and nonzero
    EXPECT_EQ(frames[0].height, 240);
    const auto flushed = Walk(2, Header(2), w.data, true);
    ASSERT_EQ(flushed.size(), 3u);
    EXPECT_EQ(flushed[2].frameNumber, 2);
}

TEST(ProgramStream, ResyncsOnTheNextPackAfterGarbage) {
    PsWriter w;
    // This type is not H.264, so the last frame comes out without a flush.
    w.map.videoStreamType = 0x02;
    w.Frame(PACKET_I_FRAME, 0, 1000);
    // The junk opens like a pack, and it ends in 0, 0, 1, so a stray start-code prefix stands
    // right before that of the real pack.
    const BYTE junk[] = {0, 0, 1, 0xBA, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 1}; // bad pack marker
    w.data.insert(w.data.end(), std::begin(junk), std::end(junk));
    w.Frame(PACKET_P_FRAME, 1, 4600);
    w.Frame(PACKET_I_FRAME, 2, 8200);
    // Fed in small pieces to cross every boundary.
    auto demux = StreamDemuxer::Create(2, nullptr, {4096, true});
    std::vector<int> numbers;
    StreamFrame f;
    for (size_t at = 0; at < w.data.size(); at += 7) {
        ASSERT_TRUE(demux->Input(w.data.data() + at, std::min<size_t>(7, w.data.size() - at)));
        while (demux->Next(&f))
            numbers.push_back(f.frameNumber);
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

// Fed as it arrives, a stream longer than the walker's buffer moves its unread bytes to the front
// both early and at the end of the buffer; the frames and their bytes are those of one whole walk.
TEST(ProgramStream, PiecewiseInputAcrossCompactionsMatchesOneWalk) {
    PsWriter w;
    // Payloads of 3000 to 4999 bytes make frames end at varying places within the pieces, and 400
    // of them come to at least 1,200,000 bytes, more than the 1,048,576 of the buffer.
    for (DWORD i = 0; i < 400; ++i)
        w.Frame(i % 25 == 0 ? PACKET_I_FRAME : PACKET_P_FRAME, i, 90000 + i * 3600, 3000 + (i * 37) % 2000);
    struct Seen {
        int kind, number;
        size_t size;
        uint64_t sum;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [](const StreamFrame& f) {
        // The sum depends on byte order and wraps modulo 2^64, which is defined for unsigned
        // types. It lets displaced bytes show up without keeping a copy of each frame.
        uint64_t sum = 0;
        for (size_t i = 0; i < f.size; ++i)
            sum = sum * 131 + f.data[i];
        return Seen{f.kind, f.frameNumber, f.size, sum};
    };
    std::vector<Seen> expected;
    for (const auto& f : Walk(2, Header(2), w.data, true))
        expected.push_back(seen(f));
    ASSERT_GT(w.data.size(), size_t(1) << 20);
    for (size_t piece : {size_t(1500), size_t(70000)}) {
        SCOPED_TRACE(piece);
        auto demux = StreamDemuxer::Create(2, nullptr, {1u << 20, true});
        std::vector<Seen> got;
        StreamFrame f;
        for (size_t at = 0; at < w.data.size(); at += piece) {
            ASSERT_TRUE(demux->Input(w.data.data() + at, std::min(piece, w.data.size() - at)));
            // A 70000-byte piece completes several frames, so Next is called until it returns
            // false.
            while (demux->Next(&f))
                got.push_back(seen(f));
        }
        if (demux->Flush(&f))
            got.push_back(seen(f));
        EXPECT_TRUE(got == expected);
    }
}

TEST(ProgramStream, OverlongMapIsInvalid) {
    PsWriter w;
    w.Frame(PACKET_I_FRAME, 0, 1000);
    // Corrupt the map length to 1,025.
    for (size_t i = 0; i + 4 < w.data.size(); ++i) {
        // The map is found by its start code, 00 00 01 BC; its big-endian length is in the two
        // bytes that follow.
        if (w.data[i] == 0 && w.data[i + 1] == 0 && w.data[i + 2] == 1 && w.data[i + 3] == 0xBC) {
            PutBe16(&w.data[i + 4], 1025);
            break;
        }
    }
    // With these zeros the claimed 1,025 bytes are all present, so the map has to be refused for
    // its length and is not merely awaited as incomplete.
    w.data.resize(w.data.size() + 1100, 0);
    EXPECT_TRUE(Walk(2, Header(2), w.data, true).empty());
}

TEST(ProgramStream, MapShorterThanItsFixedFieldsIsInvalid) {
    // A whole map of 6 (or 7) bytes: its fixed fields end past the CRC's place. The info length
    // 0xFFFF and a 255-byte descriptor would send the descriptor walk past the buffer.
    for (BYTE length : {6, 7}) {
        SCOPED_TRACE(int(length));
        std::vector<BYTE> data = {0, 0, 1, 0xBC, 0, length, 0x80, 0x01, 0xFF, 0xFF, 0x40, 0xFF};
        // Start code and length field take 6 bytes, so the map ends where the vector does: at 12
        // bytes for length 6 and 13 for length 7.
        data.resize(6 + length);
        // A buffer of exactly the input, so that a read past it is seen.
        EXPECT_TRUE(WalkAll(2, nullptr, data.data(), data.size(), true, {data.size(), true}).empty());
    }
}

// The buffer starts small, grows as far as the buffered data needs (a frame larger than it, data not
// yet taken) without losing or cutting a byte, and still refuses data past the capacity.
TEST(StreamDemuxer, BufferGrowsToWhatIsBufferedUpToTheCapacity) {
    PsWriter w;
    // Frame 30 exceeds the 65000-byte PES limit and is split into five, 4 * 65000 + 40000, which
    // must come out as one frame.
    for (DWORD i = 0; i < 60; ++i)
        w.Frame(i % 25 == 0 ? PACKET_I_FRAME : PACKET_P_FRAME, i, 90000 + i * 3600, i == 30 ? 300000 : 2000);
    auto checksum = [](const StreamFrame& f) {
        uint64_t sum = 0;
        for (size_t i = 0; i < f.size; ++i)
            sum = sum * 131 + f.data[i];
        return std::make_pair(f.size, sum);
    };
    std::vector<std::pair<size_t, uint64_t>> expected;
    for (const auto& f : Walk(2, Header(2), w.data, true))
        expected.push_back(checksum(f));
    ASSERT_EQ(expected.size(), 60u);

    const size_t capacity = 1u << 20;
    auto demux = StreamDemuxer::Create(2, nullptr, {capacity, true});
    const size_t initial = demux->Allocated();
    EXPECT_LT(initial, capacity);
    std::vector<std::pair<size_t, uint64_t>> got;
    StreamFrame f;
    size_t largest = 0;
    for (size_t at = 0; at < w.data.size(); at += 1500) {
        ASSERT_TRUE(demux->Input(w.data.data() + at, std::min<size_t>(1500, w.data.size() - at)));
        // Sampled before any frame is taken, when the most data is buffered in this round.
        largest = std::max(largest, demux->Allocated());
        EXPECT_GE(demux->Allocated(), demux->Buffered());
        while (demux->Next(&f))
            got.push_back(checksum(f));
    }
    if (demux->Flush(&f))
        got.push_back(checksum(f));
    EXPECT_EQ(got, expected);
    EXPECT_GT(largest, size_t(300000)); // grew to hold the large frame
    EXPECT_LE(largest, capacity);

    // Nothing taken: the buffer grows to the capacity and refuses the byte past it, keeping what it has.
    auto held = StreamDemuxer::Create(2, nullptr, {capacity, true});
    std::vector<BYTE> filler(capacity - 10, 0xAB);
    ASSERT_TRUE(held->Input(filler.data(), filler.size()));
    // Ten bytes less than the capacity already claim all of it: growth is capped there and does
    // not follow the exact need.
    EXPECT_EQ(held->Allocated(), capacity);
    // These ten bytes fill the buffer exactly, so the limit itself is still accepted.
    ASSERT_TRUE(held->Input(filler.data(), 10));
    EXPECT_FALSE(held->Input(filler.data(), 1));
    EXPECT_EQ(held->Buffered(), capacity);
    EXPECT_EQ(held->BufferedData()[capacity - 1], 0xAB);
}
