// The resizable docking control bar: docked along an edge of its frame it keeps its own size (one for
// horizontal, one for vertical docking, one floating) and is resized by dragging the edge that faces
// the frame's middle. Subclasses paint their caption and compute their client area through hooks.
#pragma once

#include "ui/toolkit.h"

class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    CSizingControlBar();
    BOOL Create(LPCSTR title, CWnd* parent, CSize size, BOOL hasGripper, UINT id,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override {}

    BOOL IsFloating() const { return !IsHorzDocked() && !IsVertDocked(); }
    BOOL IsHorzDocked() const {
        return m_nDockBarID == AFX_IDW_DOCKBAR_TOP || m_nDockBarID == AFX_IDW_DOCKBAR_BOTTOM;
    }
    BOOL IsVertDocked() const {
        return m_nDockBarID == AFX_IDW_DOCKBAR_LEFT || m_nDockBarID == AFX_IDW_DOCKBAR_RIGHT;
    }
    // Edge 0 left, 1 top, 2 right, 3 bottom as a hit-test code.
    static UINT GetEdgeHTCode(int edge);
    // The strip of the window rectangle at that edge; TRUE when it is a sizing edge.
    BOOL GetEdgeRect(CRect window, UINT hit, CRect& edge) const;

    // Set while any sizing bar is being resized.
    static BOOL s_bTracking;

    CSize m_szHorz{200, 200};
    CSize m_szVert{200, 200};
    CSize m_szFloat{200, 200};
    CSize m_szMinHorz{33, 32};
    CSize m_szMinVert{33, 32};
    CSize m_szMinFloat{37, 32};
    UINT m_nDockBarID = 0;
    DWORD m_dwSCBStyle = 0; // 0x10: the edges are drawn

protected:
    // Hooks: the caption in the non-client area (client rectangle in window coordinates), and the
    // client rectangle from the window rectangle.
    virtual void PaintCaption(CDC* dc, CRect client) {}
    virtual void CalcClientArea(LPRECT rect, UINT dockBarId);

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params);
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnNcPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    DECLARE_MESSAGE_MAP()

    UINT CurrentDockBarId() const;
    void StopTracking();

    UINT m_htEdge = 0; // the edge being dragged
    CPoint m_ptStart;
    CSize m_szStart;
};
