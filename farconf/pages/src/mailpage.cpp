/*
 * Edits the mail record that the application object caches: a settings page and an alarm mail
 * dialog handle the recipient, copy, subject and body, and a smaller dialog handles the sender,
 * server, port and login. The three share m_app.m_mailCfg. A save starts from a copy of it,
 * replaces only its own fields, sends the whole record with SetMailCfg and writes the cache after
 * acceptance, so neither half overwrites the other. When a save is declined, the record is fetched
 * again and shown. The page also hosts a child pane that lists the sound names of the device
 * record and swaps places with the mail controls.
 */
#include "farconf/pages/mailpage.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/syspage.h"

#include <cstdlib>

namespace farconf {

namespace {

enum { kAccountTemplate = 1358, kFrom = 1715, kUser = 1755, kPassword = 1174, kServer = 1716, kPort = 1717 };
// The page and the alarm mail dialog use the same ids for these four fields and for the account
// button, which lets CheckMailTexts and ShowMailTexts work on either window.
enum { kAccountOk = 1711, kPageTemplate = 1345, kTo = 1258, kCc = 1134, kSubject = 1141, kBody = 1142 };
enum { kAccountButton = 1714, kSaveButton = 1328, kAddMailTemplate = 1014 };
enum { kSoundsTab = 1128, kMailTab = 1672, kPaneArea = 1673, kAudioTemplate = 1348, kSoundList = 1548 };
enum { kSoundAdd = 1051, kSoundModify = 1369, kSoundDelete = 1242, kSoundTest = 1364 };
// The controls ShowSounds hides while the sound pane is up. The save and account buttons are among
// them, so a control added to the mail side has to be listed here too or it stays visible over the
// sounds.
const UINT kMailPane[] = {1328, 1714, 1304, 1258, 1305, 1134, 1306, 1141, 1307, 1142};

CString ItemText(const CWnd* dialog, UINT id) {
    CString text;
    dialog->GetDlgItemText(id, text);
    return text;
}

// The text trimmed in place; false when it then holds ' or %.
bool TrimSafe(CString& text) {
    std::string copy(text);
    const bool safe = CheckTextChars(copy);
    text = copy.c_str();
    return safe;
}

} // namespace

// Returns 0 and fills mail, or returns the message id of the first failed check and sets focus to
// the control to correct. On refusal mail is left untouched, and on success focus is. Showing the
// message and moving the focus are left to the caller.
UINT CheckMailTexts(const CWnd* dialog, const CfgMailRecord& cached, CfgMailRecord* mail, UINT* focus) {
    CString to = ItemText(dialog, kTo), cc = ItemText(dialog, kCc), subject = ItemText(dialog, kSubject),
            body = ItemText(dialog, kBody);
    // The initialisers run from top to bottom, so TrimSafe has already trimmed the recipient when
    // IsEmpty looks at it: a field of three blanks becomes empty and gives 1337. The last entry
    // demands a server and a sender in the cached account, and it points at the button that opens
    // the account dialog.
    const struct {
        bool refused;
        UINT message, field;
    } checks[] = {
        {!TrimSafe(to), 1338, kTo},     {to.IsEmpty(), 1337, kTo},
        {!TrimSafe(cc), 1339, kCc},     {!TrimSafe(subject), 1340, kSubject},
        {!TrimSafe(body), 1341, kBody}, {!cached.SMTPAdr[0] || !cached.Mailfrom[0], 1342, kAccountButton},
    };
    for (const auto& c : checks)
        if (c.refused) {
            *focus = c.field;
            return c.message;
        }
    *mail = cached;
    // The record takes the texts as they stand in the controls, not the trimmed copies. Collected
    // reads them the same way, so right after an accepted save the page compares equal to the
    // cache.
    SetFieldText(mail->Mailto, ItemText(dialog, kTo));
    SetFieldText(mail->Mailcc, ItemText(dialog, kCc));
    SetFieldText(mail->Subject, ItemText(dialog, kSubject));
    SetFieldText(mail->Body, ItemText(dialog, kBody));
    return 0;
}

void ShowMailTexts(CWnd* dialog, const CfgMailRecord& m) {
    for (auto [id, chars] :
         {std::pair{UINT(kTo), 127}, {UINT(kCc), 127}, {UINT(kSubject), 255}, {UINT(kBody), 255}})
        LimitEdit(dialog, id, chars);
    dialog->SetDlgItemText(kTo, FieldText(m.Mailto));
    dialog->SetDlgItemText(kCc, FieldText(m.Mailcc));
    dialog->SetDlgItemText(kSubject, FieldText(m.Subject));
    dialog->SetDlgItemText(kBody, FieldText(m.Body));
}

namespace {

// Each comparison ends at the terminator or at the field's size, so leftover bytes behind a text
// do not count as a change and a completely filled field is not read past its end.
bool SameMailTexts(const CfgMailRecord& a, const CfgMailRecord& b) {
    return std::strncmp(a.Mailto, b.Mailto, sizeof a.Mailto) == 0 &&
           std::strncmp(a.Mailcc, b.Mailcc, sizeof a.Mailcc) == 0 &&
           std::strncmp(a.Subject, b.Subject, sizeof a.Subject) == 0 &&
           std::strncmp(a.Body, b.Body, sizeof a.Body) == 0;
}

} // namespace

// ---- the mail server settings ----

BEGIN_MESSAGE_MAP(CDlgMailCfg, CSkinDialog)
ON_BN_CLICKED(kAccountOk, OnSaveAccount)
END_MESSAGE_MAP()

CDlgMailCfg::CDlgMailCfg(CFarconfApp& app) : CSkinDialog(kAccountTemplate, nullptr), m_app(app) {}

// DDX_Control binds the members to their windows, so m_editPort can take its tip only after the
// base OnInitDialog has run the exchange.
void CDlgMailCfg::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, kAccountOk, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kPort, m_editPort);
}

