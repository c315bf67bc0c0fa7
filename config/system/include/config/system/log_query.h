// The system-log query dialog (CQueryLogDlg, "日志管理"): criteria and a time range; the range is cut
// into days listed in a tree, and the entries of one day fill the list, which can be exported. Only
// one such dialog is open at a time, also across running copies of the program.
#pragma once

#include "config/system/admin_rules.h"
#include "config/system/list_exporter.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/progressdlg.h"

#include <map>
#include <string>
#include <vector>

class CQueryLogDlg : public CDlgUI {
public:
    enum {
        IDD = 362,
        IDC_MAJOR = 1027,
        IDC_SUB = 1086,
        IDC_TARGET = 1108,
        IDC_USER = 1177,
        IDC_TARGET_LABEL = 1289,
        IDC_START_DATE = 1169,
        IDC_START_TIME = 1170,
        IDC_END_DATE = 1005,
        IDC_END_TIME = 1173,
        IDC_QUERY = 1175,
        IDC_DAYS = 1487,
        IDC_LIST = 1176,
        IDC_EXPORT = 1178,
        IDC_DELETE_SELECTED = 1179,
        IDC_DELETE_ALL = 1180
    };

    explicit CQueryLogDlg(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    void SetRange(const SYSTEMTIME& start, const SYSTEMTIME& end);
    void OnQuery();
    // Shows the entries of day `index` of the last query.
    void ShowDay(int index);
    void OnExport();
    // Marks the rows' entries reusable; rows whose mark failed stay and are reported.
    void DeleteRows(BOOL selectedOnly);
    void SelectMajor(LONG major);
    void SelectSub(LONG sub);

    std::vector<LogDayRange> m_days;
    CListCtrlEx m_list;
    CTreeCtrl m_tree;
    CListExporter m_exporter;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnMajorChanged();
    afx_msg void OnSubChanged();
    afx_msg void OnDeleteSelected() { DeleteRows(TRUE); }
    afx_msg void OnDeleteAll() { DeleteRows(FALSE); }
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillSubTypes();
    void FillTargets();
    LONG ItemData(int box);
    void QueryAndShow(int64_t start, int64_t end);

    HANDLE m_hMutex = nullptr;
    BOOL m_bFillingTree = FALSE;
    std::vector<NvrUserRecord> m_users;
    // The log time of each listed entry by its row number in the log table.
    std::map<LONG, std::string> m_times;
    CProgressDlg m_progress;
    CImageList m_icons;
    CButtonST m_btnQuery, m_btnExport, m_btnDelete, m_btnDeleteAll;
};
