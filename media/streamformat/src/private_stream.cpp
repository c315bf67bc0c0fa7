// Private system stream: 48-byte group headers, each followed by its 20-byte block headers and
// payloads, all little-endian.
#include "media/streamformat/bytes.h"
#include "media/streamformat/demux.h"

namespace streamformat {

namespace {

constexpr size_t kGroupHeader = 48;
constexpr size_t kBlockHeader = 20;
constexpr DWORD kVideoGroup = 0x1000;
constexpr DWORD kAudioGroup = 0x1001;
constexpr DWORD kKeyFrameKind = 0x1001;

// Fields keep their raw values, including the 0x1000 bias on numbers, block count and rate. Width
// and height stay 0 for audio groups.
struct GroupHeader {
    DWORD firstNumber, stamp, kind, blocks, sizeWord, frameKind, rateWord, packedTime;
    WORD width = 0, height = 0;
};

// Returns -1 for an unknown type, which makes Next reject the whole group.
int BlockPacketKind(WORD type) {
    switch (type) {
    case 0x1001:
    case 0x1002:
        return PACKET_AUDIO;
    case 0x1003:
        return PACKET_I_FRAME;
    case 0x1004:
        return PACKET_P_FRAME;
    case 0x1005:
        return PACKET_B_FRAME;
    case 0x2001:
    case 0x2002:
    case 0x3001:
    case 0x3002:
    case 0x3003:
        return PACKET_PRIVATE;
    default:
        return -1;
    }
}

// The first block's range also takes in the group header, so the blocks of a group cover it
// without gaps. Offsets are used instead of pointers because OnCompact has to shift them.
struct PendingBlock {
    size_t start, size; // inside the buffer
    int kind;
    int index;
};

// Parses one group at a time. Next checks the header at pos_, walks all blocks, and only when the
// group is complete stores them in blocks_; later calls hand them out one by one. While blocks are
// pending, pos_ stays at the group start so that their bytes remain in the buffer.
class PrivateStreamDemuxer final : public StreamDemuxer {
public:
    PrivateStreamDemuxer(const BYTE* header40, DemuxOptions options)
        : StreamDemuxer(SYSTEM_PRIVATE, options), waitKey_(options.waitForKeyGroup) {
        if (header40 != nullptr)
            params_ = ReadPrivateStreamParams(header40);
    }

    bool Next(StreamFrame* frame) override {
        for (;;) {
            if (nextBlock_ < blocks_.size()) {
                Deliver(blocks_[nextBlock_++], frame);
                if (nextBlock_ == blocks_.size()) {
                    // The group's bytes are given up only after its last block went out. Deliver
                    // uses blocks_.size(), so the list must not be cleared before that call.
                    pos_ = groupEnd_;
                    blocks_.clear();
                    nextBlock_ = 0;
                }
                return true;
            }
            if (fill_ - pos_ < kGroupHeader)
                return false;
            GroupHeader g;
            if (!CheckHeader(buf_.get() + pos_, &g)) {
                Resync();
                continue;
            }
            // Walk the blocks.
            const bool video = g.kind == kVideoGroup;
            // Audio groups carry no size, so a video block inside one is measured against the last
            // video group. Before the first video group that size is 0 and only an empty video
            // block passes.
            const WORD w = video ? g.width : width_, h = video ? g.height : height_;
            const DWORD count = g.blocks - 0x1000;
            size_t p = pos_ + kGroupHeader;
            bool invalid = false;
            std::vector<PendingBlock> blocks;
            for (DWORD i = 0; i < count; ++i) {
                // Returning here leaves pos_ and the members alone, so the same group is parsed
                // again from its header once more data has arrived.
                if (fill_ - p < kBlockHeader)
                    return false;
                const WORD type = Le16(buf_.get() + p);
                const DWORD length = Le32(buf_.get() + p + 16);
                const int kind = BlockPacketKind(type);
                // Limits keep a corrupt length from making the parser wait for data that never
                // comes. A video block may not exceed one raw 4:2:0 picture: 352 x 288 allows
                // 152064 bytes.
                uint64_t limit = 0;
                if (kind == PACKET_AUDIO)
                    limit = 1024;
                else if (kind == PACKET_PRIVATE)
                    limit = 5120;
                else if (kind > 0)
                    limit = uint64_t(w) * h * 3 / 2;
                if (kind < 0 || length > limit) {
                    invalid = true;
                    break;
                }
                if (fill_ - p - kBlockHeader < length)
                    return false;
                const size_t start = i == 0 ? pos_ : p;
                blocks.push_back({start, p + kBlockHeader + length - start, kind, int(i)});
                p += kBlockHeader + length;
            }
            if (invalid) {
                Resync();
                continue;
            }
            // Done before the key test, so even a skipped video group updates the current size.
            if (video) {
                width_ = g.width;
                height_ = g.height;
            }
            const bool key = video && g.frameKind == kKeyFrameKind;
            // Groups before the first key group are passed over whole, audio included.
            if (waitKey_ && !key) {
                pos_ = p;
                continue;
            }
            waitKey_ = false;
            if (blocks.empty()) {
                pos_ = p;
                continue;
            }
            group_ = g;
            blocks_ = std::move(blocks);
            nextBlock_ = 0;
            groupEnd_ = p;
        }
    }

