/*
 * Writes an encoded clip as one of two stream layouts and records in a Manifest what a reader is
 * expected to report for each packet. GenerateStream runs the steps: check options, encode,
 * header, groups with garbage between them, pending side units, cut, then Manifest::Finish. In
 * framing 1 a group's audio and analysis follow it at once; in framing 2 they wait in pending
 * lists until the next group or FlushPending. written_ is the stream position that manifest
 * offsets come from, so code that adds bytes to the output must move it by the same amount.
 */
#include "media/streamgen/writer.h"

#include "media/streamformat/codes.h"
#include "media/streamformat/mux.h"
#include "media/streamgen/analysis.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace streamgen {

using namespace streamformat;

namespace {
constexpr WORD kAudioBlock = 0x1001;
constexpr WORD kBlockOfKind[4] = {0, 0x1003, 0x1005, 0x1004}; // by packet kind I, B, P

WORD VideoCoding(const ClipOptions& c) {
    return c.codec == VideoCodec::H264 ? VIDEO_H264 : VIDEO_MPEG4;
}
} // namespace

StreamWriter::StreamWriter(const EncodedClip& clip, const StreamOptions& options) : clip_(clip), o_(options) {
    clock_ = o_.startClock;
}

// Tells Manifest::Finish whether video frames wait for the unit behind them.
bool StreamWriter::HoldsVideo() const {
    return o_.framing == 2 && clip_.options.codec == VideoCodec::H264;
}

// Works from the full index, so rounding does not add up over frames: at 30 fps frames 1, 2 and 3
// fall 33, 66 and 100 ms after startMs.
uint64_t StreamWriter::DisplayMs(int displayIndex) const {
    return o_.startMs + uint64_t(displayIndex) * 1000 / uint64_t(clip_.options.fps);
}

// ms must not be below startMs, or the unsigned difference wraps. The callers here pass results of
// DisplayMs, which start there.
WallClock StreamWriter::ClockAt(uint64_t ms) const {
    WallClock c = o_.startClock;
    AddMilliseconds(c, ms - o_.startMs);
    return c;
}

void StreamWriter::Add(Manifest* m, ManifestEntry e) {
    if (m != nullptr)
        m->entries.push_back(e);
}

// Without audio its fields are written as 0. CheckOptions also calls this on a clip that has
// options but no frames, so it must use nothing of the clip but the options.
void StreamWriter::AppendHeader(std::vector<BYTE>& out) {
    const bool audio = clip_.options.audio;
    BYTE bytes[kStreamHeaderSize];
    if (o_.magic == HeaderMagic::Current) {
        const auto h =
            MakeCurrentHeader(WORD(o_.framing), VideoCoding(clip_.options), audio ? AUDIO_G711U : 0,
                              audio ? 1 : 0, audio ? 8 : 0, audio ? 8000 : 0, audio ? 64000 : 0);
        std::memcpy(bytes, &h, sizeof bytes);
    } else {
        const auto h = MakeLegacyHeader(o_.magic == HeaderMagic::Legacy4MSH,
                                        o_.versionOverride ? kResolutionOverrideVersion : 0, o_.videoStandard,
                                        audio ? 1 : 0, audio ? 8 : 0, audio ? 8000 : 0, o_.resolutionCode,
                                        audio ? AUDIO_G711U : 0);
        std::memcpy(bytes, &h, sizeof bytes);
    }
    out.insert(out.end(), bytes, bytes + sizeof bytes);
    written_ += sizeof bytes;
}

// Seeded from the stream position, so the same stream gets the same garbage again. The bytes run
// from 2 to 255; with no 0 or 1 among them, the MPEG start code prefix 00 00 01 cannot appear
// inside.
void StreamWriter::AppendGarbage(std::vector<BYTE>& out, size_t bytes) {
    uint32_t seed = 0x2545F491u ^ uint32_t(written_);
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out.push_back(BYTE(2 + (seed >> 24) % 254));
    }
    written_ += bytes;
}

