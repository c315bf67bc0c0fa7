/*
 * Feeds generated, handmade and damaged packs through the public calls and compares the results
 * with what the generator put in. Every check has to allow for the one-pack delay: a pack's
 * records appear only when a pack with a different time stamp follows, so the tests remember the
 * previous key or send a small closing pack. The Senrix wrapper owns a handle for one test scope,
 * and ExpectFrame compares a whole result with its source frame.
 */
#include "media/senrix/Senrix.h"
#include "media/streamformat/bytes.h"
#include "media/streamformat/demux.h"
#include "media/streamgen/analysis.h"
#include "media/streamformat/mux.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

using namespace streamgen;

namespace {

// Creates the handle on construction and releases it at scope end, so a test that stops at a
// failed ASSERT does not leak it.
struct Senrix {
    SENRIX_HANDLE h = nullptr;
    explicit Senrix(DWORD type) { EXPECT_EQ(SENRIX_Create(type, &h), SENRIX_OK); }
    ~Senrix() { SENRIX_Release(h); }
    LONG Input(const BYTE* data, size_t length, DWORD stamp, IvsResult* result) {
        IvsDataPack pack{};
        pack.data = data;
        pack.length = DWORD(length);
        pack.key.timeStamp = stamp;
        pack.key.interval = 40;
        // The stamp is copied into the user bytes as well, so a test can see that they come back
        // unchanged.
        std::memcpy(pack.key.user, &stamp, sizeof stamp);
        return SENRIX_InputIVSDataPack(h, &pack, result);
    }
};

float Scaled(double v, int scale) {
    return float(v / double(scale));
}

// Recomputes the expected values from the generator's raw integers, with the same scaling as the
// decoder. A failed ASSERT leaves only this function; the calling test goes on.
void ExpectFrame(const IvsResult& r, const AnalysisFrame& f) {
    ASSERT_EQ(r.hasTargets, 1u);
    ASSERT_EQ(r.hasEvent, 1u);
    ASSERT_EQ(r.hasRules, 1u);
    ASSERT_EQ(r.targets.count, f.targets.size());
    for (size_t i = 0; i < f.targets.size(); ++i) {
        const auto& t = f.targets[i];
        const IvsTarget& x = r.targets.targets[i];
        EXPECT_EQ(x.kind, t.kind);
        EXPECT_EQ(x.id, DWORD(t.id));
        // Even indexes are horizontal and odd ones vertical, each with its own scale.
        for (int b = 0; b < 4; ++b)
            EXPECT_FLOAT_EQ(x.box[b], Scaled(t.box[b], b % 2 ? f.vscale : f.hscale));
        // The first point is stored apart from the steps, hence one more point than steps.
        ASSERT_EQ(x.pointCount, t.steps.size() + 1);
        float px = float(t.firstX / 8191.0), py = float(t.firstY / 8191.0);
        EXPECT_FLOAT_EQ(x.trace[0].x, px);
        long sx = 0, sy = 0;
        for (size_t p = 0; p < t.steps.size(); ++p) {
            // Keeps a running stride like the decoder: with steps 2 and 3 the second move is 5.
            sx += t.steps[p].first;
            sy += t.steps[p].second;
            // Must clamp at every step, since clamping only the final point would give another
            // path once a value drops below 0.
            px = std::max(0.0f, px + Scaled(double(sx), f.hscale));
            py = std::max(0.0f, py + Scaled(double(sy), f.vscale));
            EXPECT_FLOAT_EQ(x.trace[p + 1].x, px);
            EXPECT_FLOAT_EQ(x.trace[p + 1].y, py);
        }
        for (int m = 0; m < 4; ++m)
            EXPECT_FLOAT_EQ(x.motion[m], Scaled(t.motion[m], m % 2 ? f.vscale : f.hscale));
    }
    EXPECT_EQ(r.event.high3, f.eventHigh3);
    EXPECT_EQ(r.event.rule.mask, 1u << (f.eventRule.maskCode - 1));
    // The decoder fills real only for masks 128 and 256, so this holds only while the generator's
    // event uses code 8 or 9.
    EXPECT_FLOAT_EQ(r.event.rule.param.real, float(f.eventRule.params[0] / 32767.0));
    EXPECT_EQ(r.event.rule.byte0, f.eventRule.byte0);
    EXPECT_EQ(r.event.rule.value30[0], DWORD(f.eventRule.value30[0]));
    EXPECT_EQ(r.event.rule.value30[1], DWORD(f.eventRule.value30[1]));
    ASSERT_EQ(r.event.rule.pointCount, f.eventRule.polygon.size());
    // Expects the second polygon point at full scale, a raw 32767.
    EXPECT_FLOAT_EQ(r.event.rule.polygon[1].x, 1.0f);
    EXPECT_EQ(r.event.targetId, DWORD(f.eventTargetId));
    EXPECT_EQ(r.event.targetByte, f.eventTargetByte);
    EXPECT_FLOAT_EQ(r.event.targetBox[2], float(f.eventBox[2] / 32767.0));
    ASSERT_EQ(r.rules.count, f.rules.size());
    // Mask 1 comes from code 1 and makes the parameter an integer, which the next check reads.
    EXPECT_EQ(r.rules.rules[0].mask, 1u);
    EXPECT_EQ(r.rules.rules[0].param.integer, DWORD(f.rules[0].params[0]));
    EXPECT_EQ(r.rules.rules[0].byte0, f.rules[0].byte0);
    EXPECT_FLOAT_EQ(r.rules.rules[0].polygon[1].y, float(f.rules[0].polygon[1].second / 32767.0));
    if (f.rules.size() > 1) {
        EXPECT_EQ(r.rules.rules[1].mask, 0u); // code 40: no mask
        EXPECT_EQ(r.rules.rules[1].high2, 1);
    }
}

} // namespace

