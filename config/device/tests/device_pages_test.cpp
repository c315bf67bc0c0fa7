/*
 * Drives the device configuration pages and dialogs as real windows and checks where a change ends
 * up: in the slots of theApp, in the test database, in the system log and in the message boxes.
 * Adding, deleting, rebooting, reading a device and running a nested dialog go through static
 * function pointers, which the tests replace with fakes that record the call or play the user. The
 * fixture resets slots, records and boxes before a test and opens the camera page under an owner
 * window. Dialogs under test are mostly created modeless, so a test can set controls, send
 * commands and inspect members between steps.
 */
#include "config/device/add_camera.h"
#include "config/device/cam_info.h"
#include "config/device/cam_ptz.h"
#include "config/device/copy_to.h"
#include "config/device/rec_sched.h"
#include "config/device/rec_template.h"
#include "config/device/stream_dlg.h"
#include "config/device/cfg_camera.h"
#include "liveview/editors/area_editor.h"
#include "liveview/ptz/inputname.h"
#include "config/system/dialog_kit.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "tests/support/db_fixture.h"
#include "tests/support/temp_db.h"
#include "tests/support/box_app.h"
#include "tests/support/mfc_pump.h"
#include "tests/support/scroll_frame.h"
#include "tests/support/address_field.h"
#include "tests/support/sim_login.h"
#include "tests/support/text_room.h"

#include "platform/gui/resource.h"
#include "platform/gui/user.h"
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;
// Created by the first SetUp and kept for the rest of the run. It collects the text of each
// message box in boxes and supplies the button that the tests want pressed.
CBoxApp* g_app = nullptr;

// The engine's add step of the tests: the slots fill from 0; item `g_refuseAt` finds the table full.
int g_refuseAt = -1;
// One "user/password" entry per accepted item. Its size doubles as the next free slot number in
// FakeAdd, so clearing it in SetUp also restarts the slots at 0.
std::vector<std::string> g_addedWith;
// Mirrors the three results of an add: -2 for a full table with nothing written, 0 for an online
// channel, and -1 for an offline one, which still takes its slot.
int FakeAdd(const AddDeviceItem& item, const char* user, const char* password, LONG* slot) {
    const int index = static_cast<int>(g_addedWith.size());
    if (index == g_refuseAt)
        return -2;
    g_addedWith.push_back(std::string(user) + "/" + password);
    NvrDevSlot& s = theApp.m_Dev[index];
    s.IsUsed = 1;
    std::memcpy(s.DevIP, item.DevIP, sizeof s.DevIP);
    s.ServPort = item.ServPort;
    // The handle encodes the slot: item 0 gets login 100, item 1 gets 101. The reboot test relies
    // on this to see which channel's login was used.
    s.LoginHandle = item.IsOnline ? 100 + index : -1;
    std::memcpy(s.Camera.CameraName, item.CameraName, sizeof s.Camera.CameraName);
    s.Camera.CameraIndex = item.CameraIndex;
    *slot = index;
    return item.IsOnline ? 0 : -1;
}
// Keeps the slots in the order the page deleted them, so a test can check the order as well as the
// set.
std::vector<LONG> g_deleted;
// Frees the slot as the page expects of a successful delete, which the returned 1 stands for.
int FakeDel(LONG slot) {
    g_deleted.push_back(slot);
    theApp.m_Dev[slot].IsUsed = 0;
    return 1;
}
// The login handles passed to the reboot hook, one entry per call.
std::vector<LONG> g_reboots;
BOOL g_mayReboot = TRUE;

// Empties the log queue while reading it, so a call reports only what was logged since the
// previous one. The tests use this to separate the entries of two steps, and SetUp to drop
// leftovers.
std::vector<LONG> LoggedSubTypes() {
    std::vector<LONG> types;
    SysLogRecord r;
    while (theApp.m_sys.m_SysLogQueue.Pop(r))
        types.push_back(r.SubLogType);
    return types;
}

// Builds the add entries of one device on port 8000. The predicate answers false for each channel,
// so none is left out as already configured and `count` entries come back.
std::vector<AddDeviceItem> Items(int count, const char* address, bool online) {
    DeviceAnswer answer;
    answer.online = online;
    answer.serial = "SIM";
    answer.channelCount = count;
    return DeviceChannelEntries(address, 8000, answer, "ch", [](LONG) { return false; });
}

// Gives each test an empty slot table, empty records and an open camera page. The windows and
// hooks are set up in SetUp rather than in a constructor because they need the database fixture
// and fatal assertions.
class DevicePagesTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // The application object is made once and reused, so its recorded boxes and its default
        // answer have to be reset for each test below.
        if (!g_app)
            g_app = new CBoxApp;
        g_app->boxes.clear();
        g_app->answer = IDYES;
        AfxWinInit();
        // The dialog templates and strings come from this table, so it is registered before the
        // first window is created.
        gui::RegisterResources(nullptr, TavoAppResources());
        // theApp is global and outlives the test; without this the slots filled by one test would
        // show up as configured cameras in the next.
        for (auto& s : theApp.m_Dev)
            s.Record() = NvrDevRecord();
        // The static makes the queue's allocation happen once per process, while the assertion
        // after it still runs for each test.
        static const BOOL ring = theApp.m_sys.m_SysLogQueue.Alloc(64);
        ASSERT_TRUE(ring);
        // The result is thrown away on purpose: the call only drains entries left in the queue.
        LoggedSubTypes();
        g_refuseAt = -1;
        g_addedWith.clear();
        g_deleted.clear();
        g_reboots.clear();
        g_mayReboot = TRUE;
        CDlgCfgCamera::s_pfnAddChannel = FakeAdd;
        CDlgCfgCamera::s_pfnDelChannel = FakeDel;
        // The comma expression records the login and then yields 1, the success value, because
        // push_back itself returns nothing.
        CDlgCfgCamera::s_pfnReboot = [](LONG login) { return g_reboots.push_back(login), 1; };
        CDlgCfgCamera::s_pfnMayReboot = [] { return g_mayReboot; };
        // The owner must exist before the page that is created as its child. ASSERT_TRUE ends
        // SetUp here if the window cannot be made.
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
        ASSERT_TRUE(page.Create(&owner));
        page.MoveWindow(0, 0, 760, 520);
        page.ShowWindow(SW_SHOW);
    }
    // Takes things down in reverse: the page before its owner, and both windows before the
    // resources they were built from are unregistered.
    void TearDown() override {
        page.DestroyWindow();
        owner.DestroyWindow();
        gui::UnregisterResources(nullptr);
        for (auto& s : theApp.m_Dev)
            s.Record() = NvrDevRecord();
        DbFixture::TearDown();
    }
    // Adding and deleting go on after the Start call has returned, so the message loop is pumped
    // until the page reports the end. The extra pump afterwards handles messages still queued by
    // the last step.
    void Finish() {
        ASSERT_TRUE(tavo::test::PumpUntil([&] { return !page.IsRunning(); }));
        tavo::test::mfc::Pump();
    }
    // Leaves exactly the given rows selected: the first loop clears the selection left by an
    // earlier step, the second sets the new one.
    void Select(std::initializer_list<int> rows) {
        for (int row = 0; row < page.m_listChannel.GetItemCount(); ++row)
            page.m_listChannel.SetItemState(row, 0, LVIS_SELECTED);
        for (int row : rows)
            page.m_listChannel.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    // Declared before the page so that the page's member is destroyed first.
    CWnd owner;
    CDlgCfgCamera page;
};

// Item 6 finds the table full, so items 0 to 5 stay and the remaining ones are not added. The run
// shows one message and writes one log entry, not one per channel.
TEST_F(DevicePagesTest, AnAddRunStoppedByCapacityKeepsItsRowsAndLogsWhatItAdded) {
    g_refuseAt = 6;
    page.StartAdd(Items(10, "10.0.0.2", true), "admin", "pa ss'%");
    Finish();
    EXPECT_EQ(page.m_listChannel.GetItemCount(), 6);
    // The row's item data is the slot number, which the delete test also depends on.
    EXPECT_EQ(page.m_listChannel.GetItemData(5), 5u);
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(1619))});
    EXPECT_EQ(LoggedSubTypes(), std::vector<LONG>{kLogChannelAdded});
    // The password reaches the engine as typed.
    EXPECT_EQ(g_addedWith[0], "admin/pa ss'%");
    // Shows that the list, whatever its state during the run, can be used again after a run that
    // ended early.
    EXPECT_TRUE(page.m_listChannel.IsWindowEnabled());
}

// Selects rows 0, 2 and 3 of four. The slots must go as 3, 2, 0, because removing from the end
// keeps the positions of the rows still to be deleted.
TEST_F(DevicePagesTest, DeleteTakesTheSelectedNetworkRowsLastFirstAndLogsOnce) {
    page.StartAdd(Items(4, "10.0.0.2", true), "admin", "");
    Finish();
    ASSERT_EQ(page.m_listChannel.GetItemCount(), 4);
    // This check also empties the queue, so the later one can demand the delete entry alone.
    EXPECT_EQ(LoggedSubTypes(), std::vector<LONG>{kLogChannelAdded});
    Select({0, 2, 3});
    page.StartDelete();
    Finish();
    EXPECT_EQ(g_deleted, (std::vector<LONG>{3, 2, 0}));
    ASSERT_EQ(page.m_listChannel.GetItemCount(), 1);
    // The surviving row still carries slot 1: deleting its neighbours moves the row but does not
    // renumber the slot.
    EXPECT_EQ(page.m_listChannel.GetItemData(0), 1u);
    EXPECT_EQ(LoggedSubTypes(), std::vector<LONG>{kLogChannelDeleted});
    // StartDelete itself asks nothing; the question belongs to the button's handler, tested next.
    EXPECT_TRUE(g_app->boxes.empty());
}

// The delete button's question names the selected channels below its line (eight at most, then
// "..."); No deletes nothing.
TEST_F(DevicePagesTest, TheDeleteQuestionNamesTheSelectedChannels) {
    page.StartAdd(Items(10, "10.0.0.2", true), "admin", "");
    Finish();
    ASSERT_EQ(page.m_listChannel.GetItemCount(), 10);
    // Column 2 of the channel list holds the camera name that the question repeats.
    auto name = [&](int row) { return std::string(page.m_listChannel.GetItemText(row, 2)); };
    // Sends the command as a click would, so the handler with its question runs and not just
    // StartDelete.
    auto clickDelete = [&] {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamera::IDC_DELETE, BN_CLICKED),
                         reinterpret_cast<LPARAM>(page.GetDlgItem(CDlgCfgCamera::IDC_DELETE)->m_hWnd));
    };
    // The text ends with one line break and each name brings another in front, which leaves an
    // empty line between the question and the first name.
    const std::string question = std::string(SystemText(1722)) + "\n";
    Select({1, 3});
    g_app->answers = {IDNO};
    clickDelete();
    ASSERT_EQ(g_app->boxes.size(), 1u);
    EXPECT_EQ(g_app->boxes.back(), question + "\n" + name(1) + "\n" + name(3));
    // Ten selected rows exceed the limit: the expected text has the names of rows 0 to 7 and then
    // the dots for the other two.
    Select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    g_app->answers = {IDNO};
    clickDelete();
    std::string many = question;
    for (int row = 0; row < 8; ++row)
        many += "\n" + name(row);
    EXPECT_EQ(g_app->boxes.back(), many + "\n...");
    // Both questions were answered with No, so neither the fake delete nor the list may have
    // changed.
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_EQ(page.m_listChannel.GetItemCount(), 10);
}

// The three channels belong to one device. Without the right, the click shows a message and
// reaches no device; with it, the device is rebooted once, through the login of its first selected
// channel.
TEST_F(DevicePagesTest, RebootNeedsTheRightAndGoesOncePerDevice) {
    page.StartAdd(Items(3, "10.0.0.2", true), "admin", "");
    Finish();
    Select({0, 1, 2});
    g_mayReboot = FALSE;
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamera::IDC_REBOOT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(page.GetDlgItem(CDlgCfgCamera::IDC_REBOOT)->m_hWnd));
    EXPECT_TRUE(g_reboots.empty());
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(1630))});
    g_mayReboot = TRUE;
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamera::IDC_REBOOT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(page.GetDlgItem(CDlgCfgCamera::IDC_REBOOT)->m_hWnd));
    // Slot 0 was added with login 100; logins 101 and 102 belong to the same address and port and
    // must not appear.
    EXPECT_EQ(g_reboots, std::vector<LONG>{100});
}

// The single-address page over a device that answers as the table says.
int g_askResult = 0;
DeviceAnswer g_answer;
// Ignores the address and login it is given and hands out g_answer, so a test changes the device
// by assigning the two globals before a fetch.
int FakeAsk(const char*, LONG, const char*, const char*, DeviceAnswer* answer) {
    *answer = g_answer;
    return g_askResult;
}

// Fetches from one address under changing answers. The state carries on from step to step: slot 5,
// set up first, hides channel 1 of the device from each later list at that address.
TEST_F(DevicePagesTest, TheSingleAddressPageListsWhatTheDeviceOffers) {
    CDlgAddCam_SigleSel::s_pfnAskDevice = FakeAsk;
    // One channel of the device is configured already.
    theApp.m_Dev[5].IsUsed = 1;
    std::strcpy(theApp.m_Dev[5].DevIP, "10.0.0.9");
    theApp.m_Dev[5].ServPort = 8000;
    theApp.m_Dev[5].Camera.CameraIndex = 1;
    CDlgAddCam_SigleSel single;
    ASSERT_TRUE(single.Create(CDlgAddCam_SigleSel::IDD, &owner));
    auto fetch = [&](const char* address) {
        single.SendDlgItemMessage(CDlgAddCam_SigleSel::IDC_ADDRESS, IPM_SETADDRESS, 0,
                                  address ? 0x0A000009 : 0);
        if (!address)
            single.SendDlgItemMessage(CDlgAddCam_SigleSel::IDC_ADDRESS, IPM_CLEARADDRESS, 0, 0);
        single.OnBtnGetChannel();
        return single.m_listChannel.GetItemCount();
    };
    // The last number is the channel count. Of four channels number 1 is taken by slot 5, so three
    // rows remain.
    g_answer = DeviceAnswer{true, "SIM1", 5, 4};
    EXPECT_EQ(fetch("10.0.0.9"), 3);
    single.CheckAllRows();
    std::vector<AddDeviceItem> items;
    ASSERT_TRUE(single.GetCheckedDevices(items));
    ASSERT_EQ(items.size(), 3u);
    // The offered channels are 0, 2 and 3, which puts channel 2 at index 1 and proves that the
    // configured one was skipped, not the last.
    EXPECT_EQ(items[1].CameraIndex, 2);
    EXPECT_STREQ(items[1].Serial, "SIM1");

    g_askResult = -1; // wrong credentials: nothing listed, the reason shown
    EXPECT_EQ(fetch("10.0.0.9"), 0);
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1777)));
    g_askResult = -2; // unreachable: one offline entry
    g_answer = DeviceAnswer{};
    EXPECT_EQ(fetch("10.0.0.9"), 1);
    // The unreachable device still gets an entry, marked offline, so that it can be added before
    // it answers.
    EXPECT_EQ(single.m_arrDevice[0].IsOnline, 0);
    g_app->boxes.clear();
    EXPECT_EQ(fetch(nullptr), 1); // no address: refused before anything changes
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(1610))});
    // Every channel of a two-channel device configured: an empty list, and the reason shown.
    theApp.m_Dev[6].IsUsed = 1;
    std::strcpy(theApp.m_Dev[6].DevIP, "10.0.0.9");
    theApp.m_Dev[6].ServPort = 8000;
    theApp.m_Dev[6].Camera.CameraIndex = 0;
    g_askResult = 0;
    // Slots 5 and 6 now cover channels 1 and 0, so a two-channel device has nothing left to offer.
    g_answer = DeviceAnswer{true, "SIM1", 5, 2};
    g_app->boxes.clear();
    EXPECT_EQ(fetch("10.0.0.9"), 0);
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(46197))});
    // Without a user name the page must refuse to hand over its devices.
    single.SetDlgItemText(CDlgAddCam_SigleSel::IDC_USER, "");
    items.clear();
    EXPECT_FALSE(single.GetCheckedDevices(items));
    single.DestroyWindow();
}

} // namespace

