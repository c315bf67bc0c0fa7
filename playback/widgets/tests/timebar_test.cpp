// The time bar and its container: the mapping of times to pixels at each zoom level, the time range
// (a one-day range and times past 2031 included), rows and sections, and clicks and drags that end
// as seeks of the playback manager.
#include "playback/widgets/playbarwnd.h"
#include "tests/support/playback_env.h"

#include <climits>
#include <thread>

namespace {

using namespace pbtest;

PbTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return static_cast<PbTime>(CTime(y, mo, d, h, mi, s).GetTime());
}

bool ColourNear(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}

LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

class TimeBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.CreateTop());
        ResetHost(&page, &manager);
        ASSERT_TRUE(wnd.Create(CRect(0, 0, 1000, 200), &page, 100));
        Pump();
    }
    void TearDown() override {
        wnd.DestroyWindow();
        page.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
    }
    CPlayBarTimeCtrl_ForOrbis& Bar() { return wnd.m_timeBar; }
    void Click(int x, int y) {
        Bar().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        Bar().SendMessage(WM_LBUTTONUP, 0, At(x, y));
        Pump();
    }

    CRecorderWnd page;
    FakeManager manager;
    CPlayBarCtrlWnd wnd;
};

TEST(PlayBarScale, ZoomLevelsAndTheCentreLine) {
    struct Case {
        int zoom;
        LONG seconds;
        int divisions;
    } cases[] = {{5, 21600, 12}, {6, 7200, 12}, {7, 3600, 12}, {8, 1800, 12},
                 {9, 1800, 8},   {10, 600, 12}, {11, 300, 12}, {12, 300, 6}};
    for (const Case& c : cases) {
        PlayBarScale s;
        s.zoom = c.zoom;
        s.cur = Local(2026, 5, 20, 13, 17, 42);
        s.Layout(1186, 186, 34);
        s.Update();
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(s.divSeconds, c.seconds);
        EXPECT_EQ(s.divPixels, 1000 / c.divisions);
        PbTime t = 0;
        ASSERT_TRUE(s.PixelToTime(s.centre, &t));
        EXPECT_EQ(t, s.cur); // the current time sits on the centre line
        // Major ticks fall on multiples of the division from local midnight, at or left of the centre.
        EXPECT_EQ((s.firstTickTime - Local(2026, 5, 20)) % c.seconds, 0u);
        EXPECT_LE(s.firstTickX, s.centre);
        EXPECT_GT(s.firstTickX + s.divPixels, s.centre);
        EXPECT_NEAR(double(s.rightTime - s.leftTime), double(c.seconds) * 1000 / s.divPixels, c.seconds);
    }
}

TEST(PlayBarScale, SectionsAreCutAtTheEdgesAndTheEarliestTimeShrinksTheArea) {
    PlayBarScale s;
    s.cur = Local(2026, 5, 20, 12);
    s.Layout(1186, 186, 34);
    s.Update();
    int x0 = 0, x1 = 0;
    EXPECT_FALSE(s.SectionToPixels(s.leftTime - 100, s.leftTime - 1, &x0, &x1));
    EXPECT_FALSE(s.SectionToPixels(s.rightTime + 1, s.rightTime + 100, &x0, &x1));
    ASSERT_TRUE(s.SectionToPixels(s.leftTime - 3600, s.rightTime + 3600, &x0, &x1));
    EXPECT_EQ(x0, s.leftEdge);
    EXPECT_EQ(x1, s.rightEdge);
    ASSERT_TRUE(s.SectionToPixels(s.cur, s.cur + 7200, &x0, &x1));
    EXPECT_EQ(x0, s.centre);
    EXPECT_EQ(x1 - x0, s.divPixels);

    s.cur = kPbNoTime + 3600;
    s.Update();
    EXPECT_EQ(s.leftTime, kPbNoTime);
    EXPECT_GT(s.leftEdge, s.labelWidth);
    PbTime t;
    EXPECT_FALSE(s.PixelToTime(s.leftEdge, &t));
    // The whole unsigned range of the store: no upper bound in 2031.
    s.cur = 4000000000u;
    s.Update();
    EXPECT_GT(s.rightTime, 4000000000u);
}

