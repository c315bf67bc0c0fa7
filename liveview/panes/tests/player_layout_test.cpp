// The player wrapper on the player's stand-in, and the split-layout table.
#include "tests/support/panes_fixture.h"

#include "liveview/panes/preview_play.h"
#include "liveview/panes/split_layout.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

// A play window with a parent (the encoding-change message goes to the parent).
struct Windows {
    // The members are destroyed in reverse order, so the child `video` goes before the `parent` it
    // lives in. Keep this declaration order.
    CWnd parent, video;
    Windows() {
        parent.CreateEx(0, nullptr, "pane", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr);
        // Needs `parent.m_hWnd`, so the parent window has to be created first.
        video.CreateEx(0, nullptr, "video", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, parent.m_hWnd, nullptr);
    }
};

using PreviewPlayTest = PanesTest;

// Drives one player through a whole session and judges it by the calls that the fake library and
// the fixture's engine have recorded. The counts are cumulative, so a step inserted in the middle
// changes the numbers expected further down.
TEST_F(PreviewPlayTest, StartsOnceStopsSafelyAndDropsWhatItMayNotDecode) {
    Windows w;
    CPreviewPlay player;
    player.StopPreview(TRUE); // never started: nothing happens
    EXPECT_TRUE(reelctl_fake::Calls().empty());

    ASSERT_TRUE(player.StartPreview(3, 0, w.video.m_hWnd, 0));
    ASSERT_TRUE(player.StartPreview(3, 0, w.video.m_hWnd, 0));
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_Play").size(), 1u) << "the same camera and window: no restart";
    const auto enc = reelctl_fake::CallsOf("Reelix_SetEncChangeMsg");
    // Asserted rather than expected, because `enc[0]` is read next and must exist.
    ASSERT_EQ(enc.size(), 1u);
    EXPECT_EQ(enc[0].args[1], 1683);
    EXPECT_EQ(engine.Of("head")[0].a, 3) << "the header of the camera's connection row";

    const BYTE data[16] = {};
    EXPECT_FALSE(player.InputData(data, 16, 0)) << "kind 0 is dropped";
    EXPECT_TRUE(player.InputData(data, 16, 2));
    ASSERT_TRUE(player.Pause(TRUE));
    EXPECT_FALSE(player.InputData(data, 16, 2)) << "paused: dropped";
    ASSERT_TRUE(player.Pause(FALSE));
    EXPECT_EQ(engine.Of("keyframe").size(), 1u) << "resuming asks for a key frame";
    // Three packets were offered so far: kind 0, kind 2 while playing and kind 2 while paused. One
    // call in the log shows that the other two were stopped inside the wrapper, before the
    // library.
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_InputData").size(), 1u);

    // The file port of the instant playback closes without touching the live port.
    ASSERT_TRUE(Reelix_GetPort(&player.m_nFilePort));
    player.CloseFile();
    EXPECT_EQ(player.GetFilePort(), -1);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(reelctl_fake::ShowPicture(player.GetPort(), 704, 576, 1));

    player.StopPreview(TRUE);
    EXPECT_EQ(player.GetPort(), -1);
    EXPECT_FALSE(player.IsPlaying());
    // The same packet of kind 2 was accepted while playing, so the refusal here comes from the
    // stop and not from the data.
    EXPECT_FALSE(player.InputData(data, 16, 2));
}

TEST_F(PreviewPlayTest, FailedStartsAndSwitchesLeaveNothingHeld) {
    Windows w;
    CPreviewPlay player;
    // A failed play closes and frees the port, so the next start reads the header again.
    reelctl_fake::FailNext("Reelix_Play", REELIX_ORDER_ERROR);
    EXPECT_FALSE(player.StartPreview(2, 0, w.video.m_hWnd, 0));
    EXPECT_EQ(player.GetPort(), -1);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_CloseStream").size(), 1u);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_FreePort").size(), 1u);
    ASSERT_TRUE(player.StartPreview(2, 0, w.video.m_hWnd, 0));
    // One header read belongs to the failed start and one to the start that worked. A count of 1
    // would mean the second start had reused what the failure left behind.
    EXPECT_EQ(engine.Of("head").size(), 2u);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_OpenStream").size(), 2u);

    // A failed switch leaves the wrapper stopped without a port; a restart then plays again.
    reelctl_fake::FailNext("Reelix_OpenStream", REELIX_NOT_SUPPORT);
    EXPECT_FALSE(player.SwitchStream(1));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetPort(), -1);
    ASSERT_TRUE(player.StartPreview(2, 0, w.video.m_hWnd, 1));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(engine.Of("head").back().b, 1) << "the sub stream's header";
    // Goes back from stream 1 to stream 0 on a playing wrapper; `back()` below then looks at the
    // newest header request, not at those of the earlier starts.
    ASSERT_TRUE(player.SwitchStream(0));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(engine.Of("head").back().b, 0);
}