namespace {

// What the list's context menu offered: per command, enabled and checked.
struct MenuSeen {
    bool shown = false, deleteEnabled = false, selectAllChecked = false;
};
// Written by FakeMenu and reset before each right click, so a menu that did not open leaves shown
// at false.
MenuSeen g_menuSeen;
// The command FakeMenu returns, as if the user had picked it from the menu.
UINT g_menuChoice = 0;

// Looks at the menu in the state it would have on screen, before any choice takes effect, and then
// picks g_menuChoice without opening a window.
UINT FakeMenu(CMenu& menu, CPoint, CWnd*) {
    g_menuSeen.shown = true;
    g_menuSeen.deleteEnabled = !(menu.GetMenuState(CAddCamPage::ID_MENU_DELETE, MF_BYCOMMAND) & MF_GRAYED);
    g_menuSeen.selectAllChecked =
        (menu.GetMenuState(CAddCamPage::ID_MENU_SELECT_ALL, MF_BYCOMMAND) & MF_CHECKED) != 0;
    return g_menuChoice;
}

// Both address pages: the list's context menu deletes the selected rows' entries after the question
// (greyed without a selection) and selects all or none, checked while all are selected; nothing opens
// on an empty list. The range page's filter of offline rows holds after a deletion.
TEST_F(DevicePagesTest, TheAddressListsContextMenuDeletesAndSelectsAll) {
    // The real menu runner is kept here and put back at the end, because the pointer is static and
    // shared by both pages.
    const auto run = CAddCamPage::s_pfnRunMenu;
    CAddCamPage::s_pfnRunMenu = FakeMenu;
    CDlgAddCam_SigleSel single;
    ASSERT_TRUE(single.Create(CDlgAddCam_SigleSel::IDD, &owner));
    CDlgAddCam_MultiSel range;
    ASSERT_TRUE(range.Create(CDlgAddCam_MultiSel::IDD, &owner));
    // The filter is set on the range page alone, so the same steps run once on a list that shows
    // each entry and once on one that hides the offline one.
    range.CheckDlgButton(CDlgAddCam_MultiSel::IDC_ONLINE_ONLY, BST_CHECKED);
    struct Page {
        const char* name;
        CAddCamPage& page;
        int listId;
        // Rows 0 and 2 are A and C. The single page is left with B and D; the range page shows
        // only B, since D is offline and filtered out.
        std::vector<std::string> left; // the rows after deleting the first and third entries
    } pages[] = {{"single", single, CDlgAddCam_SigleSel::IDC_LIST, {"B", "D"}},
                 {"range", range, CDlgAddCam_MultiSel::IDC_LIST, {"B"}}};
    for (Page& p : pages) {
        // Builds the notification a list control sends on a right click and gives it to the page
        // directly, so the test needs no mouse position.
        const auto rightClick = [&] {
            g_menuSeen = MenuSeen();
            NMHDR header{p.page.m_listChannel.m_hWnd, UINT_PTR(p.listId), NM_RCLICK};
            p.page.SendMessage(WM_NOTIFY, p.listId, reinterpret_cast<LPARAM>(&header));
        };
        const auto rows = [&] {
            std::vector<std::string> names;
            for (int row = 0; row < p.page.m_listChannel.GetItemCount(); ++row)
                names.push_back(std::string(p.page.m_listChannel.GetItemText(row, 0)));
            return names;
        };
        // Starts from an empty list with a choice already waiting; the menu must still not open.
        p.page.m_arrDevice.clear();
        p.page.RebuildRows();
        g_menuChoice = CAddCamPage::ID_MENU_SELECT_ALL;
        rightClick();
        EXPECT_FALSE(g_menuSeen.shown) << p.name;
        for (const char* name : {"A", "B", "C", "D"}) {
            AddDeviceItem item;
            std::strcpy(item.CameraName, name);
            // D is the only offline entry, which is what makes the two pages show different rows.
            item.IsOnline = name[0] != 'D';
            p.page.m_arrDevice.push_back(item);
        }
        p.page.RebuildRows();
        // One line per right click: what the menu offered and how the rows are checked afterwards.
        struct Step {
            UINT choice;
            bool deleteEnabled, checkedBefore, checkedAfter;
        } steps[] = {{CAddCamPage::ID_MENU_SELECT_ALL, false, false, true},
                     {CAddCamPage::ID_MENU_SELECT_ALL, false, true, false}};
        // The first pick checks the rows, the second finds the entry ticked and unchecks them.
        // Delete stays grey through both, because it depends on selected rows and not on check
        // marks.
        for (const Step& step : steps) {
            g_menuChoice = step.choice;
            rightClick();
            EXPECT_TRUE(g_menuSeen.shown) << p.name;
            EXPECT_EQ(g_menuSeen.deleteEnabled, step.deleteEnabled) << p.name;
            EXPECT_EQ(g_menuSeen.selectAllChecked, step.checkedBefore) << p.name;
            for (int row = 0; row < p.page.m_listChannel.GetItemCount(); ++row)
                EXPECT_EQ(p.page.m_listChannel.GetCheck(row) != FALSE, step.checkedAfter) << p.name << row;
        }
        const std::vector<std::string> before = rows();
        // Selects A and C, this time as list selection, which is what enables the delete entry.
        for (int row : {0, 2})
            p.page.m_listChannel.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        g_menuChoice = CAddCamPage::ID_MENU_DELETE;
        // Cancelling must show the question yet leave the rows as recorded in `before`.
        g_app->answers = {IDCANCEL};
        rightClick();
        EXPECT_TRUE(g_menuSeen.deleteEnabled) << p.name;
        EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1722))) << p.name;
        EXPECT_EQ(rows(), before) << p.name;
        g_app->answers = {IDOK};
        rightClick();
        EXPECT_EQ(rows(), p.left) << p.name;
        // Both pages keep two entries. On the range page that is one more than the visible rows,
        // so the hidden D was neither deleted nor taken for a selected row.
        EXPECT_EQ(p.page.m_arrDevice.size(), 2u) << p.name;
        EXPECT_STREQ(p.page.m_arrDevice[1].CameraName, "D") << p.name;
    }
    range.DestroyWindow();
    single.DestroyWindow();
    // Puts the real menu back for tests that follow.
    CAddCamPage::s_pfnRunMenu = run;
}

} // namespace

namespace {

// A range of three addresses: a four-channel device, one that refuses the credentials, and none.
TEST_F(DevicePagesTest, TheAddressFieldsOfBothAddPagesRefusePaste) {
    CDlgAddCam_SigleSel single;
    ASSERT_TRUE(single.Create(CDlgAddCam_SigleSel::IDD, &owner));
    CDlgAddCam_MultiSel range;
    ASSERT_TRUE(range.Create(CDlgAddCam_MultiSel::IDD, &owner));
    // The three address fields of the two pages, each with the page that has to be shown while it
    // is tried.
    const struct {
        CDialog& page;
        int id;
    } fields[] = {{single, CDlgAddCam_SigleSel::IDC_ADDRESS},
                  {range, CDlgAddCam_MultiSel::IDC_START},
                  {range, CDlgAddCam_MultiSel::IDC_END}};
    // The page is visible during the key press and hidden afterwards, so one page does not cover
    // the other. The field starts blank, and a blank field after pasting "123" means that nothing
    // was taken over.
    for (const auto& f : fields) {
        f.page.ShowWindow(SW_SHOW);
        f.page.SendDlgItemMessage(f.id, IPM_CLEARADDRESS, 0, 0);
        tavo::test::PressPasteInAddress(f.page.GetDlgItem(f.id)->m_hWnd, "123");
        tavo::test::mfc::Pump();
        EXPECT_TRUE(f.page.SendDlgItemMessage(f.id, IPM_ISBLANK, 0, 0)) << f.id;
        f.page.ShowWindow(SW_HIDE);
    }
}

int RangeAsk(const char* address, LONG, const char*, const char*, DeviceAnswer* answer) {
    const std::string a(address);
    if (a == "10.0.0.5") {
        *answer = DeviceAnswer{true, "SIM5", 41, 4};
        return 0;
    }
    return a == "10.0.0.6" ? -1 : -2;
}

TEST_F(DevicePagesTest, TheRangePageListsEveryAddressAndFiltersTheOfflineOnes) {
    CDlgAddCam_SigleSel::s_pfnAskDevice = RangeAsk;
    CDlgAddCam_MultiSel range;
    ASSERT_TRUE(range.Create(CDlgAddCam_MultiSel::IDD, &owner));
    range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_START, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 5));
    range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_END, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
    // An end typed only in part is refused, not taken as 10.0.<blank>.7.
    tavo::test::BlankAddressNumber(range.GetDlgItem(CDlgAddCam_MultiSel::IDC_END)->m_hWnd, 2);
    // With one number of the end address blank, no run may start, so the page is not busy right
    // after the click.
    range.OnBtnGetChannel();
    EXPECT_FALSE(range.IsBusy());
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(9531))});
    range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_END, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
    range.OnBtnGetChannel();
    // The fetch returns while the run is still going on, so the test has to pump messages until
    // the page reports the end before it looks at the rows.
    EXPECT_TRUE(range.IsBusy());
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return !range.IsBusy(); }));
    // Four channels from the first address and one entry each for the refusing and the silent one.
    ASSERT_EQ(range.m_listChannel.GetItemCount(), 6);
    // Channel numbers in names count from 1 and have two digits: row 3 is the fourth channel and
    // ends in "04".
    EXPECT_EQ(std::string(range.m_listChannel.GetItemText(3, 0)),
              "[10.0.0.5]" + std::string(SystemText(2701)) + "04");
    // Column 3 carries the state, and the two failures are told apart there: row 4 refused the
    // credentials, row 5 did not answer.
    EXPECT_EQ(std::string(range.m_listChannel.GetItemText(4, 3)), std::string(SystemText(1394)));
    EXPECT_EQ(std::string(range.m_listChannel.GetItemText(5, 3)), std::string(SystemText(1364)));
    EXPECT_EQ(range.m_arrDevice[0].IsMegapixel, 1);

    // Online channels only: the two offline entries keep their entries but lose their rows.
    range.CheckDlgButton(CDlgAddCam_MultiSel::IDC_ONLINE_ONLY, BST_CHECKED);
    // CheckDlgButton changes the box without sending a click, so the handler is called by hand.
    range.OnCheckOnlineOnly();
    EXPECT_EQ(range.m_listChannel.GetItemCount(), 4);
    range.CheckAllRows();
    std::vector<AddDeviceItem> items;
    ASSERT_TRUE(range.GetCheckedDevices(items));
    // Checking the rows covers only the visible ones; the hidden offline entries are not handed
    // over.
    EXPECT_EQ(items.size(), 4u);
    range.CheckDlgButton(CDlgAddCam_MultiSel::IDC_ONLINE_ONLY, BST_UNCHECKED);
    range.OnCheckOnlineOnly();
    // The rows return without another fetch, because the filter removed rows and not entries.
    EXPECT_EQ(range.m_listChannel.GetItemCount(), 6);

    // A range that does not grow fetches nothing and says why.
    for (BYTE end : {5, 4}) {
        // The start is still 10.0.0.5. An end of 5 equals it and an end of 4 lies before it, and
        // both are refused, so a range has to contain at least two addresses.
        g_app->boxes.clear();
        range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_END, IPM_SETADDRESS, 0,
                                 MAKEIPADDRESS(10, 0, 0, end));
        range.OnBtnGetChannel();
        EXPECT_FALSE(range.IsBusy());
        // The rows of the earlier run are gone as well, so a refused range does not leave old
        // results on show.
        EXPECT_EQ(range.m_listChannel.GetItemCount(), 0);
        EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(46300))}) << int(end);
    }
    range.DestroyWindow();
}

} // namespace

