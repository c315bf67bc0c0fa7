/*
 * Turns H.264 carried in RTP into access units with start codes. FrameRtpBlock wraps incoming
 * blocks in "$" frames; Next walks those frames in the buffer, strips the RTP header and passes
 * the payload to Add, which gathers NAL units in unit_. A marker bit or a new timestamp closes a
 * unit: Finish moves it to out_ and Emit lends it to the caller. On a new timestamp Finish has to
 * run before stamp_ and unit_ take the new packet.
 */
#include "rtp_h264.h"

namespace reelctl {

using namespace streamformat;

// A 300-byte datagram gets the head '$', 0, 1, 44. An RTP version 2 packet starts with 0x80 to
// 0xBF, so it cannot be taken for a '$' frame.
void FrameRtpBlock(const BYTE* data, size_t size, std::vector<BYTE>* out) {
    if (size > 0 && data[0] != '$') {
        const BYTE head[4] = {'$', 0, BYTE(size >> 8), BYTE(size)};
        out->insert(out->end(), head, head + 4);
    }
    out->insert(out->end(), data, data + size);
}

// Has to make the same choice as FrameRtpBlock, whose output it measures: 300 bytes become 304.
size_t FramedRtpSize(const BYTE* data, size_t size) {
    return size > 0 && data[0] != '$' ? size + 4 : size;
}

namespace {

constexpr BYTE kStartCode[4] = {0, 0, 0, 1};

class RtpH264Demuxer : public StreamDemuxer {
public:
    explicit RtpH264Demuxer(DemuxOptions options) : StreamDemuxer(kSystemRtp, options) {}

    bool Next(StreamFrame* frame) override {
        while (fill_ - pos_ >= 4) {
            if (buf_[pos_] != '$') {
                ++pos_; // not at a frame head: look for the next one
                continue;
            }
            const size_t length = size_t(buf_[pos_ + 2]) << 8 | buf_[pos_ + 3];
            // pos_ stays on the head of an incomplete frame, so a later call tries it again with
            // more bytes.
            if (fill_ - pos_ < 4 + length)
                return false;
            const BYTE channel = buf_[pos_ + 1];
            const BYTE* packet = buf_.get() + pos_ + 4;
            pos_ += 4 + length;
            if (channel % 2 != 0 || length < 13 || (packet[0] >> 6) != 2)
                continue; // control packets and what is not RTP
            size_t head = 12 + 4 * size_t(packet[0] & 0x0F);
            size_t end = length;
            if ((packet[0] & 0x10) != 0) {
                if (head + 4 > end)
                    continue;
                head += 4 + 4 * (size_t(packet[head + 2]) << 8 | packet[head + 3]);
            }
            // The last byte counts the padding, itself included; the min keeps end from wrapping
            // below zero.
            if ((packet[0] & 0x20) != 0 && end > 0)
                end -= std::min<size_t>(packet[end - 1], end);
            if (head >= end)
                continue;
            const bool marker = (packet[1] & 0x80) != 0;
            const uint32_t stamp =
                uint32_t(packet[4]) << 24 | uint32_t(packet[5]) << 16 | uint32_t(packet[6]) << 8 | packet[7];
            bool ready = false;
            if (!unit_.empty() && stamp != stamp_) {
                Finish();
                ready = true;
            }
            stamp_ = stamp;
            Add(packet + head, end - head);
            // One call hands out one unit, as a second Finish would overwrite out_. If the
            // timestamp already closed one, the new unit waits in unit_ for a later packet.
            if (marker && !ready) {
                Finish();
                ready = true;
            }
            if (ready) {
                Emit(frame);
                return true;
            }
        }
        return false;
    }

    // started_, first_ and count_ are kept, so times and frame numbers run on.
    void Reset(uint64_t streamOffset) override {
        StreamDemuxer::Reset(streamOffset);
        unit_.clear();
        key_ = false;
    }

private:
    void Add(const BYTE* p, size_t n) {
        const int type = p[0] & 0x1F;
        if (type >= 1 && type <= 23) {
            Nal(p, n);
        } else if (type == 24) { // STAP-A: 16-bit sizes before each unit
            for (size_t at = 1; at + 2 <= n;) {
                const size_t size = size_t(p[at]) << 8 | p[at + 1];
                at += 2;
                if (size == 0 || at + size > n)
                    break;
                Nal(p + at, size);
                at += size;
            }
        } else if (type == 28 && n > 2) { // FU-A
            const BYTE fu = p[1];
            if ((fu & 0x80) != 0) {
                // The NAL header is rebuilt from both FU bytes: 0x7C and 0x85 give 0x65, an IDR
                // slice.
                const BYTE header = BYTE((p[0] & 0xE0) | (fu & 0x1F));
                unit_.insert(unit_.end(), kStartCode, kStartCode + 4);
                unit_.push_back(header);
                Mark(header);
            }
            unit_.insert(unit_.end(), p + 2, p + n);
        }
    }
    void Nal(const BYTE* p, size_t n) {
        unit_.insert(unit_.end(), kStartCode, kStartCode + 4);
        unit_.insert(unit_.end(), p, p + n);
        Mark(p[0]);
    }
    // One IDR slice (5) or sequence parameter set (7) makes the whole unit a key frame.
    void Mark(BYTE header) {
        const int type = header & 0x1F;
        key_ = key_ || type == 5 || type == 7;
    }
    void Finish() {
        out_.swap(unit_);
        unit_.clear();
        outKey_ = key_;
        key_ = false;
        if (!started_) {
            started_ = true;
            first_ = stamp_;
        }
        // 90 ticks make a millisecond. The 32-bit difference survives a wrap: from 0xFFFFFFF0 to
        // 0xE00 is 3600 ticks, or 40 ms.
        outMs_ = uint64_t(uint32_t(stamp_ - first_)) / 90;
    }
    // The frame points into out_, so its data holds only until the next Finish.
    void Emit(StreamFrame* f) {
        *f = StreamFrame{};
        f->kind = outKey_ ? PACKET_I_FRAME : PACKET_P_FRAME;
        f->data = out_.data();
        f->size = out_.size();
        f->timestampMs = outMs_;
        f->keyFrame = outKey_;
        f->frameNumber = int32_t(count_++);
    }

    std::vector<BYTE> unit_, out_;
    bool key_ = false, outKey_ = false, started_ = false;
    uint32_t stamp_ = 0, first_ = 0;
    uint64_t outMs_ = 0, count_ = 0;
};

} // namespace

std::unique_ptr<StreamDemuxer> CreateRtpDemuxer(DemuxOptions options) {
    return std::make_unique<RtpH264Demuxer>(options);
}

} // namespace reelctl
