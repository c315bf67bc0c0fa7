#include "sdk/decodra/decodra.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

using namespace streamgen;

// Decoded pictures come out in display order and plane order Y, V, U and look like the generator's
// test picture; audio comes out as 16-bit mono PCM. The end of the stream gives up every frame held
// back: the program stream's last H.264 frame and the pictures kept for B-frame reordering.
TEST(Decodra, DecodesBothFramingsToYvuPlanesAndPcm) {
    for (auto [framing, codec, bFrames] : {std::tuple{1, VideoCodec::H264, 0},
                                           {2, VideoCodec::H264, 0},
                                           {1, VideoCodec::MPEG4, 2},
                                           {2, VideoCodec::H264, 2}}) {
        SCOPED_TRACE(::testing::Message() << framing << " " << int(codec) << " " << bFrames);
        GenOptions o;
        o.clip.codec = codec;
        o.clip.bFrames = bFrames;
        o.clip.frames = 12;
        o.clip.gop = 6;
        o.clip.audio = true;
        o.clip.bitRate = 400000;
        o.stream.framing = framing;
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
        VY_STD_HANDLE d = nullptr;
        ASSERT_EQ(VY_STD_CreateHandle(data.data(), 40, 1 << 20, &d), 1);
        ASSERT_EQ(VY_STD_InputData(d, data.data() + 40, DWORD(data.size() - 40)), 1);
        ASSERT_EQ(VY_STD_InputData(d, nullptr, 0), 1);
        DecodedFrameInfo f;
        int video = 0, audio = 0;
        std::vector<BYTE> expected;
        while (VY_STD_GetOneFrame(d, &f) == 1) {
            if (f.kind == VY_STD_FRAME_VIDEO) {
                ASSERT_EQ(f.width, 176);
                ASSERT_EQ(f.height, 144);
                EXPECT_EQ(f.rate, 25);
                ASSERT_EQ(f.length, 176u * 144 * 3 / 2);
                DrawTestPicture(176, 144, video, 25, &expected); // Y, U, V
                const size_t ys = 176 * 144, cs = ys / 4;
                long diffY = 0, diffU = 0, diffV = 0;
                for (size_t i = 0; i < ys; ++i)
                    diffY += std::abs(int(f.data[i]) - int(expected[i]));
                for (size_t i = 0; i < cs; ++i) {
                    diffV += std::abs(int(f.data[ys + i]) - int(expected[ys + cs + i]));
                    diffU += std::abs(int(f.data[ys + cs + i]) - int(expected[ys + i]));
                }
                EXPECT_LT(diffY / long(ys), 8) << video;
                EXPECT_LT(diffU / long(cs), 4) << video;
                EXPECT_LT(diffV / long(cs), 4) << video;
                ++video;
            } else {
                EXPECT_EQ(f.kind, VY_STD_FRAME_AUDIO);
                EXPECT_EQ(f.rate, 8000);
                EXPECT_EQ(f.length, 640u);
                ++audio;
            }
        }
        EXPECT_EQ(video, 12);
        EXPECT_EQ(audio, 12);
        VY_STD_DestroyHandle(d);
    }
}

// A header that names another video codec than the data carries: nothing decodes, and the end of the
// stream says so.
TEST(Decodra, EndOfAStreamWhoseCodecDisagreesWithItsHeaderFails) {
    for (auto [framing, codec] : {std::pair{1, VideoCodec::H264}, {2, VideoCodec::MPEG4}}) {
        SCOPED_TRACE(framing);
        GenOptions o;
        o.clip.codec = codec;
        o.clip.frames = 12;
        o.clip.gop = 6;
        o.stream.framing = framing;
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
        data[10] = codec == VideoCodec::H264 ? 3 : 1; // videoFormat: MPEG-4 over H.264 and back
        VY_STD_HANDLE d = nullptr;
        ASSERT_EQ(VY_STD_CreateHandle(data.data(), 40, 1 << 20, &d), 1);
        EXPECT_EQ(VY_STD_InputData(d, data.data() + 40, DWORD(data.size() - 40)), 1);
        EXPECT_EQ(VY_STD_InputData(d, nullptr, 0), 0);
        DecodedFrameInfo f;
        EXPECT_EQ(VY_STD_GetOneFrame(d, &f), 0);
        VY_STD_DestroyHandle(d);
    }
}

TEST(Decodra, RefusesWhatItCannotDecode) {
    VY_STD_HANDLE d = nullptr;
    BYTE junk[40] = {'N', 'O', 'P', 'E'};
    EXPECT_EQ(VY_STD_CreateHandle(junk, 40, 1 << 20, &d), 0);
    EXPECT_EQ(VY_STD_CreateHandle(nullptr, 40, 1 << 20, &d), 0);
    EXPECT_EQ(VY_STD_InputData(nullptr, junk, 4), 0);
    DecodedFrameInfo f;
    EXPECT_EQ(VY_STD_GetOneFrame(nullptr, &f), 0);
}
