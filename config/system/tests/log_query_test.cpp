/*
 * Checks how a query range is cut into days, how an entry's text names its source, how a list
 * becomes workbook statements or plain text, and how the query dialog lists, exports and deletes
 * entries. The rule and exporter tests call their functions directly with literal values. The
 * dialog tests share four entries written on two days of March 2025 and drive the modal dialog by
 * scripted steps. What a step sees goes into local variables that are checked after the dialog has
 * ended, because the list can be read only while its window exists.
 */
#include "config/system/admin_rules.h"
#include "config/system/dialog_kit.h"
#include "config/system/list_exporter.h"
#include "config/system/log_query.h"
#include "config/system/syslog_text.h"
#include "dialog_fixture.h"

#include "db/database.h"
#include "platform/win32/codepage.h"
#include "tests/support/workbook.h"

#include <cstring>
#include <fstream>
#include <functional>

namespace {

// Lets expected times be written as dates. The fields not set here, weekday and milliseconds, stay
// 0 from the initialiser.
int64_t At(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t{};
    t.wYear = WORD(y), t.wMonth = WORD(mo), t.wDay = WORD(d), t.wHour = WORD(h), t.wMinute = WORD(mi),
    t.wSecond = WORD(s);
    return CfgWallSeconds(t);
}

TEST(AdminRules, QueryRangesAreCutIntoDays) {
    using Days = std::vector<std::pair<int64_t, int64_t>>;
    // Flattens the ranges into pairs, which compare with ==, so a whole result can be checked
    // against one literal.
    auto cut = [](int64_t a, int64_t b) {
        Days out;
        for (const LogDayRange& d : CfgCutDays(a, b))
            out.emplace_back(d.start, d.end);
        return out;
    };
    const int64_t a = At(2026, 12, 13, 8, 0, 0);
    EXPECT_EQ(cut(a, At(2026, 12, 13, 9, 0, 0)), (Days{{a, At(2026, 12, 13, 9, 0, 0)}}));
    // Both ends of a piece belong to it: the first keeps its start at 08:00 and runs to 23:59:59,
    // the next begins one second later at midnight, and the last stops at the asked 01:00.
    EXPECT_EQ(cut(a, At(2026, 12, 15, 1, 0, 0)),
              (Days{{a, At(2026, 12, 13, 23, 59, 59)},
                    {At(2026, 12, 14, 0, 0, 0), At(2026, 12, 14, 23, 59, 59)},
                    {At(2026, 12, 15, 0, 0, 0), At(2026, 12, 15, 1, 0, 0)}}));
    // An end at midnight adds no day of its own; one at 23:59:59 ends the day.
    EXPECT_EQ(cut(a, At(2026, 12, 14, 0, 0, 0)).size(), 1u);
    EXPECT_EQ(cut(a, At(2026, 12, 13, 23, 59, 59)).size(), 1u);
    // A range that ends where it starts yields no day, not a day of zero length.
    EXPECT_TRUE(cut(a, a).empty());
    EXPECT_TRUE(cut(At(1983, 1, 1, 0, 0, 0), a).empty()); // before the log's range
    // An end this late empties the whole result as well; the range is not clipped to the part that
    // would be valid.
    EXPECT_TRUE(cut(a, At(2037, 12, 31, 0, 0, 0)).empty());
    // The way back from seconds to a date, tried on a leap day. Month and day are packed into one
    // number, 2 * 100 + 29 = 229, and the time likewise, 23 * 10000 + 5 * 100 + 9 = 230509.
    const SYSTEMTIME back = CfgWallTime(At(2024, 2, 29, 23, 5, 9));
    EXPECT_EQ(back.wMonth * 100 + back.wDay, 229);
    EXPECT_EQ(back.wHour * 10000 + back.wMinute * 100 + back.wSecond, 230509);
}

TEST(AdminRules, LogContentNamesOnlyTheSourceTheEntryHas) {
    // Stands in for the lookup of source names. The answer spells out the kind and number it was
    // asked for, so a wrong kind shows up in the text.
    auto name = [](int kind, int index) {
        return std::string(kind == LOG_SOURCE_INPUT    ? "in"
                           : kind == LOG_SOURCE_OUTPUT ? "out"
                                                       : "cam") +
               std::to_string(index);
    };
    // The sub type picks the kind of source: 1 an input, 2 an output, 3 a camera. Each kind has
    // its own limit: 95 is still an input, but cameras end at 63. A number beyond the limit, or
    // -1, leaves the text without brackets.
    struct Case {
        LONG sub, device;
        std::string text;
    } cases[] = {
        {3, 5, "motion ( cam5 )"},  {3, 63, "motion ( cam63 )"}, {3, 64, "motion "}, {3, 95, "motion "},
        {1, 95, "motion ( in95 )"}, {2, 7, "motion ( out7 )"},   {1, 96, "motion "}, {3, -1, "motion "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CfgLogContent("motion ", c.sub, c.device, name), c.text) << c.sub << "/" << c.device;
}

TEST(ListExporter, WorkbookStatementsAndTextLeaveOutEmptyHeaders) {
    // The literals here are UTF-8 while the exporter is given GBK texts, so the expected headers
    // are converted the same way as the input.
    const std::string time = win32::Utf8ToGbk("日志时间"), type = win32::Utf8ToGbk("日志类型"),
                      user = win32::Utf8ToGbk("用户名"), content = win32::Utf8ToGbk("日志内容");
    ExportTable t;
    // An empty header removes its column from the table and from every row: the "x" below it
    // appears in neither statement.
    t.headers = {"", time, type, user, content};
    t.rows = {{"x", "2025-03-10 08:00:00", "motion", "admin", "gate"}};
    const auto sql = CListExporter::ExcelStatements(t, "LogExportFile");
    EXPECT_EQ(sql.create, "CREATE TABLE LogExportFile (  " + time + " TEXT,  " + type + " TEXT,  " + user +
                              " TEXT,  " + content + " TEXT ) ");
    ASSERT_EQ(sql.inserts.size(), 1u);
    EXPECT_EQ(sql.inserts[0], "INSERT INTO LogExportFile( " + time + " ,  " + type + " ,  " + user + " ,  " +
                                  content +
                                  " ) VALUES( '2025-03-10 08:00:00',  'motion',  'admin',  'gate')");
    // English headers hold blanks: the names go in brackets; a quote inside a cell stays one value.
    t.headers = {"", "Log time", "User"};
    t.rows = {{"", "t", "it's"}};
    const auto english = CListExporter::ExcelStatements(t, "LogExportFile");
    EXPECT_EQ(english.create, "CREATE TABLE LogExportFile (  [Log time] TEXT,  User TEXT ) ");
    // Inside an SQL text literal a quote is written twice, so it's becomes 'it''s'.
    EXPECT_EQ(english.inserts[0], "INSERT INTO LogExportFile( [Log time] ,  User ) VALUES( 't',  'it''s')");

    t.headers = {"", "Time", "User", "Content"};
    t.rows = {{"x", "2026-12-13 08:00:00", "ad\"min", "a,b\r\n=1+2"}, {"", "t", "u", "c"}};
    // Each header is padded to the longest one: "Content" has 7 letters, so "Time" gets 3 blanks
    // before its colon. A line of 7 blanks closes each row. Cells go in as they are, with quotes,
    // commas and line breaks unescaped.
    EXPECT_EQ(CListExporter::PlainText(t),
              "Time   :2026-12-13 08:00:00\r\nUser   :ad\"min\r\nContent:a,b\r\n=1+2\r\n"
              "       \r\n"
              "Time   :t\r\nUser   :u\r\nContent:c\r\n       \r\n");
    // The extension of the file name decides, and its case matters: ".xls" and ".xlsx" are
    // workbooks, ".XLS" is not. A folder called "Logs.xls" does not count.
    const struct {
        const char* path;
        BOOL excel;
    } paths[] = {
        {"C:\\Logs\\LogExportFile.xls", TRUE},  {"C:\\Logs\\LogExportFile.XLS", FALSE},
        {"C:\\Logs.xls\\LogExportFile", FALSE}, {"C:\\Logs\\LogExportFile", FALSE},
        {"C:\\Logs\\LogExportFile.txt", FALSE}, {"C:\\Logs\\LogExportFile.xlsx", TRUE},
    };
    for (const auto& p : paths)
        EXPECT_EQ(CListExporter::IsExcelPath(p.path), p.excel) << p.path;
    EXPECT_NE(CListExporter::GetExcelDriver().find("Excel"), std::string::npos);
}

// Prepares names in the global theApp and entries in the database. Both the names and the file
// chooser hook outlive a test, so TearDown has to put them back.
class LogQueryTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        CompleteLogin(0, 0, "admin");
        // The dialog's own log entries land in this queue, where Logs() picks them up. The entries
        // written below go straight into the database and do not pass through it.
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64));
        std::strcpy(theApp.m_Dev[3].Camera.CameraName, "Gate");
        std::strcpy(theApp.m_Sensor[90].SensorName, "Door");
        Write(3, 3, 3, 8, 0);  // motion on camera 3
        Write(1, 1, 90, 9, 0); // alarm input 90
        // Device -1 means the entry has no source, so its content gets no name.
        Write(3, 80, -1, 10, 0);
        Write(3, 80, -1, 11, 0, 11); // the next day
    }
    void TearDown() override {
        std::memset(theApp.m_Dev[3].Camera.CameraName, 0, 32);
        std::memset(theApp.m_Sensor[90].SensorName, 0, 32);
        CListExporter::s_pfnChooseFile = saved;
        DialogFixture::TearDown();
    }
    // Stores one entry in March 2025, on the 10th unless told otherwise. A failed ASSERT leaves
    // this helper but not its caller, so SetUp would carry on with the remaining entries.
    void Write(LONG major, LONG sub, LONG device, int hour, int minute, int day = 10) {
        SysLogRecord r;
        r.MajorLogType = major;
        r.SubLogType = sub;
        r.DeviceID = device;
        std::strcpy(r.Operator, "admin");
        SYSTEMTIME t{};
        t.wYear = 2025, t.wMonth = 3, t.wDay = WORD(day), t.wHour = WORD(hour), t.wMinute = WORD(minute);
        r.LogTime = MakeStoredOleTime(t);
        ASSERT_EQ(g_NvrDatabase.WriteSysLog(r), 1);
    }
    // Empties the queue while reading it: a second call returns just what was logged since the
    // first. The order is that of logging.
    std::vector<LONG> Logs() {
        std::vector<LONG> subs;
        SysLogRecord r;
        while (theApp.m_sys.m_SysLogQueue.Pop(r))
            subs.push_back(r.SubLogType);
        return subs;
    }
    // Initialised when the fixture object is built, which is before a test body can replace the
    // hook.
    std::string (*saved)(CWnd*, const char*) = CListExporter::s_pfnChooseFile;
};