BOOL CDlgMailCfg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_mail = m_app.m_mailCfg;
    for (UINT id : {kFrom, kUser, kServer})
        LimitEdit(this, id, 127);
    // The password field holds 64 bytes with its terminator.
    LimitEdit(this, kPassword, sizeof m_mail.Mailpassword - 1);
    // Five digits are enough for 65534, the highest port OnSaveAccount accepts.
    LimitEdit(this, kPort, 5);
    m_editPort.SetTipText(FcString(1313), TRUE);
    ShowAccount(m_mail);
    return TRUE;
}

void CDlgMailCfg::ShowAccount(const CfgMailRecord& mail) {
    m_mail = mail;
    SetDlgItemText(kFrom, FieldText(m_mail.Mailfrom));
    SetDlgItemText(kUser, FieldText(m_mail.Mailname));
    // The server sends the password zero-filled; left empty it is sent so and the server keeps its own.
    SetDlgItemText(kPassword, FieldText(m_mail.Mailpassword));
    SetDlgItemText(kServer, FieldText(m_mail.SMTPAdr));
    CString port;
    port.Format("%u", m_mail.SMTPPort);
    SetDlgItemText(kPort, port);
}

// Returning TRUE ends the handling of the message here, so a swallowed key reaches neither the
// controls nor the dialog's own keyboard handling.
BOOL CDlgMailCfg::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

// Enter in a dialog arrives as IDOK. The empty handler keeps it from closing the window unsaved;
// the button with id kAccountOk saves through OnSaveAccount.
void CDlgMailCfg::OnOK() {}

