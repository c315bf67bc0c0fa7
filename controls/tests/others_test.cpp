// Timora, Logsift and Calendar.
#include "fixture.h"
#include "tests/support/workbook.h"

#include "controls/calendar/calendar.h"
#include "controls/shared/common.h"
#include "controls/shared/vidmesh.h"
#include "controls/logsift/logsift.h"
#include "controls/timora/timora.h"
#include "controls/shared/ui/time_bar.h"
#include "controls/calendar/calendar.h"
#include "ui/monthcal.h"
#include "platform/gui/user.h"
#include "tests/support/pump.h"
#include "tests/support/scroll_frame.h"

#include "platform/mfc/mfc.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace ctl::testing {
namespace {

std::string FilesText(int files) {
    std::string t = "<SearchRemoteRecordFile>";
    for (int f = 0; f < files; ++f)
        t += "<File><Index>" + std::to_string(f + 1) + "</Index><FileType>" + std::to_string(f + 1) +
             "</FileType><FileName>x</FileName><StartTime>2009-02-28 0" + std::to_string(f) +
             ":00:00</StartTime><StopTime>2009-02-28 0" + std::to_string(f) +
             ":30:00</StopTime><FileSize>1</FileSize></File>";
    return t + "<FileAmount>" + std::to_string(files) + "</FileAmount></SearchRemoteRecordFile>";
}

TEST_F(ControlsTest, TimoraTurnsRecordFilesIntoSections) {
    auto c = Create("TIMORA.TimoraCtrl.1");
    auto* bar = static_cast<CTimoraCtrl*>(c.get());
    const std::vector<Variant> span = {T("Front door"), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00")};
    auto set = [&](const std::string& text, int count, const std::string& name) {
        return Call(*c, "SetSearchRecFile", {T(text), I(count), I(0), T(name), span[1], span[2]}).i;
    };
    ASSERT_TRUE(set(FilesText(3), 2, "Front door"));
    ASSERT_EQ(bar->Sections().size(), 2u);
    EXPECT_EQ(bar->Sections()[1].type, 2);
    EXPECT_EQ(bar->Sections()[1].start, TimeTextToTime("2009-02-28 01:00:00"));
    EXPECT_EQ(bar->Sections()[1].stop, TimeTextToTime("2009-02-28 01:30:00"));
    EXPECT_EQ(bar->RowName(), "Front door");
    EXPECT_EQ(Call(*c, "GetPlayBackTime").s, "2009-02-28 12:00:00");
    EXPECT_FALSE(set(FilesText(3), 4, "Other"));
    EXPECT_EQ(bar->Sections().size(), 2u);
    EXPECT_EQ(bar->RowName(), "Front door");
    ASSERT_TRUE(set("", 0, "Parking lot A"));
    EXPECT_TRUE(bar->Sections().empty());
    EXPECT_EQ(bar->RowName(), "Parking ..."); // 13 characters: the first 8 and "..."
    ASSERT_TRUE(set(FilesText(1), 1, "Parking lot"));
    EXPECT_EQ(bar->RowName(), "Parking lot");
    EXPECT_EQ(bar->TypeColors().at(2), 0x7E47F8u);

    // A release without a move fires the time shown: the middle of the span searched.
    bar->ButtonReleased();
    ASSERT_EQ(sink.Of(1).size(), 1u);
    EXPECT_EQ(sink.Of(1)[0][0].s, "2009-02-28  12:00:00");
    bar->UserMoved(TimeTextToTime("2009-02-28 13:14:15"));
    bar->ButtonReleased();
    const auto moved = sink.Of(1)[1];
    const char* const expected[] = {"2009-02-28  13:14:15", "2009-02-27 00:00:00", "2009-03-02 00:00:00",
                                    "2009-02-28 00:00:00", "2009-03-01 00:00:00"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(moved[i].s, expected[i]);
    Call(*c, "SetPlayBackTime", {T("1970-06-01 00:00:00")}); // below the lower limit
    EXPECT_EQ(Call(*c, "GetPlayBackTime").s, "2009-02-28 13:14:15");
}

// With a host window the control shows the bar: a drag moves the time and the release fires it.
TEST_F(ControlsTest, TimoraWindowDragFiresTheMovedTime) {
    OpenHost(700, 60);
    auto c = Create("TIMORA.TimoraCtrl.1");
    auto* timora = static_cast<CTimoraCtrl*>(c.get());
    const HWND window = static_cast<HWND>(timora->Window());
    ASSERT_TRUE(window);
    const HWND bar = ::GetWindow(window, GW_CHILD);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(
        Call(*c, "SetSearchRecFile",
             {T(FilesText(2)), I(2), I(0), T("Gate"), T("2009-02-28 00:00:00"), T("2009-02-28 02:00:00")})
            .i);
    EXPECT_EQ(Call(*c, "GetPlayBackTime").s, "2009-02-28 01:00:00");
    // The hour of the second file lies right of the centre at level 7: its colour shows there.
    CRect r;
    ::GetClientRect(bar, &r);
    ::UpdateWindow(bar);
    {
        CClientDC dc(CWnd::FromHandle(bar));
        EXPECT_EQ(dc.GetPixel(r.right - 5, r.bottom - 8), RGB(0, 0, 0)); // after the files: no recording
    }
    ::SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 40));
    Call(*c, "SetPlayBackTime", {T("2009-02-28 05:00:00")}); // refused while the button is held
    ::SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(380, 40));
    ::SendMessage(bar, WM_LBUTTONUP, 0, MAKELPARAM(380, 40));
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return sink.Of(1).size() == 1; }));
    const std::string moved = sink.Of(1)[0][0].s;
    EXPECT_GT(TimeTextToTime(moved), TimeTextToTime("2009-02-28 01:00:00")); // dragged left: later
    EXPECT_EQ(TimeTextToTime(Call(*c, "GetPlayBackTime").s), TimeTextToTime(moved));
    c->Destroy();
    EXPECT_FALSE(::IsWindow(window));
}

