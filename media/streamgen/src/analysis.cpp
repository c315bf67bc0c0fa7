/*
 * Builds made-up analysis data for a frame index and packs it into three byte records: targets,
 * one event and rules. MakeAnalysisFrame derives the values from the index by arithmetic alone, so
 * the same index gives the same records again. EncodeAnalysis runs one BitWriter through the
 * records in turn and takes the bytes after each. AnalysisPesPayload can then join them into a
 * single payload.
 */
#include "media/streamgen/analysis.h"

#include "media/streamformat/bytes.h"

namespace streamgen {

// Writes the low count bits of value, highest first. used_ is how many bits of the last byte are
// taken; 0 means the next bit opens a new zero byte. Bits(5, 3) on an empty writer gives 0xA0 and
// leaves used_ at 3.
void BitWriter::Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (used_ == 0)
            out_.push_back(0);
        if ((value >> i) & 1)
            out_.back() |= BYTE(0x80 >> used_);
        used_ = (used_ + 1) % 8;
    }
}

// Unsigned Exp-Golomb code: as many zeros as value + 1 has bits after its leading one, then value
// + 1 itself. For 4, v is 5 and bits is 2, so 00 and 101 are written.
void BitWriter::Ue(uint32_t value) {
    const uint64_t v = uint64_t(value) + 1;
    int bits = 0;
    while ((v >> bits) > 1)
        ++bits;
    Bits(0, bits);
    Bits(uint32_t(v), bits + 1);
}

// Maps signed to unsigned for Ue: positive values go to odd codes, the rest to even ones, so 0, 1,
// -1, 2 become 0, 1, 2, 3.
void BitWriter::Se(int32_t value) {
    Ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * int64_t(value)));
}

void BitWriter::Align() {
    if (used_ != 0)
        used_ = 0;
}

std::vector<BYTE> BitWriter::Take() {
    // The move empties out_, so used_ has to go back to 0 too, or the next Bits would write into a
    // last byte that no longer exists.
    used_ = 0;
    return std::move(out_);
}

AnalysisFrame MakeAnalysisFrame(int index) {
    AnalysisFrame f;
    f.hscale = 352;
    f.vscale = 288;
    const int count = 1 + index % 3;
    for (int t = 0; t < count; ++t) {
        AnalysisTarget a;
        // The remainders and masks keep values within the field widths of EncodeAnalysis: 4 bits
        // for kind, 15 for id, 13 for each start coordinate.
        a.kind = (index + t) % 16;
        a.id = (index * 7 + t) & 0x7FFF;
        a.box[0] = 10 + t * 20 + index % 50;
        a.box[1] = 20 + t * 10;
        a.box[2] = a.box[0] + 40;
        a.box[3] = a.box[1] + 60;
        a.firstX = (index * 97 + t * 1000) % 8192;
        a.firstY = (index * 31 + t * 500) % 8192;
        for (int s = 0; s < (index + t) % 5; ++s)
            a.steps.push_back({s - 2, 3 - s});
        a.motion[0] = t - 1;
        a.motion[1] = index % 4;
        a.motion[2] = -3;
        a.motion[3] = 5;
        f.targets.push_back(a);
    }
    f.eventHigh3 = index % 8;
    f.eventRule.high2 = 2;
    f.eventRule.maskCode = 8; // mask 128: a float parameter
    f.eventRule.params = {16383};
    f.eventRule.byte0 = 0x5A;
    f.eventRule.polygon = {{0, 0}, {32767, 0}, {32767, 16000}};
    f.eventRule.value30[0] = (index * 12345) & 0x3FFFFFFF;
    f.eventRule.value30[1] = 0x2AAAAAAA;
    f.eventTargetId = (index * 7) & 0x7FFF;
    f.eventTargetByte = 3;
    f.eventBox[0] = 1000;
    f.eventBox[1] = 2000;
    f.eventBox[2] = 3000 + index;
    f.eventBox[3] = 4000;
    const int ruleCount = 1 + index % 2;
    for (int r = 0; r < ruleCount; ++r) {
        AnalysisRule rule;
        rule.high2 = r;
        rule.maskCode = r == 0 ? 1 : 40; // mask 1 (integer parameter), then an invalid code
        rule.params = r == 0 ? std::vector<int>{100 + index, 7} : std::vector<int>{55};
        rule.byte0 = 0x10 + r;
        rule.polygon = {{100, 200}, {300, 400 + r}};
        f.rules.push_back(rule);
    }
    return f;
}

