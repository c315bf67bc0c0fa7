// The window layout file: its key table, the round trip, the reading rules and the clamps, and the
// wide-monitor default at start-up.
#include "config/files/last_config.h"
#include "config/files/monitor_mgr.h"
#include "program_folder.h"

#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test starts and ends without the layout file, so nothing carries over from one test to the
// next. Put stores a single key through the profile API, and its first call in a test also creates
// the file.
class LastConfig : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(Native(GetLastConfigPath())); }
    void TearDown() override { std::filesystem::remove(Native(GetLastConfigPath())); }
    static void Put(const char* key, const char* value) {
        ASSERT_TRUE(WritePrivateProfileStringA("Last Config", key, value, GetLastConfigPath().c_str()));
    }
};

// Every key of the file, in the order written, with its blanks.
std::vector<std::string> ExpectedKeys() {
    // The texts are compared exactly, trailing blanks and spellings such as "Forth " and
    // "PlabackMode " included. A corrected spelling would be a different key, and existing files
    // would no longer be read by it.
    std::vector<std::string> keys = {"CuShowWindow ",
                                     "OpenWindowCount ",
                                     "First ",
                                     "Second ",
                                     "Third ",
                                     "Forth ",
                                     "Fifth ",
                                     "Sixth ",
                                     "CurShowStateWindow ",
                                     "StateWindowHeight ",
                                     "PreviewMode ",
                                     "SecondPreviewMode ",
                                     "PlabackMode "};
    const char* frames[] = {"SecondPriview", "Playback", "Config", "Emap", "Wall"};
    for (const char* f : frames)
        keys.push_back(std::string(f) + " ShowOutFlag ");
    // The flags of the five frames come first, then the rectangles frame by frame: 5 x 4 = 20
    // keys, with left, top, right and bottom of one frame together.
    for (const char* f : frames)
        for (const char* side : {"left", "top", "right", "bottom"})
            keys.push_back(std::string(f) + " Rect." + side + " ");
    // From here on the keys carry no trailing blank. Pane numbers start at 0, so the last one is
    // CameraWnd_127.
    for (int p = 0; p < 128; ++p)
        keys.push_back("CameraWnd_" + std::to_string(p));
    keys.push_back("SystemLock");
    keys.push_back("WindowRatio");
    return keys;
}

// The round trip gives the fields distinctive values, writes them, checks the raw key names and
// their order, then reads into a fresh record and compares the two as a whole.
TEST_F(LastConfig, WritesEveryKeyAsSpelledAndReadsItBack) {
    LastConfigRecord written;
    written.CuShowWindow = 2;
    written.OpenWindowCount = 4;
    // The four counted entries contain the console (0) and no duplicate, so the repairs done while
    // reading leave them alone.
    const LONG order[6] = {2, 0, 4, 3, 7, 7}; // entries past the count are kept as they are
    std::memcpy(written.TabOrder, order, sizeof order);
    written.CurShowStateWindow = 0;
    written.StateWindowHeight = 211;
    written.PreviewMode = 17;
    written.SecondPreviewMode = 36;
    written.PlaybackMode = 4;
    // Frame 0 has no keys in the file, so it keeps its default in both records. The negative left
    // edge shows that signs survive: frame 2 gets {-20, 40, 600, 800}.
    for (int f = 1; f < 6; ++f) {
        written.ShowOutFlag[f] = f & 1;
        written.FrameRect[f] = RECT{-f * 10, f * 20, f * 300, f * 400};
    }
    // The values run through the whole accepted range, -1 to 63: pane 0 gets -1, pane 64 gets 63,
    // and pane 65 starts again at -1.
    for (int p = 0; p < 128; ++p)
        written.CameraWnd[p] = p % 65 - 1;
    written.SystemLock = 1;
    written.WindowRatio = 2;
    ASSERT_TRUE(WriteLastConfig(written));

    // Binary mode keeps the carriage return, so the check of the first line also covers the line
    // ending.
    std::ifstream file(Native(GetLastConfigPath()), std::ios::binary);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "[Last Config]\r");
    std::vector<std::string> keys;
    // The key is cut just before '=', which keeps its trailing blank. A line without '=' would be
    // taken whole and fail the comparison.
    while (std::getline(file, line))
        keys.push_back(line.substr(0, line.find('=')));
    EXPECT_EQ(keys, ExpectedKeys());

    LastConfigRecord read;
    read.NotStored[0] = 77;
    ASSERT_EQ(ReadLastConfig(&read), 1);
    written.WindowRatioRead = written.WindowRatio; // the ratio is read into both places
    written.NotStored[0] = 77;                     // never read nor written
    // Comparing LONG by LONG covers fields that the test does not name, as long as the record
    // holds nothing but LONG-sized values. The number in a failure message is the position counted
    // in LONGs.
    const LONG* a = reinterpret_cast<const LONG*>(&read);
    const LONG* b = reinterpret_cast<const LONG*>(&written);
    for (size_t i = 0; i < sizeof read / sizeof(LONG); ++i)
        EXPECT_EQ(a[i], b[i]) << "value " << i;
}