void StreamWriter::AppendLoop(std::vector<BYTE>& out, Manifest* m) {
    for (size_t g = 0; g < clip_.groups.size(); ++g)
        AppendGroup(g, out, m);
}

// Call it after the last group, whose side units have no next group to bring them out.
void StreamWriter::FlushPending(std::vector<BYTE>& out, Manifest* m) {
    if (o_.framing == 2)
        WritePending(out, m);
}

void StreamWriter::AppendGroup(size_t group, std::vector<BYTE>& out, Manifest* m) {
    if (group >= clip_.groups.size())
        return;
    const FrameGroup& g = clip_.groups[group];
    if (o_.framing == 1)
        WritePrivateGroup(g, out, m);
    else
        WriteProgramGroup(g, out, m);
    // The last group ends a pass over the clip. Moving frameBase_ on lets the next pass continue
    // numbers and times: with 50 frames, picture 3 of the second pass is 53. Groups therefore have
    // to be written in order.
    if (group + 1 == clip_.groups.size()) {
        ++loop_;
        frameBase_ += clip_.options.frames;
    }
}

// ---- private system stream ----

void StreamWriter::WritePrivateGroup(const FrameGroup& g, std::vector<BYTE>& out, Manifest* m) {
    const ClipOptions& c = clip_.options;
    const EncodedFrame& ref = clip_.frames[g.first];
    const int n = int(g.count);
    const int64_t frameTime = 1000 / c.fps;
    // The group's stamp is the time of its first frame in display order.
    const int firstDisplay = n > 1 ? clip_.frames[g.first + 1].displayIndex : ref.displayIndex;
    GroupFields f;
    // Video is numbered in coding order, unlike the audio and analysis below, which use the
    // display index.
    f.firstNumber = o_.firstFrameNumber + DWORD(frameBase_) + DWORD(g.first);
    // The stamp counts 1/64 seconds and rounds down: 40 ms becomes 2, which reads back as 31 ms.
    // The manifest times start from the rounded stamp (base), not from DisplayMs.
    f.stamp64 = DWORD(DisplayMs(frameBase_ + firstDisplay) * 64 / 1000);
    f.video = true;
    f.sizeWord = o_.resolutionCode != 0 ? o_.resolutionCode : SizeWord(WORD(c.width), WORD(c.height));
    f.frameKind = ref.kind == PACKET_I_FRAME ? 0x1001 : 0x1002;
    f.frameRate = c.fps;
    f.wallClock = ClockAt(DisplayMs(frameBase_ + firstDisplay));
    f.wallClock.millisecond = 0;
    std::vector<BlockData> blocks;
    for (size_t i = 0; i < g.count; ++i) {
        const EncodedFrame& e = clip_.frames[g.first + i];
        blocks.push_back({kBlockOfKind[e.kind], e.data.data(), DWORD(e.data.size())});
    }
    const uint64_t start = written_;
    const size_t before = out.size();
    streamformat::AppendGroup(out, f, blocks);
    const uint64_t groupEnd = start + (out.size() - before);
    const int64_t base = int64_t(uint64_t(f.stamp64) * 1000 / 64);
    uint64_t at = start;
    for (int i = 0; i < n; ++i) {
        const EncodedFrame& e = clip_.frames[g.first + i];
        ManifestEntry me;
        me.kind = e.kind;
        me.frameNumber = int32_t(f.firstNumber + DWORD(i));
        // P3 B1 B2 at 25 fps: base is B1's time, P3 lies n - 1 = 2 frames on at +80 ms, and the B
        // frames take +0 and +40 in coding order.
        me.timestampMs = uint64_t(e.kind == PACKET_I_FRAME   ? base
                                  : e.kind == PACKET_P_FRAME ? base + frameTime * (n - 1)
                                                             : base + frameTime * (i - 1));
        me.wallClock = f.wallClock;
        me.offset = at;
        // 48 bytes of group header count towards the first block, and each block has 20 of its
        // own. With 1000 and 200 data bytes the sizes are 1068 and 220.
        me.size = (i == 0 ? 48 : 0) + 20 + e.data.size();
        // Shared by the whole group, so a cut anywhere in it marks all its frames as undelivered.
        me.unitEnd = groupEnd;
        me.displayIndex = frameBase_ + e.displayIndex;
        me.frameRate = c.fps;
        me.keyFrame = i == 0 && e.kind == PACKET_I_FRAME;
        at += me.size;
        Add(m, me);
    }
    written_ = groupEnd;

    // Audio and analysis records of the group's frames, one group per frame each, in capture order:
    // the B frames that follow the reference frame were captured before it.
    std::vector<int> captured;
    for (size_t i = 0; i < g.count; ++i)
        captured.push_back(clip_.frames[g.first + i].displayIndex);
    std::sort(captured.begin(), captured.end());
    for (const int d : captured) {
        const int global = frameBase_ + d;
        GroupFields a;
        a.firstNumber = o_.firstFrameNumber + DWORD(global);
        a.stamp64 = DWORD(DisplayMs(global) * 64 / 1000);
        a.video = false;
        a.frameKind = 0x1002;
        a.frameRate = c.fps;
        a.wallClock = ClockAt(DisplayMs(global));
        a.wallClock.millisecond = 0;
        const uint64_t aBase = uint64_t(a.stamp64) * 1000 / 64;
        if (c.audio && size_t(d) < clip_.audio.size()) {
            const auto& pcm = clip_.audio[size_t(d)];
            const size_t s = out.size();
            streamformat::AppendGroup(out, a, {{kAudioBlock, pcm.data(), DWORD(pcm.size())}});
            ManifestEntry me;
            me.kind = PACKET_AUDIO;
            me.frameNumber = int32_t(a.firstNumber);
            me.timestampMs = aBase;
            me.wallClock = a.wallClock;
            me.offset = written_;
            me.size = out.size() - s;
            me.unitEnd = written_ + me.size;
            me.displayIndex = global;
            me.frameRate = 25;
            written_ += me.size;
            Add(m, me);
        }
        if (o_.analysis && global % o_.analysisEvery == 0) {
            const AnalysisRecords r = EncodeAnalysis(MakeAnalysisFrame(global));
            a.frameKind = 0x2001;
            const size_t s = out.size();
            streamformat::AppendGroup(out, a,
                                      {{0x3001, r.targets.data(), DWORD(r.targets.size())},
                                       {0x3002, r.event.data(), DWORD(r.event.size())},
                                       {0x3003, r.rules.data(), DWORD(r.rules.size())}});
            const uint64_t end = written_ + (out.size() - s);
            const size_t sizes[3] = {48 + 20 + r.targets.size(), 20 + r.event.size(), 20 + r.rules.size()};
            // One entry per block, with numbers one apart and times 40 ms apart whatever the frame
            // rate. senrixKey keeps the full DisplayMs, while the times come from the rounded
            // stamp.
            for (int b = 0; b < 3; ++b) {
                ManifestEntry me;
                me.kind = PACKET_PRIVATE;
                me.frameNumber = int32_t(a.firstNumber) + b;
                me.timestampMs = aBase + 40 * uint64_t(b);
                me.wallClock = a.wallClock;
                me.offset = written_;
                me.size = sizes[b];
                me.unitEnd = end;
                me.displayIndex = global;
                me.frameRate = -1;
                me.senrixKey = DisplayMs(global);
                written_ += me.size;
                Add(m, me);
            }
        }
    }
}

