// The e-mail page (recipients, subject and text of the server's alarm mail) and the mail server
// settings dialog (sender, SMTP account, server and port).
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"
#include "ui/tipedit.h"

namespace farconf {

class CDlgMailCfg : public CSkinDialog {
public:
    explicit CDlgMailCfg(CFarconfApp& app);
    CfgMailRecord m_mail;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnSaveAccount();
    // Shows a mail record's account fields and takes it as the dialog's copy.
    void ShowAccount(const CfgMailRecord& mail);
    DECLARE_MESSAGE_MAP()

    CFarconfApp& m_app;
    CXPStyleButton m_btnOK, m_btnCancel;
    CToolTipEdit m_editPort; // its tip names the port range
};

// The alarm mail's four texts in a dialog's edits (recipient 1258, copy 1134, subject 1141, text
// 1142), and their check: the refusal's message with the field to focus (0: accepted, `mail` the
// cached record with the texts).
void ShowMailTexts(CWnd* dialog, const CfgMailRecord& mail);
UINT CheckMailTexts(const CWnd* dialog, const CfgMailRecord& cached, CfgMailRecord* mail, UINT* focus);

// The alarm mail's recipients, subject and text from the linkage editor: OK sends them, and the
// cache takes them once the server accepted.
class CDlgAddMail : public CSkinDialog {
public:
    explicit CDlgAddMail(CFarconfApp& app);
    CfgMailRecord m_mail;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnAccount();
    DECLARE_MESSAGE_MAP()

    CFarconfApp& m_app;
    CXPStyleButton m_btnAccount, m_btnOK, m_btnCancel;
};

// The server's alarm sounds: the named ones of the device record, one row each. The buttons have
// no action in this build.
class CDlgChildAudio : public CGreyDialog {
public:
    CDlgChildAudio();
    void Fill(const CfgDeviceRecord& device);
    // Test is on with any selection; Modify and Delete only when the highest selected row is past
    // the four built-in sounds.
    void UpdateButtons();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    CListCtrl m_list;
    CXPStyleButton m_btnAdd, m_btnModify, m_btnDelete, m_btnTest;
    bool m_present[16]{};
};

class CDlgCfgOther : public CCfgPageDialog {
public:
    explicit CDlgCfgOther(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override { return true; }
    bool LoadFromServer() override;
    int AskSaveChanges() override;
    bool ValidateInput() override;
    void EnableCtrls(bool enable) override;

    // Checks and sends the four mail texts: -1 nothing to check, 0 a field refused, 1 checked (a
    // failed send is reported and leaves the cache as the server has it).
    int SaveMail();
    // The sound pane in place of the mail pane, or back.
    void ShowSounds(bool show);
    CDlgChildAudio& Sounds() { return m_audio; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSave();
    afx_msg void OnAccount();
    afx_msg void OnSoundsTab();
    afx_msg void OnMailTab();
    DECLARE_MESSAGE_MAP()

    CDlgChildAudio m_audio;
    // The cached record with the page's four texts.
    CfgMailRecord Collected() const;

    CFarconfApp& m_app;
    CXPStyleButton m_btnSave, m_btnAccount;
};

} // namespace farconf
