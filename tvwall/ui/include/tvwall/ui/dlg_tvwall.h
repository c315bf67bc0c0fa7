// The TV-wall dialog: the card and camera tree on the left, the screen with one monitor window per
// TV output on the right, and above it the selected output's name, split mode and video standard
// with the save-layout button. A camera dragged from the tree onto a cell is routed by the monitor;
// the dialog then stores the layout in "TVWallConfig.ini" and applies it to the card. The file, not
// a copy in memory, is the layout in force: every handler that changes it reads it again first.
#pragma once

#include "tvwall/ui/tv_screen.h"
#include "ui/dragtrees.h"
#include "ui/skinscroll.h"

// The dialog's tree: a camera row dragged out travels in the private camera drag format; cards,
// groups and the root are not dragged.
class CWallTree : public CTreeCtrlEx {
protected:
    afx_msg void OnBeginDragItem(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class CDlgTVWall : public CDialog {
public:
    explicit CDlgTVWall(CWnd* parent = nullptr);

    void BuildMonitors();
    // Writes the monitors' state to the layout file; FALSE when the write failed.
    BOOL SaveLayout();
    void InitCombos();
    static DWORD MakeItemData(int channel, int device, int flag, int kind);
    void SetCardModelName(DWORD model);
    void LayoutControls(int cx, int cy);
    void UpdateScrollBar();
    // Default places of the monitors for an output count; empty for counts without a table.
    static std::vector<CRect> DefaultPlaces(int outputs);
    // The camera name of a device slot's first channel.
    static CString CameraName(LONG device);

    int m_bInited = 0;
    CSkinnedScrollBar m_scrollBar;
    TVWALL_LAYOUT m_layout;
    TVWALL_LAYOUT m_tvOut;
    CTVScreen m_screen;
    CWallTree m_tree;
    CButtonST m_btnSaveLayout;
    CString m_strOutputName;
    CComboBox m_comboSplit;
    CComboBox m_comboStandard;
    int m_nDisplayCount = 0;
    CImageList m_images;
    CString m_strCardModel;
    LONG m_bSplitAllowed[TVWALL_MAX_OUTPUTS];

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    void AddLog();
    void ReselectFocus();
    void ClearCell(CMonitor* monitor, int cell);
    void ApplyLayout();
    void OnSelChange(bool split);
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnPaint();
    afx_msg void OnSaveLayoutButton();
    afx_msg void OnSelchangeSplitMode() { OnSelChange(true); }
    afx_msg void OnSelchangeVideoStandard() { OnSelChange(false); }
    afx_msg LRESULT OnCellRouted(WPARAM, LPARAM);
    afx_msg LRESULT OnMonitorSelected(WPARAM split, LPARAM display);
    afx_msg LRESULT OnCellDeleted(WPARAM, LPARAM);
    afx_msg LRESULT OnReloadLayout(WPARAM, LPARAM);
    afx_msg LRESULT OnCameraAdded(WPARAM device, LPARAM channel);
    afx_msg LRESULT OnCameraDeleted(WPARAM device, LPARAM channel);
    afx_msg LRESULT OnCameraModified(WPARAM device, LPARAM);
    DECLARE_MESSAGE_MAP()

    CBrush m_brBack;
};
