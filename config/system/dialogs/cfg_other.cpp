/*
 * Holds the page for alarm sounds and alarm mail together with the dialogs that edit the same data
 * elsewhere. CDlgCfgEmail owns two child tabs and shows one at a time. The sound tab and
 * CDlgAudioFileConfig share CSoundListEditor, which works on a copy in memory: the tab stores it
 * after every change, the dialog only on OK. The mail tab and CDlgAddMail share the free mail text
 * functions, and CDlgMailCfg edits the account and sends a test mail from a thread. Mail changes
 * go through SaveMailRecord, and the dialogs tell an open page about stored changes with
 * NotifyChanged.
 */
#include "config/system/cfg_other.h"

#include "config/system/cfg_rules.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/alarm.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/post_target.h"
#include "ui/skinscroll.h"

#include "platform/mfc/filedialog.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Log sub-types: the mail settings were changed, a test mail was sent.
constexpr LONG kLogMailConfigured = 354, kLogMailTest = 355;
// Texts of the page and its dialogs.
constexpr UINT kTitle = 1045, kTitleSecond = 46130, kTabSound = 46131, kTabMail = 46132, kColName = 46133,
               kColPath = 46134, kColListen = 46135, kCaptionAdd = 46136, kCaptionModify = 46137,
               kTipBrowse = 46143, kDatabaseRefused = 9302;
// The four default sounds (ids 0..3) are listened to but never changed.
constexpr int kDefaultSounds = 4;

std::string Text(CWnd* dialog, int id) {
    CString text;
    dialog->GetDlgItemText(id, text);
    return std::string(text);
}

// Shows the refusal and focuses its field; TRUE when there was one.
BOOL Refused(CWnd* dialog, const CfgRefusal& refusal) {
    // An empty refusal means the check passed, so callers can write "if (Refused(...)) return". A
    // focus of 0 shows the text without moving the focus.
    if (!refusal)
        return FALSE;
    InfoBox(refusal.text);
    if (refusal.focus)
        if (CWnd* field = dialog->GetDlgItem(refusal.focus))
            field->SetFocus();
    return TRUE;
}

// While the system is locked, a left press or double-click on the caption or border is swallowed
// too, so the dialog cannot be dragged or closed with the mouse there. TRUE means the message goes
// no further.
BOOL FilterSystemDialog(const MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return IsSystemLocked() && (msg->message == WM_NCLBUTTONDOWN || msg->message == WM_NCLBUTTONDBLCLK);
}

// The default test sender. It leaves the reason string alone, so a failure sent this way is
// reported with the plain text in OnTestDone.
int SendThroughEngine(const MailInfoRecord& settings, std::string*) {
    return theApp.m_sys.SysSendTestMail(settings);
}

// An empty result stands for a cancelled dialog, which OnBrowse takes as "change nothing".
std::string PickSoundFile(CWnd* owner) {
    CFileDialog dialog(TRUE, nullptr, "*.WAV", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       "Wav files(*.Wav)|*.Wav||", owner);
    return dialog.DoModal() == IDOK ? std::string(dialog.GetPathName()) : std::string();
}

INT_PTR RunSoundFile(CDlgAddAudioFile& dialog) {
    return dialog.DoModal();
}

