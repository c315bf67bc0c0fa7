/*
 * Lists the user accounts on a settings page and lets them be added, changed and deleted, with a
 * modal dialog that edits one account. The page refills m_users from the user manager, hands the
 * dialog a record, and on IDOK puts the edited record into a copy of the list. That whole copy
 * goes to the manager through Commit, and only after it succeeds is an operation log entry queued.
 * Within the dialog, m_record is the working copy: the rights list shows one tab of it at a time,
 * so ticks must be stored before the tab changes. Session user type 0 counts as administrator, and
 * both classes use it to decide what may be edited.
 */
#include "config/system/cfg_user.h"

#include "config/system/cfg_center.h"
#include "config/system/cfg_rules.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "config/system/user_manager.h"
#include "ui/skinscroll.h"
#include "ui/small.h"

#include <algorithm>
#include <cstring>

namespace {

// Log sub-types of the page's changes.
constexpr LONG kLogUserAdded = 344, kLogUserModified = 345, kLogUserDeleted = 346;
// The function rights' texts, rights 400..418 in order.
const UINT kFunctionRightTexts[19] = {1090, 1091, 1092, 1196, 1197, 1312, 1313, 1311, 1348, 1347,
                                      1349, 1385, 1370, 1198, 1398, 1399, 1400, 1401, 1405};

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminating zero is not read past its end.
CString Field(const char* text, size_t size) {
    return CString(text, static_cast<int>(strnlen(text, size)));
}

// The whole field is zeroed before the copy, so nothing of a longer earlier text stays behind a
// shorter one: "bob" written over "charles" leaves "bob" and zeros.
void Put(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    const std::string fitted = CfgFitText(text, size);
    std::memcpy(field, fitted.data(), fitted.size());
}

// A 16 x 16 head-and-shoulders picture in the colour given, for the list's two icons.
void AddUserIcon(CImageList& images, COLORREF colour) {
    AddDrawnIcon(images, [colour](CDC& dc) {
        CBrush fill(colour);
        CBrush* oldBrush = dc.SelectObject(&fill);
        CPen pen(PS_SOLID, 1, colour);
        CPen* oldPen = dc.SelectObject(&pen);
        dc.Ellipse(5, 1, 11, 7);
        // The shoulders are a circle from y = 8 to y = 20 in a picture 16 high, so the lower part
        // is cut off and only the upper arc shows.
        dc.Ellipse(2, 8, 14, 20);
        // Pen and brush are selected out before the lambda ends, because GDI cannot delete an
        // object that is still selected into a device context.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    });
}

} // namespace

// ---- add-user dialog ----

BEGIN_MESSAGE_MAP(CDlgAddUser, CDlgUI)
ON_EN_SETFOCUS(CDlgAddUser::IDC_MAC, OnMacFocus)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAddUser::CDlgAddUser(int mode, const NvrUserRecord& record, const std::vector<NvrUserRecord>& users,
                         CWnd* parent)
    : CDlgUI(IDD, parent), m_record(record), m_mode(mode), m_users(users) {}

void CDlgAddUser::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_RIGHTS, m_list);
    DDX_Control(dx, IDC_ALL, m_btnAll);
    DDX_Control(dx, IDC_NONE, m_btnNone);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    // The five tab buttons need consecutive ids from IDC_TAB0 on; OnCommand turns an id back into
    // a tab number in the same way.
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, IDC_TAB0 + i, m_tabs[i]);
}