// One thread feeds packets while the test thread switches streams. Races are not looked for during
// the run: the fake logs the result of each input call, and the log is checked once both threads
// are done.
TEST_F(PreviewPlayTest, StreamThreadsNeverFeedAPortBeingSwitched) {
    Windows w;
    CPreviewPlay player;
    ASSERT_TRUE(player.StartPreview(1, 0, w.video.m_hWnd, 0));
    // Both variables are shared by the two threads without a lock, so they have to be atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread feeder([&] {
        const BYTE data[64] = {};
        while (!stop)
            if (player.InputData(data, sizeof data, 2))
                ++delivered;
    });
    // Switches while the feeder runs, however slowly the machine schedules it: until packets have
    // reached the player between switches (attempts made while a switch held the port do not count).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Makes at least 200 switches, then goes on until 200 packets were accepted or 60 seconds have
    // passed. The deadline keeps a player that accepts nothing from hanging the test.
    for (int i = 0; i < 200 || (delivered < 200 && std::chrono::steady_clock::now() < until); ++i)
        ASSERT_TRUE(player.SwitchStream(i % 2));
    // Must come before the join, since the feeder's loop has no other way to end.
    stop = true;
    feeder.join();
    player.StopPreview(TRUE);
    const auto inputs = reelctl_fake::CallsOf("Reelix_InputData");
    // Without this check the loop below would pass on an empty log and prove nothing.
    EXPECT_FALSE(inputs.empty());
    for (const auto& c : inputs)
        ASSERT_TRUE(c.result) << "a packet reached port " << c.port << " while it was closed";
}

TEST_F(PreviewPlayTest, CaptureSucceedsOnlyWhenTheWholeFileIsWritten) {
    Windows w;
    CPreviewPlay player;
    const auto dir = std::filesystem::temp_directory_path() / "liveview_capture";
    // Removes files left by an earlier run, so that the size checks below can't be met by an old
    // picture.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string jpg = (dir / "a.jpg").string(), bmp = (dir / "a.bmp").string();
    EXPECT_FALSE(player.Capture(jpg.c_str(), FALSE)) << "not playing";
    ASSERT_TRUE(player.StartPreview(1, 0, w.video.m_hWnd, 0));
    EXPECT_FALSE(player.Capture(jpg.c_str(), FALSE)) << "no picture yet";
    ASSERT_TRUE(reelctl_fake::ShowPicture(player.GetPort(), 704, 288, 1));
    ASSERT_TRUE(player.Capture(bmp.c_str(), TRUE));
    const auto bmpCall = reelctl_fake::CallsOf("Reelix_GetBMP").back();
    // The buffer is 704 * 576 * 4 + 54 = 1622070 bytes, where 54 is the size of the two BMP
    // headers. The file checked next has 704 * 288 * 4 + 54 = 811062 bytes, so the written length
    // has to come from the picture and not from the buffer.
    EXPECT_EQ(bmpCall.args[1], 704 * 576 * 4 + 54) << "a 288-line picture is sized as 576 lines";
    EXPECT_EQ(std::filesystem::file_size(bmp), 704u * 288 * 4 + 54);
    ASSERT_TRUE(player.Capture(jpg.c_str(), FALSE));
    EXPECT_GT(std::filesystem::file_size(jpg), 100u);
    // The folder `missing` is never created, so the file can't be opened although the player has a
    // picture to save.
    const std::string nowhere = (dir / "missing" / "b.jpg").string();
    EXPECT_FALSE(player.Capture(nowhere.c_str(), FALSE)) << "a file that does not open is a failure";
    std::filesystem::remove_all(dir);
}

// ---- layouts ----

