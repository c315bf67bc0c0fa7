// The user list page and the add and modify user dialog: the 16 user rows of the server; every add,
// modify and delete sends the whole table at once.
#pragma once

#include "farconf/farconf_app.h"
#include "farconf/kit/skindialog.h"
#include "farconf/kit/xpbutton.h"
#include "farconf/pages/cfgpage.h"

namespace farconf {

enum { FARCONF_USERS = 16 };
const WORD kFreeUserId = 0xFFFF;

class CDlgAddUser : public CSkinDialog {
public:
    CDlgAddUser(const CfgUserRecord* table, bool notAdmin, const std::string& loginUser);

    int m_nMode = 0; // 0 add, 1 modify
    CfgUserRecord m_user;
    // The cached cameras whose rights the first four groups list (none: empty groups).
    const CfgCameraRecord* m_pCameras = nullptr;

    // A bound MAC as typed: "00-00-00-00-00-00" or blank clears it; else 17 characters with hex
    // pairs at 0, 3, ... 15 (any separators). False for anything else.
    static bool ParseMac(const std::string& text, BYTE mac[6]);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnGroup(UINT id);
    afx_msg void OnAll();
    afx_msg void OnNone();
    afx_msg void OnMacFocus();
    DECLARE_MESSAGE_MAP()

    // The rights list of a group, from the record; its checks back into the record.
    void FillRights(int group);
    void StoreRights(int group);
    void CheckAll(bool check);

    CListCtrl m_rights;
    int m_nGroup = 0;

    const CfgUserRecord* m_table;
    bool m_notAdmin;
    std::string m_loginUser;
    CXPStyleButton m_btnOK, m_btnCancel;
};

class CDlgCfgUser : public CCfgPageDialog {
public:
    explicit CDlgCfgUser(CFarconfApp& app);

    bool RefreshPage() override;
    bool SaveToServer() override { return true; }
    bool LoadFromServer() override;
    int AskSaveChanges() override { return 0; }
    bool ValidateInput() override { return true; }
    void EnableCtrls(bool enable) override;

    void OnAdd();
    void OnModify();
    void OnDelete();

    CfgUserRecord m_users[FARCONF_USERS];

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListDblClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

    void FillRow(int row, const CfgUserRecord& user);
    // The buttons for the selected row, or for `row` (-1: none).
    void UpdateButtons();
    void UpdateButtonsFor(int row);
    // Sends the table; on success the cache takes it. A refusal is told: the station's reason when
    // it gives one the page knows, else `failure` (nothing when the user kept another's save).
    bool SendTable(UINT failure);

    CFarconfApp& m_app;
    CListCtrl m_list;
    CXPStyleButton m_btnAdd, m_btnModify, m_btnDelete;
};

} // namespace farconf
