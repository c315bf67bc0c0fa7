// The alarm-log search and its rows, a row's replay request, the mode panel's commands and the alarm
// text of the playback page, over a database filled with alarm-log rows.
#include "playback/alarmlog/log_play.h"
#include "engine/app_object.h"

#include "tests/support/playback_env.h"
#include "core/stored_time.h"
#include "db/database.h"
#include "db/pool.h"
#include "platform/win32/test_drives.h"
#include "tests/support/script_wnd.h"
#include "tests/support/temp_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

using namespace alarmlog;
using pbtest::g_boxes;

namespace {

// 2024-03-05 00:00:00 local time.
time_t Day() {
    return static_cast<time_t>(CTime(2024, 3, 5, 0, 0, 0).GetTime());
}

SysLogRecord Alarm(LONG type, int second, LONG device, ULONGLONG linked) {
    SysLogRecord r;
    r.LogTime = StoredTimeOf(Day() + second);
    r.MajorLogType = 1;
    r.SubLogType = type;
    r.DeviceID = device;
    r.LinkRecCamera = linked;
    return r;
}

std::string Text(const CString& s) {
    return std::string(static_cast<LPCSTR>(s));
}

void NameCameras() {
    for (int slot = 0; slot < 4; ++slot) {
        PbHost().m_bSlotUsed[slot] = TRUE;
        PbHost().m_strCameraName[slot].Format("Cam%d", slot);
        PbHost().m_PlaybackRights[slot] = TRUE;
    }
}

// A fresh "sys.mdb" in a program folder of its own, with the alarm log of the day.
class AlarmLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.emplace();
        ASSERT_TRUE(db->Ready());
        ASSERT_TRUE(page.CreateTop());
        pbtest::ResetHost(&page, nullptr);
        NameCameras();
        LogHost() = LogPlayHost();
        LogHost().setLogPlay = [](time_t t, ULONGLONG mask) {
            s_playTime = t;
            s_playMask = mask;
        };
        s_playTime = 0;
        s_playMask = 0;
        // 10:00:00 motion on camera 1 recording cameras 0 and 2; 11:00:00 video loss of camera 3 without
        // linked recording; 12:00:00 alarm input 0 recording camera 3; 13:00:00 an alarm output
        // (no row type) recording camera 1; 23:00:00 tampering on camera 2 recording camera 2.
        for (const SysLogRecord& r :
             {Alarm(3, 10 * 3600, 1, 0x5), Alarm(7, 11 * 3600, 3, 0), Alarm(1, 12 * 3600, 0, 0x8),
              Alarm(2, 13 * 3600, -1, 0x2), Alarm(5, 23 * 3600, 2, 0x4)})
            ASSERT_EQ(g_NvrDatabase.WriteSysLog(r), 1);
        SysLogRecord other = Alarm(3, 10 * 3600 + 5, 1, 0x1);
        other.MajorLogType = 3; // an operation, not an alarm
        ASSERT_EQ(g_NvrDatabase.WriteSysLog(other), 1);
    }
    void TearDown() override {
        if (page.m_hWnd)
            page.DestroyWindow();
        db.reset();
    }

    std::vector<std::vector<std::string>> Rows(CDlgLogPlay& panel) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < panel.m_list.GetItemCount(); ++i) {
            std::vector<std::string> row;
            for (int c = 0; c < 5; ++c)
                row.push_back(Text(panel.m_list.GetItemText(i, c)));
            rows.push_back(row);
        }
        return rows;
    }

    static inline time_t s_playTime = 0;
    static inline ULONGLONG s_playMask = 0;
    std::optional<tavo::test::TempDatabase> db;
    pbtest::CRecorderWnd page;
};

} // namespace