// A bar squeezed narrower than its name column (a small window) has no time area and still maps
// times without overflowing: no time lies under any pixel.
TEST(PlayBarScale, ABarNarrowerThanItsNameColumnHasNoTimeArea) {
    for (int width : {0, 10, 185, 186}) {
        SCOPED_TRACE(width);
        PlayBarScale s;
        s.cur = Local(2026, 5, 20, 12);
        s.Layout(width, 186, 34);
        s.Update();
        EXPECT_EQ(s.centre, 186);
        EXPECT_EQ(s.divPixels, 1);
        EXPECT_LE(s.leftEdge, s.centre);
        PbTime t = 0;
        for (int x = 0; x <= 200; x += 5)
            EXPECT_FALSE(s.PixelToTime(x, &t) && (x < 186 || x > 186)) << x;
    }
}

// Tick labels never overlap: at every zoom level, width and label width (Latin and CJK fonts measure
// apart) the labelled ticks leave room for a label and a gap; every tick is still drawn, labels keep
// their times while the time moves (across midnight too), and a wide bar labels every tick.
TEST(PlayBarScale, TickLabelsKeepAGapAndTheirPlaces) {
    const PbTime times[] = {Local(2026, 5, 20, 13, 17, 42), Local(2026, 5, 20, 23, 50, 5),
                            Local(2026, 5, 21)};
    for (int zoom = kPlayBarMinZoom; zoom <= kPlayBarMaxZoom; ++zoom)
        for (int width = 190; width <= 1400; width += 37)
            for (int labelWidth : {26, 37, 52})
                for (PbTime cur : times) {
                    SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " width " << width << " label "
                                                      << labelWidth << " time " << cur);
                    PlayBarScale s;
                    s.zoom = zoom;
                    s.cur = cur;
                    s.Layout(width, 186, 34);
                    s.Update();
                    const std::vector<PlayBarTick> ticks = s.Ticks(labelWidth);
                    ASSERT_FALSE(ticks.empty());
                    EXPECT_GE(ticks.front().x, s.leftEdge);
                    EXPECT_LT(ticks.front().x - s.divPixels, s.leftEdge) << "the leftmost tick inside";
                    EXPECT_LE(ticks.back().x, s.rightEdge);
                    EXPECT_GT(ticks.back().x + s.divPixels, s.rightEdge) << "the rightmost tick inside";
                    int lastLabel = INT_MIN / 2;
                    for (size_t i = 0; i < ticks.size(); ++i) {
                        if (i > 0) {
                            ASSERT_EQ(ticks[i].x - ticks[i - 1].x, s.divPixels);
                            ASSERT_EQ(ticks[i].time - ticks[i - 1].time, PbTime(s.divSeconds));
                        }
                        if (!ticks[i].label)
                            continue;
                        ASSERT_GE(ticks[i].x - lastLabel, labelWidth + kPlayBarLabelGap);
                        lastLabel = ticks[i].x;
                    }
                    // Three divisions later the labels that stay in view carry the same times.
                    PlayBarScale later = s;
                    later.cur = cur + 3 * s.divSeconds;
                    later.Update();
                    for (const PlayBarTick& a : ticks)
                        for (const PlayBarTick& b : later.Ticks(labelWidth))
                            if (a.time == b.time)
                                EXPECT_EQ(a.label, b.label) << a.time;
                }
    // The playback page's bar at its usual size labels every tick, as before.
    PlayBarScale s;
    s.cur = times[0];
    s.Layout(1186, 186, 34);
    s.Update();
    for (const PlayBarTick& t : s.Ticks(37))
        EXPECT_TRUE(t.label);
    // Labels fall on round times: two-hour divisions 20 pixels apart label every six hours.
    s.Layout(186 + 12 * 20, 186, 34);
    s.Update();
    EXPECT_EQ(s.LabelStep(37), 3);
    for (const PlayBarTick& t : s.Ticks(37))
        EXPECT_EQ(t.label, CTime(static_cast<__time64_t>(t.time)).GetHour() % 6 == 0) << t.time;
}

