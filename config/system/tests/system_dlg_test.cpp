/*
 * Drives the system dialogs the way a user would, by filling controls and sending WM_COMMAND, then
 * checks message boxes, focus, stored database records and files under the home folder. Modal
 * dialogs go through Run with a list of steps that act while the dialog is open; modeless ones are
 * created and destroyed by the test itself. The fixture supplies two accounts with "guard" logged
 * in, and collects the text ids that the user manager reports. Two groups of checks need no input
 * from a user: the short key table, and the translation of default names.
 */
#include "dialog_fixture.h"
#include "config/system/commitlog_dlg.h"
#include "config/system/dialog_kit.h"
#include "config/system/exception_dlg.h"
#include "config/system/login_files.h"
#include "config/system/password_dlg.h"
#include "config/system/shortkey_dlg.h"

#include "platform/win32/codepage.h"

#include <filesystem>
#include <fstream>

namespace {

// The manager's message hook is a plain function, which cannot capture anything, so the ids it
// receives are gathered in a global that SetUp empties.
std::vector<UINT> g_managerTexts;
void RecordText(UINT id) {
    g_managerTexts.push_back(id);
}

class SystemDialogTest : public DialogFixture {
protected:
    // The base fixture comes first, then the accounts, then the login of one of them. The recorded
    // ids are cleared last, so a test sees only what it caused itself.
    void SetUp() override {
        DialogFixture::SetUp();
        SetUsers({TestUser(0, "admin", "80613"), TestUser(1, "guard", "pw1")});
        CompleteLogin(1, 0, "guard");
        g_managerTexts.clear();
        CUserManager::SetMessageFunc(&RecordText);
    }
    // The hook is static in CUserManager and would outlive this test, so it is taken out before
    // the base fixture goes down.
    void TearDown() override {
        CUserManager::SetMessageFunc(nullptr);
        DialogFixture::TearDown();
    }
};

TEST_F(SystemDialogTest, ChangeOfPasswordIsCheckedThenSavedForEveryAccount) {
    CDlgModePaaword dlg;
    CString shownUser;
    std::vector<int> focus;
    // Builds one step for Run. The three texts are captured by value because attempt's parameters
    // are gone when the step runs; the dialog and the focus list outlive it and go by reference.
    auto attempt = [&](const char* old, const char* fresh, const char* confirm) {
        return [&dlg, &focus, old, fresh, confirm] {
            dlg.SetDlgItemText(CDlgModePaaword::IDC_OLD, old);
            dlg.SetDlgItemText(CDlgModePaaword::IDC_NEW, fresh);
            dlg.SetDlgItemText(CDlgModePaaword::IDC_CONFIRM, confirm);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            // The control that has the focus after OK shows which field the dialog sends the user
            // back to; 0 stands for no focused window.
            CWnd* f = CWnd::GetFocus();
            focus.push_back(f ? f->GetDlgCtrlID() : 0);
        };
    };
    // One dialog takes four attempts: "50%" is refused, "bad" is not the old password, "new2"
    // differs from "new1", and the last one succeeds. Its spaces show trimming on both sides: "
    // new1 " and "new1 " count as equal and are stored as "new1".
    const INT_PTR result = Run(dlg, {[&] { dlg.GetDlgItemText(CDlgModePaaword::IDC_USER, shownUser); },
                                     attempt("pw1", "50%", "50%"), attempt("bad", "new1", "new1"),
                                     attempt("pw1", "new1", "new2"), attempt("pw1", " new1 ", "new1 ")});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shownUser, "guard");
    // Only the "%" refusal comes from the dialog and opens a box; the other three results go
    // through the manager's hook.
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1615))}));
    EXPECT_EQ(g_managerTexts, (std::vector<UINT>{1691, 1692, 1693})); // "%" never reached the manager
    // The fourth entry was taken after the successful OK, when no refusal decides the focus, so
    // only three are compared.
    EXPECT_EQ(
        std::vector<int>(focus.begin(), focus.begin() + 3),
        (std::vector<int>{CDlgModePaaword::IDC_NEW, CDlgModePaaword::IDC_OLD, CDlgModePaaword::IDC_CONFIRM}));
    std::vector<NvrUserRecord> stored;
    ASSERT_GE(g_NvrDatabase.GetNVRUserInfo(stored), 0);
    ASSERT_EQ(stored.size(), 2u);
    // The table is saved as a whole list, so the other account is checked as well: it must come
    // through with its old password.
    EXPECT_STREQ(stored[1].cPassword, "new1");
    EXPECT_STREQ(stored[0].cPassword, "80613");
    int type = -1;
    EXPECT_EQ(manager.CheckLogin("guard", "new1", &type), 1);
}

