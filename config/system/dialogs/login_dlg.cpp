/*
 * Runs the login dialog and keeps the record of recent user names behind it. The record is loaded
 * as the dialog opens, fills the user box with the latest login first and sets the auto-login
 * tick; it is saved again only after a login confirmed with OK. The automatic and the manual
 * attempt both go through TryLogin, which asks the user manager and on success hands over to
 * CompleteLogin. While the window exists, its handle and a shown flag stand in the shared session.
 * Name, password and tick live in members that the handlers keep in step with the controls.
 */
#include "config/system/login_dlg.h"

#include "db/database.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "config/system/user_manager.h"

#include <cstring>

// Stops after 32 bytes, so a field without a terminating zero is not read beyond that. Upper and
// lower case differ.
static bool SameName(const char* field, const char* name) {
    return std::strncmp(field, name, 32) == 0;
}

// Picks slots by falling use number; on a tie the lower slot wins. With UseSeq 4, 9, 0, 7 and
// zeros after that, slots becomes 1, 3, 0 and the result is 3; the remaining entries of slots are
// left unset.
int RecentLoginOrder(const RecentLoginRecord& record, int slots[5]) {
    int first = 0;
    for (int i = 1; i < 16; ++i)
        if (record.UseSeq[i] > record.UseSeq[first])
            first = i;
    // The first slot is listed without asking for a use number above zero, so the count is at
    // least 1 even for an empty record. OnInitDialog counts on this when it reads and selects
    // entry 0.
    slots[0] = first;
    bool listed[16] = {};
    listed[first] = true;
    int count = 1;
    while (count < 5) {
        int best = -1;
        for (int i = 0; i < 16; ++i)
            if (!listed[i] && record.UseSeq[i] > 0 && (best < 0 || record.UseSeq[i] > record.UseSeq[best]))
                best = i;
        if (best < 0)
            break;
        listed[best] = true;
        slots[count++] = best;
    }
    return count;
}

// A name already in the record gets the next use number, which puts it first in RecentLoginOrder:
// with SeqCounter at 9 its slot gets 10. An unknown name takes the first empty slot.
void RememberRecentLogin(RecentLoginRecord* record, const char* name, int autoLogin) {
    bool found = false;
    for (int i = 0; i < 16; ++i) {
        if (SameName(record->UserNames[i], name)) {
            record->UseSeq[i] = ++record->SeqCounter;
            found = true;
        }
    }
    for (int i = 0; i < 16 && !found; ++i) {
        if (record->UserNames[i][0] == '\0') {
            // Clearing the whole field and copying one byte less than its size leaves a zero at
            // the end, however long the name is.
            std::memset(record->UserNames[i], 0, sizeof record->UserNames[i]);
            std::strncpy(record->UserNames[i], name, sizeof record->UserNames[i] - 1);
            record->UseSeq[i] = ++record->SeqCounter;
            found = true;
        }
    }
    // There is one flag for the whole record, not one per user. It belongs to the latest login,
    // which is why the dialog offers the tick only for that name.
    record->AutoLogin = autoLogin;
}

// Without autoStartup the result tells whether the login succeeded. With it the result is TRUE
// whatever the dialog returned, and the dialog opens only if the record asks for automatic login.
// The record is read here separately because the dialog loads its own copy only in OnInitDialog.
BOOL RunStartupLogin(BOOL autoStartup, CWnd* parent) {
    CDlgLogin login(parent);
    if (!autoStartup)
        return login.DoModal() == IDOK;
    RecentLoginRecord record;
    InitRecentLogin(&record);
    LoadRecentLogin(&record);
    if (record.AutoLogin != 0)
        login.DoModal();
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDlgLogin, CDialog)
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_CBN_SELCHANGE(CDlgLogin::IDC_USER, OnSelChangeUser)
ON_CBN_EDITCHANGE(CDlgLogin::IDC_USER, OnEditChangeUser)
END_MESSAGE_MAP()

CDlgLogin::CDlgLogin(CWnd* parent) : CDialog(IDD, parent) {
    InitRecentLogin(&m_Recent);
    m_hollow.CreateStockObject(HOLLOW_BRUSH);
}

CDlgLogin::~CDlgLogin() = default;

