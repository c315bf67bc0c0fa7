/*
 * Runs the configuration centre: a frame holding one dialog with a column of page buttons, of
 * which the chosen page is shown and the others are hidden. The centre owns its pages and reaches
 * them through an array of window pointers, where a registered maker may replace a built-in page.
 * Leaving a page with unsaved edits first asks whether to save them. The system page loads its
 * record from the configuration owner, reads the controls into a copy and takes that copy over
 * only after the owner has stored it. Size changes run from the frame to the dialog, its page area
 * and then the pages.
 */
#include "config/system/cfg_center.h"

#include "config/system/cfg_rules.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "ui/skinscroll.h"
#include "ui/toolkit.h"
#include "ui/vyktabctrl.h"

#include "platform/gui/commdlg.h"
#include "platform/win32/drives.h"

#include <cstring>

namespace {

// Log sub-type of a saved change of the system parameters.
constexpr LONG kLogSystemModified = 350;
// Leave questions by leave index.
UINT LeaveQuestion(int index) {
    // Takes a leave index as listed in kLeaveIndex. Indexes 0, 1 and 6 have a question of their
    // own, and index 8 gets the default one.
    switch (index) {
    case 0:
        return 1729;
    case 1:
        return 1730;
    case 6:
        return 1731;
    default:
        return 1753;
    }
}

// The record fields are fixed-size arrays that may be filled to the last byte without a NUL, so
// the length is bounded by the field size.
CString FieldText(const char* field, size_t size) {
    return CString(field, static_cast<int>(strnlen(field, size)));
}

// The whole field is cleared before the copy, so no bytes of a longer old text stay behind a
// shorter new one. The copy relies on CfgFitText returning no more than size bytes.
void CopyField(char* field, size_t size, const std::string& text) {
    const std::string fitted = CfgFitText(text, size);
    std::memset(field, 0, size);
    std::memcpy(field, fitted.data(), fitted.size());
}

// Returns an empty string both when the operator cancels and when the chosen item has no file
// system path, so callers need to test only for empty.
std::string SystemFolderPicker(CWnd* owner) {
    char name[MAX_PATH] = {};
    const CString title = SystemText(1228);
    BROWSEINFO info{};
    info.hwndOwner = owner ? owner->m_hWnd : nullptr;
    info.pszDisplayName = name;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST list = SHBrowseForFolder(&info);
    if (!list)
        return {};
    char path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDList(list, path);
    // The shell allocates the item list and the caller has to free it, whether or not the path
    // could be read.
    ILFree(list);
    return ok ? std::string(path) : std::string();
}

// The old entries are dropped first, so filling a list twice does not double it. The order of the
// texts matters: the pages save and show a setting by its index in the list.
void FillList(CWnd* dlg, int id, const std::vector<CString>& texts) {
    dlg->SendDlgItemMessage(id, CB_RESETCONTENT, 0, 0);
    for (const CString& t : texts)
        dlg->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(t)));
}

// Gives CB_ERR (-1) for a missing control as well as for a list with nothing selected, so each
// caller has to cope with -1.
int Selection(CWnd* dlg, int id) {
    return dlg->GetDlgItem(id) ? static_cast<int>(dlg->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0)) : CB_ERR;
}

void Select(CWnd* dlg, int id, int index) {
    dlg->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string ItemText(CWnd* dlg, int id) {
    CString text;
    dlg->GetDlgItemText(id, text);
    return std::string(text);
}

// An OLE date carries its time as the size of the fraction, even before day zero: -1.25 means
// 06:00 on the day before 30 December 1899. Dropping the sign first gives 0.25 for both 1.25 and
// -1.25.
double TimeOfDay(double oleDate) {
    const double day = oleDate < 0 ? -oleDate : oleDate;
    return day - static_cast<long long>(day);
}

} // namespace

// ---- system page ----

void (*CDlgCfgLocal::s_pfnSetLockTime)(int) = nullptr;
// The folder choice goes through this pointer so that it can be replaced. OnBrowse treats a null
// pointer like a cancelled choice.
std::string (*CDlgCfgLocal::s_pfnPickFolder)(CWnd*) = &SystemFolderPicker;

BEGIN_MESSAGE_MAP(CDlgCfgLocal, CDialog)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_BN_CLICKED(IDC_CANCEL, OnCancelEdits)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_CBN_SELCHANGE(IDC_REBOOT, OnRebootChanged)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_MESSAGE(WM_SYSTEM_CHANGED, OnSystemChanged)
END_MESSAGE_MAP()