// Global because the chooser hook is a plain function pointer: a lambda assigned to it cannot
// capture a local path.
std::string g_exportPath;

TEST_F(LogQueryTest, QueryListsADayExportsItAndDeletesTheSelection) {
    // The test creates neither "out" nor "out/new", so the export has to make the missing folders
    // itself.
    g_exportPath = (home / "out" / "new" / "today.xls").string();
    CListExporter::s_pfnChooseFile = [](CWnd*, const char*) { return g_exportPath; };
    CQueryLogDlg dialog;
    std::vector<std::string> contents;
    // The row counts start at -1, which no list can return, so a step that did not run cannot pass
    // for an empty list.
    int days = 0, rowsAfterDelete = -1, rowsOfSecondDay = -1;
    Run(dialog, {
                    [&] {
                        SYSTEMTIME start = CfgWallTime(At(2025, 3, 10, 0, 0, 0));
                        // The end lies on the 11th, so the query covers two days, and the first of
                        // them is shown after OnQuery.
                        SYSTEMTIME end = CfgWallTime(At(2025, 3, 11, 23, 0, 0));
                        dialog.SetRange(start, end);
                        dialog.OnQuery();
                        days = static_cast<int>(dialog.m_days.size());
                        for (int r = 0; r < dialog.m_list.GetItemCount(); ++r)
                            contents.emplace_back(dialog.m_list.GetItemText(r, 4));
                        // The export comes before the deletion, so the workbook still holds all
                        // three rows of the day.
                        dialog.OnExport();
                        dialog.m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                        dialog.DeleteRows(TRUE);
                        rowsAfterDelete = dialog.m_list.GetItemCount();
                        // Days are counted from 0, so this is the 11th with its single entry.
                        dialog.ShowDay(1);
                        rowsOfSecondDay = dialog.m_list.GetItemCount();
                    },
                    [&] { dialog.EndDialog(IDCANCEL); },
                });
    EXPECT_EQ(days, 2);
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0], std::string(SystemText(SubTypeTextId(3))) + "( Gate )");
    EXPECT_EQ(contents[1], std::string(SystemText(SubTypeTextId(1))) + "( Door )");
    EXPECT_EQ(rowsAfterDelete, 2);
    EXPECT_EQ(rowsOfSecondDay, 1);
    // Deleting marks the entry with ReuseFlag 1 and leaves its row in the table.
    EXPECT_EQ(Count("SystemLog", "ReuseFlag = 1"), 1);
    // The workbook: a table named after the default name, the headers but the icon column's, the rows.
    const auto book = tavo::test::ReadWorkbook(g_exportPath);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->size(), 1u);
    EXPECT_EQ((*book)[0].name, "LogExportFile");
    // One header row and the three entries of the 10th: the export covers the day on display, not
    // the whole query.
    ASSERT_EQ((*book)[0].rows.size(), 4u);
    std::vector<std::string> headers;
    for (UINT id : {2702u, 2703u, 1206u, 2704u})
        headers.push_back(win32::GbkToUtf8(static_cast<const char*>(SystemText(id))));
    EXPECT_EQ((*book)[0].rows[0], headers);
    // Content is column 4 in the list but 3 in the workbook, because the icon column with its
    // empty header is left out.
    EXPECT_EQ((*book)[0].rows[1][3], win32::GbkToUtf8(contents[0]));
    EXPECT_EQ((*book)[0].rows[2][2], "admin");
    // The query, the export and the deletion log one entry each, in that order. Changing the day
    // shown logs nothing.
    EXPECT_EQ(Logs(), (std::vector<LONG>{608, 609, 610}));
}

