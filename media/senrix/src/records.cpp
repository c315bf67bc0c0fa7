/*
 * Finds analysis records inside two kinds of framing and decodes them bit by bit into an
 * IvsResult. MakeReader picks the reader for a stream type; its Parse walks the blocks or tagged
 * records and hands each body to DecodeRecord, which sets the record's flag and fills its part. A
 * record that fails to decode does not stop the walk, while a framing error ends it and leaves
 * what was decoded before in the result. Bit reads past the end give zeros, so the decoders test
 * Overrun after reading.
 */
#include "records.h"

#include "media/streamformat/bytes.h"

#include <cstring>

namespace senrix {

namespace {

// Most significant bit first; reading past the end yields zero bits.
class BitReader {
public:
    BitReader(const BYTE* data, size_t length) : data_(data), bits_(length * 8) {}
    uint32_t Bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            // The position moves on even past the end; Overrun depends on that.
            const size_t at = pos_++;
            const uint32_t bit = at < bits_ ? (data_[at / 8] >> (7 - at % 8)) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }
    // Exp-Golomb code: the bits 00101 give two zeros, the 1 that ends them, then the two bits 01,
    // so 3 + 1 = 4. The cap of 16 also ends the loop once the data has run out and each bit reads
    // as 0.
    uint32_t Ue() {
        int zeros = 0;
        while (zeros < 16 && Bits(1) == 0)
            ++zeros;
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    // Unfolds the unsigned code to alternating signs: 1, 2, 3, 4 become 1, -1, 2, -2.
    int32_t Se() {
        const uint32_t k = Ue();
        return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    // Rounds up to the next whole byte: bit 9 moves to 16, while 8 stays.
    void Align() { pos_ = (pos_ + 7) / 8 * 8; }
    void SkipBytes(int n) { pos_ += size_t(n) * 8; }
    bool Overrun() const { return pos_ > bits_; }

private:
    const BYTE* data_;
    size_t bits_;
    size_t pos_ = 0;
};

// A scale of 0 counts as 1, so the raw value comes through instead of a division by zero.
float Div(double v, uint32_t scale) {
    return float(v / double(scale == 0 ? 1 : scale));
}
float Unit15(uint32_t v) {
    return float(double(v & 0x7FFF) / 32767.0);
}

// Turns a bit number counted from 1 into a mask: 1 gives 1, 8 gives 128, and 0 or 40 gives no bit.
DWORD MaskOf(uint32_t n) {
    return n >= 1 && n <= 32 ? DWORD(1u << (n - 1)) : 0;
}

// Parameters: the first 15-bit value becomes the rule parameter by the rule's kind.
void ReadParams(BitReader& r, int count, DWORD mask, IvsParam* param) {
    for (int i = 0; i < count; ++i) {
        // Later parameters are read too, though not stored, to keep the position right for the
        // fields that follow.
        const uint32_t v = r.Bits(16) & 0x7FFF;
        if (i != 0)
            continue;
        if (mask == 1 || mask == 8 || mask == 16 || mask == 32 || mask == 64)
            param->integer = v;
        else if (mask == 128 || mask == 256)
            param->real = float(double(v) / 32767.0);
    }
    if (count == 0)
        param->integer = 0;
}

// The caller must keep count at 10 or less, the size of the polygon arrays; ReadRuleHead sees to
// that.
void ReadPolygon(BitReader& r, int count, DWORD* pointCount, IvsPoint* points) {
    *pointCount = DWORD(count);
    for (int i = 0; i < count; ++i) {
        points[i].x = Unit15(r.Bits(16));
        points[i].y = Unit15(r.Bits(16));
    }
}

void DecodeTargets(BitReader& r, IvsTargetList* list) {
    uint32_t count = r.Bits(8);
    if (count > 30)
        count = 0;
    // One byte holds two skip lengths: 0x23 skips 2 bytes once here and 3 bytes ahead of each
    // target.
    const uint32_t skips = r.Bits(8);
    r.SkipBytes(int((skips >> 4) & 7));
    const int perTarget = int(skips & 0xF);
    const uint32_t hs = r.Bits(16) & 0x7FFF, vs = r.Bits(16) & 0x7FFF;
    list->count = BYTE(count);
    for (uint32_t t = 0; t < count; ++t) {
        IvsTarget& x = list->targets[t];
        // The codes in a target vary in length, so the next one starts at the following byte
        // boundary.
        r.Align();
        r.SkipBytes(perTarget);
        x.kind = BYTE(r.Bits(4));
        x.id = r.Bits(15);
        x.box[0] = Div(r.Ue(), hs);
        x.box[1] = Div(r.Ue(), vs);
        x.box[2] = Div(r.Ue(), hs);
        x.box[3] = Div(r.Ue(), vs);
        uint32_t points = r.Bits(5);
        if (points > 10)
            points = 1;
        x.pointCount = points;
        if (points > 0) {
            x.trace[0].x = float(double(r.Bits(13)) / 8191.0);
            x.trace[0].y = float(double(r.Bits(13)) / 8191.0);
            // The steps are summed twice: each one changes the stride, and the stride moves the
            // point. With a scale of 100, steps of 2 and 3 move x by 0.02 and then by 0.05, which
            // is 0.07 in all.
            int64_t sx = 0, sy = 0;
            for (uint32_t p = 1; p < points; ++p) {
                sx += r.Se();
                sy += r.Se();
                const float nx = x.trace[p - 1].x + Div(double(sx), hs);
                const float ny = x.trace[p - 1].y + Div(double(sy), vs);
                // Clamped at 0 before it is stored, so the next point builds on the clamped value.
                x.trace[p].x = nx < 0 ? 0 : nx;
                x.trace[p].y = ny < 0 ? 0 : ny;
            }
        }
        x.motion[0] = Div(r.Se(), hs);
        x.motion[1] = Div(r.Se(), vs);
        x.motion[2] = Div(r.Se(), hs);
        x.motion[3] = Div(r.Se(), vs);
        // A target that runs past the record was not in it (a damaged count): the list ends before it.
        if (r.Overrun()) {
            // Entry t may be partly written, but the count now excludes it. DecodeRecord still
            // sees the overrun and reports SENRIX_E_DECODE.
            list->count = BYTE(t);
            return;
        }
    }
}

// The two bytes and the parameters that begin a rule of either form; returns its point count.
int ReadRuleHead(BitReader& r, BYTE* high2, DWORD* mask, IvsParam* param) {
    // The bytes 0x48 0x21 give high2 1, code 8 (mask 128), 4 points and 1 parameter.
    const uint32_t a = r.Bits(8), b = r.Bits(8);
    *high2 = BYTE(a >> 6);
    *mask = MaskOf(a & 0x3F);
    const uint32_t points = b >> 3;
    ReadParams(r, int(b & 7), *mask, param);
    return points > 10 ? 0 : int(points);
}

void DecodeEvent(BitReader& r, IvsEvent* e) {
    const uint32_t head = r.Bits(8);
    e->high3 = BYTE(head >> 5);
    r.SkipBytes(int(head & 0xF));
    IvsEventRule& rule = e->rule;
    const int points = ReadRuleHead(r, &rule.high2, &rule.mask, &rule.param);
    // In an event the polygon comes before byte0; in a rule list the order is reversed.
    ReadPolygon(r, points, &rule.pointCount, rule.polygon);
    rule.byte0 = BYTE(r.Bits(8));
    for (DWORD& v : rule.value30) {
        // For example, halves of 1 and 2 give 32768 + 2 = 32770.
        const uint32_t hi = r.Bits(16) & 0x7FFF, lo = r.Bits(16) & 0x7FFF;
        v = (hi << 15) | lo;
    }
    e->targetId = r.Bits(16) & 0x7FFF;
    e->targetByte = BYTE(r.Bits(8));
    for (float& v : e->targetBox)
        v = Unit15(r.Bits(16));
}

void DecodeRules(BitReader& r, IvsRuleList* list) {
    uint32_t count = r.Bits(8);
    if (count > 8)
        count = 0;
    // Extra bytes that follow every rule in the list.
    const int trailing = int(r.Bits(8) & 0x7F);
    list->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        IvsRule& rule = list->rules[i];
        const int points = ReadRuleHead(r, &rule.high2, &rule.mask, &rule.param);
        rule.byte0 = BYTE(r.Bits(8));
        ReadPolygon(r, points, &rule.pointCount, rule.polygon);
        r.SkipBytes(trailing);
        if (r.Overrun()) {
            list->count = i;
            return;
        }
    }
}

// Private system stream: the first group of the gathered bytes, block by block.
class PrivateStreamReader final : public Reader {
public:
    LONG Parse(const BYTE* data, size_t length, IvsResult* result) override {
        using namespace streamformat;
        // The fixed group head takes 48 bytes, and the blocks start right after it.
        if (length < 48 || Le32(data) != 1)
            return SENRIX_E_GROUP;
        const DWORD kind = Le32(data + 12), blocks = Le32(data + 16), frameKind = Le32(data + 24);
        if ((kind != 0x1000 && kind != 0x1001) || blocks < 0x1001 || blocks > 0x1006 || frameKind < 0x1001 ||
            frameKind > 0x3001)
            return SENRIX_E_GROUP;
        size_t at = 48;
        LONG rc = SENRIX_OK;
        // The block field counts from 0x1000, so 0x1003 means three blocks.
        for (DWORD i = 0; i < blocks - 0x1000; ++i) {
            if (length - at < 20)
                return SENRIX_E_GROUP;
            const WORD type = Le16(data + at);
            const DWORD size = Le32(data + at + 16);
            if (type <= 0x1000 || type > 0x3003)
                return SENRIX_E_GROUP;
            if (type < 0x3001)
                return SENRIX_E_SUPPORT;
            // Together with the check for the 20-byte block head, this keeps at within length, so
            // length - at cannot wrap.
            if (size > length - at - 20)
                return SENRIX_E_LENGTH;
            // The low part of the type is the record number: 0x3002 is RECORD_EVENT.
            if (LONG r = DecodeRecord(type - 0x3000, data + at + 20, size, result); r != SENRIX_OK)
                rc = r;
            at += 20 + size;
        }
        return rc;
    }
};

// Program stream: private PES packets whose payloads carry tagged records.
class ProgramStreamReader final : public Reader {
public:
    LONG Parse(const BYTE* data, size_t length, IvsResult* result) override {
        using namespace streamformat;
        if (length < 6)
            return SENRIX_E_LENGTH;
        // Without a start code the bytes are taken as bare records.
        if (data[0] != 0 || data[1] != 0 || data[2] != 1)
            return WalkRecords(data, length, result);
        payload_.clear();
        size_t at = 0;
        while (length - at >= 9 && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            const BYTE id = data[at + 3];
            // Any other packet ends the gathering, so a leading video packet gives an empty
            // payload and no records.
            if (id != 0xBD && id != 0xBF)
                break;
            // The length field does not count the first 6 bytes of the packet.
            const size_t total = size_t(Be16(data + at + 4)) + 6;
            if (total > length - at)
                break;
            const size_t start = 9 + size_t(data[at + 8]);
            // start is compared first, so total - start cannot wrap. It also proves that total is
            // at least 9 and the loop moves on.
            if (start > total || payload_.size() + (total - start) > kPayloadLimit)
                break;
            payload_.insert(payload_.end(), data + at + start, data + at + total);
            at += total;
        }
        // Payloads are joined before the walk, so a record may cross from one packet into the
        // next.
        const LONG rc = WalkRecords(payload_.data(), payload_.size(), result);
        payload_.clear();
        return rc;
    }

private:
    static constexpr size_t kPayloadLimit = 4096;

