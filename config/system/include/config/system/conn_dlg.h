// The connection manager (template 1193): the remote access server's live clients grouped by
// address with the cameras they watch, and the server's blacklist of client addresses, edited here
// and handed to the server on OK. CDlgAddBlackList (template 1194) asks for one address.
// The blacklist holds addresses in network byte order, as the server compares them with the
// connection's socket peer; the list rows keep them in host order as their item data.
#pragma once

#include "config/system/maint_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/supergrid.h"

#include <vector>

class CDlgAddBlackList : public CDlgUI {
public:
    enum { IDD = 1194, IDC_ADDRESS = 1132, IDC_KEYBOARD = 1771 };
    explicit CDlgAddBlackList(CWnd* parent = nullptr);
    DWORD m_dwAddress = 0; // host order, set by OK

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnKeyboard();
    DECLARE_MESSAGE_MAP()
};

class CDlgClientIpManage : public CDlgUI {
public:
    enum {
        IDD = 1193,
        IDC_TREE = 1376,
        IDC_BLACKLIST = 1721,
        IDC_UPDATE = 1722,
        IDC_ADD = 1051,
        IDC_DELETE = 1242,
        IDC_GRID = 0x5601, // the tree grid laid over placeholder 1376
        LOG_CONN_MANAGE = 0x273
    };
    explicit CDlgClientIpManage(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;
    // Appends an address (host order) to the blacklist rows; FALSE and text 1752 when it is listed.
    BOOL AddBlackListRow(DWORD address);
    // The rows' addresses in host order, in list order.
    std::vector<DWORD> BlackListRows() const;
    // Takes the server's connection list again and shows it.
    void RefreshClients();
    // Groups a connection list by address and shows it in the tree.
    void ShowClients(const std::vector<ClientChannel>& list);

    CSuperGridCtrl m_tree;
    CListCtrlEx m_black;
    ClientGroup m_groups[kClientGroups];

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnUpdate();
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowListTree();
    void FillBlackList();
    void PlaceLists();
    CImageList m_images;
    CButtonST m_btnUpdate, m_btnAdd, m_btnDelete, m_btnOk, m_btnCancel;
};
