// Program stream with the device conventions: pack headers carry the frame number in their stuffing,
// a program stream map precedes every key frame, and the last PES header byte tells whether the frame
// continues. Big-endian.
#include "media/streamformat/bytes.h"
#include "media/streamformat/codes.h"
#include "media/streamformat/demux.h"

namespace streamformat {

namespace {

enum UnitType { UNIT_B = 0, UNIT_P = 1, UNIT_I = 3, UNIT_AUDIO = 4, UNIT_PRIVATE = 5 };

int KindOfUnit(int type) {
    switch (type) {
    case UNIT_B:
        return PACKET_B_FRAME;
    case UNIT_P:
        return PACKET_P_FRAME;
    case UNIT_I:
        return PACKET_I_FRAME;
    case UNIT_AUDIO:
        return PACKET_AUDIO;
    default:
        return PACKET_PRIVATE;
    }
}

bool IsVideoStreamType(BYTE t) {
    return t == 0x02 || t == 0x10 || t == 0x1B || t == 0xB0;
}

// Everything that carries over from one unit to the next. Next parses into a copy and commits it
// only when the unit is accepted, so a retry after more data never applies a map or a clock step
// twice.
struct State {
    bool mapSeen = false;
    int unitType = UNIT_P;
    BYTE videoType = 0;
    WORD videoWidth = 0, videoHeight = 0, displayWidth = 0, displayHeight = 0;
    bool displayPresent = false;
    int bFrames = 0;
    DWORD interval = 0;
    int32_t packNumber = 0;
    WallClock clock;
    bool havePrevPts = false;
    DWORD prevPts = 0;
    // Frame numbering of B frames.
    int counter = 0;
    // Number of the last numbered video frame; B frames count up from it.
    int32_t lastNumber = 0;
};

// One unit runs from its first pack header to the end of the packet that closes it, including any
// packets skipped on the way. The end is set only on completion, and pts is in 45 kHz ticks.
struct Unit {
    int type = UNIT_P;
    size_t start = 0, end = 0;
    bool hasPts = false;
    DWORD pts = 0;
};

enum class Step { Complete, NeedMore, Invalid };

// The caller has checked that total bytes are readable. A known tag that is too short is ignored,
// and the previous values stay.
void ReadDescriptor(const BYTE* d, size_t total, State& st) {
    switch (d[0]) {
    case 0x40:
        if (total >= 12) {
            // 40 bits from byte 7: month 4, day 5, hour 5, minute 6, second 6, spare 1, ms 10, spare 3.
            uint64_t v = 0;
            for (int i = 7; i < 12; ++i)
                v = (v << 8) | d[i];
            WallClock c;
            c.year = 2000 + d[6];
            c.month = int((v >> 36) & 0xF);
            c.day = int((v >> 31) & 0x1F);
            c.hour = int((v >> 26) & 0x1F);
            c.minute = int((v >> 20) & 0x3F);
            c.second = int((v >> 14) & 0x3F);
            c.millisecond = int((v >> 3) & 0x3FF); // all ten bits
            st.clock = c;
        }
        break;
    case 0x42:
        if (total >= 16) {
            st.videoWidth = Be16(d + 6);
            st.videoHeight = Be16(d + 8);
            st.bFrames = (d[10] >> 5) & 3;
            // Undoes the one-bit shift of the writer: bytes 0x00, 0x1C, 0x20 give 3584 + 16 = 3600
            // ticks of 90 kHz.
            st.interval = (DWORD(d[13]) << 15) + (DWORD(d[14]) << 7) + (DWORD(d[15]) >> 1);
        }
        break;
    case 0x44:
        if (total >= 10) {
            st.displayWidth = Be16(d + 6);
            st.displayHeight = Be16(d + 8);
            st.displayPresent = true;
        }
        break;
    default:
        break;
    }
}

// Descriptors filling [p, end) exactly.
bool ReadDescriptors(const BYTE* p, const BYTE* end, State& st) {
    while (p < end) {
        // Tag and length byte must both be present before the length is read.
        if (end - p < 2)
            return false;
        const size_t total = size_t(p[1]) + 2;
        if (size_t(end - p) < total)
            return false;
        ReadDescriptor(p, total, st);
        p += total;
    }
    return true;
}

bool ReadMap(const BYTE* m, State& st) {
    // After the length: two flag bytes, the info length, the entries' length and the 4-byte CRC.
    const size_t length = Be16(m + 4);
    // The fixed parts alone take 2 + 2 + 2 + 4 = 10 bytes. This minimum also keeps limit at least
    // two bytes past p, so the unsigned difference below cannot wrap.
    if (length < 10)
        return false;
    const BYTE* const limit = m + length + 2; // the CRC follows
    const size_t infoLength = Be16(m + 8);
    const BYTE* p = m + 10;
    if (size_t(limit - p) < infoLength + 2)
        return false;
    // The display descriptor is optional, so one from an earlier map must not live on. The other
    // values stay until a descriptor replaces them.
    st.displayPresent = false;
    if (!ReadDescriptors(p, p + infoLength, st))
        return false;
    p += infoLength;
    const size_t mapLength = Be16(p);
    p += 2;
    if (size_t(limit - p) < mapLength)
        return false;
    const BYTE* const entriesEnd = p + mapLength;
    while (p < entriesEnd) {
        if (entriesEnd - p < 4)
            return false;
        const BYTE type = p[0];
        const size_t esInfo = Be16(p + 2);
        p += 4;
        if (size_t(entriesEnd - p) < esInfo)
            return false;
        // Audio and private entries pass through here too and must not overwrite the video type.
        if (IsVideoStreamType(type))
            st.videoType = type;
        if (!ReadDescriptors(p, p + esInfo, st))
            return false;
        p += esInfo;
    }
    return true;
}

// Parses one unit from buf[start, fill) into st.
Step ParseUnit(const BYTE* buf, size_t start, size_t fill, State& st, Unit* u) {
    size_t p = start;
    u->start = start;
    u->hasPts = false;
    // Consumes pack headers, maps and packets until a PES packet announces the end of the frame.
    // NeedMore keeps nothing: the caller starts over from the same position with a fresh copy of
    // the state.
    for (;;) {
        if (fill - p < 4)
            return Step::NeedMore;
        const BYTE* q = buf + p;
        if (q[0] != 0 || q[1] != 0 || q[2] != 1)
            return Step::Invalid;
        const BYTE code = q[3];
        if (code == 0xBA) {
            if (fill - p < 14)
                return Step::NeedMore;
            // An MPEG-2 pack header has the bits 01 here; the MPEG-1 form starts with 0010 and has
            // another layout.
            if (q[4] < 0x40)
                return Step::Invalid;
            const size_t length = 14 + (q[13] & 7);
            if (fill - p < length)
                return Step::NeedMore;
            // 14 + 6 stuffing bytes: two of 0xFF, then the frame number at offset 16. Any other
            // length keeps the previous number.
            if (length == 20)
                st.packNumber = int32_t(Be32(q + 16));
            // The unit type is settled in steps: a pack sets P, a map after it raises that to I,
            // and a video packet without the priority bit makes it B.
            st.unitType = UNIT_P;
            p += length;
            continue;
        }
        if (fill - p < 6)
            return Step::NeedMore;
        const size_t length = size_t(Be16(q + 4)) + 6;
        if (code == 0xBC) {
            // Rejected before waiting for the body, so a damaged length cannot stall the stream
            // for up to 64 KB.
            if (length - 6 > 1024)
                return Step::Invalid;
            if (fill - p < length)
                return Step::NeedMore;
            if (!ReadMap(q, st))
                return Step::Invalid;
            st.mapSeen = true;
            st.unitType = UNIT_I;
            p += length;
            continue;
        }
        const bool pes = code == 0xE0 || code == 0xC0 || code == 0xBF;
        // Other packets, and all PES packets before the first map, are stepped over by their
        // length, since nothing is known about the streams until a map arrives.
        if (!pes || !st.mapSeen) {
            if (fill - p < length)
                return Step::NeedMore;
            p += length;
            continue;
        }
        if (fill - p < length)
            return Step::NeedMore;
        if (length < 9)
            return Step::Invalid;
        const size_t h = q[8];
        // The last header byte, read below as the continuation mark, must lie inside the packet.
        if (8 + h >= length)
            return Step::Invalid;
        if (code == 0xE0) {
            // With the priority bit set, the type chosen by the pack or map stands.
            if ((q[6] & 0x08) == 0)
                st.unitType = UNIT_B;
        } else {
            st.unitType = code == 0xC0 ? UNIT_AUDIO : UNIT_PRIVATE;
        }
        if ((q[7] & 0xC0) != 0 && h >= 5) {
            const uint64_t pts = (uint64_t((q[9] >> 1) & 7) << 30) | (uint64_t(Be16(q + 10) >> 1) << 15) |
                                 uint64_t(Be16(q + 12) >> 1);
            // The 33-bit PTS is halved to fit 32 bits, so the unit becomes 45 kHz: 90000 is kept
            // as 45000, which is one second.
            u->pts = DWORD(pts >> 1);
            u->hasPts = true;
        }
        const BYTE last = q[8 + h];
        p += length;
        // A set low bit means the frame goes on in the next packet, so the loop continues.
        if ((last & 1) == 0) {
            u->end = p;
            u->type = st.unitType;
            if (!u->hasPts)
                u->pts = 0;
            // Running wall clock.
            if (u->hasPts && u->type == UNIT_P) {
                // A backward stamp is a restart of the encoder's clock, not a jump of a day.
                if (st.havePrevPts && u->pts >= st.prevPts)
                    AddMilliseconds(st.clock, (u->pts - st.prevPts) / 45);
                // Updated even after a backward stamp, so the next P unit is measured from the new
                // time base.
                st.prevPts = u->pts;
                st.havePrevPts = true;
            } else if (u->hasPts && u->type == UNIT_I) {
                st.prevPts = u->pts;
                st.havePrevPts = true;
            }
            return Step::Complete;
        }
    }
}

// For H.264 video, units with equal type and PTS are joined into one frame. A frame is therefore
// held until a different unit shows that it is finished, and each such frame comes out one unit
// late. While one is held, scan_ runs ahead of pos_, and pos_ stays behind so that the held bytes
// remain buffered. Other units are delivered at once.
class ProgramStreamDemuxer final : public StreamDemuxer {
public:
    explicit ProgramStreamDemuxer(DemuxOptions options) : StreamDemuxer(SYSTEM_PROGRAM, options) {}

