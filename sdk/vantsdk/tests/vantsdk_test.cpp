#include "media/streamgen/writer.h"
#include "sdk/vantsdk/vantsdk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>

namespace {

class Card : public ::testing::Test {
protected:
    void SetUp() override { vantsdk::Configure({{7}, 4, 8, 2}); }
    void TearDown() override { vantsdk::Configure({}); }
};

std::vector<BYTE> Stream(int frames) {
    streamgen::GenOptions o;
    o.clip.frames = frames;
    o.clip.gop = frames;
    std::vector<BYTE> data;
    streamgen::Manifest m;
    std::string error;
    EXPECT_TRUE(streamgen::GenerateStream(o, &data, &m, &error)) << error;
    return data;
}

} // namespace

// The inventory comes from a settings file, single keys from the environment override it, and the
// counts are clamped to the card's tables.
TEST(VantsdkInventory, SettingsFileAndEnvironment) {
    const std::string path = ::testing::TempDir() + "vantsdk.cfg";
    std::ofstream(path) << "# card\nboards=7,20\ndisplays=4\ndecoders=40\ncaptures=3\ncapturetype=23\n";
    setenv("VANTSDK_CONFIG", path.c_str(), 1);
    setenv("VANTSDK_DISPLAYS", "17", 1);
    const vantsdk::Inventory inventory = vantsdk::LoadInventory();
    unsetenv("VANTSDK_CONFIG");
    unsetenv("VANTSDK_DISPLAYS");
    EXPECT_EQ(inventory.boardTypes, (std::vector<DWORD>{7, 20}));
    EXPECT_EQ(inventory.displays, 16);
    EXPECT_EQ(inventory.decoders, 16);
    EXPECT_EQ(inventory.captures, 3);
    EXPECT_TRUE(vantsdk::LoadInventory().boardTypes.empty()); // nothing set: an empty card

    vantsdk::Configure(inventory);
    EXPECT_EQ(GetBoardCount(), 2);
    DS_BOARD_DETAIL detail{};
    EXPECT_EQ(GetBoardDetail(1, &detail), 0);
    EXPECT_EQ(detail.type, 20u);
    EXPECT_EQ(GetBoardDetail(2, &detail), int(HWERR_PARA_OVER));
    EXPECT_EQ(GetDisplayChannelCount(), 16);
    DWORD type = 0;
    EXPECT_EQ(GetEncodeChannelType(2, &type), 0);
    EXPECT_EQ(type, 23u);
    EXPECT_EQ(GetEncodeChannelType(3, &type), int(HWERR_PARA_OVER));
    vantsdk::Configure({});
}