// The save dialog names the text file's encoding; a name typed without an extension takes the chosen
// type's, and the text file holds the list in GBK without a byte-order mark.
TEST_F(LogQueryTest, TheSaveDialogNamesTheEncodingAndTheTypeGivesTheExtension) {
    // The chooser hook keeps its default here, so OnExport opens the real save dialog.
    CQueryLogDlg dialog;
    std::vector<std::string> types;
    const std::string typed = (home / "log41").string();
    // A std::function, because the step has to name itself to be queued again.
    std::function<void()> choose = [&] {
        // The step may run before the save dialog is up. It then goes back to the front of the
        // script, ahead of the step that ends the query dialog, and tries again on a later tick.
        const HWND box = ::GetActiveWindow();
        if (box == nullptr || box == dialog.m_hWnd || !::GetDlgItem(box, IDC_FILE_TYPE)) {
            owner.script.insert(owner.script.begin(), choose); // not up yet
            return;
        }
        const HWND combo = ::GetDlgItem(box, IDC_FILE_TYPE);
        for (int i = 0; i < int(::SendMessage(combo, CB_GETCOUNT, 0, 0)); ++i) {
            // CB_GETLBTEXT is told no buffer size, so the buffer must be larger than the longest
            // type name.
            char text[128] = "";
            ::SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            types.emplace_back(text);
        }
        ::SendMessage(combo, CB_SETCURSEL, 1, 0);
        ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDC_FILE_TYPE, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(combo));
        ::SetDlgItemText(box, IDC_FILE_NAME, typed.c_str());
        ::SendMessage(box, WM_COMMAND, IDOK, 0);
    };
    Run(dialog, {
                    [&] {
                        dialog.SetRange(CfgWallTime(At(2025, 3, 10, 0, 0, 0)),
                                        CfgWallTime(At(2025, 3, 10, 23, 0, 0)));
                        dialog.OnQuery();
                        dialog.OnExport(); // the save dialog's loop runs the next steps
                    },
                    choose,
                    [&] { dialog.EndDialog(IDCANCEL); },
                });
    EXPECT_EQ(types, (std::vector<std::string>{"Excel file(*.xlsx)", "Text file, GBK(*.txt)"}));
    const std::string text = ReadFile("log41.txt");
    const std::string time = static_cast<const char*>(SystemText(2702)); // the list's texts, as they are
    // The file starts directly with the first header, which leaves no room for a byte-order mark.
    EXPECT_EQ(text.compare(0, time.size(), time), 0) << text;
    EXPECT_NE(text.find(win32::Utf8ToGbk("用户名")), std::string::npos) << text;
    EXPECT_EQ(Logs(), (std::vector<LONG>{608, 609}));
}

