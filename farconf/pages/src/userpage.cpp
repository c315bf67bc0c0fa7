/*
 * Lists the station's user accounts and lets them be added, changed and deleted, each with its
 * rights and its address binding. The page edits m_users, a copy of the table cached in
 * m_app.m_userCfg, and a record whose UserID is kFreeUserId counts as empty. CDlgAddUser works on
 * a single record, m_user, which the page copies into the table after OK. Each change sends the
 * whole table through SendTable, which then brings copy and cache back into step, and RefreshPage
 * rebuilds the rows. An administrator may manage accounts, while any other user may only modify
 * his own.
 */
#include "farconf/pages/userpage.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/syspage.h"
#include "ui/small.h"

#include <algorithm>
#include <cctype>

namespace farconf {

namespace {

enum { kPageTemplate = 1013, kList = 1046, kAdd = 1092, kModify = 1093, kDelete = 1242 };
enum { kDialogTemplate = 1068, kName = 1126, kPassword = 1127, kConfirm = 1128, kLock = 1114 };
enum {
    kTypeText = 1129,
    kIp = 1130,
    kMac = 1131,
    kFirstGroup = 1651,
    kRights = 1187,
    kAll = 1440,
    kNone = 1441
};
// Four groups of camera rights plus one of other rights. The group buttons need consecutive ids
// from kFirstGroup, since OnGroup derives the group by subtraction.
enum { kGroups = 5, kOtherRights = 18 };
// The position in this table is the bit number of the right in the record, so reordering entries
// would give stored rights another meaning.
const UINT kOtherRightTexts[kOtherRights] = {1264, 1265, 1266, 1267, 1268, 1125, 1126, 1269, 1270,
                                             1271, 1272, 1273, 1274, 1275, 1028, 1029, 1042, 1047};
const char kNoMac[] = "00-00-00-00-00-00";
// The station refused a binding of the session's own account that would shut it out.
constexpr UINT kShutsOutText = 1427;

// The first part of the address is in the highest byte, as the address control packs it:
// 0x01020304 prints its parts as 1, 2, 3 and 4. Zero stands for no address and gets a text of its
// own.
CString IpText(DWORD ip) {
    if (ip == 0)
        return FcString(1901);
    CString text;
    text.Format("%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return text;
}

// OR-ing the bytes gives 0 only when all six are 0, which stands for no MAC address.
CString MacText(const BYTE* mac) {
    if (!(mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]))
        return FcString(1371);
    CString text;
    text.Format("%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

} // namespace

// ---- the dialog ----

CDlgAddUser::CDlgAddUser(const CfgUserRecord* table, bool notAdmin, const std::string& loginUser)
    : CSkinDialog(kDialogTemplate, nullptr), m_table(table), m_notAdmin(notAdmin), m_loginUser(loginUser) {}

BEGIN_MESSAGE_MAP(CDlgAddUser, CSkinDialog)
ON_COMMAND_RANGE(kFirstGroup, kFirstGroup + kGroups - 1, OnGroup)
ON_BN_CLICKED(kAll, OnAll)
ON_BN_CLICKED(kNone, OnNone)
ON_EN_SETFOCUS(kMac, OnMacFocus)
END_MESSAGE_MAP()

void CDlgAddUser::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kRights, m_rights);
}

// Turns the typed text into six bytes. Empty text and the placeholder both succeed with all zeros,
// meaning no binding. On false the bytes are zero and must not be stored.
bool CDlgAddUser::ParseMac(const std::string& typed, BYTE mac[6]) {
    std::string text = typed;
    CheckTextChars(text);
    std::fill(mac, mac + 6, BYTE(0));
    if (text.empty() || text == kNoMac)
        return true;
    // Six pairs of digits and five separators make 17 characters.
    if (text.size() != 17)
        return false;
    // Positions 2, 5, 8, 11 and 14 hold the separators and are not examined. The other positions
    // must be hex digits, which also ensures that stoul below cannot throw. Byte 1, for example,
    // is read from positions 3 and 4.
    for (std::size_t p = 0; p < 17; ++p)
        if (p % 3 != 2 && !std::isxdigit(static_cast<unsigned char>(text[p])))
            return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<BYTE>(std::stoul(text.substr(static_cast<std::size_t>(i) * 3, 2), nullptr, 16));
    return true;
}

// Groups 0..3 list the cameras in use (bit = camera number); group 4 the other rights.
void CDlgAddUser::FillRights(int group) {
    m_rights.DeleteAllItems();
    const DWORD* words = m_user.NVRRight[group];
    // Each row keeps its right's number as item data, because skipped cameras make row and number
    // differ. The number selects a word and a bit: camera 37 is bit 5 of word 1.
    auto add = [&](LPCSTR text, int data) {
        const int row = m_rights.InsertItem(m_rights.GetItemCount(), text);
        m_rights.SetItemData(row, static_cast<DWORD_PTR>(data));
        m_rights.SetCheck(row, (words[data / 32] >> (data % 32)) & 1);
    };
    if (group < kGroups - 1) {
        // Without a camera table the list stays empty for these groups.
        for (int c = 0; m_pCameras && c < FARCONF_CAMERAS; ++c)
            if (m_pCameras[c].Base.IsUsed && !m_pCameras[c].Base.StateBit7)
                add(FieldText(m_pCameras[c].Base.CameraName), c);
    } else {
        for (int i = 0; i < kOtherRights; ++i)
            add(FcString(kOtherRightTexts[i]), i);
    }
    // Draws the chosen group's button pressed and releases the others.
    for (int g = 0; g < kGroups; ++g)
        SendDlgItemMessage(kFirstGroup + g, BM_SETSTATE, g == group, 0);
}

// Rights of cameras the list does not show keep their bits.
void CDlgAddUser::StoreRights(int group) {
    DWORD* words = m_user.NVRRight[group];
    for (int row = 0; row < m_rights.GetItemCount(); ++row) {
        const int d = static_cast<int>(m_rights.GetItemData(row));
        // For camera 5 the bit is 1 << 5 = 32: a checked row sets it and an unchecked row clears
        // it, leaving the word's other bits alone.
        const DWORD bit = 1u << (d % 32);
        words[d / 32] = m_rights.GetCheck(row) ? words[d / 32] | bit : words[d / 32] & ~bit;
    }
}

// Changes only the check marks of the group shown; they reach m_user when StoreRights runs.
void CDlgAddUser::CheckAll(bool check) {
    for (int row = 0; row < m_rights.GetItemCount(); ++row)
        m_rights.SetCheck(row, check);
}

void CDlgAddUser::OnGroup(UINT id) {
    const int group = static_cast<int>(id) - kFirstGroup;
    if (group == m_nGroup)
        return;
    // The marks must be stored under the old group number before m_nGroup changes and the list is
    // emptied.
    StoreRights(m_nGroup);
    m_nGroup = group;
    FillRights(group);
}

void CDlgAddUser::OnAll() {
    CheckAll(true);
}

void CDlgAddUser::OnNone() {
    CheckAll(false);
}

// The placeholder already fills the 17 characters the field allows, so nothing could be typed
// until it is gone. A field left empty means the same to ParseMac.
void CDlgAddUser::OnMacFocus() {
    CString text;
    GetDlgItemText(kMac, text);
    if (text == kNoMac)
        SetDlgItemText(kMac, "");
}

// Expects m_nMode, m_pCameras and, for a change, m_user to be set before DoModal. Mode 1 changes
// an account; otherwise the dialog starts with an empty name and no address.
BOOL CDlgAddUser::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetTitle(FcString(m_nMode == 1 ? 1263 : 1262));
    LimitEdit(this, kName, 31);
    LimitEdit(this, kPassword, 15);
    LimitEdit(this, kConfirm, 15);
    LimitEdit(this, kMac, 17);
    const BYTE* mac = m_user.macAddr;
    CString macText = kNoMac;
    if (m_nMode == 1 && (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]))
        macText.Format("%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    SetDlgItemText(kMac, macText);
    SendDlgItemMessage(kIp, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_nMode == 1 ? m_user.IPAddr : 0));
    m_rights.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_rights.InsertColumn(0, "", LVCFMT_LEFT, 440);
    if (m_nMode == 1) {
        SetDlgItemText(kName, FieldText(m_user.cUserName));
        // The name is fixed once an account exists, so OnOK need look for a duplicate only when
        // adding.
        SendDlgItemMessage(kName, EM_SETREADONLY, TRUE, 0);
        // The server sends passwords zero-filled; left empty, the stored one stays.
        SetDlgItemText(kPassword, FieldText(m_user.cPassword));
        SetDlgItemText(kConfirm, FieldText(m_user.cPassword));
        CheckDlgButton(kLock, m_user.UserLock ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(kTypeText, FcString(m_user.UserType ? 1074 : 1073));
        const bool own = FieldText(m_user.cUserName) == CString(m_loginUser.c_str());
        // An operator changes his password only; the administrator keeps his own rights.
        if (m_notAdmin || own)
            for (UINT id : {UINT(kLock), UINT(kRights), UINT(kAll), UINT(kNone)})
                GetDlgItem(id)->EnableWindow(FALSE);
        // An administrator can still edit the address binding of his own account. That is the case
        // in which SendTable may get CFG_SHUTS_OUT_CALLER back.
        if (m_notAdmin)
            for (UINT id : {UINT(kIp), UINT(kMac)})
                GetDlgItem(id)->EnableWindow(FALSE);
    } else {
        SetDlgItemText(kTypeText, FcString(1074));
    }
    // m_nGroup must match the group in the list, because StoreRights trusts it when the user
    // switches groups or presses OK.
    m_nGroup = 0;
    FillRights(0);
    return TRUE;
}

