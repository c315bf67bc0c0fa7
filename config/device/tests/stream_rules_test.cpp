/*
 * Checks the stream rules against fixed tables of inputs and expected values: size estimates,
 * frame-rate and bit-rate codes, the choice lists per kind of channel, and the conversion between
 * a network camera's coding and a capture card's. The earlier tests call the rule functions
 * directly with hand-built records. The last one reads the streams through a login to a simulated
 * device, so it also covers an unsupported event block and a refused read. Network bit rates come
 * in two forms: a device code such as 19, or the top bit set over bits per second.
 */
#include "config/device/stream_rules.h"

#include "tests/support/sim_login.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

// The estimates are megabytes per hour: 512 kbit/s * 3600 / 8 / 1024 is exactly 225. At 100 kbit/s
// the result is 43.945, which the inexact form gives in whole megabytes as "43.0M" and the exact
// form as "43.9M".
TEST(StreamRules, EstimatesAndFrameRates) {
    struct {
        DWORD kbps;
        bool exact;
        const char* text;
    } estimates[] = {{512, false, "225.0M"}, {1536, false, "675.0M"}, {128, false, "56.0M"},
                     {100, false, "43.0M"},  {100, true, "43.9M"},    {500, true, "219.7M"}};
    for (const auto& e : estimates)
        EXPECT_EQ(EstimateText(e.kbps, e.exact), e.text) << e.kbps;

    // The full frame rate is 30 frames for the 480-line standard and 25 for the 576-line one.
    EXPECT_EQ(FrameRateToFps(1, 0), 30);
    EXPECT_EQ(FrameRateToFps(2, 0), 25);
    EXPECT_EQ(FrameRateToFps(2, 14), 15);
    // 99 lies outside the frame codes and gives the same answer as code 0, the full rate of the
    // standard.
    EXPECT_EQ(FrameRateToFps(2, 99), 25);

    EXPECT_EQ(NetBitrateOf(512), 0x80000000u | 512u * 1024u);
    EXPECT_EQ(NetBitrateOf(10), 0x80000000u | 32768u); // kept within 32..8192 kbit/s
    EXPECT_EQ(NetKbpsOf(0x80000000u | 1000u * 1024u), 1000u);
    EXPECT_EQ(NetKbpsOf(19), 1024u); // the device's code form
}

TEST(StreamRules, ResolutionListsFollowTheChannel) {
    ChannelKind card;
    card.card = true;
    card.videoFormat = 1;
    auto items = ResolutionItems(card, kStreamMain);
    // ASSERT rather than EXPECT, because the next line indexes entry 3 and must not run on a
    // shorter list.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3].text, "DCIF(528*320)");
    card.noDcif = true;
    EXPECT_EQ(ResolutionItems(card, kStreamMain).size(), 4u);
    EXPECT_EQ(ResolutionItems(card, kStreamSub).size(), 2u);
    EXPECT_EQ(FrameRateItems(card, "full").size(), 30u);

    ChannelKind net;
    net.megapixel = true;
    EXPECT_EQ(ResolutionItems(net, kStreamMain).size(), 9u); // 16..19 only
    net.allMegapixel = true;
    items = ResolutionItems(net, kStreamMain);
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items.back().code, 31);
    EXPECT_EQ(items[1].text, "CIF   (352*288)");
    EXPECT_EQ(ResolutionItems(net, kStreamSub)[0].code, 2);
    EXPECT_EQ(FrameRateItems(net, "full").size(), 17u);
}

// A device stream block: type, resolution, bit-rate type, quality, bit rate, frame code, interval.
std::vector<BYTE> Block(BYTE resolution, BYTE type, DWORD bitrate, DWORD frame, WORD interval) {
    std::vector<BYTE> b(16, 0);
    b[0] = 1, b[1] = resolution, b[2] = type, b[3] = 2;
    // The 32-bit values lie at offsets 4 and 8 and the 16-bit interval at 12, copied in the host's
    // byte order.
    std::memcpy(&b[4], &bitrate, 4);
    std::memcpy(&b[8], &frame, 4);
    std::memcpy(&b[12], &interval, 2);
    b[14] = 2;
    return b;
}

