// The split of a monitor window into the cells of its output's split mode (CMatrixLayout), in the
// numbering and proportions of the card's display regions, and the cells themselves (CLayoutWnd):
// black fields that take a camera dragged from the TV-wall tree, show its name and offer a delete
// button. Cameras travel in the private camera drag format only.
#pragma once

#include "tvwall/ui/wall_ids.h"
#include "ui/buttonst.h"
#include "ui/small.h"

class CLayoutWnd : public CStatic {
public:
    // Reads a drop: the dropped camera's item value, or 0 when the drag is not exactly one valid
    // camera item of a device slot 0..63.
    static DWORD ReadDrop(const COleDataObject* data);

    CWndDropTarget m_dropTarget;
    int m_nIndex = 0;
    CString m_strText;
    TVWALL_LAYOUT m_tvOut; // the engine's cell operations are called on it
    CButtonST m_btnDelete;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg LRESULT OnDropExNotify(WPARAM info, LPARAM);
    afx_msg LRESULT OnDropNotify(WPARAM, LPARAM) { return -1; }
    afx_msg LRESULT OnDragOther(WPARAM info, LPARAM);
    afx_msg void OnDeleteChannel();
    DECLARE_MESSAGE_MAP()
};

class CMatrixLayout : public CStatic {
public:
    enum { kModes = 7 };
    // Cell rectangles of every mode for a client rectangle (mode 0 whole, modes 1..6 by their grids).
    static void ComputeAll(const CRect& client, CRect out[kModes][TVWALL_MAX_CELLS]);

    // -1 for a mode outside 0..6, else 0.
    int SetSplitMode(int mode);
    int GetSplitMode() const { return m_nSplit; }
    void ClearActiveCell();
    int ActiveCell() const { return m_nActiveCell; }
    const CRect& CellRect(int mode, int cell) const { return m_rects[mode][cell]; }

    CLayoutWnd m_cells[TVWALL_MAX_CELLS];

protected:
    void RecalcLayout();
    void PlaceCells();
    void DrawGrid(CDC* dc);
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCellClick(WPARAM cell, LPARAM point);
    DECLARE_MESSAGE_MAP()

    CPen m_penGrey;
    CPen m_penGreen;
    int m_nSplit = 0;
    int m_nActiveCell = -1;
    CRect m_rects[kModes][TVWALL_MAX_CELLS];
};