// ---- program stream ----

// An audio or private unit: a plain pack and one PES, stamped with its frame's time.
void StreamWriter::WriteSideUnit(int kind, int global, const std::vector<BYTE>& payload,
                                 std::vector<BYTE>& out, Manifest* m) {
    const uint64_t ms = DisplayMs(global);
    const size_t s = out.size();
    AppendPackHeader(out, ms * 90, false, 0);
    AppendPesUnit(out, kind == PACKET_AUDIO ? 0xC0 : 0xBF, ms * 90, true, payload.data(), payload.size(),
                  o_.maxPesPayload);
    ManifestEntry me;
    me.kind = kind;
    me.frameNumber = -1;
    me.timestampMs = ms;
    me.wallClock = clock_;
    me.offset = written_;
    me.size = out.size() - s;
    me.unitEnd = written_ + me.size;
    me.displayIndex = global;
    me.frameRate = kind == PACKET_AUDIO ? 25 : -1;
    if (kind == PACKET_PRIVATE)
        me.senrixKey = ms;
    written_ += me.size;
    // Ends the run of B frame numbers: a B frame now gets -1 until a P frame starts a new run.
    counter_ = 0;
    Add(m, me);
}

void StreamWriter::WritePending(std::vector<BYTE>& out, Manifest* m) {
    // Capture order, whatever order the pictures were coded in.
    std::sort(pendingAudio_.begin(), pendingAudio_.end());
    std::sort(pendingAnalysis_.begin(), pendingAnalysis_.end());
    // All audio goes first, then all analysis. The remainder maps a stream-wide index back to the
    // clip: with 50 frames, 53 takes chunk 3.
    for (int global : pendingAudio_)
        WriteSideUnit(PACKET_AUDIO, global, clip_.audio[size_t(global % clip_.options.frames)], out, m);
    pendingAudio_.clear();
    for (int global : pendingAnalysis_)
        WriteSideUnit(PACKET_PRIVATE, global, AnalysisPesPayload(EncodeAnalysis(MakeAnalysisFrame(global))),
                      out, m);
    pendingAnalysis_.clear();
}

