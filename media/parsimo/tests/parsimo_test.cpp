/*
 * Generates small recordings together with a manifest of their frames, runs the exported calls on
 * them and compares the results with the manifest. A Config becomes generator options, Generate
 * writes the file, and the tests then analyse it, walk its packets, read the index and jump. The
 * expected last frame is worked out again here from the manifest. Other tests cover refused files,
 * drive letter paths, handle checks, late time stamps and a program stream from FFmpeg.
 */
#include "handle.h"
#include "media/parsimo/Parsimo.h"
#include "media/streamformat/bytes.h"
#include "media/streamformat/codes.h"
#include "media/streamgen/writer.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace streamgen;
using streamformat::HeaderMagic;
using streamformat::WallClock;

namespace {

// A folder named after the process and the running test, so tests run side by side do not share
// files. It is deleted with its contents at the end of the scope.
class TempDir {
public:
    TempDir() {
        // Null outside a running test, so a TempDir has to be created inside a test body.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("parsimo_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct Generated {
    std::string path;
    std::vector<BYTE> data;
    Manifest manifest;
};

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a failure the caller still gets whatever was generated.
Generated Generate(const TempDir& dir, const std::string& name, const GenOptions& o) {
    Generated g;
    g.path = dir.File(name);
    std::string error;
    EXPECT_TRUE(GenerateStream(o, &g.data, &g.manifest, &error)) << error;
    EXPECT_TRUE(WriteFileBytes(g.path, g.data));
    return g;
}

// A failed ASSERT leaves only this helper; the calling test carries on.
void WriteBytes(const std::string& path, const std::vector<BYTE>& data) {
    ASSERT_TRUE(WriteFileBytes(path, data));
}

// Destroys the library handle at the end of the scope, also when an ASSERT leaves the test early.
// The library's own class of this name is written parsimo::Handle below.
struct Handle {
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    ~Handle() { PARSIMO_DestroyHandle(h); }
};

// The result points into the manifest's entries, so the manifest must outlive it and stay
// unchanged.
std::vector<const ManifestEntry*> Delivered(const Manifest& m) {
    std::vector<const ManifestEntry*> out;
    for (const auto& e : m.entries)
        if (e.delivered)
            out.push_back(&e);
    return out;
}

// What the analysis must report as the last video frame, from the manifest.
struct Last {
    DWORD number = 0;
    uint64_t ms = 0;
    WallClock clock;
};
// Repeats the two readers' rules on manifest entries, with framing 1 for groups and framing 2 for
// single frames. Entries that are not delivered are passed over, as the library never reports
// them.
Last ExpectedLast(const Manifest& m, int framing, int bFrames) {
    Last last;
    int counter = 0;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        const auto& e = m.entries[i];
        if (!e.delivered)
            continue;
        if (framing == 1) {
            // Each video group: its first number + blocks - 1, its reference frame's time.
            if (streamformat::IsVideoKind(e.kind) && e.kind != streamformat::PACKET_B_FRAME) {
                size_t j = i;
                // Entries of one group share unitEnd. For P, B, B at i, i + 1 and i + 2 this stops
                // at i + 2, whose number is taken, while the time comes from the P entry.
                while (j + 1 < m.entries.size() && m.entries[j + 1].unitEnd == e.unitEnd)
                    ++j;
                last = {DWORD(m.entries[j].frameNumber), e.timestampMs, e.wallClock};
            }
            continue;
        }
        switch (e.kind) {
        case streamformat::PACKET_I_FRAME:
            last = {DWORD(e.frameNumber), e.timestampMs, e.wallClock};
            counter = 0;
            break;
        case streamformat::PACKET_P_FRAME:
            if (bFrames == 0)
                last = {DWORD(e.frameNumber), e.timestampMs, e.wallClock};
            // Starts at 1 for the P frame itself, so a run is complete at bFrames + 1. With
            // bFrames 2 the B entries bring it to 2 and then 3.
            counter = bFrames == 0 ? 0 : 1;
            break;
        case streamformat::PACKET_B_FRAME:
            if (counter > 0 && ++counter == bFrames + 1) {
                // One frame lasts 40 ms in these clips, which is 25 frames per second, and the P
                // frame is shown one frame after its last B frame.
                last = {DWORD(e.frameNumber + bFrames), e.timestampMs + 40, e.wallClock};
                counter = 0;
            }
            break;
        default:
            // Anything else between a P frame and its B frames, such as audio, ends the count, as
            // it does in the reader.
            counter = 0;
            break;
        }
    }
    return last;
}

// One generated recording and what is needed to judge it. The framing is also the value expected
// in systemFormat.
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

// The default of 40 frames in groups of 10 leaves several key frames, and the seek check needs at
// least two.
GenOptions OptionsFor(const Config& c, int frames = 40, int gop = 10) {
    GenOptions o;
    o.clip.codec = c.codec;
    o.clip.bFrames = c.bFrames;
    o.clip.audio = c.audio;
    o.clip.frames = frames;
    o.clip.gop = gop;
    o.stream.framing = c.framing;
    o.stream.analysis = c.analysis;
    o.stream.magic = c.magic;
    o.stream.resolutionCode = c.resolutionCode;
    o.garbage = c.garbage;
    o.truncate = c.truncate;
    return o;
}

// Together the rows cover both framings, both codecs, runs of 0 to 2 B frames, clips with and
// without audio, and all three header magics used here. The rows with garbage and a truncation go
// through the same checks, because the expectations come from delivered entries only.
const Config kConfigs[] = {
    {"ps-h264-b2-audio-private", 2, VideoCodec::H264, 2, true, true, HeaderMagic::Current, 0, {}, 0},
    {"ps-h264-plain", 2, VideoCodec::H264, 0, false, false, HeaderMagic::Current, 0, {}, 0},
    {"ps-mpeg4-b1-corrupt",
     2,
     VideoCodec::MPEG4,
     1,
     true,
     false,
     HeaderMagic::Current,
     0,
     {{2, 333}, {5, 40}},
     700},
    {"ss-imvy-h264-b2-audio-private", 1, VideoCodec::H264, 2, true, true, HeaderMagic::Current, 0, {}, 0},
    {"ss-4vyh-rescode-corrupt",
     1,
     VideoCodec::H264,
     1,
     false,
     false,
     HeaderMagic::Legacy4VYH,
     0x1002,
     {{0, 100}, {3, 5000}},
     300},
    {"ss-4msh-mpeg4", 1, VideoCodec::MPEG4, 0, true, false, HeaderMagic::Legacy4MSH, 0, {}, 0},
};

} // namespace