// Checks the fields one at a time and stops at the first refusal with the focus on that field. The
// dialog closes only after the server has accepted the record. An empty password is allowed,
// unlike an empty sender, user or server.
void CDlgMailCfg::OnSaveAccount() {
    auto refuse = [this](UINT message, UINT focus) {
        FcMessageBox(message);
        GetDlgItem(focus)->SetFocus();
    };
    CString from = ItemText(this, kFrom), user = ItemText(this, kUser), password = ItemText(this, kPassword),
            server = ItemText(this, kServer);
    if (!TrimSafe(from))
        return refuse(1380, kFrom);
    if (from.IsEmpty())
        return refuse(1381, kFrom);
    if (!TrimSafe(user))
        return refuse(1258, kUser);
    if (user.IsEmpty())
        return refuse(1257, kUser);
    if (!TrimSafe(password))
        return refuse(1374, kPassword);
    if (!TrimSafe(server))
        return refuse(1383, kServer);
    if (server.IsEmpty())
        return refuse(1384, kServer);
    // strtol gives 0 for an empty or non-numeric text, which the lower bound then refuses.
    const long port = std::strtol(ItemText(this, kPort), nullptr, 10);
    if (port < 1 || port > 65534)
        return refuse(1385, kPort);
    if (from.Find('@') < 0)
        return refuse(1381, kFrom);
    // Starts again from the cache so that the recipient, copy, subject and body go back to the
    // server unchanged. The account texts stored below are the trimmed ones.
    m_mail = m_app.m_mailCfg;
    SetFieldText(m_mail.Mailfrom, from);
    SetFieldText(m_mail.SMTPAdr, server);
    SetFieldText(m_mail.Mailname, user);
    SetFieldText(m_mail.Mailpassword, password);
    m_mail.SMTPPort = static_cast<DWORD>(port);
    // The cache takes what the server accepted only.
    if (!m_app.SetMailCfg(&m_mail)) {
        if (!m_app.SaveDeclined())
            FcMessageBox(1386);
        else if (m_app.GetMailCfg()) // the station's values instead
            ShowAccount(m_app.m_mailCfg);
        // Leaves the dialog open after a failed or declined save, so the user can correct the
        // values or cancel.
        return;
    }
    m_app.m_mailCfg = m_mail;
    CSkinDialog::OnOK();
}

// ---- the e-mail page ----

BEGIN_MESSAGE_MAP(CDlgCfgOther, CCfgPageDialog)
ON_BN_CLICKED(kSaveButton, OnSave)
ON_BN_CLICKED(kAccountButton, OnAccount)
ON_BN_CLICKED(kSoundsTab, OnSoundsTab)
ON_BN_CLICKED(kMailTab, OnMailTab)
END_MESSAGE_MAP()

CDlgCfgOther::CDlgCfgOther(CFarconfApp& app) : CCfgPageDialog(kPageTemplate), m_app(app) {}

void CDlgCfgOther::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kSaveButton, m_btnSave);
    DDX_Control(dx, kAccountButton, m_btnAccount);
}

BOOL CDlgCfgOther::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetUpTitle(1302, 1378, 1379);
    LimitEdit(this, kTo, 127);
    LimitEdit(this, kCc, 127);
    LimitEdit(this, kSubject, 255);
    LimitEdit(this, kBody, 255);
    if (m_audio.Create(kAudioTemplate, this))
        if (CWnd* area = GetDlgItem(kPaneArea)) {
            // GetWindowRect gives screen coordinates, while MoveWindow places a child in its
            // parent's client area. With the client origin at screen (100, 50), an area at (120,
            // 90) becomes (20, 40).
            CRect r;
            area->GetWindowRect(&r);
            ScreenToClient(&r);
            m_audio.MoveWindow(r, FALSE);
        }
    ShowSounds(true);
    return TRUE;
}

// Shows one side and hides the other. The window check covers a sound pane that could not be
// created.
void CDlgCfgOther::ShowSounds(bool show) {
    for (UINT id : kMailPane)
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(show ? SW_HIDE : SW_SHOW);
    if (m_audio.m_hWnd)
        m_audio.ShowWindow(show ? SW_SHOW : SW_HIDE);
    // BM_SETSTATE only draws a button pressed or released, without a click notification, so the
    // two buttons look like tabs and the handlers are not called again.
    SendDlgItemMessage(kSoundsTab, BM_SETSTATE, show, 0);
    SendDlgItemMessage(kMailTab, BM_SETSTATE, !show, 0);
}