BOOL CDlgAddUser::OnInitDialog() {
    CDlgUI::OnInitDialog();
    SetWindowText(SystemText(m_mode == MODE_ADD ? 1169 : 1170));
    for (CButtonST* button : {&m_btnAll, &m_btnNone, &m_btnOk, &m_btnCancel})
        SkinDialogButton(*button);
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 15, 0);
    SendDlgItemMessage(IDC_CONFIRM, EM_LIMITTEXT, 15, 0);
    // 17 characters hold six pairs of hex digits and the five hyphens between them.
    SendDlgItemMessage(IDC_MAC, EM_LIMITTEXT, 17, 0);
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    CRect area;
    m_list.GetClientRect(&area);
    // The one column takes the list's inner width less 4, but at least 60: a width of 300 gives
    // 296, and a width of 50 gives 60.
    m_list.InsertColumn(0, "", LVCFMT_LEFT, std::max(60, static_cast<int>(area.Width()) - 4));
    SkinWndScrol(&m_list, nullptr);

    const bool administrator = Session().m_nCurUserType.load() == 0;
    if (m_mode == MODE_ADD) {
        CheckDlgButton(IDC_DISABLED, BST_UNCHECKED);
        SetDlgItemText(IDC_TYPE, SystemText(1230));
        SendDlgItemMessage(IDC_IP, IPM_SETADDRESS, 0, 0);
        SetDlgItemText(IDC_MAC, "00-00-00-00-00-00");
    } else {
        SendDlgItemMessage(IDC_NAME, EM_SETREADONLY, TRUE, 0);
        // The account counts as the user's own when its name equals that of the logged-on user;
        // the comparison stops at the field's size, so an unterminated name is handled too.
        const bool own =
            std::strncmp(m_record.cUserName, theApp.m_CurUserName, sizeof m_record.cUserName) == 0;
        // An operator changes only his password; an administrator neither his own rights nor his
        // disabled flag. The rights list sits in its scroll frame, which took the list's id: the
        // list itself is disabled too, so that it takes no ticks.
        m_rightsEditable = administrator && !own;
        // The IP and MAC binding is kept apart from the rights: an administrator may change it
        // even on his own account, where the rights are locked.
        m_bindingEditable = administrator;
        if (!m_rightsEditable) {
            for (int id : {IDC_RIGHTS, IDC_DISABLED, IDC_ALL, IDC_NONE})
                GetDlgItem(id)->EnableWindow(FALSE);
            m_list.EnableWindow(FALSE);
        }
        if (!m_bindingEditable)
            for (int id : {IDC_IP, IDC_MAC})
                GetDlgItem(id)->EnableWindow(FALSE);
        SetDlgItemText(IDC_NAME, Field(m_record.cUserName, sizeof m_record.cUserName));
        // The stored password is never shown: empty fields keep it.
        SetDlgItemText(IDC_PASSWORD, "");
        SetDlgItemText(IDC_CONFIRM, "");
        CheckDlgButton(IDC_DISABLED, m_record.UserLock ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(IDC_TYPE, SystemText(m_record.UserType == 0 ? 1229 : 1230));
        SendDlgItemMessage(IDC_IP, IPM_SETADDRESS, 0, static_cast<LPARAM>(m_record.IPAddr));
        SetDlgItemText(IDC_MAC, CfgMacText(m_record.macAddr).c_str());
    }
    // The tab number is set before the two calls below, as LookTabs colours by it and FillRights
    // loads the rights of that tab. SelectTab would not do here, because it returns at once when
    // the tab is already the current one.
    m_nTab = 0;
    LookTabs();
    FillRights();
    return TRUE;
}

// Gives the chosen tab a lighter face than the others. It only sets colours, so SelectTab
// invalidates the buttons itself afterwards.
void CDlgAddUser::LookTabs() {
    for (int i = 0; i < 5; ++i) {
        CButtonST& b = m_tabs[i];
        if (!b.m_hWnd)
            continue;
        b.SetFlatStyle(TRUE, FALSE);
        const COLORREF face = i == m_nTab ? RGB(0x4E, 0x6A, 0x8C) : RGB(0x3A, 0x36, 0x34);
        b.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, face, FALSE);
        b.SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, face, FALSE);
        b.SetStateColor(CButtonST::BTNST_COLOR_BK_IN, RGB(0x5A, 0x7A, 0xA0), FALSE);
        b.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(0xE6, 0xE6, 0xE6), FALSE);
        b.SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xE6, 0xE6, 0xE6), FALSE);
        b.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0xFF, 0xFF, 0xFF), TRUE);
    }
}

