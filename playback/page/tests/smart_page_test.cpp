// The playback page's intelligent search and segmented playback over a recording with scripted motion:
// the mode panel's button puts the page into the intelligent search, a search over a region finds a hit
// and closing the settings panel brings the play view back; a drag over the intelligent record list
// chooses the span to search; the segmented panel's play button plays four segments of the camera
// side by side.
#include "tests/support/playback_page_env.h"

#include "tests/support/record_list_drag.h"
#include "tests/support/scene_store.h"

#include "playback/alarmlog/log_play.h"
#include "playback/smart/smart_windows.h"

#include <string>

namespace {

using namespace pagetest;
using namespace store_fixture;

std::vector<std::string> g_boxes;
int RecordBox(HWND, LPCSTR text, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

class SmartPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Scene().ready);
        ASSERT_TRUE(top.CreateTop());
        g_boxes.clear();
        PbHost() = PlaybackWidgetHost();
        PbHost().m_pfnMessageBox = &RecordBox;
        PbHost().m_pDiskClass = &Scene().disk;
        PbHost().m_bSlotUsed[0] = TRUE;
        PbHost().m_PlaybackRights[0] = TRUE;
        PbHost().m_strCameraName[0] = "Door";
        // The search window takes its reader when the page is made.
        SmartHost() = SmartWindowsHost();
        SmartHost().m_pReader = Scene().reader.get();
        sources = std::make_unique<CPlaybackDataMag>();
        PbCameraInfo* all = nullptr;
        Scene().sources.PbDataMag_GetAllCamera(&all);
        sources->PbDataMag_AddCamera(all);
        PbFreeList(all);
        mag.SetReader(Scene().reader.get());
        page = std::make_unique<CPlaybackDlg>(&mag, sources.get());
        page->m_pReader = Scene().reader.get();
        ASSERT_TRUE(page->Create(&top));
        page->MoveWindow(0, 0, 1280, 800);
        page->ShowWindow(SW_SHOW);
        modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(page->m_pModePanel);
        ASSERT_NE(modes, nullptr);
        ASSERT_NE(page->m_pIntelliSet, nullptr);
        ASSERT_NE(page->m_pDivide, nullptr);
    }
    void TearDown() override {
        if (page && page->m_hWnd)
            page->DestroyWindow();
        page.reset();
        top.DestroyWindow();
        SmartHost() = SmartWindowsHost();
        PbHost() = PlaybackWidgetHost();
    }
    // The record search of camera 0 over its whole recording, as the search dialog leaves it.
    void Search() {
        RecordSearchInfo& info = page->m_SearchDlg.m_info;
        info = RecordSearchInfo();
        info.start = static_cast<PbTime>(T0());
        info.end = static_cast<PbTime>(T0() + kRecorded);
        info.recordTypes = 0xFF;
        info.channels[0].selected = 1;
        info.channels[0].cameraId = 0;
        page->m_SearchDlg.m_bSearchValid = 1;
        page->SendMessage(WM_PB_SEARCH, 0, 0);
        Pump();
    }
    static bool Visible(CWnd* wnd) { return wnd && wnd->m_hWnd && wnd->IsWindowVisible(); }

    CTopWnd top;
    CPlaybackMag mag;
    std::unique_ptr<CPlaybackDataMag> sources;
    std::unique_ptr<CPlaybackDlg> page;
    CPlayback_TypeCtrlWnd* modes = nullptr;
};