    bool Next(StreamFrame* frame) override {
        for (;;) {
            if (scan_ < pos_)
                scan_ = pos_;
            State next = st_;
            Unit u;
            switch (ParseUnit(buf_.get(), scan_, fill_, next, &u)) {
            case Step::NeedMore:
                return false;
            case Step::Invalid:
                // The held frame is dropped without delivery, because pos_ is about to move past
                // its bytes.
                holding_ = false;
                Resync(scan_);
                scan_ = pos_;
                continue;
            case Step::Complete:
                break;
            }
            if (holding_) {
                // Extending scan_ is enough to join the unit: DeliverHeld takes everything from
                // heldStart_ to scan_.
                if (u.type == held_.unitType && u.pts == held_.pts45) {
                    st_ = next;
                    scan_ = u.end;
                    continue;
                }
                // The unit just parsed is not committed: st_ and scan_ still stand before it, so
                // the next call parses it again and then holds or delivers it.
                DeliverHeld(frame);
                return true;
            }
            // Committed first, since MakeFrame reads the map values from st_ and advances its
            // B-frame counter.
            st_ = next;
            MakeFrame(u, &held_);
            const bool video = u.type == UNIT_B || u.type == UNIT_P || u.type == UNIT_I;
            if (video && st_.videoType == PS_TYPE_H264_VIDEO) {
                holding_ = true;
                heldStart_ = u.start;
                scan_ = u.end;
                continue;
            }
            pos_ = scan_ = u.end;
            Emit(held_, u.start, u.end, frame);
            return true;
        }
    }