// Rebuilds the list from m_record for the current tab: tabs 0 to 3 have a row for each camera in
// use, tab 4 one for each function right. Ticks not yet written back by StoreRights are lost here.
void CDlgAddUser::FillRights() {
    m_list.DeleteAllItems();
    int row = 0;
    if (m_nTab < 4) {
        for (int c = 0; c < 64 && c < MAX_DEV_SLOTS; ++c) {
            const NvrDevRecord slot = ConfigOwner().Device(c);
            if (!slot.IsUsed || slot.IsDisabled)
                continue;
            m_list.InsertItem(row, Field(slot.Camera.CameraName, sizeof slot.Camera.CameraName));
            // The row carries its channel number because skipped slots make the two differ. With
            // slots 0 and 2 in use and slot 1 empty, row 1 stands for channel 2, and StoreRights
            // must write the right of channel 2.
            m_list.SetItemData(row, static_cast<DWORD_PTR>(c));
            m_list.SetCheck(row, CfgUserRight(m_record, m_nTab, c));
            ++row;
        }
    } else {
        // The index serves both the text table and the right, so the table's order must match that
        // of the rights: row 0 is right 400 and row 18 is right 418.
        for (int i = 0; i < 19; ++i) {
            m_list.InsertItem(row, SystemText(kFunctionRightTexts[i]));
            m_list.SetItemData(row, static_cast<DWORD_PTR>(i));
            m_list.SetCheck(row, CfgUserRight(m_record, 4, i));
            ++row;
        }
    }
}

// Writes the ticks of the tab in view back into m_record. Channels without a row, such as disabled
// cameras, are not touched and keep the rights they had.
void CDlgAddUser::StoreRights() {
    if (!m_rightsEditable)
        return;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        CfgSetUserRight(m_record, m_nTab, static_cast<int>(m_list.GetItemData(row)), m_list.GetCheck(row));
}

void CDlgAddUser::SelectTab(int tab) {
    if (tab < 0 || tab > 4 || tab == m_nTab)
        return;
    // The ticks must be stored while m_nTab still names the old tab; after the change they would
    // be written as rights of the new one.
    StoreRights();
    m_nTab = tab;
    LookTabs();
    for (CButtonST& b : m_tabs)
        if (b.m_hWnd)
            b.Invalidate();
    FillRights();
}

BOOL CDlgAddUser::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id >= IDC_TAB0 && id < IDC_TAB0 + 5) {
            SelectTab(static_cast<int>(id - IDC_TAB0));
            return TRUE;
        }
        // Both buttons act on the rows of the tab in view only, and change just the ticks;
        // m_record follows when the tab is left or OK is pressed.
        if (id == IDC_ALL || id == IDC_NONE) {
            for (int row = 0; row < m_list.GetItemCount(); ++row)
                m_list.SetCheck(row, id == IDC_ALL);
            return TRUE;
        }
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

// Clears the all-zero address when the field gets the focus. It already fills the 17 characters
// allowed, so nothing could be typed until it was removed.
void CDlgAddUser::OnMacFocus() {
    CString text;
    GetDlgItemText(IDC_MAC, text);
    if (text == "00-00-00-00-00-00")
        SetDlgItemText(IDC_MAC, "");
}

// Checks every input before it writes to m_record. A refusal returns without EndDialog, so the
// dialog stays open with the record's name, password, lock and binding unchanged.
void CDlgAddUser::OnOK() {
    auto text = [this](int id) {
        CString t;
        GetDlgItemText(id, t);
        return std::string(t);
    };
    std::string name = text(IDC_NAME), password = text(IDC_PASSWORD), confirm = text(IDC_CONFIRM);
    confirm = CfgFitText(confirm, 16);
    const size_t a = confirm.find_first_not_of(" \t"), b = confirm.find_last_not_of(" \t");
    confirm = a == std::string::npos ? std::string() : confirm.substr(a, b - a + 1);
    // Shows the message and, unless the control id is 0, moves the focus to the field to be
    // corrected.
    auto refuse = [this](UINT message, int focus) {
        InfoBox(message);
        if (focus)
            GetDlgItem(focus)->SetFocus();
    };
    if (!IsSafeSqlText(name))
        return refuse(1613, IDC_NAME);
    if (name.empty())
        return refuse(1614, IDC_NAME);
    if (!IsSafeSqlText(password))
        return refuse(1615, IDC_PASSWORD);
    // Only a new account is checked for a name already taken. In modify mode the name field is
    // read-only and the list holds the account itself, which would match. The comparison is
    // case-sensitive, so "Bob" and "bob" are different names.
    if (m_mode == MODE_ADD)
        for (const NvrUserRecord& u : m_users)
            if (std::strncmp(u.cUserName, name.c_str(), sizeof u.cUserName) == 0)
                return refuse(1625, 0);
    if (password != confirm)
        return refuse(1626, 0);
    // The address is parsed into a local buffer and copied into the record only when the binding
    // may be edited.
    BYTE mac[6];
    if (!CfgParseMac(text(IDC_MAC), mac))
        return refuse(1627, 0);
    DWORD ip = 0;
    if (ReadAddressField(m_hWnd, IDC_IP, &ip) == AddressEntry::Incomplete)
        return refuse(9531, IDC_IP);
    Put(m_record.cUserName, sizeof m_record.cUserName, name);
    // Modify: empty password fields keep the stored password; add: an empty password is allowed.
    if (m_mode == MODE_ADD || !password.empty())
        Put(m_record.cPassword, sizeof m_record.cPassword, password);
    // The lock flag belongs with the rights, so when those are not editable the stored flag stays
    // as it was.
    if (m_rightsEditable)
        m_record.UserLock = IsDlgButtonChecked(IDC_DISABLED) ? 1 : 0;
    if (m_bindingEditable) {
        m_record.IPAddr = ip;
        std::memcpy(m_record.macAddr, mac, sizeof mac);
    }
    // Only the tab in view is still to be stored: SelectTab stored the others as they were left,
    // and tabs not opened keep their values in m_record.
    StoreRights();
    EndDialog(IDOK);
}