void StretchPageTitle(CWnd* page, CPanelTitle& title, int width) {
    // The page can get WM_SIZE before its title control is subclassed, and some pages have no
    // title at all; both cases end here.
    if (!title.m_hWnd)
        return;
    CRect r;
    title.GetWindowRect(&r);
    page->ScreenToClient(&r);
    // The left edge, top and height stay and only the width follows the page: with the title at x
    // = 10 and a page 800 wide it becomes 790. A page narrower than the left edge gives width 0,
    // not a negative one.
    title.MoveWindow(r.left, r.top, std::max(0, width - r.left), r.Height());
}

void PlaceListAndButtons(CWnd* page, CWnd& list, std::initializer_list<CWnd*> buttonsFromRight, int cx,
                         int cy, int gap) {
    // Sizing may arrive before the controls exist. The first button is also read below for the
    // common size, so an empty list must not get past this point.
    if (!list.m_hWnd || buttonsFromRight.size() == 0)
        return;
    // A list with skinned scroll bars stands in its frame, which keeps the list's place: the frame
    // moves, and the list fills it. Moved alone, the list would keep its first size and leave what
    // the frame covers beyond it unpainted.
    CWnd* placed = &list;
    if (CSkinScrollWnd* frame = SkinScrollFrameOf(list.m_hWnd))
        placed = frame;
    CRect place, button;
    placed->GetWindowRect(&place);
    page->ScreenToClient(&place);
    (*buttonsFromRight.begin())->GetWindowRect(&button);
    const int w = button.Width(), h = button.Height();
    // Leaves one gap above and one below the button row. With cy = 600, a button height of 30 and
    // a gap of 10 the list ends at 550 and the buttons fill 560 to 590. On a very low page the
    // list still keeps 40 pixels.
    const int bottom = std::max(static_cast<int>(place.top) + 40, cy - h - 2 * gap);
    placed->MoveWindow(place.left, place.top, std::max(40, cx - 2 * static_cast<int>(place.left)),
                       bottom - place.top);
    // The right margin equals the list's left margin. With cx = 800, left = 10, a button width of
    // 80 and a gap of 10 the first button stands at 710 and the next at 620.
    int x = cx - static_cast<int>(place.left) - w;
    for (CWnd* b : buttonsFromRight) {
        b->MoveWindow(x, bottom + gap, w, h);
        x -= w + gap;
    }
}