// Generated streams of both framings: the private packets of every frame, fed with the frame's key,
// give back the records the generator embedded.
TEST(Senrix, DecodesGeneratorRecordsInBothFramings) {
    // The framing number doubles as the stream type passed to SENRIX_Create.
    for (int framing : {1, 2}) {
        SCOPED_TRACE(framing);
        GenOptions o;
        o.clip.frames = 12;
        o.clip.gop = 6;
        o.clip.bFrames = 1;
        o.stream.framing = framing;
        o.stream.analysis = true;
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
        const auto frames = streamformat::WalkAll(framing, data.data(), data.data(), data.size(), true);
        Senrix s{DWORD(framing)};
        auto result = std::make_unique<IvsResult>();
        int decoded = 0;
        // The key of the pack sent last, which is the one the next SENRIX_OK result belongs to.
        DWORD gatheredKey = 0;
        size_t entry = 0;
        for (const auto& f : frames) {
            // Finds the manifest entry with the same offset. The index only moves forward, so both
            // lists must run in the same order.
            while (entry < m.entries.size() && m.entries[entry].offset != f.offset)
                ++entry;
            ASSERT_LT(entry, m.entries.size());
            if (f.kind != streamformat::PACKET_PRIVATE)
                continue;
            const DWORD key = DWORD(m.entries[entry].senrixKey);
            const BYTE* p = f.data;
            size_t n = f.size;
            if (framing == 2) { // the records travel in the PES after the pack header
                // The pack header is 14 bytes plus the stuffing counted in the low three bits of
                // byte 13: a count of 2 puts the packet at 16.
                const size_t pack = 14 + (p[13] & 7);
                p += pack;
                n -= pack;
            }
            const LONG rc = s.Input(p, n, key, result.get());
            if (rc == SENRIX_OK) {
                EXPECT_EQ(result->key.timeStamp, gatheredKey);
                EXPECT_EQ(std::memcmp(result->key.user, &gatheredKey, 4), 0);
                // Frames are 40 ms apart, so a key of startMs + 120 stands for frame 3.
                ExpectFrame(*result, MakeAnalysisFrame(int((gatheredKey - o.stream.startMs) / 40)));
                ++decoded;
            } else {
                EXPECT_EQ(rc, SENRIX_GATHERED);
            }
            gatheredKey = key;
        }
        // No further frame follows to push out the last one, so eight zero bytes under another
        // stamp do it.
        const BYTE end[8] = {};
        ASSERT_EQ(s.Input(end, sizeof end, 0xFFFFFFFF, result.get()), SENRIX_OK);
        ExpectFrame(*result, MakeAnalysisFrame(int((gatheredKey - o.stream.startMs) / 40)));
        // The loop sees one result fewer than there are frames; the closing pack brings the
        // twelfth.
        EXPECT_EQ(decoded + 1, 12);
    }
}