    // The current width and height are not touched here, unlike the pending blocks and the wait
    // for a key group.
    void Reset(uint64_t streamOffset) override {
        StreamDemuxer::Reset(streamOffset);
        blocks_.clear();
        nextBlock_ = 0;
        waitKey_ = options_.waitForKeyGroup;
    }

protected:
    void OnCompact(size_t shift) override {
        // Pending blocks keep the group at pos_, so they move with it.
        for (auto& b : blocks_)
            b.start -= shift;
        if (!blocks_.empty())
            groupEnd_ -= shift;
    }

private:
    // Shared by Next and Resync; p must have 48 readable bytes. It changes no member, so it can be
    // tried at any candidate position.
    bool CheckHeader(const BYTE* p, GroupHeader* g) const {
        if (Le32(p) != 1)
            return false;
        g->kind = Le32(p + 12);
        g->blocks = Le32(p + 16);
        // Without this check the count below would wrap around to a huge number.
        if (g->blocks < 0x1000)
            return false;
        const DWORD count = g->blocks - 0x1000;
        if (g->kind == kVideoGroup) {
            if (count > 3)
                return false;
        } else if (g->kind == kAudioGroup) {
            if (count > 6)
                return false;
        } else {
            return false;
        }
        g->frameKind = Le32(p + 24);
        if (!((g->frameKind >= 0x1001 && g->frameKind <= 0x1007) ||
              (g->frameKind >= 0x2001 && g->frameKind <= 0x3001)))
            return false;
        g->sizeWord = Le32(p + 20);
        if (g->kind == kVideoGroup) {
            // For this one version the resolution code of the file header replaces the size word
            // of the group.
            const DWORD word =
                params_.version == kResolutionOverrideVersion ? params_.resolutionCode : g->sizeWord;
            if (!ResolveGroupSize(word, params_.videoStandard, &g->width, &g->height))
                return false;
        }
        g->firstNumber = Le32(p + 4);
        g->stamp = Le32(p + 8);
        g->rateWord = Le32(p + 28);
        g->packedTime = Le32(p + 44);
        return true;
    }

    // Invalid at pos_: search byte by byte for the next header that passes the check.
    void Resync() {
        GroupHeader g;
        for (size_t p = pos_ + 1; p + kGroupHeader <= fill_; ++p) {
            // A header starts with little-endian 1, so testing its first byte skips most positions
            // cheaply.
            if (buf_[p] == 1 && CheckHeader(buf_.get() + p, &g)) {
                pos_ = p;
                return;
            }
        }
        // No header found: keep the last 47 bytes, where one may have begun without being
        // complete. With 1000 bytes filled, pos_ becomes 953.
        pos_ = fill_ - pos_ >= kGroupHeader ? fill_ - (kGroupHeader - 1) : pos_ + 1;
        if (pos_ > fill_)
            pos_ = fill_;
    }