TEST(SplitLayout, TheTableOfLayouts) {
    // `windows` can be less than `columns` * `rows`, because a window may span several cells.
    // Layout 3 has 9 cells but 6 windows: one of 2 x 2 cells and five single ones.
    struct Row {
        LONG index, columns, rows, windows;
    } const rows[] = {
        {0, 1, 1, 1},   {1, 2, 2, 4},   {2, 3, 3, 9},   {3, 3, 3, 6},   {4, 4, 4, 16},  {5, 4, 4, 13},
        {6, 4, 4, 10},  {7, 4, 4, 8},   {8, 4, 4, 13},  {9, 5, 5, 25},  {10, 5, 5, 22}, {11, 5, 5, 17},
        {12, 5, 5, 14}, {13, 5, 5, 10}, {14, 5, 5, 19}, {15, 5, 5, 17}, {16, 5, 5, 13}, {17, 6, 6, 36},
        {18, 6, 6, 28}, {19, 6, 6, 20}, {20, 6, 6, 21}, {21, 6, 6, 18}, {22, 6, 6, 15}, {23, 6, 6, 12},
        {24, 7, 7, 49}, {25, 7, 7, 41}, {26, 7, 7, 33}, {27, 7, 7, 34}, {28, 7, 7, 26}, {29, 7, 7, 25},
        {30, 8, 8, 64}, {31, 8, 8, 49}, {32, 8, 8, 34}, {33, 8, 8, 40}, {34, 8, 8, 32}, {35, 8, 8, 29},
        {36, 4, 3, 4},  {37, 4, 3, 6},  {38, 4, 3, 9},  {39, 4, 3, 12}, {40, 8, 6, 7},  {41, 8, 6, 16},
        {42, 8, 6, 24}, {43, 8, 6, 36}, {44, 8, 6, 48},
    };
    CSplitLayout layout;
    // A rectangle every grid divides evenly (840 = lcm of 1..8, 840 rows too): the windows of each
    // layout tile it exactly, without overlap or gap.
    layout.SetClientRect(0, 0, 840, 840);
    for (const Row& r : rows) {
        const auto& e = layout.Entry(r.index);
        EXPECT_EQ(e.columns, r.columns) << r.index;
        EXPECT_EQ(e.rows, r.rows) << r.index;
        ASSERT_EQ(layout.SelectLayout(r.index), r.windows) << r.index;
        long long area = 0;
        std::set<std::pair<LONG, LONG>> corners;
        for (LONG i = 0; i < r.windows; ++i) {
            RECT rc;
            ASSERT_EQ(layout.GetWindowRect(i, &rc), 0) << r.index << " window " << i;
            area += static_cast<long long>(rc.right - rc.left) * (rc.bottom - rc.top);
            // `insert` reports false for a corner already present. This catches two windows at the
            // same place, which the sum of areas alone would miss if a gap of equal size made up
            // for it.
            EXPECT_TRUE(corners.insert({rc.left, rc.top}).second) << r.index << " window " << i;
        }
        EXPECT_EQ(area, 840LL * 840) << "layout " << r.index << " covers the rectangle once";
        RECT none;
        // Window indexes run from 0 to `windows` - 1, so the count itself is the first index
        // refused.
        EXPECT_EQ(layout.GetWindowRect(r.windows, &none), -1) << r.index;
    }
}

TEST(SplitLayout, GeometryRemainderAndFullSize) {
    CSplitLayout layout;
    layout.SetClientRect(0, 0, 300, 300);
    // Cells are 300 / 3 = 100 pixels wide and high. Window 0 spans two cells each way, hence 200 x
    // 200, and window 5 is the cell in the bottom right corner.
    ASSERT_EQ(layout.SelectLayout(3), 6);
    RECT rc;
    ASSERT_EQ(layout.GetWindowRect(0, &rc), 0);
    EXPECT_EQ(CRect(rc), CRect(0, 0, 200, 200));
    ASSERT_EQ(layout.GetWindowRect(5, &rc), 0);
    EXPECT_EQ(CRect(rc), CRect(200, 200, 300, 300));
    EXPECT_EQ(layout.GetWindowRect(6, &rc), -1);

    layout.SetClientRect(0, 0, 302, 200); // 3 columns of 100; the last one is 102 wide
    ASSERT_EQ(layout.SelectLayout(2), 9);
    ASSERT_EQ(layout.GetWindowRect(2, &rc), 0);
    EXPECT_EQ(CRect(rc), CRect(200, 0, 302, 66));
    ASSERT_EQ(layout.GetWindowRect(8, &rc), 0);
    // Rows follow the same rule as columns: 200 / 3 gives 66, so the last row starts at 132 and
    // takes the remainder, 68 pixels high.
    EXPECT_EQ(CRect(rc), CRect(200, 132, 302, 200));

    // In full size the layout answers for one window, index 0, with the whole client rectangle;
    // index 1, valid a moment ago, is now refused.
    EXPECT_EQ(layout.ToggleState(), TRUE);
    ASSERT_EQ(layout.GetWindowRect(0, &rc), 0);
    EXPECT_EQ(CRect(rc), CRect(0, 0, 302, 200));
    EXPECT_EQ(layout.GetWindowRect(1, &rc), -1);
    layout.SelectLayout(1);
    EXPECT_FALSE(layout.IsFullSize()) << "selecting a layout leaves full size";
    // The refused index returns 0 windows, and layout 1 from the call above stays selected.
    EXPECT_EQ(layout.SelectLayout(45), 0);
    EXPECT_EQ(layout.CurrentLayout(), 1) << "an index outside 0..44 changes nothing";
}

} // namespace
