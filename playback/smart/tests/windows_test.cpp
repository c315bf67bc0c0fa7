// The search's windows over the scripted recording, driven as the page drives them: the settings
// panel starts a search that records every hit, the hits become rows, a double click replays from
// 4 s before a hit and the control bar stops it; a drag over the result window's record list chooses
// the span to search; the segmented panel lists cameras and cuts a range.
#include "tests/support/record_list_drag.h"
#include "tests/support/scene_store.h"
#include "playback/smart/smart_windows.h"

#include "tests/support/playback_env.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

using namespace store_fixture;
using namespace pbtest;

namespace {

ULONGLONG g_openCameras = 1;
ULONGLONG OpenCameras() {
    return g_openCameras;
}
time_t g_rangeStart = 0, g_rangeEnd = 0; // the page's record-search range
void SearchRange(time_t* start, time_t* end) {
    *start = g_rangeStart;
    *end = g_rangeEnd;
}

time_t PickerPairTime(CDateTimeCtrl& date, CDateTimeCtrl& time) {
    SYSTEMTIME d{}, t{};
    date.GetTime(&d);
    time.GetTime(&t);
    return time_t(CTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

// A search reads the whole scripted recording: its waits get a longer limit.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    return tavo::test::mfc::PumpUntil(done, limit);
}

class SmartWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Scene().ready);
        ASSERT_TRUE(page.CreateTop());
        ResetHost(&page, nullptr);
        PbHost().m_pDiskClass = &Scene().disk;
        for (int slot : {0, 1, 2}) {
            PbHost().m_bSlotUsed[slot] = TRUE;
            PbHost().m_strCameraName[slot] = slot == 0 ? "Door" : "Other";
        }
        PbHost().m_PlaybackRights[0] = PbHost().m_PlaybackRights[2] = TRUE;
        SmartWindowsHost& h = SmartHost();
        h = SmartWindowsHost();
        h.m_pReader = Scene().reader.get();
        h.m_pfnOpenCameras = &OpenCameras;
        h.m_pfnSearchRange = &SearchRange;
        g_rangeStart = T0();
        g_rangeEnd = T0() + kRecorded;
    }
    void TearDown() override {
        SmartHost() = SmartWindowsHost();
        PbHost() = PlaybackWidgetHost();
        Pump();
        ClearPage();
        page.DestroyWindow();
        Pump();
    }
    // Forgets what reached the page; hit records are the page's to free.
    void ClearPage() {
        for (const Message& m : page.got)
            if (m.message == WM_INTELLI_HIT)
                delete reinterpret_cast<SMARTSNAP*>(m.wParam);
        page.got.clear();
    }
    // The hits the search window posted to the page, handed on as the page does.
    int RouteHits() {
        int n = 0;
        for (const Message& m : page.got)
            if (m.message == WM_INTELLI_HIT && m.wParam != 0) {
                SmartPageOnHit(reinterpret_cast<SMARTSNAP*>(m.wParam));
                ++n;
            }
        page.got.clear();
        return n;
    }

    // The search's four windows, created on the test's page and known to the host.
    struct Windows {
        std::unique_ptr<CDlgIntelliPlay> play = std::make_unique<CDlgIntelliPlay>();
        std::unique_ptr<CDlgIntelliReelctl> bar = std::make_unique<CDlgIntelliReelctl>();
        std::unique_ptr<CIntelliShowRecordWnd> result = std::make_unique<CIntelliShowRecordWnd>();
        std::unique_ptr<CDLgIntelliSet> set = std::make_unique<CDLgIntelliSet>();
    };
    bool CreateWindows(Windows& w, const CRect& resultRect) {
        SmartWindowsHost& h = SmartHost();
        h.m_pPlay = w.play.get();
        h.m_pBar = w.bar.get();
        h.m_pResult = w.result.get();
        h.m_pSet = w.set.get();
        if (!w.play->Create(&page))
            return false;
        w.play->MoveWindow(0, 0, 352, 288);
        return w.bar->Create(&page) && w.result->Create(resultRect, &page, 400) && w.set->Create(&page);
    }
    // The list's span messages that reached the page, handled as the page does; how many.
    int RouteSpans() {
        Pump();
        int n = 0;
        for (const Message& m : std::vector<Message>(page.got)) {
            if (m.message == WM_RECLIST_SPAN_START)
                SmartPageSpanStart();
            else if (m.message == WM_RECLIST_SPAN_END)
                SmartPageSpanEnd();
            else
                continue;
            ++n;
        }
        ClearPage();
        return n;
    }

    CRecorderWnd page;
};

