#include "config/system/cfg_center.h"
#include "config/system/cfg_rules.h"
#include "dialog_fixture.h"
#include "config/system/dialog_kit.h"
#include "tests/support/mfc_pump.h"
#include "ui/skinscroll.h"

#include "platform/win32/drives.h"

#include <cstring>

namespace {

TEST(CfgRules, ListsMapStoredValuesToEntriesAndBack) {
    struct Case {
        const CfgValueList& list;
        int stored;
        int entry;
        int saved;
    } cases[] = {
        {kLogSaveDaysList, 14, 1, 14}, {kLogSaveDaysList, 0, 0, 7},    {kLogSaveDaysList, 15, 0, 7},
        {kChannelChangeList, 5, 1, 5}, {kChannelChangeList, 7, 0, 3},  {kChannelChangeList, 60, 5, 60},
        {kLockScreenList, 10, 3, 10},  {kUrgentRecTimeList, 0, 0, 15}, {kUrgentRecTimeList, 45, 2, 45},
    };
    for (const Case& c : cases) {
        const int entry = CfgIndexOfValue(c.list, c.stored);
        EXPECT_EQ(entry, c.entry) << c.stored;
        EXPECT_EQ(CfgValueAtIndex(c.list, entry, -1), c.saved) << c.stored;
    }
    EXPECT_EQ(CfgValueAtIndex(kLockScreenList, CB_ERR, 0), 0);
    EXPECT_EQ(CfgValueAtIndex(kChannelChangeList, 6, 3), 3);
}

TEST(CfgRules, SnapshotFolderRefusals) {
    struct Case {
        std::string folder;
        UINT drive;
        UINT refusal;
    } cases[] = {
        {"D:\\Pictures", DRIVE_CDROM, 1653},
        {"A:\\", DRIVE_REMOVABLE, 1653},
        {"B:\\", DRIVE_FIXED, 1653},
        {"A:\\Pictures", DRIVE_FIXED, 0},
        {"C:\\" + std::string(118, 'x'), DRIVE_FIXED, 1601},
        {"C:\\" + std::string(117, 'x'), DRIVE_FIXED, 0},
        {"C:\\a#b", DRIVE_FIXED, 1771},
        {"C:\\50%", DRIVE_FIXED, 1771},
        {"C:\\it's", DRIVE_FIXED, 1771},
        {"C:\\a;b", DRIVE_FIXED, 1771},
        {"C:\\a\xA3\xBB"
         "b",
         DRIVE_FIXED, 1771},                            // full-width semicolon
        {"C:\\\xA1\xB0pic\xA1\xB1", DRIVE_FIXED, 1771}, // curly quotes
        {"C:\\\xD7\xA5\xCD\xBC", DRIVE_FIXED, 0},       // two Chinese characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(CfgCheckSnapshotFolder(c.folder, c.drive), c.refusal) << c.folder;
}

TEST(CfgRules, TextsFitTheirFieldOnACharacterBoundary) {
    EXPECT_EQ(CfgFitText(std::string(40, 'u'), 32), std::string(31, 'u'));
    EXPECT_EQ(CfgFitText("user", 32), "user");
    // 30 ASCII bytes then a two-byte character: the character does not fit in 31 bytes.
    const std::string name = std::string(30, 'a') + "\xD7\xA5";
    EXPECT_EQ(CfgFitText(name, 32), std::string(30, 'a'));
    EXPECT_EQ(CfgFitText(std::string(29, 'a') + "\xD7\xA5", 32), std::string(29, 'a') + "\xD7\xA5");
}

int g_lockMinutes = -1;
std::string g_pickedFolder;

class ConfigCentreTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        CompleteLogin(0, 0, "admin");
        found = theApp.m_SysParam;
        SystemParamRecord s;
        s.LogSaveDays = 14;
        s.ChannelChange = 7;
        s.urgentRecTime = 45;
        s.Enable = 1;
        std::strcpy(s.OSuser, "station");
        std::strcpy(s.OSpassword, "secret");
        s.RebootDay = 3;
        ASSERT_EQ(g_NvrDatabase.SetNVRSystem(s), 1);
        theApp.m_SysParam = s;
        g_lockMinutes = -1;
        CDlgCfgLocal::s_pfnSetLockTime = [](int minutes) { g_lockMinutes = minutes; };
        CDlgCfgLocal::s_pfnPickFolder = [](CWnd*) { return g_pickedFolder; };
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64)); // a ring without its writer thread
        SavedLogs();
        ASSERT_TRUE(centre.Create(&owner));
        centre.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        centre.DestroyWindow();
        CDlgCfgLocal::s_pfnSetLockTime = nullptr;
        CDlgCfgLocal::s_pfnPickFolder = nullptr;
        theApp.m_SysParam = found; // the next case's pages compare with it
        DialogFixture::TearDown();
    }
    // The page's drop lists, read and set through their messages.
    struct ComboRef {
        CWnd* page;
        int id;
        int GetCurSel() const { return static_cast<int>(page->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0)); }
        void SetCurSel(int i) const { page->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(i), 0); }
    };
    ComboRef Combo(int id) { return {&page(), id}; }
    CDlgCfgLocal& page() { return centre.m_dlgLocal; }
    void Press(int pageIndex) {
        centre.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgConfig::kButtonIds[pageIndex], BN_CLICKED), 0);
    }
    SystemParamRecord Stored() {
        SystemParamRecord s;
        g_NvrDatabase.GetNVRSystem(s);
        return s;
    }
    // Takes the queued log records out; the count of "modified system parameters" entries.
    int SavedLogs() {
        SysLogRecord r;
        int n = 0;
        while (theApp.m_sys.m_SysLogQueue.Pop(r))
            n += r.SubLogType == 350;
        return n;
    }

    CDlgConfig centre;
    SystemParamRecord found;
};