namespace {

// Walks one camera dialog through name, login, PTZ and audio changes, saving after each. Memory
// and table counts are compared after a save to show that only the changed part was written.
// ReadCamera takes and checks the controls, SaveChanges then stores.
TEST_F(DevicePagesTest, CameraSettingsStoreOnlyWhatChangedAndTheDeviceIsAddressAndPort) {
    for (int i : {1, 2, 3}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::strcpy(s.DevIP, "10.0.0.2");
        // Slots 1 and 2 share address and port and so are one device; slot 3 has the same address
        // but port 8001, which makes it another one.
        s.ServPort = i == 3 ? 8001 : 8000;
        std::strcpy(s.cPassword, "old");
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
        s.Camera.CameraIndex = i;
        // Not logged in, so the saves of this test concern memory and database alone.
        s.LoginHandle = -1;
    }
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 2;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    // Slot 0 is unused, so the camera in slot 2 is the second entry of the list. Slot number and
    // list index must not be mixed up here.
    EXPECT_EQ(dialog.CurrentIndex(), 1);

    // A refused name changes nothing.
    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, "Gate|1");
    EXPECT_FALSE(dialog.ReadCamera());
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1608)));

    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, "Gate");
    // The device's login: a password without ' or %, then a port of 2000..65534.
    struct Login {
        const char* password;
        const char* port;
        UINT refusal; // 0: accepted
    };
    // Port limits are tried on both sides: 1999 and 65535 fail, 2000 and 65534 pass, and an empty
    // port fails like a wrong one. The two passwords contain the characters that are refused,
    // while the port beside them is valid.
    const Login logins[] = {
        {"n'ew", "8000", 1615}, {"new%", "8000", 1615}, {"new", "1999", 1612}, {"new", "65535", 1612},
        {"new", "", 1612},      {"new", "2000", 0},     {"new", "65534", 0},
    };
    for (const Login& l : logins) {
        // Cleared for each line so that an accepted login has to show no box and a refused one
        // exactly its own.
        g_app->boxes.clear();
        dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_PASSWORD, l.password);
        dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_PORT, l.port);
        EXPECT_EQ(dialog.ReadCamera(), l.refusal == 0) << l.password << " " << l.port;
        EXPECT_EQ(g_app->boxes, l.refusal ? std::vector<std::string>{std::string(SystemText(l.refusal))}
                                          : std::vector<std::string>{})
            << l.password << " " << l.port;
    }
    // The outer blanks are there to be removed; below, the stored password is compared without
    // them.
    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_PASSWORD, " new ");
    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_PORT, "8000");
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_STREQ(theApp.m_Dev[2].Camera.CameraName, "Gate");
    // The flags are indexed by slot. Only the renamed camera is marked, not its neighbour on the
    // same device.
    EXPECT_TRUE(dialog.m_bNameChanged[2]);
    EXPECT_FALSE(dialog.m_bNameChanged[1]);
    EXPECT_EQ(Count("NVRCameraInfo", "iDevID = 2 and CameraName = 'Gate'"), 1);
    EXPECT_EQ(Count("NVRCameraInfo"), 1); // only the renamed camera was written
    EXPECT_EQ(Count("CameraView"), 0);    // no OSD change
    // The password, without its outer blanks, reaches both channels of the device at port 8000, not
    // the one at 8001.
    EXPECT_STREQ(theApp.m_Dev[1].cPassword, "new");
    EXPECT_STREQ(theApp.m_Dev[2].cPassword, "new");
    EXPECT_STREQ(theApp.m_Dev[3].cPassword, "old");
    // One row for each of the two channels on port 8000; the third camera keeps "old".
    EXPECT_EQ(Count("DeviceInfo", "cPassword = 'new'"), 2);

    // Nothing changed since: a second save writes nothing.
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    // Still the single row from the first save. Together with the empty PTZ table this shows that
    // an unchanged camera adds no rows.
    EXPECT_EQ(Count("NVRCameraInfo"), 1);
    EXPECT_EQ(Count("ChanPTZCfg"), 0);

    // A PTZ protocol set through the PTZ dialog is stored with the camera.
    CDlgCfgCamInfo::s_pfnRunPtz = [](CDlgCfgCamPTZ& ptz) -> INT_PTR {
        // Plays the user in the PTZ dialog: it fills the record and returns IDOK, which makes the
        // caller take the values over.
        ptz.m_ptzRecord.Type = 8;
        ptz.m_ptzRecord.Address = 3;
        return IDOK;
    };
    // The PTZ dialog supplies type and address, the check box set next supplies the in-use flag;
    // the save has to bring the two together.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamInfo::IDC_PTZ_SET, BN_CLICKED), 0);
    dialog.CheckDlgButton(CDlgCfgCamInfo::IDC_PTZ_ENABLE, BST_CHECKED);
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.PTZSerial.Type, 8);
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.PTZSerial.IsUsed, 1);
    EXPECT_EQ(Count("ChanPTZCfg", "Type = 8 and Address = 3"), 1);

    // Record audio switched on two cameras: one restart notice; a save without it tells nothing.
    auto audio = [&](int item) {
        // CB_SETCURSEL does not notify the dialog, so the change message is sent as well. It makes
        // the dialog switch cameras, after which the audio list belongs to the new one.
        dialog.SendDlgItemMessage(CDlgCfgCamInfo::IDC_CAMERA, CB_SETCURSEL, item, 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamInfo::IDC_CAMERA, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(CDlgCfgCamInfo::IDC_CAMERA)->m_hWnd));
        dialog.SendDlgItemMessage(CStreamPanel::IDC_AUDIO, CB_SETCURSEL, 1, 0);
    };
    // Changes both cameras before a single save, so that the number of notices can be checked.
    audio(0);
    audio(1);
    g_app->boxes.clear();
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(1686))});
    EXPECT_EQ(theApp.m_Dev[1].Camera.Param.Compress.Main.StreamType, 1);
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.Compress.Main.StreamType, 1);
    // The audio is already on and stored. A rename alone must therefore not bring up the restart
    // notice again.
    g_app->boxes.clear();
    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, "Gate 2");
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_TRUE(g_app->boxes.empty());
    dialog.DestroyWindow();
}

} // namespace

namespace {

// The database refuses the change: the dialog says so and memory keeps what the database has.
TEST_F(DevicePagesTest, ARefusedSaveLeavesTheCameraInMemoryAsItWas) {
    NvrDevSlot& s = theApp.m_Dev[1];
    s.IsUsed = 1;
    std::strcpy(s.DevIP, "10.0.0.2");
    s.ServPort = 8000;
    std::strcpy(s.cPassword, "old");
    std::strcpy(s.Camera.CameraName, "Cam");
    s.Camera.CameraIndex = 1;
    s.LoginHandle = -1;
    {
        // Refuses writes to the named table while the object lives. The inner block ends its
        // effect before the second part refuses another table.
        tavo::test::RefusedWrites refused({"NVRCameraInfo"});
        ASSERT_TRUE(refused.Active());
        CDlgCfgCamInfo dialog;
        dialog.m_nCurDevice = 1;
        ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
        dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, "Gate");
        ASSERT_TRUE(dialog.ReadCamera());
        // ReadCamera accepted the name, so the failure comes from the database; the slot must then
        // keep "Cam", not the name that was typed.
        EXPECT_FALSE(dialog.SaveChanges());
        EXPECT_STREQ(s.Camera.CameraName, "Cam");
        dialog.DestroyWindow();
    }
    tavo::test::RefusedWrites refused({"RecSchedule"});
    ASSERT_TRUE(refused.Active());
    CDlgCfgRecSchedule editor;
    // Mode 0 adds schedules for the channels ticked in m_bAddChannel, here slot 1.
    editor.m_nEditMode = 0;
    editor.m_bAddChannel[1] = 1;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    SCHEDULE_SEGMENT grid[7][8]{};
    // Fills day 2 with recording type 1, so there is a plan whose storing can fail.
    FillWholeDay(grid, 2, 1);
    editor.m_grid.SetSchedule(&grid[0][0]);
    EXPECT_FALSE(editor.SaveSchedule());
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1633)));
    // The slot's flag stays 0: the plan must not become active in memory when its rows could not
    // be written.
    EXPECT_EQ(s.Camera.Param.RecSched.IsRecord, 0);
    editor.DestroyWindow();
}

// Adds plans for two of three channels, checks the refused and the accepted save, then deletes one
// plan through the list page. Channel 1 is left out on purpose, to show that nothing spills over
// to it.
TEST_F(DevicePagesTest, SchedulesAreStoredForTheEditedChannelsAndDeletedInMemoryAndTables) {
    for (int i : {0, 1, 2}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
        s.Camera.Param.RecSched = RecSchedInfo();
    }
    CDlgCfgRecSchedule editor;
    editor.m_nEditMode = 0;
    editor.m_bAddChannel[0] = editor.m_bAddChannel[2] = 1;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    ASSERT_EQ(editor.m_plans.size(), 2u);
    // Channel 0: Tuesday all day; channel 2 keeps its segments but gets a plan as well.
    SCHEDULE_SEGMENT grid[7][8]{};
    // Days count from Sunday as 0, so day 2 is Tuesday.
    FillWholeDay(grid, 2, 1);
    editor.m_grid.SetSchedule(&grid[0][0]);
    editor.SetDlgItemInt(CDlgCfgRecSchedule::IDC_PRE_RECORD, 31, FALSE);
    EXPECT_FALSE(editor.SaveSchedule()); // pre-record above 30: refused, nothing stored
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1652)));
    EXPECT_EQ(Count("RecSchedule"), 0);
    editor.SetDlgItemInt(CDlgCfgRecSchedule::IDC_PRE_RECORD, 10, FALSE);
    ASSERT_TRUE(editor.SaveSchedule());
    const RecSchedInfo& plan = theApp.m_Dev[0].Camera.Param.RecSched;
    EXPECT_EQ(plan.IsRecord, 1);
    EXPECT_EQ(plan.PreRecordTime, 10);
    EXPECT_EQ(plan.Sched[2][0].EndHour, 23);
    EXPECT_EQ(plan.Sched[2][0].RecType, 1);
    // The table holds one row per day and channel, also for days without recording: 7 days times 2
    // channels.
    EXPECT_EQ(Count("RecSchedule", "IsRecord = 1"), 14); // seven day rows of each channel
    EXPECT_EQ(theApp.m_Dev[1].Camera.Param.RecSched.IsRecord, 0);
    editor.DestroyWindow();
    // Channel 2 received a plan too. Its flag and its rows are both removed by hand here, so that
    // the page lists channel 0 alone and the table can be expected empty after the deletion.
    theApp.m_Dev[2].Camera.Param.RecSched.IsRecord = 0; // listed alone below
    ASSERT_EQ(g_NvrDatabase.DelNVRRecSchedule(2, 0), 1);

    // The page lists the channel; deleting its plan clears the flag in memory and the table rows.
    CDlgCfgRecord page;
    ASSERT_TRUE(page.Create(&owner));
    ASSERT_EQ(page.m_listRecord.GetItemCount(), 1);
    page.m_listRecord.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    page.DeleteSelected();
    EXPECT_EQ(theApp.m_Dev[0].Camera.Param.RecSched.IsRecord, 0);
    EXPECT_EQ(Count("RecSchedule"), 0);
    EXPECT_EQ(page.m_listRecord.GetItemCount(), 0);
    // The deletion leaves its own log entry, and no other entry was written since the start of the
    // test.
    EXPECT_EQ(LoggedSubTypes(), std::vector<LONG>{kLogSchedDeleted});
    page.DestroyWindow();
}

// Forty channels are more than either list page shows: each list scrolls with the program's skinned
// bar, whose frame stands in the list's place as the page is resized.
TEST_F(DevicePagesTest, ListPagesScrollWithSkinnedBarsThatFollowThePage) {
    // The slots are filled after SetUp has created the camera page, so that page must be told to
    // refill its list below. The schedule page is created later and reads them by itself.
    for (int i = 0; i < 40; ++i) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
        std::snprintf(s.DevIP, sizeof s.DevIP, "10.0.0.%d", i + 1);
        s.Camera.Param.RecSched.IsRecord = 1;
    }
    page.FillChannelList();
    CDlgCfgRecord records;
    ASSERT_TRUE(records.Create(&owner));
    // Pairs a page with its list and scroll frame, so both go through the same checks; the name is
    // used for the trace and the saved picture.
    const struct {
        CDialog* page;
        CListCtrlEx* list;
        CSkinScrollWnd* frame;
        const char* picture;
    } pages[] = {{&page, &page.m_listChannel, page.m_pListScroll, "device_list.png"},
                 {&records, &records.m_listRecord, records.m_pListScroll, "record_schedule.png"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.picture);
        ASSERT_NE(p.frame, nullptr);
        // Looks the frame up from the list's window and compares it with the page's own pointer,
        // to show that the list really sits in that frame.
        EXPECT_EQ(SkinScrollFrameOf(p.list->m_hWnd), p.frame);
        // Only the page under test stays visible, because the two share an owner and one could
        // cover the other's scroll bar.
        for (const auto& other : pages)
            other.page->ShowWindow(other.page == p.page ? SW_SHOW : SW_HIDE);
        // Resizes the page to 700 by 440. The frame has to follow and keep 10 pixels to the right
        // and bottom edges, hence 690 and 430.
        p.page->MoveWindow(0, 0, 700, 440);
        tavo::test::mfc::Pump();
        CRect framed;
        // The rectangle arrives in screen coordinates and is converted to the page's before it is
        // compared.
        p.frame->GetWindowRect(&framed);
        p.page->ScreenToClient(&framed);
        EXPECT_EQ(framed.right, 690);
        EXPECT_EQ(framed.bottom, 430);
        EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*p.frame));
        // Keeps a picture of the desktop in the test's temporary folder; no check depends on it.
        gui::SaveDesktopPng((::testing::TempDir() + p.picture).c_str());
    }
    records.DestroyWindow();
}

} // namespace

namespace {

// Number fields tip their ranges on the field itself.
TEST_F(DevicePagesTest, NumberFieldsTipTheirRanges) {
    // The camera dialog needs a camera to show, so slot 2 is filled; the other three dialogs open
    // without one.
    NvrDevSlot& s = theApp.m_Dev[2];
    s.IsUsed = 1;
    std::strcpy(s.DevIP, "10.0.0.2");
    s.ServPort = 8000;
    s.LoginHandle = -1;
    CDlgCfgCamStreamCustom custom;
    ASSERT_TRUE(custom.Create(CDlgCfgCamStreamCustom::IDD, &owner));
    CDlgAddCam_MultiSel range;
    ASSERT_TRUE(range.Create(CDlgAddCam_MultiSel::IDD, &owner));
    CDlgCfgCamInfo cameras;
    cameras.m_nCurDevice = 2;
    ASSERT_TRUE(cameras.Create(CDlgCfgCamInfo::IDD, &owner));
    CDlgCfgCamPTZ ptz;
    ASSERT_TRUE(ptz.Create(CDlgCfgCamPTZ::IDD, &owner));
    // One line per number field: the dialog, the edit member that should wrap the field, the
    // control and the text expected as its tip.
    const struct {
        CWnd& dialog;
        CToolTipEdit& edit;
        int field;
        UINT tip;
    } fields[] = {
        {custom, custom.m_editMaxBitrate, CDlgCfgCamStreamCustom::IDC_MAX_BITRATE, 1909},
        {range, range.m_editPort, CDlgAddCam_MultiSel::IDC_PORT, 1908},
        {cameras, cameras.m_editPort, CDlgCfgCamInfo::IDC_PORT, 1908},
        {ptz, ptz.m_editAddress, CDlgCfgCamPTZ::IDC_ADDRESS, 1906},
    };
    for (const auto& f : fields) {
        // Equal window handles prove that the member is attached to this very field; a tip set on
        // an unattached object would not appear.
        EXPECT_EQ(f.edit.m_hWnd, f.dialog.GetDlgItem(f.field)->m_hWnd) << f.field;
        // Without this check, a missing string would make the next comparison pass with two empty
        // texts.
        EXPECT_FALSE(SystemText(f.tip).IsEmpty()) << f.tip;
        EXPECT_EQ(f.edit.GetTipText(), SystemText(f.tip)) << f.field;
    }
    for (CWnd* w : {static_cast<CWnd*>(&custom), static_cast<CWnd*>(&range), static_cast<CWnd*>(&cameras),
                    static_cast<CWnd*>(&ptz)})
        w->DestroyWindow();
}

// Opens the PTZ dialog with an unknown protocol and calls OnOK three times: with no protocol, with
// an address just too high, and with valid values. The record must stay as it was until the third.
TEST_F(DevicePagesTest, ThePtzDialogNeedsAProtocolAndAnAddressInRange) {
    // Type numbers and list positions differ: type 76 is the first entry, and a type the list does
    // not have gives -1.
    EXPECT_EQ(PtzProtocolIndex(76), 0);
    EXPECT_EQ(PtzProtocolIndex(200), -1);
    CDlgCfgCamPTZ dialog;
    dialog.m_ptzRecord.Type = 200; // unknown: no protocol selected
    dialog.m_ptzRecord.IsUsed = 1;
    dialog.m_ptzRecord.Channel = 7;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamPTZ::IDD, &owner));
    EXPECT_EQ(dialog.SendDlgItemMessage(CDlgCfgCamPTZ::IDC_PROTOCOL, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(dialog.m_editAddress.GetTipText(), SystemText(1906)); // the address range
    dialog.OnOK();
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1632)));
    EXPECT_EQ(dialog.m_ptzRecord.Type, 200);

    // Looks the position of type 8 up rather than assuming it, because the list takes indices
    // while the record stores the type.
    const int pelco = PtzProtocolIndex(8);
    ASSERT_GE(pelco, 0);
    dialog.SendDlgItemMessage(CDlgCfgCamPTZ::IDC_PROTOCOL, CB_SETCURSEL, pelco, 0);
    // 256 is one above the range, and 255 below is its last valid value.
    dialog.SetDlgItemInt(CDlgCfgCamPTZ::IDC_ADDRESS, 256, FALSE);
    dialog.OnOK();
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1631)));
    EXPECT_EQ(dialog.m_ptzRecord.Type, 200);

    dialog.SetDlgItemInt(CDlgCfgCamPTZ::IDC_ADDRESS, 255, FALSE);
    // The baud list's index is stored as it is: item 9 comes back as Baudrate 9.
    dialog.SendDlgItemMessage(CDlgCfgCamPTZ::IDC_BAUD, CB_SETCURSEL, 9, 0);
    dialog.OnOK();
    EXPECT_EQ(dialog.m_ptzRecord.Type, 8);
    EXPECT_EQ(dialog.m_ptzRecord.Address, 255);
    EXPECT_EQ(dialog.m_ptzRecord.Baudrate, 9);
    EXPECT_EQ(dialog.m_ptzRecord.IsUsed, 1); // kept as the caller gave them
    EXPECT_EQ(dialog.m_ptzRecord.Channel, 7);
    dialog.DestroyWindow();
}

} // namespace