TEST(StreamRules, DeviceStreamsReadAsPresetOrCustom) {
    const DWORD k1024 = 0x80000000u | 1024u * 1024u;
    // A preset needs three things at once: constant bit rate (type 1), an interval equal to the
    // full frame rate of the standard (25 for format 2, 30 for format 1) and a bit rate that is a
    // level of the list. The rows expecting custom break one of them. Code 19 comes out in the
    // flagged form, and resolution 40 is brought down to 31 without making the stream custom.
    struct {
        const char* what;
        DWORD videoFormat;
        std::vector<BYTE> block;
        BYTE custom;
        BYTE resolution;
        DWORD bitrate;
        WORD interval;
    } cases[] = {
        {"PAL full rate, 25, 1024 at CIF", 2, Block(1, 1, k1024, 0, 25), 0, 1, k1024, 25},
        {"PAL full rate, 30", 2, Block(1, 1, k1024, 0, 30), 1, 1, k1024, 30},
        {"NTSC full rate, 30", 1, Block(1, 1, k1024, 0, 30), 0, 1, k1024, 30},
        {"1000 kbit/s", 2, Block(1, 1, 0x80000000u | 1000u * 1024u, 0, 25), 1, 1, 0x80000000u | 1000u * 1024u,
         25},
        {"variable bit rate", 2, Block(1, 0, k1024, 0, 25), 1, 1, k1024, 25},
        {"code form", 2, Block(1, 1, 19, 0, 25), 0, 1, k1024, 25},
        {"code form, variable", 2, Block(1, 0, 19, 0, 25), 1, 1, k1024, 25},
        {"1080i stays 1080i", 2, Block(27, 1, k1024, 0, 25), 0, 27, k1024, 25},
        {"beyond the known codes", 2, Block(40, 1, k1024, 0, 25), 0, 31, k1024, 25},
    };
    for (const auto& c : cases) {
        StreamCompress s;
        BYTE custom = 0;
        NormaliseDeviceStream(c.videoFormat, s, custom, c.block.data());
        EXPECT_EQ(custom, c.custom) << c.what;
        EXPECT_EQ(s.Resolution, c.resolution) << c.what;
        EXPECT_EQ(s.VideoBitrate, c.bitrate) << c.what;
        EXPECT_EQ(s.IntervalFrameI, c.interval) << c.what;
    }
    // A stream that was custom stays custom.
    StreamCompress s;
    // The flag is read as well as written: this same block gives 0 in the first row of the table
    // when the flag starts at 0.
    BYTE custom = 1;
    NormaliseDeviceStream(2, s, custom, Block(1, 1, k1024, 0, 25).data());
    EXPECT_EQ(custom, 1);
}