BOOL CDlgAddUser::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

// Runs all checks before touching the name, password, address and lock in m_user. Each refusal
// shows its message and leaves the dialog open.
void CDlgAddUser::OnOK() {
    CString nameText, passwordText, confirmText;
    GetDlgItemText(kName, nameText);
    GetDlgItemText(kPassword, passwordText);
    GetDlgItemText(kConfirm, confirmText);
    std::string name(nameText), password(passwordText), confirm(confirmText);
    const bool nameOk = CheckTextChars(name);
    // The confirmation goes through the same call as the password below, so that whatever the call
    // does to the text happens to both before they are compared. Its result is not needed.
    CheckTextChars(confirm);
    if (!nameOk) {
        FcMessageBox(1258);
        GetDlgItem(kName)->SetFocus();
        return;
    }
    if (name.empty()) {
        FcMessageBox(1257);
        GetDlgItem(kName)->SetFocus();
        return;
    }
    if (!CheckTextChars(password)) {
        FcMessageBox(1374);
        GetDlgItem(kPassword)->SetFocus();
        return;
    }
    // Free records are skipped because deleting an account changes only its UserID, so the old
    // name is still in the record and must not block a new account.
    if (m_nMode == 0)
        for (int i = 0; i < FARCONF_USERS; ++i)
            if (m_table[i].UserID != kFreeUserId &&
                FieldText(m_table[i].cUserName) == CString(name.c_str())) {
                FcMessageBox(1259);
                return;
            }
    if (password != confirm) {
        FcMessageBox(1260);
        return;
    }
    CString macText;
    GetDlgItemText(kMac, macText);
    BYTE mac[6];
    if (!ParseMac(std::string(macText), mac)) {
        FcMessageBox(1261);
        return;
    }
    // Only a partly filled address is refused; zero is the value the list shows as no address.
    DWORD ip = 0;
    if (ReadAddressField(m_hWnd, kIp, &ip) == AddressEntry::Incomplete) {
        FcMessageBox(1193);
        GetDlgItem(kIp)->SetFocus();
        return;
    }
    m_user.IPAddr = ip;
    std::copy(mac, mac + 6, m_user.macAddr);
    // Stores the group on view; groups visited earlier were stored by OnGroup when the user left
    // them.
    StoreRights(m_nGroup);
    SetFieldText(m_user.cUserName, CString(name.c_str()));
    SetFieldText(m_user.cPassword, CString(password.c_str()));
    m_user.UserLock = IsDlgButtonChecked(kLock) ? 1 : 0;
    // New accounts get type 1, while a change leaves the type as it was.
    if (m_nMode == 0)
        m_user.UserType = 1;
    CSkinDialog::OnOK();
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CDlgCfgUser, CCfgPageDialog)
ON_BN_CLICKED(kAdd, OnAdd)
ON_BN_CLICKED(kModify, OnModify)
ON_BN_CLICKED(kDelete, OnDelete)
ON_NOTIFY(NM_CLICK, kList, OnListClick)
ON_NOTIFY(NM_RCLICK, kList, OnListClick)
ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
ON_NOTIFY(LVN_KEYDOWN, kList, OnListKeyDown)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgCfgUser::CDlgCfgUser(CFarconfApp& app) : CCfgPageDialog(kPageTemplate), m_app(app) {}