// A 16 x 16 picture: a loudspeaker, or a play triangle.
void AddSoundIcon(CImageList& images, bool play) {
    AddDrawnIcon(images, [play](CDC& dc) {
        const COLORREF colour = play ? RGB(0x2E, 0x8B, 0x3C) : RGB(0x2E, 0x6C, 0xB4);
        CBrush fill(colour);
        CBrush* oldBrush = dc.SelectObject(&fill);
        CPen pen(PS_SOLID, 1, colour);
        CPen* oldPen = dc.SelectObject(&pen);
        if (play) {
            const POINT triangle[3] = {{4, 2}, {13, 8}, {4, 14}};
            dc.Polygon(triangle, 3);
        } else {
            dc.Rectangle(2, 5, 6, 11);
            const POINT cone[4] = {{6, 5}, {11, 1}, {11, 15}, {6, 11}};
            dc.Polygon(cone, 4);
        }
        // The old pen and brush go back before the local ones are destroyed, because GDI does not
        // delete an object that is still selected into a device context.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    });
}

} // namespace

// ---- mail record ----

BOOL SaveMailRecord(const std::function<void(MailInfoRecord&)>& edit) {
    // Declared outside the block so that the message box below opens after the lock is released. A
    // modal box under the lock would keep other users of the configuration waiting until the
    // operator closes it.
    ConfigStatus status;
    {
        // Read, changed and saved as one step: a remote client's save does not come between.
        CConfigOwner& owner = ConfigOwner();
        CheckedAutoLock lock(owner.Lock());
        MailInfoRecord record = ConfigOwner().Mail();
        // edit gets a fresh copy of the whole record and changes only its own fields. That is how
        // the account dialog and the mail text pages avoid overwriting each other. It runs under
        // the lock, so it should be short and open no window.
        edit(record);
        // The table first: theApp takes the record only once it is stored.
        status = owner.SetMail(record);
    }
    if (status != ConfigStatus::Ok) {
        InfoBox(kDatabaseRefused);
        return FALSE;
    }
    return TRUE;
}

// ---- mail account ----

int (*CDlgMailCfg::s_pfnSendTestMail)(const MailInfoRecord&, std::string*) = &SendThroughEngine;

BEGIN_MESSAGE_MAP(CDlgMailCfg, CDlgUI)
ON_BN_CLICKED(CDlgMailCfg::IDC_TEST, OnTest)
ON_BN_CLICKED(CDlgMailCfg::IDC_OK, OnSaveClose)
ON_MESSAGE(CDlgMailCfg::WM_TEST_DONE, OnTestDone)
ON_WM_DESTROY()
END_MESSAGE_MAP()

struct CDlgMailCfg::TestRun {
    // Shared by the dialog and the sending thread, each with its own shared_ptr, so it lives until
    // the later of the two is finished with it.
    explicit TestRun(HWND window) : target(window) {}
    CPostTarget target;
    // Guards done and why, which the thread writes and the dialog reads.
    std::mutex lock;
    std::condition_variable ended;
    // Set last by the thread, after its result was posted. JoinTest waits for it.
    bool done = false;
    std::string why; // the reason of a failed send
};

CDlgMailCfg::~CDlgMailCfg() {
    // A test may still be running. The thread keeps TestRun alive by its own reference, so it is
    // enough to cut the link to the window.
    if (m_testRun)
        m_testRun->target.Detach();
}

BOOL CDlgMailCfg::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] :
         {std::pair{&m_btnTest, int(IDC_TEST)}, {&m_btnOk, int(IDC_OK)}, {&m_btnCancel, IDCANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    SendDlgItemMessage(IDC_ADDRESS, EM_LIMITTEXT, 127, 0);
    SendDlgItemMessage(IDC_USER, EM_LIMITTEXT, 127, 0);
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, 63, 0);
    SendDlgItemMessage(IDC_SERVER, EM_LIMITTEXT, 127, 0);
    SendDlgItemMessage(IDC_PORT, EM_LIMITTEXT, 5, 0);
    SetUpTipEdit(m_editPort, this, IDC_PORT, 1907);
    // The record as last loaded or saved. OnTest sends with this copy, and ValidateAndSave
    // refreshes it after each save.
    m_record = ConfigOwner().Mail();
    SetDlgItemText(IDC_ADDRESS, CfgFieldText(m_record.Mailfrom, sizeof m_record.Mailfrom).c_str());
    SetDlgItemText(IDC_USER, CfgFieldText(m_record.Mailname, sizeof m_record.Mailname).c_str());
    // The stored password is never shown: an empty edit keeps it.
    SetDlgItemText(IDC_PASSWORD, "");
    SetDlgItemText(IDC_SERVER, CfgFieldText(m_record.SMTPAdr, sizeof m_record.SMTPAdr).c_str());
    SetDlgItemInt(IDC_PORT, m_record.SMTPPort, FALSE);
    return TRUE;
}

// Shared by OK and the test button. TRUE means the account passed the checks and is stored;
// otherwise the operator has already been told why and the dialog stays as it is.
BOOL CDlgMailCfg::ValidateAndSave() {
    MailAccountInput in;
    in.address = Text(this, IDC_ADDRESS);
    in.user = Text(this, IDC_USER);
    in.password = Text(this, IDC_PASSWORD);
    in.server = Text(this, IDC_SERVER);
    const std::string port = Text(this, IDC_PORT);
    // Text that is empty, longer than five characters or not all digits becomes port 0 for the
    // check to judge. What reaches stol is one to five digits, so it cannot throw: "25" gives 25,
    // "2a" gives 0.
    in.port = port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos
                  ? 0
                  : std::stol(port);
    // The stored record goes along because a blank password edit refers to the password in it.
    if (Refused(this, CfgCheckMailAccount(in, ConfigOwner().Mail())))
        return FALSE;
    if (!SaveMailRecord([&](MailInfoRecord& r) {
            CfgPutField(r.Mailfrom, sizeof r.Mailfrom, in.address);
            CfgPutField(r.SMTPAdr, sizeof r.SMTPAdr, in.server);
            CfgPutField(r.Mailname, sizeof r.Mailname, in.user);
            // With nothing typed, r keeps the password it was read with.
            if (!in.password.empty())
                CfgPutField(r.Mailpassword, sizeof r.Mailpassword, in.password);
            r.SMTPPort = static_cast<DWORD>(in.port);
        }))
        return FALSE;
    // Read back rather than built from the input, so that m_record has the stored password even
    // when the edit was left blank. The test mail needs it.
    m_record = ConfigOwner().Mail();
    SetDlgItemText(IDC_ADDRESS, in.address.c_str());
    SetDlgItemText(IDC_USER, in.user.c_str());
    SetDlgItemText(IDC_SERVER, in.server.c_str());
    // The mail tab shows none of the account's fields: it is not refreshed, which would put the
    // stored texts over what the operator typed there before opening this dialog.
    return TRUE;
}

void CDlgMailCfg::OnSaveClose() {
    // Only a stored account closes the dialog and is logged.
    if (!ValidateAndSave())
        return;
    QueueOperationLog(kLogMailConfigured);
    EndDialog(IDOK);
}

// Blocks until the last test has posted its result and ended; returns at once when no test was
// started. The predicate covers a thread that finished before the call as well as spurious
// wake-ups.
void CDlgMailCfg::JoinTest() {
    if (!m_testRun)
        return;
    std::unique_lock<std::mutex> lock(m_testRun->lock);
    m_testRun->ended.wait(lock, [&] { return m_testRun->done; });
}