TEST(StreamRules, ConversionsBetweenNetworkAndCaptureCard) {
    // The first pair fixes the element type, so the bare braces after it convert. 24 frames map to
    // code 0, the full rate, just as 25 do.
    for (auto [fps, code] : {std::pair{25u, 0u}, {24u, 0u}, {16u, 12u}, {1u, 5u}, {22u, 16u}, {0u, 0u}})
        EXPECT_EQ(CardToNetFrameRate(fps), code) << fps;
    EXPECT_EQ(NetToCardFrameRate(0, 30), 30u);
    EXPECT_EQ(NetToCardFrameRate(12, 25), 16u);
    EXPECT_EQ(NetBitrateToLocal(0x80000000u | 1000u * 1024u, 0, false), 512u); // no level: the fourth
    EXPECT_EQ(NetBitrateToLocal(0x80000000u | 768u * 1024u, 0, false), 768u);
    EXPECT_EQ(NetBitrateToLocal(0x80000000u | 1000u * 1024u, 0, true), 1000u);

    CompressInfo net;
    net.Main.Resolution = 4; // 2CIF
    net.Main.VideoFrameRate = 0;
    net.Main.InervalIBPFrame = 2; // single P frames on a network camera
    net.Main.VideoBitrate = 0x80000000u | 1024u * 1024u;
    net.Sub.Resolution = 2;
    net.Evt.Resolution = 16;
    CompressInfo card;
    card.Evt.Resolution = 3;
    // With 25 as the full rate, code 0 becomes 25 frames and 0x80100000 becomes 1024 kbit/s. The
    // event resolution 16 has no counterpart on the card and replaces the 3 set above with 0,
    // unlike the main stream tested below.
    NetToLocalCompress(card, net, 25);
    EXPECT_EQ(card.Main.Resolution, 2);
    EXPECT_EQ(card.Main.VideoFrameRate, 25u);
    EXPECT_EQ(card.Main.InervalIBPFrame, 0);
    EXPECT_EQ(card.Main.VideoBitrate, 1024u);
    EXPECT_EQ(card.Sub.Resolution, 1);
    EXPECT_EQ(card.Evt.Resolution, 0);
    // A megapixel record stream leaves the capture card's own resolution.
    net.Main.Resolution = 16;
    card.Main.Resolution = 3;
    NetToLocalCompress(card, net, 25);
    EXPECT_EQ(card.Main.Resolution, 3);

    CompressInfo back;
    // The way back: 25 frames return to code 0, 1024 to the flagged bits per second and frame
    // pattern 0 to 2, while resolution 3 is the same number on both sides.
    LocalToNetCompress(back, card);
    EXPECT_EQ(back.Main.Resolution, 3);
    EXPECT_EQ(back.Main.VideoFrameRate, 0u);
    EXPECT_EQ(back.Main.InervalIBPFrame, 2);
    EXPECT_EQ(back.Main.VideoBitrate, 0x80000000u | 1024u * 1024u);
}

TEST(StreamRules, ReadDeviceCompressFromTheSimulator) {
    tavo::test::SimulatorLogin device(9, 2);
    ASSERT_TRUE(device.Start());
    devsim::Simulator& sim = *device.sim;
    const int32_t login = device.login;

    // The simulator's main stream: 4CIF, constant 1024 kbit/s, full rate, interval 30 (a preset on
    // a 480-line camera); its sub stream of 32 kbit/s at CIF is no level of the CIF row.
    CompressInfo c;
    // A value the device does not report, so the 1 expected below shows that its event block was
    // taken over.
    c.Evt.StreamType = 0x80;
    ASSERT_TRUE(ReadDeviceCompress(login, 2, 1, c));
    EXPECT_EQ(c.recCustom, 0);
    EXPECT_EQ(c.Main.Resolution, 3);
    EXPECT_EQ(c.Main.VideoBitrate, 0x80000000u | 1024u * 1024u);
    EXPECT_EQ(c.netCustom, 1);
    EXPECT_EQ(c.Sub.VideoBitrate, 0x80008000u);
    EXPECT_EQ(c.Evt.StreamType, 1); // the device's event block: audio, not enabled
    EXPECT_EQ(c.evtCustom, 0);

    // Without the event block the event stream is switched off; the rest is read.
    sim.SetConfigUnsupported(132, true);
    c.Evt.StreamType = 0x81;
    // Cleared so that the 3 expected afterwards can come from this second read alone.
    c.Main.Resolution = 0;
    EXPECT_TRUE(ReadDeviceCompress(login, 2, 1, c));
    EXPECT_EQ(c.Evt.StreamType, 1);
    EXPECT_EQ(c.Main.Resolution, 3);

    // A failed read of the streams changes nothing.
    sim.SetRefuseConfigReads(true);
    CompressInfo before = c;
    // Both copies get a resolution the device does not hold (it reports 3), so a failing read that
    // had already written the main stream would show in the byte comparison.
    c.Main.Resolution = 1;
    before.Main.Resolution = 1;
    EXPECT_FALSE(ReadDeviceCompress(login, 2, 1, c));
    EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
}

} // namespace