TEST_F(SmartWindows, SearchHitsReplayAndStop) {
    g_openCameras = 0x7;
    Windows w;
    ASSERT_TRUE(CreateWindows(w, CRect(0, 300, 700, 400)));
    auto& play = w.play;
    auto& bar = w.bar;
    auto& result = w.result;
    auto& set = w.set;

    // The settings start as the sliders stand.
    EXPECT_EQ(set->Settings().sensitivity, set->m_sensitivity.GetPos());
    EXPECT_EQ(set->Settings().interval, smart::IntervalOfPosition(set->m_interval.GetPos()));
    EXPECT_EQ(set->Settings().mode, smart::StopAtFirstHit);
    // Only the playable cameras are listed: slot 1 has no playback right.
    ASSERT_EQ(set->m_camera.GetCount(), 2);
    EXPECT_EQ(set->m_camera.GetItemData(1), 2u);

    SmartPageRecordSearch(T0(), T0() + kRecorded);
    EXPECT_EQ(set->Settings().camera, 0);
    EXPECT_EQ(result->SectionCount(), 1);

    // No region: the search refuses with its message.
    set->StartSearch();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(5302)));
    EXPECT_EQ(set->State(), CDLgIntelliSet::Idle);

    EXPECT_FALSE(play->AddRegionFromRect(CRect(10, 10, 17, 110))) << "7 pixels wide";
    ASSERT_TRUE(play->AddRegionFromRect(CRect(0, 0, 352, 288)));
    set->CheckDlgButton(IDC_INTELLI_PAUSE_ON_HIT, BST_UNCHECKED);
    set->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INTELLI_PAUSE_ON_HIT, BN_CLICKED),
                     LPARAM(set->GetDlgItem(IDC_INTELLI_PAUSE_ON_HIT)->m_hWnd));
    set->m_sensitivity.SetPos(4);
    set->StartSearch();
    ASSERT_EQ(set->State(), CDLgIntelliSet::Searching);
    EXPECT_EQ(set->Settings().mode, smart::ContinueSearch);
    int hits = 0;
    ASSERT_TRUE(PumpUntil([&] {
        hits += RouteHits();
        return g_boxes.size() == 2;
    }));
    EXPECT_EQ(g_boxes[1], std::string(PbLoadStr(5301)));
    EXPECT_EQ(set->State(), CDLgIntelliSet::Idle);
    ASSERT_EQ(hits, 2);
    ASSERT_EQ(set->ResultCount(), 2);
    EXPECT_EQ(std::string(set->m_list.GetItemText(0, 0)), "1");
    const CTime hit(static_cast<__time64_t>(T0() + 18));
    CString shown;
    shown.Format("%04d-%02d-%02d  %02d:%02d:%02d", hit.GetYear(), hit.GetMonth(), hit.GetDay(), hit.GetHour(),
                 hit.GetMinute(), hit.GetSecond());
    EXPECT_EQ(std::string(set->m_list.GetItemText(1, 1)), std::string(shown));

    // A double click on the first row asks the page to replay from 4 s before the hit.
    set->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    NMHDR nm{set->m_list.m_hWnd, IDC_INTELLI_RESULTS, UINT(NM_DBLCLK)};
    set->SendMessage(WM_NOTIFY, IDC_INTELLI_RESULTS, LPARAM(&nm));
    const std::vector<Message> replay = page.Of(WM_INTELLI_REPLAY);
    ASSERT_EQ(replay.size(), 1u);
    EXPECT_EQ(time_t(replay[0].wParam), T0() + 8 - 4);
    SmartPageReplayFrom(time_t(replay[0].wParam));
    EXPECT_EQ(bar->State(), CDlgIntelliReelctl::Replaying);
    EXPECT_EQ(set->State(), CDLgIntelliSet::Replaying);
    ASSERT_TRUE(PumpUntil([&] { return play->GetPlayTime() >= T0() + 5; }));
    // Pause and resume through the bar, then stop.
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INTELLI_PLAY_PAUSE, BN_CLICKED),
                     LPARAM(bar->m_btnPlay.m_hWnd));
    EXPECT_EQ(bar->State(), CDlgIntelliReelctl::ReplayPaused);
    EXPECT_GE(bar->ResumeTime(), T0() + 4);
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INTELLI_PLAY_PAUSE, BN_CLICKED),
                     LPARAM(bar->m_btnPlay.m_hWnd));
    EXPECT_EQ(bar->State(), CDlgIntelliReelctl::Replaying);
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INTELLI_STOP, BN_CLICKED), LPARAM(bar->m_btnStop.m_hWnd));
    EXPECT_EQ(page.Of(WM_INTELLI_BAR_STOP).size(), 1u);
    EXPECT_EQ(bar->State(), CDlgIntelliReelctl::Idle);
    EXPECT_TRUE(play->StopPlay());

    // The result window's zoom stays within 5..12.
    for (int i = 0; i < 10; ++i)
        result->SendMessage(WM_PLAYBTN_CLICK, IDC_INTELLI_LEVEL_UP, 0);
    EXPECT_EQ(result->m_timeBar.GetZoomLevel(), kPlayBarMaxZoom);
    for (int i = 0; i < 10; ++i)
        result->SendMessage(WM_PLAYBTN_CLICK, IDC_INTELLI_LEVEL_DOWN, 0);
    EXPECT_EQ(result->m_timeBar.GetZoomLevel(), kPlayBarMinZoom);

    set->DestroyWindow();
    result->DestroyWindow();
    bar->DestroyWindow();
    play->DestroyWindow();
    RouteHits();
}