// The same record is read twice. Without a file the call returns 0 and the 36 stays; once a file
// exists, even one with two keys, the missing keys overwrite the record too.
TEST_F(LastConfig, MissingFileLeavesTheRecordAndMissingKeysReadAsTheFileGives) {
    LastConfigRecord record;
    record.PreviewMode = 36;
    EXPECT_EQ(ReadLastConfig(&record), 0);
    EXPECT_EQ(record.PreviewMode, 36);
    EXPECT_EQ(record.OpenWindowCount, 1);

    Put("PlabackMode ", "abc");
    Put("CameraWnd_4", "12");
    ASSERT_EQ(ReadLastConfig(&record), 1);
    EXPECT_EQ(record.PreviewMode, 0);  // missing: 0
    EXPECT_EQ(record.PlaybackMode, 0); // not a number: 0
    EXPECT_EQ(record.CameraWnd[4], 12);
    EXPECT_EQ(record.CameraWnd[5], -1); // missing pane: empty
    EXPECT_EQ(record.StateWindowHeight, 0);
}

// Each row gives the stored count and kinds, then the tab order expected after the repair. In the
// "3" row, 9 and -1 are dropped, 4 stays and the console goes in front, so the count becomes 2. In
// the "99" row the second 2 is dropped and five tabs remain.
TEST_F(LastConfig, ValuesThatIndexTablesAreClamped) {
    struct Case {
        const char* count;
        std::vector<const char*> kinds;
        std::vector<LONG> order;
    } cases[] = {
        {nullptr, {}, {0}},                                      // no count: the console alone
        {"0", {}, {0}},                                          // no tabs: the console alone
        {"2", {"2", "3"}, {0, 2, 3}},                            // console missing: put first
        {"99", {"0", "2", "3", "4", "1", "2"}, {0, 2, 3, 4, 1}}, // too many, one twice
        {"-5", {"2"}, {0}},                                      // negative count
        {"3", {"9", "-1", "4"}, {0, 4}},                         // unknown kinds dropped
        {"6", {"1", "2", "3", "4", "2", "3"}, {0, 1, 2, 3, 4}},  // six without the console
    };
    for (const Case& c : cases) {
        // Keys of the previous row would otherwise stay in the file and fill the gaps of a shorter
        // row.
        std::filesystem::remove(Native(GetLastConfigPath()));
        if (c.count)
            Put("OpenWindowCount ", c.count);
        const char* keys[] = {"First ", "Second ", "Third ", "Forth ", "Fifth ", "Sixth "};
        for (size_t i = 0; i < c.kinds.size(); ++i)
            Put(keys[i], c.kinds[i]);
        // 64 and -2 lie just outside the accepted range and read as -1, while 63 is the highest
        // value kept. These keys also make sure that the file exists in the first row, which
        // stores neither a count nor kinds.
        Put("CameraWnd_0", "64");
        Put("CameraWnd_1", "-2");
        Put("CameraWnd_2", "63");
        LastConfigRecord record;
        ASSERT_EQ(ReadLastConfig(&record), 1);
        const std::string label = c.count ? c.count : "none";
        // This must stop the test on a mismatch, because the next check uses the count as the
        // length of TabOrder.
        ASSERT_EQ(record.OpenWindowCount, LONG(c.order.size())) << label;
        EXPECT_EQ(std::vector<LONG>(record.TabOrder, record.TabOrder + record.OpenWindowCount), c.order)
            << label;
        EXPECT_EQ(record.CameraWnd[0], -1);
        EXPECT_EQ(record.CameraWnd[1], -1);
        EXPECT_EQ(record.CameraWnd[2], 63);
    }
}

TEST_F(LastConfig, WidePrimaryMonitorWithoutTheFileStartsWithLayout36) {
    struct Case {
        std::vector<SIZE> monitors;
        LONG layout;
    } cases[] = {
        {{{1920, 1080}}, 36},
        {{{1280, 1024}}, 1},
        {{{1024, 768}, {1920, 1080}}, 1}, // only the primary monitor counts
    };
    for (const Case& c : cases) {
        // The desktop is set before the table is created, so that the table sees the monitors of
        // this row.
        gui::SetMonitors(c.monitors.data(), int(c.monitors.size()));
        CMonitorMgr monitors;
        LastConfigRecord layout;
        ApplyWideMonitorLayout(&layout, monitors.IsPrimaryWide());
        // With no file the read returns 0 and leaves the layouts chosen just before: 36 for
        // 1920x1080 (1080 / 1920 = 0.5625), the default 1 for 1280x1024 (0.8).
        EXPECT_EQ(ReadLastConfig(&layout), 0);
        EXPECT_EQ(layout.PreviewMode, c.layout);
        EXPECT_EQ(layout.SecondPreviewMode, c.layout);
        EXPECT_EQ(layout.PlaybackMode, c.layout);
        EXPECT_EQ(layout.OpenWindowCount, 1);
        EXPECT_EQ(layout.TabOrder[0], TabKindMainConsole);
    }
    // With the file, its layouts win.
    Put("PreviewMode ", "9");
    const SIZE wide{1920, 1080};
    gui::SetMonitors(&wide, 1);
    CMonitorMgr monitors;
    LastConfigRecord layout;
    // The default goes in first and the file is read over it, so 36 gives way to the stored 9. In
    // the opposite order the default would replace the user's layout.
    ApplyWideMonitorLayout(&layout, monitors.IsPrimaryWide());
    ASSERT_EQ(ReadLastConfig(&layout), 1);
    EXPECT_EQ(layout.PreviewMode, 9);
}

} // namespace
