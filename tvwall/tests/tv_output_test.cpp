// The TV output engine on the simulated card (4 outputs, 8 decode channels, 4 capture channels):
// routing through the card's introspection, regions, single camera, feeds and a stop racing them.
#include "tv_fixture.h"

#include <atomic>
#include <thread>

namespace {

using vantsdk::RegionSource;

int Count(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : log)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

} // namespace

// Sixteen network cameras on 8 decode channels: cells 0-7 get decode channels 7 down to 0, the
// other cells report 6004 and stay empty.
TEST_F(TVOutput, NetworkCamerasTakeDecodeChannelsFromTheTop) {
    TVWALL_LAYOUT l = Layout(1, {4}, {1}, {0});
    for (int j = 0; j < 16; ++j)
        l.nCamera[0][j] = j;
    ApplyStored(l);
    const auto regions = vantsdk::DisplayRegions(0);
    ASSERT_EQ(regions.size(), 16u);
    for (int j = 0; j < 16; ++j) {
        SCOPED_TRACE(j);
        if (j < 8) {
            EXPECT_EQ(regions[j].source.kind, RegionSource::Decoder);
            EXPECT_EQ(regions[j].source.channel, 7 - j);
            EXPECT_EQ(g_TVWallRoute[j].useCount, 1);
        } else {
            EXPECT_EQ(regions[j].source.kind, RegionSource::None);
            EXPECT_EQ(g_TVWallRoute[j].useCount, 0);
        }
    }
    EXPECT_EQ(messages, std::vector<UINT>(8, IDS_TVWALL_NO_DECODER));
    EXPECT_EQ(g_nDecChannelFree, 0);
    // The engine pairs each routed camera with its decode channel.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(theApp.m_sys.m_TVWallCamera[c], 7 - c);
}

TEST_F(TVOutput, LocalCameraShowsOnceThroughTheCaptureChannel) {
    MakeLocal(20, 2);
    TVWALL_LAYOUT l = Layout(1, {1}, {1}, {0});
    l.nCamera[0][0] = 20;
    l.nCamera[0][1] = 20;
    l.nCamera[0][2] = 3;
    ApplyStored(l);
    const auto regions = vantsdk::DisplayRegions(0);
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0].source.kind, RegionSource::Encoder);
    EXPECT_EQ(regions[0].source.channel, 2);
    EXPECT_EQ(regions[1].source.kind, RegionSource::None);
    EXPECT_EQ(regions[2].source.kind, RegionSource::Decoder);
    EXPECT_EQ(regions[2].source.channel, 7);
    EXPECT_EQ(messages, std::vector<UINT>{IDS_TVWALL_ALREADY_ON_WALL});
    EXPECT_EQ(g_nDecChannelFree, 7); // a local camera takes no decode channel
}

// Display channel -1 routes nothing (and never reaches the card as display -2); a split mode of 7
// or more sets no regions and routes cell 0 only.
TEST_F(TVOutput, HiddenOutputsAndUnknownModes) {
    TVWALL_LAYOUT l = Layout(2, {1, 7}, {-1, 2}, {0, 0});
    for (int j = 0; j < 4; ++j)
        l.nCamera[0][j] = l.nCamera[1][j] = j;
    ApplyStored(l);
    const auto log = vantsdk::CallLog();
    EXPECT_EQ(Count(log, "SetDisplayRegion"), 0);
    EXPECT_EQ(Count(log, "SetDecoderVideoExtOutput(7,1,1,0)"), 1); // cell 0 of output 2 only
    EXPECT_EQ(Count(log, "SetDecoderVideoExtOutput"), 1);
    EXPECT_EQ(g_nDecChannelFree, 7);
    EXPECT_TRUE(messages.empty());
    for (int j = 1; j < 4; ++j)
        EXPECT_EQ(g_TVWallRoute[j].useCount, 0);
}

