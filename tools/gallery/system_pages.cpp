// Gallery pages of the system windows. Each dialog is created modeless over a dark owner and given
// the contents an operator would see; the Latin pages switch to the English language library.
#include "system_pages.h"
#include "toolkit_pages.h"

#include "config/system/cfg_center.h"
#include "config/system/cfg_user.h"
#include "config/system/user_manager.h"
#include "res/app_resources.h"
#include "config/system/commitlog_dlg.h"
#include "config/system/exception_dlg.h"
#include "config/system/login_dlg.h"
#include "config/system/password_dlg.h"
#include "config/system/session.h"
#include "config/system/shortkey_dlg.h"
#include "ui/toolkit.h"
#include "ui/usagemeter.h"

#include "engine/app_object.h"
#include "platform/gui/resource.h"

#include <cstring>
#include <functional>

namespace {

// A dark desktop-sized owner with the dialog centred on it; `fill` prepares the dialog.
bool SnapDialog(const char* path, CDialog& dialog, UINT id, const std::function<void()>& fill) {
    // Constructed before the dialog is created, and still alive when `fill` runs, so strings
    // loaded there come in the page's language.
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    // Set before Create, so a dialog that shows the current user finds the name while it
    // initialises.
    std::strcpy(theApp.m_CurUserName, "admin");
    // When creation fails, the owner must still be destroyed here; doing so also frees the frame
    // object, which deletes itself with its window.
    if (!dialog.Create(id, main)) {
        main->DestroyWindow();
        return false;
    }
    dialog.CenterWindow(main);
    dialog.ShowWindow(SW_SHOW);
    if (fill)
        fill();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

// The flag is set before the dialog is created, as that is when a login could start by itself. The
// fields and the message line are then filled by hand, and no button is pressed.
bool SnapLogin(const char* path) {
    CDlgLogin dlg;
    Session().m_bLoggedIn = 1; // no automatic login from a stray file
    return SnapDialog(path, dlg, CDlgLogin::IDD, [&] {
        dlg.SetDlgItemText(CDlgLogin::IDC_USER, "admin");
        dlg.SetDlgItemText(CDlgLogin::IDC_PASSWORD, "12345");
        dlg.CheckDlgButton(CDlgLogin::IDC_AUTO_LOGIN, BST_CHECKED);
        // Loaded inside `fill` and not before the call, since SnapDialog sets up the language
        // first.
        CString message;
        message.LoadString(3510);
        dlg.SetDlgItemText(CDlgLogin::IDC_MESSAGE, message);
    });
}

// Types the old password and the same new one twice; the page shows the filled form and submits
// nothing.
bool SnapPassword(const char* path) {
    CDlgModePaaword dlg;
    return SnapDialog(path, dlg, CDlgModePaaword::IDD, [&] {
        dlg.SetDlgItemText(CDlgModePaaword::IDC_OLD, "80613");
        dlg.SetDlgItemText(CDlgModePaaword::IDC_NEW, "secret1");
        dlg.SetDlgItemText(CDlgModePaaword::IDC_CONFIRM, "secret1");
    });
}

// Shared by the entry page and the query page, so the query shows the text that was being written.
// The line breaks are CR LF, as a Windows edit control expects.
const char* WorkText() {
    return Text("Night shift: all cameras recording.\r\nCamera 3 lost video at 02:10, back at 02:14.",
                "夜班：全部摄像机正常录像。\r\n摄像机 3 于 02:10 视频丢失，02:14 恢复。");
}

bool SnapWorkLog(const char* path) {
    CDlgCommitLog dlg;
    return SnapDialog(path, dlg, CDlgCommitLog::IDD,
                      [&] { dlg.SetDlgItemText(CDlgCommitLog::IDC_TEXT, WorkText()); });
}

// Builds the query's result text itself instead of searching a log: for each entry a head line
// from the string table, the work text and a rule of 60 dashes.
bool SnapWorkLogQuery(const char* path) {
    CDlgCommitLogQuery dlg;
    return SnapDialog(path, dlg, CDlgCommitLogQuery::IDD, [&] {
        CString format;
        format.LoadString(3336);
        // The third member is the weekday, 6 for Saturday, and the fourth the day of the month;
        // the time is 08:30:05.
        SYSTEMTIME t{2026, 12, 6, 12, 8, 30, 5, 0};
        std::string entries;
        for (int i = 0; i < 2; ++i) {
            CString head;
            head.Format(format, "admin", static_cast<LPCSTR>(WorkLogTimeText(t)));
            entries += "\r\n" + std::string(head) + WorkText() + "\r\n" + std::string(60, '-');
            // The second entry is written for 16:30:05. A third would have hour 24, outside the
            // valid 0 to 23, so more entries need a change of day as well.
            t.wHour += 8;
        }
        dlg.SetDlgItemText(CDlgCommitLogQuery::IDC_TEXT, entries.c_str());
    });
}

// Does not go through SnapDialog because two dialogs must be on the desktop at once, both owned by
// the same frame.
bool SnapExceptions(const char* path) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    CDlgExceptionIn list;
    list.Create(CDlgExceptionIn::IDD, main);
    // SWP_NOSIZE makes the two zero sizes ignored, so the dialog keeps the size of its template.
    list.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The list takes its messages after its window has been created; the notice further down gets
    // its message before.
    for (const char* text : {Text("2026-12-12 08:30:05 Camera 1 device 192.168.1.64 video lost",
                                  "2026-12-12 08:30:05 摄像机1 地址为192.168.1.64的设备 视频丢失"),
                             Text("2026-12-12 08:31:40 Disk E: full", "2026-12-12 08:31:40 磁盘 E: 磁盘满"),
                             Text("2026-12-12 08:32:12 Login to device 192.168.1.70 failed",
                                  "2026-12-12 08:32:12 登录地址为192.168.1.70的设备失败")})
        list.AddMessage(text);
    // A start-up notice wider than the list: it goes on in the rows after it.
    CString format, playbackOnly;
    format.LoadString(36125);
    // The format from the string table takes two texts, the drive and the folder on it.
    playbackOnly.Format(format, "R:", "R:/_NVR_DIR_");
    list.AddMessage(playbackOnly);
    list.ShowWindow(SW_SHOW);
    CDLgExceptionInfo notice;
    CString title, detail;
    title.LoadString(3337);
    detail.LoadString(3513);
    notice.AddMessage(title, detail);
    notice.Create(CDLgExceptionInfo::IDD, main);
    notice.SetWindowPos(nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    notice.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // Both dialogs are local objects, so their windows are destroyed here, ahead of their owner,
    // and before the objects themselves go.
    notice.DestroyWindow();
    list.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

// Switches all 16 keys on and then two off, so the page shows both states. The table is filled
// before the dialog is created.
bool SnapShortKeys(const char* path) {
    std::fill(theApp.m_ShortKey, theApp.m_ShortKey + 16, 1);
    theApp.m_ShortKey[SK_PICTURE_VIEWER] = 0;
    theApp.m_ShortKey[SK_SECOND_PREVIEW] = 0;
    CDlgShortKey dlg;
    return SnapDialog(path, dlg, CDlgShortKey::IDD, nullptr);
}

// The processor meter at three loads, its tip shown over the busiest.
class CFixedCpu : public CCpuUsageWnd {
public:
    // `idlePerTick` is how much idle time each reading adds while the clock moves on by
    // 10,000,000. A step of 3,500,000 therefore means 35 % idle.
    explicit CFixedCpu(ULONGLONG idlePerTick) : m_step(idlePerTick) {}
    CToolTipCtrl& Tip() { return m_wndTip; }

protected:
    // Replaces the system's times with running totals that grow by fixed steps, so the meter shows
    // the same load on every machine and at every run.
    BOOL ReadTimes(ULONGLONG* idle, ULONGLONG* now) override {
        *idle = m_idle += m_step;
        *now = m_now += 10'000'000;
        return TRUE;
    }
    // One processor, so that the idle time is not shared out by the real machine's number of
    // processors.
    int Processors() override { return 1; }

private:
    ULONGLONG m_step, m_idle = 0, m_now = 0;
};

bool SnapCpuMeter(const char* path) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Processor load", "处理器负荷"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 300, 200));
    // The steps leave 100 %, 35 % and 10 % of the time idle, in the order in which the meters
    // stand below each other.
    CFixedCpu idle(10'000'000), middle(3'500'000), busy(1'000'000);
    CFixedCpu* meters[] = {&idle, &middle, &busy};
    for (int i = 0; i < 3; ++i) {
        // The rows lie 30 pixels apart: the meters begin at 20, 50 and 80, each 17 high and 74
        // wide.
        meters[i]->Create(WS_CHILD | WS_VISIBLE, CRect(20, 20 + 30 * i, 94, 37 + 30 * i), main, 102);
        if (i > 0) { // the first keeps the 40 % it shows before its second sample
            // A load comes from the difference of two readings. For the middle meter two readings
            // in a row differ by 3,500,000 idle in 10,000,000 elapsed.
            meters[i]->Sample();
            meters[i]->Sample();
        }
    }
    Pump();
    CRect r;
    // The rectangle is in screen coordinates, and the pointer is put 30 pixels right and 8 below
    // its corner, inside the 74 x 17 meter.
    busy.GetWindowRect(&r);
    gui::InjectMouseMove(r.left + 30, r.top + 8);
    // A tip appears only after the pointer has rested a while. Forty rounds of 25 ms give it at
    // least a second, with messages handled in between so that its timer can run.
    for (int i = 0; i < 40; ++i) {
        Pump();
        ::Sleep(25);
    }
    const bool saved = gui::SaveDesktopPng(path);
    // Takes the three child windows with it while the meter objects still exist, as they are local
    // to this function.
    main->DestroyWindow();
    return saved;
}

} // namespace

// The configuration centre filling a 760x520 frame, on its system page with the timed restart on.
bool SnapConfigCentre(const char* path) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    // Writes straight into the shared system parameters before the centre is created, so its
    // system page starts from these values.
    SystemParamRecord& s = theApp.m_SysParam;
    s.LogSaveDays = 30;
    s.ChannelChange = 10;
    s.LockScreen = 5;
    s.Enable = 0;
    std::strcpy(s.OSuser, "station");
    s.RebootDay = 0;
    // The date value counts days, so 0.125 is 0.125 x 24 = 3 hours after midnight.
    s.RebootTime.SetDate(0.125); // 03:00
    CDlgConfig centre;
    if (!centre.Create(main)) {
        main->DestroyWindow();
        return false;
    }
    centre.MoveWindow(0, 0, 760, 520);
    centre.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    centre.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

// Three accounts in a manager of the gallery's own.
std::vector<NvrUserRecord> GalleryUsers() {
    // The accounts differ on purpose: the first has type 0 and the others type 1, the second is
    // bound to an address, and the third is locked and carries a hardware address.
    std::vector<NvrUserRecord> users(3);
    const char* names[] = {"admin", "guard", "night"};
    for (WORD i = 0; i < 3; ++i) {
        users[i].UserID = i;
        users[i].UserType = i == 0 ? 0 : 1;
        std::strcpy(users[i].cUserName, names[i]);
    }
    // One byte per part, highest first: C0, A8, 01, 0A is 192.168.1.10.
    users[1].IPAddr = 0xC0A8010A;
    users[2].UserLock = 1;
    const BYTE mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::memcpy(users[2].macAddr, mac, 6);
    return users;
}

// The manager is filled before the centre is created and, being declared earlier, is destroyed
// after it.
bool SnapConfigUsers(const char* path) {
    CLanguage language;
    CUserManager manager;
    manager.SetUserList(GalleryUsers());
    // Type 0 is the one the "admin" account has in GalleryUsers, so the page is drawn as that kind
    // of user sees it.
    Session().m_nCurUserType = 0;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    CDlgConfig centre;
    if (!centre.Create(main)) {
        main->DestroyWindow();
        return false;
    }
    centre.MoveWindow(0, 0, 760, 520);
    centre.ShowWindow(SW_SHOW);
    // The user page is chosen first; then a row of its list is selected and the buttons are
    // brought in line with that selection.
    centre.SelectPage(CDlgConfig::PAGE_USER);
    centre.m_dlgUser.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    centre.m_dlgUser.UpdateButtons();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    centre.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

// Opens the dialog in its modify mode on the second account, "guard", with four named cameras in
// use and tab 4 in front.
bool SnapAddUser(const char* path) {
    const char* cameras[] = {"Gate", "Lobby", "Car park", "Stairs"};
    for (int c = 0; c < 4; ++c) {
        theApp.m_Dev[c].IsUsed = 1;
        std::strcpy(theApp.m_Dev[c].Camera.CameraName, cameras[c]);
    }
    Session().m_nCurUserType = 0;
    const std::vector<NvrUserRecord> users = GalleryUsers();
    CDlgAddUser dlg(CDlgAddUser::MODE_MODIFY, users[1], users);
    const bool saved = SnapDialog(path, dlg, CDlgAddUser::IDD, [&] { dlg.SelectTab(4); });
    // Takes the four slots out of use again for the pages that follow; the names stay in them.
    for (int c = 0; c < 4; ++c)
        theApp.m_Dev[c].IsUsed = 0;
    return saved;
}

// Pages are numbered from `first` in the order of this list, so inserting one shifts the file
// numbers of those after it.
int SnapSystemPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"system-login", SnapLogin},
                                                      {"system-password", SnapPassword},
                                                      {"system-worklog", SnapWorkLog},
                                                      {"system-worklog-query", SnapWorkLogQuery},
                                                      {"system-exceptions", SnapExceptions},
                                                      {"system-shortkeys", SnapShortKeys},
                                                      {"system-cpu-meter", SnapCpuMeter},
                                                      {"system-config-centre", SnapConfigCentre},
                                                      {"system-config-users", SnapConfigUsers},
                                                      {"system-add-user", SnapAddUser},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