// The scroll skin is taken off here because WM_DESTROY reaches the dialog while its child windows
// still exist.
void CDlgAddUser::OnDestroy() {
    UnSkinWndScrol(&m_list);
    CDlgUI::OnDestroy();
}

// Messages go to FilterDialogInput first; those it reports as handled do not reach the base class.
BOOL CDlgAddUser::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- users page ----

static INT_PTR RunModal(CDlgAddUser& dialog) {
    return dialog.DoModal();
}
// The page opens its dialog through this pointer, so another function can take the place of the
// modal run. Such a function must return IDOK for the page to take over dialog.m_record.
INT_PTR (*CDlgCfgUser::s_pfnRunUserDialog)(CDlgAddUser&) = &RunModal;

BEGIN_MESSAGE_MAP(CDlgCfgUser, CDialog)
ON_BN_CLICKED(CDlgCfgUser::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDlgCfgUser::IDC_MODIFY, OnModify)
ON_BN_CLICKED(CDlgCfgUser::IDC_DELETE, OnDelete)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_MESSAGE(CDlgCfgUser::WM_USERS_CHANGED, OnUsersChanged)
ON_MESSAGE(CDlgCfgUser::WM_INIT_BUTTONS, OnInitButtons)
END_MESSAGE_MAP()

BOOL CDlgCfgUser::OnInitDialog() {
    CDialog::OnInitDialog();
    m_title.SubclassDlgItem(IDC_TITLE, this);
    m_title.SetTitle(SystemText(1015), SystemText(1016));
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    // The order in which the icons are added fixes their index: 0 for the administrator and 1 for
    // an operator, as Refresh and FillRow choose them.
    if (m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0)) {
        AddUserIcon(m_icons, RGB(0xC8, 0x8A, 0x10)); // administrator
        AddUserIcon(m_icons, RGB(0x2E, 0x6C, 0xB4)); // operator
        m_list.SetImageList(&m_icons, LVSIL_SMALL);
    }
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 20);
    m_list.InsertColumn(1, SystemText(1206), LVCFMT_LEFT, 100);
    m_list.InsertColumn(2, SystemText(1251), LVCFMT_LEFT, 150);
    m_list.InsertColumn(3, SystemText(1254), LVCFMT_LEFT, 50);
    m_list.InsertColumn(4, SystemText(1252), LVCFMT_LEFT, 200);
    m_list.InsertColumn(5, SystemText(1253), LVCFMT_LEFT, 200);
    for (auto [button, id] :
         {std::pair{&m_btnAdd, IDC_ADD}, {&m_btnModify, IDC_MODIFY}, {&m_btnDelete, IDC_DELETE}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    // Posted rather than sent, so the buttons get their first state after this function has
    // returned and the message loop runs.
    PostMessage(WM_INIT_BUTTONS, 0, 0);
    Refresh();
    return TRUE;
}

// Reads the session's user type afresh on each call, so the answer follows a change of the
// logged-on user.
BOOL CDlgCfgUser::IsAdministrator() const {
    return Session().m_nCurUserType.load() == 0;
}

LRESULT CDlgCfgUser::OnInitButtons(WPARAM, LPARAM) {
    GetDlgItem(IDC_ADD)->EnableWindow(IsAdministrator());
    GetDlgItem(IDC_MODIFY)->EnableWindow(FALSE);
    GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
    return 0;
}

// Fills the cells of a row that must already exist; Refresh inserts it first. An IP address of 0
// or a MAC address of six zero bytes is shown as a text instead of digits.
void CDlgCfgUser::FillRow(int row, const NvrUserRecord& u) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = u.UserType == 0 ? 0 : 1;
    m_list.SetItem(&item);
    m_list.SetItemText(row, 1, Field(u.cUserName, sizeof u.cUserName));
    m_list.SetItemText(row, 2, SystemText(u.UserType == 0 ? 1229 : 1230));
    m_list.SetItemText(row, 3, SystemText(u.UserLock ? 1232 : 1231));
    m_list.SetItemText(row, 4, u.IPAddr ? CString(CfgIpText(u.IPAddr).c_str()) : SystemText(1233));
    static const BYTE kNoMac[6] = {};
    m_list.SetItemText(row, 5,
                       std::memcmp(u.macAddr, kNoMac, 6) ? CString(CfgMacText(u.macAddr).c_str())
                                                         : SystemText(1234));
}