void CDlgMailCfg::OnTest() {
    if (m_testing.load()) {
        InfoBox(IDS_MAIL_TESTING);
        return;
    }
    // The test uses the stored account, so the typed one is saved first. Cancelling the dialog
    // afterwards does not take that save back.
    if (!ValidateAndSave())
        return;
    // One test at a time: the flag and the two disabled buttons stay until OnTestDone. Cancel
    // remains usable, so a slow mail server does not hold the operator in the dialog.
    m_testing = true;
    GetDlgItem(IDC_TEST)->EnableWindow(FALSE);
    GetDlgItem(IDC_OK)->EnableWindow(FALSE);
    QueueOperationLog(kLogMailTest);
    // The thread gets its own copies of the settings and the function pointer. It must not touch
    // members of the dialog, which may be gone before the sending ends.
    const MailInfoRecord settings = m_record;
    auto* const send = s_pfnSendTestMail;
    auto run = std::make_shared<TestRun>(m_hWnd);
    m_testRun = run;
    // The thread only sends and posts its result, to the dialog while it is open; closing the dialog
    // does not wait for the mail server.
    try {
        std::thread([settings, send, run] {
            std::string why;
            const int result = send(settings, &why);
            {
                // The reason is in place before the message is posted, so OnTestDone finds it
                // there. The lock is released again before the post.
                std::lock_guard<std::mutex> lock(run->lock);
                run->why = why;
            }
            // Only -1 counts as a failure; any other result is reported as sent.
            run->target.Post(WM_TEST_DONE, static_cast<WPARAM>(result == -1 ? 0 : 1), 0);
            // Changing done under the lock keeps JoinTest from missing the wake-up between testing
            // the flag and going to sleep.
            std::lock_guard<std::mutex> lock(run->lock);
            run->done = true;
            run->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread was started that could set this, and JoinTest would otherwise wait without
        // end. The direct call below then enables the buttons again and reports a failure.
        run->done = true;
        OnTestDone(0, 0);
    }
}

// Runs on the dialog's thread, either from the posted message or directly from OnTest when no
// thread could be started. sent is 1 for success and 0 for failure.
LRESULT CDlgMailCfg::OnTestDone(WPARAM sent, LPARAM) {
    m_testing = false;
    GetDlgItem(IDC_TEST)->EnableWindow(TRUE);
    GetDlgItem(IDC_OK)->EnableWindow(TRUE);
    std::string why;
    if (m_testRun) {
        std::lock_guard<std::mutex> lock(m_testRun->lock);
        why = m_testRun->why;
    }
    std::fprintf(stderr, "Tavo-2000: mail test: %s\n", sent ? "sent" : "failed");
    if (sent || why.empty()) {
        InfoBox(sent ? IDS_MAIL_SEND_OK : IDS_MAIL_SEND_FAILED);
    } else {
        // The failure with the reason the server or the connection gave.
        AfxMessageBox(SystemText(IDS_MAIL_SEND_FAILED) + "\n" + why.c_str(),
                      MB_OK | MB_ICONINFORMATION | 0x80000);
    }
    return 0;
}

void CDlgMailCfg::OnDestroy() {
    // Cut off before the window goes, so that a result arriving later is not posted to a destroyed
    // window. The mail itself is still sent.
    if (m_testRun)
        m_testRun->target.Detach();
    m_testing = false;
    CDlgUI::OnDestroy();
}

BOOL CDlgMailCfg::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDlgUI::PreTranslateMessage(msg);
}

// ---- alarm mail texts ----

void LimitMailTexts(CWnd* dialog) {
    // Works for the mail tab and CDlgAddMail alike, because both use the same four control ids.
    // The same holds for the three functions below.
    dialog->SendDlgItemMessage(IDC_MAIL_TO, EM_LIMITTEXT, 127, 0);
    dialog->SendDlgItemMessage(IDC_MAIL_CC, EM_LIMITTEXT, 127, 0);
    dialog->SendDlgItemMessage(IDC_MAIL_SUBJECT, EM_LIMITTEXT, 255, 0);
    dialog->SendDlgItemMessage(IDC_MAIL_BODY, EM_LIMITTEXT, 255, 0);
}

void ShowMailTexts(CWnd* dialog) {
    // Puts the stored texts over the ones in the edits, so unsaved typing is lost.
    const MailInfoRecord m = ConfigOwner().Mail();
    dialog->SetDlgItemText(IDC_MAIL_TO, CfgFieldText(m.Mailto, sizeof m.Mailto).c_str());
    dialog->SetDlgItemText(IDC_MAIL_CC, CfgFieldText(m.Mailcc, sizeof m.Mailcc).c_str());
    dialog->SetDlgItemText(IDC_MAIL_SUBJECT, CfgFieldText(m.Subject, sizeof m.Subject).c_str());
    dialog->SetDlgItemText(IDC_MAIL_BODY, CfgFieldText(m.Body, sizeof m.Body).c_str());
}

BOOL MailTextsDiffer(CWnd* dialog) {
    // Compares with the record stored now, not with what was shown at the start, so a change
    // stored elsewhere meanwhile also makes this TRUE.
    const MailInfoRecord m = ConfigOwner().Mail();
    return Text(dialog, IDC_MAIL_TO) != CfgFieldText(m.Mailto, sizeof m.Mailto) ||
           Text(dialog, IDC_MAIL_CC) != CfgFieldText(m.Mailcc, sizeof m.Mailcc) ||
           Text(dialog, IDC_MAIL_SUBJECT) != CfgFieldText(m.Subject, sizeof m.Subject) ||
           Text(dialog, IDC_MAIL_BODY) != CfgFieldText(m.Body, sizeof m.Body);
}

// Returns -1 without a window, 0 when a text was refused or the record was not stored, and 1 when
// it was stored. Only the last case lets CDlgAddMail close.
int SaveMailTexts(CWnd* dialog) {
    if (!dialog->m_hWnd)
        return -1;
    MailTextInput in{Text(dialog, IDC_MAIL_TO), Text(dialog, IDC_MAIL_CC), Text(dialog, IDC_MAIL_SUBJECT),
                     Text(dialog, IDC_MAIL_BODY)};
    if (Refused(dialog, CfgCheckMailTexts(in, ConfigOwner().Mail())))
        return 0;
    if (!SaveMailRecord([&](MailInfoRecord& r) {
            CfgPutField(r.Mailto, sizeof r.Mailto, in.to);
            CfgPutField(r.Mailcc, sizeof r.Mailcc, in.cc);
            CfgPutField(r.Subject, sizeof r.Subject, in.subject);
            CfgPutField(r.Body, sizeof r.Body, in.body);
        }))
        return 0;
    // Shows the record as it was stored, which also covers any change the check or the field size
    // made to the typed text.
    ShowMailTexts(dialog);
    return 1;
}

BEGIN_MESSAGE_MAP(CDlgAddMail, CDlgUI)
ON_BN_CLICKED(IDC_MAIL_ACCOUNT, OnAccount)
END_MESSAGE_MAP()

BOOL CDlgAddMail::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] :
         {std::pair{&m_btnAccount, int(IDC_MAIL_ACCOUNT)}, {&m_btnOk, IDOK}, {&m_btnCancel, IDCANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    LimitMailTexts(this);
    ShowMailTexts(this);
    return TRUE;
}

void CDlgAddMail::OnAccount() {
    // The account dialog stores on its own. Cancelling this dialog later does not undo what was
    // saved there.
    CDlgMailCfg account(this);
    account.DoModal();
}

void CDlgAddMail::OnOK() {
    if (SaveMailTexts(this) != 1)
        return;
    // Lets a mail tab that is open behind this dialog reload its texts.
    CDlgCfgEmail::NotifyChanged(WM_MAIL_CHANGED);
    QueueOperationLog(kLogMailConfigured);
    EndDialog(IDOK);
}

BOOL CDlgAddMail::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDlgUI::PreTranslateMessage(msg);
}