void CDlgCfgOther::OnSoundsTab() {
    m_audio.Fill(m_app.m_devCfg);
    ShowSounds(true);
}

void CDlgCfgOther::OnMailTab() {
    ShowSounds(false);
}

bool CDlgCfgOther::LoadFromServer() {
    if (m_app.GetMailCfg())
        return true;
    FcMessageBox(1388);
    return false;
}

// Replaces whatever is typed in the mail fields with the cached texts, refills the sound list and
// ends on the mail side, whichever side was showing.
bool CDlgCfgOther::RefreshPage() {
    ShowMailTexts(this, m_app.m_mailCfg);
    m_audio.Fill(m_app.m_devCfg);
    ShowSounds(false);
    return true;
}

CfgMailRecord CDlgCfgOther::Collected() const {
    CfgMailRecord mail = m_app.m_mailCfg;
    SetFieldText(mail.Mailto, ItemText(this, kTo));
    SetFieldText(mail.Mailcc, ItemText(this, kCc));
    SetFieldText(mail.Subject, ItemText(this, kSubject));
    SetFieldText(mail.Body, ItemText(this, kBody));
    return mail;
}

// Returns 1 only when the texts differ from the cache and the user agrees to save; unchanged texts
// give 0 without a question.
int CDlgCfgOther::AskSaveChanges() {
    if (SameMailTexts(Collected(), m_app.m_mailCfg))
        return 0;
    return FcMessageBox(1409, MBEX_SKINNED | MB_OKCANCEL) == IDOK ? 1 : 0;
}

// Returns 0 only when a check refuses a field. Once the record has been sent the result is 1, even
// if the server did not take it, because the failure has been dealt with here.
int CDlgCfgOther::SaveMail() {
    CfgMailRecord mail;
    UINT focus = 0;
    if (const UINT refusal = CheckMailTexts(this, m_app.m_mailCfg, &mail, &focus)) {
        FcMessageBox(refusal);
        GetDlgItem(focus)->SetFocus();
        return 0;
    }
    // Sent first; the cache takes the texts the server accepted.
    if (!m_app.SetMailCfg(&mail)) {
        if (!m_app.SaveDeclined())
            FcMessageBox(1387);
        else if (LoadFromServer()) // the station's values instead
            RefreshPage();
        return 1;
    }
    m_app.m_mailCfg = mail;
    return 1;
}

// This does more than check: texts that pass are sent to the server at once through SaveMail.
bool CDlgCfgOther::ValidateInput() {
    return SaveMail() != 0;
}

void CDlgCfgOther::EnableCtrls(bool enable) {
    // The two tab buttons are not in the list, so the user can still switch sides while the page
    // is disabled.
    EnableIds({kTo, kCc, kSubject, kBody, kSaveButton, kAccountButton}, enable);
    if (m_audio.m_hWnd)
        m_audio.EnableWindow(enable);
}

// ---- the sound pane ----

BEGIN_MESSAGE_MAP(CDlgChildAudio, CGreyDialog)
ON_NOTIFY(NM_CLICK, kSoundList, OnListClick)
ON_NOTIFY(NM_DBLCLK, kSoundList, OnListClick)
END_MESSAGE_MAP()

CDlgChildAudio::CDlgChildAudio() : CGreyDialog(kAudioTemplate) {}

void CDlgChildAudio::DoDataExchange(CDataExchange* dx) {
    CGreyDialog::DoDataExchange(dx);
    DDX_Control(dx, kSoundList, m_list);
    DDX_Control(dx, kSoundAdd, m_btnAdd);
    DDX_Control(dx, kSoundModify, m_btnModify);
    DDX_Control(dx, kSoundDelete, m_btnDelete);
    DDX_Control(dx, kSoundTest, m_btnTest);
}