TEST_F(TimeBarTest, TimeRangeRefusesOnlyEmptyOrReversedRangesAndZoomStaysInItsLevels) {
    struct Case {
        PbTime start, end;
        BOOL ok;
    } cases[] = {
        {Local(2026, 5, 20), Local(2026, 5, 20, 23, 59, 59), TRUE}, // one day: a one-day search
        {Local(2026, 5, 20), Local(2026, 5, 22, 23, 59, 59), TRUE},
        {Local(2040, 1, 1), Local(2040, 1, 2), TRUE}, // past 2031-06-18
        {Local(2026, 5, 20, 8), Local(2026, 5, 20, 8), FALSE},
        {Local(2026, 5, 21), Local(2026, 5, 20), FALSE},
        {kPbNoTime - 1, Local(2026, 5, 20), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(Bar().SetCurTime(Local(2030, 1, 1)));
        EXPECT_EQ(Bar().SetTimeRange(c.start, c.end), c.ok);
        EXPECT_EQ(Bar().GetCurTime(), c.ok ? c.start / 2 + c.end / 2 : Local(2030, 1, 1));
    }
    EXPECT_FALSE(Bar().SetZoomLevel(4));
    EXPECT_FALSE(Bar().SetZoomLevel(13));
    EXPECT_FALSE(Bar().SetZoomLevel(Bar().GetZoomLevel()));
    EXPECT_TRUE(Bar().SetCurTime(4000000000u));
    EXPECT_FALSE(Bar().SetCurTime(kPbNoTime - 1));
    // The zoom buttons step one level and stop at the ends.
    for (int i = 0; i < 10; ++i)
        wnd.SendMessage(WM_PLAYBTN_CLICK, IDC_PLAYBAR_ZOOM_IN, 0);
    EXPECT_EQ(Bar().GetZoomLevel(), 12);
    EXPECT_EQ(Bar().Scale().divSeconds, 300);
    wnd.SendMessage(WM_PLAYBTN_CLICK, IDC_PLAYBAR_ZOOM_OUT, 0);
    EXPECT_EQ(Bar().GetZoomLevel(), 11);
}

TEST_F(TimeBarTest, AClickSeeksByItsDistanceFromTheCentreWithinTheRange) {
    const PbTime day = Local(2026, 5, 20);
    ASSERT_TRUE(Bar().SetTimeRange(day, day + 86399));
    const PlayBarScale s = Bar().Scale();
    const int y = s.headerHeight / 2;
    Click(s.centre, y); // worth nothing: no seek
    EXPECT_TRUE(manager.Seeks().empty());
    Click(s.centre + 100, y);
    ASSERT_EQ(manager.Seeks().size(), 1u);
    EXPECT_EQ(manager.Seeks()[0], s.cur + s.PixelsToSeconds(100));
    EXPECT_EQ(Bar().GetCurTime(), manager.Seeks()[0]);
    EXPECT_TRUE(manager.ready);
    // Far left: held at the range start.
    Bar().SetZoomLevel(5);
    const PlayBarScale wide = Bar().Scale();
    Click(wide.leftEdge + 1, y);
    ASSERT_EQ(manager.Seeks().size(), 2u);
    EXPECT_EQ(manager.Seeks()[1], day);
}

TEST_F(TimeBarTest, ADragFollowsTheMouseAndSeeksTheTimeWhereItEnds) {
    const PlayBarScale s = Bar().Scale();
    const int y = s.headerHeight / 2;
    Bar().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(s.centre, y));
    Bar().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(s.centre - 1, y)); // one pixel: still a press
    EXPECT_FALSE(Bar().IsDragging());
    Bar().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(s.centre - 60, y));
    EXPECT_TRUE(Bar().IsDragging());
    Pump();
    EXPECT_TRUE(wnd.IsFollowing());
    // Dragging to the left shows later times; the playback clock cannot pull the bar meanwhile.
    EXPECT_EQ(Bar().GetCurTime(), s.cur + s.PixelsToSeconds(60));
    EXPECT_FALSE(Bar().SetCurTime(s.cur));
    Bar().SendMessage(WM_LBUTTONUP, 0, At(s.centre - 60, y));
    EXPECT_FALSE(wnd.IsFollowing());
    Pump();
    ASSERT_FALSE(manager.Seeks().empty());
    EXPECT_EQ(manager.Seeks().back(), s.cur + s.PixelsToSeconds(60));
    EXPECT_TRUE(Bar().SetCurTime(s.cur));
}