// Both delete commands ask first; Cancel keeps every row and every entry.
TEST_F(LogQueryTest, DeletingAsksFirstAndCancelKeepsTheRows) {
    struct Case {
        BOOL selectedOnly;
        int answer;
        UINT question;
        int rowsLeft;
        int entriesMarked;
    };
    // The cases run in this order on one dialog, so the numbers add up: one of three rows goes in
    // the second case, the remaining two in the fourth, which makes three marked entries.
    const Case cases[] = {
        {TRUE, IDCANCEL, 2904, 3, 0},
        {TRUE, IDOK, 2904, 2, 1},
        {FALSE, IDCANCEL, 2905, 2, 1},
        {FALSE, IDOK, 2905, 0, 3},
    };
    CQueryLogDlg dialog;
    std::vector<std::vector<std::string>> asked;
    std::vector<int> rows;
    std::vector<int> marked;
    Run(dialog, {
                    [&] {
                        dialog.SetRange(CfgWallTime(At(2025, 3, 10, 0, 0, 0)),
                                        CfgWallTime(At(2025, 3, 10, 23, 0, 0)));
                        dialog.OnQuery();
                        for (const Case& c : cases) {
                            // Cleared for each case so that exactly its own question is recorded.
                            app->boxes.clear();
                            app->answer = c.answer;
                            // Selected anew each time, since an agreed deletion takes the selected
                            // row away.
                            dialog.m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                            dialog.DeleteRows(c.selectedOnly);
                            asked.push_back(app->boxes);
                            rows.push_back(dialog.m_list.GetItemCount());
                            marked.push_back(Count("SystemLog", "ReuseFlag = 1"));
                        }
                    },
                    [&] { dialog.EndDialog(IDCANCEL); },
                });
    // Stops here if the step did not finish, because the loop below indexes all three vectors by
    // case.
    ASSERT_EQ(asked.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(asked[i], std::vector<std::string>{std::string(SystemText(cases[i].question))}) << i;
        EXPECT_EQ(rows[i], cases[i].rowsLeft) << i;
        EXPECT_EQ(marked[i], cases[i].entriesMarked) << i;
    }
}

TEST_F(LogQueryTest, AFailedWriteKeepsTheOldFileAndIsReported) {
    const std::string path = (home / "LogExportFile.csv").string();
    { std::ofstream(path) << "old"; }
    // A folder cannot be opened as a file, so the write fails at its temporary file, before the
    // old one would be replaced.
    ASSERT_TRUE(std::filesystem::create_directory(path + ".part")); // the temporary name is taken
    EXPECT_FALSE(CListExporter::WriteWhole(path, "new"));
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

} // namespace