// Fills the lists before loading the record, because a selection by index needs its entries to be
// there. The controls are subclassed here once, after the base class has made the dialog ready.
BOOL CDlgCfgLocal::OnInitDialog() {
    CDialog::OnInitDialog();
    m_title.SubclassDlgItem(IDC_TITLE, this);
    m_title.SetTitle(SystemText(1001), SystemText(1002));
    for (auto [button, id] :
         {std::pair{&m_btnSave, IDC_SAVE}, {&m_btnCancel, IDC_CANCEL}, {&m_btnBrowse, IDC_BROWSE}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    const CString second = SystemText(1019), minute = SystemText(1020), day = SystemText(1021);
    const CString on = SystemText(1022), off = SystemText(1024);
    FillList(this, IDC_FORMAT, {"JPEG", "BMP"});
    // This list and the cycle, lock and urgent lists run parallel to the value arrays used in
    // ShowSystemParam and ReadLists. An entry added or moved here needs the same change in its
    // array, or another value is saved than the one shown.
    FillList(this, IDC_LOGDAYS, {"7" + day, "15" + day, "30" + day, "60" + day, "90" + day, "120" + day});
    FillList(this, IDC_CYCLE,
             {"3" + second, "5" + second, "10" + second, "15" + second, "30" + second, "1" + minute});
    // "On" comes first, so index 0 means on. The record's Beep and Enable hold that index itself:
    // 0 is on and 1 is off.
    FillList(this, IDC_BEEP, {on, off});
    FillList(this, IDC_LOCK,
             {off, SystemText(1025), SystemText(1026), SystemText(1027), SystemText(1028), SystemText(1029)});
    FillList(this, IDC_REBOOT, {on, off});
    std::vector<CString> days;
    // Seven consecutive texts, giving indexes 0 to 6, the same range that ShowSystemParam accepts
    // for RebootDay.
    for (UINT id = 1030; id <= 1036; ++id)
        days.push_back(SystemText(id));
    FillList(this, IDC_REBOOTDAY, days);
    FillList(this, IDC_URGENT,
             {"15" + second, "30" + second, "45" + second, "1" + minute, "1.5" + minute, "2" + minute,
              "3" + minute});
    // 32-byte fields with their NUL.
    SendDlgItemMessage(IDC_OSUSER, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_OSPASSWORD, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_REBOOTTIME, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(" HH : mm : ss"));
    Load();
    // Set last, because OnShowWindow reloads the page only once this is true; a show message
    // during creation would otherwise select entries in lists that are still empty.
    m_bInitialised = TRUE;
    return TRUE;
}

// Replaces the working copy and overwrites the controls, so any unsaved edits on the page are
// lost.
void CDlgCfgLocal::Load() {
    m_record = ConfigOwner().SystemParam();
    ShowSystemParam(m_record);
}

void CDlgCfgLocal::ShowSystemParam(SystemParamRecord r) {
    // A stored value outside the list falls back to the first entry, so a damaged or unset row
    // still shows a valid choice. The beep, reboot and day lists do the same.
    Select(this, IDC_FORMAT, r.CappicMode <= 1 ? r.CappicMode : 0);
    Select(this, IDC_BEEP, r.Beep <= 1 ? r.Beep : 0);
    Select(this, IDC_REBOOT, r.Enable <= 1 ? r.Enable : 0);
    Select(this, IDC_REBOOTDAY, r.RebootDay <= 6 ? static_cast<int>(r.RebootDay) : 0);
    Select(this, IDC_LOGDAYS, CfgIndexOfValue(kLogSaveDaysList, static_cast<int>(r.LogSaveDays)));
    Select(this, IDC_CYCLE, CfgIndexOfValue(kChannelChangeList, static_cast<int>(r.ChannelChange)));
    Select(this, IDC_LOCK, CfgIndexOfValue(kLockScreenList, static_cast<int>(r.LockScreen)));
    Select(this, IDC_URGENT, CfgIndexOfValue(kUrgentRecTimeList, static_cast<int>(r.urgentRecTime)));
    SetDlgItemText(IDC_PICPATH, FieldText(r.CappicPath, sizeof r.CappicPath));
    SetDlgItemText(IDC_CUTPATH, FieldText(r.CutPath, sizeof r.CutPath));
    SetDlgItemText(IDC_OSUSER, FieldText(r.OSuser, sizeof r.OSuser));
    // The stored password is not displayed. An empty edit later means that it is unchanged, in the
    // save as well as in the test for changes.
    SetDlgItemText(IDC_OSPASSWORD, "");
    SYSTEMTIME st = OleDateToSystemTime(TimeOfDay(r.RebootTime.GetDate()));
    // Only the time of day counts, but the picker wants a complete valid date, so a fixed one is
    // put in place of the date that came with the conversion.
    st.wYear = 2000, st.wMonth = 1, st.wDay = 1;
    SendDlgItemMessage(IDC_REBOOTTIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    // Enable is 0 when the reboot is on, hence the comparison with 0.
    EnableReboot(r.Enable == 0);
}

void CDlgCfgLocal::EnableReboot(BOOL on) {
    for (int id : {IDC_OSUSER, IDC_OSPASSWORD, IDC_REBOOTDAY, IDC_REBOOTTIME})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on);
}

// Index 0 is "on". Switching the reboot off greys its fields but leaves their contents, so
// switching it on again brings them back.
void CDlgCfgLocal::OnRebootChanged() {
    EnableReboot(Selection(this, IDC_REBOOT) == 0);
}

// Copies the controls that can be taken over without checks; the reboot settings are left to the
// callers. It is shared by the save and the test for changes, so both turn a selection into a
// value in the same way. FALSE means that there is no window to read and that the record is
// untouched.
BOOL CDlgCfgLocal::ReadLists(SystemParamRecord& r) {
    if (!m_hWnd)
        return FALSE;
    const int format = Selection(this, IDC_FORMAT);
    // A list without a selection gives -1 and so ends up as 0, the first entry; Beep below works
    // alike.
    r.CappicMode = static_cast<BYTE>(format == 1 ? 1 : 0);
    CopyField(r.CappicPath, sizeof r.CappicPath, ItemText(this, IDC_PICPATH));
    CopyField(r.CutPath, sizeof r.CutPath, ItemText(this, IDC_CUTPATH));
    r.urgentRecTime =
        static_cast<DWORD>(CfgValueAtIndex(kUrgentRecTimeList, Selection(this, IDC_URGENT), 15));
    r.LogSaveDays = static_cast<DWORD>(CfgValueAtIndex(kLogSaveDaysList, Selection(this, IDC_LOGDAYS), 7));
    r.Beep = static_cast<BYTE>(Selection(this, IDC_BEEP) == 1 ? 1 : 0);
    r.LockScreen = static_cast<DWORD>(CfgValueAtIndex(kLockScreenList, Selection(this, IDC_LOCK), 0));
    r.ChannelChange = static_cast<DWORD>(CfgValueAtIndex(kChannelChangeList, Selection(this, IDC_CYCLE), 3));
    return TRUE;
}

// Without the control or a valid time in it the result is the zeroed value.
static StoredOleTime PickerTime(CWnd* dlg) {
    StoredOleTime t{};
    SYSTEMTIME st{};
    if (dlg->GetDlgItem(CDlgCfgLocal::IDC_REBOOTTIME) &&
        dlg->SendDlgItemMessage(CDlgCfgLocal::IDC_REBOOTTIME, DTM_GETSYSTEMTIME, 0,
                                reinterpret_cast<LPARAM>(&st)) == GDT_VALID) {
        SYSTEMTIME only{};
        // 30 December 1899 is day zero of OLE dates, so the stored value is the bare fraction of a
        // day: 06:00:00 becomes 0.25.
        only.wYear = 1899, only.wMonth = 12, only.wDay = 30;
        only.wHour = st.wHour, only.wMinute = st.wMinute, only.wSecond = st.wSecond;
        t = MakeStoredOleTime(only);
    }
    return t;
}

// Returns 1 when the record is stored, 0 when the input or the database refused it and the
// operator has been told, and -1 when the page has no window.
int CDlgCfgLocal::SaveSystemParam() {
    // Starts from the loaded record, so fields that the page does not set keep their values when
    // the whole record is written.
    SystemParamRecord r = m_record;
    if (!ReadLists(r))
        return -1;
    // With the reboot switched off, only the flag changes. User, password, day and time stay as
    // stored and are not checked. Anything but index 1, a missing selection included, counts as
    // on.
    if (Selection(this, IDC_REBOOT) == 1) {
        r.Enable = 1;
    } else {
        // Each check returns before anything is stored and puts the focus on the edit at fault;
        // what was typed stays on the page for correction.
        std::string user = ItemText(this, IDC_OSUSER);
        if (user.empty()) {
            InfoBox(1614);
            GetDlgItem(IDC_OSUSER)->SetFocus();
            return 0;
        }
        if (!IsSafeSqlText(user)) {
            InfoBox(1613);
            GetDlgItem(IDC_OSUSER)->SetFocus();
            return 0;
        }
        std::string password = ItemText(this, IDC_OSPASSWORD);
        if (!IsSafeSqlText(password)) {
            InfoBox(1615);
            GetDlgItem(IDC_OSPASSWORD)->SetFocus();
            return 0;
        }
        SetDlgItemText(IDC_OSUSER, user.c_str());
        r.Enable = 0;
        CopyField(r.OSuser, sizeof r.OSuser, user);
        // An empty password edit keeps the stored password (it is never shown).
        if (!password.empty())
            CopyField(r.OSpassword, sizeof r.OSpassword, password);
        // Turns a missing selection (-1) into day 0; cast directly, -1 would become a huge
        // unsigned day.
        r.RebootDay = static_cast<DWORD>(std::max(0, Selection(this, IDC_REBOOTDAY)));
        r.RebootTime = PickerTime(this);
    }
    // The database first: memory changes only once the row is stored.
    if (ConfigOwner().SetSystemParam(r) != ConfigStatus::Ok) {
        InfoBox(9302);
        return 0;
    }
    // From here the stored record is the base for the next save, and the password edit is emptied
    // again as after a load.
    m_record = r;
    SetDlgItemText(IDC_OSPASSWORD, "");
    // The new lock time is handed on at once, so it applies without waiting for a reload. Nobody
    // need be registered for it.
    if (s_pfnSetLockTime)
        s_pfnSetLockTime(static_cast<int>(r.LockScreen));
    return 1;
}

// Compares what the controls would save with the owner's current record, not with the copy taken
// at load. Nothing is checked or stored here. Without a window the answer is 0, unchanged.
int CDlgCfgLocal::IsSystemParamChanged() {
    SystemParamRecord r = m_record;
    if (!ReadLists(r))
        return 0;
    const SystemParamRecord s = ConfigOwner().SystemParam();
    const int reboot = Selection(this, IDC_REBOOT);
    const BYTE enable = static_cast<BYTE>(reboot == 1 ? 1 : 0);
    const std::string user = ItemText(this, IDC_OSUSER);
    const std::string password = ItemText(this, IDC_OSPASSWORD);
    const int day = Selection(this, IDC_REBOOTDAY);
    const StoredOleTime time = PickerTime(this);
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    // Times are compared as whole minutes, rounded to the nearest: 0.25 gives 360.5 and so 360.
    // 06:00:20 also gives 360, so a difference of a few seconds does not by itself count as a
    // change.
    auto minutes = [](const StoredOleTime& t) {
        return static_cast<long>(TimeOfDay(t.GetDate()) * 1440.0 + 0.5);
    };
    return r.Beep != s.Beep || r.CappicMode != s.CappicMode ||
           text(r.CappicPath, sizeof r.CappicPath) != text(s.CappicPath, sizeof s.CappicPath) ||
           text(r.CutPath, sizeof r.CutPath) != text(s.CutPath, sizeof s.CutPath) ||
           r.ChannelChange != s.ChannelChange || r.LogSaveDays != s.LogSaveDays ||
           r.urgentRecTime != s.urgentRecTime || r.LockScreen != s.LockScreen || enable != s.Enable ||
           user != text(s.OSuser, sizeof s.OSuser) ||
           (!password.empty() && password != text(s.OSpassword, sizeof s.OSpassword)) ||
           day != static_cast<int>(s.RebootDay) || minutes(time) != minutes(s.RebootTime);
}

void CDlgCfgLocal::OnSave() {
    // The save tells the operator why it refused or failed; the button's press is logged either way.
    SaveSystemParam();
    QueueOperationLog(kLogSystemModified);
}

void CDlgCfgLocal::OnCancelEdits() {
    Load();
}

void CDlgCfgLocal::OnBrowse() {
    std::string folder = s_pfnPickFolder ? s_pfnPickFolder(this) : std::string();
    if (!folder.empty()) {
        // The first three characters of a drive path are its root, the form that GetDriveType
        // expects: "D:\pics" gives "D:\".
        const std::string root = folder.substr(0, 3);
        // A result other than 0 is the text number of the reason for the refusal; the path on the
        // page then stays as it was.
        if (const UINT refusal = CfgCheckSnapshotFolder(folder, GetDriveType(root.c_str()))) {
            InfoBox(refusal);
            return;
        }
        // Only the edit changes here; the folder reaches the record with the next save.
        SetDlgItemText(IDC_PICPATH, folder.c_str());
    }
}

void CDlgCfgLocal::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Each showing starts from the stored record, so edits left from an earlier visit do not come
    // back.
    if (show && m_bInitialised)
        Load();
}

void CDlgCfgLocal::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    StretchPageTitle(this, m_title, cx);
}