TEST_F(ConfigCentreTest, ShowsTheStoredRecordWithoutItsPassword) {
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_LOGDAYS).GetCurSel(), 1); // 14 days shows "15"
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_CYCLE).GetCurSel(), 0);   // 7 s is no entry
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_URGENT).GetCurSel(), 2);
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_REBOOTDAY).GetCurSel(), 3);
    CString password, user;
    page().GetDlgItemText(CDlgCfgLocal::IDC_OSPASSWORD, password);
    page().GetDlgItemText(CDlgCfgLocal::IDC_OSUSER, user);
    EXPECT_EQ(password, "");
    EXPECT_EQ(user, "station");
    EXPECT_FALSE(page().GetDlgItem(CDlgCfgLocal::IDC_OSUSER)->IsWindowEnabled()); // timed restart off
    // The stored 7 s cycle shows the first entry, so the page already differs from the record.
    EXPECT_EQ(page().IsSystemParamChanged(), 1);
    Combo(CDlgCfgLocal::IDC_CYCLE).SetCurSel(-1);
    theApp.m_SysParam.ChannelChange = 3;
    Combo(CDlgCfgLocal::IDC_CYCLE).SetCurSel(0);
    EXPECT_EQ(page().IsSystemParamChanged(), 0); // a hidden 45 s delay passes through unchanged
}