void CDlgCfgUser::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kAdd, m_btnAdd);
    DDX_Control(dx, kModify, m_btnModify);
    DDX_Control(dx, kDelete, m_btnDelete);
}

BOOL CDlgCfgUser::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetUpTitle(1045, 1251, 1252);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The blank first column takes the row's own empty text, so the data starts at column 1. The
    // order must match the column numbers in FillRow.
    const struct {
        UINT text;
        int width;
    } columns[] = {{0, 20}, {1133, 100}, {1134, 150}, {1114, 50}, {1136, 200}, {1137, 200}};
    for (int i = 0; i < 6; ++i)
        m_list.InsertColumn(i, columns[i].text ? FcString(columns[i].text) : CString(), LVCFMT_LEFT,
                            columns[i].width);
    FitColumnsToHeaders(m_list);
    SkinFarconfScrollBars(m_list);
    return TRUE;
}

// The user list takes the rest of the page, as the other pages' lists do.
void CDlgCfgUser::OnSize(UINT type, int cx, int cy) {
    CCfgPageDialog::OnSize(type, cx, cy);
    // A size message can arrive before DoDataExchange has attached the list.
    if (m_list.m_hWnd)
        FitToPage(m_list, cx, cy);
}

void CDlgCfgUser::FillRow(int row, const CfgUserRecord& user) {
    m_list.SetItemText(row, 1, FieldText(user.cUserName));
    m_list.SetItemText(row, 2, FcString(user.UserType ? 1074 : 1073));
    m_list.SetItemText(row, 3, FcString(user.UserLock ? 1075 : 1076));
    m_list.SetItemText(row, 4, IpText(user.IPAddr));
    m_list.SetItemText(row, 5, MacText(user.macAddr));
}

