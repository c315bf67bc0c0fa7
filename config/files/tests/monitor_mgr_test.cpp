// The monitor table: numbers, the wide flag and a monitor that appears after the enumeration.
#include "config/files/monitor_mgr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The monitors stand side by side, so the x of a left edge picks one, and y = 10 lies inside each
// of them. A point outside the desktop gives null instead of the nearest monitor.
HMONITOR MonitorAt(LONG x) {
    return MonitorFromPoint(POINT{x, 10}, MONITOR_DEFAULTTONULL);
}

// A monitor counts as wide when height / width is below 0.75, so 1024x768, exactly at the limit,
// does not.
TEST(MonitorMgr, NumbersAndWideFlagsOfTheDesktopsMonitors) {
    const SIZE sizes[] = {{1280, 1024}, {1920, 1080}, {1024, 768}};
    gui::SetMonitors(sizes, 3);
    CMonitorMgr table;
    EXPECT_EQ(table.GetMonitorCount(), 3);
    EXPECT_EQ(table.IsPrimaryWide(), 0);
    struct Case {
        LONG x, number, wide;
    } cases[] = {{0, 1, 0}, {1280, 2, 1}, {1280 + 1920, 3, 0}}; // 0.8, 0.5625, exactly 0.75
    for (const Case& c : cases) {
        EXPECT_EQ(table.GetMonitorNo(MonitorAt(c.x)), c.number) << c.x;
        EXPECT_EQ(table.IsWideMonitor(MonitorAt(c.x)), c.wide) << c.x;
    }
    EXPECT_EQ(table.GetMonitorNo(nullptr), -1);
    EXPECT_EQ(table.IsWideMonitor(nullptr), 0);
}

TEST(MonitorMgr, SecondaryReportedBeforeThePrimaryGetsANumberOfItsOwn) {
    CMonitorMgr table;
    // Drops what the table has already taken from the desktop, so that only the three made-up
    // handles are numbered.
    table.Clear();
    auto handle = [](int i) { return reinterpret_cast<HMONITOR>(static_cast<intptr_t>(100 + i)); };
    MONITORINFO secondary{sizeof(MONITORINFO), {-1280, 0, 0, 1024}, {}, 0};
    MONITORINFO primary{sizeof(MONITORINFO), {0, 0, 1920, 1080}, {}, MONITORINFOF_PRIMARY};
    MONITORINFO third{sizeof(MONITORINFO), {1920, 0, 3840, 1080}, {}, 0};
    table.AddMonitor(handle(0), secondary);
    table.AddMonitor(handle(1), primary);
    table.AddMonitor(handle(2), third);
    EXPECT_EQ(table.GetMonitorCount(), 3);
    EXPECT_EQ(table.IsPrimaryWide(), 1);
    std::vector<LONG> numbers;
    for (int i = 0; i < 3; ++i)
        numbers.push_back(table.GetMonitorNo(handle(i)));
    // The primary gets number 1 although it came second; the secondary reported before it gets 2,
    // not 1.
    EXPECT_EQ(numbers, (std::vector<LONG>{2, 1, 3}));
}

TEST(MonitorMgr, MonitorAddedLaterIsFoundByEnumeratingAgain) {
    const SIZE one[] = {{1920, 1080}};
    gui::SetMonitors(one, 1);
    CMonitorMgr table;
    EXPECT_EQ(table.GetMonitorCount(), 1);
    const SIZE two[] = {{1920, 1080}, {1280, 1024}};
    gui::SetMonitors(two, 2);
    // The handle is not in the table yet, so this lookup enumerates again. It has to come before
    // the count, which is 2 only as a result of it.
    EXPECT_EQ(table.GetMonitorNo(MonitorAt(1920)), 2);
    EXPECT_EQ(table.GetMonitorCount(), 2);
    EXPECT_EQ(table.IsWideMonitor(MonitorAt(1920)), 0);
    // The simulated desktop outlives the test, so it goes back to a single monitor.
    gui::SetMonitors(one, 1);
}

} // namespace