namespace {

// Selects an entry the way a user does. CB_SETCURSEL alone would change the display without
// running the dialog's handler, so the notification is sent after it.
void Choose(CWnd& dialog, int id, int item) {
    dialog.SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->GetSafeHwnd()));
}

// Gives -1 when the list has no selection, like the message it sends.
int Chosen(CWnd& dialog, int id) {
    return static_cast<int>(dialog.SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
}

std::string TextOf(CWnd& dialog, int id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return std::string(text);
}

// Tries the limits of bit rate and interval one at a time in a table, then follows one event
// stream dialog through its special rules.
TEST_F(DevicePagesTest, TheCustomStreamDialogChecksItsRanges) {
    using D = CDlgCfgCamStreamCustom;
    // 32 and 8192 with intervals 30 and 400 are accepted; 31, 8193, 401 and 0 fall just outside.
    // The interval 2 appears twice, because it is valid with single P and refused with BBP.
    struct {
        UINT bitrate;
        UINT interval;
        int frameType; // list item: 0 single P, 1 BBP
        UINT refusal;  // 0 accepted
    } cases[] = {{32, 30, 1, 0}, {8192, 400, 1, 0}, {31, 30, 1, 1723},   {8193, 30, 1, 1723},
                 {500, 2, 0, 0}, {500, 2, 1, 1784}, {500, 401, 0, 1783}, {500, 0, 0, 1783}};
    for (const auto& c : cases) {
        // A new dialog for each line. The bit rate of 100 is a marker: it is still there after a
        // refusal and replaced after an accepted OK.
        D dialog;
        dialog.m_nMaxBitrate = 100;
        ASSERT_TRUE(dialog.Create(D::IDD, &owner));
        dialog.SetDlgItemInt(D::IDC_MAX_BITRATE, c.bitrate, FALSE);
        dialog.SetDlgItemInt(D::IDC_IFRAME, c.interval, FALSE);
        dialog.SendDlgItemMessage(D::IDC_FRAME_TYPE, CB_SETCURSEL, static_cast<WPARAM>(c.frameType), 0);
        g_app->boxes.clear();
        dialog.OnOK();
        if (c.refusal) {
            ASSERT_FALSE(g_app->boxes.empty()) << c.bitrate << "/" << c.interval;
            EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(c.refusal)));
            EXPECT_EQ(dialog.m_nMaxBitrate, 100u);
        } else {
            EXPECT_TRUE(g_app->boxes.empty()) << c.bitrate << "/" << c.interval;
            EXPECT_EQ(dialog.m_nMaxBitrate, c.bitrate);
            // The list's item 1 is stored as frame type 2, so index and stored value must not be
            // compared directly.
            EXPECT_EQ(dialog.m_nFrameType, c.frameType ? 2 : 0);
        }
        dialog.DestroyWindow();
    }
    // An empty bit rate is refused; the event stream keeps the interval and frame type it was given,
    // and constant bit rate disables the quantisation level.
    D dialog;
    // Interval 2 together with frame type 2 would be refused in another stream. The event stream
    // passes, because OnOK neither checks nor replaces the two.
    dialog.m_bEventStream = 1;
    dialog.m_nIFrameInterval = 2;
    dialog.m_nFrameType = 2;
    ASSERT_TRUE(dialog.Create(D::IDD, &owner));
    EXPECT_FALSE(dialog.GetDlgItem(D::IDC_IFRAME)->IsWindowEnabled());
    // The dialog opens with its default bit rate type, for which the quality list is off; picking
    // entry 0 switches it on and changes the caption.
    EXPECT_FALSE(dialog.GetDlgItem(D::IDC_QUALITY)->IsWindowEnabled());
    EXPECT_EQ(TextOf(dialog, D::IDC_BITRATE_CAPTION), std::string(SystemText(1381)));
    Choose(dialog, D::IDC_BITRATE_TYPE, 0);
    EXPECT_TRUE(dialog.GetDlgItem(D::IDC_QUALITY)->IsWindowEnabled());
    EXPECT_EQ(TextOf(dialog, D::IDC_BITRATE_CAPTION), std::string(SystemText(1382)));
    dialog.SetDlgItemText(D::IDC_MAX_BITRATE, "");
    g_app->boxes.clear();
    dialog.OnOK();
    EXPECT_EQ(g_app->boxes.size(), 1u);
    dialog.SetDlgItemInt(D::IDC_MAX_BITRATE, 500, FALSE);
    // Sends the edit notification explicitly, to make sure that the estimate is recomputed from
    // the new text.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_MAX_BITRATE, EN_CHANGE),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(D::IDC_MAX_BITRATE)->GetSafeHwnd()));
    // 500 times 3600 is 1800000, and divided by 8192 that is 219.7.
    EXPECT_EQ(TextOf(dialog, D::IDC_ESTIMATE), "219.7M");
    dialog.OnOK();
    EXPECT_EQ(dialog.m_nMaxBitrate, 500u);
    EXPECT_EQ(dialog.m_nIFrameInterval, 2);
    EXPECT_EQ(dialog.m_nFrameType, 2);
    EXPECT_EQ(dialog.m_nBitrateType, 0);
    dialog.DestroyWindow();
}

// Covers a card channel and a network channel, because the two store rates, sizes and frame types
// in different forms. The card part follows level and resolution changes; the network part follows
// the switching between streams.
TEST_F(DevicePagesTest, TheStreamDialogShowsLevelsAndStoresEachStream) {
    using P = CStreamPanel;
    // A capture-card channel of the 576-line standard: level 4 at CIF.
    NvrDevSlot& card = theApp.m_Dev[0];
    card.IsUsed = 1;
    card.IsLocal = 1;
    card.Camera.Param.CameraView.VideoFormat = 2;
    CDlgConfigCamStream dialog;
    dialog.m_nSlot = 0;
    // For a card, resolution code 0 is CIF. Its preset row has 512 kbit/s as the fourth level, so
    // item 3 must be selected.
    dialog.m_compress.Main.Resolution = 0;
    dialog.m_compress.Main.VideoBitrate = 512;
    dialog.m_compress.Main.VideoFrameRate = 25;
    ASSERT_TRUE(dialog.Create(CDlgConfigCamStream::IDD, &owner));
    EXPECT_EQ(Chosen(dialog, P::IDC_QUALITY), 3);
    // 512 times 3600 divided by 8192 is exactly 225, so the rounded estimate loses nothing here.
    EXPECT_EQ(TextOf(dialog, P::IDC_ESTIMATE), "225.0M");
    EXPECT_FALSE(dialog.GetDlgItem(P::IDC_CUSTOM)->IsWindowEnabled());
    // QCIF: the level stays, its bit rate follows the row.
    Choose(dialog, P::IDC_RESOLUTION, 0);
    EXPECT_EQ(Chosen(dialog, P::IDC_QUALITY), 3);
    // The QCIF rate for this level is 128 kbit/s, which makes 56.25; the rounded estimate drops
    // the fraction and prints 56.0.
    EXPECT_EQ(TextOf(dialog, P::IDC_ESTIMATE), "56.0M");
    // Custom enables Settings; a level again disables it and makes the bit rate constant.
    Choose(dialog, P::IDC_QUALITY, 8);
    EXPECT_TRUE(dialog.GetDlgItem(P::IDC_CUSTOM)->IsWindowEnabled());
    EXPECT_EQ(dialog.m_compress.recCustom, 1);
    // Set to 0 behind the dialog's back, so that the return to a level visibly sets it to 1 again.
    dialog.m_compress.Main.BitrateType = 0;
    Choose(dialog, P::IDC_QUALITY, 3);
    EXPECT_FALSE(dialog.GetDlgItem(P::IDC_CUSTOM)->IsWindowEnabled());
    EXPECT_EQ(dialog.m_compress.Main.BitrateType, 1);
    EXPECT_EQ(dialog.m_compress.recCustom, 0);
    dialog.OnOK();
    // Item 0 of the list carries code 1 for a card's QCIF, so the stored value comes from the item
    // data and not from the index.
    EXPECT_EQ(dialog.m_compress.Main.Resolution, 1);
    EXPECT_EQ(dialog.m_compress.Main.VideoBitrate, 128u);
    EXPECT_EQ(dialog.m_compress.Main.IntervalFrameI, 25);
    dialog.DestroyWindow();

    // A network channel opened on its sub stream: no device read there; the sub stream is stored
    // in the custom form. The event stream shows the record audio and its own enable flag.
    NvrDevSlot& net = theApp.m_Dev[1];
    net.IsUsed = 1;
    // A login handle of 7 marks the channel as online, but the device read is replaced by a
    // counting stub.
    net.LoginHandle = 7;
    const auto deviceRead = CStreamPanel::s_pfnReadDevice;
    int reads = 0;
    // A lambda used as a plain function pointer cannot capture, so the counter is reached through
    // a static pointer.
    static int* s_reads = nullptr;
    s_reads = &reads;
    CStreamPanel::s_pfnReadDevice = [](LONG, CompressInfo&) -> BOOL { return ++*s_reads, TRUE; };
    CDlgConfigCamStream sub;
    sub.m_nSlot = 1;
    sub.m_nInitStream = kStreamSub;
    sub.m_compress.Main.StreamType = 1;
    sub.m_compress.Sub.Resolution = 1;
    ASSERT_TRUE(sub.Create(CDlgConfigCamStream::IDD, &owner));
    // Opening on the sub stream must not read the device; that is reserved for the first display
    // of the main stream.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(Chosen(sub, P::IDC_RESOLUTION), 1);
    Choose(sub, P::IDC_QUALITY, 3);
    Choose(sub, P::IDC_STREAM, kStreamEvent);
    // Changing the stream saved the one before it. 512 kbit/s is stored in the network form, as
    // bits per second with the top bit set.
    EXPECT_EQ(sub.m_compress.Sub.VideoBitrate, 0x80000000u | 512u * 1024u);
    // In the network form, 2 means single P, the frame type that goes with a preset.
    EXPECT_EQ(sub.m_compress.Sub.InervalIBPFrame, 2);
    EXPECT_FALSE(sub.GetDlgItem(P::IDC_AUDIO)->IsWindowEnabled());
    // The event stream has no audio choice of its own and shows the 1 set for the main stream
    // above.
    EXPECT_EQ(Chosen(sub, P::IDC_AUDIO), 1);
    sub.CheckDlgButton(P::IDC_EVENT_ENABLE, BST_CHECKED);
    // The main stream reads the device once in the run, however often it is shown.
    Choose(sub, P::IDC_STREAM, kStreamMain);
    Choose(sub, P::IDC_STREAM, kStreamSub);
    Choose(sub, P::IDC_STREAM, kStreamMain);
    EXPECT_EQ(reads, 1);
    // The enable flag 0x80 joined to the main stream's audio 1. It was written when the event
    // stream was left, not by OnOK.
    EXPECT_EQ(sub.m_compress.Evt.StreamType, 0x81);
    sub.OnOK();
    sub.DestroyWindow();
    CStreamPanel::s_pfnReadDevice = deviceRead;
}

// A camera added while its device was offline keeps the default 480-line standard; once the
// device answers, the stream dialog names the sizes by the 576-line pictures it sends. Without a
// login the stored standard names them.
TEST_F(DevicePagesTest, TheStreamDialogNamesSizesByTheDevicesOwnStandard) {
    tavo::test::SimulatorLogin device(11, 1);
    ASSERT_TRUE(device.Start());
    const auto deviceRead = CStreamPanel::s_pfnReadDevice;
    // The stub reports a failed read, so the stream values stay as the test set them and only the
    // picture standard comes from the simulated device.
    CStreamPanel::s_pfnReadDevice = [](LONG, CompressInfo&) -> BOOL { return FALSE; };
    NvrDevSlot& net = theApp.m_Dev[1];
    net.IsUsed = 1;
    net.StartCamera = 1;
    net.Camera.CameraIndex = 0;
    // Stored as the 480-line standard, in conflict with what the device sends, so the shown size
    // reveals which of the two was used.
    net.Camera.Param.CameraView.VideoFormat = 1;
    // With the live login the names follow the device; with -1 there is nobody to ask and the
    // stored standard decides. Resolution code 3 stays the same in both passes.
    for (const auto& [login, fourCif] : {std::pair{device.login, "4CIF (704*576)"}, {-1, "4CIF (704*480)"}}) {
        net.LoginHandle = login;
        CDlgConfigCamStream dialog;
        dialog.m_nSlot = 1;
        dialog.m_compress.Main.Resolution = 3;
        ASSERT_TRUE(dialog.Create(CDlgConfigCamStream::IDD, &owner));
        EXPECT_EQ(TextOf(dialog, CStreamPanel::IDC_RESOLUTION), fourCif) << login;
        dialog.DestroyWindow();
    }
    CStreamPanel::s_pfnReadDevice = deviceRead;
}

