/*
 * Checks the rules for user accounts (address texts, free slots, right bits) by direct calls, and
 * the user page and user dialog with real windows. Page tests share a fixture that stores three
 * accounts and replaces the dialog run with a lambda that applies s_edit to the dialog's record. A
 * page test logs in through Open, selects rows, sets s_edit and calls a page handler, then
 * compares database, list, message boxes and queued logs. Two tests build the dialog themselves
 * and drive its modal loop with scripted steps through Run.
 */
#include "config/system/cfg_rules.h"
#include "config/system/cfg_user.h"
#include "dialog_fixture.h"
#include "config/system/dialog_kit.h"
#include "tests/support/address_field.h"

#include <cstring>
#include <functional>

namespace {

TEST(CfgUserRules, MacTextsAreParsedOrRefused) {
    // Colons or dashes separate the bytes and outer spaces are ignored. Empty text is accepted and
    // means six zero bytes, but a missing digit, a non-hex digit or missing separators are
    // refused.
    struct Case {
        const char* text;
        BOOL ok;
        BYTE mac[6];
    } cases[] = {
        {"00:1A:2B:3C:4D:5E", TRUE, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {" 00-1a-2b-3c-4d-5e ", TRUE, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"00-00-00-00-00-00", TRUE, {}},
        {"", TRUE, {}},
        {"00-1A-2B-3C-4D-5", FALSE, {}},
        {"00-1A-2B-3C-4D-5G", FALSE, {}},
        {"001A2B3C4D5E", FALSE, {}},
    };
    for (const Case& c : cases) {
        // Starts from nonzero bytes, so the empty text passes only if the parser really writes the
        // zeros. After a refusal the buffer is not checked.
        BYTE mac[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(CfgParseMac(c.text, mac), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(std::memcmp(mac, c.mac, 6), 0) << c.text;
    }
    const BYTE mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(CfgMacText(mac), "00-1a-2b-3c-4d-5e");
    // The first number sits in the highest byte: 0xC0 is 192, 0xA8 is 168, then 1 and 2.
    EXPECT_EQ(CfgIpText(0xC0A80102), "192.168.1.2");
}

TEST(CfgUserRules, SlotsAndRightBits) {
    std::vector<NvrUserRecord> users(6);
    for (WORD i = 0; i < 6; ++i)
        users[i].UserID = i;
    // The IDs left are 0, 1, 2, 4 and 5, so the gap at 3 is found before the unused 6.
    users.erase(users.begin() + 3);
    EXPECT_EQ(CfgLowestFreeUserSlot(users), 3);
    users.resize(16);
    for (WORD i = 0; i < 16; ++i)
        users[i].UserID = i;
    // With IDs 0 to 15 taken there is no slot left, which is reported as -1.
    EXPECT_EQ(CfgLowestFreeUserSlot(users), -1);

    NvrUserRecord u;
    u.NVRRight[3][2] = 0x55; // channels 64..127: never touched by the editor
    CfgSetUserRight(u, 3, 40, TRUE);
    CfgSetUserRight(u, 0, 5, FALSE);
    // Each word holds 32 channels: channel 40 is word 40 / 32 = 1, bit 40 - 32 = 8. The exact
    // compare also shows that this word starts at zero in a new record.
    EXPECT_EQ(u.NVRRight[3][1], 1u << 8);
    // Word 0 starts with its 32 bits set, so withdrawing channel 5 leaves just that bit clear.
    EXPECT_EQ(u.NVRRight[0][0], ~(1u << 5));
    EXPECT_TRUE(CfgUserRight(u, 4, 2)); // POS in a new record
    EXPECT_FALSE(CfgUserRight(u, 4, 0));
    CfgSetUserRight(u, 3, 64, TRUE); // outside the editor's channels
    EXPECT_EQ(u.NVRRight[3][2], 0x55u);
}

class UsersPageTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        SetUsers({TestUser(0, "admin", "80613"), TestUser(1, "guard", "pw1"), TestUser(2, "night", "pw2")});
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64));
        // Drains the queue, so a test sees only the logs of its own actions.
        Logs();
        s_edit = nullptr;
        // The lambda captures nothing and reaches the test's edit through the static s_edit. It
        // changes m_record directly, so the dialog's own input checks do not run here;
        // DialogValidatesKeepsTheStoredPasswordAndEditsRightsPerTab covers those.
        CDlgCfgUser::s_pfnRunUserDialog = [](CDlgAddUser& d) -> INT_PTR {
            if (!s_edit)
                return IDCANCEL;
            s_edit(d.m_record);
            return IDOK;
        };
    }
    void TearDown() override {
        // The page was created on the owner window, which the base class destroys, so it goes
        // first. A test that opened no page, or closed it itself, has no handle here.
        if (page.m_hWnd)
            page.DestroyWindow();
        DialogFixture::TearDown();
    }
    // Logs in before creating the page, so the page is built for that user. Type 0 is the
    // administrator, 1 an operator. A second call in one test needs page.DestroyWindow() first.
    void Open(LONG userId, LONG type, const char* name) {
        CompleteLogin(userId, type, name);
        ASSERT_TRUE(page.Create(&owner));
        page.ShowWindow(SW_SHOW);
    }
    void SelectRows(std::initializer_list<int> rows) {
        // Setting one row's state leaves the others alone, so old selections are cleared before
        // the wanted rows are set.
        for (int i = 0; i < page.m_list.GetItemCount(); ++i)
            page.m_list.SetItemState(i, 0, LVIS_SELECTED);
        for (int r : rows)
            page.m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
    // Reads the database afresh, so a result here proves the change was saved and not just held by
    // the manager or shown in the list.
    std::vector<NvrUserRecord> Stored() {
        std::vector<NvrUserRecord> users;
        g_NvrDatabase.GetNVRUserInfo(users);
        return users;
    }
    // The queued operation logs' sub-types, taken out.
    std::vector<LONG> Logs() {
        std::vector<LONG> subs;
        SysLogRecord r;
        while (theApp.m_sys.m_SysLogQueue.Pop(r))
            subs.push_back(r.SubLogType);
        return subs;
    }

    // Plays the person at the dialog: it edits the record and OK follows. While it is null the
    // dialog answers Cancel.
    static std::function<void(NvrUserRecord&)> s_edit;
    CDlgCfgUser page;
};
std::function<void(NvrUserRecord&)> UsersPageTest::s_edit;

TEST_F(UsersPageTest, AdministratorAddsIntoTheLowestFreeSlotModifiesAndDeletes) {
    Open(0, 0, "admin");
    ASSERT_EQ(page.m_list.GetItemCount(), 3);
    EXPECT_EQ(page.m_list.GetItemText(1, 2), SystemText(1230));
    EXPECT_EQ(page.m_list.GetItemText(0, 4), SystemText(1233));

    // Deleting user 1 frees its slot; the next user added takes it although user 2 exists.
    SelectRows({1});
    app->answer = IDYES;
    page.OnDelete();
    s_edit = [](NvrUserRecord& r) {
        std::strcpy(r.cUserName, "day");
        std::strcpy(r.cPassword, "pw3");
        r.UserType = 0; // never taken over: new users are operators
        r.macAddr[0] = 0x0A;
    };
    page.OnAdd();
    std::vector<NvrUserRecord> users = Stored();
    ASSERT_EQ(users.size(), 3u);
    // The new account is last in the stored list although it took ID 1, so position and UserID
    // must not be mixed up.
    EXPECT_STREQ(users[2].cUserName, "day");
    EXPECT_EQ(users[2].UserID, 1);
    EXPECT_EQ(users[2].UserType, 1);
    EXPECT_EQ(page.m_list.GetItemText(2, 5), "0a-00-00-00-00-00");

    // Row 1 now shows user 2, because user 1 was deleted and the new account was appended.
    SelectRows({1});
    s_edit = [](NvrUserRecord& r) { r.UserLock = 1; };
    page.OnModify();
    EXPECT_EQ(Stored()[1].UserLock, 1);
    EXPECT_EQ(page.m_list.GetItemText(1, 3), SystemText(1232));
    // One log per action in the order they were done: delete 346, add 344, modify 345.
    EXPECT_EQ(Logs(), (std::vector<LONG>{346, 344, 345}));

    // The administrator among the selection: nobody is deleted.
    SelectRows({0, 2});
    // The answer is still IDYES, so a confirmation question would not stop the deletion; the
    // administrator in the selection does.
    page.OnDelete();
    EXPECT_EQ(Stored().size(), 3u);
    EXPECT_EQ(app->boxes.back(), std::string(SystemText(1656)));
}

TEST_F(UsersPageTest, SixteenUsersAndOperatorsAreRefused) {
    std::vector<NvrUserRecord> users;
    for (WORD i = 0; i < 16; ++i)
        users.push_back(TestUser(i, i ? ("u" + std::to_string(i)).c_str() : "admin", "pw"));
    // Replaces the three accounts from SetUp with a full set of sixteen, IDs 0 to 15.
    SetUsers(users);
    Open(0, 0, "admin");
    // The limit must be checked before the dialog runs, so reaching this edit is itself a failure.
    s_edit = [](NvrUserRecord&) { ADD_FAILURE() << "the dialog opened"; };
    page.OnAdd();
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1655))}));
    page.DestroyWindow();

    Open(2, 1, "u2");
    // Row 3 is user 3, while user 2 is logged in.
    SelectRows({3});
    page.OnModify(); // another user's row
    page.OnDelete();
    page.OnAdd();
    // The boxes were not cleared after the first login, so 1655 for the full list still leads; the
    // three operator refusals follow.
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(1655)), std::string(SystemText(1654)),
                                        std::string(SystemText(1654)), std::string(SystemText(1654))}));
    EXPECT_EQ(Stored().size(), 16u);
}