// Each length check directly follows the exchange of its text, because MFC returns the focus to
// the control exchanged last when a check fails.
void CDlgLogin::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_USER, m_cbUser);
    DDX_Control(dx, IDOK, m_btnLogin);
    DDX_Control(dx, IDCANCEL, m_btnExit);
    DDX_Text(dx, IDC_USER, m_strUser);
    DDV_MaxChars(dx, m_strUser, 31);
    DDX_Text(dx, IDC_PASSWORD, m_strPassword);
    DDV_MaxChars(dx, m_strPassword, 15);
    DDX_Check(dx, IDC_AUTO_LOGIN, m_bAutoLogin);
}

BOOL CDlgLogin::OnInitDialog() {
    // The base call runs the first data exchange, which attaches the combo box and the buttons.
    // Code that uses them has to come after it.
    CDialog::OnInitDialog();
    m_cbUser.LimitText(31);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 15, 0);
    // The window takes the size of the picture, so this must happen before it is centred.
    if (m_bmpBack.LoadBitmap(IDB_BACKGROUND)) {
        const CSize size = BitmapSize(static_cast<HBITMAP>(m_bmpBack.m_hObject));
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CenterWindow(CWnd::GetDesktopWindow());
    SetWindowText("Tavo-2000");
    SkinDialogButton(m_btnLogin);
    SkinDialogButton(m_btnExit);
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    // The main window may be absent, not yet created or this very dialog; in those cases the
    // centring on the desktop stands.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && main != this)
        CenterWindow(main);

    Session().m_bLoginDlgShown = 1;
    Session().m_hLoginDlg = m_hWnd;
    LoadRecentLogin(&m_Recent);
    int slots[5];
    const int count = RecentLoginOrder(m_Recent, slots);
    for (int i = 0; i < count; ++i)
        m_cbUser.AddString(CString(m_Recent.UserNames[slots[i]],
                                   static_cast<int>(strnlen(m_Recent.UserNames[slots[i]], 32))));
    m_cbUser.GetLBText(0, m_strLastName);
    m_bAutoLogin = m_Recent.AutoLogin != 0 ? 1 : 0;
    // This exchange writes the user text as well, so it needs the same guard as PutUserText; an
    // edit notification could otherwise recompute the tick just loaded.
    m_bPuttingText = TRUE;
    UpdateData(FALSE);
    m_bPuttingText = FALSE;
    m_cbUser.SetCurSel(0);
    m_strUser = m_strLastName;
    PutUserText();

    // The tick alone does not start the automatic attempt: if somebody is already logged in, the
    // dialog waits for input.
    if (m_cbUser.GetCurSel() >= 0 && Session().m_bLoggedIn.load() == 0 && m_bAutoLogin != 0) {
        m_strUser = m_strLastName;
        m_strPassword.Empty();
        std::vector<NvrUserRecord> users;
        // A failed load leaves the manager's list as it was rather than emptying it.
        if (g_NvrDatabase.GetNVRUserInfo(users) >= 0) {
            if (CUserManager* manager = GetUserManager())
                manager->SetUserList(users);
        }
        for (const NvrUserRecord& u : users)
            if (SameName(u.cUserName, m_strUser))
                m_strPassword =
                    CString(u.cPassword, static_cast<int>(strnlen(u.cPassword, sizeof u.cPassword)));
        const BOOL ok = TryLogin();
        m_strPassword.Empty(); // the stored password never stays in the dialog
        // RememberRecentLogin is not needed on this path: the user is already the newest entry and
        // the auto-login flag is already set.
        if (ok) {
            EndDialog(IDOK);
            return TRUE;
        }
        return FALSE; // the focus stays where the failure put it
    }
    return TRUE;
}

BOOL CDlgLogin::PreTranslateMessage(MSG* msg) {
    if (CDialog::PreTranslateMessage(msg))
        return TRUE;
    // The login is the one window that takes input while the station is locked: its messages end
    // here, before the lock filter of the frame that owns it.
    if (m_hWnd && msg->hwnd && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        // TRUE tells MFC that the message is done, so it is not dispatched a second time.
        return TRUE;
    }
    return FALSE;
}