// Rebuilds m_users and the list from the manager. The selection is lost, so callers that need the
// chosen rows must read their ids beforehand. Without a manager both stay empty.
void CDlgCfgUser::Refresh() {
    m_list.DeleteAllItems();
    m_users.clear();
    if (CUserManager* manager = GetUserManager())
        manager->GetUserList(m_users);
    for (size_t i = 0; i < m_users.size(); ++i) {
        const int row = m_list.InsertItem(static_cast<int>(i), "", m_users[i].UserType == 0 ? 0 : 1);
        // The row carries the UserID, by which the handlers find the account again after the list
        // has been rebuilt.
        m_list.SetItemData(row, m_users[i].UserID);
        FillRow(row, m_users[i]);
    }
}

// Takes the complete new list, not a single change. On a failure it tells the user and reloads the
// page, so that the list shows what the manager holds; without a manager it returns FALSE and
// shows no message.
BOOL CDlgCfgUser::Commit(const std::vector<NvrUserRecord>& users) {
    CUserManager* manager = GetUserManager();
    if (!manager)
        return FALSE;
    // The manager holds the change to what the current user may change, stores the list first and
    // takes it only once it is kept.
    const UserStatus status = manager->ReplaceUsersAs(theApp.m_CurUserId, users);
    if (status != UserStatus::Ok) {
        InfoBox(status == UserStatus::Refused ? 1654 : 9302);
        Refresh();
        return FALSE;
    }
    return TRUE;
}

// Sets the buttons by selection and user type. An operator can modify only the row that carries
// his own id, and can neither add nor delete.
void CDlgCfgUser::UpdateButtons() {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    const BOOL administrator = IsAdministrator();
    if (selected < 0) {
        GetDlgItem(IDC_ADD)->EnableWindow(administrator);
        GetDlgItem(IDC_MODIFY)->EnableWindow(FALSE);
        GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
    } else if (!administrator) {
        GetDlgItem(IDC_ADD)->EnableWindow(FALSE);
        GetDlgItem(IDC_MODIFY)
            ->EnableWindow(static_cast<LONG>(m_list.GetItemData(selected)) == theApp.m_CurUserId);
        GetDlgItem(IDC_DELETE)->EnableWindow(FALSE);
    } else {
        GetDlgItem(IDC_MODIFY)->EnableWindow(TRUE);
        // The first row cannot be deleted. This goes by the row number; OnDelete makes its own
        // test on UserID 0.
        GetDlgItem(IDC_DELETE)->EnableWindow(selected != 0);
    }
}