TEST_F(Card, FaultsReturnTheirCodesUntilCleared) {
    vantsdk::SetFault("GetBoardDetail", HWERR_DSPOPEN);
    vantsdk::SetFault("HW_InitDecDevice", HWERR_DSPLOAD);
    DS_BOARD_DETAIL detail{};
    LONG count = -1;
    EXPECT_EQ(GetBoardDetail(0, &detail), int(HWERR_DSPOPEN));
    EXPECT_EQ(HW_InitDecDevice(&count), int(HWERR_DSPLOAD));
    EXPECT_EQ(count, -1);
    vantsdk::ClearFaults();
    EXPECT_EQ(HW_InitDecDevice(&count), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(vantsdk::CallLog().back(), "HW_InitDecDevice()=0");
}

// Streams open only with a 40-byte header, play only after HW_Play, may take less than offered,
// and refuse streams while the fault is set.
TEST_F(Card, StreamsTakeOnlyTheFortyByteHeader) {
    HANDLE h = nullptr;
    ASSERT_EQ(HW_ChannelOpen(3, &h), 0);
    BYTE header[41]{};
    EXPECT_EQ(HW_OpenStream(h, header, 39), int(HWERR_FILEHEADER_UNKNOWN));
    EXPECT_EQ(HW_OpenStream(h, header, 41), int(HWERR_FILEHEADER_UNKNOWN));
    vantsdk::SetFault("HW_OpenStream", HWERR_CHANNELMAGIC_MISMATCH);
    EXPECT_EQ(HW_OpenStream(h, header, 40), int(HWERR_CHANNELMAGIC_MISMATCH));
    vantsdk::SetFault("HW_OpenStream", 0);
    EXPECT_FALSE(vantsdk::Decoder(3).streamOpen);

    ASSERT_EQ(HW_OpenStream(h, header, 40), 0);
    EXPECT_EQ(HW_InputData(h, header, 10), int(HWERR_ORDER)); // not playing yet
    ASSERT_EQ(HW_Play(h), 0);
    vantsdk::SetInputChunk(4);
    EXPECT_EQ(HW_InputData(h, header, 10), 4);
    vantsdk::SetInputChunk(0);
    EXPECT_EQ(HW_InputData(h, header, 10), 10);
    EXPECT_EQ(vantsdk::Decoder(3).bytesTaken, 14u);
    EXPECT_EQ(HW_InputData(nullptr, header, 10), int(HWERR_INVALID_HANDLE));
    EXPECT_EQ(HW_ChannelOpen(8, &h), int(HWERR_PARA_OVER));
}

// A region keeps its source until the display's regions are set again or cleared; the render shows
// the decoded picture in its region, the capture test picture, or the region's colour.
TEST_F(Card, RegionsRouteSourcesAndRender) {
    const REGION_PARAM four[4] = {{0, 0, 352, 288, 0x004000, 0},
                                  {352, 0, 352, 288, 0x0000FF, 0},
                                  {0, 288, 352, 288, 0x00FF00, 0},
                                  {352, 288, 352, 288, 0xFF0000, 0}};
    EXPECT_EQ(SetDisplayRegion(4, 4, four, 0), int(HWERR_PARA_OVER));
    EXPECT_EQ(SetDisplayRegion(1, 17, four, 0), int(HWERR_PARA_OVER));
    ASSERT_EQ(SetDisplayRegion(1, 4, four, 0), 0);
    EXPECT_EQ(SetDecoderVideoExtOutput(2, 0, 1, 1, 4, 0), int(HWERR_PARA_OVER));
    EXPECT_EQ(SetEncoderVideoExtOutput(2, 0, 1, 1, 1, 0), int(HWERR_PARA_OVER)); // 2 capture channels
    ASSERT_EQ(SetDecoderVideoExtOutput(2, 0, 1, 1, 0, 0), 0);
    ASSERT_EQ(SetEncoderVideoExtOutput(1, 0, 1, 1, 1, 0), 0);

    HANDLE h = nullptr;
    ASSERT_EQ(HW_ChannelOpen(2, &h), 0);
    const std::vector<BYTE> stream = Stream(10);
    ASSERT_EQ(HW_OpenStream(h, stream.data(), 40), 0);
    ASSERT_EQ(HW_Play(h), 0);
    ASSERT_EQ(HW_InputData(h, stream.data() + 40, DWORD(stream.size() - 40)), int(stream.size() - 40));
    const vantsdk::DecoderInfo info = vantsdk::Decoder(2);
    EXPECT_GT(info.framesDecoded, 0);
    EXPECT_EQ(info.width, 176);

    auto regions = vantsdk::DisplayRegions(1);
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0].source.kind, vantsdk::RegionSource::Decoder);
    EXPECT_EQ(regions[1].source.kind, vantsdk::RegionSource::Encoder);
    EXPECT_EQ(regions[2].source.kind, vantsdk::RegionSource::None);

    const gui::Picture picture = vantsdk::RenderDisplay(1);
    ASSERT_EQ(picture.width, 704);
    ASSERT_EQ(picture.height, 576);
    EXPECT_EQ(picture.Row(400)[100], 0xFF00FF00u); // region 2: its colour, green
    EXPECT_EQ(picture.Row(400)[500], 0xFF0000FFu); // region 3: blue (0xFF0000 is blue)
    EXPECT_NE(picture.Row(100)[100], 0xFF004000u); // region 0: a decoded picture
    const std::string png = ::testing::TempDir() + "vantsdk_display1.png";
    EXPECT_TRUE(vantsdk::SaveDisplayPng(1, png.c_str()));
    EXPECT_FALSE(vantsdk::SaveDisplayPng(4, png.c_str()));

    // Disconnecting leaves the region's colour; clearing the display drops every region.
    ASSERT_EQ(SetDecoderVideoExtOutput(2, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(vantsdk::DisplayRegions(1)[0].source.kind, vantsdk::RegionSource::None);
    ASSERT_EQ(ClearDisplayRegion(1, ULONG(-1)), 0);
    EXPECT_TRUE(vantsdk::DisplayRegions(1).empty());
}

TEST_F(Card, MonitorWindowShowsTheDisplay) {
    const REGION_PARAM one = {0, 0, 704, 480, 0x0000FF, 0};
    ASSERT_EQ(SetDisplayRegion(0, 1, &one, 0), 0);
    HWND hwnd = vantsdk::MonitorWindow(0, 10, 10);
    ASSERT_NE(hwnd, nullptr);
    char title[32] = "";
    GetWindowText(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "TV monitor 1");
    const std::string png = ::testing::TempDir() + "vantsdk_monitor.png";
    ASSERT_TRUE(gui::SaveWindowPng(hwnd, png.c_str()));
    gui::Picture saved;
    ASSERT_TRUE(gui::LoadPicture(png.c_str(), &saved));
    EXPECT_EQ(saved.width, 704);
    EXPECT_EQ(saved.height, 480);
    EXPECT_EQ(saved.Row(240)[352] & 0xFFFFFFu, 0xFF0000u); // red
    DestroyWindow(hwnd);
}

// The snapshot writer puts each output's picture into the folder, replaced whole each round.
TEST(VantsdkSnapshots, EachOutputIsWrittenAsAPicture) {
    vantsdk::Configure({{7}, 2, 2, 0});
    const std::string dir = ::testing::TempDir() + "vantsdk_snapshots_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    REGION_PARAM region{0, 0, 704, 576, RGB(0, 64, 0), 0};
    ASSERT_EQ(SetDisplayRegion(1, 1, &region, 0), 0);
    // The writer runs to the end of the process: a repeated run of the case finds the first run's.
    static const bool started = vantsdk::StartSnapshots(dir.c_str(), 20);
    ASSERT_TRUE(started);
    EXPECT_FALSE(vantsdk::StartSnapshots(dir.c_str(), 20)) << "one writer";
    const std::string second = dir + "/tv-out2.png";
    std::filesystem::remove(second); // the next round writes it again
    for (int i = 0; i < 500 && !std::filesystem::exists(second); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gui::Picture picture;
    ASSERT_TRUE(gui::LoadPicture(second.c_str(), &picture));
    EXPECT_EQ(picture.width, 704);
    EXPECT_TRUE(std::filesystem::exists(dir + "/tv-out1.png"));
}