void StreamWriter::WriteProgramGroup(const FrameGroup& g, std::vector<BYTE>& out, Manifest* m) {
    const ClipOptions& c = clip_.options;
    // The lists hold the previous group's units here; this group's pictures add theirs below, for
    // a later call to write.
    WritePending(out, m);
    const DWORD interval = DWORD(90000 / c.fps);
    const int rate = interval >= 1 && interval <= 1440000 ? int(90000 / interval) : 25;
    for (size_t i = 0; i < g.count; ++i) {
        const EncodedFrame& e = clip_.frames[g.first + i];
        const int global = frameBase_ + e.displayIndex;
        const uint64_t ms = DisplayMs(global);
        const uint64_t pts = ms * 90;
        const DWORD pts45 = DWORD(pts >> 1);
        const DWORD number = o_.firstFrameNumber + DWORD(frameBase_) + DWORD(g.first + i);
        const size_t s = out.size();
        AppendPackHeader(out, pts, o_.packStuffing, number);
        if (o_.packStuffing)
            packNumber_ = int32_t(number);
        if (e.kind == PACKET_I_FRAME) {
            MapFields map;
            map.videoStreamType = c.codec == VideoCodec::H264 ? PS_TYPE_H264_VIDEO : PS_TYPE_MPEG4_VIDEO;
            map.audio = c.audio;
            map.audioStreamType = PS_TYPE_G711U_AUDIO;
            map.privateData = o_.analysis;
            map.wallClock = ClockAt(ms);
            map.width = WORD(c.width);
            map.height = WORD(c.height);
            map.bFrames = c.bFrames;
            map.interval90k = interval;
            map.displayWidth = o_.displayWidth;
            map.displayHeight = o_.displayHeight;
            AppendProgramStreamMap(out, map);
            clock_ = map.wallClock;
            prevPts45_ = pts45;
        } else if (e.kind == PACKET_P_FRAME) {
            if (pts45 >= prevPts45_)
                AddMilliseconds(clock_, (pts45 - prevPts45_) / 45);
            prevPts45_ = pts45;
        }
        AppendPesUnit(out, 0xE0, pts, e.kind != PACKET_B_FRAME, e.data.data(), e.data.size(),
                      o_.maxPesPayload);
        ManifestEntry me;
        me.kind = e.kind;
        if (e.kind == PACKET_B_FRAME) {
            // B entries count on from the last P frame: with bFrames 2 and P at 10 they get 11 and
            // 12, then counter_ returns to 0 and a further one would get -1.
            if (counter_ == 0) {
                me.frameNumber = -1;
            } else {
                me.frameNumber = ++lastNumber_;
                if (++counter_ == c.bFrames + 1)
                    counter_ = 0;
            }
        } else {
            me.frameNumber = packNumber_;
            lastNumber_ = packNumber_;
            counter_ = e.kind == PACKET_P_FRAME && c.bFrames > 0 ? 1 : 0;
        }
        me.timestampMs = pts45 / 45;
        me.wallClock = clock_;
        me.offset = written_;
        me.size = out.size() - s;
        me.unitEnd = written_ + me.size;
        me.displayIndex = global;
        me.frameRate = rate;
        me.keyFrame = e.kind == PACKET_I_FRAME;
        written_ += me.size;
        Add(m, me);
        if (c.audio)
            pendingAudio_.push_back(global);
        if (o_.analysis && global % o_.analysisEvery == 0)
            pendingAnalysis_.push_back(global);
    }
}