void CDlgLogin::ShowMessage(UINT textId) {
    SetDlgItemText(IDC_MESSAGE, SystemText(textId));
    // The message is drawn without a background over the dialog's picture: the picture is drawn
    // again beneath it, so that a new text never lies over the old one.
    if (CWnd* message = GetDlgItem(IDC_MESSAGE)) {
        CRect area;
        message->GetWindowRect(&area);
        ScreenToClient(&area);
        RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

// A result of zero or more is the user id and goes on to CompleteLogin; a negative one is a
// refusal. Without a user manager the attempt counts as an unknown user.
BOOL CDlgLogin::TryLogin() {
    CUserManager* manager = GetUserManager();
    int userType = 0;
    const int result = manager ? manager->CheckLogin(m_strUser, m_strPassword, &userType, 0, nullptr)
                               : static_cast<int>(LOGIN_NO_USER);
    if (result >= 0) {
        CompleteLogin(result, userType, m_strUser);
        return TRUE;
    }
    // A refused login never leaves its password in the dialog.
    m_strPassword.Empty();
    switch (result) {
    case LOGIN_NO_USER:
        m_cbUser.SetFocus();
        ShowMessage(3509);
        break;
    case LOGIN_BAD_PASSWORD:
        GetDlgItem(IDC_PASSWORD)->SetFocus();
        ShowMessage(3510);
        break;
    case LOGIN_DISABLED:
        m_cbUser.SetFocus();
        ShowMessage(3511);
        break;
    // Other refusals show no message and leave the focus alone, but the controls are still
    // refreshed below.
    default:
        break;
    }
    // OnOK has trimmed the texts and the password was emptied above, so members and controls may
    // differ here; these calls bring them together again.
    PutUserText();
    SetDlgItemText(IDC_PASSWORD, m_strPassword);
    CheckDlgButton(IDC_AUTO_LOGIN, m_bAutoLogin ? BST_CHECKED : BST_UNCHECKED);
    return FALSE;
}

void CDlgLogin::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (m_strUser.IsEmpty()) {
        m_cbUser.SetFocus();
        ShowMessage(3506);
        return;
    }
    m_strUser.Trim();
    m_strPassword.Trim();
    if (!TryLogin())
        return;
    // Reached only after a successful login, so a refused name does not enter the recent list.
    RememberRecentLogin(&m_Recent, m_strUser, m_bAutoLogin);
    SaveRecentLogin(&m_Recent);
    EndDialog(IDOK);
}

void CDlgLogin::OnSelChangeUser() {
    UpdateData(TRUE);
    // During this notification the edit part still shows the former name, so the new one is read
    // from the list.
    const int selected = m_cbUser.GetCurSel();
    if (selected >= 0)
        m_cbUser.GetLBText(selected, m_strUser);
    m_strPassword.Empty();
    // Only entry 0, the latest login, can bring the tick back. With AutoLogin set, choosing entry
    // 0 ticks the box and choosing entry 2 clears it.
    m_bAutoLogin = selected == 0 && m_Recent.AutoLogin != 0 ? 1 : 0;
    SetDlgItemText(IDC_PASSWORD, m_strPassword);
    CheckDlgButton(IDC_AUTO_LOGIN, m_bAutoLogin ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgLogin::PutUserText() {
    // Only typing re-evaluates the tick, not the dialog's own setting of the text.
    m_bPuttingText = TRUE;
    SetDlgItemText(IDC_USER, m_strUser);
    m_bPuttingText = FALSE;
}

// The tick follows the typed name letter by letter. If the last login was "anna" with AutoLogin
// set, "ann" clears it and "anna" sets it again.
void CDlgLogin::OnEditChangeUser() {
    if (m_bPuttingText)
        return;
    GetDlgItemText(IDC_USER, m_strUser);
    m_bAutoLogin = m_strUser == m_strLastName && m_Recent.AutoLogin != 0 ? 1 : 0;
    CheckDlgButton(IDC_AUTO_LOGIN, m_bAutoLogin ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgLogin::OnDestroy() {
    Session().m_bLoginDlgShown = 0;
    Session().m_hLoginDlg = nullptr;
    CDialog::OnDestroy();
}

// Reports the background as erased, since OnPaint covers the whole client area; this avoids a
// flash of the default colour.
BOOL CDlgLogin::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CDlgLogin::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_bmpBack.m_hObject)
        DrawSkinBitmap(&dc, static_cast<HBITMAP>(m_bmpBack.m_hObject), client);
    else
        dc.FillSolidRect(&client, RGB(0x2A, 0x27, 0x25));
}

// The hollow brush and transparent text let the dialog's picture show through statics and buttons.
// Other controls keep the brush of the base class.
HBRUSH CDlgLogin::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, type);
    if (type == CTLCOLOR_STATIC || type == CTLCOLOR_BTN) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(wnd && wnd->GetDlgCtrlID() == IDC_MESSAGE ? RGB(255, 0, 0) : RGB(0xE6, 0xE6, 0xE6));
        return static_cast<HBRUSH>(m_hollow.GetSafeHandle());
    }
    return brush;
}