// The stages build on each other: the packet walk runs to the end of the file, the index is built
// after that, and the jumps then have to bring the finished walk back to life.
TEST(Parsimo, AnalysisWalkIndexAndSeeksMatchTheManifest) {
    TempDir dir;
    for (const auto& c : kConfigs) {
        SCOPED_TRACE(c.name);
        const GenOptions o = OptionsFor(c);
        const Generated g = Generate(dir, std::string(c.name) + ".vy", o);
        Handle h;
        StreamFileInfo info{};
        ASSERT_EQ(PARSIMO_AnalyzeFile(h.h, g.path.c_str(), &info), PARSIVA_OK);

        // Description.
        EXPECT_EQ(info.systemFormat, DWORD(c.framing));
        // The two legacy magics settle the format whatever the codec, 3 for 4MSH and 1 for 4VYH.
        // Only a current header tells H264 (1) from the other codec (3).
        const DWORD video = c.magic == HeaderMagic::Legacy4MSH   ? 3
                            : c.magic == HeaderMagic::Legacy4VYH ? 1
                            : c.codec == VideoCodec::H264        ? 1
                                                                 : 3;
        EXPECT_EQ(info.videoFormat, video);
        // Without an audio frame in the scans the fields must read 0, whatever the header says.
        EXPECT_EQ(info.audioSampleRate, c.audio ? 8000u : 0u);
        EXPECT_EQ(info.audioChannels, c.audio ? 1u : 0u);
        const auto delivered = Delivered(g.manifest);
        const ManifestEntry* firstKey = nullptr;
        for (auto* e : delivered)
            if (e->keyFrame) {
                firstKey = e;
                break;
            }
        ASSERT_NE(firstKey, nullptr);
        EXPECT_EQ(info.firstFrameNumber, DWORD(firstKey->frameNumber));
        EXPECT_EQ(info.firstTimeStamp, DWORD(firstKey->timestampMs));
        EXPECT_EQ(info.firstSecond, DWORD(firstKey->wallClock.second));
        EXPECT_EQ(info.firstMillisecond, DWORD(firstKey->wallClock.millisecond));
        // The last frame may belong to a P frame whose number and time are derived rather than
        // read, so it is compared with ExpectedLast and not with the last entry.
        const Last last = ExpectedLast(g.manifest, c.framing, o.clip.bFrames);
        EXPECT_EQ(info.lastFrameNumber, last.number);
        EXPECT_EQ(info.lastTimeStamp, DWORD(last.ms));
        EXPECT_EQ(info.lastSecond, DWORD(last.clock.second));

        // Packet walk: the header, then every delivered entry.
        StreamPacket p{};
        ASSERT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_OK);
        EXPECT_EQ(p.type, PACKET_TYPE_HEADER);
        ASSERT_EQ(p.length, 40u);
        // The first packet is the stored header, which must equal the first 40 bytes of the file.
        EXPECT_EQ(std::memcmp(p.data, g.data.data(), 40), 0);
        for (size_t i = 0; i < delivered.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_OK);
            const auto& e = *delivered[i];
            ASSERT_EQ(p.type, e.kind);
            EXPECT_EQ(p.frameNumber, e.frameNumber);
            EXPECT_EQ(p.timeStampLow, DWORD(e.timestampMs));
            // The clip times are far below 2^32 ms, so the upper half stays 0.
            EXPECT_EQ(p.timeStampHigh, 0u);
            EXPECT_EQ(p.frameRate, e.frameRate);
            ASSERT_EQ(p.length, e.size);
            // Compared before the next call, because the packet only points at its bytes. This
            // also shows that neither the start nor the length of a frame has slipped.
            EXPECT_EQ(std::memcmp(p.data, g.data.data() + e.offset, p.length), 0);
            EXPECT_EQ(p.second, e.wallClock.second);
            EXPECT_EQ(p.width, 176);
            EXPECT_EQ(p.height, 144);
        }
        EXPECT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_E_FAIL);
        // Asked twice, since the end of the file must be a lasting answer and not a single one.
        EXPECT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_E_FAIL);

        // Index: one entry per delivered key frame.
        std::vector<const ManifestEntry*> keys;
        for (auto* e : delivered)
            if (e->keyFrame)
                keys.push_back(e);
        KeyFrameIndexEntry first{};
        DWORD count = 0;
        // Both arguments are filled here: a copy of the first entry, and the number of entries.
        // The count is checked before the list is followed.
        ASSERT_EQ(PARSIMO_GetFileIndex(h.h, &first, &count), PARSIVA_OK);
        ASSERT_EQ(count, keys.size());
        const KeyFrameIndexEntry* e = &first;
        // Starts at the local copy and goes on through next into the library's own array. After
        // the last key the pointer has to be null, which is checked below the loop.
        for (size_t i = 0; i < keys.size(); ++i, e = e->next) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->fileOffset, DWORD(keys[i]->offset));
            EXPECT_EQ(e->relativeFrame, DWORD(keys[i]->frameNumber - firstKey->frameNumber));
            EXPECT_EQ(e->relativeTime, DWORD(keys[i]->timestampMs - firstKey->timestampMs));
            EXPECT_EQ(e->second, DWORD(keys[i]->wallClock.second));
        }
        EXPECT_EQ(e, nullptr);

        // A time just before the last key frame lands on the one before it; the walk resumes there
        // without a second header.
        ASSERT_GE(keys.size(), 2u);
        // In ps-h264-plain the keys are 10 frames or 400 ms apart, so the last is at 1200 ms. A
        // jump to 1199 ms must land on this one, at 800 ms.
        const auto* target = keys[keys.size() - 2];
        KeyFrameIndexEntry at{};
        ASSERT_EQ(
            PARSIMO_SetKeyFramePos(h.h, DWORD(keys.back()->timestampMs - firstKey->timestampMs) - 1, 1, &at),
            PARSIVA_OK);
        EXPECT_EQ(at.fileOffset, DWORD(target->offset));
        ASSERT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_OK);
        EXPECT_EQ(p.type, PACKET_TYPE_I_FRAME);
        EXPECT_EQ(p.frameNumber, target->frameNumber);
        // One millisecond past the last key frame fails although the file goes on, because no
        // later key closes the range.
        EXPECT_EQ(
            PARSIMO_SetKeyFramePos(h.h, DWORD(keys.back()->timestampMs - firstKey->timestampMs) + 1, 1, &at),
            PARSIVA_E_FAIL);
    }
}