BOOL CDlgCfgUser::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_LIST) {
        // A click also counts when it changes no item, and LVN_ITEMCHANGED covers a selection
        // moved by the keyboard.
        if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED)
            UpdateButtons();
        else if (header->code == NM_DBLCLK)
            OnModify();
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CDlgCfgUser::OnAdd() {
    if (!IsAdministrator()) {
        InfoBox(1654);
        return;
    }
    // The list is reloaded first, so that the free slot and the dialog's check for duplicate names
    // rest on the manager's current users.
    Refresh();
    const int slot = CfgLowestFreeUserSlot(m_users);
    if (slot < 0) {
        InfoBox(1655);
        return;
    }
    NvrUserRecord fresh;
    fresh.UserID = static_cast<WORD>(slot);
    CDlgAddUser dialog(CDlgAddUser::MODE_ADD, fresh, m_users, this);
    if (s_pfnRunUserDialog(dialog) != IDOK)
        return;
    std::vector<NvrUserRecord> users = m_users;
    NvrUserRecord added = dialog.m_record;
    // Id and type are set again after the dialog, whatever its record holds: an account added here
    // is always of type 1, an operator.
    added.UserID = static_cast<WORD>(slot);
    added.UserType = 1;
    users.push_back(added);
    if (!Commit(users))
        return;
    Refresh();
    QueueOperationLog(kLogUserAdded);
}

void CDlgCfgUser::OnModify() {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0)
        return;
    // The id is read before Refresh clears the rows. If the account is no longer in the reloaded
    // list, the handler ends without a message.
    const WORD id = static_cast<WORD>(m_list.GetItemData(selected));
    Refresh();
    auto it =
        std::find_if(m_users.begin(), m_users.end(), [id](const NvrUserRecord& u) { return u.UserID == id; });
    if (it == m_users.end())
        return;
    if (!IsAdministrator() && std::strncmp(it->cUserName, theApp.m_CurUserName, sizeof it->cUserName) != 0) {
        InfoBox(1654);
        return;
    }
    CDlgAddUser dialog(CDlgAddUser::MODE_MODIFY, *it, m_users, this);
    if (s_pfnRunUserDialog(dialog) != IDOK)
        return;
    std::vector<NvrUserRecord> users = m_users;
    NvrUserRecord& target = users[size_t(it - m_users.begin())];
    // The id and the type are taken from the list entry before the dialog's record overwrites it,
    // then put back.
    const WORD keepId = target.UserID;
    const BYTE keepType = target.UserType;
    target = dialog.m_record;
    target.UserID = keepId;
    target.UserType = keepType; // the type never changes here
    if (!Commit(users))
        return;
    Refresh();
    QueueOperationLog(kLogUserModified);
}

void CDlgCfgUser::OnDelete() {
    if (!IsAdministrator()) {
        InfoBox(1654);
        return;
    }
    // The ids of all selected rows are gathered before the question and the reload, since Refresh
    // drops the selection.
    std::vector<WORD> ids;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        ids.push_back(static_cast<WORD>(m_list.GetItemData(row)));
    if (ids.empty())
        return;
    // User 0 cannot be deleted. If it is among several selected accounts, the whole deletion is
    // refused, not just that one account.
    if (std::find(ids.begin(), ids.end(), WORD(0)) != ids.end()) {
        InfoBox(1656);
        return;
    }
    if (AfxMessageBox(SystemText(1657), MB_YESNO | MB_ICONWARNING | 0x80000) != IDYES)
        return;
    Refresh();
    std::vector<NvrUserRecord> users = m_users;
    const size_t before = users.size();
    users.erase(std::remove_if(users.begin(), users.end(),
                               [&](const NvrUserRecord& u) {
                                   return std::find(ids.begin(), ids.end(), u.UserID) != ids.end();
                               }),
                users.end());
    // Ids that vanished before the reload match nothing. With 2 and 5 chosen and users 0, 1 and 2
    // left, only 2 goes and the size falls from 3 to 2. If nothing matches, there is neither a
    // commit nor a log entry.
    if (users.size() != before) {
        if (!Commit(users))
            return;
        QueueOperationLog(kLogUserDeleted);
    }
    Refresh();
    UpdateButtons();
}

void CDlgCfgUser::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // The window check covers a show message that arrives before OnInitDialog has attached the
    // list control.
    if (show && m_list.m_hWnd) {
        Refresh();
        UpdateButtons();
    }
}

// Reloads the page when told that the users have changed. The buttons are set anew because the
// reload drops the selection.
LRESULT CDlgCfgUser::OnUsersChanged(WPARAM, LPARAM) {
    Refresh();
    UpdateButtons();
    return 1;
}

void CDlgCfgUser::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    StretchPageTitle(this, m_title, cx);
    // The list fills the page; the three buttons stand under its right end.
    PlaceListAndButtons(this, m_list, {&m_btnDelete, &m_btnModify, &m_btnAdd}, cx, cy, 10);
}

BOOL CDlgCfgUser::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
