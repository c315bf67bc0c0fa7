// The copy-to dialog (template 429): the operator ticks the channels a setting is copied to. It only
// collects the choice, one flag per device slot; the caller copies.
#pragma once

#include "core/nvr_records.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"

class CDlgCopy : public CDlgUI {
public:
    enum { IDD = 429, IDC_LIST = 1330, IDC_ALL = 1377, IDC_NONE = 1332, IDC_PROMPT = 1481 };
    explicit CDlgCopy(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    // 1 for each ticked slot (only the first MAX_DEV_SLOTS are used).
    BYTE m_bySelected[128]{};

    // Flips the tick of list item `item`.
    void Toggle(int item);
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void TickAll(BYTE flag);
    void ShowTick(int item, BYTE flag);
    CListCtrl m_listChan;
    CImageList m_images;
    CButtonST m_btnAll, m_btnNone, m_btnOk, m_btnCancel;
    CBrush m_brush;
};
