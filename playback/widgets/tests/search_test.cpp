// The record search dialog and the record list over a real record store with recordings on two
// days: the calendar's day marks, the segments of a day, the three-day rule and what the page is
// told; the record list's clicks and drags.
#include "playback/widgets/searchrecord.h"
#include "tests/support/playback_env.h"

#include "engine/quarvane_store.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"
#include "tests/support/pump.h"

#include <chrono>
#include <thread>

namespace {

using namespace pbtest;

constexpr WORD kCamera = 5;

PbTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return static_cast<PbTime>(CTime(y, mo, d, h, mi, s).GetTime());
}

// Recordings of camera 5 on 2026-03-10 10:00-10:02 (schedule) and 2026-03-12 18:00-18:01 (motion).
class RecordStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new win32::testing::TempProgramFolder;
        home->MapFolder('E', "capacity=1025 alloc=sparse");
        ASSERT_EQ(FormatDisk('E', 0), 1);
        ASSERT_TRUE(
            tavo::test::WaitFor([] { return GetFormatProgress('E') == 100; }, std::chrono::seconds(60)));
        store = new CDiskClass;
        store->SetLibrary(QuarvaneStoreLibrary());
        SERVICE_PARAM p{};
        p.diskNum = 1;
        p.diskLetters[0] = 'E';
        p.maxRecordTasks = 8;
        p.maxPlaybackTasks = 8;
        ASSERT_EQ(store->Init(&p), 1);
        Record(Local(2026, 3, 10, 10), 120, 1);
        Record(Local(2026, 3, 12, 18), 60, 2);
        win32::testing::ResetClocks();
    }
    static void TearDownTestSuite() {
        store->Release();
        delete store;
        delete home;
        store = nullptr;
        home = nullptr;
    }
    static void Record(PbTime from, int seconds, BYTE type) {
        std::vector<BYTE> header(40, 0x48);
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(from)));
        ASSERT_EQ(store->OpenWriteSession(kCamera, header.data(), 40), 1);
        for (int s = 0; s <= seconds; ++s) {
            win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(from + s)));
            std::vector<BYTE> packet(s % 5 == 0 ? 3000 : 700, BYTE(s));
            store->WriteMediaData(kCamera, packet.data(), DWORD(packet.size()),
                                  s % 5 == 0 ? StoreDataKeyFrame : StoreDataFrame, type);
        }
        store->FlushData(kCamera);
        store->CloseWriteSession(kCamera);
    }
    void SetUp() override {
        ASSERT_TRUE(page.CreateTop(1200, 900));
        ResetHost(&page, &manager);
        PbHost().m_pDiskClass = store;
        for (int slot : {0, 1, int(kCamera)}) {
            PbHost().m_bSlotUsed[slot] = TRUE;
            PbHost().m_PlaybackRights[slot] = TRUE;
            PbHost().m_strCameraName[slot].Format("Camera %d", slot);
        }
        PbHost().m_bSlotUsed[7] = TRUE; // used, but not to be played back by this user
    }
    void TearDown() override {
        page.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
    }

    static win32::testing::TempProgramFolder* home;
    static CDiskClass* store;
    CRecorderWnd page;
    FakeManager manager;
};
win32::testing::TempProgramFolder* RecordStore::home = nullptr;
CDiskClass* RecordStore::store = nullptr;

