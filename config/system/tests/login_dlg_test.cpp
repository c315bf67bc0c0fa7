/*
 * Checks the login dialog with typed, automatic, refused and cancelled logins, and the
 * recent-login record that feeds its name list and its automatic login. The dialog tests start
 * from three accounts, run the dialog by scripted steps and read the outcome from theApp,
 * Session(), the lock state and the saved file. A record with AutoLogin set logs in without typing
 * only while Session().m_bLoggedIn is still 0. Tests that need a certain record therefore save it,
 * and set that flag if needed, before the dialog runs.
 */
#include "dialog_fixture.h"
#include "config/system/dialog_kit.h"
#include "config/system/login_dlg.h"

#include <algorithm>

namespace {

// Works only while the dialog's window exists, so it is called from inside the scripted steps.
CString Item(CDialog& dlg, int id) {
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
}

// Fills in the form and presses OK. The tick is set on each call, so none is left over from an
// earlier attempt. SendMessage returns after the dialog has handled the button.
void Type(CDialog& dlg, const char* user, const char* password, bool autoLogin = false) {
    dlg.SetDlgItemText(CDlgLogin::IDC_USER, user);
    dlg.SetDlgItemText(CDlgLogin::IDC_PASSWORD, password);
    dlg.CheckDlgButton(CDlgLogin::IDC_AUTO_LOGIN, autoLogin ? BST_CHECKED : BST_UNCHECKED);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
}

class LoginTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The final 1 sets UserLock: "off" is refused even with its right password.
        SetUsers({TestUser(0, "admin", "80613"), TestUser(1, "guard", "pw1"), TestUser(2, "off", "pw2", 1)});
    }
    // Reads back what the dialog wrote to disk. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    RecentLoginRecord Saved() {
        RecentLoginRecord r;
        InitRecentLogin(&r);
        EXPECT_EQ(LoadRecentLogin(&r), 1);
        return r;
    }
};

TEST(RecentLogin, NameListOrderAndRemembering) {
    RecentLoginRecord r;
    InitRecentLogin(&r);
    int slots[5];
    EXPECT_EQ(RecentLoginOrder(r, slots), 1); // never used: one empty entry, slot 0
    EXPECT_EQ(slots[0], 0);

    RememberRecentLogin(&r, "admin", 0);
    EXPECT_STREQ(r.UserNames[0], "admin");
    EXPECT_EQ(r.UseSeq[0], 1);
    EXPECT_EQ(r.SeqCounter, 1);
    // These names take slots 1 to 5 behind "admin" in slot 0.
    for (const char* name : {"b", "c", "d", "e", "f"})
        RememberRecentLogin(&r, name, 0);
    RememberRecentLogin(&r, "admin", 1); // known again: no new slot, becomes the most recent
    EXPECT_EQ(r.UserNames[6][0], '\0');
    EXPECT_EQ(r.AutoLogin, 1);
    ASSERT_EQ(RecentLoginOrder(r, slots), 5);
    // Most recent first and at most five: admin, f, e, d, c. The name "b" in slot 1 is the oldest
    // and drops off the list, though it keeps its slot.
    EXPECT_EQ(std::vector<int>(slots, slots + 5), (std::vector<int>{0, 5, 4, 3, 2}));

    // Ten more names fill slots 6 to 15, which makes sixteen, the full record.
    for (int i = 6; i < 16; ++i)
        RememberRecentLogin(&r, ("u" + std::to_string(i)).c_str(), 0);
    const RecentLoginRecord full = r;
    RememberRecentLogin(&r, "seventeenth", 0); // every slot taken: not remembered, nothing reused
    // Compares the bytes in front of AutoLogin, so the flag itself is not part of this check.
    EXPECT_EQ(std::memcmp(&full, &r, offsetof(RecentLoginRecord, AutoLogin)), 0);
}

