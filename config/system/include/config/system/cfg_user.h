// The users page of the configuration centre (CDlgCfgUser, template 218) and its add-user dialog
// (CDlgAddUser, template 231). The page lists the accounts of the user manager; an administrator
// adds, modifies and deletes them, an operator modifies only his own account. Every change replaces
// the manager's whole list and saves both user tables; a refused save leaves both as they were.
#pragma once

#include "core/settings_records.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/statuswnds.h"

#include <vector>

class CDlgCfgUser;

class CDlgAddUser : public CDlgUI {
public:
    enum {
        IDD = 231,
        IDC_NAME = 1059,
        IDC_PASSWORD = 1272,
        IDC_CONFIRM = 1087,
        IDC_TYPE = 1433,
        IDC_IP = 1088,
        IDC_MAC = 1089,
        IDC_DISABLED = 1434,
        IDC_TAB0 = 1651, // ..1655: preview, manual recording, PTZ, playback, other
        IDC_RIGHTS = 1187,
        IDC_ALL = 1440,
        IDC_NONE = 1441
    };
    enum { MODE_ADD = 0, MODE_MODIFY = 1 };

    CDlgAddUser(int mode, const NvrUserRecord& record, const std::vector<NvrUserRecord>& users,
                CWnd* parent = nullptr);

    // The record edited; on OK the result.
    NvrUserRecord m_record;
    int m_nTab = 0;
    CListCtrlEx m_list;

    BOOL PreTranslateMessage(MSG* msg) override;
    // Switches the rights list to a tab (as a click on its button does).
    void SelectTab(int tab);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnMacFocus();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillRights();
    void StoreRights();
    void LookTabs();

    int m_mode;
    // What this user may change in this record: the rights and the disabled flag; the bindings.
    bool m_rightsEditable = true;
    bool m_bindingEditable = true;
    const std::vector<NvrUserRecord>& m_users;
    CButtonST m_tabs[5];
    CButtonST m_btnAll;
    CButtonST m_btnNone;
    CButtonST m_btnOk;
    CButtonST m_btnCancel;
};

class CDlgCfgUser : public CDialog {
public:
    enum {
        IDD = 218,
        IDC_TITLE = 1045,
        IDC_LIST = 1046,
        IDC_ADD = 1092,
        IDC_MODIFY = 1093,
        IDC_DELETE = 1242
    };
    // 3033: the manager's list was replaced elsewhere; 3045: set the buttons' first state.
    enum { WM_USERS_CHANGED = 3033, WM_INIT_BUTTONS = 3045 };

    CDlgCfgUser() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // Runs the add-user dialog; tests replace it. IDOK with the dialog's record in `record`.
    static INT_PTR (*s_pfnRunUserDialog)(CDlgAddUser& dialog);

    void Refresh();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void UpdateButtons();

    std::vector<NvrUserRecord> m_users;
    CListCtrlEx m_list;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnUsersChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnInitButtons(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Replaces the manager's list and the tables; FALSE (the operator told, nothing changed) when
    // the tables refused the save.
    BOOL Commit(const std::vector<NvrUserRecord>& users);
    void FillRow(int row, const NvrUserRecord& user);
    BOOL IsAdministrator() const;

    CPanelTitle m_title;
    CImageList m_icons;
    CButtonST m_btnAdd;
    CButtonST m_btnModify;
    CButtonST m_btnDelete;
};
