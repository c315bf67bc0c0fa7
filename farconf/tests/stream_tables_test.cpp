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

// The camera stream dialog's lists: a network camera's main stream without the high sizes even
// when the camera has them (a stored VGA then has no entry), its sub stream without sizes.
TEST(StreamTables, PlainListsOfTheStreamDialog) {
    CfgCamCompress c;
    c.Main.Resolution = 16;
    StreamPanel p;
    ShowStreamValues(Camera(false, false, -1, true), c, STREAM_MAIN, p, true);
    ASSERT_EQ(p.resolutions.size(), 5u);
    EXPECT_EQ(p.resolution, -1);
    ShowStreamValues(Camera(false, false, -1, true), c, STREAM_MAIN, p, false);
    EXPECT_EQ(p.resolutions.size(), 9u);
    EXPECT_GE(p.resolution, 0);
    FillStreamLists(Camera(false, true), STREAM_SUB, p, true);
    ASSERT_EQ(p.resolutions.size(), 2u);
    EXPECT_EQ(p.resolutions[0].text, "QCIF");
    EXPECT_EQ(p.resolutions[0].data, 2);
    EXPECT_EQ(p.resolutions[1].text, "CIF");
    EXPECT_EQ(p.resolutions[1].data, 1);
}

// Custom values out of and back into the record: a network camera's bit rate and frame mode in
// its own encoding, the event stream with the main stream's interval fixed and only its rate,
// level and type written.
TEST(StreamTables, CustomValuesOfEachKind) {
    CfgCamCompress c;
    c.Main.VideoBitrate = EncodeNetworkBitrate(1024);
    c.Main.InervalIBPFrame = 0;
    c.Main.IntervalFrameI = 50;
    c.Main.BitrateType = 0;
    c.Main.PicQuality = 2;
    c.VideoBitrateEvt = EncodeNetworkBitrate(256);
    const CfgCamBase network = Camera(false, false);
    CustomValues v = CustomFromStream(network, c, STREAM_MAIN);
    EXPECT_EQ(v.maxBitRate, 1024u);
    EXPECT_EQ(v.frameMode, 2);
    EXPECT_EQ(v.iFrameInterval, 50);
    EXPECT_EQ(v.bitRateType, 0);
    EXPECT_EQ(v.picLevel, 2);
    EXPECT_FALSE(v.lockFrame);

    StreamPanel p;
    v.maxBitRate = 512;
    v.frameMode = 0;
    v.iFrameInterval = 12;
    CustomToStream(network, v, STREAM_SUB, c, p);
    EXPECT_EQ(c.Sub.VideoBitrate, EncodeNetworkBitrate(512));
    EXPECT_EQ(c.Sub.InervalIBPFrame, 2);
    EXPECT_EQ(c.Sub.IntervalFrameI, 12);
    EXPECT_EQ(p.sizeText, "225.0M");

    v = CustomFromStream(network, c, STREAM_EVENT);
    EXPECT_TRUE(v.lockFrame);
    EXPECT_EQ(v.maxBitRate, 256u);
    EXPECT_EQ(v.iFrameInterval, 50);
    const CfgStreamParam mainBefore = c.Main;
    v.maxBitRate = 2048;
    v.iFrameInterval = 99;
    CustomToStream(network, v, STREAM_EVENT, c, p);
    EXPECT_EQ(c.VideoBitrateEvt, EncodeNetworkBitrate(2048));
    EXPECT_EQ(c.Main.IntervalFrameI, mainBefore.IntervalFrameI);
    EXPECT_EQ(p.sizeText, "900.0M");

    // A local camera keeps kbps and its frame mode as they are.
    CfgCamCompress local;
    v = CustomValues();
    v.maxBitRate = 768;
    v.frameMode = 0;
    CustomToStream(Camera(true, false), v, STREAM_MAIN, local, p);
    EXPECT_EQ(local.Main.VideoBitrate, 768u);
    EXPECT_EQ(local.Main.InervalIBPFrame, 0);
}
