// The alarm output windows: the port dialog that renames the outputs in use and sets each one
// normally open or normally closed (CDlgSetRelayPort), opened from the linkage editor's alarm output
// tab.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

class CDlgSetRelayPort : public CDlgUI {
public:
    enum { IDD = 762, IDC_LIST = 1503, IDC_NAME = 1504, IDC_STATE = 1505, IDC_MODIFY = 1093 };
    explicit CDlgSetRelayPort(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
    BOOL PreTranslateMessage(MSG* msg) override;

    CListCtrlEx m_listPort;
    int m_nCurItem = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnClickPortList(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillPortList();
    void ShowPortItem(int row);
    // Takes the edit and the chooser into the row; FALSE (told, focus on the edit) for a bad name.
    BOOL SavePortItem(int row);

    CImageList m_images;
    CButtonST m_btnOk, m_btnCancel;
};