// Sent when the parameters were changed elsewhere. The page takes over the new record, dropping
// edits in progress, and passes the lock time on as a save would.
LRESULT CDlgCfgLocal::OnSystemChanged(WPARAM, LPARAM) {
    Load();
    if (s_pfnSetLockTime)
        s_pfnSetLockTime(static_cast<int>(ConfigOwner().SystemParam().LockScreen));
    return 1;
}

BOOL CDlgCfgLocal::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    // While the system is locked, presses on the window frame are swallowed, so it cannot be
    // dragged or resized by them.
    if (IsSystemLocked() && (msg->message == WM_NCLBUTTONDOWN || msg->message == WM_NCLBUTTONDBLCLK))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- pages without settings of their own yet ----

BEGIN_MESSAGE_MAP(CCfgPlainPage, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CCfgPlainPage::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    StretchPageTitle(this, m_title, cx);
}

BOOL CCfgPlainPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The title control is optional for these pages. Without it m_title stays without a window,
    // and StretchPageTitle then does nothing in OnSize.
    if (GetDlgItem(1039)) {
        m_title.SubclassDlgItem(1039, this);
        m_title.SetTitle(SystemText(m_titleId), "");
    }
    return TRUE;
}

BOOL CCfgPlainPage::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- configuration centre ----