TEST(SearchSpan, AtMostThreeDaysAndTheEndAfterTheStart) {
    const PbTime t = Local(2026, 3, 10, 8);
    struct Case {
        PbTime start, end;
        UINT refused;
    } cases[] = {{t, t + 259200, 0}, {t, t + 259201, 5312}, {t, t, 5311}, {t + 1, t, 5311}, {t, t + 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckSearchSpan(c.start, c.end), c.refused) << c.end - c.start;
    // The next midnight is always the next calendar day's start.
    const PbTime day = Local(2026, 3, 10);
    EXPECT_EQ(NextMidnight(day), Local(2026, 3, 11));
}

TEST_F(RecordStore, DayMarksShowTheDaysWithRecordings) {
    const PbTime first = Local(2026, 3, 1);
    BOOL marks[kCalendarCells] = {};
    ASSERT_TRUE(ReadDayMarks(store, first, marks));
    for (int i = 0; i < kCalendarCells; ++i)
        EXPECT_EQ(marks[i], i == 9 || i == 11) << "day " << i + 1;
    EXPECT_FALSE(ReadDayMarks(nullptr, first, marks));
}

TEST_F(RecordStore, TheSelectedDayShowsItsSegmentsAndConfirmingHandsTheChoiceToThePage) {
    CDlgSearchRecord dialog;
    ASSERT_TRUE(dialog.Create(&page));
    dialog.ShowWindow(SW_SHOW); // starts over: today, every row checked
    Pump();
    CRecordListWnd& list = dialog.m_display.m_list;
    // Rows for the cameras this user may play back: slots 0, 1 and 5, not 7.
    ASSERT_EQ(list.m_nRowCount, 3);
    EXPECT_EQ(list.m_rows[2].m_nCameraId, kCamera);
    EXPECT_EQ(list.m_bChecked[0] + list.m_bChecked[1] + list.m_bChecked[2], 3);

    dialog.m_calendar.SetCurDate(Local(2026, 3, 12, 9));
    dialog.SendMessage(WM_CALENDAR_CLICKED, 0, 0);
    const RecordLink* segment = list.m_rows[2].m_pSegments;
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->m_nRecordType, 2);
    EXPECT_NEAR(double(segment->m_tStart), double(Local(2026, 3, 12, 18)), 2);
    EXPECT_NEAR(double(segment->m_tEnd), double(Local(2026, 3, 12, 18, 1)), 2);
    EXPECT_EQ(list.m_rows[0].m_pSegments, nullptr);
    // Only the alarm type: the motion recording is gone from the row.
    for (UINT id : {1008u, 1009u, 1010u})
        dialog.CheckDlgButton(id, BST_UNCHECKED);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1009, BN_CLICKED), 0);
    EXPECT_EQ(dialog.m_nMask, 0xF8u);
    EXPECT_EQ(list.m_rows[2].m_pSegments, nullptr);

    // Longer than three days: refused, nothing sent, the dialog stays.
    const PbTime start = Local(2026, 3, 10, 8);
    dialog.SetSpan(start, start + 259201);
    dialog.Confirm();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string(PbLoadStr(5312)));
    EXPECT_TRUE(page.got.empty());
    EXPECT_TRUE(dialog.IsWindowVisible());

    // Exactly three days, camera 5 alone: row 2 becomes item 2 = (1, 5).
    dialog.SetSpan(start, start + 259200);
    list.m_bChecked[0] = list.m_bChecked[1] = 0;
    dialog.Confirm();
    Pump();
    EXPECT_FALSE(dialog.IsWindowVisible());
    ASSERT_EQ(page.got.size(), 2u);
    EXPECT_EQ(page.got[0].message, UINT(WM_SEARCH_PLAY));
    EXPECT_EQ(page.got[1].message, UINT(WM_SEARCH_ALARM_LOG));
    EXPECT_EQ(dialog.m_info.channels[2].selected, 1u);
    EXPECT_EQ(dialog.m_info.channels[2].cameraId, DWORD(kCamera));
    EXPECT_EQ(dialog.m_info.channels[0].selected, 0u);
    EXPECT_EQ(dialog.m_info.start, start);
    EXPECT_EQ(dialog.m_info.end, start + 259200);
    EXPECT_EQ(dialog.m_info.recordTypes, 0xF8u);
    EXPECT_EQ(dialog.m_bSearchValid, 1);
    EXPECT_EQ(list.m_nRowCount, 0); // emptied until shown again

    // Nothing selected: the page stops playback.
    page.got.clear();
    dialog.ShowWindow(SW_SHOW);
    Pump();
    dialog.SendMessage(WM_COMMAND, IDC_SEARCH_NONE, 0);
    dialog.Confirm();
    Pump();
    ASSERT_EQ(page.got.size(), 1u);
    EXPECT_EQ(page.got[0].message, UINT(WM_SEARCH_STOP_ALL));
    EXPECT_EQ(dialog.m_bSearchValid, 0);
    dialog.DestroyWindow();
}

