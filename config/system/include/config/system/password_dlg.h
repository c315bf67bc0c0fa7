// CDlgModePaaword: the current user replaces the password of his own account (template 1205); the
// user manager checks the old password and the confirmation and shows its message, the dialog saves
// all accounts. DoModal answers IDOK after a saved change.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"

class CDlgModePaaword : public CDlgUI {
public:
    enum {
        IDD = 1205,
        IDC_USER = 1059,
        IDC_OLD = 1729,
        IDC_NEW = 1310,
        IDC_CONFIRM = 1311,
        IDC_KEYBOARD = 1771
    };
    explicit CDlgModePaaword(CWnd* parent = nullptr);

    CString m_strUser;
    CString m_strOld;
    CString m_strNew;
    CString m_strConfirm;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CButtonST m_btnOk;
    CButtonST m_btnCancel;
};
