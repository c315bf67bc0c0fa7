#include "sdk/parsevo/parsevo.h"

#include "media/streamformat/mux.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace streamformat;
using namespace streamgen;

namespace {

constexpr DWORD kEngineBuffer = 0x180000;
constexpr DWORD kRemainBuffer = 0x100000;

struct Output {
    int type; // packet type, or 11 with fromRemain for drained bytes
    bool fromRemain;
    std::vector<BYTE> bytes;
};

// Feeds `data` (header first, as the engine does) in the given chunk sizes through the engine's loop:
// input; on refusal drain the held bytes and input again; then take every ready packet.
std::vector<Output> RunEngineLoop(VYKANA_HANDLE a, const std::vector<BYTE>& data,
                                  const std::vector<size_t>& cuts) {
    std::vector<Output> out;
    std::vector<BYTE> remain(kRemainBuffer);
    auto feed = [&](const BYTE* p, size_t n) {
        if (!VYKANA_InputData(a, p, DWORD(n))) {
            DWORD len = kRemainBuffer;
            EXPECT_EQ(VYKANA_GetRemainData(a, remain.data(), &len), 0);
            if (len > 0)
                out.push_back({VYKANA_PACKET_PRIVATE, true, {remain.begin(), remain.begin() + len}});
            EXPECT_TRUE(VYKANA_InputData(a, p, DWORD(n))) << "input refused again after draining";
        }
        VYKANA_PACKET_INFO pkt;
        while (VYKANA_GetOnePacketEx(a, &pkt) == 0)
            out.push_back(
                {pkt.nPacketType, false, {pkt.pPacketBuffer, pkt.pPacketBuffer + pkt.dwPacketSize}});
    };
    feed(data.data(), kStreamHeaderSize);
    size_t at = kStreamHeaderSize, i = 0;
    while (at < data.size()) {
        const size_t n = std::min(cuts[i++ % cuts.size()], data.size() - at);
        feed(data.data() + at, n);
        at += n;
    }
    return out;
}

std::vector<BYTE> Slice(const std::vector<BYTE>& data, uint64_t offset, uint64_t size) {
    return {data.begin() + long(offset), data.begin() + long(offset + size)};
}

GenOptions StreamOf(int framing, bool audio, bool analysis, int bFrames) {
    GenOptions o;
    o.clip.frames = 30;
    o.clip.gop = 10;
    o.clip.bFrames = bFrames;
    o.clip.audio = audio;
    o.stream.framing = framing;
    o.stream.analysis = analysis;
    o.loops = 2;
    return o;
}

} // namespace

// Every packet a conforming reader delivers comes out with its type and exact bytes, in order, however
// the data is cut; the header given as first input yields no packet.
TEST(Parsevo, PacketsMatchTheManifestAtAnyCut) {
    struct Case {
        const char* name;
        GenOptions options;
    };
    const Case streams[] = {
        {"private, B frames, audio, analysis", StreamOf(1, true, true, 2)},
        {"private, plain", StreamOf(1, false, false, 0)},
        {"program, B frames, audio, analysis", StreamOf(2, true, true, 2)},
    };
    std::mt19937 rng(7);
    std::vector<size_t> randomCuts(500);
    for (auto& c : randomCuts)
        c = 1 + rng() % 3000;
    const std::vector<std::vector<size_t>> cutTables = {{1}, {7, 1, 13}, {8192}, {4096, 20, 1}, randomCuts};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(s.options, &data, &m, &error)) << error;
        std::vector<const ManifestEntry*> expected;
        for (const auto& e : m.entries)
            if (e.delivered)
                expected.push_back(&e);
        ASSERT_GE(expected.size(), 59u);
        for (size_t t = 0; t < cutTables.size(); ++t) {
            SCOPED_TRACE(t);
            VYKANA_HANDLE a = VYKANA_CreateStreamEx(kEngineBuffer, data.data());
            ASSERT_NE(a, nullptr);
            const auto out = RunEngineLoop(a, data, cutTables[t]);
            VYKANA_Destroy(a);
            ASSERT_EQ(out.size(), expected.size());
            for (size_t i = 0; i < out.size(); ++i) {
                SCOPED_TRACE(i);
                ASSERT_FALSE(out[i].fromRemain);
                EXPECT_EQ(out[i].type, expected[i]->kind);
                ASSERT_EQ(out[i].bytes, Slice(data, expected[i]->offset, expected[i]->size));
            }
        }
    }
}