TEST_F(LoginTest, TypedLoginFailsWithItsMessageThenSucceedsAndIsRemembered) {
    int enabled = 0;
    // The hook's lambda captures nothing, so it reaches the counter through a static pointer. The
    // pointer is set anew on each run because enabled is a local variable.
    static int* counter;
    counter = &enabled;
    Session().m_pfnEnableFrames = [] { ++*counter; };
    CDlgLogin dlg;
    std::vector<CString> messages, passwords;
    auto note = [&] {
        messages.push_back(Item(dlg, CDlgLogin::IDC_MESSAGE));
        passwords.push_back(Item(dlg, CDlgLogin::IDC_PASSWORD));
    };
    // Each refusal leaves the dialog open for the next attempt, with a step in between to note
    // what it shows. The last login has blanks around both name and password and still matches
    // "guard" and "pw1".
    const INT_PTR result = Run(dlg, {
                                        [&] { Type(dlg, "", "x"); },
                                        note,
                                        [&] { Type(dlg, "nobody", "x"); },
                                        note,
                                        [&] { Type(dlg, "admin", "wrong"); },
                                        note,
                                        [&] { Type(dlg, "off", "pw2"); },
                                        note,
                                        [&] { Type(dlg, "  guard ", " pw1 ", true); },
                                    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(messages,
              (std::vector<CString>{SystemText(3506), SystemText(3509), SystemText(3510), SystemText(3511)}));
    // A refused login (unknown user, wrong password, disabled user) empties the password box; a
    // missing name is no login and keeps it.
    EXPECT_EQ(passwords, (std::vector<CString>{"x", "", "", ""}));
    // The lock is kept in two places, and a login has to clear both.
    EXPECT_FALSE(IsSystemLocked());
    EXPECT_FALSE(UiApp().m_bSysLock);
    EXPECT_EQ(theApp.m_CurUserId, 1);
    EXPECT_STREQ(theApp.m_CurUserName, "guard");
    EXPECT_EQ(Session().m_bLoggedIn.load(), 1);
    EXPECT_EQ(Session().m_bLoginDlgShown.load(), 0);
    // One call for the one success; the four refused attempts enable nothing.
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(Count("SystemLog", "SubLogType = 80"),
              1); // the first login of a run goes straight into the table

    const RecentLoginRecord r = Saved();
    EXPECT_STREQ(r.UserNames[0], "guard"); // trimmed
    // First slot and first sequence number: the names refused before were not remembered.
    EXPECT_EQ(r.UseSeq[0], 1);
    EXPECT_EQ(r.SeqCounter, 1);
    EXPECT_EQ(r.AutoLogin, 1);
}

TEST_F(LoginTest, TheRecentLoginFileKeepsItsLayoutAndHoldsNoPassword) {
    CDlgLogin dlg;
    ASSERT_EQ(Run(dlg, {[&] { Type(dlg, "admin", "80613", true); }}), IDOK);
    const std::string file = ReadFile("RecentLogin.ini");
    const auto start = file.find("Key=");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(file.find("[RecentLogin]"), std::string::npos);
    std::string value = file.substr(start + 4);
    // Cuts the line end off, which relies on the key being the last thing in the file.
    value.erase(value.find_last_not_of("\r\n") + 1);
    ASSERT_EQ(value.size(), 1170u); // 584 bytes and the checksum, two hex digits each
    std::string bytes;
    unsigned sum = 0;
    for (size_t i = 0; i < 1168; i += 2) {
        bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
        sum += static_cast<unsigned char>(bytes.back());
    }
    // The checksum is the sum of all 584 bytes modulo 256; a sum of 515, for example, would be
    // stored as 03.
    EXPECT_EQ(std::stoi(value.substr(1168, 2), nullptr, 16), static_cast<int>(sum % 256));
    // The length is given so that the terminating zero is compared too.
    EXPECT_EQ(bytes.substr(0, 6), std::string("admin\0", 6));
    // Searched in the decoded bytes as well as in the file, since a password stored as hex digits
    // would not be found in the raw text.
    EXPECT_EQ(bytes.find("80613"), std::string::npos);
    EXPECT_EQ(file.find("80613"), std::string::npos);
    EXPECT_EQ(bytes[580], 1); // AutoLogin
}

TEST_F(LoginTest, AutomaticLoginOnlyBeforeTheFirstLoginOfARun) {
    RecentLoginRecord r;
    InitRecentLogin(&r);
    RememberRecentLogin(&r, "guard", 0);
    RememberRecentLogin(&r, "admin", 1);
    SaveRecentLogin(&r);
    manager.SetUserList({}); // the dialog loads the accounts from the database itself

    CDlgLogin automatic;
    // With no steps to close it, the dialog has to log in and end by itself.
    EXPECT_EQ(Run(automatic, {}), IDOK);
    EXPECT_STREQ(theApp.m_CurUserName, "admin");
    EXPECT_EQ(automatic.m_strPassword, "");
    EXPECT_EQ(Saved().SeqCounter, 2); // an automatic login leaves the record alone

    // Unlocking asks for the password: the box is ticked and the name filled, nothing more.
    SetSystemLocked(TRUE);
    CDlgLogin unlock;
    // No button state is -1, so a step that did not run would be noticed.
    int checked = -1;
    CString name;
    const INT_PTR result = Run(unlock, {[&] {
                                            checked = unlock.IsDlgButtonChecked(CDlgLogin::IDC_AUTO_LOGIN);
                                            name = Item(unlock, CDlgLogin::IDC_USER);
                                        },
                                        [&] { unlock.SendMessage(WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(checked, BST_CHECKED);
    EXPECT_EQ(name, "admin");
    EXPECT_TRUE(IsSystemLocked());
}

TEST_F(LoginTest, StartUpLogin) {
    // Manual start: the dialog, and leaving it ends the program.
    owner.script = {[] { ::SendMessage(Session().m_hLoginDlg.load(), WM_COMMAND, IDCANCEL, 0); }};
    // RunStartupLogin creates its dialog itself and blocks, so the script must be running
    // beforehand and finds the window through Session().
    owner.Start();
    EXPECT_FALSE(RunStartupLogin(FALSE, &owner));
    // Automatic start without the flag shows nothing and leaves the station locked.
    EXPECT_TRUE(RunStartupLogin(TRUE, &owner));
    EXPECT_TRUE(IsSystemLocked());
    EXPECT_EQ(Session().m_bLoggedIn.load(), 0);
    // With the flag: the dialog logs in by itself.
    RecentLoginRecord r;
    InitRecentLogin(&r);
    RememberRecentLogin(&r, "guard", 1);
    SaveRecentLogin(&r);
    // No script is started for this call: the dialog must close on its own.
    EXPECT_TRUE(RunStartupLogin(TRUE, &owner));
    EXPECT_FALSE(IsSystemLocked());
    EXPECT_STREQ(theApp.m_CurUserName, "guard");
}

TEST_F(LoginTest, AutomaticLoginOfADisabledAccountWaitsForATypedOne) {
    RecentLoginRecord r;
    InitRecentLogin(&r);
    RememberRecentLogin(&r, "off", 1);
    SaveRecentLogin(&r);
    CDlgLogin dlg;
    CString message;
    // The first step already finds the message of the automatic attempt, and the dialog stays open
    // until the second step cancels it.
    EXPECT_EQ(Run(dlg, {[&] { message = Item(dlg, CDlgLogin::IDC_MESSAGE); },
                        [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
    EXPECT_EQ(message, SystemText(3511));
    EXPECT_TRUE(IsSystemLocked());
    EXPECT_EQ(theApp.m_CurUserId, -1);
    EXPECT_EQ(Session().m_bLoggedIn.load(), 0);
}

TEST_F(LoginTest, ChoosingAnotherNameClearsTheTickAndThePassword) {
    RecentLoginRecord r;
    InitRecentLogin(&r);
    RememberRecentLogin(&r, "guard", 0);
    // Remembered last, "admin" is entry 0 of the name list and "guard" entry 1; the AutoLogin flag
    // belongs to "admin".
    RememberRecentLogin(&r, "admin", 1);
    SaveRecentLogin(&r);
    Session().m_bLoggedIn = 1; // no automatic login any more
    CDlgLogin dlg;
    std::vector<int> ticks;
    CString password;
    auto select = [&](int index) {
        dlg.SendDlgItemMessage(CDlgLogin::IDC_USER, CB_SETCURSEL, index, 0);
        // CB_SETCURSEL does not send CBN_SELCHANGE to the parent, so the notice a user's choice
        // would cause is sent by hand.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgLogin::IDC_USER, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(dlg.GetDlgItem(CDlgLogin::IDC_USER)->m_hWnd));
        ticks.push_back(dlg.IsDlgButtonChecked(CDlgLogin::IDC_AUTO_LOGIN));
    };
    Run(dlg, {[&] {
                  ticks.push_back(dlg.IsDlgButtonChecked(CDlgLogin::IDC_AUTO_LOGIN));
                  dlg.SetDlgItemText(CDlgLogin::IDC_PASSWORD, "typed");
                  select(1);
                  // Read before the second choice, so the emptied box is the work of the first
                  // one.
                  password = Item(dlg, CDlgLogin::IDC_PASSWORD);
                  select(0);
              },
              [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(ticks, (std::vector<int>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
    EXPECT_EQ(password, "");
}

} // namespace