    // At the end of the data no further unit comes to release the held frame, so it has to be
    // fetched here.
    bool Flush(StreamFrame* frame) override {
        if (!holding_)
            return false;
        DeliverHeld(frame);
        return true;
    }

    void Reset(uint64_t streamOffset) override {
        StreamDemuxer::Reset(streamOffset);
        st_ = State{};
        holding_ = false;
        scan_ = heldStart_ = 0;
    }

protected:
    void OnCompact(size_t shift) override {
        scan_ -= shift;
        if (holding_)
            heldStart_ -= shift;
    }

private:
    struct Held {
        int unitType = UNIT_P;
        DWORD pts45 = 0;
        StreamFrame frame;
    };

    void MakeFrame(const Unit& u, Held* h) {
        StreamFrame& f = h->frame;
        f = StreamFrame{};
        h->unitType = u.type;
        h->pts45 = u.pts;
        f.kind = KindOfUnit(u.type);
        f.keyFrame = u.type == UNIT_I;
        f.pts45 = u.pts;
        // 45 ticks make one millisecond.
        f.timestampMs = u.pts / 45;
        f.wallClock = st_.clock;
        f.bFrameCount = st_.bFrames;
        f.frameInterval90k = st_.interval;
        // The display size counts only when it is present, nonzero and smaller than the coded
        // size; each dimension is decided on its own.
        f.width = (st_.displayPresent && st_.displayWidth != 0 && st_.displayWidth < st_.videoWidth)
                      ? st_.displayWidth
                      : st_.videoWidth;
        f.height = (st_.displayPresent && st_.displayHeight != 0 && st_.displayHeight < st_.videoHeight)
                       ? st_.displayHeight
                       : st_.videoHeight;
        // 3600 ticks give 25 fps. The range test also keeps an interval of 0 out of the division.
        const int32_t rate =
            st_.interval >= 1 && st_.interval <= 1440000 ? int32_t(90000 / st_.interval) : 25;
        switch (u.type) {
        case UNIT_I:
            f.frameNumber = st_.packNumber;
            f.frameRate = rate;
            st_.counter = 0;
            st_.lastNumber = f.frameNumber;
            break;
        case UNIT_P:
            f.frameNumber = st_.packNumber;
            f.frameRate = rate;
            // Opens the numbering for the B frames that follow. With bFrames 2 and P number 10,
            // the next two B frames get 11 and 12; the counter then reaches 3 and returns to 0, so
            // a third one gets -1.
            st_.counter = st_.bFrames > 0 ? 1 : 0;
            st_.lastNumber = f.frameNumber;
            break;
        case UNIT_B:
            f.frameRate = rate;
            if (st_.counter == 0) {
                f.frameNumber = -1;
            } else {
                f.frameNumber = ++st_.lastNumber;
                if (++st_.counter == st_.bFrames + 1)
                    st_.counter = 0;
            }
            break;
        case UNIT_AUDIO:
            f.frameNumber = -1;
            f.frameRate = 25;
            st_.counter = 0;
            break;
        default:
            f.frameNumber = -1;
            f.frameRate = -1;
            st_.counter = 0;
            break;
        }
    }