// The stub replaces the stored CIF stream with a size only megapixel cameras are offered. The
// first dialog can show it; the second, for a camera without that mark, cannot and must still keep
// the code.
TEST_F(DevicePagesTest, CameraSettingsStoreTheDeviceStreamsAndKeepUnknownResolutions) {
    NvrDevSlot& s = theApp.m_Dev[2];
    s.IsUsed = 1;
    std::strcpy(s.DevIP, "10.0.0.2");
    s.ServPort = 8000;
    std::strcpy(s.Camera.CameraName, "Gate");
    // This mark lets the size list of a network channel include megapixel entries.
    s.IsLargeBufferModel = 1;
    s.Camera.Param.Compress.Main.Resolution = 1;
    s.Camera.Param.Compress.Main.VideoBitrate = 0x80000000u | 512u * 1024u;
    // The device reports a 1080i main stream, which this dialog offers for a megapixel camera.
    const auto deviceRead = CStreamPanel::s_pfnReadDevice;
    static int reads = 0;
    // The counter is static because the stub cannot capture, so it is set to 0 again in case the
    // test runs more than once in a process.
    reads = 0;
    CStreamPanel::s_pfnReadDevice = [](LONG, CompressInfo& c) -> BOOL {
        ++reads;
        c.Main.Resolution = 27;
        c.Main.VideoBitrate = 0x80000000u | 1024u * 1024u;
        c.Main.BitrateType = 1;
        c.Main.VideoFrameRate = 0;
        c.Main.IntervalFrameI = 25;
        return TRUE;
    };
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 2;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    // Creating the dialog shows the main stream, and that is the one read allowed.
    EXPECT_EQ(reads, 1);
    CString text;
    dialog.GetDlgItem(CStreamPanel::IDC_RESOLUTION)->GetWindowText(text);
    EXPECT_EQ(std::string(text), "HD1080i(1920*1080)");
    // Switching to the event stream and back keeps the selection and reads no more.
    Choose(dialog, CStreamPanel::IDC_STREAM, kStreamEvent);
    Choose(dialog, CStreamPanel::IDC_STREAM, kStreamMain);
    // Coming back to the main stream redraws it from the edited values; a second read would
    // overwrite changes made since.
    EXPECT_EQ(reads, 1);
    dialog.GetDlgItem(CStreamPanel::IDC_RESOLUTION)->GetWindowText(text);
    EXPECT_EQ(std::string(text), "HD1080i(1920*1080)");
    // OK without touching the streams stores what the device reported.
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    // Nothing was touched by hand, yet the stored stream differs from the device's, so one
    // Compress row is written while the name table stays empty.
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.Compress.Main.Resolution, 27);
    EXPECT_EQ(Count("Compress"), 1);
    EXPECT_EQ(Count("NVRCameraInfo"), 0);
    dialog.DestroyWindow();

    // A camera that is no megapixel one shows CIF for a code its list lacks and keeps the code.
    s.IsLargeBufferModel = 0;
    CDlgCfgCamInfo again;
    // Opened again with the mark removed, so code 27 is missing from the list now.
    again.m_nCurDevice = 2;
    ASSERT_TRUE(again.Create(CDlgCfgCamInfo::IDD, &owner));
    // The second entry, CIF, is only a display fallback here. The edit below must still hold 27,
    // because no resolution was picked.
    EXPECT_EQ(Chosen(again, CStreamPanel::IDC_RESOLUTION), 1);
    ASSERT_TRUE(again.ReadCamera());
    EXPECT_EQ(again.Edits()[0].compress.Main.Resolution, 27);
    again.DestroyWindow();
    CStreamPanel::s_pfnReadDevice = deviceRead;
}

} // namespace

namespace {

// The parameters dialog is replaced by a stub that changes one bit rate. The editor has to hold
// the result back until OK and then write memory and table together.
TEST_F(DevicePagesTest, TheScheduleEditorStoresTheStreamsItsParametersDialogReturns) {
    NvrDevSlot& s = theApp.m_Dev[4];
    s.IsUsed = 1;
    std::strcpy(s.Camera.CameraName, "Yard");
    const auto run = CDlgCfgRecSchedule::s_pfnRunStream;
    CDlgCfgRecSchedule::s_pfnRunStream = [](CDlgConfigCamStream& dialog) -> INT_PTR {
        // Checked inside the stub: the editor must pass on the channel it is editing, not a list
        // position.
        EXPECT_EQ(dialog.m_nSlot, 4);
        dialog.m_compress.Main.VideoBitrate = 0x80000000u | 768u * 1024u;
        return IDOK;
    };
    CDlgCfgRecSchedule editor;
    // Mode 1 modifies an existing channel, here slot 4.
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = 4;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_STREAM_PARAM, BN_CLICKED), 0);
    // The stub returned IDOK, but that closes only the inner dialog; the editor itself has not
    // been confirmed yet.
    EXPECT_EQ(Count("Compress"), 0); // nothing stored before OK
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(theApp.m_Dev[4].Camera.Param.Compress.Main.VideoBitrate, 0x80000000u | 768u * 1024u);
    EXPECT_EQ(Count("Compress"), 1);
    editor.DestroyWindow();

    // Without a channel the button acts on none.
    theApp.m_Dev[4].IsUsed = 0;
    // Slot 4 was just released and slot 9 is not in use, so the editor opens with no channel at
    // all.
    CDlgCfgRecSchedule empty;
    empty.m_nEditMode = 1;
    empty.m_nEditChannel = 9;
    ASSERT_TRUE(empty.Create(CDlgCfgRecSchedule::IDD, &owner));
    EXPECT_FALSE(empty.GetDlgItem(CDlgCfgRecSchedule::IDC_STREAM_PARAM)->IsWindowEnabled());
    // Sent although the button is disabled, to exercise the handler itself. The stub is still in
    // place and expects slot 4, so running it for another channel would fail the test.
    empty.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_STREAM_PARAM, BN_CLICKED), 0);
    empty.DestroyWindow();
    CDlgCfgRecSchedule::s_pfnRunStream = run;
}

} // namespace

namespace {

// Modify mode lists every scheduled channel and opens on the chosen one; a save that changes the
// record audio names each device once, in a row, before the restart text.
TEST_F(DevicePagesTest, TheScheduleEditorListsTheScheduledChannelsAndNamesDevicesToRestart) {
    // Five cameras on three addresses. Slot 7 has no schedule and slot 8 is switched off, which
    // leaves 4, 5 and 6 for the list; 4 and 5 share a device.
    const struct {
        LONG slot;
        const char* address;
        int scheduled;
    } channels[] = {
        {4, "10.0.0.7", 1}, {5, "10.0.0.7", 1}, {6, "10.0.0.8", 1}, {7, "10.0.0.9", 0}, {8, "10.0.0.9", 1}};
    for (const auto& c : channels) {
        NvrDevSlot& s = theApp.m_Dev[c.slot];
        s.IsUsed = 1;
        s.IsDisabled = c.slot == 8; // scheduled but disabled: not listed
        std::strcpy(s.DevIP, c.address);
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", int(c.slot));
        s.Camera.Param.RecSched.IsRecord = c.scheduled;
    }
    const auto run = CDlgCfgRecSchedule::s_pfnRunStream;
    CDlgCfgRecSchedule::s_pfnRunStream = [](CDlgConfigCamStream& dialog) -> INT_PTR {
        // Flips the record audio from 0 to 1, the kind of change that calls for a restart notice.
        dialog.m_compress.Main.StreamType ^= 1;
        return IDOK;
    };
    CDlgCfgRecSchedule editor;
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = 5;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    EXPECT_EQ(editor.SendDlgItemMessage(CDlgCfgRecSchedule::IDC_CHANNEL, CB_GETCOUNT, 0, 0), 3);
    // Channel 5 is the second of the listed channels 4, 5 and 6, so the editor opens on index 1.
    EXPECT_EQ(editor.SendDlgItemMessage(CDlgCfgRecSchedule::IDC_CHANNEL, CB_GETCURSEL, 0, 0), 1);
    CString title;
    editor.GetWindowText(title);
    EXPECT_EQ(title, SystemText(1172));
    CDlgCfgRecSchedule adding; // the add mode's own title, with the chosen channel only
    // In add mode the list holds just the ticked channel. Slot 7 has no schedule yet, so it shows
    // up here and not in the editor above.
    adding.m_nEditMode = 0;
    adding.m_bAddChannel[7] = 1;
    ASSERT_TRUE(adding.Create(CDlgCfgRecSchedule::IDD, &owner));
    adding.GetWindowText(title);
    EXPECT_EQ(title, SystemText(1171));
    EXPECT_EQ(adding.SendDlgItemMessage(CDlgCfgRecSchedule::IDC_CHANNEL, CB_GETCOUNT, 0, 0), 1);
    adding.DestroyWindow();
    // Visits each listed channel and runs its parameters dialog once, so three edits are waiting
    // when OK is sent.
    for (int item : {0, 1, 2}) {
        editor.SendDlgItemMessage(CDlgCfgRecSchedule::IDC_CHANNEL, CB_SETCURSEL, item, 0);
        editor.SendMessage(
            WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_CHANNEL, CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(editor.GetDlgItem(CDlgCfgRecSchedule::IDC_CHANNEL)->m_hWnd));
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_STREAM_PARAM, BN_CLICKED), 0);
    }
    g_app->boxes.clear();
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{"10.0.0.7,10.0.0.8," + std::string(SystemText(1686))});
    for (LONG slot : {4, 5, 6})
        EXPECT_EQ(theApp.m_Dev[slot].Camera.Param.Compress.Main.StreamType, 1) << slot;
    // One row per changed channel; slots 7 and 8 were not edited.
    EXPECT_EQ(Count("Compress"), 3);
    editor.DestroyWindow();
    CDlgCfgRecSchedule::s_pfnRunStream = run;
}

// First checks the copy dialog on its own, its ticks and then its drawing, and after that the
// editor that uses its result. Slots 0, 1, 2, 3 and 5 are in use, and slot 2 is switched off.
TEST_F(DevicePagesTest, CopyToTicksListedChannelsAndTheEditorCopiesThePlan) {
    for (int i : {0, 1, 2, 3, 5}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
    }
    theApp.m_Dev[2].IsDisabled = 1;
    {
        CDlgCopy dialog;
        ASSERT_TRUE(dialog.Create(CDlgCopy::IDD, &owner));
        auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(CDlgCopy::IDC_LIST));
        ASSERT_EQ(list->GetItemCount(), 4); // the switched-off channel is not offered
        // Toggle takes the row and m_bySelected the slot: the fourth of the rows 0, 1, 3, 5 is
        // slot 5.
        dialog.Toggle(3);
        EXPECT_EQ(dialog.m_bySelected[5], 1);
        dialog.Toggle(3);
        EXPECT_EQ(dialog.m_bySelected[5], 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCopy::IDC_ALL, BN_CLICKED), 0);
        for (int slot : {0, 1, 3, 5})
            EXPECT_EQ(dialog.m_bySelected[slot], 1) << slot;
        // The "all" button covers listed channels only, so neither the switched-off slot 2 nor the
        // unused slot 4 is ticked.
        EXPECT_EQ(dialog.m_bySelected[2], 0);
        EXPECT_EQ(dialog.m_bySelected[4], 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCopy::IDC_NONE, BN_CLICKED), 0);
        EXPECT_EQ(dialog.m_bySelected[0], 0);
        dialog.DestroyWindow();
    }

    {
        // The list shows the ticks of bitmap 314 in columns, several names selectable; the
        // buttons carry the standard button pictures (494, 495 under the pointer).
        CDlgCopy dialog;
        ASSERT_TRUE(dialog.Create(CDlgCopy::IDD, &owner));
        auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(CDlgCopy::IDC_LIST));
        EXPECT_EQ(list->GetStyle() & LVS_TYPEMASK, DWORD(LVS_LIST));
        for (int item : {0, 2})
            list->SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(list->GetSelectedCount(), 2u);
        CImageList* images = list->GetImageList(LVSIL_SMALL);
        ASSERT_NE(images, nullptr);
        // Two pictures, one per state of a tick.
        ASSERT_EQ(images->GetImageCount(), 2);
        CDC screen;
        screen.Attach(::GetDC(nullptr));
        CDC source, drawn;
        source.CreateCompatibleDC(&screen);
        drawn.CreateCompatibleDC(&screen);
        CBitmap ticks, canvas;
        ASSERT_TRUE(ticks.LoadBitmap(314));
        canvas.CreateCompatibleBitmap(&screen, 16, 16);
        CBitmap* oldSource = source.SelectObject(&ticks);
        CBitmap* oldDrawn = drawn.SelectObject(&canvas);
        // An odd colour behind the pictures, so that pixels left undrawn by the mask can be
        // recognised.
        const COLORREF back = RGB(0x12, 0x34, 0x56);
        // Counts the pixels that are not masked. If the bitmap were entirely white, the comparison
        // would pass without showing that anything is drawn.
        int marked = 0;
        for (int image : {0, 1}) {
            CBrush brush(back);
            drawn.FillRect(CRect(0, 0, 16, 16), &brush);
            images->Draw(&drawn, image, CPoint(0, 0), ILD_NORMAL);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // The bitmap holds both 16-pixel pictures side by side, so image 1 starts at x
                    // = 16.
                    const COLORREF want = source.GetPixel(image * 16 + x, y);
                    // White marks the transparent part, where the background has to show through;
                    // elsewhere the colour must match the bitmap exactly.
                    const bool mask = want == RGB(0xFF, 0xFF, 0xFF);
                    marked += !mask;
                    ASSERT_EQ(drawn.GetPixel(x, y), mask ? back : want) << image << " " << x << "," << y;
                }
        }
        EXPECT_GT(marked, 0);
        // The former bitmaps go back into the contexts first, because GDI does not delete a bitmap
        // that is still selected.
        source.SelectObject(oldSource);
        drawn.SelectObject(oldDrawn);
        ::ReleaseDC(nullptr, screen.Detach());

        // The buttons are compared by the pixels they paint, so the dialog has to be visible and
        // drawn.
        dialog.ShowWindow(SW_SHOWNOACTIVATE);
        dialog.UpdateWindow();
        CBitmap normal;
        ASSERT_TRUE(normal.LoadBitmap(494));
        BITMAP info{};
        normal.GetBitmap(&info);
        CDC face;
        face.CreateCompatibleDC(nullptr);
        CBitmap* oldFace = face.SelectObject(&normal);
        for (int id : {int(CDlgCopy::IDC_ALL), int(CDlgCopy::IDC_NONE), int(IDOK), int(IDCANCEL)}) {
            CWnd* button = dialog.GetDlgItem(id);
            ASSERT_NE(button, nullptr);
            CRect r;
            button->GetClientRect(&r);
            // The button takes the size of its picture, whatever the dialog template says.
            EXPECT_EQ(r.Size(), CSize(info.bmWidth, info.bmHeight)) << id;
            button->UpdateWindow();
            CClientDC dc(button);
            // One pixel near the left edge at half height represents the face; it lies beside the
            // caption, which would otherwise cover the picture.
            EXPECT_EQ(dc.GetPixel(4, info.bmHeight / 2), face.GetPixel(4, info.bmHeight / 2)) << id;
        }
        face.SelectObject(oldFace);
        dialog.DestroyWindow();
    }

    // The editor of channel 1 copies its plan to channels 3 and 5 (not to the switched-off 2).
    const auto run = CDlgCfgRecSchedule::s_pfnRunCopy;
    CDlgCfgRecSchedule::s_pfnRunCopy = [](CDlgCopy& dialog) -> INT_PTR {
        // Ticks the switched-off slot 2 as well, which the real dialog would not list, to show
        // that the editor leaves it out by itself.
        dialog.m_bySelected[2] = dialog.m_bySelected[3] = dialog.m_bySelected[5] = 1;
        return IDOK;
    };
    CDlgCfgRecSchedule editor;
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = 1;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    editor.SetDlgItemInt(CDlgCfgRecSchedule::IDC_PRE_RECORD, 7, FALSE);
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_COPY_TO, BN_CLICKED), 0);
    EXPECT_EQ(Count("RecSchedule"), 0); // nothing stored before OK
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int slot : {1, 3, 5})
        EXPECT_EQ(theApp.m_Dev[slot].Camera.Param.RecSched.PreRecordTime, 7) << slot;
    EXPECT_NE(theApp.m_Dev[2].Camera.Param.RecSched.PreRecordTime, 7);
    // Filtering on one day leaves one row per channel: 1, 3 and 5.
    EXPECT_EQ(Count("RecSchedule", "DayIdx = 0"), 3); // one row a day and channel
    editor.DestroyWindow();
    CDlgCfgRecSchedule::s_pfnRunCopy = run;
}

} // namespace