TEST_F(ConfigCentreTest, LeavingAPageAsksOnlyWithChangesAndFollowsTheAnswer) {
    theApp.m_SysParam.ChannelChange = 3; // what the page shows
    Press(CDlgConfig::PAGE_SYSTEM);      // the page already shown: nothing happens
    Press(CDlgConfig::PAGE_NETWORK);     // no change: no question
    EXPECT_TRUE(app->boxes.empty());
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_NETWORK);
    Press(CDlgConfig::PAGE_CHANNEL);
    EXPECT_EQ(centre.m_bChannelPage, 1);
    Press(CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(centre.m_bChannelPage, 0);

    // Cancel: the edits are dropped and the switch happens.
    Combo(CDlgCfgLocal::IDC_LOGDAYS).SetCurSel(4);
    app->answer = IDCANCEL;
    Press(CDlgConfig::PAGE_USER);
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(app->boxes[0], std::string(SystemText(1729)));
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_USER);
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_LOGDAYS).GetCurSel(), 1);
    EXPECT_EQ(Stored().LogSaveDays, 14u);

    // OK with input the page refuses: the page stays, nothing is stored or logged.
    Press(CDlgConfig::PAGE_SYSTEM);
    Combo(CDlgCfgLocal::IDC_REBOOT).SetCurSel(0);
    page().SetDlgItemText(CDlgCfgLocal::IDC_OSUSER, "");
    app->answer = IDOK;
    app->boxes.clear();
    Press(CDlgConfig::PAGE_NETWORK);
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(1729)), std::string(SystemText(1614))}));
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(Stored().Enable, 1);

    // OK with valid input: saved, then the switch.
    page().SetDlgItemText(CDlgCfgLocal::IDC_OSUSER, "  operator ");
    Combo(CDlgCfgLocal::IDC_LOCK).SetCurSel(3);
    Press(CDlgConfig::PAGE_NETWORK);
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_NETWORK);
    const SystemParamRecord s = Stored();
    EXPECT_EQ(s.Enable, 0);
    EXPECT_STREQ(s.OSuser, "operator");
    EXPECT_STREQ(s.OSpassword, "secret"); // an empty password edit keeps the stored one
    EXPECT_EQ(s.LockScreen, 10u);
    EXPECT_EQ(theApp.m_SysParam.LockScreen, 10u);
    EXPECT_EQ(g_lockMinutes, 10);
}

TEST_F(ConfigCentreTest, SaveButtonValidatesStoresAndLogsEveryPress) {
    auto save = [&] { page().SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgLocal::IDC_SAVE, BN_CLICKED), 0); };
    Combo(CDlgCfgLocal::IDC_REBOOT).SetCurSel(0);
    page().SetDlgItemText(CDlgCfgLocal::IDC_OSPASSWORD, "50%");
    save();
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1615))}));
    EXPECT_STREQ(Stored().OSpassword, "secret");

    page().SetDlgItemText(CDlgCfgLocal::IDC_OSUSER, "  ");
    page().SetDlgItemText(CDlgCfgLocal::IDC_OSPASSWORD, "new");
    save();
    EXPECT_EQ(Stored().Enable, 0);
    EXPECT_STREQ(Stored().OSuser, ""); // blanks pass the first check and are stored empty
    EXPECT_STREQ(Stored().OSpassword, "new");
    EXPECT_EQ(Stored().LogSaveDays, 14u);
    EXPECT_EQ(Stored().urgentRecTime, 45u);

    // Timed restart off: the restart's user, password and day stay as stored.
    Combo(CDlgCfgLocal::IDC_REBOOT).SetCurSel(1);
    Combo(CDlgCfgLocal::IDC_REBOOTDAY).SetCurSel(6);
    save();
    EXPECT_EQ(Stored().Enable, 1);
    EXPECT_EQ(Stored().RebootDay, 3u);

    // A refused database write: the operator is told, memory keeps the stored record.
    Exec("create trigger refuse before insert on System begin select raise(abort, 'refused'); end");
    app->boxes.clear();
    Combo(CDlgCfgLocal::IDC_LOCK).SetCurSel(5);
    save();
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(9302))}));
    EXPECT_EQ(theApp.m_SysParam.LockScreen, 0u);
    EXPECT_EQ(g_lockMinutes, 0); // from the two saves that were stored
    EXPECT_EQ(SavedLogs(), 4);   // the refused and the failed saves are logged too
}

TEST_F(ConfigCentreTest, RemoteChangeReloadsThePageAndRearmsTheLock) {
    Combo(CDlgCfgLocal::IDC_LOGDAYS).SetCurSel(5);
    theApp.m_SysParam.LockScreen = 10;
    EXPECT_EQ(page().SendMessage(CDlgCfgLocal::WM_SYSTEM_CHANGED, 0, 0), 1);
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_LOCK).GetCurSel(), 3);
    EXPECT_EQ(Combo(CDlgCfgLocal::IDC_LOGDAYS).GetCurSel(), 1);
    EXPECT_EQ(g_lockMinutes, 10);
}

