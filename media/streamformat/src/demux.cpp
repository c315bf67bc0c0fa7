/*
 * Keeps the byte buffer that both framing walkers consume, picks the walker for a format, and does
 * the calendar arithmetic for stream times. Input appends at fill_ and Next consumes from pos_, so
 * callers alternate the two until the data ends, then Flush. base_ ties buffer indexes to stream
 * offsets, so moving bytes must adjust base_, pos_ and fill_ together.
 */
#include "media/streamformat/demux.h"

#include <algorithm>
#include <cstring>

namespace streamformat {
namespace {
constexpr size_t kEarlyCompact = 256u << 10;
// A live stream drained as it arrives needs little more than its largest frame or group: the buffer
// starts here and doubles when the data handed in does not fit.
constexpr size_t kInitialBuffer = 64u << 10;
} // namespace

std::unique_ptr<StreamDemuxer> MakePrivateStreamDemuxer(const BYTE* header40, DemuxOptions options);
std::unique_ptr<StreamDemuxer> MakeProgramStreamDemuxer(DemuxOptions options);

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A packed month has four bits and can be 0 or 13 to 15; this keeps the table index in range.
    if (month < 1 || month > 12)
        return 31;
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

void AddMilliseconds(WallClock& c, uint64_t ms) {
    uint64_t total = uint64_t(c.millisecond) + ms;
    c.millisecond = int(total % 1000);
    total = total / 1000 + uint64_t(c.second);
    c.second = int(total % 60);
    total = total / 60 + uint64_t(c.minute);
    c.minute = int(total % 60);
    total = total / 60 + uint64_t(c.hour);
    c.hour = int(total % 24);
    uint64_t days = total / 24;
    // Each pass uses up the rest of one month: 30 January plus 3 days leaves 1 after stepping to 1
    // February, giving 2 February. A day already past its month's end makes left negative, which
    // must be caught before the unsigned cast.
    while (days > 0) {
        const int left = DaysInMonth(c.year, c.month) - c.day; // days to the month's last day
        if (left < 0 || days <= uint64_t(left)) {
            c.day += int(days);
            break;
        }
        days -= uint64_t(left) + 1;
        c.day = 1;
        if (++c.month > 12) {
            c.month = 1;
            ++c.year;
        }
    }
}

WallClock UnpackGroupTime(DWORD v) {
    WallClock c;
    c.year = int(v >> 26) + 2000;
    c.month = int((v >> 22) & 0xF);
    c.day = int((v >> 17) & 0x1F);
    c.hour = int((v >> 12) & 0x1F);
    c.minute = int((v >> 6) & 0x3F);
    c.second = int(v & 0x3F);
    return c;
}

// Milliseconds have no field and are dropped. Values are not masked, so the year must lie in 2000
// to 2063 and the other fields within their widths, or they spill into neighbouring bits.
DWORD PackGroupTime(const WallClock& c) {
    return (DWORD(c.year - 2000) << 26) | (DWORD(c.month) << 22) | (DWORD(c.day) << 17) |
           (DWORD(c.hour) << 12) | (DWORD(c.minute) << 6) | DWORD(c.second);
}

StreamDemuxer::StreamDemuxer(int systemFormat, DemuxOptions options)
    : systemFormat_(systemFormat), options_(options), allocated_(std::min(options.capacity, kInitialBuffer)) {
    buf_.reset(new BYTE[allocated_]);
}

std::unique_ptr<StreamDemuxer> StreamDemuxer::Create(int systemFormat, const BYTE* header40,
                                                     DemuxOptions options) {
    if (options.capacity == 0)
        return nullptr;
    if (systemFormat == SYSTEM_PRIVATE)
        return MakePrivateStreamDemuxer(header40, options);
    if (systemFormat == SYSTEM_PROGRAM)
        return MakeProgramStreamDemuxer(options);
    return nullptr;
}

bool StreamDemuxer::Input(const BYTE* data, size_t size) {
    // Unread bytes never exceed the capacity, so subtracting cannot wrap, whereas adding size to
    // fill_ could.
    if (size > options_.capacity - (fill_ - pos_))
        return false;
    // Moves the unconsumed bytes to the front when the end is reached, and early while they are few,
    // so that a stream read as it arrives stays in the same cache-warm bytes.
    const size_t unread = fill_ - pos_;
    if (fill_ + size > allocated_ || (pos_ >= kEarlyCompact && unread <= kEarlyCompact / 4)) {
        std::memmove(buf_.get(), buf_.get() + pos_, unread);
        base_ += pos_;
        fill_ -= pos_;
        // Runs before pos_ is cleared, because the walker needs the shift to correct indexes it
        // holds.
        OnCompact(pos_);
        pos_ = 0;
    }
    if (fill_ + size > allocated_) {
        size_t grown = allocated_;
        // Doubling stops at the capacity: with 100 KiB allowed, 64 KiB grows straight to 100 KiB.
        // The check at the top guarantees that this is enough, so the loop ends.
        while (grown < fill_ + size)
            grown = grown > options_.capacity / 2 ? options_.capacity : grown * 2;
        std::unique_ptr<BYTE[]> bigger(new BYTE[grown]);
        std::memcpy(bigger.get(), buf_.get(), fill_);
        buf_ = std::move(bigger);
        allocated_ = grown;
    }
    // Empty input may come with a null pointer, which memcpy does not allow even for zero bytes.
    if (size > 0)
        std::memcpy(buf_.get() + fill_, data, size);
    fill_ += size;
    return true;
}

void StreamDemuxer::Reset(uint64_t streamOffset) {
    pos_ = fill_ = 0;
    base_ = streamOffset;
}

std::vector<StreamFrame> WalkAll(int systemFormat, const BYTE* header40, const BYTE* data, size_t size,
                                 bool flushHeld, DemuxOptions options) {
    std::vector<StreamFrame> frames;
    // The whole stream must fit in the single Input call below.
    if (options.capacity < size)
        options.capacity = size;
    auto demux = StreamDemuxer::Create(systemFormat, header40, options);
    if (!demux || !demux->Input(data, size))
        return frames;
    StreamFrame frame;
    while (demux->Next(&frame))
        frames.push_back(frame);
    if (flushHeld && demux->Flush(&frame))
        frames.push_back(frame);
    // The walker's buffer dies on return. Offsets started at 0, so they index the caller's data,
    // which must outlive the frames.
    for (auto& f : frames)
        f.data = data + f.offset; // point into the caller's copy
    return frames;
}

} // namespace streamformat