TEST(RecordList, HourLabelsOfANarrowTitleKeepApart) {
    // quarter pixels, label width, step: one hour is 4 quarters.
    const int cases[][3] = {{6, 14, 1}, {4, 14, 2}, {2, 14, 3}, {1, 14, 6}, {0, 14, 12}, {1, 60, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(RecordListHourLabelStep(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// The record list alone: a click in a label toggles that row, a drag from row 5 up to row 2 checks
// rows 2 to 5, and a click in the time area chooses a camera and a moment.
TEST(RecordList, ClicksAndDrags) {
    CRecorderWnd owner;
    ASSERT_TRUE(owner.CreateTop(800, 400));
    ResetHost(&owner, nullptr);
    CWnd* display = new CWnd;
    ASSERT_TRUE(display->Create(nullptr, "display", WS_CHILD | WS_VISIBLE, CRect(0, 0, 700, 300), &owner, 1));
    CRecordListWnd list;
    ASSERT_TRUE(list.Create(CRect(0, 0, 600, 200), display, 2));
    const PbTime day = Local(2026, 3, 10);
    list.SetDayRange(day, day + 86400);
    list.SetOrigin(100);
    for (int i = 0; i < 10; ++i)
        list.AddRow(10 + i, "Cam");
    list.RedrawWindow();
    EXPECT_EQ(list.m_nContentHeight, 10 * kRecordListRowHeight); // taller than the window
    auto y = [](int row) { return row * kRecordListRowHeight + kRecordListRowHeight / 2; };

    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, y(3)));
    EXPECT_EQ(list.m_bChecked[3], 1);
    EXPECT_EQ(list.m_bChecked[2] + list.m_bChecked[4], 0);

    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, y(5)));
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, y(2)));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(250, y(2)));
    Pump();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list.m_bChecked[i], i >= 2 && i <= 5 ? 1 : 0) << i;
    EXPECT_EQ(list.m_nChosenCamera, 12);
    PbTime t;
    list.XToTime(250, &t);
    EXPECT_EQ(list.m_tSpanStart, t);
    ASSERT_EQ(owner.Of(WM_RECLIST_SPAN_START).size(), 1u);
    ASSERT_EQ(owner.Of(WM_RECLIST_CHOSEN).size(), 1u);

    owner.got.clear();
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(350, y(6)));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(350, y(6)));
    Pump();
    const auto chosen = owner.Of(WM_RECLIST_CHOSEN);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].wParam, 16u);
    list.XToTime(350, &t);
    EXPECT_EQ(PbTime(chosen[0].lParam), t);
    EXPECT_TRUE(owner.Of(WM_RECLIST_SPAN_START).empty());

    // The hour scale of a title; a title too narrow for it paints without dividing by zero.
    int origin, quarter;
    RecordListScale(500, &origin, &quarter);
    EXPECT_EQ(origin, 193);
    EXPECT_EQ(quarter, 3);
    CRecordListTitle title;
    ASSERT_TRUE(title.Create(CRect(0, 0, 0, 40), display, 3));
    EXPECT_EQ(title.GetQuarterWidth() <= 0, true);
    title.RedrawWindow();
    list.DestroyWindow();
    title.DestroyWindow();
    display->DestroyWindow();
    delete display;
    owner.DestroyWindow();
    PbHost() = PlaybackWidgetHost();
}

} // namespace