namespace {

// The event form puts the polygon before byte0 and ends with the 30-bit values; the other form
// puts byte0 first and ends with trailing filler bytes.
void WriteRule(BitWriter& w, const AnalysisRule& r, bool eventForm, int trailing) {
    w.Bits(uint32_t((r.high2 << 6) | (r.maskCode & 0x3F)), 8);
    // Point count in the upper 5 bits, parameter count in the lower 3: the event's 3 points and 1
    // parameter give 0x19.
    w.Bits(uint32_t((r.polygon.size() << 3) | (r.params.size() & 7)), 8);
    for (int p : r.params)
        w.Bits(uint32_t(p), 16);
    if (eventForm) {
        for (auto [x, y] : r.polygon) {
            w.Bits(uint32_t(x), 16);
            w.Bits(uint32_t(y), 16);
        }
        w.Bits(uint32_t(r.byte0), 8);
        for (int v : r.value30) {
            // Each 30-bit value goes out as two 15-bit halves with a zero top bit: 0x2AAAAAAA
            // becomes 0x5555 and 0x2AAA.
            w.Bits(uint32_t(v >> 15) & 0x7FFF, 16);
            w.Bits(uint32_t(v) & 0x7FFF, 16);
        }
    } else {
        w.Bits(uint32_t(r.byte0), 8);
        for (auto [x, y] : r.polygon) {
            w.Bits(uint32_t(x), 16);
            w.Bits(uint32_t(y), 16);
        }
        for (int i = 0; i < trailing; ++i)
            w.Bits(0xEE, 8);
    }
}

} // namespace

AnalysisRecords EncodeAnalysis(const AnalysisFrame& f) {
    AnalysisRecords out;
    BitWriter w;
    w.Bits(uint32_t(f.targets.size()), 8);
    w.Bits(uint32_t((f.skipNow << 4) | f.skipPerTarget), 8);
    for (int i = 0; i < f.skipNow; ++i)
        w.Bits(0xCC, 8);
    w.Bits(uint32_t(f.hscale), 16);
    w.Bits(uint32_t(f.vscale), 16);
    for (const auto& t : f.targets) {
        // A target's codes vary in length and may end inside a byte, while the next target starts
        // on a whole one.
        w.Align();
        for (int i = 0; i < f.skipPerTarget; ++i)
            w.Bits(0xDD, 8);
        w.Bits(uint32_t(t.kind), 4);
        w.Bits(uint32_t(t.id), 15);
        for (int b : t.box)
            w.Ue(uint32_t(b));
        w.Bits(uint32_t(t.steps.size() + 1), 5);
        w.Bits(uint32_t(t.firstX), 13);
        w.Bits(uint32_t(t.firstY), 13);
        for (auto [dx, dy] : t.steps) {
            w.Se(dx);
            w.Se(dy);
        }
        for (int m : t.motion)
            w.Se(m);
    }
    out.targets = w.Take();

    w.Bits(uint32_t((f.eventHigh3 << 5) | f.eventSkip), 8);
    for (int i = 0; i < f.eventSkip; ++i)
        w.Bits(0xBB, 8);
    WriteRule(w, f.eventRule, true, 0);
    w.Bits(uint32_t(f.eventTargetId), 16);
    w.Bits(uint32_t(f.eventTargetByte), 8);
    for (int b : f.eventBox)
        w.Bits(uint32_t(b), 16);
    out.event = w.Take();

    w.Bits(uint32_t(f.rules.size()), 8);
    w.Bits(uint32_t(f.ruleTrailing), 8);
    for (const auto& r : f.rules)
        WriteRule(w, r, false, f.ruleTrailing);
    out.rules = w.Take();
    return out;
}

std::vector<BYTE> AnalysisPesPayload(const AnalysisRecords& records) {
    std::vector<BYTE> out;
    const std::vector<BYTE>* bodies[3] = {&records.targets, &records.event, &records.rules};
    for (int type = 1; type <= 3; ++type) {
        std::vector<BYTE> body;
        streamformat::AppendBe16(body, WORD(type));
        body.insert(body.end(), 6, 0);
        body.insert(body.end(), bodies[type - 1]->begin(), bodies[type - 1]->end());
        // The length is in 4-byte words and covers the type, the 6 zero bytes and the padding. A
        // 21-byte record makes 29 bytes, padded to 32, so the length is 8.
        while (body.size() % 4)
            body.push_back(0);
        streamformat::AppendBe16(out, 3);
        streamformat::AppendBe16(out, WORD(body.size() / 4));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

} // namespace streamgen