// The record list above the time bar shows the chosen camera's day; a drag over it puts the span, cut
// to the search range and to the recordings, into the settings and their pickers and shows its first
// picture. A span outside the range is refused, and the list ignores clicks while a search runs.
TEST_F(SmartWindows, ADragOverTheRecordListChoosesTheSpanToSearch) {
    g_openCameras = 0x1;
    Windows w;
    ASSERT_TRUE(CreateWindows(w, CRect(0, 300, 800, 440)));
    auto& play = w.play;
    auto& bar = w.bar;
    auto& result = w.result;
    auto& set = w.set;
    // The search covers the recording's last 20 seconds and a little after it.
    g_rangeStart = T0() + 10;
    g_rangeEnd = T0() + kRecorded + 60;
    SmartPageRecordSearch(g_rangeStart, g_rangeEnd);
    ASSERT_TRUE(PumpUntil([&] { return !play->Search().Running(); })); // the camera's first picture
    ClearPage();

    // The list above the time bar: one row, the camera's, with its recording of the day.
    CRecordListWnd& list = result->m_list;
    ASSERT_EQ(list.m_nRowCount, 1);
    EXPECT_EQ(list.m_rows[0].m_nCameraId, 0);
    EXPECT_STREQ(list.m_rows[0].m_szName, "Door");
    ASSERT_NE(list.m_rows[0].m_pSegments, nullptr);
    CRect listRect, barRect;
    list.GetWindowRect(&listRect);
    result->m_timeBar.GetWindowRect(&barRect);
    EXPECT_LE(listRect.bottom, barRect.top);
    EXPECT_GE(barRect.Height(), 40) << "the time bar keeps room for its scale and its row";
    // The list's day lies under the title's hour scale: noon under the 12th hour's tick.
    const int origin = result->m_title.GetOrigin(), quarter = result->m_title.GetQuarterWidth();
    CRect titleRect;
    result->m_title.GetWindowRect(&titleRect);
    EXPECT_EQ(titleRect.left, listRect.left);
    for (int hour : {0, 12, 24}) {
        int x = 0;
        list.TimeToX(PbTime(playback::Midnight(playback::DateOf(T0())) + hour * 3600), &x);
        EXPECT_EQ(x, origin + 4 * hour * quarter) << hour;
    }
    PbTime recordedStart = 0, recordedEnd = 0;
    ASSERT_TRUE(list.GetRecordedSpan(&recordedStart, &recordedEnd));

    struct Case {
        const char* what;
        time_t from, to; // the drag
        bool taken;
    };
    const Case cases[] = {
        // The list narrows the span to the recording; the settings cut it to the search range.
        {"over the recording", T0() - 3600, T0() + 3600, true},
        {"hours after the range", T0() + 4 * 3600, T0() + 6 * 3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_boxes.clear();
        const smart::IntelliSettings before = set->Settings();
        DragRecordList(result->m_list, c.from, c.to);
        ASSERT_EQ(RouteSpans(), 2);
        const time_t start = c.taken ? g_rangeStart : before.start;
        const time_t end = c.taken ? std::min<time_t>(recordedEnd, g_rangeEnd) : before.end;
        EXPECT_EQ(set->Settings().start, start);
        EXPECT_EQ(set->Settings().end, end);
        EXPECT_EQ(PickerPairTime(set->m_pickers[0], set->m_pickers[1]), start);
        EXPECT_EQ(PickerPairTime(set->m_pickers[2], set->m_pickers[3]), end);
        // The list shades what the settings hold.
        EXPECT_TRUE(list.m_bChecked[0] && list.m_bSpanChosen);
        EXPECT_EQ(list.m_tSpanStart, PbTime(start));
        EXPECT_EQ(list.m_tSpanEnd, PbTime(end));
        if (c.taken) {
            EXPECT_TRUE(g_boxes.empty());
            // A search would begin at the span's start; its first picture is shown.
            EXPECT_EQ(time_t(result->m_timeBar.GetCurTime()), start);
            ASSERT_TRUE(PumpUntil([&] { return !play->Search().Running(); }));
            EXPECT_EQ(play->GetPlayTime(), start);
        } else {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(5303)));
        }
    }

    // A wider window: the row spans the list's new width and keeps its span.
    const PbTime shadedStart = list.m_tSpanStart, shadedEnd = list.m_tSpanEnd;
    result->MoveWindow(0, 300, 1000, 140);
    CRect listClient;
    list.GetClientRect(&listClient);
    EXPECT_EQ(list.m_rows[0].m_rect.right, listClient.right);
    EXPECT_TRUE(list.m_bChecked[0] && list.m_bSpanChosen);
    EXPECT_EQ(list.m_tSpanStart, shadedStart);
    EXPECT_EQ(list.m_tSpanEnd, shadedEnd);

    // While a search runs the list ignores presses and releases; once it stops, it takes them again.
    ASSERT_TRUE(play->AddRegionFromRect(CRect(0, 0, 352, 288)));
    set->StartSearch();
    ASSERT_EQ(set->State(), CDLgIntelliSet::Searching);
    ClearPage();
    DragRecordList(result->m_list, T0() - 3600, T0() + 3600);
    EXPECT_EQ(RouteSpans(), 0);
    EXPECT_TRUE(page.Of(WM_RECLIST_PRESSED).empty());
    set->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INTELLI_STOP, BN_CLICKED), LPARAM(set->m_btnStop.m_hWnd));
    ASSERT_EQ(set->State(), CDLgIntelliSet::Idle);
    ClearPage();
    DragRecordList(result->m_list, T0() - 3600, T0() + 3600);
    EXPECT_EQ(RouteSpans(), 2);

    ASSERT_TRUE(PumpUntil([&] { return !play->Search().Running(); }));
    set->DestroyWindow();
    result->DestroyWindow();
    bar->DestroyWindow();
    play->DestroyWindow();
    RouteHits();
}