const UINT CDlgConfig::kButtonIds[PAGE_COUNT] = {1157, 1680, 1323, 1162, 1160, 1324, 1443, 1161, 1163};
// This array, kButtonIds, kLeaveIndex, s_pageMakers and m_pages all use the page number as index,
// so a page added or moved has to be changed in each of them.
const UINT CDlgConfig::kButtonTexts[PAGE_COUNT] = {1038, 1003, 1039, 1043, 1041, 1040, 1046, 1042, 1045};
// -1 marks a page that is left without a question. The other values equal their page number, and
// GetCurrentPage, LeavePage and LeaveQuestion spell out the same set 0, 1, 6, 8.
const int CDlgConfig::kLeaveIndex[PAGE_COUNT] = {0, 1, -1, -1, -1, -1, 6, -1, 8};
// A maker has to be registered before the dialog is created, since OnInitDialog reads this table
// once. Null keeps the built-in page.
CDlgConfig::PageMaker CDlgConfig::s_pageMakers[PAGE_COUNT] = {};

BEGIN_MESSAGE_MAP(CDlgConfig, CDialog)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgConfig::CDlgConfig() : CDialog(IDD) {
    // The pointers first lead to the built-in member pages, so none is null even before the
    // windows exist. Other code therefore tests m_hWnd and not the pointer.
    m_pages[0] = &m_dlgLocal;
    m_pages[1] = &m_dlgNet;
    m_pages[2] = &m_dlgCamera;
    m_pages[3] = &m_dlgOther;
    m_pages[4] = &m_dlgRecord;
    m_pages[5] = &m_dlgAlarm;
    m_pages[6] = &m_dlgDevice;
    m_pages[7] = &m_dlgUser;
    m_pages[8] = &m_dlgEmail;
}