TEST_F(UsersPageTest, ARefusedSaveLeavesManagerAndTablesAsTheyWere) {
    Open(0, 0, "admin");
    // Makes the database itself refuse inserts into the user table, so the save fails only after
    // the dialog has returned OK.
    Exec("create trigger refuse before insert on NVRUser begin select raise(abort, 'refused'); end");
    s_edit = [](NvrUserRecord& r) { std::strcpy(r.cUserName, "day"); };
    page.OnAdd();
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(9302))}));
    std::vector<NvrUserRecord> inManager;
    // The manager keeps its own copy of the users, so it is checked apart from the tables: both
    // must still hold the old three.
    manager.GetUserList(inManager);
    EXPECT_EQ(inManager.size(), 3u);
    EXPECT_EQ(Stored().size(), 3u);
    EXPECT_EQ(page.m_list.GetItemCount(), 3);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(UsersPageTest, DialogValidatesKeepsTheStoredPasswordAndEditsRightsPerTab) {
    CompleteLogin(0, 0, "admin");
    std::vector<NvrUserRecord> users;
    manager.GetUserList(users);
    theApp.m_Dev[0].IsUsed = 1;
    std::strcpy(theApp.m_Dev[0].Camera.CameraName, "Gate");
    theApp.m_Dev[1].IsUsed = 1;
    theApp.m_Dev[1].IsDisabled = 1; // disabled cameras are not listed
    CDlgAddUser dlg(CDlgAddUser::MODE_MODIFY, users[1], users);
    CString password;
    int playbackRows = -1;
    // SendMessage returns only after the click is handled, so a step can read the result on its
    // next line.
    auto press = [&](int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    // The first three steps end in a refused OK, which leaves the dialog open for the next step.
    // Fields keep their contents between steps, so each one corrects the last mistake and makes a
    // new one; only the fourth closes the dialog.
    const INT_PTR result =
        Run(dlg, {[&] {
                      dlg.GetDlgItemText(CDlgAddUser::IDC_PASSWORD, password);
                      dlg.SetDlgItemText(CDlgAddUser::IDC_MAC, "00-1A-2B-3C-4D-5");
                      press(IDOK);
                  },
                  [&] {
                      dlg.SetDlgItemText(CDlgAddUser::IDC_MAC, "00:1A:2B:3C:4D:5E");
                      dlg.SetDlgItemText(CDlgAddUser::IDC_PASSWORD, "new");
                      press(IDOK); // confirmation differs
                  },
                  [&] {
                      // An empty password means no change, so the missing confirmation no longer
                      // matters and pw1 is kept.
                      dlg.SetDlgItemText(CDlgAddUser::IDC_PASSWORD, "");
                      dlg.SendDlgItemMessage(CDlgAddUser::IDC_IP, IPM_SETADDRESS, 0, 0x0A000001);
                      tavo::test::BlankAddressNumber(dlg.GetDlgItem(CDlgAddUser::IDC_IP)->m_hWnd, 0);
                      press(IDOK); // bound to an incomplete address
                  },
                  [&] {
                      dlg.SendDlgItemMessage(CDlgAddUser::IDC_IP, IPM_SETADDRESS, 0, 0x0A000001);
                      // The tab number is also the index of the right: unticking row 0 on tab 3
                      // clears right 3 for channel 0. Returning to tab 0 before OK shows that the
                      // change survives a tab switch.
                      press(CDlgAddUser::IDC_TAB0 + 3);
                      playbackRows = dlg.m_list.GetItemCount();
                      dlg.m_list.SetCheck(0, FALSE);
                      press(CDlgAddUser::IDC_TAB0);
                      press(IDOK);
                  }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(password, ""); // the stored password is never shown
    EXPECT_EQ(playbackRows, 1);
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(1627)), std::string(SystemText(1626)),
                                        std::string(SystemText(9531))}));
    EXPECT_STREQ(dlg.m_record.cPassword, "pw1");
    EXPECT_EQ(dlg.m_record.IPAddr, 0x0A000001u);
    EXPECT_FALSE(CfgUserRight(dlg.m_record, 3, 0));
    EXPECT_EQ(dlg.m_record.macAddr[5], 0x5E);
    // theApp outlives the test, so the cameras are put back for the tests that follow.
    theApp.m_Dev[0].IsUsed = 0;
    theApp.m_Dev[1].IsUsed = 0;
    theApp.m_Dev[1].IsDisabled = 0;
}

