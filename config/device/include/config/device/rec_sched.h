// The record schedule page of the configuration centre (template 217): every channel with a record
// plan, added, modified and deleted through the schedule editor. The editor (template 230) edits the
// plans of one or more channels on the week grid, with their pre-record and post-record times; the
// engine reads the stored plans at its next evaluation. The first step of adding (the wizard)
// chooses the channels that get a plan.
#pragma once

#include "config/device/device_rules.h"
#include "config/system/small_dlgs.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/schedtable.h"
#include "ui/skinscroll.h"
#include "ui/statuswnds.h"
#include "ui/tipedit.h"

#include <vector>

class CDlgCfgRecSchedule : public CDlgUI {
public:
    enum {
        IDD = 230,
        IDC_CHANNEL = 1097,
        IDC_PRE_RECORD = 1243,
        IDC_POST_RECORD = 1079,
        IDC_PAINT_MOTION = 1095,
        IDC_PAINT_SCHEDULED = 1295,
        IDC_DELETE = 1094,
        IDC_DELETE_ALL = 1293,
        IDC_GRID = 1225,
        IDC_STREAM_PARAM = 1388,
        IDC_COPY_TO = 1375,
        IDC_APPLY = 3,
        IDC_MOTION_AREA = 1387,
        IDC_MODE = 1217,
        IDC_TEMPLATE = 1237,
        IDC_EDIT_TEMPLATE = 1376,
        IDC_TPL_PRE_RECORD = 1430,
        IDC_TPL_POST_RECORD = 1431,
        IDC_PRE_LABEL = 1568,
        IDC_POST_LABEL = 1569,
        IDC_TPL_PRE_LABEL = 1587,
        IDC_TPL_POST_LABEL = 1588,
        IDC_LEGEND_SCHEDULED = 1582,
        IDC_LEGEND_SCHEDULED_TEXT = 1584,
        IDC_LEGEND_MOTION = 1583,
        IDC_LEGEND_MOTION_TEXT = 1724,
        IDC_PRE_SPIN = 1299,
        IDC_POST_SPIN = 1300,
        IDC_COPY_FROM = 1239,
        IDC_COPY_DAY_TO = 1238,
        IDC_COPY_DAY = 1377,
        IDC_COPY_FROM_LABEL = 1585,
        IDC_COPY_DAY_TO_LABEL = 1586,
    };
    explicit CDlgCfgRecSchedule(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}

    // 0 add (the channels of m_bAddChannel), 1 modify (m_nEditChannel).
    int m_nEditMode = 0;
    LONG m_bAddChannel[MAX_DEV_SLOTS]{};
    LONG m_nEditChannel = -1;
    BOOL m_bApplied = FALSE;

    // Keeps what the shown channel follows in its copy: the template chosen, or (custom) the grid and
    // the times; FALSE (after telling the operator) when the pre-record time is out of range.
    BOOL StoreShown();
    // The custom grid and times of the shown channel into its copy, its template choice unchanged.
    BOOL StoreCustomSchedule();
    // Shows template `index` of the station's list on the grid (read only) with its times.
    void ShowTemplate(int index);
    // Custom mode (the grid and the times editable) or template mode (the template, its times and
    // the legend).
    void EnableCustom(BOOL custom);
    // Mode combo index 0 custom, 1 template.
    void SwitchMode(int mode);
    // 1 while the shown channel follows a template (then m_nTemplateSel), 0 custom.
    BOOL m_bTemplate = FALSE;
    int m_nTemplateSel = 0;
    // Stores the plan of every edited channel (database first, then the channel); FALSE on a failure.
    BOOL SaveSchedule();
    void ShowChannel(int index);
    CScheduleTableCtrl m_grid;
    std::vector<std::pair<LONG, RecSchedInfo>> m_plans; // the edited channels and their plans
    std::vector<CompressInfo> m_compress;               // and their streams, in the same order
    std::vector<MoveDetectCfg> m_motion;                // and their motion detection
    // How the editor runs the area dialog for a channel's motion areas (tests replace it).
    static INT_PTR (*s_pfnRunArea)(class CDlgSetArea& dialog);
    // How the editor runs the channel record parameters dialog (tests replace it).
    static INT_PTR (*s_pfnRunStream)(class CDlgConfigCamStream& dialog);
    // How the editor runs the copy-to dialog (tests replace it).
    static INT_PTR (*s_pfnRunCopy)(class CDlgCopy& dialog);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnApply();
    afx_msg void OnChannelChanged();
    afx_msg void OnPaintScheduled();
    afx_msg void OnPaintMotion();
    afx_msg void OnDeleteSegment();
    afx_msg void OnDeleteAll();
    afx_msg void OnStreamParam();
    afx_msg void OnCopyTo();
    afx_msg void OnCopyDay();
    afx_msg void OnModeChanged();
    afx_msg void OnTemplateChanged();
    afx_msg void OnEditTemplate();
    afx_msg void OnMotionArea();
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    static void OnGridNotify(int kind, int day, int slot);
    void FillTemplates();
    CBrush m_brScheduled, m_brMotion;
    int m_nCurSel = 0;
    LONG m_nPaintType = 1;
    CButtonST m_btnOk, m_btnCancel, m_btnApply, m_btnScheduled, m_btnMotion, m_btnDelete, m_btnDeleteAll,
        m_btnStream, m_btnCopyTo, m_btnMotionArea, m_btnEditTemplate, m_btnCopyDay;
    CToolTipEdit m_editPre, m_editPost;
    CSpinButtonCtrl m_spinPre, m_spinPost;
};

class CDlgCfgRecord : public CDialog {
public:
    // How the page runs the record templates dialog (tests replace it).
    static INT_PTR (*s_pfnRunTemplates)(class CDlgRecTemplate& dialog);
    enum {
        IDD = 217,
        IDC_TITLE = 1044,
        IDC_LIST = 1043,
        IDC_ADD = 1263,
        IDC_MODIFY = 1084,
        IDC_DELETE = 1083,
        IDC_TEMPLATES = 1085,
        WM_RECSCHED_CHANGED = 0x0BD2,
    };
    CDlgCfgRecord() : CDialog(IDD) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // Rebuilds the list; selects the row of `slot` when it is listed.
    void RefreshList(LONG slot);
    void UpdateButtons();
    // Deletes the plans of the selected rows (no question).
    void DeleteSelected();

    static INT_PTR (*s_pfnRunAdd)(CDlgAddRecSched& dialog);
    static INT_PTR (*s_pfnRunEditor)(CDlgCfgRecSchedule& dialog);

    CListCtrlEx m_listRecord;
    CSkinScrollWnd* m_pListScroll = nullptr; // the list's skinned scroll bars
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnBtnAdd();
    afx_msg void OnBtnModify();
    afx_msg void OnBtnDelete();
    afx_msg void OnBtnTemplates();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnRecSchedChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CPanelTitle m_titlePanel;
    CButtonST m_btnAdd, m_btnModify, m_btnDelete, m_btnTemplates;
    CBrush m_brush;
    BOOL m_bInitDone = FALSE;
};

// Operation log sub-types of the record schedule page.
enum { kLogSchedAdded = 340, kLogSchedModified = 341, kLogSchedDeleted = 342, kLogSchedTemplates = 343 };