namespace {

// Copies the settings of camera 1 to camera 3 and leaves camera 2 unticked as a control. The copy
// is only noted on the button and applied with the save.
TEST_F(DevicePagesTest, CameraSettingsCopyToTheTickedCamerasOnOk) {
    for (int i : {1, 2, 3}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        s.IsLocal = 1;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
    }
    // The OSD flag and the PTZ type come from two different parts of the camera's settings, so
    // both parts must be copied.
    theApp.m_Dev[1].Camera.Param.CameraView.ShowOsd = 1;
    theApp.m_Dev[1].Camera.Param.PTZSerial.Type = 8;
    const auto run = CDlgCfgCamInfo::s_pfnRunCopy;
    CDlgCfgCamInfo::s_pfnRunCopy = [](CDlgCopy& dialog) -> INT_PTR {
        dialog.m_bySelected[3] = 1;
        return IDOK;
    };
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 1;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamInfo::IDC_COPY_TO, BN_CLICKED), 0);
    // The copy command has returned, but slot 3 must still be untouched, since the user may yet
    // cancel the dialog.
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.PTZSerial.Type, 0); // nothing applied before OK
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.PTZSerial.Type, 8);
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.CameraView.ShowOsd, 1);
    // The name identifies the camera and is not part of what is copied.
    EXPECT_STREQ(theApp.m_Dev[3].Camera.CameraName, "Cam 3");
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.PTZSerial.Type, 0);
    dialog.DestroyWindow();
    CDlgCfgCamInfo::s_pfnRunCopy = run;
}

} // namespace

namespace {

// Templates that keep the names the station gave them (stored in Chinese) are named in English in
// the English interface; left alone, the stored names stay as they were.
TEST_F(DevicePagesTest, TheTemplateEditorNamesDefaultTemplatesInTheInterfacesLanguage) {
    using D = CDlgRecTemplate;
    D dialog;
    // Gives each template a distinct plain name; the two overwritten next are the ones that carry
    // stored default names.
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i)
        std::snprintf(dialog.m_templates[i].TemplateName, 32, "T%d", i);
    // The names are kept as GBK bytes in memory, so the text is converted before it is stored, and
    // again for the comparison at the end.
    std::strcpy(dialog.m_templates[0].TemplateName, win32::Utf8ToGbk("一般模式").c_str());
    std::strcpy(dialog.m_templates[1].TemplateName, win32::Utf8ToGbk("模板2").c_str());
    // The English library beside the test program (the program folder is the fixture's own).
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    // From here on, dialog templates and strings are taken from the English library.
    AfxSetResourceHandle(english);
    ASSERT_TRUE(dialog.Create(D::IDD, nullptr));
    EXPECT_EQ(TextOf(dialog, D::IDC_NAME), "Normal");
    CString second;
    // The buffer of 64 characters is filled directly by the list; ReleaseBuffer then sets the
    // string's length from what was written.
    dialog.SendDlgItemMessage(D::IDC_TEMPLATE, CB_GETLBTEXT, 1,
                              reinterpret_cast<LPARAM>(second.GetBuffer(64)));
    second.ReleaseBuffer();
    EXPECT_EQ(std::string(second), "Template 2");
    // Switching templates stores the one being left. Its field showed "Normal", and the stored
    // Chinese name must nevertheless come through unchanged.
    Choose(dialog, D::IDC_TEMPLATE, 1);
    EXPECT_EQ(dialog.m_nCurTemplate, 1);
    EXPECT_EQ(std::string(dialog.m_templates[0].TemplateName), win32::Utf8ToGbk("一般模式"));
    dialog.DestroyWindow();
    // The resource handle is reset before the library is unloaded, so that no later lookup uses a
    // module that is gone.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

// Every pre-record time the schedule editor and the template editor allow (0 to 30) can be typed
// into the field, in either language, and so can the longest post-record time; 31 is refused with
// the editor's message.
TEST_F(DevicePagesTest, EveryAllowedRecordTimeCanBeTypedInBothLanguages) {
    NvrDevSlot& s = theApp.m_Dev[0];
    s.IsUsed = 1;
    std::strcpy(s.Camera.CameraName, "Cam 0");
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    // Replaces the content by sending single characters, so the field's own length limit and digit
    // filter apply, which setting the text would bypass. A field that cannot be read as a number
    // gives -1.
    auto type = [](CWnd& dialog, int id, const std::string& text) {
        CWnd* field = dialog.GetDlgItem(id);
        field->SendMessage(EM_SETSEL, 0, -1);
        for (char c : text)
            field->SendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
        BOOL read = FALSE;
        const UINT value = dialog.GetDlgItemInt(id, &read, FALSE);
        return read ? static_cast<int>(value) : -1;
    };
    // The null handle stands for the program's own Chinese resources. Field limits may differ
    // between the two sets of dialog templates, so each language builds its own windows.
    for (HMODULE resources : {HMODULE(nullptr), english}) {
        AfxSetResourceHandle(resources);
        const char* language = resources ? "English" : "Chinese";
        CDlgCfgRecSchedule editor;
        editor.m_nEditMode = 0;
        editor.m_bAddChannel[0] = 1;
        ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner)) << language;
        CDlgRecTemplate templates;
        ASSERT_TRUE(templates.Create(CDlgRecTemplate::IDD, &owner)) << language;
        const struct {
            CWnd& dialog;
            int pre, post;
        } editors[] = {{editor, CDlgCfgRecSchedule::IDC_PRE_RECORD, CDlgCfgRecSchedule::IDC_POST_RECORD},
                       {templates, CDlgRecTemplate::IDC_PRE_RECORD, CDlgRecTemplate::IDC_POST_RECORD}};
        for (const auto& e : editors) {
            // Tries each allowed value, since a field limited to one digit would still pass with
            // the low ones.
            for (int seconds = 0; seconds <= 30; ++seconds)
                EXPECT_EQ(type(e.dialog, e.pre, std::to_string(seconds)), seconds)
                    << language << " " << e.pre;
            EXPECT_EQ(type(e.dialog, e.post, "999"), 999) << language << " " << e.post;
            // 31 has to be typeable, otherwise the refusal below could not be reached. It stays in
            // both editors for the two saves.
            EXPECT_EQ(type(e.dialog, e.pre, "31"), 31) << language << " " << e.pre;
        }
        g_app->boxes.clear();
        EXPECT_FALSE(editor.SaveSchedule()) << language;
        EXPECT_FALSE(templates.StoreShown(false)) << language;
        // One box from each editor, with the same text, and none left over because the list was
        // cleared just before.
        EXPECT_EQ(g_app->boxes, std::vector<std::string>(2, std::string(SystemText(1652)))) << language;
        templates.DestroyWindow();
        editor.DestroyWindow();
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

// Every allowed record time shows whole in its field, in either language: the pre-record field of
// the schedule editor and of the template editor keeps room for "30" beside its spin, as the
// post-record field does for "999" (a spin set up on a field it already holds leaves its width).
TEST_F(DevicePagesTest, EveryAllowedRecordTimeShowsWholeInItsField) {
    NvrDevSlot& s = theApp.m_Dev[0];
    s.IsUsed = 1;
    std::strcpy(s.Camera.CameraName, "Cam 0");
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    HMODULE english = LoadLibrary(library.c_str());
    ASSERT_NE(english, nullptr);
    // Checks the drawn width rather than the value: a text can be stored completely and still be
    // cut off at the edge of the field.
    auto fits = [](CWnd& dialog, int id, const std::string& text) {
        return tavo::test::EditShowsWhole(dialog.GetDlgItem(id)->GetSafeHwnd(), text);
    };
    // Both languages again, as the field widths come from the dialog templates of the loaded
    // resources.
    for (HMODULE resources : {HMODULE(nullptr), english}) {
        AfxSetResourceHandle(resources);
        const char* language = resources ? "English" : "Chinese";
        CDlgCfgRecSchedule editor;
        editor.m_nEditMode = 0;
        editor.m_bAddChannel[0] = 1;
        ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner)) << language;
        CDlgRecTemplate templates;
        ASSERT_TRUE(templates.Create(CDlgRecTemplate::IDD, &owner)) << language;
        const struct {
            CWnd& dialog;
            int pre, post;
        } editors[] = {{editor, CDlgCfgRecSchedule::IDC_PRE_RECORD, CDlgCfgRecSchedule::IDC_POST_RECORD},
                       {templates, CDlgRecTemplate::IDC_PRE_RECORD, CDlgRecTemplate::IDC_POST_RECORD}};
        for (const auto& e : editors) {
            // Goes through each value up to 30, because digits can differ in width and the widest
            // is not known beforehand.
            for (int seconds = 0; seconds <= 30; ++seconds)
                EXPECT_TRUE(fits(e.dialog, e.pre, std::to_string(seconds)))
                    << language << " " << e.pre << " " << seconds;
            EXPECT_TRUE(fits(e.dialog, e.post, "999")) << language << " " << e.post;
        }
        templates.DestroyWindow();
        editor.DestroyWindow();
    }
    AfxSetResourceHandle(nullptr);
    FreeLibrary(english);
}

// The stub that replaces the template dialog does the user's work: four refused switches, then two
// accepted edits. The page behind it must store the result when it gets IDOK.
TEST_F(DevicePagesTest, TemplatesAreCheckedOnEverySwitchAndReachThePageOnOk) {
    // The templates are global and SetUp does not reset them, so the present ones are saved and
    // copied back at the end.
    RecSchedTemplateInfo saved[MAX_SCHED_TEMPLATES];
    std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), saved);
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i)
        std::snprintf(theApp.m_SchedTemplate[i].TemplateName, 32, "T%d", i);
    using D = CDlgRecTemplate;
    static D* s_dialog = nullptr;
    const auto run = CDlgCfgRecord::s_pfnRunTemplates;
    CDlgCfgRecord::s_pfnRunTemplates = [](D& dialog) -> INT_PTR {
        // Created modeless inside the stub, so that the steps can run and return a result without
        // a modal loop.
        EXPECT_TRUE(dialog.Create(D::IDD, nullptr));
        s_dialog = &dialog;
        struct Case {
            const char* name;
            UINT pre;
            // Each line breaks one rule and names its message: pre-record too long, a % in the
            // name, a blank name, and a name that another template has.
            UINT refusal;
        } cases[] = {{"T1", 45, 1700}, {"a%b", 3, 1701}, {"  ", 3, 1702}, {"T5", 3, 1703}};
        for (const Case& c : cases) {
            dialog.SetDlgItemText(D::IDC_NAME, c.name);
            dialog.SetDlgItemInt(D::IDC_PRE_RECORD, c.pre, FALSE);
            g_app->boxes.clear();
            // Trying to move to template 3 is what starts the check of template 0.
            Choose(dialog, D::IDC_TEMPLATE, 3);
            EXPECT_EQ(g_app->boxes.size(), 1u) << c.name;
            if (!g_app->boxes.empty())
                EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(c.refusal))) << c.name;
            // After the refusal the list must show template 0 again, so that it agrees with the
            // fields still on display.
            EXPECT_EQ(Chosen(dialog, D::IDC_TEMPLATE), 0) << c.name;
        }
        // Template 0 renamed and template 3 given 10 s of pre-record, each day copied from Sunday.
        dialog.SetDlgItemText(D::IDC_NAME, " Weekdays ");
        // Now both values are valid, so the same switch goes through and the edit of template 0 is
        // taken over.
        dialog.SetDlgItemInt(D::IDC_PRE_RECORD, 4, FALSE);
        Choose(dialog, D::IDC_TEMPLATE, 3);
        EXPECT_EQ(dialog.m_nCurTemplate, 3);
        dialog.SetDlgItemInt(D::IDC_PRE_RECORD, 10, FALSE);
        dialog.OnOK();
        // If the last edit did not reach the dialog's own templates, IDCANCEL keeps the page from
        // storing and the checks below fail.
        const bool ok = dialog.m_templates[3].PreRecordTime == 10;
        dialog.DestroyWindow();
        return ok ? IDOK : IDCANCEL;
    };
    CDlgCfgRecord page;
    ASSERT_TRUE(page.Create(&owner));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecord::IDC_TEMPLATES, BN_CLICKED), 0);
    // The outer blanks typed around the name are gone.
    EXPECT_STREQ(theApp.m_SchedTemplate[0].TemplateName, "Weekdays");
    EXPECT_EQ(theApp.m_SchedTemplate[0].PreRecordTime, 4);
    EXPECT_EQ(theApp.m_SchedTemplate[3].PreRecordTime, 10);
    // The whole set is written and not just the edited templates: one row for day 0 of each.
    EXPECT_EQ(Count("RecSchedTemplate", "DayIdx = 0"), MAX_SCHED_TEMPLATES);
    const std::vector<LONG> logged = LoggedSubTypes();
    EXPECT_NE(std::find(logged.begin(), logged.end(), 343), logged.end());
    page.DestroyWindow();
    CDlgCfgRecord::s_pfnRunTemplates = run;
    std::copy(std::begin(saved), std::end(saved), theApp.m_SchedTemplate);
}

// The rename button: the channel-name prompt starts from the shown name; on OK the name field, the
// camera's list entry (same slot, still selected) and the name shape over the picture take the new
// name, which the next store writes; a cancelled prompt changes nothing.
TEST_F(DevicePagesTest, TheRenameButtonRenamesTheShownCameraEverywhereInTheDialog) {
    for (int i : {1, 2}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::strcpy(s.DevIP, "10.0.0.2");
        s.ServPort = 8000;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
        s.Camera.CameraIndex = i;
        s.Camera.Param.CameraView.ShowChanName = 1;
        s.LoginHandle = -1;
    }
    // Static, because the stubs cannot capture and have to report the offered name and mode to the
    // test.
    static std::string s_offered;
    static int s_mode = -1;
    const auto run = CDlgCfgCamInfo::s_pfnRunRename;
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 2;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    struct Case {
        // The stub that answers the prompt, followed by the name expected in the dialog after it.
        INT_PTR (*answer)(CDlgForInputName&);
        const char* shown; // the name everywhere afterwards
    } cases[] = {{[](CDlgForInputName& p) -> INT_PTR {
                      s_offered = std::string(p.m_strName), s_mode = p.m_nMode;
                      // The cancelled prompt has a new name typed in as well, so the test shows
                      // that the return value decides and not the text.
                      p.m_strName = "Gate";
                      return IDCANCEL;
                  },
                  "Cam 2"},
                 {[](CDlgForInputName& p) -> INT_PTR {
                      s_offered = std::string(p.m_strName), s_mode = p.m_nMode;
                      p.m_strName = "Gate";
                      return IDOK;
                  },
                  "Gate"}};
    for (const Case& c : cases) {
        CDlgCfgCamInfo::s_pfnRunRename = c.answer;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamInfo::IDC_RENAME, BN_CLICKED), 0);
        // Both prompts must start from "Cam 2": the first changed nothing, and after each round
        // the field is set back.
        EXPECT_EQ(s_offered, "Cam 2");
        EXPECT_EQ(s_mode, int(CDlgForInputName::ModeChannel));
        EXPECT_EQ(TextOf(dialog, CDlgCfgCamInfo::IDC_NAME), c.shown);
        EXPECT_EQ(Chosen(dialog, CDlgCfgCamInfo::IDC_CAMERA), 1);
        // Reads the list entry itself. The rename has to replace its text while the position and
        // the slot in its item data stay the same.
        char entry[64] = "";
        dialog.SendDlgItemMessage(CDlgCfgCamInfo::IDC_CAMERA, CB_GETLBTEXT, 1,
                                  reinterpret_cast<LPARAM>(entry));
        EXPECT_STREQ(entry, c.shown);
        EXPECT_EQ(dialog.SendDlgItemMessage(CDlgCfgCamInfo::IDC_CAMERA, CB_GETITEMDATA, 1, 0), 2);
        // The name drawn over the picture is a separate object and must be updated along with the
        // field and the list.
        const CPositionItem* shape = dialog.m_osdCanvas.Item(OSD_ITEM_NAME);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(std::string(shape->m_strText), c.shown);
        SetDlgItemText(dialog.m_hWnd, CDlgCfgCamInfo::IDC_NAME, "Cam 2"); // the next prompt starts from it
    }
    // The last round ended by setting the field back, so the new name is entered once more before
    // it is read and saved.
    SetDlgItemText(dialog.m_hWnd, CDlgCfgCamInfo::IDC_NAME, "Gate");
    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_STREQ(theApp.m_Dev[2].Camera.CameraName, "Gate");
    dialog.DestroyWindow();
    CDlgCfgCamInfo::s_pfnRunRename = run;
}