// A unit larger than the analyser's buffer makes the input refuse; the drained bytes are the held
// part of that unit as it stands in the stream, the next input is taken, and packets resume at the
// next key frame with nothing spliced.
TEST(Parsevo, RefusedInputIsDrainedAndRecoversAtTheNextKeyFrame) {
    constexpr DWORD kCapacity = 16384;
    std::vector<BYTE> data(kStreamHeaderSize);
    const auto header = MakeCurrentHeader(SYSTEM_PRIVATE, 1, 0, 0, 0, 0, 0);
    std::memcpy(data.data(), &header, kStreamHeaderSize);
    // Key groups of these payload sizes, each followed by three P groups of 600 bytes.
    const size_t keySizes[] = {3000, 40000, 5000};
    struct Unit {
        size_t offset, size;
        int type;
        size_t keyIndex;
    };
    std::vector<Unit> units;
    DWORD number = 1000;
    for (size_t k = 0; k < std::size(keySizes); ++k) {
        for (int f = 0; f < 4; ++f) {
            std::vector<BYTE> payload(f == 0 ? keySizes[k] : 600, BYTE(0x80 + number % 64));
            GroupFields g;
            g.firstNumber = number++;
            g.stamp64 = number * 64 / 25;
            g.sizeWord = SizeWord(352, 288);
            g.frameKind = f == 0 ? 0x1001 : 0x1003;
            g.wallClock = {2024, 5, 17, 9, 30, 0, 0};
            const size_t at = data.size();
            AppendGroup(data, g, {{WORD(f == 0 ? 0x1003 : 0x1004), payload.data(), DWORD(payload.size())}});
            units.push_back(
                {at, data.size() - at, f == 0 ? VYKANA_PACKET_I_FRAME : VYKANA_PACKET_P_FRAME, k});
        }
    }
    for (const std::vector<size_t>& cuts : {std::vector<size_t>{1000}, {8192}, {333, 4096}}) {
        SCOPED_TRACE(cuts[0]);
        VYKANA_HANDLE a = VYKANA_CreateStreamEx(kCapacity, data.data());
        ASSERT_NE(a, nullptr);
        const auto out = RunEngineLoop(a, data, cuts);
        VYKANA_Destroy(a);
        // Packets: the first key group and its P frames, then the third's; one drain in between.
        std::vector<const Unit*> expected;
        for (const auto& u : units)
            if (u.keyIndex != 1)
                expected.push_back(&u);
        size_t drains = 0, next = 0;
        for (const auto& o : out) {
            if (o.fromRemain) {
                ++drains;
                // A prefix of the oversized key group.
                const Unit& big = units[4];
                ASSERT_LE(o.bytes.size(), big.size);
                EXPECT_EQ(o.bytes, Slice(data, big.offset, o.bytes.size()));
                EXPECT_EQ(next, 4u) << "drained after the first key group's packets";
                continue;
            }
            ASSERT_LT(next, expected.size());
            EXPECT_EQ(o.type, expected[next]->type);
            EXPECT_EQ(o.bytes, Slice(data, expected[next]->offset, expected[next]->size));
            ++next;
        }
        EXPECT_EQ(next, expected.size());
        EXPECT_GE(drains, 1u);
    }
}

// The header arriving again as data after a reconnect drops the old connection's partial unit; a
// different header switches the framing.
TEST(Parsevo, HeaderAgainStartsAFreshStream) {
    std::vector<BYTE> priv, prog;
    Manifest mPriv, mProg;
    std::string error;
    ASSERT_TRUE(GenerateStream(StreamOf(1, false, false, 0), &priv, &mPriv, &error)) << error;
    ASSERT_TRUE(GenerateStream(StreamOf(2, false, false, 0), &prog, &mProg, &error)) << error;
    for (const bool switchFraming : {false, true}) {
        SCOPED_TRACE(switchFraming);
        VYKANA_HANDLE a = VYKANA_CreateStreamEx(kEngineBuffer, priv.data());
        ASSERT_NE(a, nullptr);
        // The old connection breaks in the middle of its sixth unit.
        const size_t cut = size_t(mPriv.entries[5].offset + mPriv.entries[5].size / 2);
        const std::vector<BYTE> first(priv.begin(), priv.begin() + long(cut));
        auto out = RunEngineLoop(a, first, {1500});
        EXPECT_EQ(out.size(), 5u);
        const auto& second = switchFraming ? prog : priv;
        const auto& m = switchFraming ? mProg : mPriv;
        out = RunEngineLoop(a, second, {1500});
        VYKANA_Destroy(a);
        std::vector<const ManifestEntry*> expected;
        for (const auto& e : m.entries)
            if (e.delivered)
                expected.push_back(&e);
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].type, expected[i]->kind);
            ASSERT_EQ(out[i].bytes, Slice(second, expected[i]->offset, expected[i]->size)) << i;
        }
    }
}

TEST(Parsevo, RejectsBadArguments) {
    BYTE junk[kStreamHeaderSize] = {'X', 'Y', 'Z', 'W'};
    EXPECT_EQ(VYKANA_CreateStreamEx(kEngineBuffer, nullptr), nullptr);
    EXPECT_EQ(VYKANA_CreateStreamEx(kEngineBuffer, junk), nullptr);
    const auto header = MakeCurrentHeader(SYSTEM_PRIVATE, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(VYKANA_CreateStreamEx(0, reinterpret_cast<const BYTE*>(&header)), nullptr);
    VYKANA_PACKET_INFO pkt;
    DWORD len = 10;
    EXPECT_FALSE(VYKANA_InputData(nullptr, junk, 4));
    EXPECT_EQ(VYKANA_GetOnePacketEx(nullptr, &pkt), -1);
    EXPECT_EQ(VYKANA_GetRemainData(nullptr, junk, &len), -1);
    VYKANA_HANDLE a = VYKANA_CreateStreamEx(kEngineBuffer, reinterpret_cast<const BYTE*>(&header));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(VYKANA_InputData(a, nullptr, 4));
    EXPECT_EQ(VYKANA_GetOnePacketEx(a, nullptr), -1);
    EXPECT_EQ(VYKANA_GetRemainData(a, nullptr, &len), -1);
    EXPECT_EQ(VYKANA_GetRemainData(a, junk, &len), 0);
    EXPECT_EQ(len, 0u);
    VYKANA_Destroy(a);
    VYKANA_Destroy(nullptr);
}
