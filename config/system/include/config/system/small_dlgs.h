// Small settings dialogs: the GSM modem's serial settings (CDlgCfgSmsCom, opened from the
// peripheral page's text-message section) and the first step of the record-schedule wizard
// (CDlgAddRecSched, the cameras that get a new schedule, opened from the record-schedule page).
#pragma once

#include "config/system/maint_rules.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

class CDlgCfgSmsCom : public CDlgUI {
public:
    enum { IDD = 1290, IDC_BAUD = 1070, IDC_PARITY = 1071, IDC_STOP = 1072, IDC_DATA = 1073 };
    explicit CDlgCfgSmsCom(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    // The opener's values in, the chosen codes out after OK (-1 for a box without a selection).
    LONG m_nBaudRate = 9600;
    LONG m_nParity = 0;
    LONG m_nStopBits = 0;
    LONG m_nDataBits = 8;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_btnOk, m_btnCancel;
};

class CDlgAddRecSched : public CDlgUI {
public:
    enum { IDD = 1291, IDC_LIST = 1330, IDC_ALL = 1440, IDC_NONE = 1441, IDB_MARKS = 197 };
    explicit CDlgAddRecSched(CWnd* parent = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;

    // 1 for each chosen device slot; the opener copies all 64 after OK.
    LONG m_bChosen[MAX_DEV_SLOTS]{};
    CListCtrlEx m_list;
    // Toggles the camera of a list row (what a click on it does).
    void ToggleRow(int row);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void MarkAll(LONG chosen);
    void UpdateNext();
    CImageList m_marks;
    CButtonST m_btnAll, m_btnNone, m_btnNext, m_btnCancel;
};
