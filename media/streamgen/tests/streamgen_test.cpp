/*
 * Generates small streams in memory and checks them against what the generator recorded about
 * them. The main check parses the stream header, walks the bytes and compares the frames one by
 * one with the delivered manifest entries. The others drive the clip encoder and the stream writer
 * directly over several loops, try option sets that must be refused or accepted, and look at the
 * order of audio stamps when pictures are reordered. The tests share no state: each builds its own
 * options, data and manifest.
 */
#include "media/streamformat/demux.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

using namespace streamformat;
using namespace streamgen;

namespace {

// One row of the walker test. Options copies these values into the generator's options, and the
// test reads framing and truncate again to decide which checks apply.
struct Config {
    const char* name;
    int framing;
    VideoCodec codec;
    int bFrames;
    bool audio;
    bool analysis;
    HeaderMagic magic;
    DWORD resolutionCode;
    std::vector<std::pair<size_t, size_t>> garbage;
    size_t truncate;
};

// Clip length and group size are the same for all rows: 30 frames in groups of 10. Options not set
// here keep their defaults, and the 176 x 144 check in the walker test depends on that for the
// picture size.
GenOptions Options(const Config& c) {
    GenOptions o;
    o.clip.codec = c.codec;
    o.clip.bFrames = c.bFrames;
    o.clip.audio = c.audio;
    o.clip.frames = 30;
    o.clip.gop = 10;
    o.stream.framing = c.framing;
    o.stream.analysis = c.analysis;
    o.stream.magic = c.magic;
    o.stream.resolutionCode = c.resolutionCode;
    o.garbage = c.garbage;
    o.truncate = c.truncate;
    return o;
}

} // namespace

// Every delivered manifest entry comes out of the walker with the same values, in order, and nothing
// else does.
TEST(StreamGen, WalkerAgreesWithTheManifest) {
    // The rows must be combinations the generator accepts, since the test asserts success. The
    // 4MSH header therefore goes with MPEG-4 in framing 1, and the resolution code goes with the
    // 4VYH header.
    const Config configs[] = {
        {"ps-h264-b2-audio-analysis", 2, VideoCodec::H264, 2, true, true, HeaderMagic::Current, 0, {}, 0},
        {"ps-mpeg4-b1", 2, VideoCodec::MPEG4, 1, false, false, HeaderMagic::Current, 0, {}, 0},
        {"ps-h264-garbage-cut",
         2,
         VideoCodec::H264,
         0,
         true,
         false,
         HeaderMagic::Current,
         0,
         {{0, 300}, {4, 77}},
         500},
        {"ss-h264-b2-audio-analysis", 1, VideoCodec::H264, 2, true, true, HeaderMagic::Current, 0, {}, 0},
        {"ss-mpeg4-4msh",
         1,
         VideoCodec::MPEG4,
         0,
         false,
         false,
         HeaderMagic::Legacy4MSH,
         0,
         {{3, 1000}},
         100},
        {"ss-4vyh-code", 1, VideoCodec::H264, 1, false, false, HeaderMagic::Legacy4VYH, 0x1002, {}, 0},
    };
    for (const auto& c : configs) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(Options(c), &data, &m, &error)) << error;
        StreamHeaderInfo info;
        ASSERT_TRUE(ParseStreamHeader(data.data(), data.size(), &info));
        ASSERT_EQ(info.systemFormat, c.framing);
        const auto frames = WalkAll(c.framing, data.data(), data.data(), data.size(), false);
        // These pointers lead into m.entries, so the manifest must not change while they are in
        // use.
        std::vector<const ManifestEntry*> expected;
        for (const auto& e : m.entries)
            if (e.delivered)
                expected.push_back(&e);
        // The counts must agree before the loop below, which indexes expected by the position in
        // frames.
        ASSERT_EQ(frames.size(), expected.size());
        // A cut must cost at least one entry; otherwise the row would pass without testing
        // truncation.
        if (c.truncate > 0) {
            EXPECT_LT(expected.size(), m.entries.size());
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& f = frames[i];
            const auto& e = *expected[i];
            // A different kind means the two lists are out of step, so the test stops here instead
            // of reporting every later field.
            ASSERT_EQ(f.kind, e.kind);
            EXPECT_EQ(f.frameNumber, e.frameNumber);
            EXPECT_EQ(f.timestampMs, e.timestampMs);
            EXPECT_EQ(f.offset, e.offset);
            EXPECT_EQ(f.size, e.size);
            EXPECT_EQ(f.frameRate, e.frameRate);
            EXPECT_EQ(f.keyFrame, e.keyFrame);
            EXPECT_EQ(f.wallClock.second, e.wallClock.second);
            EXPECT_EQ(f.wallClock.minute, e.wallClock.minute);
            // The whole wall clock is compared for framing 2 only; for framing 1 the check covers
            // just the minute and second.
            if (c.framing == 2) {
                EXPECT_EQ(f.wallClock, e.wallClock);
            }
            // The size is expected on every walked frame, audio included, not only on pictures.
            EXPECT_EQ(f.width, 176);
            EXPECT_EQ(f.height, 144);
        }
    }
}

