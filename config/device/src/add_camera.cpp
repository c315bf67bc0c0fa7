/*
 * Gathers network camera channels to add, in a dialog that overlays three pages and shows one at a
 * time. The address pages log in to a device, turn its answer into entries in m_arrDevice and list
 * them as rows with check boxes; each row's item data is the index of its entry. The
 * single-address page asks on the UI thread, while the range page gives a detached worker its own
 * RangeScan and receives one posted message per address, then a closing one. OK collects the
 * checked entries of the shown page together with that page's user name and password.
 */
#include "config/device/add_camera.h"

#include "config/device/discovery_page.h"
#include "config/system/dialog_kit.h"
#include "engine/app_object.h"
#include "ui/post_target.h"
#include "ui/skinscroll.h"
#include "ui/small.h"

#include "sdk/ombra/ombra_sdk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace {

constexpr COLORREF kPageBack = RGB(0xB9, 0xB9, 0xBB); // 0xBBB9B9 as a COLORREF
constexpr int kDefaultPort = 8000;

// Returns 0 with `answer` filled, -1 when the login fails on the password and -2 on any other
// failure. On failure `answer` stays as the caller made it; the callers single out only -1.
int AskDeviceBySdk(const char* address, LONG port, const char* user, const char* password,
                   DeviceAnswer* answer) {
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, static_cast<uint16_t>(port), user, password, &info);
    if (login < 0)
        return OMBRA_GetLastError() == OMBRA_PASSWORD_ERROR ? -1 : -2;
    answer->online = true;
    // The serial may fill its field with no terminating zero, so the field's size bounds the
    // length.
    answer->serial.assign(reinterpret_cast<const char*>(info.serial),
                          strnlen(reinterpret_cast<const char*>(info.serial), sizeof info.serial));
    answer->deviceType = info.deviceType;
    answer->channelCount = info.channelCount;
    // The login serves only to read the device information, so the session is closed before
    // returning.
    OMBRA_Logout(login);
    return 0;
}

// Clears the whole field first, so that nothing of a longer earlier text remains and the result
// ends in a zero: a field of 16 takes at most 15 characters. `size` must be at least 1.
void Put(char* field, size_t size, const CString& text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

} // namespace

// ---- what the address pages share ----

BEGIN_MESSAGE_MAP(CAddCamPage, CDialog)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CAddCamPage::InitPage() {
    // Called from the pages' OnInitDialog, when the controls exist. The list has to be subclassed
    // before the styles and columns are set, because those calls go through m_listChannel's
    // window.
    m_brush.CreateSolidBrush(kPageBack);
    m_listChannel.SubclassDlgItem(m_listId, this);
    m_listChannel.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_listChannel.SetItemBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    m_listChannel.InsertColumn(0, SystemText(1244), LVCFMT_LEFT, 170);
    m_listChannel.InsertColumn(1, SystemText(1050), LVCFMT_LEFT, 100);
    m_listChannel.InsertColumn(2, SystemText(1205), LVCFMT_LEFT, 80);
    m_listChannel.InsertColumn(3, SystemText(1371), LVCFMT_LEFT, 120);
    SkinWndScrol(&m_listChannel, nullptr);
    SetDlgItemText(m_userId, "admin");
    SendDlgItemMessage(m_userId, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(m_passwordId, EM_LIMITTEXT, 16, 0);
}

// WM_DESTROY reaches the page before its child windows go, so the list still has a window when the
// scroll skin is taken off.
void CAddCamPage::OnDestroy() {
    UnSkinWndScrol(&m_listChannel);
    CDialog::OnDestroy();
}

// The brush stays owned by the page, and the transparent mode lets label text show the page colour
// behind it instead of its own background.
HBRUSH CAddCamPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

CString CAddCamPage::UserName() {
    CString text;
    GetDlgItemText(m_userId, text);
    return text;
}

CString CAddCamPage::Password() {
    CString text;
    GetDlgItemText(m_passwordId, text);
    return text;
}

// `index` must be a valid position in m_arrDevice and `state` is the number of the status text.
// The index is stored as item data because a row number need not equal it: the range page can
// leave entries out of the list.
void CAddCamPage::AppendRow(size_t index, UINT state) {
    const AddDeviceItem& item = m_arrDevice[index];
    const int row = m_listChannel.InsertItem(m_listChannel.GetItemCount(), item.CameraName);
    m_listChannel.SetItemText(row, 1, item.DevIP);
    CString port;
    port.Format("%d", static_cast<int>(item.ServPort));
    m_listChannel.SetItemText(row, 2, port);
    m_listChannel.SetItemText(row, 3, SystemText(state));
    m_listChannel.SetItemData(row, index);
}

// The flag records the last all-or-none command, not the state of the rows; the menu uses it for
// its tick and to decide which way its command goes.
void CAddCamPage::CheckAllRows() {
    m_bSelectAll = TRUE;
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row)
        m_listChannel.SetCheck(row, TRUE);
}