BOOL CDlgChildAudio::OnInitDialog() {
    CGreyDialog::OnInitDialog();
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 20);
    m_list.InsertColumn(1, FcString(1377), LVCFMT_LEFT, 130);
    SkinFarconfScrollBars(m_list);
    UpdateButtons();
    return TRUE;
}

// Rebuilds the list from the 16 name slots, leaving out empty ones, so a row number is not a slot
// number. Names in slots 0, 1 and 5 give rows 0, 1 and 2, and the item data of row 2 is 5.
void CDlgChildAudio::Fill(const CfgDeviceRecord& device) {
    if (!m_hWnd)
        return;
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    for (int n = 0; n < 16; ++n) {
        const CString name = FieldText(device.SoundNames[n]);
        m_present[n] = !name.IsEmpty();
        if (!m_present[n])
            continue;
        const int row = m_list.InsertItem(m_list.GetItemCount(), " ");
        m_list.SetItemText(row, 1, name);
        m_list.SetItemData(row, static_cast<DWORD_PTR>(n));
    }
    m_list.SetRedraw(TRUE);
    // Deleting the rows also dropped the selection, so the buttons have to be worked out again.
    UpdateButtons();
}

// GetNextItem walks the selected rows downwards, so the last one found is the highest, and -1
// means no selection. Rows 0 to 3 can be tested but not modified or deleted: selecting row 3
// enables only the test button, selecting row 4 enables all three.
void CDlgChildAudio::UpdateButtons() {
    int highest = -1;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        highest = row;
    const auto enable = [this](UINT id, bool on) {
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(on);
    };
    enable(kSoundTest, highest >= 0);
    enable(kSoundModify, highest > 3);
    enable(kSoundDelete, highest > 3);
}

void CDlgChildAudio::OnListClick(NMHDR*, LRESULT* result) {
    UpdateButtons();
    *result = 0;
}

void CDlgCfgOther::OnSave() {
    SaveMail();
}

// An accepted account goes straight into the cache, so the next SaveMail already sees the new
// server and sender.
void CDlgCfgOther::OnAccount() {
    CDlgMailCfg dialog(m_app);
    dialog.DoModal();
}

} // namespace farconf

namespace farconf {

// ---- the alarm mail dialog ----

BEGIN_MESSAGE_MAP(CDlgAddMail, CSkinDialog)
ON_BN_CLICKED(kAccountButton, OnAccount)
END_MESSAGE_MAP()

CDlgAddMail::CDlgAddMail(CFarconfApp& app) : CSkinDialog(kAddMailTemplate, nullptr), m_app(app) {}

void CDlgAddMail::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, kAccountButton, m_btnAccount);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgAddMail::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_mail = m_app.m_mailCfg;
    ShowMailTexts(this, m_mail);
    return TRUE;
}

// Closes the dialog only after the server has accepted the texts; after a refusal, failure or
// decline it stays open.
void CDlgAddMail::OnOK() {
    CfgMailRecord mail;
    UINT focus = 0;
    // The dialog leaves the focus where it is when the mailbox is missing.
    if (const UINT refusal = CheckMailTexts(this, m_app.m_mailCfg, &mail, &focus)) {
        FcMessageBox(refusal);
        if (focus != kAccountButton)
            GetDlgItem(focus)->SetFocus();
        return;
    }
    // The cache takes the texts only once the server has them.
    if (!m_app.SetMailCfg(&mail)) {
        if (!m_app.SaveDeclined())
            FcMessageBox(1343);
        else if (m_app.GetMailCfg()) // the station's values instead
            ShowMailTexts(this, m_mail = m_app.m_mailCfg);
        return;
    }
    m_app.m_mailCfg = m_mail = mail;
    CSkinDialog::OnOK();
}

// OnOK checks against the application's cache and not against m_mail, so an account entered here
// counts at once. The texts already typed in this dialog are not reloaded.
void CDlgAddMail::OnAccount() {
    CDlgMailCfg dialog(m_app);
    dialog.DoModal();
}

BOOL CDlgAddMail::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

} // namespace farconf
