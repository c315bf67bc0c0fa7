// The record templates dialog (template 689): the ten named week plans that channels may follow,
// edited on a private copy that the caller takes back after OK and stores.
#pragma once

#include "engine/app_object.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/schedtable.h"
#include "ui/tipedit.h"

class CDlgRecTemplate : public CDlgUI {
public:
    enum {
        IDD = 689,
        IDC_TEMPLATE = 1428,
        IDC_NAME = 1429,
        IDC_PRE_RECORD = 1430,
        IDC_POST_RECORD = 1431,
        IDC_PRE_SPIN = 1299,
        IDC_POST_SPIN = 1300,
        IDC_GRID = 1432,
        IDC_PAINT_MOTION = 1095,
        IDC_PAINT_SCHEDULED = 1295,
        IDC_DELETE = 1094,
        IDC_DELETE_ALL = 1293,
        IDC_COPY_FROM = 1239,
        IDC_COPY_TO = 1238,
        IDC_COPY_DAY = 1377,
    };
    explicit CDlgRecTemplate(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    RecSchedTemplateInfo m_templates[MAX_SCHED_TEMPLATES];
    int m_nInitTemplate = 0;
    int m_nCurTemplate = 0;

    // Reads the shown template's controls into its copy; FALSE (after telling the operator) when a
    // value is refused. `leaving` picks the pre-record message of a template change.
    BOOL StoreShown(bool leaving);
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTemplateChanged();
    afx_msg void OnPaintScheduled();
    afx_msg void OnPaintMotion();
    afx_msg void OnDeleteSegment();
    afx_msg void OnDeleteAll();
    afx_msg void OnCopyDay();
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

public:
    CScheduleTableCtrl m_grid;

private:
    static void OnGridNotify(int kind, int day, int slot);
    void ShowTemplate(int index);
    void FillTemplateList();
    LONG m_nPaintType = 1;
    CButtonST m_btnOk, m_btnCancel, m_btnScheduled, m_btnMotion, m_btnDelete, m_btnDeleteAll, m_btnCopy;
    CBrush m_brush;
    CToolTipEdit m_editPre, m_editPost;
    CSpinButtonCtrl m_spinPre, m_spinPost;
};