TEST(Senrix, GatheringAndEdgeCases) {
    auto result = std::make_unique<IvsResult>();
    // A known fill pattern shows later which fields the calls left alone.
    std::memset(result.get(), 0x5C, sizeof *result);
    Senrix s(2);
    // A records-only pack (no PES) with a target list of 31 targets, a rule list with codes 0 and 40.
    streamgen::BitWriter w;
    // One above the limit of 30, which makes the decoder take the list as empty.
    w.Bits(31, 8);
    w.Bits(0, 8);
    w.Bits(100, 16);
    w.Bits(100, 16);
    const auto targets = w.Take();
    w.Bits(2, 8);
    w.Bits(0, 8);
    // Neither code is within 1 to 32, so both give mask 0.
    for (int code : {0, 40}) {
        w.Bits(uint32_t(code), 8);
        w.Bits(1, 8); // no points, one parameter
        w.Bits(77, 16);
        w.Bits(9, 8);
    }
    const auto rules = w.Take();
    streamgen::AnalysisRecords records;
    records.targets = targets;
    records.rules = rules;
    std::vector<BYTE> payload;
    // Tags 0-2 are passed over by their length, an unknown record is not needed to stop the walk.
    payload.insert(payload.end(), {0, 1, 0, 1, 9, 9, 9, 9});
    const auto body = streamgen::AnalysisPesPayload(records);
    payload.insert(payload.end(), body.begin(), body.end());

    EXPECT_EQ(s.Input(payload.data(), payload.size(), 40, result.get()), SENRIX_GATHERED);
    EXPECT_EQ(result->hasTargets, 0x5C5C5C5Cu);                               // untouched
    EXPECT_EQ(s.Input(payload.data(), 0, 40, result.get()), SENRIX_GATHERED); // same key: gathered
    // The new stamp closes the gathering for 40, and the result carries that key rather than 80.
    ASSERT_EQ(s.Input(payload.data(), payload.size(), 80, result.get()), SENRIX_OK);
    EXPECT_EQ(result->key.timeStamp, 40u);
    EXPECT_EQ(result->hasTargets, 1u);
    EXPECT_EQ(result->targets.count, 0); // 31 targets means none
    EXPECT_EQ(result->hasEvent, 1u);     // an empty event body is left undecoded
    EXPECT_EQ(result->hasRules, 1u);
    ASSERT_EQ(result->rules.count, 2u);
    EXPECT_EQ(result->rules.rules[0].mask, 0u);
    EXPECT_EQ(result->rules.rules[1].mask, 0u);
    EXPECT_EQ(result->rules.rules[0].param.integer, 0x5C5C5C5Cu); // no kind: no parameter stored
    EXPECT_EQ(result->rules.rules[1].byte0, 9);

    // A video PES yields no records; a record that runs past the data ends the walk.
    std::vector<BYTE> video;
    const BYTE es[16] = {};
    streamformat::AppendPesUnit(video, 0xE0, 90000, true, es, sizeof es);
    // Tag 3 claims 0xFFFF words, or 262140 bytes, with only 8 left after the head.
    std::vector<BYTE> overlong = {0, 3, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 0};
    // Three records with empty bodies, tagged 0, 2 and 1, which the walk steps over.
    std::vector<BYTE> tagsOnly = {0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0};
    for (const auto* pack : {&video, &overlong, &tagsOnly}) {
        Senrix one(2);
        // Starting from 7 shows that the flags are reset even when no record is found.
        result->hasTargets = result->hasEvent = result->hasRules = 7;
        ASSERT_EQ(one.Input(pack->data(), pack->size(), 1, result.get()), SENRIX_GATHERED);
        ASSERT_EQ(one.Input(pack->data(), 0, 2, result.get()), SENRIX_OK);
        EXPECT_EQ(result->hasTargets + result->hasEvent + result->hasRules, 0u);
    }

    // More than 10,240 bytes for one key drop the earlier bytes of that key.
    Senrix big(2);
    std::vector<BYTE> filler(6000, 0); // records of tag 0: nothing decoded
    // The length is (6000 - 4) / 4 = 1499 words, or 0x05DB, stored high byte first, so one record
    // of tag 0 spans the whole filler.
    filler[2] = WORD((6000 - 4) / 4) >> 8;
    filler[3] = BYTE((6000 - 4) / 4);
    EXPECT_EQ(big.Input(filler.data(), filler.size(), 1, result.get()), SENRIX_GATHERED);
    EXPECT_EQ(big.Input(payload.data(), payload.size(), 1, result.get()), SENRIX_GATHERED);
    EXPECT_EQ(big.Input(filler.data(), filler.size(), 1, result.get()), SENRIX_GATHERED); // drops both
    // Stamp 2 brings out what is left for stamp 1. The rules sent between the two fillers must be
    // gone.
    ASSERT_EQ(big.Input(filler.data(), 8, 2, result.get()), SENRIX_OK);
    EXPECT_EQ(result->hasRules, 0u);
}

TEST(Senrix, HandlesAndTypes) {
    // Has to start as null, because SENRIX_Create releases any other value it finds there.
    SENRIX_HANDLE h = nullptr;
    EXPECT_EQ(SENRIX_Create(3, &h), SENRIX_E_SUPPORT);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(SENRIX_Create(1, &h), SENRIX_OK);
    SENRIX_HANDLE first = h;
    ASSERT_EQ(SENRIX_Create(2, &h), SENRIX_OK); // releases the first
    EXPECT_NE(h, nullptr);
    (void)first;
    IvsResult* none = nullptr;
    // The handle is checked before the other arguments, so a good handle with a null pack gives an
    // input error, and a null handle gives the handle error.
    EXPECT_EQ(SENRIX_InputIVSDataPack(h, nullptr, none), SENRIX_E_INPUT);
    EXPECT_EQ(SENRIX_InputIVSDataPack(nullptr, nullptr, none), SENRIX_E_HANDLE);
    EXPECT_EQ(SENRIX_Release(h), SENRIX_OK);
    EXPECT_EQ(SENRIX_Release(nullptr), SENRIX_E_HANDLE);
}