// An operator's own account and the administrator's own account in the real dialog: a click on a
// rights check box ticks nothing, and OK hands back only the password (and for the administrator his
// bindings).
TEST_F(UsersPageTest, OwnAccountsRightsTakeNoTicksInTheDialog) {
    theApp.m_Dev[0].IsUsed = 1;
    std::strcpy(theApp.m_Dev[0].Camera.CameraName, "Gate");
    const struct {
        LONG id, type;
        const char* name;
    } accounts[] = {{1, 1, "guard"}, {0, 0, "admin"}};
    for (const auto& a : accounts) {
        CompleteLogin(a.id, a.type, a.name);
        std::vector<NvrUserRecord> users;
        manager.GetUserList(users);
        // The fixture stores IDs 0, 1 and 2 in that order, so the ID serves as index here.
        const NvrUserRecord before = users[size_t(a.id)];
        CDlgAddUser dlg(CDlgAddUser::MODE_MODIFY, before, users);
        auto press = [&](int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
        auto clickBoxes = [&] {
            for (int row = 0; row < dlg.m_list.GetItemCount(); ++row) {
                CRect item;
                dlg.m_list.GetItemRect(row, &item, LVIR_BOUNDS);
                // Aims 8 pixels in from the row's left edge, at the check box, and at half its
                // height. Injected mouse input goes through the list's own click handling, which
                // SetCheck would bypass.
                CPoint at(item.left + 8, item.CenterPoint().y);
                dlg.m_list.ClientToScreen(&at);
                gui::InjectMouseMove(at.x, at.y);
                gui::InjectMouseButton(gui::MouseButton::Left, true);
                gui::InjectMouseButton(gui::MouseButton::Left, false);
            }
        };
        // One step each: the clicks are queued and the dialog's loop delivers them in between.
        const INT_PTR result = Run(dlg, {clickBoxes, // the cameras
                                         [&] { press(CDlgAddUser::IDC_TAB0 + 4); },
                                         clickBoxes, // the function rights
                                         [&] {
                                             press(CDlgAddUser::IDC_TAB0);
                                             dlg.SetDlgItemText(CDlgAddUser::IDC_PASSWORD, "new");
                                             dlg.SetDlgItemText(CDlgAddUser::IDC_CONFIRM, "new");
                                             press(IDOK);
                                         }});
        ASSERT_EQ(result, IDOK) << a.name;
        EXPECT_EQ(std::memcmp(dlg.m_record.NVRRight, before.NVRRight, sizeof before.NVRRight), 0) << a.name;
        EXPECT_EQ(dlg.m_record.UserLock, before.UserLock) << a.name;
        EXPECT_STREQ(dlg.m_record.cPassword, "new") << a.name;
    }
    theApp.m_Dev[0].IsUsed = 0;
}

// What the page stores for each change: an operator changes only his own password, and the built-in
// administrator keeps his type, his rights and his access whoever edits him.
TEST_F(UsersPageTest, ThePageStoresOnlyWhatTheCurrentUserMayChange) {
    const struct {
        const char* what;
        LONG id, type;
        const char* name;
        int row;
        std::function<void(NvrUserRecord&)> edit;
        // Tells whether the edit is saved whole; if not, the stored row stays as it was and one
        // refusal box appears.
        bool stored;
    } cases[] = {
        {"operator's own rights", 1, 1, "guard", 1, [](NvrUserRecord& r) { r.NVRRight[4][0] |= 0x1001; },
         false},
        {"operator disables himself", 1, 1, "guard", 1, [](NvrUserRecord& r) { r.UserLock = 1; }, false},
        {"operator's own binding", 1, 1, "guard", 1, [](NvrUserRecord& r) { r.IPAddr = 0x0A000001; }, false},
        {"operator's own password", 1, 1, "guard", 1,
         [](NvrUserRecord& r) { std::strncpy(r.cPassword, "x1", sizeof r.cPassword); }, true},
        {"administrator drops his rights", 0, 0, "admin", 0, [](NvrUserRecord& r) { r.NVRRight[4][0] = 0; },
         false},
        {"administrator disables himself", 0, 0, "admin", 0, [](NvrUserRecord& r) { r.UserLock = 1; }, false},
        {"administrator's own password", 0, 0, "admin", 0,
         [](NvrUserRecord& r) { std::strncpy(r.cPassword, "x2", sizeof r.cPassword); }, true},
        {"administrator's operator rights", 0, 0, "admin", 2, [](NvrUserRecord& r) { r.NVRRight[4][0] |= 1; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.id, c.type, c.name);
        app->boxes.clear();
        // Read again for each case, because accepted edits such as the new passwords stay in the
        // database for later cases.
        const std::vector<NvrUserRecord> before = Stored();
        SelectRows({c.row});
        NvrUserRecord edited = before[size_t(c.row)];
        c.edit(edited);
        s_edit = [&edited](NvrUserRecord& r) { r = edited; };
        page.OnModify();
        const std::vector<NvrUserRecord> after = Stored();
        ASSERT_EQ(after.size(), before.size());
        const NvrUserRecord& expected = c.stored ? edited : before[size_t(c.row)];
        // Compares whole records byte by byte. The strncpy calls in the table fill the rest of the
        // password buffer with zeros, so no old characters remain there.
        EXPECT_EQ(std::memcmp(&after[size_t(c.row)], &expected, sizeof expected), 0);
        EXPECT_EQ(app->boxes, c.stored ? std::vector<std::string>{}
                                       : std::vector<std::string>{std::string(SystemText(1654))});
        page.DestroyWindow();
    }
}

} // namespace

namespace {
TEST_F(UsersPageTest, TheListFillsThePage) {
    Open(0, 0, "admin");
    page.MoveWindow(0, 0, 900, 600);
    CRect list;
    page.m_list.GetWindowRect(&list);
    page.ScreenToClient(&list);
    // Allows a right margin as wide as the left one plus 20 pixels: with the list at 10, its right
    // edge must reach 870.
    EXPECT_GE(list.right, 900 - list.left - 20); // the vertical bar may stand beside it
    EXPECT_GE(list.bottom, 500);
}
} // namespace