// ---- one sound file ----

std::string (*CDlgAddAudioFile::s_pfnPickSoundFile)(CWnd*) = &PickSoundFile;

BEGIN_MESSAGE_MAP(CDlgAddAudioFile, CDlgUI)
ON_BN_CLICKED(CDlgAddAudioFile::IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(CDlgAddAudioFile::IDC_LISTEN, OnListen)
END_MESSAGE_MAP()

BOOL CDlgAddAudioFile::OnInitDialog() {
    CDlgUI::OnInitDialog();
    SetWindowText(SystemText(m_mode == MODE_ADD ? kCaptionAdd : kCaptionModify));
    for (auto [button, id] : {std::pair{&m_btnBrowse, int(IDC_BROWSE)},
                              {&m_btnListen, int(IDC_LISTEN)},
                              {&m_btnOk, IDOK},
                              {&m_btnCancel, IDCANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_btnBrowse.SetTipText(SystemText(kTipBrowse));
    m_btnListen.SetTipText(SystemText(kColListen));
    SendDlgItemMessage(IDC_PATH, EM_LIMITTEXT, 127, 0);
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    // Both members carry data in each direction: CSoundListEditor::Modify fills them before the
    // dialog runs, and after IDOK the caller reads the accepted values from them.
    SetDlgItemText(IDC_PATH, m_path.c_str());
    SetDlgItemText(IDC_NAME, m_name.c_str());
    return TRUE;
}

void CDlgAddAudioFile::OnBrowse() {
    // Without a picker function this behaves like a cancelled choice.
    const std::string path = s_pfnPickSoundFile ? s_pfnPickSoundFile(this) : std::string();
    if (path.empty())
        return;
    SetDlgItemText(IDC_PATH, path.c_str());
    // The name is cut to the field here because the limit set with EM_LIMITTEXT applies to typing,
    // not to text set by the program. It replaces any name entered earlier.
    SetDlgItemText(IDC_NAME, CfgFitText(CfgFileNameOfPath(path), 32).c_str());
}

void CDlgAddAudioFile::OnListen() {
    // Plays the path in the edit, so a file can be tried before it is accepted.
    const std::string path = Text(this, IDC_PATH);
    if (!path.empty())
        theApp.m_sys.SysPlaySoundFile(path.c_str());
}

void CDlgAddAudioFile::OnOK() {
    std::string path = Text(this, IDC_PATH), name = Text(this, IDC_NAME);
    // m_list holds the sounds to check against. For a change, Modify leaves the edited sound
    // itself out of it.
    if (Refused(this, CfgCheckSoundFile(path, name, m_list)))
        return;
    // Only a file the alarm sound player opens is listed: a renamed text file would never sound.
    if (!AlarmSoundPlayer::CanOpen(path.c_str())) {
        (void)Refused(this, {IDS_SOUND_NOT_PLAYABLE, IDC_PATH}); // the operator is told
        return;
    }
    // The members change only after both checks passed, so a refused or cancelled entry leaves the
    // caller's values alone.
    m_path = path;
    m_name = name;
    EndDialog(IDOK);
}

BOOL CDlgAddAudioFile::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDlgUI::PreTranslateMessage(msg);
}

// ---- sound list editing ----

INT_PTR (*CSoundListEditor::s_pfnRunSoundFile)(CDlgAddAudioFile&) = &RunSoundFile;

// To be called once from the owner's OnInitDialog, when the list and the three buttons exist as
// its children. The owner must pass clicks and list notifications on, and take the scroll skin off
// in its OnDestroy.
void CSoundListEditor::Attach(CWnd* owner) {
    m_owner = owner;
    m_list.SubclassDlgItem(IDC_LIST, owner);
    // LVS_EX_SUBITEMIMAGES is what lets FillRow put a picture in column 3; without it only column
    // 0 can show one.
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    if (m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0)) {
        // The order fixes the image indexes: the loudspeaker is 0, used in the first column, and
        // the play triangle is 1, used in the listen column. If the image list cannot be created
        // the rows simply have no pictures.
        AddSoundIcon(m_icons, false);
        AddSoundIcon(m_icons, true);
        m_list.SetImageList(&m_icons, LVSIL_SMALL);
    }
    // The column numbers are used elsewhere as well: 1 is the name, 2 the path that OnListNotify
    // plays from, and 3 the cell that is clicked to listen.
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 20);
    m_list.InsertColumn(1, SystemText(kColName), LVCFMT_LEFT, 130);
    m_list.InsertColumn(2, SystemText(kColPath), LVCFMT_LEFT, 300);
    m_list.InsertColumn(3, SystemText(kColListen), LVCFMT_CENTER, 66);
    SkinWndScrol(&m_list, nullptr);
    for (auto [button, id] : {std::pair{&m_btnAdd, int(IDC_ADD)},
                              {&m_btnModify, int(IDC_MODIFY)},
                              {&m_btnDelete, int(IDC_DELETE)}}) {
        button->SubclassDlgItem(id, owner);
        SkinDialogButton(*button);
    }
    Reload();
}

void CSoundListEditor::Reload() {
    // Throws away changes that were not stored and takes the list from GetAudioFileList. The
    // records are copied by value, since the nodes belong to the local list.
    m_sounds.clear();
    CToolList copy;
    if (GetAudioFileList(&copy) == 0)
        for (int i = 0; i < copy.GetCount(); ++i)
            if (const ToolListNode* node = copy.GetNode(i); node && node->m_pbuf)
                m_sounds.push_back(*static_cast<const AudioFileRecord*>(node->m_pbuf));
    Fill();
}

void CSoundListEditor::FillRow(int row, const AudioFileRecord& r) {
    m_list.SetItemText(row, 1, CfgFieldText(r.FileName, sizeof r.FileName).c_str());
    m_list.SetItemText(row, 2, CfgFieldText(r.FilePath, sizeof r.FilePath).c_str());
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = 3;
    item.iImage = 1;
    m_list.SetItem(&item);
}

void CSoundListEditor::Fill() {
    // Before Attach there is no list window to fill; m_sounds alone is then up to date.
    if (!m_list.m_hWnd)
        return;
    // Redrawing is off while the rows are replaced, so the list does not flicker; Invalidate
    // paints the result once.
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_sounds.size(); ++i) {
        const int row = m_list.InsertItem(static_cast<int>(i), "", 0);
        // The row carries its FileID, so Modify and Delete find the record by id and do not depend
        // on the row number matching the position in m_sounds.
        m_list.SetItemData(row, static_cast<DWORD_PTR>(m_sounds[i].FileID));
        FillRow(row, m_sounds[i]);
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    UpdateButtons();
}

// Rows come in ascending order, as each search starts behind the previous hit. Callers rely on
// that: front() is the lowest row, and Delete walks backwards.
std::vector<int> CSoundListEditor::SelectedRows() const {
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void CSoundListEditor::UpdateButtons() {
    const std::vector<int> rows = SelectedRows();
    // Testing the lowest selected row covers the whole selection: with rows 3 and 5 selected,
    // front() is 3 and both buttons go grey. This compares rows, not ids, and so relies on the
    // four default sounds standing first.
    const BOOL editable = !rows.empty() && rows.front() >= kDefaultSounds;
    if (m_btnModify.m_hWnd)
        m_btnModify.EnableWindow(editable);
    if (m_btnDelete.m_hWnd)
        m_btnDelete.EnableWindow(editable);
}

BOOL CSoundListEditor::Add() {
    // Looked up before the dialog opens, so a full list is reported before the operator has typed
    // anything. A negative id means none is free.
    const int id = CfgLowestFreeSoundId(m_sounds);
    if (id < 0) {
        InfoBox(IDS_SOUND_LIST_FULL);
        return FALSE;
    }
    CDlgAddAudioFile dialog(CDlgAddAudioFile::MODE_ADD, m_sounds, m_owner);
    // The three editing methods return TRUE only when m_sounds changed. They do not store; that is
    // up to the owner of the editor.
    if (s_pfnRunSoundFile(dialog) != IDOK)
        return FALSE;
    AudioFileRecord r;
    CfgPutField(r.FileName, sizeof r.FileName, dialog.m_name);
    CfgPutField(r.FilePath, sizeof r.FilePath, dialog.m_path);
    r.FileID = id;
    m_sounds.push_back(r);
    // Appended at the end of the list just as in m_sounds, so the default sounds keep the first
    // rows.
    const int row = m_list.InsertItem(m_list.GetItemCount(), "", 0);
    m_list.SetItemData(row, static_cast<DWORD_PTR>(id));
    FillRow(row, r);
    return TRUE;
}

BOOL CSoundListEditor::Modify() {
    const std::vector<int> rows = SelectedRows();
    // With several rows selected only the first is edited. The check repeats the one in
    // UpdateButtons because a double-click gets here without the button.
    if (rows.empty() || rows.front() < kDefaultSounds)
        return FALSE;
    const LONG id = static_cast<LONG>(m_list.GetItemData(rows.front()));
    auto it = std::find_if(m_sounds.begin(), m_sounds.end(),
                           [id](const AudioFileRecord& r) { return r.FileID == id; });
    if (it == m_sounds.end())
        return FALSE;
    // The edited sound's own name does not count as taken.
    std::vector<AudioFileRecord> others;
    for (const AudioFileRecord& r : m_sounds)
        if (r.FileID != id)
            others.push_back(r);
    CDlgAddAudioFile dialog(CDlgAddAudioFile::MODE_MODIFY, others, m_owner);
    dialog.m_name = CfgFieldText(it->FileName, sizeof it->FileName);
    dialog.m_path = CfgFieldText(it->FilePath, sizeof it->FilePath);
    if (s_pfnRunSoundFile(dialog) != IDOK)
        return FALSE;
    // Changed in place: FileID and the position in the list stay the same.
    CfgPutField(it->FileName, sizeof it->FileName, dialog.m_name);
    CfgPutField(it->FilePath, sizeof it->FilePath, dialog.m_path);
    FillRow(rows.front(), *it);
    return TRUE;
}

BOOL CSoundListEditor::Delete() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return FALSE;
    // One default sound among the selected rows refuses the whole deletion, before the question is
    // asked and before anything is removed.
    for (int row : rows)
        if (static_cast<LONG>(m_list.GetItemData(row)) < kDefaultSounds) {
            InfoBox(IDS_SOUND_DEFAULT_KEPT);
            return FALSE;
        }
    if (AfxMessageBox(SystemText(IDS_SOUND_DELETE_ASK), MB_YESNO | MB_ICONWARNING | 0x80000) != IDYES)
        return FALSE;
    // From the highest row down, because deleting a row moves the later ones up. With rows 4 and 6
    // selected, removing 4 first would turn the old row 6 into row 5, and the next step would hit
    // the wrong sound.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const LONG id = static_cast<LONG>(m_list.GetItemData(*row));
        m_sounds.erase(std::remove_if(m_sounds.begin(), m_sounds.end(),
                                      [id](const AudioFileRecord& r) { return r.FileID == id; }),
                       m_sounds.end());
        m_list.DeleteItem(*row);
    }
    UpdateButtons();
    return TRUE;
}