// The name field refuses a name another camera has, as the rename prompt does: another camera's
// edited name counts, its old stored one no more; two equal names stored earlier still let the
// other settings be saved.
TEST_F(DevicePagesTest, TheNameFieldRefusesANameAnotherCameraHas) {
    // Indexed by slot, which is why the first entry is empty. Cameras 1 and 3 start with equal
    // names, a state the dialog itself would refuse.
    const char* const stored[] = {"", "Cam 1", "Cam 2", "Cam 1"}; // cameras 1 and 3 share a name
    for (int i : {1, 2, 3}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::strcpy(s.DevIP, "10.0.0.2");
        s.ServPort = 8000;
        std::strcpy(s.Camera.CameraName, stored[i]);
        s.Camera.CameraIndex = i;
        s.LoginHandle = -1;
    }
    std::strcpy(theApp.m_Dev[5].Camera.CameraName, "Gone"); // a slot not in use keeps a deleted camera's name
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 2;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    // Changes the shown camera as a user would; the notification is what makes the dialog load the
    // other camera.
    const auto show = [&](int item) {
        dialog.SendDlgItemMessage(CDlgCfgCamInfo::IDC_CAMERA, CB_SETCURSEL, item, 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgCamInfo::IDC_CAMERA, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(CDlgCfgCamInfo::IDC_CAMERA)->m_hWnd));
    };
    // The lines build on each other: an accepted name stays as that camera's edit and counts for
    // the lines after it, so their order must not change.
    struct Case {
        int item;         // the camera shown
        const char* name; // typed
        bool taken;
    } cases[] = {
        {1, "Cam 1", true},  // stored by cameras 1 and 3
        {1, "Cam 2", false}, // its own
        {0, "Gate", false},  // camera 1 gives its name up
        {2, "Gate", true},   // camera 1's edited name
        {2, "Cam 2", true},  // stored by camera 2
        {2, "Cam 1", false}, // camera 3 keeps the name it shared
        {1, "Cam 1", true},  // camera 3 still has it
        {1, "Gone", false},  {1, "Cam 3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching is skipped when the camera is already shown; this lets a refused name be
        // replaced by the next line without leaving the camera.
        if (dialog.CurrentIndex() != c.item)
            show(c.item);
        ASSERT_EQ(dialog.CurrentIndex(), c.item);
        g_app->boxes.clear();
        dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, c.name);
        // ReadCamera returns false for a taken name, and the box tells why; both are checked,
        // since a refusal without a message would go unnoticed.
        EXPECT_EQ(dialog.ReadCamera(), !c.taken);
        EXPECT_EQ(g_app->boxes, c.taken ? std::vector<std::string>{std::string(SystemText(1772))}
                                        : std::vector<std::string>{});
    }
    // The final edits are free of conflicts apart from the shared name that camera 3 may keep, so
    // the save goes through with the last accepted name of each.
    ASSERT_TRUE(dialog.SaveChanges());
    EXPECT_STREQ(theApp.m_Dev[1].Camera.CameraName, "Gate");
    EXPECT_STREQ(theApp.m_Dev[2].Camera.CameraName, "Cam 3");
    EXPECT_STREQ(theApp.m_Dev[3].Camera.CameraName, "Cam 1");
    dialog.DestroyWindow();
}

// Both week-plan editors: the times step with their spins (within 0..30 and 0..999, past the end
// round to the start), a click on a day's label makes it the day a copy starts from, and the day
// copy fills one day or the whole week; the schedule editor hides the copy in template mode.
TEST_F(DevicePagesTest, WeekEditorsStepTheirTimesAndCopyDays) {
    // A used slot with an empty plan is all the schedule editor needs.
    theApp.m_Dev[0].IsUsed = 1;
    theApp.m_Dev[0].Camera.Param.RecSched = RecSchedInfo();
    CDlgCfgRecSchedule editor;
    editor.m_nEditMode = 0;
    editor.m_bAddChannel[0] = 1;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    CDlgRecTemplate templates;
    ASSERT_TRUE(templates.Create(CDlgRecTemplate::IDD, &owner));
    // The two editors offer the same controls for times and days, so they are described alike and
    // go through one set of steps.
    struct Dialog {
        const char* name;
        CDialog& dialog;
        CScheduleTableCtrl& grid;
        int pre, post;
    } dialogs[] = {{"schedule", editor, editor.m_grid, CDlgCfgRecSchedule::IDC_PRE_RECORD,
                    CDlgCfgRecSchedule::IDC_POST_RECORD},
                   {"templates", templates, templates.m_grid, CDlgRecTemplate::IDC_PRE_RECORD,
                    CDlgRecTemplate::IDC_POST_RECORD}};
    for (Dialog& d : dialogs) {
        struct Step {
            // The edit field, the spin beside it, and the texts before and after a single click.
            int edit, spin;
            const char* before;
            // Covers a normal step and the step past the end: 30 goes to 0 for the pre-record time
            // and 999 to 0 for the post-record time.
            const char* after;
        } steps[] = {{d.pre, 1299, "29", "30"},
                     {d.pre, 1299, "30", "0"},
                     {d.post, 1300, "998", "999"},
                     {d.post, 1300, "999", "0"},
                     {d.post, 1300, "5", "6"}};
        for (const Step& step : steps) {
            d.dialog.SetDlgItemText(step.edit, step.before);
            CWnd* spin = d.dialog.GetDlgItem(step.spin);
            ASSERT_NE(spin, nullptr) << d.name;
            // Hits the spin near its upper left corner, in the half that counts up.
            spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 1)); // the upper half
            spin->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 1));
            EXPECT_EQ(TextOf(d.dialog, step.edit), step.after) << d.name << " from " << step.before;
        }
        // Monday's label: Monday all day and the day to copy from.
        CRect client;
        d.grid.GetClientRect(&client);
        // The grid has a title and seven day rows. Each row takes an eighth of the height and the
        // title gets the remainder: a height of 170 gives rows of 21 and a title of 23.
        const int row = client.Height() / 8, title = client.Height() - 7 * row;
        // One and a half rows below the title is the middle of the second row, Monday, and x = 2
        // lies on its label.
        d.grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, title + row + row / 2));
        d.grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, title + row + row / 2));
        // List 1239 names the day a copy starts from; item 1 is Monday.
        EXPECT_EQ(Chosen(d.dialog, 1239), 1) << d.name;
        struct Copy {
            int to;
            // Entry 0 of the target list is the whole week and the days follow, so entry 4 is day
            // 3. Monday itself belongs to both results, being the source.
            std::vector<int> whole; // the days that are then Monday's copy
        } copies[] = {{4, {1, 3}}, {0, {0, 1, 2, 3, 4, 5, 6}}};
        for (const Copy& c : copies) {
            // Starts each copy from a week in which only Monday is filled, with type 2, so that
            // copied days can be told from empty ones.
            SCHEDULE_SEGMENT grid[7][8]{};
            FillWholeDay(grid, 1, 2);
            d.grid.ClearAll();
            d.grid.SetSchedule(&grid[0][0]);
            Choose(d.dialog, 1238, c.to);
            d.dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1377, BN_CLICKED), 0);
            // Reads the week back into the same array; a copied day has type 2 in its first
            // segment and an untouched one 0.
            d.grid.GetSchedule(&grid[0][0]);
            for (int day = 0; day < 7; ++day) {
                const bool copied = std::find(c.whole.begin(), c.whole.end(), day) != c.whole.end();
                EXPECT_EQ(grid[day][0].RecType, copied ? 2 : 0) << d.name << " to " << c.to << " day " << day;
            }
        }
    }
    // Mode 1 follows a template, whose days cannot be edited here, so the copy controls and the
    // spins have to disappear.
    Choose(editor, CDlgCfgRecSchedule::IDC_MODE, 1);
    for (int id : {1239, 1238, 1377, 1299, 1300})
        EXPECT_FALSE(editor.GetDlgItem(id)->IsWindowVisible()) << id;
    templates.DestroyWindow();
    editor.DestroyWindow();
}

// Templates the database refuses: the page says so and the engine keeps planning with the stored ones.
TEST_F(DevicePagesTest, RefusedTemplatesLeaveTheStoredOnesInMemory) {
    // The present value is remembered rather than assumed, because the templates are not reset
    // between tests.
    const LONG before = theApp.m_SchedTemplate[3].PreRecordTime;
    const auto run = CDlgCfgRecord::s_pfnRunTemplates;
    CDlgCfgRecord::s_pfnRunTemplates = [](CDlgRecTemplate& dialog) -> INT_PTR {
        // Changes the dialog's own copy only. The page has to write it to the database before it
        // may take it into memory.
        dialog.m_templates[3].PreRecordTime = 27;
        return IDOK;
    };
    // Stays active to the end of the test, so the page's attempt to store the templates is bound
    // to fail.
    tavo::test::RefusedWrites refused({"RecSchedTemplate"});
    ASSERT_TRUE(refused.Active());
    CDlgCfgRecord page;
    ASSERT_TRUE(page.Create(&owner));
    g_app->boxes.clear();
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecord::IDC_TEMPLATES, BN_CLICKED), 0);
    EXPECT_EQ(g_app->boxes, std::vector<std::string>{std::string(SystemText(1633))});
    EXPECT_EQ(theApp.m_SchedTemplate[3].PreRecordTime, before);
    page.DestroyWindow();
    CDlgCfgRecord::s_pfnRunTemplates = run;
}

} // namespace

namespace {

// Follows one editor through template mode, custom mode, a template edit and the motion areas, and
// saves at the end. The channel has a plan of its own as well as a template, and the two must not
// overwrite each other.
TEST_F(DevicePagesTest, TheScheduleEditorFollowsTemplatesAndKeepsMotionAreasUntilSaved) {
    for (int i : {0, 1}) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.IsUsed = 1;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "Cam %d", i);
    }
    // Channel 1 follows template 2 and keeps its own Monday segment and times underneath.
    RecSchedInfo& own = theApp.m_Dev[1].Camera.Param.RecSched;
    own = RecSchedInfo();
    own.IsRecord = 1;
    own.TemplateIndex = 2;
    own.PreRecordTime = 4;
    // A Monday segment from 8:00 to 9:59; it is found again later to show that the channel's own
    // plan was kept.
    own.Sched[1][0] = RecSegment{8, 0, 9, 59, 1};
    for (int t = 0; t < MAX_SCHED_TEMPLATES; ++t) {
        theApp.m_SchedTemplate[t] = RecSchedTemplateInfo();
        theApp.m_SchedTemplate[t].TemplateID = t;
        std::snprintf(theApp.m_SchedTemplate[t].TemplateName, 32, "Plan %d", t);
    }
    // The pre-record time of 7 differs from the channel's own 4, so the shown number tells which
    // plan is on display.
    theApp.m_SchedTemplate[2].PreRecordTime = 7;
    theApp.m_SchedTemplate[2].Sched[0][0] = RecSegment{0, 0, 23, 59, 2};

    CDlgCfgRecSchedule editor;
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = 1;
    ASSERT_TRUE(editor.Create(CDlgCfgRecSchedule::IDD, &owner));
    auto selected = [&](UINT id) { return int(editor.SendDlgItemMessage(id, CB_GETCURSEL, 0, 0)); };
    // Reads the style bit because IsWindowVisible would also depend on the parent windows being
    // shown.
    auto visible = [&](UINT id) { return (editor.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; };
    auto gridDay = [&](int day) {
        SCHEDULE_SEGMENT grid[7][8]{};
        editor.m_grid.GetSchedule(&grid[0][0]);
        return grid[day][0];
    };
    // Template mode: the template's plan and times read only, with the legend.
    EXPECT_EQ(selected(CDlgCfgRecSchedule::IDC_MODE), 1);
    EXPECT_EQ(selected(CDlgCfgRecSchedule::IDC_TEMPLATE), 2);
    EXPECT_EQ(editor.GetDlgItemInt(CDlgCfgRecSchedule::IDC_TPL_PRE_RECORD, nullptr, FALSE), 7u);
    EXPECT_EQ(gridDay(0).RecType, 2);
    EXPECT_FALSE(editor.GetDlgItem(CDlgCfgRecSchedule::IDC_GRID)->IsWindowEnabled());
    EXPECT_TRUE(visible(CDlgCfgRecSchedule::IDC_LEGEND_MOTION));
    EXPECT_FALSE(visible(CDlgCfgRecSchedule::IDC_PRE_RECORD));
    // Custom mode shows the channel's own plan again.
    Choose(editor, CDlgCfgRecSchedule::IDC_MODE, 0);
    EXPECT_FALSE(editor.m_bTemplate);
    EXPECT_EQ(editor.GetDlgItemInt(CDlgCfgRecSchedule::IDC_PRE_RECORD, nullptr, FALSE), 4u);
    // Back in custom mode, the grid has the 8 o'clock segment again and not the template's.
    EXPECT_EQ(gridDay(1).StartHour, 8);
    EXPECT_TRUE(editor.GetDlgItem(CDlgCfgRecSchedule::IDC_GRID)->IsWindowEnabled());
    EXPECT_FALSE(visible(CDlgCfgRecSchedule::IDC_TEMPLATE));
    // Leaving custom mode with a pre-record above 30 is refused and the mode stays.
    editor.SetDlgItemInt(CDlgCfgRecSchedule::IDC_PRE_RECORD, 31, FALSE);
    // Leaving custom mode checks its times first. The list must return to custom, as the editor is
    // still in that mode.
    Choose(editor, CDlgCfgRecSchedule::IDC_MODE, 1);
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1652)));
    EXPECT_EQ(selected(CDlgCfgRecSchedule::IDC_MODE), 0);
    EXPECT_FALSE(editor.m_bTemplate);
    // With a valid 6 the switch passes, and that value is the channel's own time from now on,
    // hidden under the template.
    editor.SetDlgItemInt(CDlgCfgRecSchedule::IDC_PRE_RECORD, 6, FALSE);
    Choose(editor, CDlgCfgRecSchedule::IDC_MODE, 1);
    Choose(editor, CDlgCfgRecSchedule::IDC_TEMPLATE, 3);
    EXPECT_EQ(editor.m_nTemplateSel, 3);
    // "Edit template": the list comes back renamed and stored, on the template the dialog showed last.
    const auto runTemplates = CDlgCfgRecord::s_pfnRunTemplates;
    CDlgCfgRecord::s_pfnRunTemplates = [](CDlgRecTemplate& dialog) -> INT_PTR {
        // The template dialog must open on the template selected in the editor, number 3.
        EXPECT_EQ(dialog.m_nInitTemplate, 3);
        std::strcpy(dialog.m_templates[4].TemplateName, "Weekend");
        dialog.m_templates[4].PreRecordTime = 9;
        // Pretends that the user moved on to template 4 before closing, which the editor then has
        // to select.
        dialog.m_nCurTemplate = 4;
        return IDOK;
    };
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_EDIT_TEMPLATE, BN_CLICKED), 0);
    CDlgCfgRecord::s_pfnRunTemplates = runTemplates;
    EXPECT_EQ(editor.m_nTemplateSel, 4);
    EXPECT_EQ(selected(CDlgCfgRecSchedule::IDC_TEMPLATE), 4);
    // The pre-record time shown is the one just edited, so the editor reloads the template and not
    // only its name.
    EXPECT_EQ(editor.GetDlgItemInt(CDlgCfgRecSchedule::IDC_TPL_PRE_RECORD, nullptr, FALSE), 9u);
    EXPECT_STREQ(theApp.m_SchedTemplate[4].TemplateName, "Weekend");
    // Templates are stored at once when their dialog ends with OK, unlike the motion areas further
    // down, which wait for the editor's save.
    EXPECT_GT(Count("RecSchedTemplate"), 0);
    Choose(editor, CDlgCfgRecSchedule::IDC_TEMPLATE, 3);

    // The motion areas come back from the area dialog and wait for the save.
    const auto run = CDlgCfgRecSchedule::s_pfnRunArea;
    CDlgCfgRecSchedule::s_pfnRunArea = [](CDlgSetArea& dialog) -> INT_PTR {
        EXPECT_EQ(dialog.m_nDevice, 1);
        EXPECT_FALSE(dialog.m_bShelter);
        dialog.m_nSensitivity = 5;
        dialog.m_wndArea.m_rcArea[0] = CRect(32, 64, 96, 128);
        // Left and right are equal, so the area has no width; the save turns it into zeros,
        // checked through its right edge.
        dialog.m_wndArea.m_rcArea[1] = CRect(40, 40, 40, 80); // empty: stored as zero
        return IDOK;
    };
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCfgRecSchedule::IDC_MOTION_AREA, BN_CLICKED), 0);
    CDlgCfgRecSchedule::s_pfnRunArea = run;
    // Neither the table nor the slot may know the new areas yet, although the area dialog was
    // confirmed.
    EXPECT_EQ(Count("MoveDetect"), 0);
    EXPECT_EQ(theApp.m_Dev[1].Camera.Param.MoveDetect.Sensitivity, 0);
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    const ChanParam& param = theApp.m_Dev[1].Camera.Param;
    EXPECT_EQ(param.RecSched.TemplateIndex, 3);
    // The channel follows template 3, yet its own time of 6 is stored with it, ready for a later
    // return to custom mode.
    EXPECT_EQ(param.RecSched.PreRecordTime, 6); // the own plan kept under the template
    EXPECT_EQ(param.MoveDetect.Sensitivity, 5);
    EXPECT_EQ(param.MoveDetect.Area[0].Bottom, 128);
    EXPECT_EQ(param.MoveDetect.Area[1].Right, 0);
    EXPECT_EQ(Count("MoveDetect"), 1);
    editor.DestroyWindow();
}

} // namespace