// Call it once the stream has its final length, since that decides which units are whole. It only
// clears delivered and does not set it again.
void Manifest::Finish(bool heldVideo, uint64_t streamSize) {
    totalSize = streamSize;
    for (auto& e : entries)
        if (e.unitEnd > streamSize)
            e.delivered = false;
    if (!heldVideo)
        return;
    // Forward order matters: entry i + 1 has so far been judged by the cut alone, so one dropped
    // frame does not drop the one before it. Going backwards, a loss would spread to the video in
    // front.
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& e = entries[i];
        if (!IsVideoKind(e.kind))
            continue;
        // A held frame goes out once the next unit has been parsed; garbage in between drops it.
        const bool next =
            i + 1 < entries.size() && entries[i + 1].offset == e.unitEnd && entries[i + 1].delivered;
        // Video that ends at 500 is kept if the next entry starts at 500, and dropped if garbage
        // pushes that start to 520. A video entry at the very end has no next unit and is dropped
        // too.
        if (!next)
            e.delivered = false;
    }
}

bool CheckOptions(const ClipOptions& clip, const StreamOptions& stream, std::string* error) {
    auto refuse = [&](const std::string& why) {
        *error = why;
        return false;
    };
    if (stream.framing != 1 && stream.framing != 2)
        return refuse("framing must be 1 or 2");
    if (stream.framing == 1 && clip.bFrames > 2)
        return refuse("the private stream carries at most 2 B frames per group");
    if (stream.framing == 2 && stream.magic != HeaderMagic::Current)
        return refuse("older headers always announce the private stream");
    if (stream.magic == HeaderMagic::Legacy4VYH && clip.codec != VideoCodec::H264)
        return refuse("a 4VYH header announces H.264 video");
    if (stream.magic == HeaderMagic::Legacy4MSH && clip.codec != VideoCodec::MPEG4)
        return refuse("a 4MSH header announces MPEG-4 video");
    // Framing 2 carries width and height in its stream map, so the group size check below does not
    // apply.
    if (stream.framing == 2) {
        if (stream.resolutionCode != 0)
            return refuse("resolution codes belong to the private stream");
        return true;
    }
    // The picture size exactly as the walker works it out from the header and the group.
    EncodedClip none;
    none.options = clip;
    std::vector<BYTE> header;
    // Building the real header and reading it back checks the same bytes that the stream will
    // start with.
    StreamWriter(none, stream).AppendHeader(header);
    const PrivateStreamParams params = ReadPrivateStreamParams(header.data());
    // The override version takes the size word from the header; otherwise a given resolution code
    // wins over the word made from the picture size.
    const DWORD word = params.version == kResolutionOverrideVersion ? params.resolutionCode
                       : stream.resolutionCode != 0                 ? stream.resolutionCode
                                                    : SizeWord(WORD(clip.width), WORD(clip.height));
    WORD width = 0, height = 0;
    char text[160];
    if (!ResolveGroupSize(word, params.videoStandard, &width, &height)) {
        std::snprintf(text, sizeof text, "size word 0x%X is invalid with the standard word 0x%X",
                      unsigned(word), unsigned(params.videoStandard));
        return refuse(text);
    }
    if (width != clip.width || height != clip.height) {
        std::snprintf(text, sizeof text, "the groups announce %u x %u, the pictures are %d x %d",
                      unsigned(width), unsigned(height), clip.width, clip.height);
        return refuse(text);
    }
    return true;
}

