// The decode channel wrapper on the simulated card.
#include "tvwall/decode_channel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Drives one CDecodeChannel through its life on a simulated card with two outputs and four decode
// channels, and checks its result codes against what the card recorded. The order is Init, Open,
// then StartPlay, which StartPlaying performs for the tests that need a running channel. Effects
// are read back from the decoder's state, the display regions and the call log. The card is
// configured anew before each fixture test and reset afterwards.
class DecodeChannel : public ::testing::Test {
protected:
    void SetUp() override { vantsdk::Configure({{7}, 2, 4, 0}); }
    void TearDown() override { vantsdk::Configure({}); }
    // A channel that plays decoder 1 with a 40-byte header.
    void StartPlaying() {
        ASSERT_EQ(channel.Init(parent, parent), 0);
        ASSERT_EQ(channel.Open(1), 0);
        ASSERT_EQ(channel.StartPlay(header, 40, 0), 0);
        ASSERT_TRUE(channel.IsPlaying());
    }
    CDecodeChannel channel;
    HWND parent = reinterpret_cast<HWND>(1);
    BYTE header[40]{};
};

} // namespace

// Before Init the integer calls answer 100. After Init with no decoder chosen, Open keeps the
// index 0xFFFF although it answers -1, and the empty log shows that nothing reached the card.
TEST_F(DecodeChannel, UninitialisedAndUnsetChannels) {
    EXPECT_EQ(channel.Open(1), 100);
    EXPECT_EQ(channel.ChannelClose(), 100);
    EXPECT_EQ(channel.UpdateDisplay(), 100);
    EXPECT_EQ(channel.StartPlay(header, 40, 0), 100);
    EXPECT_FALSE(channel.InputData(header, 40));
    ASSERT_EQ(channel.Init(nullptr, nullptr), 0);
    EXPECT_EQ(channel.Open(0xFFFF), -1);
    EXPECT_EQ(channel.DecoderIndex(), 0xFFFF);
    EXPECT_EQ(channel.ChannelClose(), 0);
    EXPECT_EQ(channel.UpdateDisplay(), -1);
    EXPECT_EQ(channel.ShowOnTVOut(2), 0);
    EXPECT_TRUE(vantsdk::CallLog().empty());
}

TEST_F(DecodeChannel, StartPlayOnAPlayingChannelStopsIt) {
    StartPlaying();
    // Starting at -1 means the later value 1, the decoder's index, can only come from the
    // callback.
    int closed = -1;
    channel.SetCloseNotify([&](CDecodeChannel*, int index) { closed = index; });
    EXPECT_EQ(channel.StartPlay(header, 40, 0), 0);
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(vantsdk::Decoder(1).channelOpen);
}

TEST_F(DecodeChannel, FailedStartClosesTheChannel) {
    ASSERT_EQ(channel.Init(parent, parent), 0);
    ASSERT_EQ(channel.Open(1), 0);
    // One byte short of the 40 that StartPlaying uses; the failure must also undo the successful
    // Open.
    EXPECT_EQ(channel.StartPlay(header, 39, 0), int(HWERR_FILEHEADER_UNKNOWN));
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_FALSE(vantsdk::Decoder(1).channelOpen);
}

// The feed takes partial counts until every byte is in; a refusal by the decoder ends it and is
// answered as a failure.
TEST_F(DecodeChannel, InputDataTakesPartialCountsAndStopsOnErrors) {
    EXPECT_EQ(channel.Init(parent, parent), 0);
    EXPECT_TRUE(channel.InputData(header, 40)); // not playing: nothing to do
    // This runs Init a second time, so a repeated Init has to answer 0 as well.
    StartPlaying();
    EXPECT_TRUE(channel.InputData(header, 0));
    // With 16 bytes taken per call, the 40 go in as 16, 16 and 8.
    vantsdk::SetInputChunk(16);
    EXPECT_TRUE(channel.InputData(header, 40));
    EXPECT_EQ(vantsdk::Decoder(1).bytesTaken, 40u);
    vantsdk::SetFault("HW_InputData", HWERR_ORDER);
    EXPECT_FALSE(channel.InputData(header, 40)); // refused: not moving before the data either
    EXPECT_EQ(vantsdk::Decoder(1).bytesTaken, 40u);
    vantsdk::ClearFaults();
    EXPECT_TRUE(channel.InputData(header, 40));
    EXPECT_EQ(vantsdk::Decoder(1).bytesTaken, 80u);
}

TEST_F(DecodeChannel, SpeedPauseAndTVOutput) {
    StartPlaying();
    ASSERT_EQ(channel.SetSpeed(-4), 0);
    // Cleared so that the count below covers ResumeNormal's calls alone.
    vantsdk::ClearCallLog();
    ASSERT_EQ(channel.ResumeNormal(), 0);
    const auto log = vantsdk::CallLog();
    ASSERT_EQ(log.size(), 2u); // speed already -4: only read and resumed
    EXPECT_EQ(log[1], "HW_Pause(1,0)=0");

    EXPECT_EQ(channel.ShowOnTVOut(3), 1); // no region, still routed to display 0 region 0
    EXPECT_TRUE(vantsdk::DisplayRegions(0).empty());
    EXPECT_EQ(vantsdk::CallLog().back(),
              "SetDecoderVideoExtOutput(1,1,0,0)=" + std::to_string(int(HWERR_PARA_OVER)));
    EXPECT_EQ(channel.ShowOnTVOut(1), 1);
    const auto regions = vantsdk::DisplayRegions(0);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect.height, 488u);
    // A COLORREF holds blue, green and red from the high byte down, so this is green 64.
    EXPECT_EQ(regions[0].rect.color, COLORREF(0x004000));
    EXPECT_EQ(regions[0].source.channel, 1);
    EXPECT_EQ(channel.HideFromTVOut(), 1);
    EXPECT_TRUE(vantsdk::DisplayRegions(0).empty());
    EXPECT_EQ(channel.Close(), 0);
    EXPECT_FALSE(vantsdk::Decoder(1).channelOpen);
}

TEST(DecodeChannelCodes, NamesOfResultCodes) {
    // The preset text proves that success empties the string.
    std::string text = "x";
    EXPECT_TRUE(IsFunctionSuccesful(0, &text));
    EXPECT_EQ(text, "");
    // Names are compared exactly, spaces included; a code without a name falls back to lower-case
    // hex.
    const std::pair<DWORD, const char*> cases[] = {
        {100, "ERROR_UNINITAL"},
        {0xC1000003, " HWERR_DDRAW_CREATE_FAILED"},
        {0xC1000004, "DHWERR_DDRAW_CAPS_FAULT"},
        {0xC100001A, "HWERR_INVALID_FILE "},
        {0xC100000E, "IsFunctionSuccesful iRet = c100000e"},
        {7, "IsFunctionSuccesful iRet = 7"},
    };
    for (const auto& [code, name] : cases) {
        // The cast keeps the bits: 0xC100000E is negative as an int and still prints as c100000e.
        EXPECT_FALSE(IsFunctionSuccesful(int(code), &text));
        EXPECT_EQ(text, name);
    }
}