    void Deliver(const PendingBlock& b, StreamFrame* f) const {
        const GroupHeader& g = group_;
        *f = StreamFrame{};
        f->kind = b.kind;
        f->data = buf_.get() + b.start;
        f->size = b.size;
        f->offset = OffsetAt(b.start);
        // The bias is removed and the block index added: 0x1005 with index 2 gives frame 7.
        f->frameNumber = int32_t(g.firstNumber - 0x1000 + DWORD(b.index));
        const int32_t rate = g.rateWord == 0x1000 ? 25 : int32_t(g.rateWord - 0x1000);
        // The stamp counts 1/64 seconds, so 100 becomes 1562 ms. The multiplication is done in 64
        // bits because 32 would overflow.
        const int64_t base = int64_t(uint64_t(g.stamp) * 1000 / 64);
        const int64_t frameTime = rate != 0 ? 1000 / rate : 0;
        const int n = int(blocks_.size());
        int64_t t = base;
        switch (b.kind) {
        case PACKET_I_FRAME:
            t = base;
            f->frameRate = rate;
            break;
        case PACKET_P_FRAME:
            // Times follow display order, not storage order. In a P, B, B group at 25 fps the P
            // frame gets base + 80 and the B frames get base and base + 40.
            t = base + frameTime * (n - 1);
            f->frameRate = rate;
            break;
        case PACKET_B_FRAME:
            t = base + frameTime * (b.index - 1);
            f->frameRate = rate;
            break;
        case PACKET_AUDIO:
            t = base + 40 * b.index;
            f->frameRate = 25;
            break;
        default:
            t = base + 40 * b.index;
            f->frameRate = -1;
            break;
        }
        f->timestampMs = uint64_t(t);
        f->width = width_;
        f->height = height_;
        f->wallClock = UnpackGroupTime(g.packedTime);
        f->videoGroup = g.kind == kVideoGroup;
        f->audioGroup = g.kind == kAudioGroup;
        f->keyGroup = f->videoGroup && g.frameKind == kKeyFrameKind;
        f->keyFrame = f->keyGroup && b.index == 0;
        f->blockIndex = b.index;
        f->blockCount = n;
        f->groupFirstNumber = g.firstNumber - 0x1000;
        f->groupTimeMs = uint64_t(base);
        f->groupRate = rate;
    }

    PrivateStreamParams params_;
    bool waitKey_;
    WORD width_ = 0, height_ = 0;
    GroupHeader group_{};
    std::vector<PendingBlock> blocks_;
    size_t nextBlock_ = 0;
    // Meaningful only while blocks_ is not empty, which is why OnCompact leaves it alone
    // otherwise.
    size_t groupEnd_ = 0;
};

} // namespace

// The word is either a table code or a packed size with the height in the upper half: 0x1001 in
// PAL and 0x01200160 both give 352 x 288. The two cannot clash, since a packed word in the code
// range would have height 0. Table rows with height 0 fail the range check, and on failure the
// outputs are left unchanged.
bool ResolveGroupSize(DWORD word, WORD standard, WORD* width, WORD* height) {
    static const WORD kTable[8][3] = {
        {352, 288, 240}, {176, 144, 128}, {704, 576, 480}, {704, 288, 240},
        {96, 80, 64},    {320, 0, 240},   {160, 0, 128},   {528, 384, 320},
    };
    WORD w, h;
    if (word >= 0x1001 && word <= 0x1008) {
        if (standard != kStandardPal && standard != kStandardNtsc)
            return false;
        const WORD* row = kTable[word - 0x1001];
        w = row[0];
        h = standard == kStandardPal ? row[1] : row[2];
    } else {
        w = WORD(word & 0xFFFF);
        h = WORD(word >> 16);
    }
    if (w < 96 || w > 1600 || h < 64 || h > 1200)
        return false;
    *width = w;
    *height = h;
    return true;
}

std::unique_ptr<StreamDemuxer> MakePrivateStreamDemuxer(const BYTE* header40, DemuxOptions options) {
    return std::make_unique<PrivateStreamDemuxer>(header40, options);
}

} // namespace streamformat