// A click on the bar's cursor chooses the time shown there, also after the page has moved the bar
// (to a search's day, to what plays), not the time an earlier click chose.
TEST_F(ControlsTest, TimoraClickOnTheCursorChoosesTheTimeShown) {
    OpenHost(700, 60);
    auto c = Create("TIMORA.TimoraCtrl.1");
    auto* timora = static_cast<CTimoraCtrl*>(c.get());
    const HWND bar = ::GetWindow(static_cast<HWND>(timora->Window()), GW_CHILD);
    auto* control = dynamic_cast<CPlayBarTimeCtrl_Base*>(CWnd::FromHandlePermanent(bar));
    ASSERT_TRUE(control);
    const auto click = [&](int x) {
        ::SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 40));
        ::SendMessage(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, 40));
    };
    ASSERT_TRUE(
        Call(*c, "SetSearchRecFile",
             {T(FilesText(2)), I(2), I(0), T("Gate"), T("2009-02-28 00:00:00"), T("2009-02-28 02:00:00")})
            .i);
    click(control->CentreX());
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return sink.Of(1).size() == 1; }));
    EXPECT_EQ(TimeTextToTime(sink.Of(1)[0][0].s), TimeTextToTime("2009-02-28 01:00:00"))
        << sink.Of(1)[0][0].s;
    click(control->CentreX() + 50); // another time, then the page shows what plays
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return sink.Of(1).size() == 2; }));
    EXPECT_GT(TimeTextToTime(sink.Of(1)[1][0].s), TimeTextToTime("2009-02-28 01:00:00"));
    Call(*c, "SetPlayBackTime", {T("2009-02-28 00:20:00")});
    click(control->CentreX());
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return sink.Of(1).size() == 3; }));
    EXPECT_EQ(TimeTextToTime(sink.Of(1)[2][0].s), TimeTextToTime("2009-02-28 00:20:00"))
        << sink.Of(1)[2][0].s;
    c->Destroy();
}