    // Records: 16-bit tag, 16-bit length in 4-byte words, body. Every step advances, and a record
    // that runs past the data ends the walk.
    static LONG WalkRecords(const BYTE* p, size_t length, IvsResult* result) {
        using namespace streamformat;
        size_t at = 0;
        LONG rc = SENRIX_OK;
        while (length - at >= 4) {
            const WORD tag = Be16(p + at);
            const size_t body = size_t(Be16(p + at + 2)) * 4;
            if (tag > 3)
                return SENRIX_E_SUPPORT;
            if (body > length - at - 4)
                break;
            // Only tag 3 is decoded. Its body opens with 8 bytes, the first two holding the record
            // type, so a length of 5 words leaves 20 - 8 = 12 bytes of record.
            if (tag == 3) {
                if (body < 8)
                    return SENRIX_E_LENGTH;
                const WORD type = Be16(p + at + 4);
                if (type < RECORD_TARGETS || type > RECORD_RULES)
                    return SENRIX_E_SUPPORT;
                if (LONG r = DecodeRecord(type, p + at + 12, body - 8, result); r != SENRIX_OK)
                    rc = r;
            }
            at += 4 + body;
        }
        return rc;
    }

    std::vector<BYTE> payload_;
};

} // namespace

// Clears no flags: the caller resets them before each frame.
LONG DecodeRecord(int type, const BYTE* data, size_t length, IvsResult* result) {
    BitReader r(data, length);
    switch (type) {
    case RECORD_TARGETS:
        result->hasTargets = 1;
        DecodeTargets(r, &result->targets);
        break;
    case RECORD_EVENT:
        result->hasEvent = 1;
        // A body too short for the event's head is left undecoded.
        if (length < 4)
            return SENRIX_OK;
        DecodeEvent(r, &result->event);
        break;
    case RECORD_RULES:
        result->hasRules = 1;
        DecodeRules(r, &result->rules);
        break;
    default:
        return SENRIX_E_SUPPORT;
    }
    return r.Overrun() ? SENRIX_E_DECODE : SENRIX_OK;
}

std::unique_ptr<Reader> MakeReader(DWORD streamType) {
    if (streamType == 1)
        return std::make_unique<PrivateStreamReader>();
    if (streamType == 2)
        return std::make_unique<ProgramStreamReader>();
    return nullptr;
}

} // namespace senrix