// Uses long groups without B frames or audio, so a frame number times 40 ms gives its time and the
// results can be written out by hand.
TEST(Parsimo, SeeksLandOnTheKeyFrameAtOrBefore) {
    TempDir dir;
    Config c{"seek", 2, VideoCodec::MPEG4, 0, false, false, HeaderMagic::Current, 0, {}, 0};
    const Generated g = Generate(dir, "seek.vy", OptionsFor(c, 120, 50)); // keys at 0, 50, 100
    Handle h;
    StreamFileInfo info{};
    ASSERT_EQ(PARSIMO_AnalyzeFile(h.h, g.path.c_str(), &info), PARSIVA_OK);
    KeyFrameIndexEntry at{};
    // The value 0 would match the first key, but the index is still empty, so nothing is found.
    EXPECT_EQ(PARSIMO_SetKeyFramePos(h.h, 0, 0, &at), PARSIVA_E_FAIL); // index not built yet
    DWORD count = 0;
    ASSERT_EQ(PARSIMO_GetFileIndex(h.h, nullptr, &count), PARSIVA_OK);
    ASSERT_EQ(count, 3u);
    StreamPacket header{};
    ASSERT_EQ(PARSIMO_GetPacket(h.h, &header), PARSIVA_OK);
    ASSERT_EQ(header.type, PACKET_TYPE_HEADER);
    struct Case {
        DWORD value;
        DWORD whence;
        LONG rc;
        DWORD frame;
    };
    // At 40 ms a frame the keys lie at 0, 2000 and 4000 ms, so 2100 ms falls back to frame 50 and
    // 4000 ms hits frame 100 exactly. Frame 101 exists but has no key after it, and a whence of 2
    // is refused before any search.
    const Case cases[] = {
        {75, 0, PARSIVA_OK, 50},        {100, 0, PARSIVA_OK, 100}, {101, 0, PARSIVA_E_FAIL, 0},
        {0, 0, PARSIVA_OK, 0},          {2100, 1, PARSIVA_OK, 50}, {4000, 1, PARSIVA_OK, 100},
        {0, 2, PARSIVA_E_PARAMETER, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        // Cleared so that an entry left by the previous case cannot satisfy the check.
        at = {};
        ASSERT_EQ(PARSIMO_SetKeyFramePos(h.h, k.value, k.whence, &at), k.rc);
        if (k.rc != PARSIVA_OK)
            continue;
        EXPECT_EQ(at.relativeFrame, k.frame);
        StreamPacket p{};
        ASSERT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_OK);
        EXPECT_EQ(p.type, PACKET_TYPE_I_FRAME);
        EXPECT_EQ(DWORD(p.frameNumber), k.frame);
    }
    // A failed seek leaves the walk where it was.
    StreamPacket p{};
    ASSERT_EQ(PARSIMO_SetKeyFramePos(h.h, 101, 0, nullptr), PARSIVA_E_FAIL);
    ASSERT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_OK);
    // The last jump that worked was to 4000 ms, and the loop then read frame 100. The two refused
    // jumps since then moved nothing, so frame 101 is next. The second of them also shows that the
    // entry argument may be null.
    EXPECT_EQ(p.frameNumber, 101);
}

