// Writes an encoded clip as a recorded stream: the 40-byte header and then private-system-stream
// groups or program-stream packs, with a manifest of what a conforming reader must report for every
// packet. The clip can be emitted again and again with running frame numbers and time stamps (device
// simulator, large benchmark files).
#pragma once

#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"
#include "media/streamgen/encoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace streamgen {

struct StreamOptions {
    int framing = 2; // 1 private system stream, 2 program stream
    streamformat::HeaderMagic magic = streamformat::HeaderMagic::Current; // legacy magics: framing 1 only
    // Private stream picture size: a resolution code (needs a legacy header, whose standard word the
    // walker reads) or, when 0, the explicit width and height of the clip.
    DWORD resolutionCode = 0;
    WORD videoStandard = streamformat::kStandardPal;
    bool versionOverride = false; // legacy header version 0x20020302: the code applies to every group
    bool analysis = false;        // analysis records (targets, events, rules) with every frame
    int analysisEvery = 1;        // ... or with every n-th frame
    bool packStuffing = true;     // program stream: 20-byte packs carrying the frame number
    size_t maxPesPayload = 65000; // program stream: PES payload size limit
    WORD displayWidth = 0, displayHeight = 0; // program stream: display descriptor when nonzero
    uint64_t startMs = 3600000;               // time stamp of the first frame
    streamformat::WallClock startClock{2024, 5, 17, 9, 30, 0, 0};
    DWORD firstFrameNumber = 0;
};

struct ManifestEntry {
    int kind = 0;
    int32_t frameNumber = -1; // as a conforming reader reports it
    uint64_t timestampMs = 0;
    streamformat::WallClock wallClock;
    uint64_t offset = 0; // first byte of the packet
    uint64_t size = 0;
    uint64_t unitEnd = 0;  // end of the group or unit that must be complete for the packet
    int displayIndex = -1; // video: display position over all loops; audio/private: their frame
    int32_t frameRate = 25;
    bool keyFrame = false;  // I frame (program stream) or block 0 of a key group (private stream)
    bool delivered = true;  // false: a reader never hands it out (held last frame, cut, before garbage)
    uint64_t senrixKey = 0; // private data: the time stamp of the frame the records belong to
};

struct Manifest {
    std::vector<ManifestEntry> entries;
    uint64_t totalSize = 0;
    // Marks the entries that a reader cannot deliver (after the stream is complete).
    void Finish(bool heldVideo, uint64_t streamSize);
};

class StreamWriter {
public:
    StreamWriter(const EncodedClip& clip, const StreamOptions& options);

    // The 40-byte header; it counts as written.
    void AppendHeader(std::vector<BYTE>& out);
    // One more pass over the clip, continuing frame numbers and time stamps.
    void AppendLoop(std::vector<BYTE>& out, Manifest* manifest = nullptr);
    // One decode-order group of the clip (a reference frame and its B frames), for live emission.
    void AppendGroup(size_t group, std::vector<BYTE>& out, Manifest* manifest = nullptr);
    // Audio and analysis units still waiting (program stream writes them before the next reference
    // frame so that they never split a run of B frames).
    void FlushPending(std::vector<BYTE>& out, Manifest* manifest = nullptr);
    // Bytes that match no unit of either framing (no 0x00 or 0x01 bytes).
    void AppendGarbage(std::vector<BYTE>& out, size_t bytes);

    size_t GroupCount() const { return clip_.groups.size(); }
    uint64_t Written() const { return written_; }
    bool HoldsVideo() const; // program stream with H.264: a reader holds the last frame back

private:
    uint64_t DisplayMs(int displayIndex) const;
    streamformat::WallClock ClockAt(uint64_t ms) const;
    void WritePrivateGroup(const FrameGroup& g, std::vector<BYTE>& out, Manifest* m);
    void WriteProgramGroup(const FrameGroup& g, std::vector<BYTE>& out, Manifest* m);
    void WritePending(std::vector<BYTE>& out, Manifest* m);
    void WriteSideUnit(int kind, int global, const std::vector<BYTE>& payload, std::vector<BYTE>& out,
                       Manifest* m);
    void Add(Manifest* m, ManifestEntry e);

    const EncodedClip& clip_;
    StreamOptions o_;
    uint64_t written_ = 0;
    int loop_ = 0;                                    // passes completed
    int frameBase_ = 0;                               // display index of the current pass's first frame
    std::vector<int> pendingAudio_, pendingAnalysis_; // display indices waiting to be written
    // Program stream running state.
    streamformat::WallClock clock_;
    DWORD prevPts45_ = 0;
    int32_t packNumber_ = 0, lastNumber_ = 0;
    int counter_ = 0;
};

struct GenOptions {
    ClipOptions clip;
    StreamOptions stream;
    int loops = 1;
    std::vector<std::pair<size_t, size_t>> garbage; // {after this many groups, bytes}
    size_t truncate = 0;                            // bytes cut from the end
};

// False, with the reason, for a combination the format calls invalid: an older header over the
// program stream or over the other video coding, more B frames than a group carries, or a picture
// size the walker would refuse or read differently from the clip's.
bool CheckOptions(const ClipOptions& clip, const StreamOptions& stream, std::string* error);

// Encodes and writes a whole stream into memory; refuses what CheckOptions refuses.
bool GenerateStream(const GenOptions& options, std::vector<BYTE>* out, Manifest* manifest,
                    std::string* error);
// Writes a file by its program path (drive letters as the drive table maps them).
bool WriteFileBytes(const std::string& path, const std::vector<BYTE>& data);
std::string ManifestCsv(const Manifest& manifest);

} // namespace streamgen