TEST_F(TVOutput, RegionsOfEveryModeInBothStandards) {
    TVWALL_LAYOUT l;
    const UINT counts[7] = {1, 4, 9, 6, 16, 8, 13};
    for (LONG standard : {0, 1}) {
        for (LONG mode = 0; mode < 7; ++mode) {
            SCOPED_TRACE(::testing::Message() << "standard " << standard << " mode " << mode);
            ASSERT_TRUE(l.TVWallSetRegions(standard, mode, 3));
            const auto regions = vantsdk::DisplayRegions(2);
            ASSERT_EQ(regions.size(), counts[mode]);
            for (size_t n = 0; n < regions.size(); ++n) {
                const REGION_PARAM& r = regions[n].rect;
                EXPECT_LE(r.left + r.width, 704u);
                EXPECT_LE(r.top + r.height, standard ? 480u : 576u);
                EXPECT_EQ(r.color, RGB(8 * n, 64 + 8 * n, 12 * n));
            }
        }
    }
    ASSERT_TRUE(l.TVWallSetRegions(1, 6, 3));
    const REGION_PARAM r5 = vantsdk::DisplayRegions(2)[5].rect;
    EXPECT_EQ((std::vector<UINT>{r5.left, r5.top, r5.width, r5.height}),
              (std::vector<UINT>{176, 120, 352, 240}));
    EXPECT_EQ(vantsdk::DisplayRegions(2)[0].rect.color, COLORREF(0x004000));
    EXPECT_FALSE(l.TVWallSetRegions(0, 0, -1));
    EXPECT_FALSE(l.TVWallSetRegions(0, 0, 17));
}

// A network camera alone on an output always uses decode channel 0 and leaves the wall's free
// count and use counts as they were.
TEST_F(TVOutput, ShowCameraUsesDecodeChannelZeroAndKeepsTheCounts) {
    TVWALL_LAYOUT l = Layout(1, {1}, {1}, {0});
    l.nCamera[0][0] = 4;
    l.nCamera[0][1] = 5;
    ApplyStored(l);
    ASSERT_EQ(g_nDecChannelFree, 6);
    g_TVOutHolders.m_bPlaybackOnTV = TRUE;
    g_TVOutHolders.m_nPlaybackOnTVWindow = 2;
    TVWALL_LAYOUT pane;
    ASSERT_TRUE(pane.TVWallShowCamera(9, 2, 0));
    EXPECT_EQ(g_nDecChannelFree, 6);
    EXPECT_EQ(g_TVWallRoute[4].useCount, 1);
    EXPECT_EQ(g_TVWallRoute[9].useCount, 0);
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPlaybackOnTVWindow, -1);
    const auto regions = vantsdk::DisplayRegions(1);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].source.kind, RegionSource::Decoder);
    EXPECT_EQ(regions[0].source.channel, 0);
    EXPECT_EQ(theApp.m_sys.m_TVWallCamera[0], 9);
    EXPECT_EQ(theApp.m_sys.m_TVWallCamera[7], -1); // the wall's pairs are gone
    EXPECT_FALSE(pane.TVWallShowCamera(64, 1, 0));
    EXPECT_FALSE(pane.TVWallShowCamera(1, 0, 0));
}

// Only a 40-byte header opens a decode stream; the block that opens it is fed too.
TEST_F(TVOutput, OnlyAFortyByteHeaderOpensTheStream) {
    const std::vector<BYTE> header(41, 0x11), block(100, 0x22);
    for (DWORD length : {39u, 41u}) {
        theApp.m_sys.SysKeepDevStreamHead(6, header.data(), LONG(length), TRUE);
        TVWALL_LAYOUT::TVWallLiveFeed(block.data(), DWORD(block.size()), 6, 2);
        wall.TVWallPlaybackFeed(3, 1, block.data(), DWORD(block.size()), nullptr, header.data(), length);
    }
    EXPECT_FALSE(vantsdk::Decoder(2).streamOpen);
    EXPECT_FALSE(vantsdk::Decoder(3).streamOpen);
    EXPECT_EQ(Count(vantsdk::CallLog(), "HW_OpenStream"), 0);

    theApp.m_sys.SysKeepDevStreamHead(6, header.data(), 39, TRUE);
    theApp.m_sys.SysKeepDevStreamHead(6, header.data(), 40, FALSE); // the sub-stream header serves
    TVWALL_LAYOUT::TVWallLiveFeed(block.data(), DWORD(block.size()), 6, 2);
    wall.TVWallPlaybackFeed(3, 1, block.data(), DWORD(block.size()), nullptr, header.data(), 40);
    for (int c : {2, 3}) {
        EXPECT_TRUE(vantsdk::Decoder(c).playing) << c;
        EXPECT_EQ(vantsdk::Decoder(c).bytesTaken, 100u) << c;
    }
    // Out-of-table channels and cameras never reach the card.
    vantsdk::ClearCallLog();
    TVWALL_LAYOUT::TVWallLiveFeed(block.data(), 100, 64, 2);
    TVWALL_LAYOUT::TVWallLiveFeed(block.data(), 100, 6, 16);
    EXPECT_FALSE(wall.TVWallPlaybackFeed(-1, 1, block.data(), 100, nullptr, header.data(), 40));
    EXPECT_TRUE(vantsdk::CallLog().empty());
}

