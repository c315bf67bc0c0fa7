// CDlgLogin: the login dialog (template 380). It checks a user name and password with the user
// manager, makes the account the current user (CompleteLogin) and remembers recent names in
// "RecentLogin.ini". At the first login after start it logs in by itself as the most recent user
// when that was asked for. DoModal answers IDOK after a successful login, IDCANCEL otherwise.
//
// Start-up runs the login through RunStartupLogin.
#pragma once

#include "config/system/login_files.h"
#include "ui/buttonst.h"

// The slots of the name list in its order: the most recent slot first (slot 0 when none is more
// recent), then up to four more used slots by falling sequence number (ties: lower slot). Answers the
// count (1 to 5).
int RecentLoginOrder(const RecentLoginRecord& record, int slots[5]);
// The record after a typed login of `name`: every slot holding the name gets the next sequence
// number; a new name takes the first free slot (none left: not remembered); AutoLogin = autoLogin.
void RememberRecentLogin(RecentLoginRecord* record, const char* name, int autoLogin);

// The login of start-up. Without automatic start: the login dialog, and FALSE (end the program)
// unless it ends with OK. With automatic start: the dialog only when the recent-login record asks
// for automatic login, its result not checked; the station stays locked when no login succeeds.
BOOL RunStartupLogin(BOOL autoStartup, CWnd* parent = nullptr);

class CDlgLogin : public CDialog {
public:
    enum {
        IDD = 380,
        IDC_USER = 1069,
        IDC_PASSWORD = 1333,
        IDC_AUTO_LOGIN = 1747,
        IDC_MESSAGE = 1757,
        IDC_KEYBOARD = 1771,
        IDB_BACKGROUND = 431
    };
    explicit CDlgLogin(CWnd* parent = nullptr);
    ~CDlgLogin() override;

    RecentLoginRecord m_Recent;
    CString m_strUser;
    CString m_strPassword;
    int m_bAutoLogin = 0;
    CString m_strLastName;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg void OnSelChangeUser();
    afx_msg void OnEditChangeUser();
    DECLARE_MESSAGE_MAP()

private:
    // Checks the login; on failure shows its message and moves the focus. TRUE on success.
    BOOL TryLogin();
    void ShowMessage(UINT textId);
    void PutUserText();

    CComboBox m_cbUser;
    CButtonST m_btnLogin;
    CButtonST m_btnExit;
    CBitmap m_bmpBack;
    CBrush m_hollow;
    BOOL m_bPuttingText = FALSE;
};
