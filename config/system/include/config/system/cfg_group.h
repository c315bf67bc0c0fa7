// The configuration centre's group page (CDlgCfgOther, template 220): the preview groups in use,
// added and modified through the live view's group editor and deleted here. Every change reaches
// theApp's group slot, the database and the live view at once.
#pragma once

#include "ui/buttonst.h"
#include "ui/listctrlex.h"
#include "ui/statuswnds.h"

class CDlgCfgOther : public CDialog {
public:
    enum {
        IDD = 220,
        IDC_ADD = 1080,
        IDC_MODIFY = 1521,
        IDC_DELETE = 1081,
        IDC_LIST = 1186,
        IDC_TITLE = 1050
    };
    // The live view's messages, first parameter the group's slot.
    enum { WM_GROUP_ADDED = 1157, WM_GROUP_CHANGED = 1143, WM_GROUP_DELETED = 1161 };

    CDlgCfgOther() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // The group editor, installed by the program: edits slot `group` (-1: a new group named after
    // `rows`), stores it and tells the live view; the slot, or -1 when nothing was stored.
    static int (*s_pfnRunEditor)(CWnd* parent, int group, int rows);
    // Tells the live view (when it exists) of a change: sent, so that it has let the group go
    // before it returns, when `wait`; posted otherwise.
    static void (*s_pfnTellLiveView)(UINT message, int group, BOOL wait);

    void OnAdd();
    void OnModify();
    void OnDelete();
    void UpdateButtons();

    CListCtrlEx m_list;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillRow(int row, int group);

    CPanelTitle m_title;
    CImageList m_icons;
    CButtonST m_btnAdd, m_btnModify, m_btnDelete;
};