BOOL CDlgConfig::OnInitDialog() {
    CDialog::OnInitDialog();
    // This one brush serves both OnEraseBkgnd and OnCtlColor and has to live as long as the
    // window.
    m_brush.CreateSolidBrush(RGB(0x26, 0x2D, 0x35));
    for (int i = 0; i < PAGE_COUNT; ++i) {
        if (s_pageMakers[i])
            m_madePages[i].reset(s_pageMakers[i](this));
        // m_madePages owns the page and m_pages only points to it, so the owner must not be reset
        // while the array is in use. A maker that returns null leaves the built-in page in place.
        if (m_madePages[i])
            m_pages[i] = m_madePages[i].get();
    }
    // Creation order of the pages: alarm, channel, system, group, record, user, other, device, network.
    m_dlgAlarm.Create(this);
    // The built-in channel page gets a window only if no maker has replaced it; the record page
    // below follows the same rule.
    if (m_pages[PAGE_CHANNEL] == &m_dlgCamera)
        m_dlgCamera.Create(this);
    m_dlgLocal.Create(this);
    m_dlgOther.Create(this);
    if (m_pages[PAGE_RECORD] == &m_dlgRecord)
        m_dlgRecord.Create(this);
    m_dlgUser.Create(this);
    m_dlgEmail.Create(this);
    m_dlgDevice.Create(this);
    m_dlgNet.Create(this);
    for (int i = 0; i < PAGE_COUNT; ++i) {
        m_buttons[i].SubclassDlgItem(kButtonIds[i], this);
        m_buttons[i].SetWindowText(SystemText(kButtonTexts[i]));
        LookSelected(i, i == PAGE_SYSTEM);
    }
    CRect area;
    if (CWnd* place = GetDlgItem(IDC_PAGE_AREA)) {
        place->GetWindowRect(&area);
        ScreenToClient(&area);
        for (CWnd* page : m_pages)
            if (page->m_hWnd)
                page->MoveWindow(&area, FALSE);
    }
    // The system page is shown directly, without SelectPage, to match the button marked as
    // selected in the loop above; there is no previous page to leave.
    m_dlgLocal.ShowWindow(SW_SHOW);
    m_bChannelPage = 0;
    return TRUE;
}

// Only paints the button; which page is visible is decided by the callers. The colours for the
// resting and the focused state are the same, so keeping the focus does not make a button look
// selected.
void CDlgConfig::LookSelected(int page, BOOL selected) {
    CButtonST& b = m_buttons[page];
    if (!b.m_hWnd)
        return;
    b.SetFlatStyle(TRUE, FALSE);
    const COLORREF face = selected ? RGB(0x4E, 0x6A, 0x8C) : RGB(0x3A, 0x36, 0x34);
    b.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, face, FALSE);
    b.SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, face, FALSE);
    b.SetStateColor(CButtonST::BTNST_COLOR_BK_IN, RGB(0x5A, 0x7A, 0xA0), FALSE);
    b.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(0xE6, 0xE6, 0xE6), FALSE);
    b.SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xE6, 0xE6, 0xE6), FALSE);
    b.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0xFF, 0xFF, 0xFF), TRUE);
}