// Live and playback feeds keep opening and feeding streams while the UI thread stops all decoding
// again and again. Built with -fsanitize=thread (tvwall/CMakeLists.txt) this shows the guard; in
// every build it checks that the channels end consistent with their flags.
TEST_F(TVOutput, StopRacingTheFeeds) {
    const std::vector<BYTE> header(40, 0x11), block(64, 0x22);
    theApp.m_sys.SysKeepDevStreamHead(6, header.data(), 40, TRUE);
    std::atomic<bool> run{true};
    std::vector<std::thread> feeders;
    for (int t = 0; t < 3; ++t)
        feeders.emplace_back([&, t] {
            while (run.load()) {
                for (LONG c = 0; c < 8; ++c) {
                    if (t == 0)
                        TVWALL_LAYOUT::TVWallLiveFeed(block.data(), DWORD(block.size()), 6, c);
                    else
                        wall.TVWallPlaybackFeed(c, 1, block.data(), DWORD(block.size()), nullptr,
                                                header.data(), 40);
                }
            }
        });
    for (int i = 0; i < 200; ++i) {
        TVWALL_LAYOUT ui;
        ui.TVWallStopAllDecode();
    }
    run = false;
    for (std::thread& t : feeders)
        t.join();
    for (LONG c = 0; c < 8; ++c)
        EXPECT_EQ(g_bDecStreamOpen[c] != 0, vantsdk::Decoder(c).streamOpen) << c;
    wall.TVWallStopAllDecode();
    for (LONG c = 0; c < 8; ++c)
        EXPECT_FALSE(vantsdk::Decoder(c).streamOpen) << c;
}

TEST_F(TVOutput, DecodeDeviceFailuresAndRelease) {
    TVWallResetRoutes();
    vantsdk::SetFault("HW_InitDecDevice", HWERR_DSPLOAD);
    EXPECT_FALSE(wall.TVWallInitDecodeDevice());
    EXPECT_EQ(g_nDecChannelFree, 0);
    vantsdk::ClearFaults();
    EXPECT_TRUE(wall.TVWallInitDecodeDevice());
    EXPECT_EQ(g_nDecChannelFree, 8);
    EXPECT_TRUE(wall.TVWallCloseDecodeChannels());
    EXPECT_FALSE(vantsdk::Decoder(0).channelOpen);
    EXPECT_TRUE(wall.TVWallReleaseDecodeDevice());
    vantsdk::SetFault("HW_ReleaseDecDevice", HWERR_DSPLOAD);
    EXPECT_FALSE(wall.TVWallReleaseDecodeDevice());
}

// One holder of the outputs at a time: playback takes them from a live camera, the wall layout
// from both.
TEST_F(TVOutput, PlaybackAndWallTakeTheOutputsFromOtherHolders) {
    g_TVOutHolders.m_bPreviewOnTV = TRUE;
    g_TVOutHolders.m_nPreviewOnTVCamera = 9;
    TVWALL_LAYOUT window;
    ASSERT_TRUE(window.TVWallShowPlayback(2, 2));
    EXPECT_FALSE(g_TVOutHolders.m_bPreviewOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPreviewOnTVCamera, -1);
    const auto regions = vantsdk::DisplayRegions(1);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect.height, 576u);
    EXPECT_EQ(regions[0].source.channel, 2);
    EXPECT_FALSE(window.TVWallShowPlayback(16, 2));
    EXPECT_FALSE(window.TVWallShowPlayback(2, 0));

    g_TVOutHolders.m_bPlaybackOnTV = TRUE;
    g_TVOutHolders.m_nPlaybackOnTVWindow = 2;
    g_TVOutHolders.m_bPreviewOnTV = TRUE;
    g_TVOutHolders.m_nPreviewOnTVCamera = 9;
    ApplyStored(Layout(1, {0}, {1}, {0}));
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPlaybackOnTVWindow, -1);
    EXPECT_FALSE(g_TVOutHolders.m_bPreviewOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPreviewOnTVCamera, -1);
}

// The engine's start opens every decode channel of the card; its stop closes them and releases the
// decode device.
TEST(TVWallEngineSteps, TheEngineOpensAndClosesTheDecodeDevice) {
    vantsdk::Configure({{7}, 2, 3, 0});
    CSysCore::SysOpenTVWallDevice();
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(vantsdk::Decoder(c).channelOpen) << c;
    EXPECT_EQ(g_nDecChannelFree, 3);
    vantsdk::ClearCallLog();
    CSysCore::SysCloseTVWallDevice();
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(vantsdk::Decoder(c).channelOpen) << c;
    const auto log = vantsdk::CallLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("HW_ReleaseDecDevice", 0), 0u) << log.back();
    TVWallResetRoutes();
    vantsdk::Configure({});
}

