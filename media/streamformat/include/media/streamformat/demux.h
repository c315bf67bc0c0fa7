// Walker of both recorded-stream framings: the private system stream (groups of blocks) and the
// program stream with the device conventions. It works on a byte buffer that may end in the middle of
// a unit; Next() hands out one frame (or block) at a time and asks for more data when it has none.
// Every reader of recorded streams shares it: the file analyser, the packet splitter, the record store
// and playback.
#pragma once

#include "media/streamformat/stream_header.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace streamformat {

enum PacketKind : int {
    PACKET_HEADER = 0,
    PACKET_I_FRAME = 1,
    PACKET_B_FRAME = 2,
    PACKET_P_FRAME = 3,
    PACKET_AUDIO = 10,
    PACKET_PRIVATE = 11,
};

inline bool IsVideoKind(int kind) {
    return kind == PACKET_I_FRAME || kind == PACKET_B_FRAME || kind == PACKET_P_FRAME;
}

struct WallClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool operator==(const WallClock&) const = default;
};

// Adds milliseconds with carry into seconds ... years (Gregorian month lengths).
void AddMilliseconds(WallClock& clock, uint64_t ms);
// The packed date-time of a private-stream group: (year-2000)<<26 | month<<22 | day<<17 | hour<<12 |
// minute<<6 | second.
WallClock UnpackGroupTime(DWORD packed);
DWORD PackGroupTime(const WallClock& clock);
int DaysInMonth(int year, int month);

struct StreamFrame {
    int kind = PACKET_HEADER;
    const BYTE* data = nullptr; // valid until the next Input/Reset
    size_t size = 0;
    uint64_t offset = 0; // stream offset of data[0]
    int32_t frameNumber = -1;
    int32_t frameRate = -1;
    WORD width = 0, height = 0;
    uint64_t timestampMs = 0;
    WallClock wallClock;
    // Where a reader may start: block 0 of a key-frame group (private stream) or an I frame (program
    // stream). Indexes and seeks use these.
    bool keyFrame = false;

    // Private system stream: the group this block belongs to.
    bool keyGroup = false; // block of a key-frame group
    bool videoGroup = false;
    bool audioGroup = false;
    int blockIndex = 0, blockCount = 0;
    DWORD groupFirstNumber = 0; // offset 4 minus 0x1000
    uint64_t groupTimeMs = 0;   // offset 8 x 1000 / 64
    int32_t groupRate = 25;

    // Program stream: the stored 45 kHz PTS and the video descriptor.
    DWORD pts45 = 0;
    int bFrameCount = 0;
    DWORD frameInterval90k = 0;
};

struct DemuxOptions {
    // Input refuses data that would pass this many buffered bytes. The buffer itself starts small and
    // grows as far as the data handed in needs, up to this.
    size_t capacity = 1u << 20;
    bool waitForKeyGroup = true; // private stream: skip groups before the first key-frame group
};

class StreamDemuxer {
public:
    // systemFormat 1 or 2; header40 is the stream's 40-byte header (the private-stream walker reads
    // its version, standard and resolution words). Null for another format.
    static std::unique_ptr<StreamDemuxer> Create(int systemFormat, const BYTE* header40,
                                                 DemuxOptions options = {});
    virtual ~StreamDemuxer() = default;

    // Appends data; false (and nothing appended) when the buffer would pass the capacity.
    bool Input(const BYTE* data, size_t size);
    // True with the next frame; false when more data is needed.
    virtual bool Next(StreamFrame* frame) = 0;
    // Delivers a frame held back for merging (program stream, H.264) at the end of the data.
    virtual bool Flush(StreamFrame* frame) { return false; }
    // Drops buffered data and framing state; the next byte input is at streamOffset.
    virtual void Reset(uint64_t streamOffset);

    size_t Buffered() const { return fill_ - pos_; }
    // The buffered bytes not yet consumed (Buffered() of them); valid until the next Input/Reset.
    const BYTE* BufferedData() const { return buf_.get() + pos_; }
    size_t Capacity() const { return options_.capacity; }
    // The bytes the buffer holds room for now (at most Capacity()).
    size_t Allocated() const { return allocated_; }
    int SystemFormat() const { return systemFormat_; }

protected:
    StreamDemuxer(int systemFormat, DemuxOptions options);
    uint64_t OffsetAt(size_t index) const { return base_ + index; }
    // Called after Input moved the unconsumed bytes to the front by `shift` bytes.
    virtual void OnCompact(size_t shift) {}

    int systemFormat_;
    DemuxOptions options_;
    // Not cleared when made: only bytes that Input wrote are read.
    std::unique_ptr<BYTE[]> buf_;
    size_t allocated_ = 0;
    size_t pos_ = 0; // first byte not yet consumed
    size_t fill_ = 0;
    uint64_t base_ = 0; // stream offset of buf_[0]
};

// Private stream: the picture size of a group header at p (resolution code or explicit size), or
// false when it is invalid. Shared by the walker and by writers that want to check their groups.
bool ResolveGroupSize(DWORD word20, WORD videoStandard, WORD* width, WORD* height);

// Scans a whole buffer (e.g. a stream that is fully in memory) and returns every frame, flushing the
// held frame at the end when flushHeld is set. Convenience for tools and tests.
std::vector<StreamFrame> WalkAll(int systemFormat, const BYTE* header40, const BYTE* data, size_t size,
                                 bool flushHeld, DemuxOptions options = {});

} // namespace streamformat

namespace streamformat {
// The elementary-stream bytes of a walked frame: the block payload (private stream) or the PES
// payloads (program stream), without any framing.
void ElementaryPayload(int systemFormat, const StreamFrame& frame, std::vector<BYTE>* out);
} // namespace streamformat