// Returns a page number for any visible page, unlike GetCurrentPage, which returns a leave index.
// IsWindowVisible also needs visible parents, so both give -1 while the centre itself is hidden.
int CDlgConfig::VisiblePage() {
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (m_pages[i]->m_hWnd && m_pages[i]->IsWindowVisible())
            return i;
    return -1;
}

// Looks only at the four pages that have a leave index; -1 covers the other pages as well as no
// page at all, and ConfirmLeavePage lets it pass.
int CDlgConfig::GetCurrentPage() {
    for (int page : {0, 1, 6, 8})
        if (m_pages[page]->m_hWnd && m_pages[page]->IsWindowVisible())
            return kLeaveIndex[page];
    return -1;
}

CCfgLeavePage* CDlgConfig::LeavePage(int leaveIndex) {
    // The system and network pages and the mail tab of the other page keep edits of their own; the others
    // save as they change.
    return leaveIndex == 0   ? static_cast<CCfgLeavePage*>(&m_dlgLocal)
           : leaveIndex == 1 ? static_cast<CCfgLeavePage*>(&m_dlgNet)
           : leaveIndex == 6 ? static_cast<CCfgLeavePage*>(&m_dlgDevice)
           : leaveIndex == 8 ? static_cast<CCfgLeavePage*>(&m_dlgEmail.m_mail)
                             : nullptr;
}

// Zero keeps the operator on the page. OK saves and hands back the result of the save, so a
// refused save stops the change of page; Cancel in the question drops the edits and goes on.
int CDlgConfig::ConfirmLeavePage(int leaveIndex) {
    if (leaveIndex != 0 && leaveIndex != 1 && leaveIndex != 6 && leaveIndex != 8)
        return 1;
    CCfgLeavePage* page = LeavePage(leaveIndex);
    CWnd* window = nullptr;
    // The window is looked up through m_pages, because the object with the edits may be only a
    // part of the page: for index 8 it is the mail tab, while the visible window is the whole
    // page.
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (kLeaveIndex[i] == leaveIndex)
            window = m_pages[i];
    // HasChanges is asked last, so the controls are compared only on a page that is really on
    // screen.
    if (!page || !window || !window->m_hWnd || !window->IsWindowVisible() || !page->HasChanges())
        return 1;
    if (AfxMessageBox(SystemText(LeaveQuestion(leaveIndex)), MB_OKCANCEL | MB_ICONWARNING | 0x80000) == IDOK)
        return page->SavePage();
    page->DiscardPage();
    return 1;
}

// Leaves no page visible and no button marked; the caller has to show a page afterwards.
void CDlgConfig::ResetPageButtons() {
    for (int i = 0; i < PAGE_COUNT; ++i) {
        LookSelected(i, FALSE);
        if (m_pages[i]->m_hWnd)
            m_pages[i]->ShowWindow(SW_HIDE);
    }
}

void CDlgConfig::SelectPage(int page) {
    if (page < 0 || page >= PAGE_COUNT || !m_pages[page]->m_hWnd)
        return;
    // Pressing the button of the open page does nothing, so its edits are neither questioned nor
    // reloaded.
    if (m_pages[page]->IsWindowVisible())
        return;
    // This must come before the pages are hidden, because ConfirmLeavePage ignores a page that is
    // not visible.
    if (!ConfirmLeavePage(GetCurrentPage()))
        return;
    ResetPageButtons();
    LookSelected(page, TRUE);
    m_buttons[page].Invalidate();
    m_pages[page]->ShowWindow(SW_SHOW);
    // Remembers the channel page while the whole centre is hidden, when visibility can no longer
    // tell; OnShowWindow uses it.
    m_bChannelPage = page == PAGE_CHANNEL ? 1 : 0;
}

void CDlgConfig::EnablePages(BOOL configureRight) {
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (i != PAGE_USER && m_buttons[i].m_hWnd)
            m_buttons[i].EnableWindow(configureRight);
    // Another user may be logged in: the users page shows what this one may do.
    if (m_dlgUser.m_hWnd) {
        m_dlgUser.Refresh();
        m_dlgUser.UpdateButtons();
    }
    // With the centre hidden this is -1, so a user without the right is moved to the users page
    // then too.
    const int visible = VisiblePage();
    if (!configureRight && visible != PAGE_USER && m_dlgUser.m_hWnd) {
        // Unsaved edits of a page the user may not use are dropped, not saved.
        ResetPageButtons();
        LookSelected(PAGE_USER, TRUE);
        m_dlgUser.ShowWindow(SW_SHOW);
        m_bChannelPage = 0;
    }
}

