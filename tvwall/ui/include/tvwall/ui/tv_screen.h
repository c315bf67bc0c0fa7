// The TV-wall screen: the area of the TV-wall dialog on which the monitor windows of the outputs
// stand and are dragged, resized, selected (click, Ctrl+click, rubber band) and aligned like objects
// of a form editor. It applies the split mode and output number that the dialog chooses to the
// focused monitor. Its alignment tool is created at the bottom edge and hidden by the dialog.
#pragma once

#include "tvwall/ui/monitor.h"
#include "ui/shapes.h"

#include <vector>

class CTVScreen : public CWnd {
public:
    CTVScreen() = default;
    ~CTVScreen() override;

    CTVScreen* Create(const RECT& rect, CWnd* parent);
    // FALSE when the name exists already or the monitor cannot be made.
    BOOL AddMonitor(LPCSTR name);
    void SelectMonitor(CMonitor* monitor);
    void MoveSelectedBy(const CString& name, int dx, int dy);
    void OnAlignCommand(UINT id);
    void UpdateAlignButtons();
    void SetActiveCellMonitor(CMonitor* monitor);
    void ApplySplitToCurrent();
    void ApplyOutputToCurrent();
    int GetMonitorIndex() const;
    CMonitor* Find(const CString& name) const;
    // Rectangle of a monitor in area coordinates.
    CRect AreaRect(const CMonitor* monitor) const;

    CAlignCtrl m_alignCtrl;
    CMonitor* m_pActiveCellMonitor = nullptr;
    CMonitor* m_pFocus = nullptr;
    std::vector<CMonitor*> m_selection;
    int m_nSplitMode = 0;
    int m_nDisplayChannel = 0;
    int m_nVideoStandard = 0;
    CMonitor* m_monitors[TVWALL_MAX_OUTPUTS] = {};
    int m_nMonitorCount = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Join(CMonitor* monitor);
    void MoveTo(CMonitor* monitor, const CRect& areaRect);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd*);
    DECLARE_MESSAGE_MAP()

    BOOL m_bBanding = FALSE;
    CPoint m_bandStart;
    CRect m_band;
};