TEST(AlarmRows, RowsOfRecords) {
    pbtest::ResetHost(nullptr, nullptr);
    NameCameras();
    AlarmRow row;
    ASSERT_TRUE(MakeRow(Alarm(3, 12 * 3600, 1, 0x5), &row));
    EXPECT_EQ(Text(row.time), " 12:00:00");
    EXPECT_EQ(Text(row.source), "Cam1 ");
    EXPECT_EQ(Text(row.linked), "Cam0/Cam2");
    EXPECT_EQ(Text(row.mask), "5");
    EXPECT_EQ(row.picture, 0);
    // A record naming no camera shows its type as the source.
    ASSERT_TRUE(MakeRow(Alarm(7, 0, -1, 0x8000000000000000ull), &row));
    EXPECT_EQ(Text(row.source), Text(row.type));
    EXPECT_EQ(Text(row.mask), "9223372036854775808");
    // No linked recording, or a type without a row text: no row.
    EXPECT_FALSE(MakeRow(Alarm(3, 0, 1, 0), &row));
    EXPECT_FALSE(MakeRow(Alarm(2, 0, 1, 0x1), &row));

    // An alarm at 12:00:00 plays from 11:59:56; only a plain decimal mask is taken.
    LogPlayRequest request;
    ASSERT_TRUE(RowPlayRequest(Day() + 12 * 3600, "5", &request));
    EXPECT_EQ(request.time, Day() + 12 * 3600 - 4);
    EXPECT_EQ(request.mask, 5u);
    for (const char* bad : {"", "0", "-5", "5x", " 5", "99999999999999999999999"})
        EXPECT_FALSE(RowPlayRequest(Day(), bad, &request)) << bad;
}