// The live view pane's "on TV" toggle: a camera alone on output 1, another camera takes it over,
// the second toggle of the camera on TV (or its pane stopping) gives the outputs back to the wall.
TEST_F(TVOutput, ThePreviewToggleTakesOutputOneAndGivesItBack) {
    TVWALL_LAYOUT l = Layout(2, {0, 0}, {1, 2}, {0, 0});
    l.nCamera[0][0] = 3;
    l.nCamera[1][0] = 4;
    ApplyStored(l);
    const auto wallShown = [&] {
        EXPECT_FALSE(g_TVOutHolders.m_bPreviewOnTV);
        EXPECT_EQ(g_TVOutHolders.m_nPreviewOnTVCamera, -1);
        const auto regions = vantsdk::DisplayRegions(0);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].source.channel, 7);
        EXPECT_EQ(theApp.m_sys.m_TVWallCamera[7], 3);
        EXPECT_EQ(theApp.m_sys.m_TVWallCamera[6], 4);
    };
    wallShown();
    for (LONG camera : {5, 6}) {
        SCOPED_TRACE(camera);
        EXPECT_TRUE(TVWallTogglePreview(camera));
        EXPECT_TRUE(g_TVOutHolders.m_bPreviewOnTV);
        EXPECT_EQ(g_TVOutHolders.m_nPreviewOnTVCamera, camera);
        const auto regions = vantsdk::DisplayRegions(0);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].source.kind, RegionSource::Decoder);
        EXPECT_EQ(regions[0].source.channel, 0);
        EXPECT_EQ(theApp.m_sys.m_TVWallCamera[0], camera);
        EXPECT_EQ(theApp.m_sys.m_TVWallCamera[7], -1);
    }
    // Camera 5 no longer holds the output: its pane stopping changes nothing; a bad camera neither.
    TVWallPreviewStopped(5);
    EXPECT_FALSE(TVWallTogglePreview(64));
    EXPECT_EQ(g_TVOutHolders.m_nPreviewOnTVCamera, 6);
    EXPECT_FALSE(TVWallTogglePreview(6));
    wallShown();
    ASSERT_TRUE(TVWallTogglePreview(5));
    TVWallPreviewStopped(5);
    wallShown();
}

// The playback window's toggle: its decode channel alone on the chosen output, taken from a live
// camera; a window or output the card does not have is refused and changes nothing.
TEST_F(TVOutput, ThePlaybackToggleTakesTheChosenOutputAndGivesItBack) {
    TVWALL_LAYOUT l = Layout(2, {0, 0}, {1, 2}, {0, 0});
    l.nCamera[1][0] = 4;
    ApplyStored(l);
    ASSERT_TRUE(TVWallTogglePreview(5));
    EXPECT_TRUE(TVWallTogglePlayback(2, 1));
    EXPECT_FALSE(g_TVOutHolders.m_bPreviewOnTV);
    EXPECT_TRUE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPlaybackOnTVWindow, 2);
    auto regions = vantsdk::DisplayRegions(1);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].source.kind, RegionSource::Decoder);
    EXPECT_EQ(regions[0].source.channel, 2);
    // Only the window on TV feeds its decode channel.
    const std::vector<BYTE> header(40, 0x11), block(100, 0x22);
    EXPECT_FALSE(TVWallFeedPlayback(3, block.data(), 100, header.data(), 40));
    EXPECT_TRUE(TVWallFeedPlayback(2, block.data(), 100, header.data(), 40));
    EXPECT_TRUE(vantsdk::Decoder(2).playing);
    EXPECT_FALSE(vantsdk::Decoder(3).streamOpen);
    for (auto [window, output] : {std::pair{8, 0}, {-1, 0}, {3, 4}, {3, -1}}) {
        EXPECT_FALSE(TVWallTogglePlayback(window, output)) << window << " " << output;
        EXPECT_EQ(g_TVOutHolders.m_nPlaybackOnTVWindow, 2);
    }
    TVWallPlaybackStopped(3);
    EXPECT_TRUE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_FALSE(TVWallTogglePlayback(2, 1));
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPlaybackOnTVWindow, -1);
    regions = vantsdk::DisplayRegions(1);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].source.channel, 7);
    EXPECT_EQ(theApp.m_sys.m_TVWallCamera[7], 4);
    EXPECT_FALSE(TVWallFeedPlayback(2, block.data(), 100, header.data(), 40));
    EXPECT_FALSE(vantsdk::Decoder(2).streamOpen);
    ASSERT_TRUE(TVWallTogglePlayback(0, 0));
    TVWallPlaybackStopped(0);
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
}