namespace {

// Checks that a decoded picture finds an uncovered part of the preview canvas. A control lying
// over the canvas would keep the picture from showing.
TEST_F(DevicePagesTest, TheCameraPreviewReachesTheCanvasUnderItsFrame) {
    NvrDevSlot& s = theApp.m_Dev[0];
    s.IsUsed = 1;
    std::strcpy(s.Camera.CameraName, "Gate");
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 0;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    // The dialog must be on screen with its messages handled, because what is covered is decided
    // among the visible windows.
    dialog.ShowWindow(SW_SHOW);
    tavo::test::mfc::Pump();
    // What the player does with every decoded picture: it lands only where the canvas is uncovered.
    std::vector<unsigned char> luma(16 * 16, 200), chroma(8 * 8, 128);
    gui::VideoPicture picture;
    // A 16 by 16 picture with its two colour planes at half the width and height, hence 8 by 8 and
    // a stride of 8.
    picture.width = picture.height = 16;
    picture.planes[0] = luma.data();
    picture.planes[1] = picture.planes[2] = chroma.data();
    picture.strides[0] = 16;
    picture.strides[1] = picture.strides[2] = 8;
    EXPECT_TRUE(gui::ShowVideoPicture(dialog.m_osdCanvas.m_hWnd, picture));
    dialog.DestroyWindow();
}

// Follows the texts over the picture and the privacy masks from the stored settings through the
// dialog and back. Positions are kept in picture coordinates, while the canvas is smaller.
TEST_F(DevicePagesTest, CameraSettingsPlaceTheOsdOnTheCanvasAndTakePrivacyMasksFromTheAreaDialog) {
    NvrDevSlot& s = theApp.m_Dev[5];
    s.IsUsed = 1;
    s.LoginHandle = -1;
    std::strcpy(s.DevIP, "10.0.0.5");
    s.ServPort = 8000;
    std::strcpy(s.Camera.CameraName, "Yard");
    CameraViewCfg& view = s.Camera.Param.CameraView;
    view = CameraViewCfg();
    view.VideoFormat = 1; // 480 lines: a 240-pixel canvas
    view.ShowChanName = 1;
    view.ShowNameTopLeftX = 100;
    view.ShowNameTopLeftY = 40;
    view.OsdTopLeftX = 700; // past the right edge: moved in
    view.OsdTopLeftY = 470; // past the bottom: moved up
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 5;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    EXPECT_EQ(dialog.m_osdCanvas.m_nHeight, int(CDlgCfgCamInfo::kPreviewHeight480));
    // Date and time are switched off in the stored settings, so the canvas starts with the name
    // alone and the date controls are disabled.
    EXPECT_EQ(dialog.m_osdCanvas.ItemCount(), 1); // the name only
    EXPECT_FALSE(dialog.GetDlgItem(CDlgCfgCamInfo::IDC_DATE_FORMAT)->IsWindowEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CDlgCfgCamInfo::IDC_PRIVACY_SET)->IsWindowEnabled());
    // CheckDlgButton sets only the box's state; this sends the click that makes the dialog react
    // to it.
    auto click = [&](UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    dialog.CheckDlgButton(CDlgCfgCamInfo::IDC_SHOW_OSD, BST_CHECKED);
    click(CDlgCfgCamInfo::IDC_SHOW_OSD);
    // Switching the date on adds a second shape. The next steps take the name off and put it back,
    // so the count goes from 2 to 1 and up again.
    EXPECT_EQ(dialog.m_osdCanvas.ItemCount(), 2);
    EXPECT_TRUE(dialog.GetDlgItem(CDlgCfgCamInfo::IDC_DATE_FORMAT)->IsWindowEnabled());
    dialog.CheckDlgButton(CDlgCfgCamInfo::IDC_SHOW_NAME, BST_UNCHECKED);
    click(CDlgCfgCamInfo::IDC_SHOW_NAME);
    EXPECT_EQ(dialog.m_osdCanvas.ItemCount(), 1);
    dialog.CheckDlgButton(CDlgCfgCamInfo::IDC_SHOW_NAME, BST_CHECKED);
    click(CDlgCfgCamInfo::IDC_SHOW_NAME);

    // The privacy masks come from the area dialog in privacy mode, in the 480-line frame.
    dialog.CheckDlgButton(CDlgCfgCamInfo::IDC_PRIVACY, BST_CHECKED);
    click(CDlgCfgCamInfo::IDC_PRIVACY);
    EXPECT_TRUE(dialog.GetDlgItem(CDlgCfgCamInfo::IDC_PRIVACY_SET)->IsWindowEnabled());
    const auto run = CDlgCfgCamInfo::s_pfnRunArea;
    CDlgCfgCamInfo::s_pfnRunArea = [](CDlgSetArea& area) -> INT_PTR {
        // Mode 1 is the privacy mode, and the height follows the 480-line standard of the camera.
        EXPECT_EQ(area.m_nMode, 1);
        EXPECT_EQ(area.m_nPicHeight, 480);
        EXPECT_EQ(area.m_nDevice, 5);
        // The dialog returns edges and the settings store sizes: 64 to 192 becomes a width of 128,
        // and 32 to 96 a height of 64.
        area.m_wndArea.m_rcArea[0] = CRect(64, 32, 192, 96);
        area.m_wndArea.m_rcArea[2] = CRect(10, 10, 10, 50); // empty
        return IDOK;
    };
    click(CDlgCfgCamInfo::IDC_PRIVACY_SET);
    CDlgCfgCamInfo::s_pfnRunArea = run;
    EXPECT_EQ(Count("CameraView"), 0); // nothing stored before OK or Apply

    ASSERT_TRUE(dialog.ReadCamera());
    ASSERT_TRUE(dialog.SaveChanges());
    const CameraViewCfg& stored = s.Camera.Param.CameraView;
    EXPECT_EQ(stored.EnableHide, 1u);
    EXPECT_EQ(stored.HideArea[0].Left, 64);
    EXPECT_EQ(stored.HideArea[0].Width, 128);
    EXPECT_EQ(stored.HideArea[0].Height, 64);
    EXPECT_EQ(stored.HideArea[2].Width, 0);
    EXPECT_EQ(stored.ShowOsd, 1);
    // The name was taken off and put back in between and must still be at its stored place.
    EXPECT_EQ(stored.ShowNameTopLeftX, 100);
    EXPECT_EQ(stored.ShowNameTopLeftY, 40);
    // The date/time text is kept inside the picture: its right edge at 704, above the bottom.
    EXPECT_LT(stored.OsdTopLeftX, 700);
    // The text started at 470 and was moved up so that at least 16 lines remain below its top.
    EXPECT_LT(stored.OsdTopLeftY, 480 - 16);
    EXPECT_EQ(Count("CameraView"), 1);
    dialog.DestroyWindow();
}

} // namespace

namespace {

// A device that answers only when the test lets it: a login or a push waits at the gate.
struct DeviceGate {
    // Guards the three flags, which the waiting worker and the test's thread both use.
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false, left = false;
    // Called on the worker: it reports its arrival, waits to be released and reports that it is
    // leaving. The limit of 60 seconds ends the wait even if a failed test does not release it.
    void Pass() {
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(60), [&] { return released; });
        left = true;
        changed.notify_all();
    }
    // Returns false if nothing arrives within 30 seconds, so a run that did not start fails the
    // test instead of hanging it.
    bool WaitEntered() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return entered; });
    }
    // Whether the waiting call had ended already; then lets it go and waits until it has.
    bool LeftBeforeRelease() {
        std::unique_lock<std::mutex> hold(lock);
        // Taken under the lock before the release, so it tells whether the call had ended on its
        // own. Waiting for its end afterwards keeps the gate, a local of the test, alive until the
        // worker has left it.
        const bool before = left;
        released = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(60), [&] { return left; });
        return before;
    }
};
// The stubs are plain function pointers without captures and find the current test's gate through
// this.
DeviceGate* g_gate = nullptr;

// Closing the range page stops its run at once, with a login still under way.
TEST_F(DevicePagesTest, StoppingTheRangeRunDoesNotWaitForALoginUnderWay) {
    DeviceGate gate;
    g_gate = &gate;
    // The login blocks at the gate and then reports an unreachable device, so the test decides how
    // long it lasts.
    CDlgAddCam_SigleSel::s_pfnAskDevice = [](const char*, LONG, const char*, const char*, DeviceAnswer*) {
        g_gate->Pass();
        return -2;
    };
    CDlgAddCam_MultiSel range;
    ASSERT_TRUE(range.Create(CDlgAddCam_MultiSel::IDD, &owner));
    range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_START, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 5));
    range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_END, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
    range.OnBtnGetChannel();
    // Makes sure that a login really is under way; otherwise the window might be destroyed before
    // the run has reached the device.
    ASSERT_TRUE(gate.WaitEntered());
    range.DestroyWindow();
    // The window is gone while the login was still held, so DestroyWindow did not wait for it. The
    // same call then lets the login finish.
    EXPECT_FALSE(gate.LeftBeforeRelease());
    EXPECT_FALSE(range.IsBusy());
}

// The camera dialog stores at once and pushes to a logged-in device on a worker; a push the device
// refuses is reported when it ends, and OK closes only after the pushes went through.
int g_pushResult = 0;
TEST_F(DevicePagesTest, CameraSettingsArePushedToTheDeviceOffTheWindowsThread) {
    // Uses two gates in turn: first a push that the device refuses after a plain save, then one
    // that succeeds after OK. The device is held at the gate each time to look at the dialog in
    // between.
    NvrDevSlot& s = theApp.m_Dev[1];
    s.IsUsed = 1;
    std::strcpy(s.DevIP, "10.0.0.2");
    s.ServPort = 8000;
    std::strcpy(s.Camera.CameraName, "Cam 1");
    // A valid login handle is what makes the save push to the device as well.
    s.LoginHandle = 7;
    DeviceGate gate;
    g_gate = &gate;
    const auto push = CDlgCfgCamInfo::s_pfnPushChanConfig;
    CDlgCfgCamInfo::s_pfnPushChanConfig = [](const ChanConfigRequest& request) {
        // Runs on the worker. It checks which camera the request is for, then waits at the gate
        // and gives the result the test has set.
        EXPECT_EQ(request.device, 1);
        EXPECT_EQ(request.selector, 0);
        g_gate->Pass();
        return g_pushResult;
    };
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 1;
    ASSERT_TRUE(dialog.Create(CDlgCfgCamInfo::IDD, &owner));
    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, "Gate");
    ASSERT_TRUE(dialog.ReadCamera());
    g_pushResult = 0; // the device refuses
    // Succeeds although the device is going to refuse, because the result covers the storing and
    // the push is still to come.
    ASSERT_TRUE(dialog.SaveChanges());
    ASSERT_TRUE(gate.WaitEntered());
    // The new name is already in the table while the device has not answered yet.
    EXPECT_EQ(Count("NVRCameraInfo", "iDevID = 1 and CameraName = 'Gate'"), 1);
    EXPECT_FALSE(gate.LeftBeforeRelease());
    // The end of the push reaches the dialog through its message loop, so messages are pumped
    // until it is no longer pushing; the box with the refusal is checked after that.
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return !dialog.IsPushing(); }));
    EXPECT_EQ(g_app->boxes.back(), std::string(SystemText(1633)));
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());

    // OK waits for the push without blocking.
    DeviceGate second;
    g_gate = &second;
    g_pushResult = 1;
    dialog.SetDlgItemText(CDlgCfgCamInfo::IDC_NAME, "Yard");
    // OK stores and starts the push, and the command returns with the dialog still open and its OK
    // button disabled, which keeps a second save from starting.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(second.WaitEntered());
    EXPECT_TRUE(dialog.IsPushing());
    EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_FALSE(second.LeftBeforeRelease());
    ASSERT_TRUE(tavo::test::PumpUntil([&] { return !dialog.IsPushing(); }));
    EXPECT_STREQ(theApp.m_Dev[1].Camera.CameraName, "Yard");
    // After a successful push the dialog closes by itself, so its window may be gone already and
    // is destroyed only if it still exists.
    if (dialog.m_hWnd)
        dialog.DestroyWindow();
    CDlgCfgCamInfo::s_pfnPushChanConfig = push;
}

} // namespace