void CAddCamPage::UncheckAllRows() {
    m_bSelectAll = FALSE;
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row)
        m_listChannel.SetCheck(row, FALSE);
}

// Appends to `out` without clearing it. FALSE means only that the user name is empty; with no row
// checked the result is TRUE and nothing is added.
BOOL CAddCamPage::GetCheckedDevices(std::vector<AddDeviceItem>& out) {
    if (UserName().IsEmpty()) {
        InfoBox(3506);
        GetDlgItem(m_userId)->SetFocus();
        return FALSE;
    }
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row) {
        const size_t index = m_listChannel.GetItemData(row);
        if (m_listChannel.GetCheck(row) && index < m_arrDevice.size())
            out.push_back(m_arrDevice[index]);
    }
    return TRUE;
}

namespace {
// TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, instead of
// sending WM_COMMAND. OnListMenu can therefore act on the choice directly.
UINT RunMenu(CMenu& menu, CPoint at, CWnd* owner) {
    return static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, owner));
}
} // namespace

// The menu runs through a pointer, so another function can supply the command without a menu on
// screen.
UINT (*CAddCamPage::s_pfnRunMenu)(CMenu&, CPoint, CWnd*) = RunMenu;

// Makes every row anew from m_arrDevice, which also renews the stored indexes. Check marks are
// lost, as the new rows start without them.
void CAddCamPage::RebuildRows() {
    m_listChannel.DeleteAllItems();
    for (size_t i = 0; i < m_arrDevice.size(); ++i)
        AppendRow(i, m_arrDevice[i].IsOnline ? 1363 : 1364);
}

BOOL CAddCamPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_RCLICK && header->idFrom == UINT_PTR(m_listId)) {
        OnListMenu();
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// Deleting works on the highlighted rows, not the checked ones; with none highlighted the command
// is greyed. The select-all command is a toggle that follows m_bSelectAll.
void CAddCamPage::OnListMenu() {
    if (m_listChannel.GetItemCount() == 0)
        return;
    const bool selected = m_listChannel.GetSelectedCount() > 0;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING | (selected ? 0 : MF_GRAYED | MF_DISABLED), ID_MENU_DELETE, SystemText(1187));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | (m_bSelectAll ? MF_CHECKED : 0), ID_MENU_SELECT_ALL, SystemText(1380));
    CPoint at;
    GetCursorPos(&at);
    const UINT command = s_pfnRunMenu(menu, at, this);
    if (command == ID_MENU_SELECT_ALL) {
        if (m_bSelectAll)
            UncheckAllRows();
        else
            CheckAllRows();
        return;
    }
    if (command != ID_MENU_DELETE || !selected ||
        AfxMessageBox(SystemText(1722), MB_OKCANCEL | MB_ICONQUESTION | 0x80000) != IDOK)
        return;
    // The selected rows' entries, the last row first, then the rows again from what is left.
    std::vector<size_t> gone;
    for (int row = m_listChannel.GetItemCount() - 1; row >= 0; --row)
        if (m_listChannel.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            gone.push_back(m_listChannel.GetItemData(row));
    // Sorting the reversed range gives descending indexes, so an erase doesn't move an entry still
    // to be erased. With 1 and 3 of five entries to go, 3 goes first, then 1; the other way round,
    // erasing 1 would shift the old entry 4 into place 3 and remove it by mistake.
    std::sort(gone.rbegin(), gone.rend());
    for (size_t index : gone)
        if (index < m_arrDevice.size())
            m_arrDevice.erase(m_arrDevice.begin() + static_cast<std::ptrdiff_t>(index));
    // The erased entries have shifted those behind them, so the indexes in the remaining rows no
    // longer fit.
    RebuildRows();
}