TEST_F(TimeBarTest, RowsSectionsAndRowClicks) {
    PlayBarRow row;
    row.m_nRowId = 3;
    std::strcpy(row.m_szName, "Gate");
    ASSERT_TRUE(Bar().SetRow(row));
    row.m_nRowId = 7;
    std::strcpy(row.m_szName, "Hall");
    Bar().SetRow(row);
    std::strcpy(row.m_szName, "Hall 2");
    Bar().SetRow(row); // the same id replaces
    EXPECT_EQ(Bar().GetRowCount(), 2);
    const PbTime cur = Bar().GetCurTime();
    PlayBarSection second{7, cur + 600, cur + 900, 2, nullptr};
    PlayBarSection first{7, cur - 300, cur + 300, 1, &second};
    Bar().SetSections(&first, 7);
    PlayBarEntry e;
    ASSERT_TRUE(Bar().PlayBar_GetElementbyIndex(1, &e));
    EXPECT_STREQ(e.m_row.m_szName, "Hall 2");
    ASSERT_NE(e.m_pSections, nullptr);
    ASSERT_NE(e.m_pSections->m_pNext, nullptr);
    EXPECT_EQ(e.m_pSections->m_pNext->m_tEnd, cur + 900);
    EXPECT_NE(e.m_pSections, &first); // a copy, the caller's to free
    FreePlayBarSections(e.m_pSections);
    EXPECT_FALSE(Bar().PlayBar_GetElementbyIndex(2, &e));
    COLORREF colour;
    EXPECT_FALSE(Bar().GetTypeColor(16, &colour));

    // The section of row "Hall 2" is drawn in the schedule colour on the second row band.
    const PlayBarScale s = Bar().Scale();
    const int band = s.headerHeight + kPlayBarRowPitch + kPlayBarRowPitch / 2;
    Bar().RedrawWindow();
    CClientDC dc(&Bar());
    EXPECT_TRUE(ColourNear(dc.GetPixel(s.centre + 1, band), kRecordTypeColors[0]));
    int x0, x1;
    ASSERT_TRUE(s.SectionToPixels(cur + 600, cur + 900, &x0, &x1));
    EXPECT_TRUE(ColourNear(dc.GetPixel((x0 + x1) / 2, band), kRecordTypeColors[1]));

    Click(s.centre + 1, band);
    const auto clicks = page.Of(WM_PLAYBAR_ROW_CLICKED);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].lParam, 7);

    const int height = Bar().m_nContentHeight;
    Bar().RemoveRow(-1);
    EXPECT_EQ(Bar().GetRowCount(), 0);
    Bar().RemoveRow(-1);
    EXPECT_EQ(Bar().m_nContentHeight, height - 2 * kPlayBarRowPitch);
}

TEST_F(TimeBarTest, RepeatEndMustFollowTheStart) {
    const PbTime cur = Bar().GetCurTime();
    EXPECT_EQ(Bar().SendMessage(WM_PLAYBAR_SET_REPEAT_B, 0, 0), 1); // no A: B alone is accepted
    auto spans = page.Of(WM_PLAYBAR_SET_REPEAT_B);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(PbTime(spans[0].wParam), kPbNoTime);
    EXPECT_EQ(PbTime(spans[0].lParam), cur);
    Bar().SendMessage(WM_PLAYBAR_SET_REPEAT_A, 0, 0);
    EXPECT_EQ(Bar().SendMessage(WM_PLAYBAR_SET_REPEAT_B, 0, 0), 0); // refused: the panel keeps waiting
    EXPECT_EQ(page.Of(WM_PLAYBAR_SET_REPEAT_B).size(), 1u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(5310)));
    Bar().ClearRepeatMarks();
    EXPECT_FALSE(Bar().IsRepeatMarkSet(0));
}

// The playback manager's tick sets the time from its own thread while the bar paints.
TEST_F(TimeBarTest, TheTimeComesFromAnotherThreadWhileTheBarPaints) {
    const PbTime base = Local(2026, 5, 20, 8);
    std::thread tick([&] {
        for (PbTime t = base; t < base + 3000; ++t)
            Bar().SetCurTime(t);
    });
    for (int i = 0; i < 20; ++i)
        Bar().RedrawWindow();
    tick.join();
    EXPECT_EQ(Bar().GetCurTime(), base + 2999);
    PbTime t = 0;
    ASSERT_TRUE(Bar().PixelToTime(Bar().Scale().centre, &t));
    EXPECT_EQ(t, base + 2999);
}

TEST_F(TimeBarTest, CameraRenamesReachTheRowAndThePage) {
    static int refreshed = -1;
    PbHost().m_pfnRefreshWndCaption = [](int rowId, int) { refreshed = rowId; };
    PlayBarRow row;
    row.m_nRowId = 2;
    row.m_nDeviceIndex = 9;
    Bar().SetRow(row);
    EXPECT_EQ(Bar().UpdateDeviceName(9), 0); // the slot is not in use
    PbHost().m_bSlotUsed[9] = TRUE;
    PbHost().m_strCameraName[9] = "Yard";
    EXPECT_EQ(Bar().UpdateDeviceName(9), 1);
    EXPECT_EQ(refreshed, 2);
    PlayBarEntry e;
    ASSERT_TRUE(Bar().PlayBar_GetElementbyIndex(0, &e));
    EXPECT_STREQ(e.m_row.m_szName, "Yard");
    LONG id = -1;
    EXPECT_EQ(Bar().GetDeviceRow(9, &id), 1);
    EXPECT_EQ(id, 2);
}

} // namespace