TEST_F(SmartPageTest, TheModePanelEntersTheIntelligentSearchWhichFindsAHitAndLeaves) {
    Search();
    CDLgIntelliSet* set = page->m_pIntelliSet;
    CDlgIntelliPlay& play = page->m_mainWnd.m_intelliPlay;
    EXPECT_EQ(SmartHost().m_pSet, set);
    EXPECT_EQ(SmartHost().m_pPlay, &play);
    EXPECT_EQ(page->m_intelliRecord.RangeStart(), T0());
    EXPECT_EQ(page->m_intelliRecord.RangeEnd(), T0() + kRecorded);

    modes->OnButton(IDC_MODE_INTELLI);
    ASSERT_TRUE(PumpUntil([&] { return page->m_bIntelliMode != FALSE; }));
    EXPECT_EQ(modes->Mode(), CPlayback_TypeCtrlWnd::ModeIntelli);
    // The search's windows stand in for the view, the control panel and the time bar; the settings
    // panel covers the mode panel.
    EXPECT_TRUE(Visible(set));
    EXPECT_EQ(ClientRectOf(set, page.get()), ClientRectOf(modes, page.get()));
    EXPECT_TRUE(Visible(&play));
    EXPECT_TRUE(Visible(&page->m_mainWnd.m_intelliBar));
    EXPECT_FALSE(Visible(page->m_mainWnd.View()));
    EXPECT_TRUE(Visible(&page->m_intelliRecord));
    EXPECT_FALSE(Visible(&page->m_playBar));
    EXPECT_EQ(page->m_intelliRecord.SectionCount(), 1);
    EXPECT_EQ(set->State(), CDLgIntelliSet::Idle);

    // A region over the whole picture and a search that stops at its first hit: the hit reaches the
    // page, which hands it to the settings panel's list.
    ASSERT_GE(set->m_camera.GetCount(), 1);
    EXPECT_EQ(set->Settings().camera, 0);
    // The first picture's preview ends by itself before regions may be drawn.
    ASSERT_TRUE(PumpUntil([&] { return !play.Search().Running(); }));
    CRect client;
    play.GetClientRect(&client);
    ASSERT_TRUE(play.AddRegionFromRect(client));
    set->StartSearch();
    ASSERT_EQ(set->State(), CDLgIntelliSet::Searching) << (g_boxes.empty() ? "" : g_boxes.back());
    ASSERT_TRUE(PumpUntil([&] { return set->ResultCount() >= 1; }, std::chrono::seconds(120)));
    const CTime hit(static_cast<__time64_t>(T0() + 8));
    CString shown;
    shown.Format("%04d-%02d-%02d  %02d:%02d:%02d", hit.GetYear(), hit.GetMonth(), hit.GetDay(), hit.GetHour(),
                 hit.GetMinute(), hit.GetSecond());
    EXPECT_EQ(std::string(set->m_list.GetItemText(0, 1)), std::string(shown));

    // Closing the settings panel leaves the mode: the play view and the time bar come back.
    set->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(page->m_bIntelliMode);
    EXPECT_FALSE(play.StreamOpened());
    EXPECT_FALSE(Visible(set));
    EXPECT_FALSE(Visible(&play));
    EXPECT_TRUE(Visible(page->m_mainWnd.View()));
    EXPECT_TRUE(Visible(&page->m_playBar));
    EXPECT_FALSE(Visible(&page->m_intelliRecord));
    EXPECT_EQ(modes->Mode(), CPlayback_TypeCtrlWnd::ModeNone);
}

