#include "core/streams/stream_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace streamcodes;

namespace {

TEST(StreamCodes, PresetRowsAndFrameRates) {
    struct {
        bool card;
        int resolution;
        DWORD kbps;
        int index;
    } presets[] = {
        {true, 0, 512, 3},    // capture-card CIF
        {true, 1, 128, 3},    // capture-card QCIF
        {true, 7, 2048, 7},   // DCIF shares the 2CIF row
        {false, 1, 1024, 5},  // network CIF
        {false, 2, 32, 0},    // network QCIF
        {false, 19, 5120, 7}, // HD720p
        {false, 27, 1024, 5}, // an unknown code uses the CIF row
        {false, 1, 1000, -1},
    };
    for (const auto& p : presets)
        EXPECT_EQ(PresetIndex(p.card, p.resolution, p.kbps), p.index) << p.resolution << " " << p.kbps;

    // The full rate: 30 frames for the 480-line standard, 25 for the 576-line one.
    struct {
        bool ntsc;
        DWORD code;
        int fps;
    } rates[] = {{true, 0, 30},  {false, 0, 25},  {false, 14, 15},
                 {true, 16, 22}, {false, 17, 25}, {true, 99, 25}};
    for (const auto& r : rates)
        EXPECT_EQ(NetFrameRateFps(r.ntsc, r.code), r.fps) << r.code;
    EXPECT_EQ(NetFrameRateTexts("full").size(), size_t(kFrameRateCodes));
    EXPECT_EQ(CardFrameRateTexts(true).size(), 30u);
    EXPECT_EQ(CardFrameRateTexts(false).back(), "25");
    // A card rate maps to the network code within a frame of it.
    for (DWORD fps = 1; fps <= 22; ++fps)
        EXPECT_LE(std::abs(NetFrameRateFps(false, CardToNetFrameRate(fps)) - int(fps)), 1) << fps;
    EXPECT_EQ(CardToNetFrameRate(25), 0u);
}

TEST(StreamCodes, ResolutionsAndBitRatesBetweenEncodings) {
    // The five standard sizes go to the other encoding and back unchanged.
    for (const Resolution& r : NetResolutions(false)) {
        const int card = NetToCardResolution(r.code);
        ASSERT_GE(card, 0) << int(r.code);
        EXPECT_EQ(CardToNetResolution(BYTE(card)), r.code);
    }
    EXPECT_EQ(NetToCardResolution(17), -1);
    EXPECT_EQ(CardResolutions(true, true).size(), 5u);
    EXPECT_EQ(CardResolutions(true, false).size(), 4u);
    EXPECT_STREQ(SubResolutions(false, true)[0].text, "QCIF(176*144)");
    EXPECT_EQ(SubResolutions(false, false)[1].code, 1);
    EXPECT_EQ(kMegapixel[kFirstMegapixelCodes - 1].code, 19);

    const DWORD custom700 = 0x80000000u | 700u * 1024u;
    EXPECT_EQ(CustomFormKbps(custom700), 700u);
    EXPECT_EQ(CustomFormKbps(700), 0u);
    EXPECT_EQ(NetBitrateToCard(custom700, 0, true), 700u);  // custom stays
    EXPECT_EQ(NetBitrateToCard(custom700, 0, false), 512u); // no preset: the row's fourth level
    EXPECT_EQ(NetBitrateToCard(0x80000000u | 768u * 1024u, 0, false), 768u);
    EXPECT_EQ(MegabytesText(225.0), "225.0M");
}

} // namespace