// With a host window the control shows the month grid: a click on a day cell fires that day; a
// disabled grid takes no clicks.
TEST_F(ControlsTest, CalendarGridClickFiresTheDay) {
    OpenHost(240, 240);
    auto c = Create("CALENDAR.CalendarCtrl.1");
    auto* calendar = static_cast<CCalendarCtrl*>(c.get());
    ASSERT_EQ(sink.Of(1).size(), 1u); // the present time on creation
    auto* grid =
        dynamic_cast<CMonthCalendar*>(CWnd::FromHandlePermanent(static_cast<HWND>(calendar->GridWindow())));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(grid->SetCurDate(static_cast<DWORD>(TimeTextToTime("2009-02-15 00:00:00"))));
    auto click = [&](const char* day) {
        for (int i = 0; i < kCalendarCells; ++i) {
            if (grid->GetCellTime(i).GetTime() != TimeTextToTime(day))
                continue;
            CRect cell = grid->GetCellRect(i);
            grid->ClientToScreen(&cell);
            gui::InjectMouseMove(cell.CenterPoint().x, cell.CenterPoint().y);
            gui::InjectMouseButton(gui::MouseButton::Left, true);
            gui::InjectMouseButton(gui::MouseButton::Left, false);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(click("2009-02-28 00:00:00"));
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return sink.Of(1).size() == 2; }));
    const char* const expected[] = {"2009-02-28 00:00:00", "2009-03-01 00:00:00", "2009-02-27 00:00:00",
                                    "2009-03-02 00:00:00"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sink.Of(1)[1][i].s, expected[i]);
    Call(*c, "EnableWindow", {Variant::Bool(false)});
    ASSERT_TRUE(click("2009-02-27 00:00:00"));
    tavo::test::Pump();
    EXPECT_EQ(sink.Of(1).size(), 2u);
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "calendar_grid.png").c_str());
    c->Destroy();
    // Chinese texts when the language is set before the window exists.
    auto chinese = CreateControlByProgId(registry, "CALENDAR.CalendarCtrl.1", Site());
    Call(*chinese, "SetLanguageType", {I(0)});
    chinese->AttachWindow();
    Call(*chinese, "SetLanguageType", {I(1)}); // too late: the texts stay
    tavo::test::Pump();
    EXPECT_FALSE(static_cast<CCalendarCtrl*>(chinese.get())->English());
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "calendar_grid_chinese.png").c_str());
    chinese->Destroy();
}

std::string Log(const std::string& major, int minor, int channel, int disk, bool withDisk = true) {
    return "<LogInfo><Index>1</Index><LogTime>2009-02-28 10:00:00</LogTime><AlarmInPort>0</AlarmInPort>"
           "<AlarmOutPort>0</AlarmOutPort>" +
           (withDisk ? "<HardDiskNumber>" + std::to_string(disk) + "</HardDiskNumber>" : std::string()) +
           "<ChannelNumber>" + std::to_string(channel) + "</ChannelNumber><MajorType>" + major +
           "</MajorType><MinorType>" + std::to_string(minor) +
           "</MinorType><NetUser>admin</NetUser><NetUserIP>10.0.0.9</NetUserIP><LocalUser>it's "
           "\"me\"</LocalUser>"
           "<LogInfomation>detail</LogInfomation></LogInfo>";
}

// With a host window the log list shows the rows of each search, the older ones replaced.
TEST_F(ControlsTest, LogsiftListWindowShowsTheSearch) {
    OpenHost(900, 300);
    auto c = Create("LOGSIFT.LogsiftCtrl.1");
    auto* logs = static_cast<CLogsiftCtrl*>(c.get());
    const HWND list = static_cast<HWND>(logs->ListWindow());
    ASSERT_TRUE(list);
    device.deviceInfo = "<D><ChannelNumber>4</ChannelNumber><DVRType>1</DVRType></D>";
    ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    const std::vector<Variant> search = {
        I(0), I(0), I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false)};
    device.logAnswer =
        "<SearchLog>" + Log("2", 3, 0, 5) + Log("3", 31, 2, 0) + Log("1", 1, 33, 0) + "</SearchLog>";
    ASSERT_EQ(Call(*c, "SearchRemoteLogInfo", search).i, 0);
    ASSERT_EQ(Call(*c, "SearchRemoteLogInfo", search).i, 0); // a second search replaces the rows
    CListCtrl* view = static_cast<CListCtrl*>(CWnd::FromHandle(list));
    ASSERT_EQ(view->GetItemCount(), 3);
    EXPECT_EQ(std::string(view->GetItemText(2, 2)), "Alarm");
    EXPECT_EQ(std::string(view->GetItemText(2, 4)), "D1");
    EXPECT_EQ(std::string(view->GetItemText(0, 3)), "Disk 5 full");
    HDITEM item{};
    char title[64] = {};
    item.mask = HDI_TEXT;
    item.pszText = title;
    item.cchTextMax = sizeof title;
    ::SendMessage(reinterpret_cast<HWND>(::SendMessage(list, LVM_GETHEADER, 0, 0)), HDM_GETITEM, 1,
                  reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::string(title), logs->List().titles[1]);
    EXPECT_EQ(view->GetColumnWidth(9), 900 - 805);
    tavo::test::Pump();
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "logsift_list.png").c_str());
    c->Destroy();
    EXPECT_FALSE(::IsWindow(list));
    // In Chinese: the titles of that language's table.
    auto chinese = CreateControlByProgId(registry, "LOGSIFT.LogsiftCtrl.1", Site());
    ASSERT_EQ(chinese->PutProperty(chinese->IdOfName("lLanguageType"), I(0)), InvokeResult::Ok);
    chinese->AttachWindow();
    ASSERT_EQ(Call(*chinese, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    ASSERT_EQ(Call(*chinese, "SearchRemoteLogInfo", search).i, 0);
    tavo::test::Pump();
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "logsift_list_chinese.png").c_str());
    chinese->Destroy();
}