TEST(AlarmRows, AlarmTextFollowsThePlayTime) {
    pbtest::ResetHost(nullptr, nullptr);
    NameCameras();
    LogNodeList list;
    list.AddNode(Alarm(3, 100, 1, 0x5));
    list.AddNode(Alarm(7, 100, -1, 0x2)); // the same second: the later one is shown
    list.AddNode(Alarm(1, 160, 0, 0));    // no linked recording: never shown
    list.AddNode(Alarm(5, 200, 2, 0x4));
    CPbAlarmText text;
    text.Take(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(text.Count(), 3);

    EXPECT_FALSE(text.Tick(Day() + 100, false)); // nothing while nothing plays
    EXPECT_TRUE(text.Tick(Day() + 100, true));
    EXPECT_EQ(Text(text.Text()),
              "2024-03-05  00:01:40\n" + Text(PbLoadStr(2716)) + Text(PbLoadStr(1097)) + ":Cam1");
    EXPECT_FALSE(text.Tick(Day() + 101, true)); // no alarm at that second: the text stays
    EXPECT_EQ(Text(text.Text()).substr(0, 20), "2024-03-05  00:01:40");
    // A jump of exactly one minute lands on the same seconds field: that pass is skipped.
    EXPECT_FALSE(text.Tick(Day() + 161, true));
    EXPECT_TRUE(text.Tick(Day() + 200, true));
    EXPECT_EQ(Text(text.Text()), "2024-03-05  00:03:20\n" + Text(PbLoadStr(2714)) + "\n" +
                                     Text(PbLoadStr(1319)) + ": Cam2 \n" + Text(PbLoadStr(1097)) + ":Cam2");
}

TEST_F(AlarmLogTest, SearchByTimeAndTypeListsTheRows) {
    CDlgLogPlay panel;
    ASSERT_TRUE(panel.Create(&page));
    // Every type: the channel box is off and every alarm with linked recording is listed, in time order.
    panel.SelectType(-1);
    EXPECT_FALSE(panel.m_channel.IsWindowEnabled());
    panel.SetSpan(Day(), 0, 86399);
    ASSERT_TRUE(panel.Search());
    EXPECT_FALSE(panel.m_btnSearch.IsWindowEnabled());
    ASSERT_TRUE(panel.WaitFill(30000));
    EXPECT_TRUE(panel.m_btnSearch.IsWindowEnabled());
    const auto rows = Rows(panel);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{Text(PbLoadStr(1218)), " 10:00:00", "Cam1 ", "Cam0/Cam2", "5"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{Text(PbLoadStr(1216)), " 12:00:00", "Cam0 ", "Cam3", "8"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{Text(PbLoadStr(1219)), " 23:00:00", "Cam2 ", "Cam2", "4"}));

    // Motion only, then the span narrowed to the morning with tampering: nothing.
    panel.SelectType(3);
    EXPECT_TRUE(panel.m_channel.IsWindowEnabled());
    EXPECT_EQ(panel.m_channel.GetCount(), 5); // all channels and the four cameras
    ASSERT_TRUE(panel.Search());
    ASSERT_TRUE(panel.WaitFill(30000));
    ASSERT_EQ(Rows(panel).size(), 1u);
    EXPECT_EQ(Rows(panel)[0][1], " 10:00:00");
    panel.SelectType(5);
    panel.SetSpan(Day(), 0, 12 * 3600);
    ASSERT_TRUE(panel.Search());
    ASSERT_TRUE(panel.WaitFill(30000));
    EXPECT_TRUE(Rows(panel).empty());

    // Start and end at the same time are refused.
    panel.SetSpan(Day(), 10 * 3600, 10 * 3600);
    EXPECT_FALSE(panel.Search());
    EXPECT_EQ(g_boxes, std::vector<std::string>{Text(PbLoadStr(5311))});
    panel.DestroyWindow();
}

TEST_F(AlarmLogTest, ARowReplaysItsCamerasFromFourSecondsBefore) {
    CDlgLogPlay panel;
    ASSERT_TRUE(panel.Create(&page));
    panel.SetSpan(Day(), 0, 86399);
    ASSERT_TRUE(panel.Search());
    ASSERT_TRUE(panel.WaitFill(30000));
    ASSERT_EQ(panel.m_list.GetItemCount(), 3);
    EXPECT_FALSE(panel.PlayRow(3));
    EXPECT_TRUE(page.Of(WM_LOG_PLAY).empty());
    ASSERT_TRUE(panel.PlayRow(0));
    EXPECT_EQ(s_playTime, Day() + 10 * 3600 - 4);
    EXPECT_EQ(s_playMask, 0x5u);
    EXPECT_EQ(page.Of(WM_LOG_PLAY).size(), 1u);
    // Closing the panel stops the page's playback.
    panel.SendMessage(WM_CLOSE);
    EXPECT_EQ(page.Of(WM_PB_STOP_PLAYBACK).size(), 1u);
    panel.DestroyWindow();
}

TEST_F(AlarmLogTest, ModePanelCommandsUnderTheRights) {
    static bool searched = false, right = false;
    static int backups = 0;
    searched = right = false;
    backups = 0;
    LogHost().searchValid = [] { return BOOL(searched); };
    LogHost().backupRight = [] { return BOOL(right); };
    LogHost().openBackup = [] { ++backups; };
    auto* panel =
        static_cast<CPlayback_TypeCtrlWnd*>(CreatePlaybackModePanel(&page, CRect(0, 0, 220, 700), 0x1000));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Mode(), CPlayback_TypeCtrlWnd::ModeNone);
    EXPECT_FALSE(panel->Button(IDC_MODE_BACKUP).IsWindowEnabled());

    // Backup: a search first, then the right.
    panel->OnButton(IDC_MODE_BACKUP);
    searched = true;
    panel->OnButton(IDC_MODE_BACKUP);
    right = true;
    panel->OnButton(IDC_MODE_BACKUP);
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{Text(PbLoadStr(5305)), Text(PbLoadStr(5313))}));
    // The picture viewer starts beside the program on the capture folder.
    static std::vector<std::string> viewers;
    viewers.clear();
    LogHost().startViewer = [](LPCSTR path, LPCSTR argument) {
        viewers.push_back(std::string(path) + "|" + argument);
        return TRUE;
    };
    std::snprintf(theApp.m_SysParam.CappicPath, sizeof theApp.m_SysParam.CappicPath, "E:\\Cap Pic\\");
    panel->OnButton(IDC_MODE_PICTURES);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0], Text(panel->ProgramFolder()) + "Pixolet.exe|-E:\\Cap Pic\\");
    EXPECT_EQ(panel->ProgramFolder().Right(1), "\\");
    LogHost().startViewer = nullptr;

    // The alarm log: playback stops and its panel lies below its button, the buttons above it at the
    // top and the pictures at the bottom; a second click changes nothing.
    const auto at = [panel](CWnd& wnd) {
        CRect r;
        wnd.GetWindowRect(&r);
        panel->ScreenToClient(&r);
        return r;
    };
    CRect client;
    panel->GetClientRect(&client);
    const int timeTop = at(panel->Button(IDC_MODE_TIME)).top;
    panel->OnButton(IDC_MODE_ALARM_LOG);
    EXPECT_EQ(panel->Mode(), CPlayback_TypeCtrlWnd::ModeAlarmLog);
    EXPECT_TRUE(panel->LogPanel().IsWindowVisible());
    EXPECT_EQ(at(panel->Button(IDC_MODE_TIME)).top, 0);
    EXPECT_EQ(at(panel->LogPanel()).top, at(panel->Button(IDC_MODE_ALARM_LOG)).bottom);
    EXPECT_EQ(at(panel->LogPanel()).bottom, at(panel->Button(IDC_MODE_PICTURES)).top);
    EXPECT_EQ(at(panel->Button(IDC_MODE_PICTURES)).bottom, client.bottom);
    EXPECT_EQ(page.Of(WM_PB_STOP_PLAYBACK).size(), 1u);
    panel->OnButton(IDC_MODE_ALARM_LOG);
    EXPECT_EQ(page.Of(WM_PB_STOP_PLAYBACK).size(), 1u);
    // Hiding the mode panel hides the current panel; showing it shows it again.
    panel->ShowWindow(SW_HIDE);
    EXPECT_FALSE(panel->LogPanel().IsWindowVisible());
    panel->ShowWindow(SW_SHOW);
    EXPECT_TRUE(panel->LogPanel().IsWindowVisible());
    // The time search closes it (and so stops playback once more).
    panel->OnButton(IDC_MODE_TIME);
    EXPECT_EQ(panel->Mode(), CPlayback_TypeCtrlWnd::ModeTime);
    EXPECT_FALSE(panel->LogPanel().IsWindowVisible());
    EXPECT_EQ(at(panel->Button(IDC_MODE_TIME)).top, timeTop); // back under the board
    EXPECT_GT(timeTop, 0);

    // Widths dragged at the right edge.
    const struct {
        int in, out;
        bool told;
    } widths[] = {{150, 220, false}, {220, 220, false}, {300, 300, true}, {500, 400, false}};
    for (const auto& w : widths) {
        int width = w.in;
        EXPECT_EQ(CPlayback_TypeCtrlWnd::ClampWidth(&width), w.told) << w.in;
        EXPECT_EQ(width, w.out) << w.in;
    }
    panel->DestroyWindow();
    delete panel;
}