bool GenerateStream(const GenOptions& o, std::vector<BYTE>* out, Manifest* manifest, std::string* error) {
    out->clear();
    *manifest = Manifest{};
    if (!CheckOptions(o.clip, o.stream, error))
        return false;
    EncodedClip clip;
    if (!EncodeClip(o.clip, &clip, error))
        return false;
    StreamWriter w(clip, o.stream);
    w.AppendHeader(*out);
    size_t groupsDone = 0;
    // Counts groups over all passes, 0 being the place right after the header. With 10 groups per
    // pass, 12 means after the second group of the second pass. In framing 2 this lands between a
    // group's pictures and their audio, which is not written yet.
    auto garbageAfter = [&](size_t done) {
        for (auto [after, bytes] : o.garbage)
            if (after == done)
                w.AppendGarbage(*out, bytes);
    };
    garbageAfter(0);
    for (int loop = 0; loop < o.loops; ++loop) {
        for (size_t g = 0; g < w.GroupCount(); ++g) {
            w.AppendGroup(g, *out, manifest);
            garbageAfter(++groupsDone);
        }
    }
    w.FlushPending(*out, manifest);
    // A cut longer than the stream leaves it empty. Finish comes after it because it compares unit
    // ends with the cut length.
    if (o.truncate > 0)
        out->resize(out->size() > o.truncate ? out->size() - o.truncate : 0);
    manifest->Finish(w.HoldsVideo(), out->size());
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<BYTE>& data) {
    const HANDLE f =
        CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (size_t at = 0; ok && at < data.size();) {
        // WriteFile takes a 32-bit length, hence pieces of at most 1 GiB: 2.5 GiB goes out as 1, 1
        // and 0.5.
        const DWORD piece = DWORD(std::min<size_t>(data.size() - at, 1u << 30));
        DWORD written = 0;
        // A short write counts as a failure and ends the loop; what was already written stays in
        // the file.
        ok = WriteFile(f, data.data() + at, piece, &written, nullptr) && written == piece;
        at += piece;
    }
    // CloseHandle stands first so that the file is closed after a failed write too.
    return CloseHandle(f) && ok;
}

// The header line and the row format have to keep the same column order. unitEnd and senrixKey are
// not part of the output.
std::string ManifestCsv(const Manifest& m) {
    std::string out = "kind,number,time_ms,wall,offset,size,display,rate,key,delivered\n";
    char line[256];
    for (const auto& e : m.entries) {
        std::snprintf(line, sizeof line,
                      "%d,%d,%llu,%04d-%02d-%02d %02d:%02d:%02d.%03d,%llu,%llu,%d,%d,%d,%d\n", e.kind,
                      e.frameNumber, (unsigned long long)e.timestampMs, e.wallClock.year, e.wallClock.month,
                      e.wallClock.day, e.wallClock.hour, e.wallClock.minute, e.wallClock.second,
                      e.wallClock.millisecond, (unsigned long long)e.offset, (unsigned long long)e.size,
                      e.displayIndex, e.frameRate, e.keyFrame ? 1 : 0, e.delivered ? 1 : 0);
        out += line;
    }
    return out;
}

} // namespace streamgen