    // The frame points into the demuxer's buffer; no payload is copied.
    void Emit(const Held& h, size_t start, size_t end, StreamFrame* out) const {
        *out = h.frame;
        out->data = buf_.get() + start;
        out->size = end - start;
        out->offset = OffsetAt(start);
    }

    // scan_ must still be the end of the last joined unit here; pos_ catches up afterwards and
    // gives the bytes up.
    void DeliverHeld(StreamFrame* frame) {
        holding_ = false;
        Emit(held_, heldStart_, scan_, frame);
        pos_ = scan_;
    }

    // Invalid at `at`: search the next pack start code after it.
    void Resync(size_t at) {
        for (size_t p = at + 1; p + 4 <= fill_; ++p) {
            if (buf_[p + 2] > 1) { // quick skip: no start code can begin within the next two bytes
                ++p;
                continue;
            }
            // Only a pack start is accepted, because a pack resets the unit type and so begins a
            // unit cleanly.
            if (buf_[p] == 0 && buf_[p + 1] == 0 && buf_[p + 2] == 1 && buf_[p + 3] == 0xBA) {
                pos_ = p;
                return;
            }
        }
        // Keep the last 3 bytes: a start code may be split across the end of the data.
        pos_ = fill_ >= 3 ? fill_ - 3 : 0;
        // The position must pass `at`, or the same invalid bytes would be parsed again without
        // end.
        if (pos_ < at + 1)
            pos_ = at + 1 < fill_ ? at + 1 : fill_;
    }

    State st_;
    // Where the next unit is parsed; the bytes from pos_ up to here belong to the held frame.
    size_t scan_ = 0;
    bool holding_ = false;
    size_t heldStart_ = 0;
    Held held_;
};

} // namespace

std::unique_ptr<StreamDemuxer> MakeProgramStreamDemuxer(DemuxOptions options) {
    return std::make_unique<ProgramStreamDemuxer>(options);
}

} // namespace streamformat