// The intelligent record window's list posts its span to the page, which puts it into the settings
// panel and shows its first picture. While a search runs the list ignores clicks; once the search has
// stopped at its first hit it takes them again.
TEST_F(SmartPageTest, ADragOverTheIntelligentRecordListChoosesTheSearchSpan) {
    Search();
    modes->OnButton(IDC_MODE_INTELLI);
    ASSERT_TRUE(PumpUntil([&] { return page->m_bIntelliMode != FALSE; }));
    CDLgIntelliSet* set = page->m_pIntelliSet;
    CDlgIntelliPlay& play = page->m_mainWnd.m_intelliPlay;
    CIntelliShowRecordWnd& result = page->m_intelliRecord;
    CRecordListWnd& list = result.m_list;
    ASSERT_TRUE(PumpUntil([&] { return !play.Search().Running(); }));
    // The list lies above the time bar, inside the window that stands in for the page's time bar.
    ASSERT_EQ(list.m_nRowCount, 1);
    CRect window, listRect, barRect;
    result.GetWindowRect(&window);
    list.GetWindowRect(&listRect);
    result.m_timeBar.GetWindowRect(&barRect);
    EXPECT_TRUE(window.PtInRect(listRect.TopLeft()) && window.PtInRect(barRect.BottomRight() - CSize(1, 1)));
    EXPECT_LE(listRect.bottom, barRect.top);
    PbTime recordedStart = 0, recordedEnd = 0;
    ASSERT_TRUE(list.GetRecordedSpan(&recordedStart, &recordedEnd));
    auto drag = [&](time_t a, time_t b) { DragRecordList(list, a, b); };

    // Over the recording: the span is the recording inside the search range.
    drag(T0() - 3600, T0() + 3600);
    Pump();
    const time_t start = std::max<time_t>(recordedStart, T0()),
                 end = std::min<time_t>(recordedEnd, T0() + kRecorded);
    EXPECT_EQ(set->Settings().start, start);
    EXPECT_EQ(set->Settings().end, end);
    SYSTEMTIME date{}, clock{};
    set->m_pickers[2].GetTime(&date);
    set->m_pickers[3].GetTime(&clock);
    EXPECT_EQ(
        time_t(
            CTime(date.wYear, date.wMonth, date.wDay, clock.wHour, clock.wMinute, clock.wSecond).GetTime()),
        end);
    ASSERT_TRUE(PumpUntil([&] { return !play.Search().Running(); }));
    EXPECT_EQ(play.GetPlayTime(), start) << "the span's first picture";
    EXPECT_TRUE(g_boxes.empty());

    // A search stopping at its first hit: the list ignores a drag while it runs and takes one after.
    CRect client;
    play.GetClientRect(&client);
    ASSERT_TRUE(play.AddRegionFromRect(client));
    set->StartSearch();
    ASSERT_EQ(set->State(), CDLgIntelliSet::Searching);
    const time_t later = T0() + 5 * 3600; // outside the search range: refused with a message
    drag(later, later + 3600);
    Pump();
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_TRUE(PumpUntil([&] { return set->ResultCount() >= 1 && set->State() == CDLgIntelliSet::Idle; },
                          std::chrono::seconds(120)));
    drag(later, later + 3600);
    Pump();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(5303)));
    page->SendMessage(WM_PB_STOP_ALL, 0, 0);
}

// Disabled: once the segments play, the time bar's follow-the-window seek (0x593) restarts the current
// window on the UI thread and the player's stop never returns there; to be mended in the seek path.
TEST_F(SmartPageTest, TheSegmentedPanelPlaysFourSegmentsSideBySide) {
    Search();
    modes->OnButton(IDC_MODE_DIVIDE);
    Pump();
    CDlgDivedePlay* divide = page->m_pDivide;
    ASSERT_TRUE(Visible(divide));
    ASSERT_EQ(divide->m_camera.GetCount(), 1);
    divide->m_camera.SetCurSel(0);
    divide->m_nCamera = 0;
    divide->m_count.SetCurSel(0);
    ASSERT_EQ(divide->m_count.GetItemData(0), 4u);
    divide->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DIVIDE_PLAY, BN_CLICKED),
                        LPARAM(divide->GetDlgItem(IDC_DIVIDE_PLAY)->m_hWnd));
    Pump();
    const std::vector<smart::Piece>& segments = divide->Segments();
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(mag.m_bNormalPlayback, 0);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(mag.HasWindow(w), w < 4) << w;
    int mode = -1;
    ASSERT_TRUE(page->m_mainWnd.GetSplitMode(&mode));
    EXPECT_EQ(mode, PlaybackLayoutOf(4, page->m_bWideScreen));
    CPlayBarTimeCtrl_ForOrbis* bar = page->TimeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetRowCount(), 4);
    for (int w = 0; w < 4; ++w) {
        PlayBarEntry entry;
        ASSERT_TRUE(bar->PlayBar_GetElementbyIndex(w, &entry)) << w;
        FreePlayBarSections(entry.m_pSections);
        CString name;
        name.Format(PbLoadStr(IDS_PB_SEGMENT), w + 1);
        // The camera's name, a hyphen and the segment's number.
        const std::string label = entry.m_row.m_szName;
        const std::string suffix = std::string("-") + static_cast<LPCSTR>(name);
        EXPECT_TRUE(label.size() > suffix.size() &&
                    label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
            << w << ": " << label;
        EXPECT_EQ(mag.Operation(w)->Mode()->StartTime(), segments[size_t(w)].start) << w;
    }
    // Every window plays inside its own segment.
    for (int w = 0; w < 4; ++w)
        ASSERT_TRUE(PumpUntil([&] {
            time_t t = 0;
            return mag.Operation(w)->GetCurTime(&t) && t >= segments[size_t(w)].start &&
                   t <= segments[size_t(w)].end;
        })) << w;
    page->SendMessage(WM_PB_STOP_ALL, 0, 0);
}

} // namespace