// Forty records are more than the log list shows: it scrolls with skinned bars of the control's own
// sheet, and its frame follows the control's size (picture: logsift_scroll.png).
TEST_F(ControlsTest, LogsiftListScrollsWithTheSkinnedBar) {
    OpenHost(900, 300);
    auto c = Create("LOGSIFT.LogsiftCtrl.1");
    auto* logs = static_cast<CLogsiftCtrl*>(c.get());
    const HWND list = static_cast<HWND>(logs->ListWindow());
    ASSERT_TRUE(list);
    device.deviceInfo = "<D><ChannelNumber>4</ChannelNumber><DVRType>1</DVRType></D>";
    ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    device.logAnswer = "<SearchLog>";
    for (int i = 0; i < 40; ++i)
        device.logAnswer += Log("2", 3, 0, i % 8);
    device.logAnswer += "</SearchLog>";
    ASSERT_EQ(Call(*c, "SearchRemoteLogInfo",
                   {I(0), I(0), I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false)})
                  .i,
              0);
    logs->Resize(800, 280);
    tavo::test::Pump();
    CSkinScrollWnd* frame = SkinScrollFrameOf(list);
    ASSERT_NE(frame, nullptr);
    CRect framed;
    frame->GetClientRect(&framed);
    EXPECT_EQ(framed.Size(), CSize(800, 280));
    EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*frame));
    gui::SaveWindowPng(host.m_hWnd, (::testing::TempDir() + "logsift_scroll.png").c_str());
    c->Destroy();
    EXPECT_FALSE(::IsWindow(list));
}