// Hands over the complete list, not just the difference. TRUE means it was accepted; on FALSE
// m_sounds is unchanged, and the owner decides whether to keep the edits or reload.
BOOL CSoundListEditor::Store() {
    CToolList list;
    for (const AudioFileRecord& r : m_sounds) {
        auto* copy = static_cast<AudioFileRecord*>(std::malloc(sizeof r));
        if (!copy)
            return FALSE;
        *copy = r;
        // A copy that was not taken into the list is freed here, with free since it came from
        // malloc.
        if (list.AddNode(nullptr, 0, 0, 0, 0, 0, copy, nullptr) != 0) {
            std::free(copy);
            return FALSE;
        }
    }
    return LoadAudioFileList(&list) == 0;
}

// TRUE only when a double-click changed a sound, which tells the owner that there is something to
// store. Listening and selecting give FALSE.
BOOL CSoundListEditor::OnListNotify(const NMHDR* header) {
    if (!header || header->idFrom != IDC_LIST)
        return FALSE;
    if (header->code == NM_CLICK) {
        const auto* hit = reinterpret_cast<const NMITEMACTIVATE*>(header);
        // iItem is -1 for a click beside the rows. Column 3 is the listen cell, and the path is
        // taken from column 2 of the same row.
        if (hit->iItem >= 0 && hit->iSubItem == 3) {
            const CString path = m_list.GetItemText(hit->iItem, 2);
            if (!path.IsEmpty())
                theApp.m_sys.SysPlaySoundFile(path);
        }
        UpdateButtons();
    } else if (header->code == NM_DBLCLK) {
        const std::vector<int> rows = SelectedRows();
        if (!rows.empty() && rows.back() >= kDefaultSounds)
            return Modify();
    }
    return FALSE;
}

// ---- the alarm configuration's sound list ----

BEGIN_MESSAGE_MAP(CDlgAudioFileConfig, CDlgUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgAudioFileConfig::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (auto [button, id] : {std::pair{&m_btnOk, IDOK}, {&m_btnCancel, IDCANCEL}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_editor.Attach(this);
    return TRUE;
}

// The results of the editor are ignored here: changes stay in memory until OK stores them, and
// Cancel drops them.
BOOL CDlgAudioFileConfig::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case CSoundListEditor::IDC_ADD:
            m_editor.Add();
            return TRUE;
        case CSoundListEditor::IDC_MODIFY:
            m_editor.Modify();
            return TRUE;
        case CSoundListEditor::IDC_DELETE:
            m_editor.Delete();
            return TRUE;
        }
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

BOOL CDlgAudioFileConfig::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    m_editor.OnListNotify(reinterpret_cast<const NMHDR*>(lParam));
    return CDlgUI::OnNotify(wParam, lParam, result);
}

void CDlgAudioFileConfig::OnOK() {
    // When the store is refused the dialog stays open with the edited list, so nothing has to be
    // entered again.
    if (!m_editor.Store()) {
        InfoBox(kDatabaseRefused);
        return;
    }
    CDlgCfgEmail::NotifyChanged(WM_SOUNDS_CHANGED);
    EndDialog(IDOK);
}

void CDlgAudioFileConfig::OnDestroy() {
    // WM_DESTROY reaches the dialog before its children are destroyed, so the list window still
    // exists and the skin can be taken off.
    UnSkinWndScrol(&m_editor.m_list);
    CDlgUI::OnDestroy();
}

BOOL CDlgAudioFileConfig::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDlgUI::PreTranslateMessage(msg);
}

// ---- sound tab ----

BEGIN_MESSAGE_MAP(CDlgChildAudio, CDialog)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_SOUNDS_CHANGED, OnSoundsChanged)
END_MESSAGE_MAP()

BOOL CDlgChildAudio::OnInitDialog() {
    CDialog::OnInitDialog();
    m_editor.Attach(this);
    m_bInitialised = TRUE;
    return TRUE;
}

BOOL CDlgChildAudio::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        BOOL changed = FALSE;
        switch (LOWORD(wParam)) {
        case CSoundListEditor::IDC_ADD:
            changed = m_editor.Add();
            break;
        case CSoundListEditor::IDC_MODIFY:
            changed = m_editor.Modify();
            break;
        case CSoundListEditor::IDC_DELETE:
            changed = m_editor.Delete();
            break;
        default:
            // Clicks on other buttons take the normal way through the message map.
            return CDialog::OnCommand(wParam, lParam);
        }
        // Every change is final: stored at once; a refused store shows the stored list again.
        if (changed && !m_editor.Store()) {
            InfoBox(kDatabaseRefused);
            m_editor.Reload();
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgChildAudio::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The order of the conditions matters: Store runs only after a double-click really changed a
    // sound, not for every notification.
    if (m_editor.OnListNotify(reinterpret_cast<const NMHDR*>(lParam)) && !m_editor.Store()) {
        InfoBox(kDatabaseRefused);
        m_editor.Reload();
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CDlgChildAudio::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Nothing is lost by reloading, since this tab stores each change at once. It picks up sounds
    // changed elsewhere while the tab was hidden.
    if (show && m_bInitialised)
        m_editor.Reload();
}

LRESULT CDlgChildAudio::OnSoundsChanged(WPARAM, LPARAM) {
    // Posted by NotifyChanged after CDlgAudioFileConfig stored its list.
    m_editor.Reload();
    return 0;
}

void CDlgChildAudio::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    PlaceListAndButtons(this, m_editor.m_list,
                        {GetDlgItem(CSoundListEditor::IDC_DELETE), GetDlgItem(CSoundListEditor::IDC_MODIFY),
                         GetDlgItem(CSoundListEditor::IDC_ADD)},
                        cx, cy, 8);
}

void CDlgChildAudio::OnDestroy() {
    UnSkinWndScrol(&m_editor.m_list);
    CDialog::OnDestroy();
}

BOOL CDlgChildAudio::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDialog::PreTranslateMessage(msg);
}

// ---- mail tab ----

BEGIN_MESSAGE_MAP(CDlgChildMail, CDialog)
ON_BN_CLICKED(CDlgChildMail::IDC_SAVE, OnSave)
ON_BN_CLICKED(IDC_MAIL_ACCOUNT, OnAccount)
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_MAIL_CHANGED, OnMailChanged)
END_MESSAGE_MAP()

BOOL CDlgChildMail::OnInitDialog() {
    CDialog::OnInitDialog();
    for (auto [button, id] : {std::pair{&m_btnSave, int(IDC_SAVE)}, {&m_btnAccount, int(IDC_MAIL_ACCOUNT)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    LimitMailTexts(this);
    ShowMailTexts(this);
    return TRUE;
}

void CDlgChildMail::OnSave() {
    // The save tells the operator why it refused or failed; the button's press is logged either way.
    SaveMailTexts(this);
    QueueOperationLog(kLogMailConfigured);
}

void CDlgChildMail::OnAccount() {
    CDlgMailCfg account(this);
    account.DoModal();
}

void CDlgChildMail::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Coming back to the tab shows the stored texts again, so typing that was not saved before
    // switching to the sound tab is gone.
    if (show)
        ShowMailTexts(this);
}

LRESULT CDlgChildMail::OnMailChanged(WPARAM, LPARAM) {
    // Posted by NotifyChanged after CDlgAddMail stored new texts; they replace what is in the
    // edits of this tab.
    ShowMailTexts(this);
    return 0;
}

BOOL CDlgChildMail::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDialog::PreTranslateMessage(msg);
}

// ---- the page ----

CDlgCfgEmail* CDlgCfgEmail::s_pLive = nullptr;

void CDlgCfgEmail::NotifyChanged(UINT message) {
    // No page is open, so there is nothing to refresh; a page opened later reads the stored data
    // itself.
    if (!s_pLive)
        return;
    // WM_MAIL_CHANGED goes to the mail tab and every other message to the sound tab. It is posted,
    // not sent, so the tab reloads from the message loop and not inside the caller's OK handler.
    CWnd& tab = message == WM_MAIL_CHANGED ? static_cast<CWnd&>(s_pLive->m_mail) : s_pLive->m_audio;
    if (tab.m_hWnd)
        tab.PostMessage(message, 0, 0);
}

BEGIN_MESSAGE_MAP(CDlgCfgEmail, CDialog)
ON_BN_CLICKED(CDlgCfgEmail::IDC_TAB_SOUND, OnSoundTab)
ON_BN_CLICKED(CDlgCfgEmail::IDC_TAB_MAIL, OnMailTab)
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgCfgEmail::OnInitDialog() {
    CDialog::OnInitDialog();
    m_title.SubclassDlgItem(IDC_TITLE, this);
    m_title.SetTitle(SystemText(kTitle), SystemText(kTitleSecond));
    m_tabSound.SubclassDlgItem(IDC_TAB_SOUND, this);
    m_tabMail.SubclassDlgItem(IDC_TAB_MAIL, this);
    m_tabSound.SetWindowText(SystemText(kTabSound));
    m_tabMail.SetWindowText(SystemText(kTabMail));
    // Both tabs have to exist before PlaceTabs and ShowTab, which return without doing anything
    // while a tab window is missing.
    m_mail.Create(this);
    m_mail.ShowWindow(SW_HIDE);
    m_audio.Create(this);
    PlaceTabs();
    ShowTab(TRUE);
    // Makes this page the target of NotifyChanged until OnDestroy clears it.
    s_pLive = this;
    m_bInitialised = TRUE;
    return TRUE;
}

void CDlgCfgEmail::LookTabs(BOOL sound) {
    // Of the two tabs exactly one counts as selected and gets the lighter face; the other colours
    // are the same for both.
    for (auto [tab, selected] : {std::pair{&m_tabSound, sound}, {&m_tabMail, !sound}}) {
        tab->SetFlatStyle(TRUE, FALSE);
        const COLORREF face = selected ? RGB(0x4E, 0x6A, 0x8C) : RGB(0x3A, 0x36, 0x34);
        tab->SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, face, FALSE);
        tab->SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, face, FALSE);
        tab->SetStateColor(CButtonST::BTNST_COLOR_BK_IN, RGB(0x5A, 0x7A, 0xA0), FALSE);
        tab->SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(0xE6, 0xE6, 0xE6), FALSE);
        tab->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xE6, 0xE6, 0xE6), FALSE);
        tab->SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0xFF, 0xFF, 0xFF), TRUE);
    }
}

void CDlgCfgEmail::ShowTab(BOOL sound) {
    // The two children cover the same area, so the one is hidden before the other is shown.
    if (!m_audio.m_hWnd || !m_mail.m_hWnd)
        return;
    (sound ? static_cast<CWnd&>(m_mail) : m_audio).ShowWindow(SW_HIDE);
    (sound ? static_cast<CWnd&>(m_audio) : m_mail).ShowWindow(SW_SHOW);
    LookTabs(sound);
}

void CDlgCfgEmail::OnSoundTab() {
    ShowTab(TRUE);
}

void CDlgCfgEmail::OnMailTab() {
    ShowTab(FALSE);
}

void CDlgCfgEmail::PlaceTabs() {
    CWnd* frame = GetDlgItem(IDC_FRAME);
    if (!frame || !m_audio.m_hWnd)
        return;
    CRect client, area, title;
    GetClientRect(&client);
    frame->GetWindowRect(&area);
    // GetWindowRect gives screen coordinates, while MoveWindow expects those of the parent's
    // client area.
    ScreenToClient(&area);
    m_title.GetWindowRect(&title);
    ScreenToClient(&title);
    const int tabTop = title.bottom + 4;
    m_tabSound.MoveWindow(5, tabTop, 97, 31);
    m_tabMail.MoveWindow(5 + 97, tabTop, 97, 31);
    // The tabs sit 4 pixels below the title and are 31 high: with the title ending at 40 they
    // start at 44 and the area at 75. In a client area of 600 by 400 it reaches to 590 and 390.
    // The 40 pixel minimum keeps width and height positive when the page is very small.
    area.top = tabTop + 31;
    area.right = std::max(area.left + 40, client.right - 10);
    area.bottom = std::max(area.top + 40, client.bottom - 10);
    frame->MoveWindow(&area);
    m_audio.MoveWindow(&area);
    m_mail.MoveWindow(&area);
}

void CDlgCfgEmail::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // The page opens on the sound tab each time it is shown, whichever tab was open before.
    if (show && m_bInitialised)
        ShowTab(TRUE);
}

void CDlgCfgEmail::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE already arrives while the window is being created, when the title and the tabs are
    // not attached yet.
    if (!m_bInitialised)
        return;
    StretchPageTitle(this, m_title, cx - 10);
    PlaceTabs();
}

void CDlgCfgEmail::OnDestroy() {
    // Cleared only if it still points to this page, so that destroying one page does not
    // disconnect another that has registered since.
    if (s_pLive == this)
        s_pLive = nullptr;
    CDialog::OnDestroy();
}

BOOL CDlgCfgEmail::PreTranslateMessage(MSG* msg) {
    return FilterSystemDialog(msg) || CDialog::PreTranslateMessage(msg);
}