TEST_F(AlarmLogTest, AlarmTextShownWithThePlayTime) {
    auto* panel =
        static_cast<CPlayback_TypeCtrlWnd*>(CreatePlaybackModePanel(&page, CRect(0, 0, 220, 700), 0x1000));
    ASSERT_NE(panel, nullptr);
    const LONG cameras[16] = {1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(panel->ReadAlarmLog(cameras, Day(), Day() + 86399), 1);
    // Cameras 1 and 2 with linked recording, and the alarm that names no camera.
    EXPECT_EQ(panel->AlarmText().Count(), 3);
    panel->AlarmTextTick(Day() + 10 * 3600 - 1, true);
    EXPECT_TRUE(panel->BoardText().IsEmpty());
    panel->AlarmTextTick(Day() + 10 * 3600, true);
    EXPECT_EQ(Text(panel->BoardText()).substr(0, 21), "2024-03-05  10:00:00\n");
    panel->AlarmTextTick(Day() + 23 * 3600 - 1, true); // the text stays until the next alarm
    EXPECT_EQ(Text(panel->BoardText()).substr(0, 20), "2024-03-05  10:00:00");
    panel->AlarmTextTick(Day() + 23 * 3600, true);
    EXPECT_EQ(Text(panel->BoardText()).substr(0, 20), "2024-03-05  23:00:00");
    panel->ClearAlarmText();
    EXPECT_TRUE(panel->BoardText().IsEmpty());
    // A database that cannot be read is reported, and nothing is shown.
    DbPool::Shutdown();
    EXPECT_NE(panel->ReadAlarmLog(cameras, Day(), Day() + 86399), 1);
    EXPECT_EQ(panel->AlarmText().Count(), 0);
    panel->DestroyWindow();
    delete panel;
}

// The clip player's button: a file dialog in the clip folder chooses the clip, which the page plays;
// a clip the page cannot play is reported, a cancelled dialog does nothing.
TEST(ClipPlayerButton, TheClipChosenInTheClipFolderIsPlayedAndARefusalIsReported) {
    win32::testing::TempProgramFolder home;
    home.MapFolder('E');
    win32::ReloadDriveTable();
    ASSERT_TRUE(CreateDirectory("E:\\Clip", nullptr));
    ASSERT_TRUE(CreateDirectory("E:\\Clip\\Door", nullptr));
    HANDLE file = CreateFile("E:\\Clip\\Door\\a.mp4", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    pbtest::CRecorderWnd page;
    ASSERT_TRUE(page.CreateTop());
    pbtest::ResetHost(&page, nullptr);
    LogHost() = LogPlayHost();
    static std::vector<std::string> played;
    static UINT refusal = 0;
    played.clear();
    LogHost().clipFolder = [] { return CString("E:\\Clip"); };
    LogHost().playClip = [](LPCSTR path) {
        played.push_back(path);
        return refusal;
    };
    auto* panel =
        static_cast<CPlayback_TypeCtrlWnd*>(CreatePlaybackModePanel(&page, CRect(0, 0, 220, 700), 0x1000));
    ASSERT_NE(panel, nullptr);

    CScriptWnd driver;
    ASSERT_TRUE(driver.CreateHidden());
    // Answers the file dialog once it is up: a name relative to the folder it opened in, or Esc.
    const auto answer = [&driver](const char* name) {
        std::function<void()> step = [&driver, &step, name] {
            const HWND dialog = GetActiveWindow();
            if (!dialog || !GetDlgItem(dialog, IDC_FILE_NAME)) {
                driver.script.insert(driver.script.begin(), step);
                return;
            }
            if (name) {
                SetDlgItemText(dialog, IDC_FILE_NAME, name);
                SetFocus(GetDlgItem(dialog, IDC_FILE_NAME));
            }
            gui::InjectKey(name ? VK_RETURN : VK_ESCAPE, true);
            gui::InjectKey(name ? VK_RETURN : VK_ESCAPE, false);
        };
        driver.script = {step};
        driver.Start();
    };
    const struct {
        const char* name; // null: the dialog is cancelled
        UINT refusal;     // the page's answer: 0 when the clip plays, else the text why not
        std::vector<std::string> played;
        std::vector<std::string> boxes;
    } cases[] = {
        {"Door\\a.mp4", 0, {"E:\\Clip\\Door\\a.mp4"}, {}},
        {"Door\\a.mp4",
         IDS_PB_CLIP_NOT_PLAYED,
         {"E:\\Clip\\Door\\a.mp4"},
         {Text(PbLoadStr(IDS_PB_CLIP_NOT_PLAYED))}},
        {"Door\\a.mp4", 5315, {"E:\\Clip\\Door\\a.mp4"}, {Text(PbLoadStr(5315))}},
        {nullptr, 0, {}, {}},
    };
    for (const auto& c : cases) {
        played.clear();
        g_boxes.clear();
        refusal = c.refusal;
        answer(c.name);
        panel->OnButton(IDC_MODE_CLIP_PLAYER);
        EXPECT_EQ(played, c.played) << (c.name ? c.name : "cancel");
        EXPECT_EQ(g_boxes, c.boxes) << (c.name ? c.name : "cancel");
    }
    EXPECT_NE(Text(PbLoadStr(IDS_PB_CLIP_NOT_PLAYED)), "");
    driver.DestroyWindow();
    panel->DestroyWindow();
    delete panel;
    page.DestroyWindow();
    LogHost() = LogPlayHost();
}