TEST_F(ControlsTest, LogsiftFillsTheListAndExportsIt) {
    auto c = Create("LOGSIFT.LogsiftCtrl.1");
    auto* logs = static_cast<CLogsiftCtrl*>(c.get());
    const std::vector<Variant> search = {
        I(0), I(0), I(0), T("2009-02-28 00:00:00"), T("2009-03-01 00:00:00"), B(false)};
    EXPECT_EQ(Call(*c, "SearchRemoteLogInfo", search).i, -1); // logged out
    device.deviceInfo = "<D><ChannelNumber>4</ChannelNumber><DVRType>1</DVRType></D>";
    ASSERT_EQ(Call(*c, "Login", {T("10.0.0.7"), I(8000), T("admin"), T("12345")}).i, 0);
    EXPECT_EQ(Call(*c, "SearchRemoteLogInfo", search).i, -1); // no answer
    EXPECT_TRUE(logs->List().rows.empty());
    device.logAnswer = "<SearchLog>" + Log("2", 3, 0, 5) + Log("3", 31, 2, 0) + Log("1", 1, 33, 0) +
                       Log("4", 2, 32, 0) + Log("5", 1, -1, 0) + Log("2", 4, 1, 0, false) + "</SearchLog>";
    ASSERT_EQ(Call(*c, "SearchRemoteLogInfo", search).i, 0);
    EXPECT_EQ(device.Calls("FindLogs"),
              (std::vector<std::string>{"FindLogs(0,0,0,2009-02-28 00:00:00,2009-03-01 00:00:00,0)",
                                        "FindLogs(0,0,0,2009-02-28 00:00:00,2009-03-01 00:00:00,0)"}));
    const auto& rows = logs->List().rows;
    ASSERT_EQ(rows.size(), 6u);
    const char* const expected[][3] = {
        {"Exception", "Disk 5 full", ""},
        {"Operation", "Serial transparent channel 485 start", ""},
        {"Alarm", "Alarm input", "D1"},
        {"Information", "Disk information", "32"},
        {"", "", "All channels"},
        {"Exception", "Disk 0 error", "1"}, // a missing HardDiskNumber reads as empty, not as the port before
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][2], expected[r][0]) << r;
        EXPECT_EQ(rows[r][3], expected[r][1]) << r;
        EXPECT_EQ(rows[r][4], expected[r][2]) << r;
        EXPECT_EQ(rows[r][5], "admin");
        EXPECT_EQ(rows[r][8], "detail");
    }

    // The workbook: the table "LogShow" of the titled columns but the hidden one, blanks taken out of
    // the names, a value with quotes kept whole, the old file replaced.
    const std::string sheet = roomy + "/out/logs.xls";
    std::filesystem::create_directories(roomy + "/out");
    std::ofstream(sheet) << "old";
    saveAs = "C:\\out\\logs.xls";
    ASSERT_TRUE(Call(*c, "SaveLogFile").i);
    const auto book = tavo::test::ReadWorkbook(sheet);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->size(), 1u);
    EXPECT_EQ((*book)[0].name, "LogShow");
    ASSERT_EQ((*book)[0].rows.size(), 7u);
    EXPECT_EQ((*book)[0].rows[0], (std::vector<std::string>{"LogTime", "MajorType", "MinorType", "Channel",
                                                            "NetUser", "NetUserIP", "LocalUser"}));
    EXPECT_EQ((*book)[0].rows[1], (std::vector<std::string>{"2009-02-28 10:00:00", "Exception", "Disk 5 full",
                                                            "", "admin", "10.0.0.9", "it's \"me\""}));
    EXPECT_FALSE(std::filesystem::exists(sheet + ".part"));

    // Text lines: the name padded to the longest title ("Net User IP"), a blank line of that width after each
    // record.
    saveAs = "C:\\new folder\\logs.XLS";
    ASSERT_TRUE(Call(*c, "SaveLogFile").i);
    std::stringstream text;
    text << std::ifstream(roomy + "/new folder/logs.XLS").rdbuf();
    const std::string lines = text.str();
    EXPECT_EQ(lines.substr(0, lines.find("\r\n")), "Log Time   :2009-02-28 10:00:00");
    EXPECT_NE(lines.find("\r\nNet User   :admin\r\n"), std::string::npos);
    EXPECT_NE(lines.find("\r\n           \r\n"), std::string::npos);

    saveAs = "C:\\a;b\\logs.txt";
    EXPECT_TRUE(Call(*c, "SaveLogFile").i);
    EXPECT_EQ(messages.back(), "Warning: The file name may not contain ';'");
    saveAs = "C:\\out";
    std::filesystem::create_directories(roomy + "/out/dir.txt");
    saveAs = "C:\\out\\dir.txt";
    EXPECT_FALSE(Call(*c, "SaveLogFile").i); // cannot replace a folder; nothing half-written stays
    EXPECT_FALSE(std::filesystem::exists(roomy + "/out/dir.txt.part"));
}

TEST_F(ControlsTest, LanguageTablesCheckFormatsAndFallBackToEnglish) {
    const std::string folder = home.Path() + "/modules";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Ocxlang_ENG.str") << "1\tWarning\n61\tDisk %d full\n88\tSerial %s\n";
    std::ofstream(folder + "/Ocxlang_SPA.str") << "1\tAviso\n61\tDisco %s lleno\n88\tSerie %s %n\n";
    LanguageTable table;
    table.ExpectFormat(61, "%d");
    table.ExpectFormat(88, "%s");
    ASSERT_TRUE(table.Load(folder, 6));
    EXPECT_EQ(table.Text(1), "Aviso");
    EXPECT_EQ(table.Text(61), "Disk %d full"); // "%s" where a number is passed: the English text
    EXPECT_EQ(table.Text(88), "Serial %s");
    EXPECT_FALSE(table.Load(folder, 3)); // no Russian table
    EXPECT_EQ(table.Text(1), "");
    EXPECT_EQ(ExpandFormat("%s: %5d|%%", {"a", "42"}), "a:    42|%");
}