// The private-stream reader needs a group ahead of the blocks.
TEST(Senrix, PrivateStreamNeedsAGroup) {
    auto result = std::make_unique<IvsResult>();
    Senrix s(1);
    const auto records = streamgen::EncodeAnalysis(streamgen::MakeAnalysisFrame(3));
    std::vector<BYTE> group;
    streamformat::GroupFields g;
    g.video = false;
    g.frameKind = 0x2001;
    // The 0x1001 block stands between the rules and the targets; the parser stops there with
    // SENRIX_E_SUPPORT and never reaches the targets.
    streamformat::AppendGroup(group, g,
                              {{0x3003, records.rules.data(), DWORD(records.rules.size())},
                               {0x1001, records.rules.data(), 4},
                               {0x3001, records.targets.data(), DWORD(records.targets.size())}});
    ASSERT_EQ(s.Input(group.data(), group.size(), 1, result.get()), SENRIX_GATHERED);
    // Leaves out the 48-byte group head. This result still belongs to the first pack; the headless
    // one is parsed by the next call.
    ASSERT_EQ(s.Input(group.data() + 48, group.size() - 48, 2, result.get()), SENRIX_OK);
    EXPECT_EQ(result->hasRules, 1u); // decoded before the audio block ended the parse
    EXPECT_EQ(result->hasTargets, 0u);
    ASSERT_EQ(s.Input(group.data(), 4, 3, result.get()), SENRIX_OK);
    EXPECT_EQ(result->hasRules + result->hasTargets + result->hasEvent, 0u); // no group: nothing
}

// The targets, events and rules a result carries.
size_t Records(const IvsResult& r) {
    // A list's count is used only when its flag is set, since the result is reused and an old
    // count may remain. An event adds one.
    return (r.hasTargets ? r.targets.count : 0u) + r.hasEvent + (r.hasRules ? r.rules.count : 0u);
}

// Damaged packs never make the reader read outside them or stall, and never yield more records
// than the clean pack.
TEST(Senrix, SurvivesDamagedPacks) {
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    auto result = std::make_unique<IvsResult>();
    const AnalysisFrame frame = streamgen::MakeAnalysisFrame(5);
    const auto records = streamgen::EncodeAnalysis(frame);
    const auto payload = streamgen::AnalysisPesPayload(records);
    std::vector<BYTE> pes;
    streamformat::AppendPesUnit(pes, 0xBF, 90000, true, payload.data(), payload.size(), 100);
    std::vector<BYTE> group;
    streamformat::GroupFields g;
    g.video = false;
    g.frameKind = 0x2001;
    streamformat::AppendGroup(group, g,
                              {{0x3001, records.targets.data(), DWORD(records.targets.size())},
                               {0x3002, records.event.data(), DWORD(records.event.size())},
                               {0x3003, records.rules.data(), DWORD(records.rules.size())}});
    for (DWORD type : {1u, 2u}) {
        SCOPED_TRACE(type);
        Senrix s(type);
        const std::vector<BYTE>& clean = type == 1 ? group : pes;
        // A pack's records come out when the next pack, of another time stamp, goes in.
        ASSERT_EQ(s.Input(clean.data(), clean.size(), 0, result.get()), SENRIX_GATHERED);
        ASSERT_EQ(s.Input(clean.data(), clean.size(), 1, result.get()), SENRIX_OK);
        const size_t cleanRecords = Records(*result);
        // The 1 stands for the single event.
        ASSERT_EQ(cleanRecords, frame.targets.size() + 1 + frame.rules.size());
        // Each round number is also the time stamp, starting at 2 because 0 and 1 are taken. A
        // result therefore belongs to the round before, as the failure message says.
        for (DWORD round = 2; round < 3000; ++round) {
            std::vector<BYTE> data = clean;
            // The limit is drawn again at each turn, so between one and eight bytes are
            // overwritten.
            for (int i = 0; i < 1 + int(rng() % 8); ++i)
                data[rng() % data.size()] = BYTE(rng());
            // Cuts the pack to a random length, from nothing up to its full size.
            data.resize(rng() % (data.size() + 1));
            std::vector<BYTE> exact(data); // exact size, so that ASan sees any overread
            // SENRIX_OK is not certain: after an empty pack nothing is held, and the next call
            // returns SENRIX_GATHERED.
            if (s.Input(exact.data(), exact.size(), round, result.get()) == SENRIX_OK)
                EXPECT_LE(Records(*result), cleanRecords) << "round " << round - 1;
        }
    }
}