TEST(StreamGen, LoopsContinueNumbersAndStamps) {
    EncodedClip clip;
    std::string error;
    ClipOptions co;
    co.frames = 10;
    co.gop = 5;
    ASSERT_TRUE(EncodeClip(co, &clip, &error)) << error;
    StreamOptions so;
    StreamWriter w(clip, so);
    std::vector<BYTE> data;
    Manifest m;
    w.AppendHeader(data);
    // Three loops of a 10 frame clip give 30 entries. The one writer carries its state from loop
    // to loop.
    for (int i = 0; i < 3; ++i)
        w.AppendLoop(data, &m);
    ASSERT_EQ(m.entries.size(), 30u);
    // Entry 10, the first of the second loop, must have number 10 and stamp startMs + 400, not
    // start over at 0 and startMs.
    for (size_t i = 0; i < m.entries.size(); ++i) {
        EXPECT_EQ(m.entries[i].frameNumber, int(i));
        EXPECT_EQ(m.entries[i].timestampMs, so.startMs + 40 * i);
    }
    // The header was appended to the same vector, so Written must count its bytes too.
    EXPECT_EQ(w.Written(), data.size());
}

// Combinations the format calls invalid are refused before anything is encoded; their valid
// neighbours pass.
TEST(StreamGen, RejectsWhatTheFormatCallsInvalid) {
    struct Case {
        const char* name;
        int framing, bFrames;
        VideoCodec codec;
        HeaderMagic magic;
        DWORD code;
        WORD standard;
        int width, height;
        bool accepted;
    };
    const WORD pal = kStandardPal, ntsc = kStandardNtsc;
    const auto cur = HeaderMagic::Current, vyh = HeaderMagic::Legacy4VYH, msh = HeaderMagic::Legacy4MSH;
    const auto h264 = VideoCodec::H264, mpeg4 = VideoCodec::MPEG4;
    // Some rows form pairs that differ in one field, so the outcome can only come from that field.
    // Code 0x1006 at 320 x 240 is refused with pal and accepted with ntsc, and 4MSH is refused
    // over H.264 and accepted over MPEG-4.
    const Case cases[] = {
        {"3 B frames in a private-stream group", 1, 3, h264, cur, 0, pal, 176, 144, false},
        {"older header over a program stream", 2, 0, h264, vyh, 0, pal, 176, 144, false},
        {"4MSH over H.264", 1, 0, h264, msh, 0, pal, 176, 144, false},
        {"4MSH over MPEG-4", 1, 0, mpeg4, msh, 0, pal, 176, 144, true},
        {"4VYH over MPEG-4", 1, 0, mpeg4, vyh, 0, pal, 176, 144, false},
        {"0x1006 on PAL", 1, 0, h264, vyh, 0x1006, pal, 320, 240, false},
        {"0x1007 on PAL", 1, 0, h264, vyh, 0x1007, pal, 160, 128, false},
        {"0x1006 on NTSC", 1, 0, h264, vyh, 0x1006, ntsc, 320, 240, true},
        {"a code under a header without a standard word", 1, 0, h264, cur, 0x1002, pal, 176, 144, false},
        {"a code naming another size than the pictures", 1, 0, h264, vyh, 0x1001, pal, 176, 144, false},
        {"a code in a program stream", 2, 0, h264, cur, 0x1002, pal, 176, 144, false},
        {"1920 x 1080 in a private stream", 1, 0, h264, cur, 0, pal, 1920, 1080, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GenOptions o;
        o.clip.frames = 3;
        o.clip.codec = c.codec;
        o.clip.bFrames = c.bFrames;
        o.clip.width = c.width;
        o.clip.height = c.height;
        o.stream.framing = c.framing;
        o.stream.magic = c.magic;
        o.stream.resolutionCode = c.code;
        o.stream.videoStandard = c.standard;
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        EXPECT_EQ(GenerateStream(o, &data, &m, &error), c.accepted) << error;
        // A refusal must also explain itself with a message.
        if (!c.accepted) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// With B frames the pictures go out in decode order, but the audio keeps the order it was captured
// in, in both framings.
TEST(StreamGen, AudioFollowsCaptureOrderWithBFrames) {
    for (int framing : {1, 2}) {
        SCOPED_TRACE(framing);
        GenOptions o;
        o.clip.frames = 20;
        o.clip.gop = 10;
        o.clip.bFrames = 2;
        o.clip.audio = true;
        o.stream.framing = framing;
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
        const auto frames = WalkAll(framing, data.data(), data.data(), data.size(), true);
        std::vector<uint64_t> audio;
        bool reordered = false;
        int lastVideo = -1;
        for (const auto& f : frames) {
            if (f.kind == PACKET_AUDIO)
                audio.push_back(f.timestampMs);
            // This runs before lastVideo is updated, so the flag turns true at the first B frame
            // that comes after another picture. It guards against a clip without B frames, for
            // which the audio check would prove little.
            if (f.kind == PACKET_B_FRAME)
                reordered = reordered || lastVideo >= 0;
            if (IsVideoKind(f.kind))
                lastVideo = f.frameNumber;
        }
        EXPECT_TRUE(reordered);
        // One audio packet is expected for each of the 20 pictures.
        ASSERT_EQ(audio.size(), 20u);
        // Stamps must rise strictly, so two packets with equal stamps fail as well.
        for (size_t i = 1; i < audio.size(); ++i)
            EXPECT_GT(audio[i], audio[i - 1]) << i;
    }
}
