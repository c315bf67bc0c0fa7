// Where a clip file of a stream begins.
#include "fixture.h"

#include "controls/shared/clip_start.h"
#include "controls/shared/vidmesh.h"

#include "media/streamformat/demux.h"
#include "media/streamgen/writer.h"
#include "tests/support/pump.h"
#include "tools/devsim/simulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace ctl::testing {
namespace {

// The H.264 unit types in the order they come (Annex B start codes).
std::vector<int> NalTypes(const std::vector<std::uint8_t>& bytes) {
    std::vector<int> types;
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            types.push_back(bytes[i + 3] & 0x1F);
    return types;
}

// A stream that a clip begins in the middle of a group of pictures (its third frame), fed in pieces
// of odd sizes: the file begins at the next key frame, with the parameter sets first, and takes every
// whole frame from there; a clip that ends in the middle of a frame ends at the last whole one, not
// with a cut picture. Both framings.
TEST(ClipStart, AClipBeginsAtTheNextKeyFrameWithItsParameterSetsAndEndsAtAWholeFrame) {
    streamgen::ClipOptions o;
    o.frames = 20;
    o.gop = 10;
    streamgen::EncodedClip clip;
    std::string error;
    ASSERT_TRUE(streamgen::EncodeClip(o, &clip, &error)) << error;
    for (int framing : {1, 2}) {
        SCOPED_TRACE(framing);
        streamgen::StreamOptions so;
        so.framing = framing;
        streamgen::StreamWriter writer(clip, so);
        std::vector<std::uint8_t> header, stream;
        streamgen::Manifest manifest;
        writer.AppendHeader(header);
        writer.AppendLoop(stream, &manifest);
        writer.AppendLoop(stream, &manifest);
        // The third video frame, and a cut in the middle of a video frame near the end.
        std::uint64_t begin = 0, cut = 0;
        int video = 0;
        for (const streamgen::ManifestEntry& e : manifest.entries)
            if (streamformat::IsVideoKind(e.kind)) {
                if (++video == 3)
                    begin = e.offset;
                if (video == 35)
                    cut = e.offset + e.size / 2;
            }
        ASSERT_GT(begin, 0u);
        ASSERT_GT(cut, begin);
        for (const std::uint64_t end : {std::uint64_t(stream.size()), cut}) {
            SCOPED_TRACE(end == cut ? "cut in a frame" : "whole stream");
            // Where a reader of the stream finds the key frame after the start, and the end of the
            // last frame a reader of the clip's bytes can tell whole.
            std::uint64_t key = 0, whole = 0;
            auto reader = streamformat::StreamDemuxer::Create(framing, header.data(), {stream.size() + 1});
            ASSERT_TRUE(reader && reader->Input(stream.data(), end));
            for (streamformat::StreamFrame f; key == 0 && reader->Next(&f);)
                if (f.keyFrame && f.offset > begin)
                    key = f.offset;
            reader = streamformat::StreamDemuxer::Create(framing, header.data(), {stream.size() + 1});
            ASSERT_TRUE(reader && reader->Input(stream.data() + begin, end - begin));
            for (streamformat::StreamFrame f; reader->Next(&f);)
                whole = std::max<std::uint64_t>(whole, begin + f.offset + f.size);
            ASSERT_GT(key, begin);
            ASSERT_GT(whole, key);
            ctl::ClipStart start(header);
            std::vector<std::uint8_t> file;
            for (std::size_t at = begin, piece = 1; at < end; at += piece, piece = piece * 7 % 4099 + 1) {
                piece = std::min<std::size_t>(piece, end - at);
                start.Take(stream.data() + at, piece, file);
            }
            EXPECT_TRUE(start.Started());
            ASSERT_EQ(file.size(), whole - key);
            EXPECT_TRUE(
                std::equal(file.begin(), file.end(), stream.begin() + static_cast<std::ptrdiff_t>(key)));
            if (end == cut)
                EXPECT_LT(whole, cut) << "the file ends with the cut picture";
            const std::vector<int> types = NalTypes(file);
            const auto slice =
                std::find_if(types.begin(), types.end(), [](int t) { return t == 1 || t == 5; });
            ASSERT_NE(slice, types.end());
            EXPECT_EQ(*slice, 5) << "the first picture is a key picture";
            EXPECT_NE(std::find(types.begin(), slice, 7), slice) << "no sequence parameter set before it";
            EXPECT_NE(std::find(types.begin(), slice, 8), slice) << "no picture parameter set before it";
        }
    }
}

// A stream whose framing the header does not name is taken whole.
TEST(ClipStart, AnUnknownFramingIsTakenWhole) {
    ctl::ClipStart start(std::vector<std::uint8_t>(40, 0));
    std::vector<std::uint8_t> file;
    const std::uint8_t bytes[] = {1, 2, 3};
    start.Take(bytes, sizeof bytes, file);
    EXPECT_EQ(file, std::vector<std::uint8_t>(bytes, bytes + 3));
}

// A played-back stream whose pictures never show (sound only, or video the player cannot decode) is
// not held whole however long it plays: of what the player has played, no more than a bounded amount
// is kept (with the player taking every byte at once, or holding some unplayed); what it has not
// played yet stays. A clip begun then takes the stream from the oldest byte kept.
TEST(ShownStream, AStreamWhosePicturesNeverShowIsNotHeldWhole) {
    constexpr std::size_t kPiece = 64 << 10;
    constexpr std::uint64_t kFile = 64u << 20, kBound = ShownStream::kHeldBeforePicture + kPiece;
    const std::vector<std::uint8_t> piece(kPiece, 0x5A);
    for (const std::uint64_t unplayed : {std::uint64_t(0), std::uint64_t(1) << 20}) {
        SCOPED_TRACE(unplayed);
        ShownStream stream;
        std::uint64_t most = 0;
        const auto nothing = std::function<bool(const std::uint8_t*, std::size_t)>();
        while (stream.Given() < kFile) {
            stream.Give(piece.data(), piece.size());
            stream.Settle(stream.Given() - std::min(unplayed, stream.Given()), false, nothing);
            most = std::max(most, stream.Held());
        }
        EXPECT_LE(most, kBound + unplayed) << "of a stream of " << kFile << " bytes";
        const std::uint64_t played = stream.Given() - unplayed;
        stream.BeginClip(played, false);
        std::uint64_t taken = 0;
        ASSERT_TRUE(stream.Settle(played, false, [&](const std::uint8_t*, std::size_t size) {
            taken += size;
            return true;
        }));
        EXPECT_GE(taken, ShownStream::kHeldBeforePicture);
        EXPECT_LE(taken, kBound);
    }
}

// A clip begun before the first picture shows takes the stream from its start, since the player
// may have taken in the first key frame without showing it yet; then it takes what shows, and once a
// picture has shown only the bytes not yet played are held.
TEST(ShownStream, AClipBegunBeforeTheFirstPictureTakesTheStreamFromItsStart) {
    std::vector<std::uint8_t> bytes(300000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    ShownStream stream;
    std::vector<std::uint8_t> clip;
    const auto take = [&](const std::uint8_t* data, std::size_t size) {
        clip.insert(clip.end(), data, data + size);
        return true;
    };
    stream.Give(bytes.data(), 100000);
    stream.Give(bytes.data() + 100000, 100000);
    ASSERT_TRUE(stream.Settle(150000, false, {}));
    stream.BeginClip(150000, false);
    stream.Give(bytes.data() + 200000, 100000);
    ASSERT_TRUE(stream.Settle(250000, true, take));
    EXPECT_TRUE(clip == std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 250000));
    EXPECT_EQ(stream.Held(), 100000u) << "the piece not yet played whole";
    ASSERT_TRUE(stream.Settle(300000, true, take));
    EXPECT_TRUE(clip == bytes);
    EXPECT_EQ(stream.Held(), 0u);
}

// A record file of the live stream begins at a key frame with its parameter sets wherever in a
// group of pictures the recording starts: the real device client against the simulator, three
// recordings one after the other.
TEST_F(ControlsTest, ALiveRecordFileBeginsAtAKeyFrame) {
    devsim::SimConfig config;
    config.address = "127.0." + std::to_string(40 + getpid() % 100) + ".63";
    config.port = 0;
    config.channels = 1;
    config.frameRate = 25;
    devsim::Simulator station(config);
    ASSERT_TRUE(station.Start());
    auto vm = MakeVidmeshClient();
    ASSERT_GE(vm->Login(config.address, station.Port(), "admin", "12345"), 0);
    ASSERT_TRUE(vm->StartRealPlay(0, 0, 0));
    // The frames of a file as a reader walks it from its first byte.
    const auto frames = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        std::vector<std::pair<bool, std::vector<int>>> out; // key frame, its H.264 unit types
        if (bytes.size() <= 40)
            return out;
        streamformat::DemuxOptions options;
        options.capacity = bytes.size();
        options.waitForKeyGroup = false;
        auto reader = streamformat::StreamDemuxer::Create(1, bytes.data(), options);
        if (!reader || !reader->Input(bytes.data() + 40, bytes.size() - 40))
            return out;
        for (streamformat::StreamFrame f; reader->Next(&f);)
            if (streamformat::IsVideoKind(f.kind))
                out.push_back({f.keyFrame, NalTypes(std::vector<std::uint8_t>(f.data, f.data + f.size))});
        return out;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string folder = "WebRec" + std::to_string(i);
        ASSERT_TRUE(vm->StartRecord("C:\\" + folder));
        std::string path;
        ASSERT_TRUE(tavo::test::WaitFor(
            [&] {
                std::error_code error;
                for (const auto& e : std::filesystem::directory_iterator(roomy + "/" + folder, error))
                    path = e.path().string();
                int keys = 0;
                for (const auto& f : frames(path))
                    keys += f.first;
                return keys >= 2;
            },
            std::chrono::seconds(60)));
        ASSERT_TRUE(vm->StopRecord(0));
        const auto walked = frames(path);
        ASSERT_FALSE(walked.empty());
        EXPECT_TRUE(walked[0].first) << "the file begins with a frame that is no key frame";
        const std::vector<int>& types = walked[0].second;
        const auto slice = std::find_if(types.begin(), types.end(), [](int t) { return t == 1 || t == 5; });
        ASSERT_NE(slice, types.end());
        EXPECT_EQ(*slice, 5);
        EXPECT_NE(std::find(types.begin(), slice, 7), slice) << "no sequence parameter set before it";
        EXPECT_NE(std::find(types.begin(), slice, 8), slice) << "no picture parameter set before it";
    }
    EXPECT_TRUE(vm->StopRealPlay());
    EXPECT_TRUE(vm->Logout());
}

} // namespace
} // namespace ctl::testing
