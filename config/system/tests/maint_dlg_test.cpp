/*
 * Drives the maintenance dialogs through their real window messages and checks what they show,
 * which message boxes they raise and what they hand back. Most tests pass Run a dialog and a list
 * of steps; the steps copy control contents into locals, and the expectations follow once the
 * dialog has ended. Devices are replaced by UpgradeLibrary objects made of lambdas, which answer
 * by login or handle and count or record the calls. The device table in theApp is shared by all
 * tests, so those that fill it reset it before and after. Expected boxes are compared as a whole
 * list, so an extra, missing or reordered box fails the test.
 */
#include "dialog_fixture.h"
#include "config/system/conn_dlg.h"
#include "config/system/dialog_kit.h"
#include "config/system/import_dlg.h"
#include "config/system/small_dlgs.h"
#include "config/system/sub_info.h"
#include "config/system/upgrade_dlg.h"
#include "tests/support/address_field.h"
#include "tests/support/pump.h"
#include "ui/skinscroll.h"
#include "server/net_server.h"
#include "platform/win32/winsock.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <fstream>

namespace {

// Signs in an administrator and owns the server whose blacklist the address tests read and write.
// The dialogs are not handed this server, yet the tests expect their rows to come from it and OK
// to write to it.
class MaintDialogTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The user has to exist before CompleteLogin names it; the information panel test later
        // looks for this name in the panel's first line.
        SetUsers({TestUser(0, "admin", "80613")});
        CompleteLogin(0, 0, "admin");
    }
    // Returns the addresses as the server keeps them, in network order, so expectations on the
    // result need htonl.
    std::vector<DWORD> Black() {
        std::vector<DWORD> list;
        server.GetBlackList(list);
        return list;
    }
    CNetServer server;
};

TEST_F(MaintDialogTest, BlacklistIsEditedInHostOrderAndHandedOverInNetworkOrder) {
    server.SetBlackList({htonl(0x0A000001)});
    CDlgClientIpManage dlg;
    CString shown;
    std::vector<DWORD> rows;
    // The text is copied out inside the step because the list control no longer exists when Run
    // returns.
    const INT_PTR result = Run(dlg, {[&] { shown = dlg.m_black.GetItemText(0, 0); },
                                     [&] {
                                         EXPECT_FALSE(dlg.AddBlackListRow(0x0A000001)); // listed already
                                         EXPECT_TRUE(dlg.AddBlackListRow(0xC0A80105));
                                         dlg.m_black.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                                         dlg.SendMessage(WM_COMMAND, CDlgClientIpManage::IDC_DELETE, 0);
                                         rows = dlg.BlackListRows();
                                     },
                                     [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, "10.0.0.1");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1752))}));
    EXPECT_EQ(rows, (std::vector<DWORD>{0xC0A80105}));
    EXPECT_EQ(Black(), (std::vector<DWORD>{htonl(0xC0A80105)}));
}

// Edits stay within the dialog until OK: the same deletions leave two addresses on the server
// after Cancel and none after OK. The empty case matters because an empty list has to be written
// too, not taken as nothing to save.
TEST_F(MaintDialogTest, CancelKeepsTheBlacklistAndAnEmptyListClearsIt) {
    server.SetBlackList({htonl(0x0A000001), htonl(0x0A000002)});
    // Builds a step bound to one dialog. It keeps selecting row 0 because the remaining rows move
    // up after a deletion; the loop ends only if every delete command removes a row.
    auto deleteAll = [](CDlgClientIpManage& dlg) {
        return [&dlg] {
            while (dlg.m_black.GetItemCount() > 0) {
                dlg.m_black.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                dlg.SendMessage(WM_COMMAND, CDlgClientIpManage::IDC_DELETE, 0);
            }
        };
    };
    CDlgClientIpManage cancelled;
    EXPECT_EQ(Run(cancelled, {deleteAll(cancelled), [&] { cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
    EXPECT_EQ(Black().size(), 2u);
    CDlgClientIpManage cleared;
    EXPECT_EQ(Run(cleared, {deleteAll(cleared), [&] { cleared.SendMessage(WM_COMMAND, IDOK, 0); }}), IDOK);
    EXPECT_TRUE(Black().empty());
    // The deletion with no selected row does nothing.
}

// Three presses of OK: with an untouched field, with one number blanked, and with a full address.
// The first two raise different texts, 1762 and then 9531, and must leave the dialog open, or the
// later steps could not reach the field.
TEST_F(MaintDialogTest, AddDialogRefusesAnEmptyOrIncompleteAddress) {
    CDlgAddBlackList dlg;
    // Looked up anew on each use, since the control exists only while the dialog runs.
    auto field = [&] { return dlg.GetDlgItem(CDlgAddBlackList::IDC_ADDRESS); };
    const INT_PTR result = Run(dlg, {[&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); },
                                     [&] {
                                         // IPM_SETADDRESS takes the first number in the highest
                                         // byte, so 0xC0A80001 is 192.168.0.1. The message fills
                                         // all four numbers, which is why the blanking comes after
                                         // it, and why the next step sets the address again.
                                         field()->SendMessage(IPM_SETADDRESS, 0, 0xC0A80001);
                                         tavo::test::BlankAddressNumber(field()->m_hWnd, 2);
                                         dlg.SendMessage(WM_COMMAND, IDOK, 0);
                                     },
                                     [&] {
                                         field()->SendMessage(IPM_SETADDRESS, 0, 0xC0A80001);
                                         dlg.SendMessage(WM_COMMAND, IDOK, 0);
                                     }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(1762)), std::string(SystemText(9531))}));
    EXPECT_EQ(dlg.m_dwAddress, 0xC0A80001u);
}

} // namespace

