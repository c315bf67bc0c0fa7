/*
 * Lets the current user change their password. The name is taken from the application object, the
 * texts pass through the data exchange, and OnOK hands them to the user manager, whose result
 * decides whether the dialog closes or stays open for another try.
 */
#include "config/system/password_dlg.h"

#include "db/database.h"
#include "engine/app_object.h"
#include "config/system/dialog_kit.h"
#include "config/system/user_manager.h"

#include <cstring>
#include <string>

CDlgModePaaword::CDlgModePaaword(CWnd* parent) : CDlgUI(IDD, parent) {}

void CDlgModePaaword::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, IDC_USER, m_strUser);
    DDV_MaxChars(dx, m_strUser, 31);
    DDX_Text(dx, IDC_OLD, m_strOld);
    DDV_MaxChars(dx, m_strOld, 15);
    DDX_Text(dx, IDC_NEW, m_strNew);
    DDV_MaxChars(dx, m_strNew, 15);
    DDX_Text(dx, IDC_CONFIRM, m_strConfirm);
    DDV_MaxChars(dx, m_strConfirm, 15);
}

BOOL CDlgModePaaword::OnInitDialog() {
    // Set before the base call, because that call's data exchange writes the member into the
    // control.
    m_strUser = CString(theApp.m_CurUserName, static_cast<int>(strnlen(theApp.m_CurUserName, 32)));
    CDlgUI::OnInitDialog();
    for (int id : {IDC_OLD, IDC_NEW, IDC_CONFIRM})
        SendDlgItemMessage(id, EM_LIMITTEXT, 15, 0);
    SkinDialogButton(m_btnOk);
    SkinDialogButton(m_btnCancel);
    if (CWnd* keyboard = GetDlgItem(IDC_KEYBOARD))
        keyboard->ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CDlgModePaaword::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

void CDlgModePaaword::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_strConfirm.Trim();
    std::string newPassword(m_strNew);
    if (!IsSafeSqlText(newPassword)) {
        InfoBox(1615);
        GetDlgItem(IDC_NEW)->SetFocus();
        return;
    }
    CUserManager* manager = GetUserManager();
    if (!manager)
        return;
    const int result = manager->ModifyPassword(m_strUser, m_strOld, newPassword.c_str(), m_strConfirm);
    // Leaving without EndDialog keeps the dialog open, with the focus on the field to correct.
    if (result == PASSWORD_OLD_WRONG) {
        GetDlgItem(IDC_OLD)->SetFocus();
        return;
    }
    if (result == PASSWORD_CONFIRM_DIFFERS) {
        GetDlgItem(IDC_CONFIRM)->SetFocus();
        return;
    }
    // There is no return here: the next check keeps the dialog open for this result and for every
    // other one except PASSWORD_CHANGED.
    if (result == PASSWORD_SAVE_FAILED) // the stored password stays the one that logs in
        InfoBox(9302);
    if (result != PASSWORD_CHANGED)
        return;
    EndDialog(IDOK);
}
