/*
 * Checks the transform against generated streams. One test feeds a private stream in uneven
 * pieces, collects the records through the callback, then demuxes source and result alike and
 * compares the frames by kind and payload. The other checks that unusable headers, parameters and
 * null handles are refused.
 */
#include "sdk/muxora/muxora.h"

#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace streamformat;
using namespace streamgen;

namespace {

struct Collected {
    std::vector<DWORD> kinds;
    std::vector<BYTE> header;
    std::vector<BYTE> stream; // every frame record, in order
};

// Runs inside MUXORA_InputData and copies the bytes at once, since the record is valid only during
// the callback. The header is kept apart so that stream starts at the first pack.
void Collect(MUXORA_OUTPUT* output, void* user) {
    auto* c = static_cast<Collected*>(user);
    c->kinds.push_back(output->dwKind);
    auto& to = output->dwKind == MUXORA_OUTPUT_HEADER ? c->header : c->stream;
    to.insert(to.end(), output->pData, output->pData + output->dwLength);
}

// The tests use framing 1 for a private stream and 2 for a program stream. A failure is reported
// with EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<BYTE> Generate(int framing, bool audio) {
    GenOptions o;
    o.clip.frames = 30;
    o.clip.gop = 10;
    o.clip.audio = audio;
    o.stream.framing = framing;
    o.loops = 2;
    std::vector<BYTE> data;
    Manifest manifest;
    std::string error;
    EXPECT_TRUE(GenerateStream(o, &data, &manifest, &error)) << error;
    return data;
}

// Holds only what must survive repackaging; timestamps and frame numbers are not compared.
struct Unit {
    int kind;
    std::vector<BYTE> payload;
    bool operator==(const Unit& o) const { return kind == o.kind && payload == o.payload; }
};

std::vector<Unit> Units(int system, const BYTE* header, const std::vector<BYTE>& data, size_t from) {
    std::vector<Unit> units;
    for (const StreamFrame& f : WalkAll(system, header, data.data() + from, data.size() - from, true)) {
        // The transform drops these frames too, so they must not count on the source side.
        if (!IsVideoKind(f.kind) && f.kind != PACKET_AUDIO)
            continue;
        Unit u{f.kind, {}};
        ElementaryPayload(system, f, &u.payload);
        units.push_back(std::move(u));
    }
    return units;
}

} // namespace

// The same pictures and sound come out as a program stream, however the input is cut, with the new
// header first and one record per frame.
TEST(Muxora, RepackagesAPrivateStreamIntoAProgramStream) {
    const std::vector<BYTE> source = Generate(1, true);
    // Guards the iterator arithmetic on the next line against a short or empty stream.
    ASSERT_GT(source.size(), kStreamHeaderSize);
    std::vector<BYTE> header(source.begin(), source.begin() + kStreamHeaderSize);
    MUXORA_PARAM param{header.data(), 40, MUXORA_TARGET_PROGRAM_STREAM, 0x1800};
    MUXORA_HANDLE h = nullptr;
    ASSERT_EQ(MUXORA_Create(&h, &param), MUXORA_OK);
    ASSERT_NE(h, nullptr);
    header.assign(40, 0); // the transform keeps its own copy
    // Refused before it reaches the demuxer, so this stray byte does not disturb the stream fed
    // later.
    const BYTE early = 0;
    EXPECT_EQ(MUXORA_InputData(h, MUXORA_INPUT_STREAM, &early, 1), MUXORA_ERROR); // not started
    ASSERT_EQ(MUXORA_Start(h, 0, 0), MUXORA_OK);
    Collected got;
    ASSERT_EQ(MUXORA_RegisterOutputDataCallBack(h, Collect, &got), MUXORA_OK);
    // Used in turn, so the pieces start at offsets 40, 1040, 1047 and 4380, then the sizes repeat;
    // the last piece is cut to what remains.
    const size_t cuts[] = {1000, 7, 3333, 65536};
    for (size_t at = kStreamHeaderSize, i = 0; at < source.size(); ++i) {
        const size_t n = std::min(cuts[i % 4], source.size() - at);
        ASSERT_EQ(MUXORA_InputData(h, MUXORA_INPUT_STREAM, source.data() + at, DWORD(n)), MUXORA_OK);
        at += n;
    }
    EXPECT_EQ(MUXORA_Stop(h), MUXORA_OK);
    EXPECT_EQ(MUXORA_Release(h), MUXORA_OK);

    ASSERT_FALSE(got.kinds.empty());
    EXPECT_EQ(got.kinds.front(), DWORD(MUXORA_OUTPUT_HEADER));
    EXPECT_EQ(std::count(got.kinds.begin(), got.kinds.end(), DWORD(MUXORA_OUTPUT_HEADER)), 1);
    StreamHeaderInfo info;
    ASSERT_TRUE(ParseStreamHeader(got.header.data(), got.header.size(), &info));
    EXPECT_EQ(info.systemFormat, SYSTEM_PROGRAM);

    const auto before = Units(SYSTEM_PRIVATE, source.data(), source, kStreamHeaderSize);
    // Demuxed with the header the transform produced, so header and frames must also fit each
    // other.
    const auto after = Units(SYSTEM_PROGRAM, got.header.data(), got.stream, 0);
    ASSERT_GT(before.size(), 60u);
    // The last frame of the source is complete only when the next one starts; the transform may hold it.
    ASSERT_GE(after.size() + 1, before.size());
    // Runs over the length of after, so a last frame still held by the transform does not fail the
    // comparison.
    EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
    // A sound frame split over several records would make the left count larger.
    EXPECT_EQ(
        std::count(got.kinds.begin(), got.kinds.end(), DWORD(MUXORA_OUTPUT_AUDIO)),
        std::count_if(after.begin(), after.end(), [](const Unit& u) { return u.kind == PACKET_AUDIO; }));
}

TEST(Muxora, RefusesWhatItCannotTransform) {
    const std::vector<BYTE> program = Generate(2, false);
    BYTE header[40];
    std::copy(program.begin(), program.begin() + 40, header);
    // Starts as a non-null dummy that is never used, so the null check below proves that Create
    // cleared it.
    MUXORA_HANDLE h = reinterpret_cast<MUXORA_HANDLE>(1);
    MUXORA_PARAM param{header, 40, MUXORA_TARGET_PROGRAM_STREAM, 0x1800};
    EXPECT_EQ(MUXORA_Create(&h, &param), MUXORA_ERROR); // a program stream already
    EXPECT_EQ(h, nullptr);
    // This header is acceptable, so each case below fails for its one wrong field: the length 39,
    // the target 3 or the null pointer.
    const std::vector<BYTE> priv = Generate(1, false);
    std::copy(priv.begin(), priv.begin() + 40, header);
    for (MUXORA_PARAM bad :
         {MUXORA_PARAM{header, 39, 2, 0}, MUXORA_PARAM{header, 40, 3, 0}, MUXORA_PARAM{nullptr, 40, 2, 0}}) {
        EXPECT_EQ(MUXORA_Create(&h, &bad), MUXORA_ERROR);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(MUXORA_Start(nullptr, 0, 0), MUXORA_ERROR);
    EXPECT_EQ(MUXORA_Release(nullptr), MUXORA_ERROR);
}
