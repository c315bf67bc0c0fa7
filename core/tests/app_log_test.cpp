#include "core/app_log.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(content.substr(start, end - start));
    return lines;
}

std::atomic<LONGLONG> g_fakeSeconds{0};
LONGLONG FakeClock() {
    return g_fakeSeconds += 1;
}

} // namespace

// Which file the writer starts with: (size of 001, size of 002 or -1 for none, 002 newer) ->
// file chosen and whether the chosen file was restarted.
TEST(AppLog, FileChoice) {
    struct Case {
        long size1, size2;
        bool secondNewer;
        int chosen;
        bool restarted;
    };
    const Case cases[] = {
        {-1, -1, false, 1, false},  // nothing yet
        {50, -1, false, 1, false},  // 001 below the limit
        {110, -1, false, 2, false}, // 001 full, no 002
        {110, 110, true, 1, true},  // both full, 002 newer: restart 001
        {110, 110, false, 2, true}, // both full, 001 newer: restart 002
        {110, 10, false, 2, true},  // 002 small but older: restart it
        {110, 10, true, 2, false},  // 002 small and newer: go on with it
    };
    const ULONGLONG limit = 100;
    for (const Case& c : cases) {
        TestFolder dir;
        const std::string base = dir / "Log";
        const std::string f1 = CAppLog::FileName(base, 1), f2 = CAppLog::FileName(base, 2);
        if (c.size1 >= 0)
            TestFolder::WriteFile(f1, c.size1);
        if (c.size2 >= 0)
            TestFolder::WriteFile(f2, c.size2);
        if (c.size1 >= 0 && c.size2 >= 0) {
            const auto now = fs::file_time_type::clock::now();
            fs::last_write_time(c.secondNewer ? f1 : f2, now - std::chrono::hours(1));
            fs::last_write_time(c.secondNewer ? f2 : f1, now);
        }
        const int chosen = CAppLog::ChooseFile(base, limit);
        EXPECT_EQ(chosen, c.chosen) << c.size1 << "/" << c.size2 << "/" << c.secondNewer;
        const std::string file = chosen == 1 ? f1 : f2;
        const bool exists = fs::exists(file);
        const long before = chosen == 1 ? c.size1 : c.size2;
        EXPECT_EQ(before >= 0 && !exists, c.restarted) << c.size1 << "/" << c.size2 << "/" << c.secondNewer;
        // The file not chosen is always kept.
        if ((chosen == 1 ? c.size2 : c.size1) >= 0) {
            EXPECT_TRUE(fs::exists(chosen == 1 ? f2 : f1));
        }
    }
}

// A line is the time prefix and the text, cut to 1023 characters; lines queued just before the
// destructor are in the file afterwards.
TEST(AppLog, CutsLongLinesAndWritesEverythingQueued) {
    TestFolder dir;
    const std::string base = dir / "Tavo2000AppLog";
    {
        CAppLog log(base.c_str(), 16);
        EXPECT_EQ(log.Printf("login %s failed,error = %d", "10.0.0.2", 7), 1);
        EXPECT_EQ(log.Printf("%s", std::string(3000, 'x').c_str()), 1);
        EXPECT_EQ(log.Printf("last"), 1);
    }
    const std::vector<std::string> lines = Lines(TestFolder::ReadFile(CAppLog::FileName(base, 1)));
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_GE(lines[0].size(), 21u);
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0].substr(19, 2), "  ");
    EXPECT_EQ(lines[0].substr(21), "login 10.0.0.2 failed,error = 7");
    EXPECT_EQ(lines[1].size(), 1023u);
    EXPECT_EQ(lines[1].substr(21), std::string(1023 - 21, 'x'));
    EXPECT_EQ(lines[2].substr(21), "last");
}

// Once the current file has reached the limit the writer goes on in the other file, started afresh;
// neither file grows much beyond the limit.
TEST(AppLog, RotatesAtTheLimit) {
    TestFolder dir;
    const std::string base = dir / "Tavo2000AppLog";
    CAppLog::Options options;
    options.sizeLimit = 2000;
    options.checkSeconds = 0;
    options.clock = &FakeClock;
    const std::string text(100, 'y');
    {
        CAppLog log(base.c_str(), 1024, options);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(log.Printf("%03d %s", i, text.c_str()), 1);
    }
    const std::string c1 = TestFolder::ReadFile(CAppLog::FileName(base, 1));
    const std::string c2 = TestFolder::ReadFile(CAppLog::FileName(base, 2));
    const size_t lineBytes = 21 + 4 + 100 + 2;
    EXPECT_LE(c1.size(), options.sizeLimit + lineBytes);
    EXPECT_LE(c2.size(), options.sizeLimit + lineBytes);
    EXPECT_FALSE(c1.empty());
    EXPECT_FALSE(c2.empty());
    // The newest line is kept, older ones were dropped with the restarted files.
    const std::string last = "199 " + text;
    EXPECT_TRUE(c1.find(last) != std::string::npos || c2.find(last) != std::string::npos);
    EXPECT_EQ(c1.find("000 " + text) == std::string::npos && c2.find("000 " + text) == std::string::npos,
              true);
}

TEST(AppLog, PoolHandsOutEachBufferOnce) {
    LogBufferPool pool;
    EXPECT_EQ(pool.GetFree(), nullptr); // not ready
    ASSERT_EQ(pool.Init(2), 1);
    EXPECT_EQ(pool.Init(2), 0);
    char* a = pool.GetFree();
    char* b = pool.GetFree();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.GetFree(), nullptr); // exhausted: lines are dropped
    EXPECT_EQ(pool.PutFilled(b), 1);
    EXPECT_EQ(pool.PutFilled(a), 1);
    EXPECT_EQ(pool.GetFilled(), b);
    EXPECT_EQ(pool.GetFilled(), a);
    EXPECT_EQ(pool.PutFree(a), 1);
    EXPECT_EQ(pool.Release(), 1);
    EXPECT_EQ(pool.Release(), 0);
}