BOOL CAddCamPage::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- single-address page ----

int (*CDlgAddCam_SigleSel::s_pfnAskDevice)(const char*, LONG, const char*, const char*,
                                           DeviceAnswer*) = &AskDeviceBySdk;

BEGIN_MESSAGE_MAP(CDlgAddCam_SigleSel, CAddCamPage)
ON_BN_CLICKED(CDlgAddCam_SigleSel::IDC_GET, OnBtnGetChannel)
END_MESSAGE_MAP()

BOOL CDlgAddCam_SigleSel::OnInitDialog() {
    CDialog::OnInitDialog();
    InitPage();
    m_ipAddress.SubclassDlgItem(IDC_ADDRESS, this);
    SetDlgItemInt(IDC_PORT, kDefaultPort, FALSE);
    // Five digits suffice for 65535 but also admit 99999, so OnBtnGetChannel checks the range
    // again.
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, 5, 0);
    m_btnGet.SubclassDlgItem(IDC_GET, this);
    SkinDialogButton(m_btnGet);
    return TRUE;
}

// Checks address, port and user name, then asks the device and waits for the answer before it
// fills the list. An input error leaves the previous list as it was.
void CDlgAddCam_SigleSel::OnBtnGetChannel() {
    BOOL portRead = FALSE;
    const UINT port = GetDlgItemInt(IDC_PORT, &portRead, FALSE);
    DWORD value = 0;
    // IPM_GETADDRESS returns how many of the four fields are filled, so anything but 4 is an
    // incomplete address. GetDlgItemInt clears portRead when the port text is no number.
    if (!GetDlgItem(IDC_ADDRESS) || SendDlgItemMessage(IDC_ADDRESS, IPM_ISBLANK, 0, 0) ||
        SendDlgItemMessage(IDC_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value)) != 4 ||
        !portRead || port == 0 || port > 65535) {
        InfoBox(1610);
        return;
    }
    const CString user = UserName();
    if (user.IsEmpty()) {
        InfoBox(3506);
        return;
    }
    // Four numbers of up to three digits, three dots and the terminating zero: 12 + 3 + 1 = 16.
    char ip[16];
    std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", unsigned(FIRST_IPADDRESS(value)),
                  unsigned(SECOND_IPADDRESS(value)), unsigned(THIRD_IPADDRESS(value)),
                  unsigned(FOURTH_IPADDRESS(value)));
    // Rows and entries are emptied together and before the login, so that a refused password
    // leaves no rows of the device asked before.
    m_listChannel.DeleteAllItems();
    m_arrDevice.clear();
    DeviceAnswer answer;
    // Only a refused password ends here. After any other failure the untouched answer still goes
    // to DeviceChannelEntries, which decides what to list.
    const int result = s_pfnAskDevice(ip, static_cast<LONG>(port), user, Password(), &answer);
    if (result == -1) {
        InfoBox(1777);
        return;
    }
    const std::string word(SystemText(2701));
    // Taken once, so that every channel of the device is compared with the same set of slots.
    const DeviceSlots slots = CopyDeviceSlots();
    m_arrDevice = DeviceChannelEntries(ip, static_cast<LONG>(port), answer, word, [&](LONG channel) {
        return IsChannelConfigured(slots, theApp.m_FirstNetSlot, ip, static_cast<LONG>(port), channel);
    });
    for (size_t i = 0; i < m_arrDevice.size(); ++i)
        AppendRow(i, m_arrDevice[i].IsOnline ? 1363 : 1364);
    // A device that answered with channels, every one of them configured already, is told so rather
    // than left as an empty list.
    if (m_arrDevice.empty() && answer.online && answer.deviceType != 253 && answer.channelCount > 0)
        InfoBox(46197);
}

