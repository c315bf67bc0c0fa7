// The resizable docking control bar. Docked along an edge of its frame, the sizing bars of one row
// share the row's length and keep one thickness: the edge between two bars moves length from one to
// the other, the row's outer edge changes the thickness of the whole row. Floating, the bar keeps a
// size of its own that its mini frame's corners change. Derived classes fill the client area and
// paint their non-client decorations through the hooks.
#pragma once

#include "ui/toolkit.h"

#include <vector>

// m_dwSCBStyle bits: the edges that can be dragged (recomputed at every non-client size calculation),
// whether the edges are drawn, and whether the first child window fills the client area.
#define SCBS_EDGELEFT 0x01u
#define SCBS_EDGERIGHT 0x02u
#define SCBS_EDGETOP 0x04u
#define SCBS_EDGEBOTTOM 0x08u
#define SCBS_EDGEALL 0x0Fu
#define SCBS_SHOWEDGES 0x10u
#define SCBS_SIZECHILD 0x20u

class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    CSizingControlBar();

    virtual BOOL Create(LPCSTR name, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP);
    // Sets the horizontal, vertical and floating size to `size` first.
    virtual BOOL Create(LPCSTR name, CWnd* parent, CSize size, UINT id,
                        DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override {}

    // The three sizes in the application profile, section "<profile>-SCBar-<control id>"; a stored
    // size below the minimum loads as the minimum.
    virtual void LoadBarState(LPCSTR profile);
    virtual void SaveBarState(LPCSTR profile) const;
    // Every sizing bar of the frame.
    static void LoadAllBarStates(CFrameWnd* frame, LPCSTR profile);
    static void SaveAllBarStates(CFrameWnd* frame, LPCSTR profile);

    // Dragging an edge (screen coordinates): only an inverted line moves; the bars change at the end.
    virtual void BeginTrack(UINT hitTest, CPoint screen);
    virtual void EndTrack();
    virtual void TrackTo(CPoint screen);
    virtual void InvertTracker();

    // Hooks: the non-client decorations (client rectangle in window coordinates), and the client
    // rectangle from the window rectangle for a dock bar id.
    virtual void PaintGripper(CDC* dc, CRect client) {}
    virtual void CalcClientRect(LPRECT rect, UINT dockBarId);
    // Places the row's bars one after another from the start of the row.
    virtual void AlignRow();

    BOOL IsFloating() const { return !IsHorzDocked() && !IsVertDocked(); }
    BOOL IsHorzDocked() const {
        return m_nDockBarID == AFX_IDW_DOCKBAR_TOP || m_nDockBarID == AFX_IDW_DOCKBAR_BOTTOM;
    }
    BOOL IsVertDocked() const {
        return m_nDockBarID == AFX_IDW_DOCKBAR_LEFT || m_nDockBarID == AFX_IDW_DOCKBAR_RIGHT;
    }
    // Edge 0 left, 1 top, 2 right, 3 bottom as a hit-test code.
    static UINT GetEdgeHTCode(int edge);
    // The strip of the window rectangle at that edge; FALSE when the bar has no such edge now.
    BOOL GetEdgeRect(CRect window, UINT hit, CRect& edge) const;

    // Set while any sizing bar is being resized (one drag at a time in the program).
    static BOOL s_bTracking;

    DWORD m_dwSCBStyle = 0;
    UINT m_htEdge = 0; // the edge being dragged
    CSize m_szHorz{200, 200};
    CSize m_szVert{200, 200};
    CSize m_szFloat{200, 200};
    CSize m_szMinHorz{33, 32};
    CSize m_szMinVert{33, 32};
    CSize m_szMinFloat{37, 32};
    int m_nTrackPosMin = 0;
    int m_nTrackPosMax = 0;
    int m_nTrackPosOld = 0;
    int m_nTrackEdgeOfs = 0;
    BOOL m_bKeepSize = FALSE;
    BOOL m_bParentSizing = FALSE;
    UINT m_nDockBarID = 0;
    int m_cxEdge = 5;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint p);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    afx_msg LRESULT OnNcHitTest(CPoint p);
    afx_msg void OnClose() {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    // This bar's index in its dock bar's list and the index of the first entry of its row.
    BOOL FindInRow(INT_PTR* self, INT_PTR* first) const;
    // The visible bars of this bar's row, in order (placeholders skipped), and the sizing ones.
    std::vector<CControlBar*> RowBars() const;
    std::vector<CSizingControlBar*> RowSizingBars() const;
    // Shares `length` among the row's bars; FALSE when the row had to be broken before this bar.
    BOOL NegotiateSpace(int length, BOOL horz);
    BOOL IsSideTracking() const;
    // The mini frame of a floating bar, else null.
    CWnd* MiniFrame() const;
    int Length() const { return IsHorzDocked() ? m_szHorz.cx : m_szVert.cy; }
    int MinLength() const { return IsHorzDocked() ? m_szMinHorz.cx : m_szMinVert.cy; }
    void SetLength(int length);
    int Thickness() const { return IsHorzDocked() ? m_szHorz.cy : m_szVert.cx; }
    int MinThickness() const { return IsHorzDocked() ? m_szMinHorz.cy : m_szMinVert.cx; }
    void SetThickness(int thickness);
};