// Checks that each kind of bad file gets its own error code and leaves the handle empty but
// usable.
TEST(Parsimo, RejectsWhatItCannotAnalyse) {
    TempDir dir;
    Config plain{"plain", 1, VideoCodec::H264, 0, false, false, HeaderMagic::Current, 0, {}, 0};
    const Generated g = Generate(dir, "ok.vy", OptionsFor(plain, 10, 10));

    // One byte below the smallest accepted size, so it fails on size alone. The 1024-byte file
    // passes that check and fails because no key frame is found.
    std::vector<BYTE> short1023(g.data.begin(), g.data.begin() + 1023);
    WriteBytes(dir.File("short.vy"), short1023);
    std::vector<BYTE> exact1024(g.data.begin(), g.data.begin() + 1024); // header only, no complete group
    WriteBytes(dir.File("nokeyyet.vy"), exact1024);

    // Every key group turned into a P group: no key frame at all.
    std::vector<BYTE> nokey = g.data;
    // Works on a copy, so the intact recording is still there for the good analysis at the end.
    for (const auto& e : g.manifest.entries)
        if (e.keyFrame)
            streamformat::PutLe32(&nokey[e.offset + 24], 0x1002);
    WriteBytes(dir.File("nokey.vy"), nokey);

    std::vector<BYTE> magic = g.data;
    magic[0] = 'X';
    WriteBytes(dir.File("magic.vy"), magic);
    std::vector<BYTE> type3 = g.data;
    // Expects PARSIVA_E_SUPPORT, which means that the header check itself refuses the value. Had
    // the missing reader been the cause, the code would be PARSIVA_E_NEW.
    type3[8] = 3;
    WriteBytes(dir.File("type3.vy"), type3);
    std::filesystem::create_directories(dir.File("folder.vy"));

    struct Case {
        std::string file;
        LONG rc;
    };
    // PARSIVA_E_SUPPORT stands for a header that is not accepted, PARSIVA_E_FILE for a file that
    // cannot be read, has a wrong size or holds no key frame.
    const Case cases[] = {
        {"short.vy", PARSIVA_E_FILE},    {"nokeyyet.vy", PARSIVA_E_FILE}, {"nokey.vy", PARSIVA_E_FILE},
        {"magic.vy", PARSIVA_E_SUPPORT}, {"type3.vy", PARSIVA_E_SUPPORT}, {"missing.vy", PARSIVA_E_FILE},
        {"folder.vy", PARSIVA_E_FILE},
    };
    // One handle serves all the cases, so a failure that left something behind would show up in
    // the next one.
    Handle h;
    StreamFileInfo info{};
    StreamPacket p{};
    // The handle is valid but nothing has been analysed yet, so there is neither a reader nor a
    // parser.
    EXPECT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_E_PRECONDITION);
    EXPECT_EQ(PARSIMO_GetFileIndex(h.h, nullptr, nullptr), PARSIVA_E_PRECONDITION);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        EXPECT_EQ(PARSIMO_AnalyzeFile(h.h, dir.File(k.file).c_str(), &info), k.rc);
        EXPECT_EQ(PARSIMO_GetPacket(h.h, &p), PARSIVA_E_PRECONDITION); // the failure reset the handle
    }
    // The same handle analyses a good file afterwards.
    ASSERT_EQ(PARSIMO_AnalyzeFile(h.h, g.path.c_str(), &info), PARSIVA_OK);
    EXPECT_EQ(PARSIMO_AnalyzeFile(h.h, nullptr, &info), PARSIVA_E_PARAMETER);
    EXPECT_EQ(PARSIMO_AnalyzeFile(h.h, g.path.c_str(), nullptr), PARSIVA_E_PARAMETER);
    // The null packet is noticed before the call looks for an analysis.
    EXPECT_EQ(PARSIMO_GetPacket(h.h, nullptr), PARSIVA_E_PARAMETER);
}