// ---- address-range page ----

BEGIN_MESSAGE_MAP(CDlgAddCam_MultiSel, CAddCamPage)
ON_BN_CLICKED(CDlgAddCam_MultiSel::IDC_GET, OnBtnGetChannel)
ON_BN_CLICKED(CDlgAddCam_MultiSel::IDC_ONLINE_ONLY, OnCheckOnlineOnly)
ON_WM_DESTROY()
ON_MESSAGE(CDlgAddCam_MultiSel::WM_RANGE_RESULT, OnRangeResult)
ON_MESSAGE(CDlgAddCam_MultiSel::WM_RANGE_DONE, OnRangeDone)
END_MESSAGE_MAP()

CDlgAddCam_MultiSel::~CDlgAddCam_MultiSel() {
    // Covers a page that goes without OnDestroy having run; after OnDestroy the call returns at
    // once, because m_scan is already empty.
    StopFetch();
}

BOOL CDlgAddCam_MultiSel::OnInitDialog() {
    CDialog::OnInitDialog();
    InitPage();
    m_ipStart.SubclassDlgItem(IDC_START, this);
    m_ipEnd.SubclassDlgItem(IDC_END, this);
    SendDlgItemMessage(IDC_END, IPM_SETADDRESS, 0, MAKEIPADDRESS(0, 0, 0, 255));
    SendDlgItemMessage(IDC_START, IPM_SETADDRESS, 0, MAKEIPADDRESS(0, 0, 0, 0));
    SetDlgItemInt(IDC_PORT, kDefaultPort, FALSE);
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, 5, 0);
    SetUpTipEdit(m_editPort, this, IDC_PORT, 1908);
    // Created hidden once and reused for each run. If it can't be created, the fetch still works:
    // the code that moves or shows it checks m_hWnd first.
    if (m_dlgProgress.Create(IDD_PROGRESS, this)) {
        m_dlgProgress.SetTitle(SystemText(1901));
        m_dlgProgress.SetButtonText(SystemText(1902));
        m_dlgProgress.SetInfoText(SystemText(1903));
        m_dlgProgress.ShowWindow(SW_HIDE);
    }
    m_btnGet.SubclassDlgItem(IDC_GET, this);
    SkinDialogButton(m_btnGet);
    return TRUE;
}

// Carries a change in one address over to the other, as CopyNetworkField decides. Writing only
// when the value differs keeps the two controls from answering each other's change notifications
// without end. The message then goes on to the base page, which handles the list's right click.
BOOL CDlgAddCam_MultiSel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == IPN_FIELDCHANGED &&
        (header->idFrom == IDC_START || header->idFrom == IDC_END)) {
        const int other = header->idFrom == IDC_START ? IDC_END : IDC_START;
        const DWORD copied = CopyNetworkField(Address(static_cast<int>(header->idFrom)), Address(other),
                                              reinterpret_cast<const NMIPADDRESS*>(header)->iField);
        if (copied != Address(other))
            SendDlgItemMessage(other, IPM_SETADDRESS, 0, static_cast<LPARAM>(copied));
    }
    return CAddCamPage::OnNotify(wParam, lParam, result);
}