BOOL CDlgConfig::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        for (int i = 0; i < PAGE_COUNT; ++i) {
            if (LOWORD(wParam) == kButtonIds[i]) {
                if (m_buttons[i].m_hWnd && m_buttons[i].IsWindowEnabled())
                    SelectPage(i);
                // Handled even if the button is disabled, so a click on a page button does not
                // travel on to the base class.
                return TRUE;
            }
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgConfig::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    CWnd* place = GetDlgItem(IDC_PAGE_AREA);
    // WM_SIZE can arrive during creation, before OnInitDialog has made the pages.
    if (!place || !m_dlgLocal.m_hWnd)
        return;
    CRect area;
    place->GetWindowRect(&area);
    ScreenToClient(&area);
    for (CWnd* page : m_pages)
        if (page->m_hWnd)
            page->MoveWindow(&area, TRUE);
}

void CDlgConfig::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // The channel page reloads its data whenever it is shown again.
    CWnd* channel = m_pages[PAGE_CHANNEL];
    if (show && m_bChannelPage && channel->m_hWnd) {
        // A child does not get WM_SHOWWINDOW just because its parent is shown. Hiding and showing
        // it again sends that message, which the page takes as its sign to reload.
        channel->ShowWindow(SW_HIDE);
        channel->ShowWindow(SW_SHOW);
    }
}

BOOL CDlgConfig::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, &m_brush);
    // TRUE tells Windows that the background is done, so it is not erased a second time.
    return TRUE;
}

HBRUSH CDlgConfig::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The base handler is not called; controls get the dialog's dark brush as background.
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

BOOL CDlgConfig::PreTranslateMessage(MSG* msg) {
    // The focus may stay on a page button: a page's list or tree scrolls under the pointer.
    if (FilterDialogInput(msg) || PassWheelToWindowUnder(m_hWnd, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- frame ----

BEGIN_MESSAGE_MAP(CSetupFrame, CFrameUI)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

int CSetupFrame::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1 from WM_CREATE makes Windows give up the frame, so a frame without its
    // configuration dialog does not come into being.
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    if (!m_dlgConfig.Create(this))
        return -1;
    m_dlgConfig.ShowWindow(SW_SHOWNORMAL);
    return 0;
}

void CSetupFrame::OnSize(UINT type, int cx, int cy) {
    CFrameUI::OnSize(type, cx, cy);
    // The frame is sized before OnCreate has made the dialog as well.
    if (!m_dlgConfig.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // This already sends the dialog a WM_SIZE, but its pages are then placed by the old page area;
    // hence the second, explicit WM_SIZE below, after the area has moved.
    m_dlgConfig.MoveWindow(0, 0, client.Width(), client.Height());
    if (CWnd* place = m_dlgConfig.GetDlgItem(CDlgConfig::IDC_PAGE_AREA)) {
        CRect area;
        place->GetWindowRect(&area);
        m_dlgConfig.ScreenToClient(&area);
        // The area runs from its left edge to the right and bottom of the frame: with left = 200
        // and a client width of 1000 it becomes 800 wide.
        place->MoveWindow(area.left, 0, std::max(0, client.Width() - area.left), client.Height());
        // The pages follow the page area.
        m_dlgConfig.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    }
    m_dlgConfig.ShowWindow(SW_SHOW);
}

void CSetupFrame::OnShowWindow(BOOL show, UINT status) {
    CFrameUI::OnShowWindow(show, status);
    if (!m_dlgConfig.m_hWnd)
        return;
    // The dialog gets its own hide and show, which lets its OnShowWindow bring the channel page up
    // to date.
    m_dlgConfig.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSetupFrame::OnClose() {
    if (m_dlgConfig.m_hWnd)
        m_dlgConfig.ShowWindow(SW_HIDE);
    CFrameUI::OnClose();
}

void CSetupFrame::OnDestroy() {
    // The dialog is taken down while the frame's window still exists, before the base class
    // handles the destruction.
    if (m_dlgConfig.m_hWnd)
        m_dlgConfig.DestroyWindow();
    CFrameUI::OnDestroy();
}