// Paths are the program's: a drive letter reaches the folder the drive table maps it to, for the
// analysis and for the second opening that builds the index.
TEST(Parsimo, OpensDriveLetterPaths) {
    win32::testing::TempProgramFolder home;
    const std::string drive = home.MapFolder('E');
    std::filesystem::create_directories(drive + "/backup");
    GenOptions o;
    // 50 frames in groups of 25 give key frames at 0 and 25, hence the two index entries expected
    // below.
    o.clip.frames = 50;
    o.clip.gop = 25;
    std::vector<BYTE> data;
    Manifest m;
    std::string error;
    ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
    ASSERT_TRUE(WriteFileBytes("E:\\backup\\x.vy", data));
    // Confirms that the drive letter path led to the mapped folder, so a later failure must come
    // from the analysis and not from the setup.
    ASSERT_TRUE(std::filesystem::exists(drive + "/backup/x.vy"));
    Handle h;
    StreamFileInfo info{};
    ASSERT_EQ(PARSIMO_AnalyzeFile(h.h, "E:\\backup\\x.vy", &info), PARSIVA_OK);
    DWORD keys = 0;
    ASSERT_EQ(PARSIMO_GetFileIndex(h.h, nullptr, &keys), PARSIVA_OK);
    EXPECT_EQ(keys, 2u);
    StreamPacket packet{};
    size_t packets = 0;
    while (PARSIMO_GetPacket(h.h, &packet) == PARSIVA_OK)
        ++packets;
    // The index was built before this walk, yet no packet is missing, because the index reads
    // through a second opening of the file.
    EXPECT_EQ(packets, 1 + Delivered(m).size());                                    // the header first
    EXPECT_EQ(PARSIMO_AnalyzeFile(h.h, "Q:\\backup\\x.vy", &info), PARSIVA_E_FILE); // no such drive
}