// The first number sits in the highest byte of the value, and a blank field counts as 0.
DWORD CDlgAddCam_MultiSel::Address(int id) {
    DWORD value = 0;
    SendDlgItemMessage(id, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
    return value;
}

// The parent's OK and Cancel are switched too, so that the dialog isn't closed over a list still
// being filled; its OnOK and OnCancel check IsBusy as well.
void CDlgAddCam_MultiSel::EnableControls(BOOL enable) {
    if (CWnd* get = GetDlgItem(IDC_GET))
        get->EnableWindow(enable);
    if (CWnd* parent = GetParent())
        for (int id : {IDOK, IDCANCEL})
            if (CWnd* button = parent->GetDlgItem(id))
                button->EnableWindow(enable);
}

// Shared by the page and the worker, and kept alive by whichever holds it last. Once the worker
// runs, the page touches only `stop`, which is atomic, and `target`; everything else is set before
// the start.
struct CDlgAddCam_MultiSel::RangeScan {
    explicit RangeScan(HWND page) : target(page) {}
    CPostTarget target;
    std::atomic<bool> stop{false};
    std::vector<std::string> addresses;
    LONG port = 0;
    std::string user, password, word;
    int (*ask)(const char*, LONG, const char*, const char*, DeviceAnswer*) = nullptr;
};

// Starts a run and returns at once; the rows arrive later through OnRangeResult. The cancel event
// is reset before the start, since a Cancel left from an earlier run would end this one at its
// first result.
void CDlgAddCam_MultiSel::OnBtnGetChannel() {
    if (IsBusy())
        return;
    DWORD start = 0, end = 0;
    const AddressEntry startEntry = ReadAddressField(m_hWnd, IDC_START, &start);
    const AddressEntry endEntry = ReadAddressField(m_hWnd, IDC_END, &end);
    if (startEntry != AddressEntry::Complete || endEntry != AddressEntry::Complete) {
        const bool blank = startEntry == AddressEntry::Blank || endEntry == AddressEntry::Blank;
        InfoBox(blank ? 1610 : 9531);
        // The start field comes first when both are incomplete.
        if (CWnd* field = GetDlgItem(startEntry != AddressEntry::Complete ? IDC_START : IDC_END))
            field->SetFocus();
        return;
    }
    if (UserName().IsEmpty()) {
        InfoBox(3506);
        return;
    }
    m_listChannel.DeleteAllItems();
    m_arrDevice.clear();
    std::vector<std::string> addresses = RangeAddresses(start, end);
    if (addresses.empty()) {
        // The end address's last number must be above the start's: the operator hears why nothing
        // was fetched.
        InfoBox(46300);
        if (CWnd* field = GetDlgItem(IDC_END))
            field->SetFocus();
        return;
    }
    StopFetch();
    BOOL portRead = FALSE;
    // The run's input is fixed before the worker starts and is the worker's alone.
    auto scan = std::make_shared<RangeScan>(m_hWnd);
    scan->addresses = std::move(addresses);
    scan->port = static_cast<LONG>(GetDlgItemInt(IDC_PORT, &portRead, FALSE) & 0xFFFF);
    scan->user = std::string(UserName());
    scan->password = std::string(Password());
    scan->word = std::string(SystemText(2701));
    // The same function as on the single-address page, so replacing that pointer changes both
    // pages.
    scan->ask = CDlgAddCam_SigleSel::s_pfnAskDevice;
    ::ResetEvent(m_dlgProgress.m_hCancelEvent);
    EnableControls(FALSE);
    if (m_dlgProgress.m_hWnd) {
        m_dlgProgress.SetPos(0);
        m_dlgProgress.CenterWindow(this);
        m_dlgProgress.ShowWindow(SW_SHOW);
    }
    // Set before the thread is tried, so that OnRangeDone can undo the whole busy state if the
    // start fails.
    m_bBusy = TRUE;
    m_scan = scan;
    try {
        // The lambda holds its own shared pointer, so the scan outlives the page's if the run is
        // dropped. The thread is detached because joining it would make the UI wait for a login
        // under way.
        std::thread([scan] { ScanRange(*scan); }).detach();
    } catch (const std::system_error&) {
        // The thread could not be created: with no worker to post the end, the controls are
        // released here.
        OnRangeDone(0, 0);
    }
}

// Runs on the worker thread and reaches the page only by posting. Addresses are asked one after
// another, and `stop` is looked at before and after each login, since a login under way isn't
// interrupted.
void CDlgAddCam_MultiSel::ScanRange(RangeScan& scan) {
    const size_t n = scan.addresses.size();
    for (size_t i = 0; i < n && !scan.stop && !theApp.m_sys.m_Quitting.load(); ++i) {
        const char* address = scan.addresses[i].c_str();
        DeviceAnswer answer;
        const int login = scan.ask(address, scan.port, scan.user.c_str(), scan.password.c_str(), &answer);
        if (scan.stop)
            return; // stopped during the login: what it found goes nowhere
        // A successful post hands the object to the page, where OnRangeResult or the clearing loop
        // in StopFetch deletes it; after a failed post it is still the worker's to delete.
        auto* result = new AddressResult;
        result->refused = login == -1;
        // Read again for each address, because the slots may change during a long run.
        const DeviceSlots slots = CopyDeviceSlots();
        result->entries = DeviceChannelEntries(address, scan.port, answer, scan.word, [&](LONG channel) {
            return IsChannelConfigured(slots, theApp.m_FirstNetSlot, address, scan.port, channel);
        });
        // The percentage counts the address just finished: of 254 addresses the first gives 100 /
        // 254 = 0, the 127th 12700 / 254 = 50 and the last 100.
        if (!scan.target.Post(WM_RANGE_RESULT, static_cast<WPARAM>((i + 1) * 100 / n),
                              reinterpret_cast<LPARAM>(result))) {
            delete result; // the run was stopped or the page closed
            return;
        }
    }
    // Posted after the last result, so the page handles it when all the rows are in.
    scan.target.Post(WM_RANGE_DONE, 0, 0);
}

LRESULT CDlgAddCam_MultiSel::OnRangeResult(WPARAM progress, LPARAM lParam) {
    // Takes over the worker's object at once, so it is freed however the handler ends.
    std::unique_ptr<AddressResult> result(reinterpret_cast<AddressResult*>(lParam));
    const BOOL onlineOnly = IsDlgButtonChecked(IDC_ONLINE_ONLY) == BST_CHECKED;
    for (const AddDeviceItem& item : result->entries) {
        // Every entry is kept, even one whose row is held back by the online-only box, so that
        // clearing the box can show it without another run. The entry must be stored first,
        // because AppendRow reads it by index.
        m_arrDevice.push_back(item);
        if (item.IsOnline)
            AppendRow(m_arrDevice.size() - 1, 1363);
        else if (!onlineOnly)
            AppendRow(m_arrDevice.size() - 1, result->refused ? 1394 : 1364);
    }
    if (m_dlgProgress.m_hWnd)
        m_dlgProgress.SetPos(static_cast<int>(progress));
    // The progress dialog's Cancel ends the run after the login that answered.
    if (::WaitForSingleObject(m_dlgProgress.m_hCancelEvent, 0) == WAIT_OBJECT_0) {
        // The order matters: OnRangeDone drops m_scan, and StopFetch without it would return early
        // and leave the worker logging in and posting.
        StopFetch();
        OnRangeDone(0, 0);
    }
    return 0;
}

// Ends a run in all cases: as the worker's last message, after a Cancel, and when the thread could
// not start. The last two call it directly with zeros, as the parameters are unused.
LRESULT CDlgAddCam_MultiSel::OnRangeDone(WPARAM, LPARAM) {
    m_scan.reset(); // its worker posts nothing after this message
    if (m_dlgProgress.m_hWnd)
        m_dlgProgress.ShowWindow(SW_HIDE);
    m_bBusy = FALSE;
    EnableControls(TRUE);
    std::fprintf(stderr, "Tavo-2000: add channels: address range read, %d rows\n",
                 m_listChannel.GetItemCount());
    return 0;
}

// Ends a run without waiting for its worker; does nothing when none is held. It leaves the
// progress window and the buttons alone, which is why a Cancel calls OnRangeDone afterwards.
void CDlgAddCam_MultiSel::StopFetch() {
    if (!m_scan)
        return;
    // The worker stops after the login under way, on its own; nothing it finds reaches the page.
    m_scan->stop = true;
    // Detached before the queue is emptied, so that no further result can arrive behind the
    // clearing loop.
    m_scan->target.Detach();
    m_scan.reset();
    m_bBusy = FALSE;
    MSG msg;
    // Results already queued own memory that no handler would free, and a leftover message would
    // be taken for part of the next run. The window check matters because PeekMessage with a null
    // window takes messages of any window of the thread.
    while (m_hWnd && ::PeekMessage(&msg, m_hWnd, WM_RANGE_RESULT, WM_RANGE_DONE, PM_REMOVE))
        if (msg.message == WM_RANGE_RESULT)
            delete reinterpret_cast<AddressResult*>(msg.lParam);
}

void CDlgAddCam_MultiSel::OnCheckOnlineOnly() {
    RebuildRows();
}

// Hidden entries stay in m_arrDevice: with entry 0 offline and entry 1 online, the single row 0
// carries index 1. As GetCheckedDevices goes through the rows, a hidden entry can't be picked.
void CDlgAddCam_MultiSel::RebuildRows() {
    const BOOL onlineOnly = IsDlgButtonChecked(IDC_ONLINE_ONLY) == BST_CHECKED;
    m_listChannel.DeleteAllItems();
    for (size_t i = 0; i < m_arrDevice.size(); ++i)
        if (m_arrDevice[i].IsOnline || !onlineOnly)
            AppendRow(i, m_arrDevice[i].IsOnline ? 1363 : 1364);
}

void CDlgAddCam_MultiSel::OnDestroy() {
    // Comes first, while the page still has the window whose queued results must be cleared.
    StopFetch();
    if (m_dlgProgress.m_hWnd)
        m_dlgProgress.DestroyWindow();
    CAddCamPage::OnDestroy();
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CDlgAddCamera, CDlgUI)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(CDlgAddCamera::IDC_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(CDlgAddCamera::IDC_SELECT_NONE, OnSelectNone)
END_MESSAGE_MAP()

CDlgAddCamera::CDlgAddCamera(CWnd* parent)
    : CDlgUI(IDD, parent), m_dlgAuto(std::make_unique<CDlgAddCam_Auto>()) {}

CDlgAddCamera::~CDlgAddCamera() = default;

// The pages are made here so that they exist when OnInitDialog places them; the template's own
// controls don't exist yet at this point. The results of Create aren't tested, so later code
// checks m_hWnd before it moves, shows or destroys a page.
int CDlgAddCamera::OnCreate(LPCREATESTRUCT cs) {
    if (CDlgUI::OnCreate(cs) == -1)
        return -1;
    m_dlgAuto->Create(CDlgAddCam_Auto::IDD, this);
    m_dlgMultiSel.Create(CDlgAddCam_MultiSel::IDD, this);
    m_dlgSigleSel.Create(CDlgAddCam_SigleSel::IDD, this);
    return 0;
}

BOOL CDlgAddCamera::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kPageBack);
    // A control of the template marks where the pages go. Its rectangle comes in screen
    // coordinates and must be converted, since child windows are placed in the parent's client
    // area.
    if (CWnd* area = GetDlgItem(IDC_PAGE_AREA)) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        for (CDialog* page : {static_cast<CDialog*>(m_dlgAuto.get()), static_cast<CDialog*>(&m_dlgMultiSel),
                              static_cast<CDialog*>(&m_dlgSigleSel)})
            if (page->m_hWnd)
                page->MoveWindow(&r, FALSE);
    }
    for (auto [button, id] : {std::pair{&m_btnOk, IDOK},
                              {&m_btnCancel, IDCANCEL},
                              {&m_btnAll, IDC_SELECT_ALL},
                              {&m_btnNone, IDC_SELECT_NONE}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    if (CWnd* automatic = GetDlgItem(IDC_MODE_AUTO))
        automatic->EnableWindow(TRUE);
    // Sets the radio buttons to match ShowMode(0); the first two ids are the ends of the group
    // that is cleared.
    CheckRadioButton(IDC_MODE_AUTO, IDC_MODE_SINGLE, IDC_MODE_AUTO);
    ShowMode(0);
    return TRUE;
}

// Modes are 0 automatic, 1 address range and 2 single address. OnOK and the select buttons go by
// m_nAddMode, so it has to change together with the visible page.
void CDlgAddCamera::ShowMode(int mode) {
    m_nAddMode = mode;
    if (m_dlgAuto->m_hWnd)
        m_dlgAuto->ShowWindow(mode == 0 ? SW_SHOW : SW_HIDE);
    if (m_dlgMultiSel.m_hWnd)
        m_dlgMultiSel.ShowWindow(mode == 1 ? SW_SHOW : SW_HIDE);
    if (m_dlgSigleSel.m_hWnd)
        m_dlgSigleSel.ShowWindow(mode == 2 ? SW_SHOW : SW_HIDE);
}

BOOL CDlgAddCamera::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDC_MODE_AUTO || LOWORD(wParam) == IDC_MODE_RANGE ||
         LOWORD(wParam) == IDC_MODE_SINGLE)) {
        ShowMode(LOWORD(wParam) == IDC_MODE_AUTO ? 0 : LOWORD(wParam) == IDC_MODE_RANGE ? 1 : 2);
        return TRUE;
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

void CDlgAddCamera::OnCancel() {
    // A running range fetch is stopped through its progress window first.
    if (m_dlgMultiSel.IsBusy())
        return;
    CDlgUI::OnCancel();
}

// Destroying the pages here runs their own OnDestroy, which stops a range run and removes the list
// skins, while the page objects still exist.
void CDlgAddCamera::OnDestroy() {
    if (m_dlgAuto->m_hWnd)
        m_dlgAuto->DestroyWindow();
    if (m_dlgMultiSel.m_hWnd)
        m_dlgMultiSel.DestroyWindow();
    if (m_dlgSigleSel.m_hWnd)
        m_dlgSigleSel.DestroyWindow();
    CDlgUI::OnDestroy();
}

HBRUSH CDlgAddCamera::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

// Refused during a range run. When the page reports a missing user name the dialog stays open for
// a correction.
void CDlgAddCamera::OnOK() {
    if (m_dlgMultiSel.IsBusy())
        return;
    // An earlier OK may have left entries here, and the pages only append.
    m_arrDevice.clear();
    if (m_nAddMode == 0) {
        if (!m_dlgAuto->GetCheckedDevices(m_arrDevice))
            return;
    } else if (!(m_nAddMode == 1 ? m_dlgMultiSel.GetCheckedDevices(m_arrDevice)
                                 : m_dlgSigleSel.GetCheckedDevices(m_arrDevice))) {
        return;
    }
    // One user name and password, those of the shown page, go with all the chosen entries. They
    // are read before EndDialog, while the page's controls still exist.
    CAddCamPage& page = m_nAddMode == 0   ? *m_dlgAuto
                        : m_nAddMode == 1 ? static_cast<CAddCamPage&>(m_dlgMultiSel)
                                          : m_dlgSigleSel;
    Put(m_szUserName, sizeof m_szUserName, page.UserName());
    Put(m_szPassword, sizeof m_szPassword, page.Password());
    EndDialog(IDOK);
}

// Acts on the shown page only; the other pages keep their check marks.
void CDlgAddCamera::OnSelectAll() {
    if (m_nAddMode == 0)
        m_dlgAuto->CheckAllRows();
    else if (m_nAddMode == 1)
        m_dlgMultiSel.CheckAllRows();
    else
        m_dlgSigleSel.CheckAllRows();
}

void CDlgAddCamera::OnSelectNone() {
    if (m_nAddMode == 0)
        m_dlgAuto->UncheckAllRows();
    else if (m_nAddMode == 1)
        m_dlgMultiSel.UncheckAllRows();
    else
        m_dlgSigleSel.UncheckAllRows();
}

BOOL CDlgAddCamera::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
