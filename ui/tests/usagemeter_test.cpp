#include "ui/usagemeter.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

namespace {

// A meter fed from a script of (idle, time of day) samples on two processors; an empty script fails
// the read.
class CScriptedCpu : public CCpuUsageWnd {
public:
    std::deque<std::pair<ULONGLONG, ULONGLONG>> script;

protected:
    BOOL ReadTimes(ULONGLONG* idle, ULONGLONG* now) override {
        if (script.empty())
            return FALSE;
        *idle = script.front().first;
        *now = script.front().second;
        script.pop_front();
        return TRUE;
    }
    int Processors() override { return 2; }
};

TEST(CpuUsage, LoadFromSamplesAndItsSegments) {
    struct Case {
        ULONGLONG idle, elapsed;
        int processors, load;
        UINT litSegment; // the bitmap of segment 0 for that load
    } cases[] = {
        {20'000'000, 10'000'000, 2, 0, IDB_MEMLOAD_OFF},    // all idle
        {0, 10'000'000, 2, 100, IDB_MEMLOAD_HIGH},          // busy
        {10'000'000, 10'000'000, 2, 50, IDB_MEMLOAD_LOW},   // one of two busy
        {7'000'000, 10'000'000, 2, 65, IDB_MEMLOAD_MIDDLE}, // 35 % idle
        {3'010'000, 10'000'000, 1, 70, IDB_MEMLOAD_MIDDLE}, // 69.9 rounds to 70
        {25'000'000, 10'000'000, 2, 0, IDB_MEMLOAD_OFF},    // more idle than time: kept at 0
        {1'000'000, 10'000'000, 1, 90, IDB_MEMLOAD_HIGH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CpuLoadPercent(c.idle, c.elapsed, c.processors), c.load) << c.idle;
        EXPECT_EQ(MemLoadSegmentBitmap(UINT(c.load), 0), c.litSegment) << c.load;
    }
    EXPECT_EQ(CpuLoadPercent(5, 0, 2), -1);
    EXPECT_EQ(CpuLoadPercent(5, 10, 0), -1);

    // Full load lights ten of the eleven cells; the colour changes above 60 and above 80.
    EXPECT_EQ(MemLoadSegmentBitmap(100, 9), IDB_MEMLOAD_HIGH);
    EXPECT_EQ(MemLoadSegmentBitmap(100, 10), IDB_MEMLOAD_OFF);
    EXPECT_EQ(MemLoadSegmentBitmap(61, 5), IDB_MEMLOAD_MIDDLE);
    EXPECT_EQ(MemLoadSegmentBitmap(80, 0), IDB_MEMLOAD_MIDDLE);
    EXPECT_EQ(MemLoadSegmentBitmap(81, 0), IDB_MEMLOAD_HIGH);

    CScriptedCpu meter;
    EXPECT_EQ(meter.GetCpuLoad(), 40u); // shown until a load is known
    meter.script = {{100, 1000}, {1100, 2000}, {1100, 3000}, {900, 4000}, {1900, 5000}};
    EXPECT_FALSE(meter.Sample()); // the first sample only starts the interval
    EXPECT_EQ(meter.GetCpuLoad(), 40u);
    EXPECT_TRUE(meter.Sample());
    EXPECT_EQ(meter.GetCpuLoad(), 50u); // 1000 idle of 2 x 1000
    EXPECT_TRUE(meter.Sample());
    EXPECT_EQ(meter.GetCpuLoad(), 100u);
    EXPECT_FALSE(meter.Sample()); // idle ran backwards: skipped, load kept
    EXPECT_EQ(meter.GetCpuLoad(), 100u);
    EXPECT_TRUE(meter.Sample());
    EXPECT_EQ(meter.GetCpuLoad(), 50u);
    EXPECT_FALSE(meter.Sample()); // a failed read skips the sample
    EXPECT_EQ(meter.GetCpuLoad(), 50u);
}

TEST(CpuUsage, ReadsTheMachineThroughTheKernelLayer) {
    CCpuUsageWnd meter;
    meter.Sample();
    ::Sleep(20);
    EXPECT_TRUE(meter.Sample());
    EXPECT_LE(meter.GetCpuLoad(), 100u);
}

class CPanelOwner : public CWnd {};

TEST(UsageShowDlg, PlacesTheMetersOnTheDarkPanel) {
    CPanelOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CUsageShowDlg dlg(&owner);
    ASSERT_TRUE(dlg.Create(CUsageShowDlg::IDD, &owner));
    CRect cpu, mem;
    dlg.m_wndCpu.GetWindowRect(&cpu);
    dlg.m_wndMem.GetWindowRect(&mem);
    dlg.ScreenToClient(&cpu);
    dlg.ScreenToClient(&mem);
    EXPECT_EQ(cpu, CRect(30, 3, 100, 20));
    EXPECT_EQ(mem, CRect(30, 24, 100, 41));
    EXPECT_EQ(dlg.m_wndCpu.GetDlgCtrlID(), 102);

    CWnd* label = dlg.GetWindow(GW_CHILD);
    while (label != nullptr && label->GetDlgCtrlID() != 1001)
        label = label->GetWindow(GW_HWNDNEXT);
    ASSERT_NE(label, nullptr);
    CClientDC dc(label);
    const HBRUSH brush = reinterpret_cast<HBRUSH>(dlg.SendMessage(
        WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(label->m_hWnd)));
    LOGBRUSH lb{};
    ::GetObject(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(66, 68, 72));
    EXPECT_EQ(dc.GetTextColor(), RGB(111, 111, 111));
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    dlg.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace
