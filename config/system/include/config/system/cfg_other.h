// The mail account and alarm sound dialogs and the configuration centre's page of other settings
// (CDlgCfgEmail: a sound tab and a mail tab). The dialogs edit theApp's mail record and sound list
// and store them in the database themselves; the page's sound tab stores every change at once, its
// mail tab on Save or when the centre asks before the page is left.
#pragma once

#include "config/system/admin_rules.h"
#include "config/system/cfg_page.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/tipedit.h"
#include "ui/listctrlex.h"
#include "ui/statuswnds.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Window messages: the sound list (0x496) or the mail record (0x497) of theApp changed.
enum : UINT { WM_SOUNDS_CHANGED = WM_USER + 150, WM_MAIL_CHANGED = WM_USER + 151 };

// Mail save: theApp's current record with the fields `edit` changes, stored in the database and,
// once stored, made theApp's. FALSE (the operator told) when the database refused it.
BOOL SaveMailRecord(const std::function<void(MailInfoRecord&)>& edit);

// The SMTP account: server, port, sender address, user name and password; sends a test mail.
class CDlgMailCfg : public CDlgUI {
public:
    enum {
        IDD = 461,
        IDC_ADDRESS = 1715,
        IDC_USER = 1755,
        IDC_PASSWORD = 1174,
        IDC_SERVER = 1716,
        IDC_PORT = 1717,
        IDC_TEST = 1364,
        IDC_OK = 1711
    };
    // The test send's end, posted by the test thread: wParam the sender's result.
    enum { WM_TEST_DONE = WM_USER + 152 };

    explicit CDlgMailCfg(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    ~CDlgMailCfg() override;

    // Sends the test mail on the test thread; 0 sent, -1 not, and then `why` (when given) holds the
    // server's or the connection's reason. The program's default asks the engine. Tests replace it.
    static int (*s_pfnSendTestMail)(const MailInfoRecord& settings, std::string* why);

    // Validates and stores the account; FALSE when refused (the operator told).
    BOOL ValidateAndSave();
    void OnTest();
    BOOL IsTesting() const { return m_testing.load(); }
    // Waits for the last test send to end (for tests: the dialog itself never waits for it).
    void JoinTest();
    CToolTipEdit m_editPort; // tip: the port range

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    afx_msg void OnSaveClose();
    afx_msg LRESULT OnTestDone(WPARAM result, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    MailInfoRecord m_record{};
    // The last test send, shared with its thread, which goes on alone when the dialog closes.
    struct TestRun;
    std::shared_ptr<TestRun> m_testRun;
    std::atomic<bool> m_testing{false};
    CButtonST m_btnTest, m_btnOk, m_btnCancel;
};

// Recipient, copy, subject and body of alarm mails: what the mail tab and CDlgAddMail share.
// -1 the controls could not be read, 0 refused (the operator told, the field focused), 1 stored.
int SaveMailTexts(CWnd* dialog);
void ShowMailTexts(CWnd* dialog);
BOOL MailTextsDiffer(CWnd* dialog);
void LimitMailTexts(CWnd* dialog);
enum {
    IDC_MAIL_TO = 1258,
    IDC_MAIL_CC = 1260,
    IDC_MAIL_SUBJECT = 1244,
    IDC_MAIL_BODY = 1004,
    IDC_MAIL_ACCOUNT = 1714
};

// The alarm mail dialog that the alarm configuration opens.
class CDlgAddMail : public CDlgUI {
public:
    enum { IDD = 462 };
    explicit CDlgAddMail(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAccount();
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnAccount, m_btnOk, m_btnCancel;
};

// Name and path of one sound file.
class CDlgAddAudioFile : public CDlgUI {
public:
    enum { IDD = 463, IDC_PATH = 1003, IDC_BROWSE = 1247, IDC_NAME = 1213, IDC_LISTEN = 1364 };
    enum { MODE_ADD = 0, MODE_MODIFY = 1 };

    CDlgAddAudioFile(int mode, const std::vector<AudioFileRecord>& list, CWnd* parent = nullptr)
        : CDlgUI(IDD, parent), m_mode(mode), m_list(list) {}

    // The open-file dialog for a ".WAV" file; "" when cancelled. Tests replace it.
    static std::string (*s_pfnPickSoundFile)(CWnd* owner);

    std::string m_name;
    std::string m_path;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBrowse();
    afx_msg void OnListen();
    DECLARE_MESSAGE_MAP()

private:
    int m_mode;
    const std::vector<AudioFileRecord>& m_list;
    CButtonST m_btnBrowse, m_btnListen, m_btnOk, m_btnCancel;
};

// The sound list editing that the sound tab and CDlgAudioFileConfig share: a private copy of
// theApp's list in a list control; Add, Modify and Delete change the copy.
class CSoundListEditor {
public:
    enum { IDC_LIST = 1548, IDC_ADD = 1051, IDC_MODIFY = 1369, IDC_DELETE = 1242 };

    // Runs the sound file dialog; tests replace it. IDOK with its name and path.
    static INT_PTR (*s_pfnRunSoundFile)(CDlgAddAudioFile& dialog);

    void Attach(CWnd* owner);
    // Copies theApp's list and shows it.
    void Reload();
    void Fill();
    // TRUE when the copy changed.
    BOOL Add();
    BOOL Modify();
    BOOL Delete();
    // Stores the copy as theApp's list (and the AudioFile table).
    BOOL Store();
    // A click or double-click in the list (listen column plays the row's file); TRUE after a
    // double-click changed the copy.
    BOOL OnListNotify(const NMHDR* header);
    void UpdateButtons();

    std::vector<AudioFileRecord> m_sounds;
    CListCtrlEx m_list;

private:
    std::vector<int> SelectedRows() const;
    void FillRow(int row, const AudioFileRecord& r);

    CWnd* m_owner = nullptr;
    CImageList m_icons;
    CButtonST m_btnAdd, m_btnModify, m_btnDelete;
};

// The whole sound list, the alarm configuration's editor: changes stored on OK.
class CDlgAudioFileConfig : public CDlgUI {
public:
    enum { IDD = 464 };
    explicit CDlgAudioFileConfig(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    CSoundListEditor m_editor;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel;
};

// The sound tab: every change is stored at once.
class CDlgChildAudio : public CDialog {
public:
    enum { IDD = 1122 };
    CDlgChildAudio() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }
    CSoundListEditor m_editor;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg LRESULT OnSoundsChanged(WPARAM, LPARAM);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bInitialised = FALSE;
};

// The mail tab: recipient, copy, subject and body; Save, or the centre's question on leaving.
class CDlgChildMail : public CDialog, public CCfgLeavePage {
public:
    enum { IDD = 1121, IDC_SAVE = 1328 };
    CDlgChildMail() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    int HasChanges() override { return m_hWnd && MailTextsDiffer(this); }
    int SavePage() override { return SaveMailTexts(this); }
    void DiscardPage() override { ShowMailTexts(this); }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSave();
    afx_msg void OnAccount();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg LRESULT OnMailChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnSave, m_btnAccount;
};

// The page of other settings: caption, two tabs and the two sub-pages.
class CDlgCfgEmail : public CDialog {
public:
    enum { IDD = 315, IDC_TITLE = 1302, IDC_TAB_SOUND = 1128, IDC_TAB_MAIL = 1672, IDC_FRAME = 1673 };
    CDlgCfgEmail() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // The page of the running centre (null when none): dialogs that change the mail record or the
    // sound list tell its tabs.
    static CDlgCfgEmail* s_pLive;
    static void NotifyChanged(UINT message);

    void ShowTab(BOOL sound);
    CDlgChildAudio m_audio;
    CDlgChildMail m_mail;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSoundTab();
    afx_msg void OnMailTab();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LookTabs(BOOL sound);
    void PlaceTabs();
    CPanelTitle m_title;
    CButtonST m_tabSound, m_tabMail;
    BOOL m_bInitialised = FALSE;
};
