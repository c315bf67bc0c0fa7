// The layout record and "TVWallConfig.ini": round trips, missing and corrupt files, the checks on
// read, safe writes and the fit to the card's output count.
#include "program_folder.h"
#include "tvwall/tvwall_layout.h"

#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Exercises the layout record and its file through the real read, write and fit functions, working
// on actual files in the test program folder. The fixture removes the layout file with its
// temporary and backup companions before and after each test, so every fixture test starts with
// nothing stored. Native turns the program's path into one the standard library can open, and Text
// returns the raw file for checks below the level of the record. Most tests store Sample or a
// cleared record, then compare what comes back.
class LayoutFile : public ::testing::Test {
protected:
    void SetUp() override { RemoveLayoutFiles(); }
    void TearDown() override { RemoveLayoutFiles(); }
    std::string Native(const std::string& path) { return win32::NativePath(path.c_str()); }
    std::string Text() {
        std::ifstream in(Native(GetTVWallConfigPath()));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Two counted outputs with valid values, chosen to differ from a cleared record. Split mode 4 has
// 16 cells, so camera 63 in cell 15 puts the highest valid camera in the last cell, and several
// tests use it as a marker.
TVWALL_LAYOUT Sample() {
    TVWALL_LAYOUT l;
    l.nOutputCount = 2;
    l.nOutputIndex[0] = 0;
    l.nOutputIndex[1] = 1;
    l.rcMonitor[1] = RECT{462, 38, 804, 380};
    l.nSplitMode[0] = 1;
    l.nSplitMode[1] = 4;
    l.nDisplayChannel[0] = 1;
    l.nDisplayChannel[1] = 2;
    l.nVideoStandard[1] = 1;
    l.nCamera[1][0] = 5;
    l.nCamera[1][15] = 63;
    l.nOutputFlag[1] = 1;
    return l;
}

} // namespace

TEST(Layout, ClearedRecordAndCellCounts) {
    TVWALL_LAYOUT l;
    EXPECT_EQ(l.nOutputCount, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(l.nOutputIndex[i], -1);
        EXPECT_EQ(l.nDisplayChannel[i], 0);
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(l.nCamera[i][j], -1);
    }
    // The record is stored as raw bytes, so moving a field would break existing files. The count
    // takes 4 bytes and 16 indexes take 64, giving 68; 16 rectangles of 16 bytes lead to 324,
    // three more 64-byte arrays to 516, and 16 by 16 cameras to 1540.
    EXPECT_EQ(offsetof(TVWALL_LAYOUT, rcMonitor), 68u);
    EXPECT_EQ(offsetof(TVWALL_LAYOUT, nSplitMode), 324u);
    EXPECT_EQ(offsetof(TVWALL_LAYOUT, nCamera), 516u);
    EXPECT_EQ(offsetof(TVWALL_LAYOUT, nOutputFlag), 1540u);
    const LONG cells[] = {1, 4, 9, 6, 16, 8, 13, 1, 1};
    // Mode -1 is handled apart because it would index before the table; 7 is the first mode past
    // the known ones.
    for (LONG mode = -1; mode < 8; ++mode)
        EXPECT_EQ(GetCellCount(mode), mode < 0 ? 1 : cells[mode]) << mode;
}

TEST_F(LayoutFile, RecordsRoundTripByteForByte) {
    EXPECT_EQ(Native(GetTVWallConfigPath()),
              (tavo::test::ProgramFolderEnvironment::Folder() / "TVWallConfig.ini").string());
    TVWALL_LAYOUT cleared;
    ASSERT_TRUE(TVWallWriteConfig(cleared));
    const std::string text = Text();
    const size_t key = text.find("Key=");
    ASSERT_NE(key, std::string::npos);
    EXPECT_NE(text.find("[TVWall Config]"), std::string::npos);
    std::string value = text.substr(key + 4);
    value = value.substr(0, value.find_first_of("\r\n"));
    // The record is 1604 bytes, 1540 plus 16 flags of 4, written as 3208 hex digits followed by
    // two for the checksum.
    EXPECT_EQ(value.size(), 3210u);
    // The first four bytes are the count 0, the next four the first output index, -1.
    EXPECT_EQ(value.substr(0, 16), "00000000FFFFFFFF");

    for (const TVWALL_LAYOUT& written : {cleared, Sample()}) {
        ASSERT_TRUE(TVWallWriteConfig(written));
        TVWALL_LAYOUT read;
        // Neither written record has count 9, so a read that reports success without filling the
        // record fails the comparison.
        read.nOutputCount = 9;
        ASSERT_TRUE(TVWallReadConfig(&read));
        EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(Native(GetTVWallConfigPath() + ".tmp")));
}

TEST_F(LayoutFile, MissingOrCorruptFileLeavesTheDestination) {
    TVWALL_LAYOUT read = Sample();
    EXPECT_FALSE(TVWallReadConfig(&read));
    // The cast binds the temporary to a const reference, which makes its address available until
    // the statement ends.
    EXPECT_EQ(std::memcmp(&read, &static_cast<const TVWALL_LAYOUT&>(Sample()), sizeof read), 0);

    // The stored count is 0 while the destination holds 2, so the checks at the end can tell
    // whether anything was copied.
    ASSERT_TRUE(TVWallWriteConfig(TVWALL_LAYOUT{}));
    std::string text = Text();
    const size_t sum = text.find_last_not_of("\r\n") - 1; // the checksum's two digits
    // Changing only a checksum digit keeps the length right, so the refusal must come from the
    // checksum.
    text[sum] = text[sum] == '0' ? '1' : '0';
    // The unnamed stream closes at the end of this statement, which gets the text to disk before
    // the read.
    std::ofstream(Native(GetTVWallConfigPath())) << text;
    EXPECT_TRUE(TVWallReadConfig(&read)); // the file is there, its value is refused
    EXPECT_EQ(read.nOutputCount, 2);
    EXPECT_EQ(read.nCamera[1][15], 63);
}

// A write that cannot complete reports failure and leaves the stored layout as it was.
TEST_F(LayoutFile, FailedWriteKeepsTheStoredLayout) {
    ASSERT_TRUE(TVWallWriteConfig(Sample()));
    const std::string before = Text();
    // DeleteFileA does not remove directories, so the name stays taken when the write begins.
    std::filesystem::create_directory(Native(GetTVWallConfigPath() + ".tmp")); // blocks the temporary file
    EXPECT_FALSE(TVWallWriteConfig(TVWALL_LAYOUT{}));
    EXPECT_EQ(Text(), before);
    std::filesystem::remove(Native(GetTVWallConfigPath() + ".tmp"));
}

// Values that would index the engine's tables are made safe once, on read; each row is one value
// written to the file and what the reader makes of it.
TEST_F(LayoutFile, ReadChecksValuesThatIndexTables) {
    struct Case {
        const char* what;
        // Plain function pointers suffice because the lambdas capture nothing.
        void (*set)(TVWALL_LAYOUT&);
        void (*expect)(const TVWALL_LAYOUT&);
    };
    // Rows pair values just outside a range with the last ones inside it, such as camera 64 and
    // 63. Sample counts two outputs, so output 5 lies beyond the checked ones and keeps its 40.
    const Case cases[] = {
        {"count 17", [](TVWALL_LAYOUT& l) { l.nOutputCount = 17; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nOutputCount, 16); }},
        {"count -3", [](TVWALL_LAYOUT& l) { l.nOutputCount = -3; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nOutputCount, 0); }},
        {"display 0", [](TVWALL_LAYOUT& l) { l.nDisplayChannel[1] = 0; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nDisplayChannel[1], -1); }},
        {"display 17", [](TVWALL_LAYOUT& l) { l.nDisplayChannel[0] = 17; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nDisplayChannel[0], -1); }},
        {"display -2", [](TVWALL_LAYOUT& l) { l.nDisplayChannel[0] = -2; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nDisplayChannel[0], -1); }},
        {"display -1 kept", [](TVWALL_LAYOUT& l) { l.nDisplayChannel[0] = -1; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nDisplayChannel[0], -1); }},
        {"display 16 kept", [](TVWALL_LAYOUT& l) { l.nDisplayChannel[0] = 16; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nDisplayChannel[0], 16); }},
        {"camera 64", [](TVWALL_LAYOUT& l) { l.nCamera[1][3] = 64; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nCamera[1][3], -1); }},
        {"camera -2", [](TVWALL_LAYOUT& l) { l.nCamera[0][0] = -2; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nCamera[0][0], -1); }},
        {"camera 63 kept", [](TVWALL_LAYOUT& l) { l.nCamera[0][0] = 63; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nCamera[0][0], 63); }},
        {"mode 9 kept", [](TVWALL_LAYOUT& l) { l.nSplitMode[0] = 9; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nSplitMode[0], 9); }},
        {"uncounted output left", [](TVWALL_LAYOUT& l) { l.nDisplayChannel[5] = 40; },
         [](const TVWALL_LAYOUT& l) { EXPECT_EQ(l.nDisplayChannel[5], 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVWALL_LAYOUT written = Sample();
        c.set(written);
        // Writing does not check ranges, which is how a bad value gets into the file with a valid
        // checksum.
        ASSERT_TRUE(TVWallWriteConfig(written));
        TVWALL_LAYOUT read;
        ASSERT_TRUE(TVWallReadConfig(&read));
        c.expect(read);
        EXPECT_EQ(read.nCamera[1][15], 63); // the rest is read as written
    }
}

// A card that reports another number of outputs starts a fresh layout and keeps a backup of the
// old one; a card that reports none leaves the stored layout alone.
TEST_F(LayoutFile, FitToTheCardsOutputCount) {
    ASSERT_TRUE(TVWallWriteConfig(Sample()));
    TVWALL_LAYOUT l;
    ASSERT_TRUE(TVWallReadConfig(&l));
    // Sample already has two outputs, so an equal count must change nothing.
    EXPECT_FALSE(TVWallFitOutputCount(&l, 2));
    EXPECT_FALSE(TVWallFitOutputCount(&l, 0));
    EXPECT_EQ(l.nOutputCount, 2);
    EXPECT_TRUE(std::filesystem::exists(Native(GetTVWallConfigPath())));

    EXPECT_TRUE(TVWallFitOutputCount(&l, 4));
    EXPECT_EQ(l.nOutputCount, 0);
    EXPECT_EQ(l.nCamera[1][15], -1);
    EXPECT_EQ(l.nSplitMode[1], 0);
    EXPECT_EQ(l.rcMonitor[1].left, 462); // positions stay for the caller
    EXPECT_FALSE(std::filesystem::exists(Native(GetTVWallConfigPath())));
    TVWALL_LAYOUT backup;
    // Read directly because TVWallReadConfig has a fixed path; finding camera 63 shows that the
    // copy was taken before the file was deleted.
    ASSERT_TRUE(GetPrivateProfileStructA("TVWall Config", "Key", &backup, sizeof backup,
                                         (GetTVWallConfigPath() + ".bak").c_str()));
    EXPECT_EQ(backup.nCamera[1][15], 63);
}