// Rebuilding the rows also drops the selection, so callers that want it kept must set it again.
bool CDlgCfgUser::RefreshPage() {
    m_list.DeleteAllItems();
    for (int i = 0; i < FARCONF_USERS; ++i) {
        if (m_users[i].UserID == kFreeUserId)
            continue;
        const int row = m_list.InsertItem(m_list.GetItemCount(), "");
        // Free records are skipped, so a row number is no table index. The UserID kept here is how
        // OnModify and OnDelete find the record.
        m_list.SetItemData(row, m_users[i].UserID);
        FillRow(row, m_users[i]);
    }
    UpdateButtons();
    return true;
}

// Also fetches the cameras in use, because the dialog lists their names for the rights. The first
// failure ends the remaining requests, and m_users is replaced only when everything arrived.
bool CDlgCfgUser::LoadFromServer() {
    CfgDeviceRecord device;
    bool ok = m_app.GetDeviceCfg(&device) == CFG_OK;
    // Each word of the mask covers 32 cameras: camera 33 is bit 1 of word 1.
    for (int i = 0; ok && i < FARCONF_CAMERAS; ++i)
        if (device.UsedDevMask[i / 32] & (1u << (i % 32)))
            ok = m_app.GetCameraCfg(i);
    ok = ok && m_app.GetUserCfg();
    if (!ok) {
        FcMessageBox(1370);
        return false;
    }
    std::memcpy(static_cast<void*>(m_users), m_app.m_userCfg, sizeof m_users);
    return true;
}