// The Chinese table has a text for every one of the English table, so that no list or message of a
// Chinese page falls back to English.
TEST(LanguageTables, ChineseHasEveryText) {
    auto ids = [](const char* file) {
        std::set<int> out;
        std::ifstream in(std::string(CONTROLS_BIN) + "/" + file);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos)
                out.insert(std::atoi(line.c_str()));
        return out;
    };
    const std::set<int> english = ids("Ocxlang_ENG.str"), chinese = ids("Ocxlang_CHI.str");
    ASSERT_FALSE(english.empty());
    std::vector<int> missing;
    std::set_difference(english.begin(), english.end(), chinese.begin(), chinese.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// The station's log rows in the types the log list has texts for, the operator as a network user
// for a remote operation only; a type the list has no text for gets none rather than another's.
TEST(LogsiftStation, StationLogTypesAreTheDevicesThatSayTheSame) {
    const struct {
        int major, minor;
        LogTypes want;
    } cases[] = {
        {1, 3, {1, 3, false}},   // motion detected
        {1, 2, {1, 0, false}},   // an alarm output: no text (not "alarm input ended")
        {2, 33, {2, 1, false}},  // video loss
        {2, 35, {2, 3, false}},  // disk full
        {3, 65, {3, 1, false}},  // program started
        {3, 80, {3, 5, false}},  // local login
        {3, 82, {3, 7, false}},  // local configuration
        {3, 112, {3, 20, true}}, // remote login
        {3, 119, {3, 22, true}}, // remote configuration
        {3, 129, {3, 26, true}}, // remote PTZ
        {3, 771, {3, 8, false}}, // local playback
        {3, 560, {3, 0, false}}, // e-map editing: no text
    };
    for (const auto& c : cases) {
        const LogTypes got = StationLogTypes(c.major, c.minor);
        EXPECT_EQ(std::vector<int>({got.major, got.minor, got.remote}),
                  std::vector<int>({c.want.major, c.want.minor, c.want.remote}))
            << c.major << "/" << c.minor;
    }
}

TEST_F(ControlsTest, CalendarTextsAndNavigation) {
    auto c = CreateControlByProgId(registry, "CALENDAR.CalendarCtrl.1", Site());
    auto* cal = static_cast<CCalendarCtrl*>(c.get());
    c->Advise(&sink);
    Call(*c, "SetLanguageType", {I(0)});
    c->AttachWindow();
    ASSERT_EQ(sink.Of(1).size(), 1u); // the present time right after creation
    EXPECT_EQ(sink.Of(1)[0][0].s.size(), 19u);
    Call(*c, "SetLanguageType", {I(1)}); // too late: the grid is built
    EXPECT_FALSE(cal->English());
    EXPECT_EQ(cal->Weekdays(true)[0], "\xC8\xD5");
    cal->Select(TimeTextToTime("2009-02-28 00:00:00"));
    const auto texts = sink.Of(1)[1];
    const char* const expected[] = {"2009-02-28 00:00:00", "2009-03-01 00:00:00", "2009-02-27 00:00:00",
                                    "2009-03-02 00:00:00"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(texts[i].s, expected[i]);
    EXPECT_EQ(cal->DateLabel(), "2009 \xC4\xEA 02 \xD4\xC2 28 \xC8\xD5");

    cal->Select(TimeTextToTime("2008-03-31 00:00:00"));
    cal->Navigate(-1);
    EXPECT_EQ(cal->Day(), 29);
    EXPECT_EQ(cal->Month(), 2);
    cal->Select(TimeTextToTime("1971-01-15 00:00:00"));
    const std::size_t fired = sink.events.size();
    cal->Navigate(-1);
    EXPECT_EQ(cal->Year(), 1971);
    EXPECT_EQ(sink.events.size(), fired);
    Call(*c, "EnableWindow", {B(false)});
    cal->Select(TimeTextToTime("2009-02-28 00:00:00"));
    EXPECT_EQ(sink.events.size(), fired);
    EXPECT_EQ(CCalendarCtrl::SelectTexts(TimeTextToTime("2009-02-28 00:00:00"))[3], "2009-03-02 00:00:00");
}

} // namespace
} // namespace ctl::testing
