#include "farconf/stream_tables.h"

#include <gtest/gtest.h>

using namespace streamq;

namespace {

CfgCamBase Camera(bool local, bool ntsc, LONG cardType = -1, bool high = false) {
    CfgCamBase c;
    c.IsLocal = local ? 1 : 0;
    c.VideoFormat = ntsc ? 1 : 2;
    c.CardChanType = cardType;
    c.StateBit15 = high ? 1 : 0;
    return c;
}

} // namespace

TEST(StreamTables, ListsAndSelections) {
    StreamPanel p;
    FillStreamLists(Camera(true, false), STREAM_MAIN, p);
    EXPECT_EQ(p.frameRates.size(), 25u);
    FillStreamLists(Camera(true, true), STREAM_MAIN, p);
    EXPECT_EQ(p.frameRates.size(), 30u);
    // A local frame rate of 0 or above the list selects "25".
    CfgCamCompress c;
    for (DWORD rate : {0u, 31u}) {
        c.Main.VideoFrameRate = rate;
        ShowStreamValues(Camera(true, false), c, STREAM_MAIN, p);
        EXPECT_EQ(p.frameRates[p.frameRate], "25");
    }
    // Card types 23..25 have no DCIF: a stored DCIF selects nothing.
    c.Main.Resolution = 7;
    ShowStreamValues(Camera(true, false, 24), c, STREAM_MAIN, p);
    EXPECT_EQ(p.resolutions.size(), 4u);
    EXPECT_EQ(p.resolution, -1);
    // Network: without the high resolutions 16..19 select nothing; unknown codes select CIF.
    struct {
        BYTE code;
        bool high;
        int entry;
    } network[] = {{17, false, -1}, {17, true, 6}, {7, false, 1}, {25, true, 1}, {4, false, 4}};
    for (const auto& n : network) {
        c.Main.Resolution = n.code;
        ShowStreamValues(Camera(false, false, -1, n.high), c, STREAM_MAIN, p);
        EXPECT_EQ(p.resolution, n.entry) << int(n.code);
    }
    // A network bit rate without bit 31 shows no level and keeps the size text.
    c.Main.Resolution = 1;
    c.Main.VideoBitrate = 512;
    ShowStreamValues(Camera(false, false), c, STREAM_MAIN, p);
    EXPECT_EQ(p.quality, -1);
    EXPECT_EQ(p.sizeText, "");
}

TEST(StreamTables, ReadingBackAndTheHandlers) {
    CfgCamCompress c;
    StreamPanel p;
    // Network QCIF main at level 1: 0x80008000; UXGA at level 8: 5120 kbps.
    c.Main.Resolution = 2;
    ShowStreamValues(Camera(false, false), c, STREAM_MAIN, p);
    p.quality = 0;
    p.audio = 0;
    p.frameRate = 0;
    ASSERT_TRUE(ReadStreamValues(Camera(false, false), p, c));
    EXPECT_EQ(c.Main.VideoBitrate, 0x80008000u);
    EXPECT_EQ(c.Main.BitrateType, 1);
    EXPECT_EQ(c.Main.PicQuality, 1);
    EXPECT_EQ(c.Main.IntervalFrameI, 25); // full rate on PAL
    c.Main.Resolution = 17;
    ShowStreamValues(Camera(false, true, -1, true), c, STREAM_MAIN, p);
    p.quality = 7;
    p.frameRate = 0;
    ASSERT_TRUE(ReadStreamValues(Camera(false, true, -1, true), p, c));
    EXPECT_EQ(c.Main.VideoBitrate, 0x80000000u | (5120u << 10));
    EXPECT_EQ(c.Main.IntervalFrameI, 30); // full rate on NTSC
    // Local CIF to 4CIF at level 3: 384 kbps becomes 1280, 168.8M becomes 562.5M.
    CfgCamCompress local;
    local.Main.Resolution = 0;
    local.Main.VideoBitrate = 384;
    const CfgCamBase cam = Camera(true, false);
    ShowStreamValues(cam, local, STREAM_MAIN, p);
    EXPECT_EQ(p.quality, 2);
    EXPECT_EQ(p.sizeText, "168.8M");
    OnResolutionChanged(cam, p, 4); // "4CIF (704*576)"
    EXPECT_EQ(p.qualityKbps[p.quality], 1280u);
    EXPECT_EQ(p.sizeText, "562.5M");
    OnQualityChanged(cam, p, local, QUALITY_CUSTOM);
    EXPECT_EQ(local.recCustom, 1);
    EXPECT_TRUE(p.customEnabled);
    // No selection: nothing is written.
    p.resolution = -1;
    EXPECT_FALSE(ReadStreamValues(cam, p, local));
}

TEST(StreamTables, ConversionsBetweenCameraClasses) {
    CfgCamCompress network;
    network.Main.VideoFrameRate = 0;
    network.Sub.VideoFrameRate = 0;
    network.VideoFrameRateEvt = 0;
    network.Main.Resolution = 4; // 2CIF
    network.ResolutionEvt = 16;  // VGA
    network.Main.VideoBitrate = 0x80000000u | (384u << 10);
    CfgCamCompress local;
    local.Main.Resolution = 3;
    network.Main.Resolution = 16; // VGA leaves the target's main resolution
    ToLocalStream(local, network, true);
    EXPECT_EQ(local.Main.Resolution, 3);
    EXPECT_EQ(local.ResolutionEvt, 0);
    EXPECT_EQ(local.Main.VideoFrameRate, 25u);
    EXPECT_EQ(local.Sub.VideoFrameRate, 25u);
    EXPECT_EQ(local.VideoFrameRateEvt, 25u);
    network.Main.Resolution = 4;
    ToLocalStream(local, network, true);
    EXPECT_EQ(local.Main.Resolution, 2);
    // Snapping to local CIF (row 1): 320 -> 512, 384 kept, 5000 -> 512; custom keeps the value.
    EXPECT_EQ(SnapBitrate(0x80000000u | (320u << 10), 0, 0), 512u);
    EXPECT_EQ(SnapBitrate(0x80000000u | (384u << 10), 0, 0), 384u);
    EXPECT_EQ(SnapBitrate(0x80000000u | (5000u << 10), 0, 0), 512u);
    EXPECT_EQ(SnapBitrate(0x80000000u | (5000u << 10), 0, 1), 5000u);
    // Local to network: frame rates to codes, resolutions, bit rates encoded, the size word kept.
    CfgCamCompress from, to;
    from.Main.VideoFrameRate = 16;
    from.Main.Resolution = 7;
    from.Main.VideoBitrate = 512;
    from.Main.InervalIBPFrame = 0;
    to.Reserved0 = 52;
    ToNetworkStream(to, from);
    EXPECT_EQ(to.Main.VideoFrameRate, 12u);
    EXPECT_EQ(to.Main.Resolution, 0);
    EXPECT_EQ(to.Main.VideoBitrate, 0x80000000u | (512u << 10));
    EXPECT_EQ(to.Main.InervalIBPFrame, 2);
    EXPECT_EQ(to.Reserved0, 52u);
}