void CDlgCfgUser::EnableCtrls(bool enable) {
    EnableIds({kList, kAdd, kModify, kDelete}, enable);
    // Enabling everything would offer buttons the user may not use; this narrows them to his
    // rights and the selected row.
    if (enable)
        UpdateButtons();
}

void CDlgCfgUser::UpdateButtons() {
    UpdateButtonsFor(m_list.GetNextItem(-1, LVNI_SELECTED));
}

// Takes the row as an argument because the key handler has to act for a row that is not selected
// yet.
void CDlgCfgUser::UpdateButtonsFor(int row) {
    const bool admin = !m_app.m_bNotAdmin;
    // With no row selected, adding is the one thing possible, and only for an administrator.
    if (row < 0) {
        m_btnAdd.EnableWindow(admin);
        m_btnModify.EnableWindow(FALSE);
        m_btnDelete.EnableWindow(FALSE);
        return;
    }
    // Other users can modify the row that carries their own login name and nothing else.
    if (!admin) {
        m_btnModify.EnableWindow(m_list.GetItemText(row, 1) == CString(m_app.m_strLoginUser.c_str()));
        m_btnAdd.EnableWindow(FALSE);
        m_btnDelete.EnableWindow(FALSE);
        return;
    }
    m_btnAdd.EnableWindow(TRUE);
    m_btnModify.EnableWindow(TRUE);
    // The account with number 0 cannot be deleted; OnDelete checks this again, since several rows
    // can be selected.
    m_btnDelete.EnableWindow(m_list.GetItemData(row) != 0);
}

void CDlgCfgUser::OnListClick(NMHDR*, LRESULT* result) {
    UpdateButtons();
    *result = 0;
}

// The arrow keys step the selection (the list moves it after this notice): the buttons follow the
// row the key reaches; a key that reaches no row leaves them as they are.
void CDlgCfgUser::OnListKeyDown(NMHDR* header, LRESULT* result) {
    *result = 0;
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || (key != VK_UP && key != VK_DOWN))
        return;
    const int next = row + (key == VK_DOWN ? 1 : -1);
    if (next >= 0 && next < m_list.GetItemCount())
        UpdateButtonsFor(next);
}

void CDlgCfgUser::OnListDblClick(NMHDR*, LRESULT* result) {
    UpdateButtons();
    // A double click outside the rows leaves no selection, and OnModify then returns at once.
    OnModify();
    *result = 0;
}

// A refused send leaves the page as the server has it: the rows go back to the cached table, or,
// when the user kept the table another client saved since it was read, to the station's table.
bool CDlgCfgUser::SendTable(UINT failure) {
    // After success the cache takes over the table just accepted, so a later failure falls back to
    // this state.
    if (m_app.SetUserCfg(m_users)) {
        std::memcpy(static_cast<void*>(m_app.m_userCfg), m_users, sizeof m_users);
        return true;
    }
    if (m_app.SaveDeclined())
        (void)m_app.GetUserCfg(); // when it fails the cached table stays
    else
        FcMessageBox(m_app.SaveResult() == CFG_SHUTS_OUT_CALLER ? kShutsOutText : failure);
    // Drops the refused edit in every failure case. The rows still show the old view, so callers
    // run RefreshPage whatever the result.
    std::memcpy(static_cast<void*>(m_users), m_app.m_userCfg, sizeof m_users);
    return false;
}