TEST_F(ConfigCentreTest, BrowseRefusesOpticalFloppyLongAndIllegalFolders) {
    auto browse = [&](const std::string& folder) {
        g_pickedFolder = folder;
        page().SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgLocal::IDC_BROWSE, BN_CLICKED), 0);
        CString text;
        page().GetDlgItemText(CDlgCfgLocal::IDC_PICPATH, text);
        return std::string(text);
    };
    EXPECT_EQ(browse("A:\\"), "C:\\CapPic");
    EXPECT_EQ(browse("C:\\50%"), "C:\\CapPic");
    EXPECT_EQ(browse(""), "C:\\CapPic");
    EXPECT_EQ(browse("C:\\Snapshots"), "C:\\Snapshots");
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(1653)), std::string(SystemText(1771))}));
}

} // namespace

namespace {

// A wheel over a page's list scrolls it while the focus stays on the page button that opened it.
TEST_F(ConfigCentreTest, TheWheelScrollsThePageListUnderThePointer) {
    constexpr int kGroupPage = 3;
    owner.MoveWindow(0, 0, 800, 600);
    centre.MoveWindow(0, 0, 760, 520);
    Press(kGroupPage);
    CListCtrl& list = centre.m_dlgOther.m_list;
    for (int row = 0; row < 40; ++row)
        list.InsertItem(row, "");
    ASSERT_GT(list.GetItemCount(), list.GetCountPerPage());
    centre.GetDlgItem(CDlgConfig::kButtonIds[kGroupPage])->SetFocus();
    CRect r;
    list.GetWindowRect(&r);
    for (const auto& [delta, scrolled] : {std::pair{-WHEEL_DELTA, true}, {WHEEL_DELTA, false}}) {
        gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
        gui::InjectMouseWheel(delta);
        tavo::test::mfc::Pump();
        EXPECT_EQ(list.GetTopIndex() > 0, scrolled) << delta;
    }
}

// The group page's list fills the page above its buttons at every size the page takes, its skinned
// frame and all: nothing the frame covers is left to the page shown before.
TEST_F(ConfigCentreTest, TheGroupListFillsThePageAboveItsButtonsAtEverySize) {
    constexpr int kGroupPage = 3, kGap = 10;
    Press(kGroupPage);
    CDlgCfgOther& page = centre.m_dlgOther;
    CSkinScrollWnd* frame = SkinScrollFrameOf(page.m_list.m_hWnd);
    ASSERT_NE(frame, nullptr);
    auto inPage = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        page.ScreenToClient(&r);
        return r;
    };
    const int left = inPage(*frame).left;
    for (const auto [cx, cy] : {std::pair{1100, 800}, {600, 420}, {900, 700}}) {
        page.MoveWindow(0, 0, cx, cy);
        tavo::test::mfc::Pump(); // the frame lays its bars out after it took its size
        const CRect placed = inPage(*frame), add = inPage(*page.GetDlgItem(CDlgCfgOther::IDC_ADD));
        EXPECT_EQ(placed.right, cx - left) << cx;
        EXPECT_EQ(placed.bottom, add.top - kGap) << cx;
        // The list covers what its frame shows of it.
        CRect list, limit, covered;
        page.m_list.GetWindowRect(&list);
        frame->m_wndLimit.GetWindowRect(&limit);
        covered.IntersectRect(&list, &limit);
        EXPECT_EQ(covered, limit) << cx;
    }
}

TEST_F(ConfigCentreTest, WithoutTheConfigureRightOnlyTheUsersPageStaysOpen) {
    centre.EnablePages(FALSE);
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_USER);
    Press(CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_USER);
    centre.EnablePages(TRUE);
    Press(CDlgConfig::PAGE_SYSTEM);
    EXPECT_EQ(centre.VisiblePage(), CDlgConfig::PAGE_SYSTEM);
}

} // namespace