TEST_F(SmartWindows, SegmentedPanelCutsTheRecordedRange) {
    g_openCameras = 0x7;
    CDlgDivedePlay panel;
    ASSERT_TRUE(panel.Create(&page));
    EXPECT_EQ(panel.FillDeviceCombo(), 0);
    ASSERT_EQ(panel.m_camera.GetCount(), 2) << "slots 0 and 2; slot 1 may not be played back";
    time_t start = T0() - 600, end = T0() + 600;
    ASSERT_TRUE(panel.ClampToRecords(&start, &end));
    EXPECT_EQ(start, T0());
    EXPECT_EQ(end, T0() + kRecorded - 1);
    panel.SetTimeRange(start, end);
    panel.m_count.SetCurSel(0);
    ASSERT_TRUE(panel.DivideRange());
    ASSERT_EQ(panel.Segments().size(), 4u);
    EXPECT_EQ(panel.m_list.GetItemCount(), 4);
    EXPECT_EQ(panel.Segments()[3].end, T0() + kRecorded - 1);
    // Playing tells the page, which plays the segments.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DIVIDE_PLAY, BN_CLICKED), LPARAM(panel.m_btnPlay.m_hWnd));
    EXPECT_EQ(page.Of(WM_DIVIDE_PLAY).size(), 1u);
    // An end not after the start plays nothing.
    panel.SetTimeRange(T0(), T0());
    EXPECT_FALSE(panel.DivideRange());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(5311)));
    panel.DestroyWindow();
}

} // namespace