void CDlgCfgUser::OnAdd() {
    if (m_app.m_bNotAdmin) {
        FcMessageBox(1253);
        return;
    }
    // The first free record takes the account; its position says nothing about the account's
    // number.
    int free = -1;
    for (int i = 0; i < FARCONF_USERS && free < 0; ++i)
        if (m_users[i].UserID == kFreeUserId)
            free = i;
    // The new account's number is one no account holds: after a deletion the free row's index may be
    // a later account's number, and the station refuses a table with a number twice.
    int id = -1;
    // Finds the lowest number not in use: with accounts 0, 1 and 3 the new one gets 2.
    for (int candidate = 0; candidate < FARCONF_USERS && id < 0; ++candidate) {
        bool held = false;
        for (const CfgUserRecord& user : m_users)
            held = held || user.UserID == candidate;
        if (!held)
            id = candidate;
    }
    if (free < 0 || id < 0) {
        FcMessageBox(1254);
        return;
    }
    CDlgAddUser dialog(m_users, m_app.m_bNotAdmin != 0, m_app.m_strLoginUser);
    dialog.m_pCameras = m_app.m_camCfg;
    dialog.m_nMode = 0;
    if (dialog.DoModal() != IDOK)
        return;
    // The number is set after the dialog closes, as the dialog does not deal with it. The whole
    // record is then replaced, so nothing of a deleted account remains in it.
    dialog.m_user.UserID = static_cast<WORD>(id);
    m_users[free] = dialog.m_user;
    SendTable(1372);
    RefreshPage();
}

void CDlgCfgUser::OnModify() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // The row gives the account number, and the search below turns it into the position in the
    // table.
    const DWORD id = static_cast<DWORD>(m_list.GetItemData(row));
    int position = -1;
    for (int i = 0; i < FARCONF_USERS && position < 0; ++i)
        if (m_users[i].UserID == id)
            position = i;
    if (position < 0)
        return;
    // Needed besides the button state, because a double click reaches this method without the
    // button.
    if (m_app.m_bNotAdmin &&
        FieldText(m_users[position].cUserName) != CString(m_app.m_strLoginUser.c_str())) {
        FcMessageBox(1253);
        return;
    }
    CDlgAddUser dialog(m_users, m_app.m_bNotAdmin != 0, m_app.m_strLoginUser);
    dialog.m_pCameras = m_app.m_camCfg;
    dialog.m_nMode = 1;
    // The dialog edits a copy, so a cancel leaves the table alone. The UserID travels with the
    // copy, and the account keeps its number.
    dialog.m_user = m_users[position];
    if (dialog.DoModal() != IDOK)
        return;
    m_users[position] = dialog.m_user;
    SendTable(1372);
    RefreshPage();
    // RefreshPage dropped the selection. An accepted change neither adds nor frees a record, so
    // the same row shows the same account.
    m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    UpdateButtons();
}

void CDlgCfgUser::OnDelete() {
    if (m_app.m_bNotAdmin) {
        FcMessageBox(1253);
        return;
    }
    // Collects the numbers of all selected rows before anything changes; row numbers would no
    // longer fit once the list is rebuilt.
    std::vector<DWORD> ids;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        ids.push_back(static_cast<DWORD>(m_list.GetItemData(row)));
    if (ids.empty())
        return;
    // One protected account among the selected rows refuses the whole deletion, before the user is
    // asked to confirm.
    for (DWORD id : ids)
        if (id == 0) {
            FcMessageBox(1255);
            return;
        }
    if (FcMessageBox(1256, MBEX_SKINNED | MB_OKCANCEL) != IDOK)
        return;
    // Marking the number as free is all a deletion does to the table. If the send is refused,
    // SendTable restores the numbers from the cache.
    for (DWORD id : ids)
        for (auto& user : m_users)
            if (user.UserID == id)
                user.UserID = kFreeUserId;
    SendTable(1373);
    RefreshPage();
}

} // namespace farconf