TEST_F(SystemDialogTest, RefusedWritesKeepThePasswordAndTheShortKeysAsTheyWere) {
    // Starting with each flag at 1 makes a change visible: had the refused save gone through to
    // memory, the cleared ticks would read 0.
    std::fill(theApp.m_ShortKey, theApp.m_ShortKey + 16, 1);
    tavo::test::RefusedWrites refused({"NVRUser", "ShortKey"});
    // Without the refusal in force the saves below would succeed, and the test would prove nothing
    // about failure.
    ASSERT_TRUE(refused.Active());
    CDlgModePaaword password;
    // A refused save must leave the dialog open. Had OK closed it, the result would be IDOK and
    // not the IDCANCEL of the second step.
    EXPECT_EQ(Run(password, {[&] {
                                 password.SetDlgItemText(CDlgModePaaword::IDC_OLD, "pw1");
                                 password.SetDlgItemText(CDlgModePaaword::IDC_NEW, "new1");
                                 password.SetDlgItemText(CDlgModePaaword::IDC_CONFIRM, "new1");
                                 password.SendMessage(WM_COMMAND, IDOK, 0);
                             },
                             [&] { password.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
    int type = -1;
    // The list in memory must agree with the table: the old password still logs in and the new one
    // does not.
    EXPECT_EQ(manager.CheckLogin("guard", "pw1", &type), 1);
    EXPECT_EQ(manager.CheckLogin("guard", "new1", &type), LOGIN_BAD_PASSWORD);
    CDlgShortKey keys;
    EXPECT_EQ(Run(keys, {[&] {
                             keys.SendMessage(WM_COMMAND, CDlgShortKey::IDC_NONE, 0);
                             keys.SendMessage(WM_COMMAND, IDOK, 0);
                         },
                         [&] { keys.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
    // The dialog may change the application's flags only once the store has accepted them.
    EXPECT_EQ(theApp.m_ShortKey[SK_PLAYBACK], 1);
    const std::string notSaved(SystemText(9302));
    EXPECT_EQ(app->boxes, (std::vector<std::string>{notSaved, notSaved}));
}

TEST_F(SystemDialogTest, WorkLogEntryIsAppendedToTheDayFileAndNeedsText) {
    CDlgCommitLog dlg;
    std::vector<BOOL> submitEnabled;
    CString recorder;
    auto look = [&] { submitEnabled.push_back(dlg.GetDlgItem(IDOK)->IsWindowEnabled()); };
    // The file is named after the day of submission, so the time is taken before and after; a
    // change of day in between fails the test with its reason.
    SYSTEMTIME before{};
    ::GetLocalTime(&before);
    // The OK button is looked at twice, before and after the text is entered, which gives FALSE
    // and then TRUE.
    const INT_PTR result = Run(dlg, {[&] { dlg.GetDlgItemText(CDlgCommitLog::IDC_RECORDER, recorder); }, look,
                                     [&] { dlg.SetDlgItemText(CDlgCommitLog::IDC_TEXT, "50% done\r\nok"); },
                                     look, [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(recorder, "guard");
    EXPECT_EQ(submitEnabled, (std::vector<BOOL>{FALSE, TRUE}));
    SYSTEMTIME after{};
    ::GetLocalTime(&after);
    ASSERT_EQ(WorkLogDayNumber(before), WorkLogDayNumber(after)) << "ran over midnight";
    const std::string file = ReadFile("CommitLog/" + std::to_string(WorkLogDayNumber(after)) + ".dat");
    // An entry opens with a line break and then the format text; its first four bytes are enough
    // to recognise it.
    const std::string head = "\r\n" + std::string(SystemText(3336)).substr(0, 4);
    EXPECT_EQ(file.substr(0, head.size()), head);
    EXPECT_NE(file.find("guard\r\n"), std::string::npos);
    // Counted from the end: 105 dashes, 2 bytes of line break and the 12 bytes of "50%
    // done\r\nok". The "%" has to arrive unchanged, so the entry's text must never be used as a
    // format itself.
    EXPECT_EQ(file.substr(file.size() - 105 - 2 - 12), "50% done\r\nok\r\n" + std::string(105, '-'));
}

TEST_F(SystemDialogTest, WorkLogQueryShowsTheDaysOfTheRange) {
    std::filesystem::create_directories(home / "CommitLog");
    // Day 39877 is 5 March 2009. The 7th (39879) and the 9th (39881) get no file, so the longer
    // query below has to step over missing days.
    for (auto [day, text] : {std::pair{39877, "fifth"}, {39878, "sixth"}, {39880, "eighth"}})
        std::ofstream(home / "CommitLog" / (std::to_string(day) + ".dat"), std::ios::binary) << text;
    CDlgCommitLogQuery dlg;
    ASSERT_TRUE(dlg.Create(CDlgCommitLogQuery::IDD, &owner));
    // Sets both date controls, runs the query directly and returns what the text box shows
    // afterwards.
    auto query = [&](SYSTEMTIME from, SYSTEMTIME to) {
        dlg.SendDlgItemMessage(CDlgCommitLogQuery::IDC_START, DTM_SETSYSTEMTIME, GDT_VALID,
                               reinterpret_cast<LPARAM>(&from));
        dlg.SendDlgItemMessage(CDlgCommitLogQuery::IDC_END, DTM_SETSYSTEMTIME, GDT_VALID,
                               reinterpret_cast<LPARAM>(&to));
        dlg.Query();
        CString shown;
        dlg.GetDlgItemText(CDlgCommitLogQuery::IDC_TEXT, shown);
        return shown;
    };
    // In a SYSTEMTIME the third member is the day of the week and the fourth the day of the month,
    // so {2009, 3, 4, 5} is the 5th.
    const SYSTEMTIME d5{2009, 3, 4, 5, 14, 0, 0, 0}, d6{2009, 3, 5, 6, 0, 0, 0, 0},
        d9{2009, 3, 1, 9, 0, 0, 0, 0};
    EXPECT_EQ(query(d5, d5), "fifth");
    EXPECT_EQ(query(d5, d9), "fifthsixtheighth");
    EXPECT_TRUE(app->boxes.empty());
    EXPECT_EQ(query(d6, d5), "fifthsixtheighth"); // refused: the box keeps what it showed
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(2901))}));
    // A valid range without files empties the box, unlike the refused range above, which leaves it
    // alone.
    EXPECT_EQ(query(SYSTEMTIME{2010, 1, 5, 1, 0, 0, 0, 0}, SYSTEMTIME{2010, 1, 5, 9, 0, 0, 0, 0}), "");
    dlg.DestroyWindow();
}

TEST_F(SystemDialogTest, ExceptionListKeepsItsRowsUntilCleared) {
    CDlgExceptionIn dlg;
    ASSERT_TRUE(dlg.Create(CDlgExceptionIn::IDD, &owner));
    // Hidden first, so that a list which showed itself on a new message would be noticed.
    dlg.ShowWindow(SW_HIDE);
    // The empty text adds no row: four calls, three rows.
    for (const char* text : {"first", "", "second", "third"})
        dlg.AddMessage(text);
    EXPECT_FALSE(dlg.IsWindowVisible()); // the caller shows it
    ASSERT_EQ(dlg.GetCount(), 3);
    EXPECT_EQ(dlg.GetMessage(0), "first");
    EXPECT_EQ(dlg.GetMessage(2), "third");
    dlg.ShowWindow(SW_SHOW);
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); // "exit" hides, the rows stay
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.AddMessage("fourth");
    EXPECT_EQ(dlg.GetCount(), 4);
    dlg.ShowWindow(SW_SHOW);
    dlg.SendMessage(WM_COMMAND, CDlgExceptionIn::IDC_CLEAR, 0);
    EXPECT_EQ(dlg.GetCount(), 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // While locked, key and mouse presses never reach it.
    SetSystemLocked(TRUE);
    // The message is handed over directly. TRUE means that the dialog swallowed it, FALSE that it
    // goes on to normal handling.
    MSG press{dlg.m_hWnd, WM_LBUTTONDOWN, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(dlg.PreTranslateMessage(&press));
    // The lock is state outside the dialog, so it is released here, and the same press must then
    // pass.
    SetSystemLocked(FALSE);
    EXPECT_FALSE(dlg.PreTranslateMessage(&press));
    dlg.DestroyWindow();
}

// A notice wider than the list goes on in the rows after it: every row fits the list's column, and
// together they are the whole notice, its end included.
TEST_F(SystemDialogTest, ExceptionListShowsAWideNoticeWhole) {
    CDlgExceptionIn dlg;
    ASSERT_TRUE(dlg.Create(CDlgExceptionIn::IDD, &owner));
    CString notice;
    notice.Format(SystemText(36125), "R:", "R:/_NVR_DIR_");
    dlg.AddMessage("first");
    dlg.AddMessage(notice);
    HWND list = ::GetDlgItem(dlg.m_hWnd, CDlgExceptionIn::IDC_LIST);
    const int column = int(::SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0));
    // One row belongs to "first", so more than two rows prove that the notice was really split.
    ASSERT_GT(dlg.GetCount(), 2);
    EXPECT_EQ(dlg.GetMessage(0), "first");
    std::string joined;
    for (int row = 1; row < dlg.GetCount(); ++row) {
        const CString text = dlg.GetMessage(row);
        // Measured by the list control itself, in its own font, and compared with the width of its
        // column.
        EXPECT_LE(int(::SendMessage(list, LVM_GETSTRINGWIDTH, 0, LPARAM(text.GetString()))), column) << row;
        // Joined without a separator: a space lost or added at a break would show in the
        // comparison.
        joined += text.GetString();
    }
    EXPECT_EQ(joined, std::string(notice));
    dlg.DestroyWindow();
}

TEST(ShortKeys, TheTableAndWhenAKeyActs) {
    EXPECT_STREQ(ShortKeyName(0), "ESC");
    EXPECT_STREQ(ShortKeyName(SK_EMAP), "Ctrl + 4");
    EXPECT_EQ(ShortKeyName(15), nullptr);
    EXPECT_EQ(ShortKeyFunctionText(SK_PICTURE_VIEWER), 3349u);
    LONG flags[16];
    std::fill(flags, flags + 16, 1);
    flags[SK_HELP] = 5; // ticked in the dialog, yet not active
    // An ordinary key needs a started system that is not locked. The two full-screen keys also act
    // while locked, disk management does not, and row 15, which has no name, stays inactive
    // although its flag is 1.
    struct {
        int row;
        BOOL started, locked, active;
    } cases[] = {
        {SK_EXIT, TRUE, FALSE, TRUE},
        {SK_EXIT, FALSE, FALSE, FALSE},
        {SK_EXIT, TRUE, TRUE, FALSE},
        {SK_HELP, TRUE, FALSE, FALSE},
        {SK_PREVIEW_FULL_SCREEN, TRUE, TRUE, TRUE},
        {SK_PLAYBACK_FULL_SCREEN, TRUE, TRUE, TRUE},
        {SK_DISK_MANAGE, TRUE, TRUE, FALSE},
        {SK_EMAP, TRUE, FALSE, TRUE},
        {15, TRUE, FALSE, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsShortKeyActive(flags, c.row, c.started, c.locked), c.active) << c.row;
}

TEST_F(SystemDialogTest, ShortKeyDialogSavesTheTicksAndCancelChangesNothing) {
    std::fill(theApp.m_ShortKey, theApp.m_ShortKey + 16, 1);
    // A flag other than 0 or 1 is shown as a tick, yet must keep its value of 7 when the dialog is
    // cancelled.
    theApp.m_ShortKey[3] = 7;
    theApp.m_ShortKey[4] = 0;
    CDlgShortKey cancelled;
    std::vector<BOOL> ticks;
    // The ticks are read inside the step because the list control is empty once its window is
    // gone.
    Run(cancelled, {[&] {
                        for (int i = 0; i < 15; ++i)
                            ticks.push_back(cancelled.m_list.GetCheck(i));
                        cancelled.SendMessage(WM_COMMAND, CDlgShortKey::IDC_NONE, 0);
                    },
                    [&] { cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(ticks[3], TRUE);
    EXPECT_EQ(ticks[4], FALSE);
    EXPECT_EQ(cancelled.m_list.GetItemCount(), 0); // gone with its window
    EXPECT_EQ(theApp.m_ShortKey[3], 7);

    CDlgShortKey dlg;
    EXPECT_EQ(Run(dlg, {[&] {
                            dlg.SendMessage(WM_COMMAND, CDlgShortKey::IDC_NONE, 0);
                            dlg.m_list.SetCheck(SK_PLAYBACK, TRUE);
                        },
                        [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }}),
              IDOK);
    LONG stored[16] = {};
    ASSERT_GE(g_NvrDatabase.GetNVRShortKey(stored), 0);
    for (int i = 0; i < 16; ++i) {
        // Rows 0 to 14 are written as 0 or 1, so the 7 in row 3 becomes 0 here; the nameless row
        // 15 is written as -1.
        const LONG expected = i == 15 ? -1 : i == SK_PLAYBACK ? 1 : 0;
        EXPECT_EQ(theApp.m_ShortKey[i], expected) << i;
        EXPECT_EQ(stored[i], expected) << i;
    }
}

} // namespace

namespace {

// A name the station gave by default is shown in the interface's language, in the form the string
// table gives it now; a name the operator gave, or one that only looks alike, stays as stored.
TEST_F(SystemDialogTest, DefaultNamesAreShownInTheInterfacesLanguage) {
    // Numbers, trailing spaces and the address in brackets are carried over unchanged. A template
    // needs a number and nothing after it, and the bracketed form is known for alarm inputs and
    // outputs but not for a mode name. The source is UTF-8, so both sides are converted to GBK
    // before comparing.
    const std::pair<const char*, const char*> cases[] = {
        {"一般模式", "Normal"},
        {"节省磁盘模式", "Disk saving"},
        {"模板6", "Template 6"},
        {"硬盘满  ", "Disk full  "},
        {"报警输入端口03", "Alarm input port 03"},
        {"[10.0.0.2]报警输入01", "[10.0.0.2]Alarm input 01"},
        {"[10.0.0.2]报警输出12", "[10.0.0.2]Alarm output 12"},
        {"[10.0.0.2]一般模式", "[10.0.0.2]一般模式"},
        {"模板", "模板"},
        {"模板6a", "模板6a"},
        {"报警输入端口", "报警输入端口"},
        {"Door", "Door"},
        {"", ""},
    };
    for (const auto& c : cases) // the Chinese interface shows them as stored
        EXPECT_EQ(ShownDefaultName(win32::Utf8ToGbk(c.first).c_str()).Std(), win32::Utf8ToGbk(c.first))
            << c.first;
    // The English library beside the test program (the program folder is the fixture's own).
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    // From here string lookups use the English library, and the same stored names must give the
    // second column.
    AfxSetResourceHandle(english);
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(ShownDefaultName(win32::Utf8ToGbk(stored).c_str()).Std(), win32::Utf8ToGbk(shown))
            << stored;
    // The handle must be reset before the library is freed, or later lookups would go to an
    // unloaded module.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

} // namespace