TEST(Parsimo, HandlesAreValidated) {
    // The handle is checked before the packet pointer, so the answer is the handle error and not
    // the parameter error.
    EXPECT_EQ(PARSIMO_GetPacket(nullptr, nullptr), PARSIVA_E_HANDLE);
    EXPECT_EQ(PARSIMO_DestroyHandle(nullptr), PARSIVA_E_HANDLE);
    // A plain handle and not the wrapper, because this test calls destroy itself and expects the
    // first attempt to be refused.
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    // Find the validation word inside the handle object and overwrite it.
    DWORD* mark = nullptr;
    // Searches the object in steps of 4 bytes, so the test does not depend on where the mark is
    // placed.
    for (size_t at = 0; at + 4 <= sizeof(parsimo::Handle); at += 4) {
        auto* word = reinterpret_cast<DWORD*>(static_cast<BYTE*>(h) + at);
        if (*word == parsimo::kHandleMark)
            mark = word;
    }
    ASSERT_NE(mark, nullptr);
    *mark = 0x12345678;
    StreamFileInfo info{};
    // The path is never opened, as the call ends at the handle check.
    EXPECT_EQ(PARSIMO_AnalyzeFile(h, "x", &info), PARSIVA_E_HANDLE);
    EXPECT_EQ(PARSIMO_SetKeyFramePos(h, 0, 0, nullptr), PARSIVA_E_HANDLE);
    // A refused destroy deletes nothing, so the object is still there to have its mark restored.
    EXPECT_EQ(PARSIMO_DestroyHandle(h), PARSIVA_E_HANDLE);
    *mark = parsimo::kHandleMark;
    // With the mark back in place the same handle is accepted and freed.
    EXPECT_EQ(PARSIMO_DestroyHandle(h), PARSIVA_OK);
}

// Stamps past 2^32 / 1000 sixty-fourths of a second (about 18.6 h) stay exact.
TEST(Parsimo, LongRunningStampsDoNotWrap) {
    TempDir dir;
    Config c{"late", 1, VideoCodec::MPEG4, 0, false, false, HeaderMagic::Current, 0, {}, 0};
    GenOptions o = OptionsFor(c, 10, 5);
    // 20 h are 72000 s or 4608000 sixty-fourths. Multiplied by 1000 that is 4608000000, more than
    // 2^32, so a 32-bit product would wrap. The result itself, 72000000 ms, fits the 32-bit field.
    o.stream.startMs = 20ull * 3600 * 1000; // 20 h
    const Generated g = Generate(dir, "late.vy", o);
    Handle h;
    StreamFileInfo info{};
    ASSERT_EQ(PARSIMO_AnalyzeFile(h.h, g.path.c_str(), &info), PARSIVA_OK);
    EXPECT_EQ(info.firstTimeStamp, 20u * 3600 * 1000);
    // Ties the fixed number above to the generator's own record, so a generator that ignored
    // startMs would be noticed.
    EXPECT_EQ(info.firstTimeStamp, DWORD(g.manifest.entries[0].timestampMs));
}

// The program stream that FFmpeg's own muxer writes has no stream map: no frame is recognised.
TEST(Parsimo, FfmpegProgramStreamIsRejected) {
    // The test needs the ffmpeg program on the path; without it the test is skipped and does not
    // fail.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg not installed";
    TempDir dir;
    const std::string raw = dir.File("ff.mpg");
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -t 2 -c:v mpeg2video -f vob '" + raw +
        "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<BYTE> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header is well formed and announces a program stream, so the analysis gets past the
    // header check and the refusal must come from the body.
    const auto header = streamformat::MakeCurrentHeader(2, streamformat::VIDEO_MPEG2, 0, 0, 0, 0, 0);
    std::vector<BYTE> file(reinterpret_cast<const BYTE*>(&header),
                           reinterpret_cast<const BYTE*>(&header) + 40);
    // The FFmpeg output follows the 40 header bytes directly, the same layout as a generated
    // recording.
    file.insert(file.end(), body.begin(), body.end());
    WriteBytes(dir.File("ff.vy"), file);
    Handle h;
    StreamFileInfo info{};
    // PARSIVA_E_FILE and not PARSIVA_E_SUPPORT: the header was accepted, but the start scan
    // reached its end without a key frame.
    EXPECT_EQ(PARSIMO_AnalyzeFile(h.h, dir.File("ff.vy").c_str(), &info), PARSIVA_E_FILE);
}
