#include "shell/login.h"

#include "engine/app_object.h"
#include "shell/shell_app.h"
#include "system/login_files.h"
#include "system/user_manager.h"

#include <cstring>

namespace {

class CShellLoginDlg : public CDialog {
public:
    explicit CShellLoginDlg(CWnd* parent) : CDialog(3990, parent) {}

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SendDlgItemMessage(1000, EM_LIMITTEXT, 31, 0);
        SendDlgItemMessage(1001, EM_LIMITTEXT, 15, 0);
        CenterWindow();
        GetDlgItem(1000)->SetFocus();
        return FALSE;
    }
    void OnOK() override {
        CString name, password;
        GetDlgItemText(1000, name);
        GetDlgItemText(1001, password);
        if (ShellCheckLogin(name, password) >= 0) {
            CDialog::OnOK();
            return;
        }
        SetDlgItemText(1002, CMiraxWinApp::LoadStr(1394));
        SetDlgItemText(1001, "");
        GetDlgItem(1001)->SetFocus();
    }
};

} // namespace

int ShellCheckLogin(const char* name, const char* password) {
    int type = 0;
    const int id = theWinApp.m_UserManager.CheckLogin(name, password, &type);
    if (id < 0)
        return id;
    theApp.m_CurUserId = id;
    std::snprintf(theApp.m_CurUserName, sizeof theApp.m_CurUserName, "%s", name);
    theApp.m_SystemLocked = 0;
    return id;
}

int ShellLogin(CWnd* parent) {
    CShellLoginDlg dialog(parent);
    return static_cast<int>(dialog.DoModal()) == IDOK ? IDOK : IDCANCEL;
}

bool ShellAutoLoginWanted() {
    RecentLoginRecord record;
    InitRecentLogin(&record);
    LoadRecentLogin(&record);
    return record.AutoLogin != 0;
}