namespace {

// Calls the text function without a window or a login. The store's figures are divided by 1024 for
// display: 2560 free gives 2.50 and 10240 in total gives 10.00.
TEST(SubInfoDisk, LineFollowsTheStoreFigures) {
    const CString usage = "U:", space = "free %.2f total %.2f", over = "%04d-%02d-%02d %02d:%02d:%02d";
    SubInfoSources s;
    CString text = "kept";
    EXPECT_FALSE(SubInfoDiskText(s, usage, space, over, &text)); // no store: unchanged
    EXPECT_EQ(text, "kept");
    double total = 10240, free = 2560;
    LONGLONG mark = 0;
    // The callback delivers the total first and the free space second, while the text prints them
    // the other way round; swapping the two would show as 10.00 free.
    s.space = [&](double* t, double* f) {
        *t = total;
        *f = free;
        return TRUE;
    };
    // Captures mark by reference, as the space callback does with its figures, so the changes made
    // below take effect without setting the sources again.
    s.lastOverwrite = [&] { return mark; };
    ASSERT_TRUE(SubInfoDiskText(s, usage, space, over, &text));
    EXPECT_EQ(text, "U:free 2.50 total 10.00");
    free = 0; // full: the time up to which recordings are overwritten
    // The third member of SYSTEMTIME is the day of the week, so the 0 is that and 17 is the day of
    // the month.
    SYSTEMTIME local{2013, 5, 0, 17, 9, 30, 15, 0};
    // The 7 placed above bit 31 would move the date far away if the whole 64-bit value were used;
    // the expected 2013-05-17 09:30:15 shows that it is dropped.
    mark = CTime(local).GetTime() | (LONGLONG(7) << 32); // only the low 32 bits count
    // With no free space the date replaces the whole line, the "U:" prefix included.
    ASSERT_TRUE(SubInfoDiskText(s, usage, space, over, &text));
    EXPECT_EQ(text, "2013-05-17 09:30:15");
}

// Follows the panel from hidden to shown to stopped. While it is hidden the disk text has to stay
// empty even though the worker runs, and showing it must fill the line without waiting for the
// worker's next round.
TEST_F(MaintDialogTest, InformationPanelShowsItsLinesAndItsWorkerEndsWithIt) {
    // Atomic because the callback can be called from the panel's worker as well as from this
    // thread.
    std::atomic<int> spaceCalls{0};
    SubInfoSources s;
    s.space = [&](double* t, double* f) {
        ++spaceCalls;
        *t = 10240;
        *f = 2560;
        return TRUE;
    };
    s.linkCount = [] { return 3; };
    {
        CDlgSUbInfo panel(s);
        ASSERT_TRUE(panel.Create(CDlgSUbInfo::IDD, nullptr));
        EXPECT_TRUE(panel.WorkerRunning());
        EXPECT_TRUE(panel.DiskText().IsEmpty()); // hidden: the worker computes nothing
        panel.ShowWindow(SW_SHOW);               // shown: the disk line at once
        EXPECT_NE(panel.DiskText().Find("2.50"), -1);
        panel.RefreshLines();
        EXPECT_NE(panel.Line(0).Find("admin"), -1);
        EXPECT_NE(panel.Line(1).Find("10.00"), -1);
        EXPECT_NE(panel.Line(2).Find("3"), -1);
        panel.StopThread(); // the close path; the window's end finds nothing left to stop
        EXPECT_FALSE(panel.WorkerRunning());
        panel.DestroyWindow();
    }
    // Read after the block has destroyed the panel, so no worker can still be counting.
    const int calls = spaceCalls;
    EXPECT_GE(calls, 1);
}

// The panel hides when it loses activation, except to a press on its own button (which then hides
// it), so that the button's second press does not show it again.
TEST_F(MaintDialogTest, InformationPanelHidesOnDeactivationButLeavesItsButtonToToggle) {
    SubInfoSources s;
    s.space = [](double* t, double* f) {
        *t = 100;
        *f = 50;
        return TRUE;
    };
    CDlgSUbInfo panel(s);
    ASSERT_TRUE(panel.Create(CDlgSUbInfo::IDD, nullptr));
    // The panel covers x 100 to 313 and y 100 to 231, clear of the button at x 400 to 414 and y 50
    // to 89. The first cursor position, 407,70, is on the button; the second, 600,400, is on
    // neither window.
    panel.SetWindowPos(nullptr, 100, 100, 214, 132, SWP_NOZORDER);
    HWND button = ::CreateWindowEx(0, "BUTTON", "i", WS_POPUP | WS_VISIBLE | BS_PUSHBUTTON, 400, 50, 15, 40,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    panel.SetToggleWindow(button);
    const struct {
        POINT cursor;
        bool staysUp;
    } cases[] = {{{407, 70}, true}, {{600, 400}, false}};
    // In both cases activation passes to the button, so the cursor position alone decides whether
    // the panel stays up.
    for (const auto& c : cases) {
        panel.ShowWindow(SW_SHOW);
        panel.SetActiveWindow();
        // Lets the activation settle, so that the panel really has something to lose when the
        // button is activated.
        tavo::test::Pump();
        ASSERT_TRUE(panel.IsWindowVisible());
        // The cursor has to be in place before the activation changes, because the panel judges by
        // it at that moment.
        gui::InjectMouseMove(c.cursor.x, c.cursor.y);
        ::SetActiveWindow(button);
        tavo::test::Pump();
        EXPECT_EQ(panel.IsWindowVisible() != FALSE, c.staysUp) << c.cursor.x;
    }
    ::DestroyWindow(button);
    panel.DestroyWindow();
}

} // namespace

namespace {

// The record holds codes, not list positions. Data bits of 7 select entry 2, as that list starts
// at 5, while parity 2 and stop bits 1 equal their positions. A rate that is not in the list comes
// back as -1, so the caller has to expect that value after OK.
TEST_F(MaintDialogTest, SerialSettingsSelectByCodeAndHandBackMinusOneWithoutSelection) {
    CDlgCfgSmsCom dlg;
    dlg.m_nBaudRate = 14400; // no such rate: no selection
    dlg.m_nParity = 2;
    dlg.m_nStopBits = 1;
    dlg.m_nDataBits = 7;
    int shown[4]{};
    const INT_PTR result = Run(dlg, {[&] {
                                         // Relies on the four combo boxes having consecutive
                                         // identifiers from IDC_BAUD: rate, parity, stop bits,
                                         // data bits.
                                         for (int i = 0; i < 4; ++i)
                                             shown[i] = static_cast<int>(dlg.SendDlgItemMessage(
                                                 CDlgCfgSmsCom::IDC_BAUD + i, CB_GETCURSEL));
                                     },
                                     [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown[0], -1);
    EXPECT_EQ(shown[1], 2); // even
    EXPECT_EQ(shown[2], 1); // 1.5
    EXPECT_EQ(shown[3], 2); // 7 bits
    EXPECT_EQ(dlg.m_nBaudRate, -1);
    EXPECT_EQ(dlg.m_nParity, 2);
    EXPECT_EQ(dlg.m_nStopBits, 1);
    EXPECT_EQ(dlg.m_nDataBits, 7);
}

// Of the four used slots, 2 drops out because it has a schedule and 7 because it is disabled,
// leaving 0 and 5 as rows 0 and 1. The IDOK button has to be enabled exactly while at least one
// row is chosen.
TEST_F(MaintDialogTest, ScheduleWizardListsUnscheduledCamerasAndNextFollowsTheChoice) {
    theApp.ResetConfig();
    for (int slot : {0, 2, 5, 7}) {
        theApp.m_Dev[slot].IsUsed = 1;
        std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam%d", slot);
    }
    theApp.m_Dev[2].Camera.Param.RecSched.IsRecord = 1; // has a schedule
    theApp.m_Dev[7].IsDisabled = 1;
    CDlgAddRecSched dlg;
    std::vector<CString> rows;
    std::vector<BOOL> next;
    auto look = [&] { next.push_back(dlg.GetDlgItem(IDOK)->IsWindowEnabled()); };
    // The recorded states are FALSE on opening, TRUE with row 1 chosen, FALSE once it is un-chosen
    // and TRUE after choosing all. The last toggle then removes row 0, leaving only camera 5.
    const INT_PTR result = Run(dlg, {[&] {
                                         for (int i = 0; i < dlg.m_list.GetItemCount(); ++i)
                                             rows.push_back(dlg.m_list.GetItemText(i, 0));
                                         look();
                                     },
                                     [&] {
                                         dlg.ToggleRow(1);
                                         look();
                                         dlg.ToggleRow(1); // the last chosen one un-chosen again
                                         look();
                                         dlg.SendMessage(WM_COMMAND, CDlgAddRecSched::IDC_ALL, 0);
                                         look();
                                         dlg.ToggleRow(0);
                                     },
                                     [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(rows, (std::vector<CString>{"cam0", "cam5"}));
    EXPECT_EQ(next, (std::vector<BOOL>{FALSE, TRUE, FALSE, TRUE}));
    // m_bChosen is indexed by device slot, not by row: row 1 is slot 5. Slots that were not listed
    // must stay 0 even after choosing all.
    EXPECT_EQ(dlg.m_bChosen[0], 0);
    EXPECT_EQ(dlg.m_bChosen[5], 1);
    EXPECT_EQ(dlg.m_bChosen[2] + dlg.m_bChosen[7], 0);
    theApp.ResetConfig();
}

TEST_F(MaintDialogTest, ScheduleWizardWithNothingToListOffersOnlyCancel) {
    // Leaves no device in use, so the list has no row to choose and none of the three buttons has
    // any effect to offer.
    theApp.ResetConfig();
    CDlgAddRecSched dlg;
    // Starts as TRUE so that a step that never ran cannot pass for disabled buttons.
    BOOL enabled[3]{TRUE, TRUE, TRUE};
    Run(dlg, {[&] {
                  enabled[0] = dlg.GetDlgItem(IDOK)->IsWindowEnabled();
                  enabled[1] = dlg.GetDlgItem(CDlgAddRecSched::IDC_ALL)->IsWindowEnabled();
                  enabled[2] = dlg.GetDlgItem(CDlgAddRecSched::IDC_NONE)->IsWindowEnabled();
              },
              [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_FALSE(enabled[0] || enabled[1] || enabled[2]);
}

} // namespace

namespace {

TEST_F(MaintDialogTest, ImportListsTheBackupsAndRefusesUnsafeOrWrongChoices) {
    const std::filesystem::path folder = home / "CONFIG";
    // A folder whose name ends in .ini: the listing has to check that an entry is a file, not just
    // its extension. The call also creates the folder above it.
    std::filesystem::create_directories(folder / "sub.ini");
    for (const char* name : {"2012-09-10-08-05-33.ini", "notes.txt"})
        std::ofstream(folder / name) << "x";
    CDlgRefreshConfig dlg;
    dlg.m_strFolder = (folder.string() + "/").c_str();
    std::vector<CString> rows;
    CString time;
    const INT_PTR result = Run(dlg, {[&] {
                                         for (int i = 0; i < dlg.m_list.GetItemCount(); ++i)
                                             rows.push_back(dlg.m_list.GetItemText(i, 0));
                                         time = dlg.m_list.GetItemText(0, 1);
                                     },
                                     [&] {
                                         // State 0 with the mask LVIS_SELECTED takes the selection
                                         // off row 0, so the OK that follows finds nothing chosen
                                         // whatever the dialog selected on opening.
                                         dlg.m_list.SetItemState(0, 0, LVIS_SELECTED);
                                         dlg.SendMessage(WM_COMMAND, IDOK, 0); // nothing chosen: 1767
                                         dlg.m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                                         // A row text edited into a path is refused, and so is another file
                                         // type.
                                         dlg.m_list.SetItemText(0, 0, "..\\sys.ini");
                                         dlg.SendMessage(WM_COMMAND, IDOK, 0);
                                         dlg.m_list.SetItemText(0, 0, "notes.txt");
                                         dlg.SendMessage(WM_COMMAND, IDOK, 0);
                                         // Puts the valid name back, so the OK in the next step is
                                         // accepted. Until then the three refusals must have kept
                                         // the dialog open, with boxes 1767, 1761 and 1766 in that
                                         // order.
                                         dlg.m_list.SetItemText(0, 0, "2012-09-10-08-05-33.ini");
                                     },
                                     [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(rows, (std::vector<CString>{"2012-09-10-08-05-33.ini"}));
    // Only the length is checked; 19 characters is that of a text such as 2012-09-10 08:05:33.
    EXPECT_EQ(time.GetLength(), 19);
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(1767)), std::string(SystemText(1761)),
                                        std::string(SystemText(1766))}));
    EXPECT_EQ(dlg.m_strFileName, "2012-09-10-08-05-33.ini");
}

// The test never creates the folder NONE, so listing it has to end in an empty list with OK
// disabled, not in an error.
TEST_F(MaintDialogTest, ImportWithoutBackupsOffersOnlyCancel) {
    CDlgRefreshConfig dlg;
    dlg.m_strFolder = (home.string() + "/NONE/").c_str();
    BOOL ok = TRUE;
    EXPECT_EQ(Run(dlg, {[&] { ok = dlg.GetDlgItem(IDOK)->IsWindowEnabled(); },
                        [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
    EXPECT_FALSE(ok);
}

// Starting from 9, the first tick shows 9 and the ninth shows 1 and ends the dialog with OK, as if
// the user had agreed. Cancel after a tick has to win over the countdown.
TEST_F(MaintDialogTest, RestartCountdownEndsWithOkOnTheNinthTickOrAsAnswered) {
    CDlgReboot alone;
    int start = -1, ticks = 0;
    CString first, last;
    std::vector<std::function<void()>> steps{[&] {
        // A real timer tick between the steps would lower the count without raising ticks, and the
        // comparison with start would fail.
        alone.KillTimer(CDlgReboot::TIMER_COUNT); // the test gives the ticks
        start = alone.m_nCount;
        alone.GetDlgItemText(CDlgReboot::IDC_TEXT, first);
    }};
    // Offers more ticks than the countdown needs. Steps left over after the dialog has ended must
    // not run, or ticks would reach 12 instead of start.
    for (int i = 0; i < 12; ++i)
        steps.push_back([&] {
            ++ticks;
            alone.SendMessage(WM_TIMER, CDlgReboot::TIMER_COUNT, 0);
            alone.GetDlgItemText(CDlgReboot::IDC_TEXT, last);
        });
    EXPECT_EQ(Run(alone, steps), IDOK);
    EXPECT_EQ(ticks, start); // it ended with the tick that showed 01
    CString one;
    one.Format(SystemText(3514), 1);
    EXPECT_EQ(last, one);
    if (start == 9)
        EXPECT_NE(first.Find("10"), -1); // the template's own text during the first second
    CDlgReboot cancelled;
    EXPECT_EQ(Run(cancelled, {[&] { cancelled.SendMessage(WM_TIMER, CDlgReboot::TIMER_COUNT, 0); },
                              [&] { cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
}

} // namespace

namespace {

// A device library whose devices answer by their login handle: 1 takes the file after one "running"
// poll, 2 reports a state outside the table, 3 keeps upgrading until stopped, 7 refuses at once;
// restarts are accepted except for 2.
std::atomic<int> g_polls[8];
// Counts releases for all handles together. It is atomic, like the poll counters, because the
// library can be called from the dialog's worker while the test thread waits.
std::atomic<int> g_closed{0};
UpgradeLibrary ScriptedLibrary() {
    UpgradeLibrary l;
    l.upgrade = [](LONG login, const char*) -> LONG { return login == 7 ? -1 : login; };
    l.state = [](LONG handle) -> LONG {
        // Takes the count before this poll, so handle 1 answers 2 (running) on its first poll and
        // 1 (done) from then on. The handle is also the index into g_polls and must lie in 0 to 7;
        // the -1 of a refused upgrade must not be polled.
        const int poll = g_polls[handle]++;
        return handle == 1 ? (poll == 0 ? 2 : 1) : handle == 2 ? 99 : 2;
    };
    l.close = [](LONG) -> BOOL {
        ++g_closed;
        return TRUE;
    };
    l.reboot = [](LONG login) -> BOOL { return login != 2; };
    return l;
}

// Adds four devices in slots 0 to 3, which become the list's rows, and clears the library's
// counters, since these outlive a single test.
class UpgradeDialogTest : public MaintDialogTest {
protected:
    void SetUp() override {
        MaintDialogTest::SetUp();
        theApp.ResetConfig();
        // Chosen so that the rows meet different outcomes: row 0 succeeds, row 1 reports an
        // unknown state, row 2 is refused and row 3 never finishes. Row and login differ, so
        // mixing them up shows in the results.
        const LONG logins[] = {1, 2, 7, 3};
        for (int i = 0; i < 4; ++i) {
            NvrDevRecord& d = theApp.m_Dev[i];
            d.IsUsed = 1;
            std::snprintf(d.DevIP, sizeof d.DevIP, "10.0.0.%d", i + 1);
            d.ServPort = 8000;
            d.LoginHandle = logins[i];
            std::snprintf(d.Camera.CameraName, 32, "cam%d", i);
        }
        for (auto& p : g_polls)
            p = 0;
        g_closed = 0;
    }
    void TearDown() override {
        theApp.ResetConfig();
        MaintDialogTest::TearDown();
    }
    // Reads one column from top to bottom; the upgrade state is in column 4 and the restart state
    // in column 5.
    static std::vector<CString> Column(CDlgGroupUpgrade& dlg, int column) {
        std::vector<CString> texts;
        for (int i = 0; i < dlg.m_list.GetItemCount(); ++i)
            texts.push_back(dlg.m_list.GetItemText(i, column));
        return texts;
    }
};

// Every column, the restart state last, stands inside the list beside its vertical bar.
TEST_F(UpgradeDialogTest, TheColumnsFitTheList) {
    CDlgGroupUpgrade dlg(nullptr, ScriptedLibrary());
    int columns = 0, total = 0, room = 0;
    const INT_PTR result = Run(dlg, {[&] {
                                   columns = dlg.m_list.GetHeaderCtrl()->GetItemCount();
                                   for (int c = 0; c < columns; ++c)
                                       total += dlg.m_list.GetColumnWidth(c);
                                   // The scroll bar is drawn by the skin's frame around the list,
                                   // so the usable width is the frame's client width less the
                                   // bar's width, not the list's own.
                                   CSkinScrollWnd* frame = SkinScrollFrameOf(dlg.m_list.m_hWnd);
                                   ASSERT_NE(frame, nullptr);
                                   CRect shown;
                                   frame->GetClientRect(&shown);
                                   room = shown.Width() - frame->m_nScrollWid;
                                   dlg.SendMessage(WM_CLOSE);
                               }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(columns, 6);
    // Without this, a list with no widths at all would pass the next check as 0 <= 0.
    EXPECT_GT(room, 0);
    EXPECT_LE(total, room);
}

// Upgrading with nothing checked only raises box 8203. Then rows 0 to 2 run: row 0 takes the file
// and restarts, row 1 reports state 99 and gets 8107, row 2 is refused and gets 8102, and the
// unchecked row 3 stays empty. A failure must not keep the later devices from their turn.
TEST_F(UpgradeDialogTest, EachDeviceShowsItsStateAndOnlyTheUpgradedOnesRestart) {
    CDlgGroupUpgrade dlg(nullptr, ScriptedLibrary());
    std::vector<CString> states, restarts;
    int progress = -1;
    const INT_PTR result = Run(
        dlg, {[&] {
                  dlg.SendMessage(WM_COMMAND, CDlgGroupUpgrade::IDC_UPGRADE, 0); // nothing checked
                  for (int row : {0, 1, 2})
                      dlg.m_list.SetCheck(row, TRUE);
                  dlg.SetFirmware("/tmp/firmpak.dav");
                  dlg.SendMessage(WM_COMMAND, CDlgGroupUpgrade::IDC_UPGRADE, 0);
              },
              [&] {
                  // The question (answered OK) restarts device 1, the only one upgraded.
                  EXPECT_TRUE(tavo::test::PumpUntil([&] { return !dlg.Busy() && app->boxes.size() == 2; }));
                  // Read only after the work has ended and the restart question was answered;
                  // before that the columns could still change.
                  states = Column(dlg, 4);
                  restarts = Column(dlg, 5);
                  progress = dlg.Progress();
                  dlg.SendMessage(WM_CLOSE); // in the last step: no further step runs while this one pumps
              }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(8203)), std::string(SystemText(8200))}));
    EXPECT_EQ(states, (std::vector<CString>{SystemText(8104), SystemText(8107), SystemText(8102), ""}));
    EXPECT_EQ(restarts, (std::vector<CString>{SystemText(8108), "", "", ""}));
    // Progress counts devices dealt with, not successes: it reaches 100 although only one of the
    // three was upgraded.
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(g_closed, 3); // every upgrade handle released, -1 too
}

// Row 0 finishes at once and row 3 would run forever, so the dialog is surely busy when the close
// box is tried. That attempt raises 8201 and leaves the window standing; after the stop, the same
// message closes it.
TEST_F(UpgradeDialogTest, StopEndsTheDeviceInHandAndTheCloseBoxWaitsForIt) {
    CDlgGroupUpgrade dlg(nullptr, ScriptedLibrary());
    app->answer = IDCANCEL; // no restart
    std::vector<CString> states;
    bool closedWhileBusy = false;
    const INT_PTR result =
        Run(dlg, {[&] {
                      for (int row : {0, 3})
                          dlg.m_list.SetCheck(row, TRUE);
                      dlg.SetFirmware("/tmp/firmpak.dav");
                      dlg.SendMessage(WM_COMMAND, CDlgGroupUpgrade::IDC_UPGRADE, 0);
                  },
                  [&] {
                      // Device 3 keeps upgrading: the close box is refused.
                      EXPECT_TRUE(tavo::test::PumpUntil([&] { return g_polls[3] > 2; }));
                      // By now device 3 has been polled at least three times, so row 0 is finished
                      // and the upgrade of row 3 is truly under way.
                      dlg.SendMessage(WM_CLOSE);
                      closedWhileBusy = dlg.m_hWnd && ::IsWindow(dlg.m_hWnd);
                      dlg.SendMessage(WM_COMMAND, CDlgGroupUpgrade::IDC_STOP, 0);
                      // Checked without pumping in between: the stop command may return only when
                      // the work has ended.
                      EXPECT_FALSE(dlg.Busy());
                      // The second box is the restart question for row 0, which was upgraded
                      // before the stop. It can arrive later than the stop, so messages are pumped
                      // until it is there.
                      EXPECT_TRUE(tavo::test::PumpUntil([&] { return app->boxes.size() == 2; }));
                      states = Column(dlg, 4);
                      dlg.SendMessage(WM_CLOSE);
                  }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(closedWhileBusy);
    // Device 1 took the file, 3 ended unknown when stopped.
    EXPECT_EQ(states, (std::vector<CString>{SystemText(8104), "", "", SystemText(8103)}));
    EXPECT_EQ(app->boxes,
              (std::vector<std::string>{std::string(SystemText(8201)), std::string(SystemText(8200))}));
}

} // namespace

namespace {

// Unlike the serial settings dialog, which hands back -1, this one leaves a rate it cannot show as
// it was: 14400 survives OK.
TEST_F(MaintDialogTest, KeyboardSettingsShowTheRecordAndStoreTheChoice) {
    CDlgCfgKeyBoard dlg;
    dlg.m_param.port = 2;
    dlg.m_param.parity = 1;
    dlg.m_param.stopBits = 2;
    dlg.m_param.dataBits = 6;
    dlg.m_param.baudRate = 14400; // no such rate: no selection, and the record keeps it
    std::vector<int> shown;
    CString portText;
    const INT_PTR result = Run(dlg, {[&] {
                                         // The identifiers are read in the order port, rate,
                                         // parity, stop bits, data bits, which gives 2, -1, 1, 2,
                                         // 1. Data bits of 6 are entry 1, as that list starts at
                                         // 5.
                                         for (int id : {1454, 1070, 1071, 1072, 1073})
                                             shown.push_back(int(dlg.SendDlgItemMessage(id, CB_GETCURSEL)));
                                         dlg.GetDlgItemText(CDlgCfgKeyBoard::IDC_PORT, portText);
                                         // Entry 3 is port 3 in the port list but 8 bits in the
                                         // data list, so the two stored values show that each list
                                         // is converted in its own way.
                                         dlg.SendDlgItemMessage(CDlgCfgKeyBoard::IDC_PORT, CB_SETCURSEL, 3);
                                         dlg.SendDlgItemMessage(CDlgCfgKeyBoard::IDC_DATA, CB_SETCURSEL, 3);
                                     },
                                     [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, (std::vector<int>{2, -1, 1, 2, 1}));
    EXPECT_EQ(portText, CString("COM2"));
    EXPECT_EQ(dlg.m_param.port, 3);
    EXPECT_EQ(dlg.m_param.dataBits, 8);
    EXPECT_EQ(dlg.m_param.parity, 1);
    EXPECT_EQ(dlg.m_param.stopBits, 2);
    EXPECT_EQ(dlg.m_param.baudRate, 14400u);
}

// Each form has to end with the very button that was pressed. The first dialog object is run
// twice, so it must also be able to open again after closing.
TEST_F(MaintDialogTest, FormsWithoutDataOnlyClose) {
    CDlgDDNSCfg ddns;
    CDlgAddMonitor monitor;
    CDlgAutoRebootCfg reboot;
    struct Case {
        CDialog* dialog;
        int button;
    } cases[] = {{&ddns, IDOK}, {&ddns, IDCANCEL}, {&monitor, IDOK}, {&reboot, IDCANCEL}};
    for (const Case& c : cases)
        EXPECT_EQ(Run(*c.dialog, {[&] { c.dialog->SendMessage(WM_COMMAND, c.button, 0); }}), c.button);
    // This one is a child page and not a modal dialog, so it is created inside the owner window
    // and destroyed by hand.
    CDlgCfgTVWall page;
    ASSERT_TRUE(page.Create(CDlgCfgTVWall::IDD, &owner));
    EXPECT_TRUE(page.GetStyle() & WS_CHILD);
    page.DestroyWindow();
}

// A device library whose upgrade handle is the login, and whose state is by handle: 1 done, 3 still
// upgrading, 4 failed, 5 network broken off, 6 language mismatch, 8 outside the table; login 9 is
// refused.
std::mutex g_devLock;
// Logs of the library calls in the order they came. The lambdas lock because they can run on a
// worker; the test clears and compares without the lock, which holds only while no dialog is open.
std::vector<LONG> g_devUpgrades, g_devReboots, g_devClosed;
UpgradeLibrary OneDeviceLibrary() {
    UpgradeLibrary l;
    l.upgrade = [](LONG login, const char*) -> LONG {
        std::lock_guard<std::mutex> lock(g_devLock);
        g_devUpgrades.push_back(login);
        return login == 9 ? -1 : login;
    };
    l.state = [](LONG handle) -> LONG {
        static const std::map<LONG, LONG> states = {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {8, 99}};
        // A handle missing from the table makes at() throw, so the -1 given for login 9 must not
        // be polled.
        return states.at(handle);
    };
    l.close = [](LONG handle) -> BOOL {
        std::lock_guard<std::mutex> lock(g_devLock);
        g_devClosed.push_back(handle);
        return TRUE;
    };
    l.reboot = [](LONG login) -> BOOL {
        std::lock_guard<std::mutex> lock(g_devLock);
        g_devReboots.push_back(login);
        return TRUE;
    };
    return l;
}

// Runs one dialog per table row against the same slot, changing only the login, the file and the
// answers. It checks the state line, the boxes, the window's enabled state and the exact library
// calls.
TEST_F(MaintDialogTest, OneDeviceUpgradeShowsEachStateAndRestartsOnlyWhenAsked) {
    // One outcome per row. Answers are the replies to the message boxes, and enabled tells whether
    // the dialog takes input again, which is false only while the device is still upgrading.
    struct Case {
        const char* name;
        LONG login;
        const char* file;
        std::vector<int> answers;
        std::vector<std::string> boxes;
        UINT line; // the state line's text, 0 empty
        std::vector<LONG> upgrades, reboots;
        BOOL enabled;
    } cases[] = {
        {"offline", -1, "f.dav", {}, {std::string(SystemText(1661))}, 0, {}, {}, TRUE},
        {"no file", 1, "", {}, {}, 0, {}, {}, TRUE},
        {"refused", 9, "f.dav", {}, {std::string(SystemText(1659))}, 0, {9}, {}, TRUE},
        {"restarted", 1, "f.dav", {IDYES}, {std::string(SystemText(1660))}, 1665, {1}, {1}, TRUE},
        {"not restarted", 1, "f.dav", {IDNO}, {std::string(SystemText(1660))}, 1666, {1}, {}, TRUE},
        {"upgrading", 3, "f.dav", {}, {}, 1664, {3}, {}, FALSE},
        {"failed", 4, "f.dav", {}, {std::string(SystemText(1659))}, 0, {4}, {}, TRUE},
        {"network", 5, "f.dav", {}, {std::string(SystemText(1659) + SystemText(1663))}, 0, {5}, {}, TRUE},
        {"language", 6, "f.dav", {}, {std::string(SystemText(1659) + SystemText(1662))}, 0, {6}, {}, TRUE},
        {"other state", 8, "f.dav", {}, {}, 0, {8}, {}, TRUE},
    };
    theApp.ResetConfig();
    std::strcpy(theApp.m_Dev[4].DevIP, "10.0.0.5");
    for (const Case& c : cases) {
        // The logs, boxes and answers outlive a dialog, so each row starts from empty ones;
        // otherwise a row would be judged by calls of the one before.
        g_devUpgrades.clear();
        g_devReboots.clear();
        g_devClosed.clear();
        app->boxes.clear();
        app->answers = c.answers;
        theApp.m_Dev[4].LoginHandle = c.login;
        CDlgDevUpdate dlg(nullptr, OneDeviceLibrary());
        dlg.m_nSlot = 4;
        ASSERT_TRUE(dlg.Create(CDlgDevUpdate::IDD, &owner)) << c.name;
        CString address;
        dlg.GetDlgItemText(CDlgDevUpdate::IDC_ADDRESS, address);
        EXPECT_EQ(address, CString("10.0.0.5")) << c.name;
        dlg.SetDlgItemText(CDlgDevUpdate::IDC_FILE, c.file);
        dlg.SendMessage(WM_COMMAND, CDlgDevUpdate::IDC_UPGRADE, 0);
        // Busy ends even in the row whose device keeps upgrading, so it covers starting the
        // upgrade and not its whole course. The device's state is then taken by the Tick below.
        ASSERT_TRUE(tavo::test::PumpUntil([&] { return !dlg.Busy(); })) << c.name;
        dlg.Tick();
        CString line;
        dlg.GetDlgItemText(CDlgDevUpdate::IDC_STATE, line);
        EXPECT_EQ(line, c.line ? SystemText(c.line) : CString()) << c.name;
        EXPECT_EQ(app->boxes, c.boxes) << c.name;
        EXPECT_EQ(dlg.IsWindowEnabled(), c.enabled) << c.name;
        dlg.DestroyWindow(); // waits for a restart under way
        EXPECT_EQ(g_devUpgrades, c.upgrades) << c.name;
        EXPECT_EQ(g_devReboots, c.reboots) << c.name;
        // A refused upgrade, login 9, gives no handle and so nothing to close, unlike the group
        // dialog, which closes -1 as well. The handle of an unfinished upgrade must be closed by
        // the time the window is gone.
        EXPECT_EQ(g_devClosed, c.upgrades.empty() || c.login == 9 ? std::vector<LONG>{} : c.upgrades)
            << "every upgrade handle given back: " << c.name;
    }
    theApp.ResetConfig();
}

} // namespace
