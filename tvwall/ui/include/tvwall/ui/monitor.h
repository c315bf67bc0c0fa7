// One TV output of the decode card on the TV-wall screen: a small framed window that the operator
// moves and resizes, with the output's split into cells, a caption strip "TV-OUT<n>" and the camera
// of each cell. A camera dropped on a cell is checked against the output's binding, routed through
// the TV output engine, and the dialog is told to store and apply the layout.
#pragma once

#include "tvwall/ui/layout_wnd.h"

class CTVScreen;

// A 32-bit bitmap of w x h filled with a colour ramp of `steps` entries from `from` to `to` in one of
// five directions (0 vertical, 1 and 3 diagonal, 2 horizontal, 4 vertical shifted by two fifths);
// steps are capped at 256, and 1 step or fewer is a solid fill of `from`. Null when out of memory.
// The caller owns the bitmap.
HBITMAP CreateGradientBMP(HDC dc, COLORREF from, COLORREF to, int width, int height, int type, int steps);

class CMonitor : public CWnd {
public:
    enum { kCaptionHeight = 16, kMinTrack = 64, kMaxTrack = 342 };

    CMonitor();
    BOOL Create(LPCSTR name, const RECT& rect, CTVScreen* screen, UINT id);

    void SetSelectState(int state);
    int GetSelectState() const { return m_nSelectState; }
    BOOL IsSelected() const { return m_nSelectState >= 1; }
    void NotifyActiveCell();
    // Selects this monitor on the screen and tells the dialog (split mode, output number).
    void Reselect();

    // The n of "TV-OUT<n>" (0..31), else 0.
    static int GetOutputNumber(const CString& caption);
    int GetSplitModeByName(const CString& name) const;
    int GetCellCountByName(const CString& name) const;

    int GetSplitMode() const { return m_layout.GetSplitMode(); }
    // A cell's text: the camera name, empty when it shows none; the delete button follows it.
    void SetCellText(int cell, const CString& text);
    CString GetCellText(int cell) const { return m_layout.m_cells[cell].m_strText; }

    CRect m_rcLayout;
    CRect m_rcCaption;
    CString m_strCaption;
    CRect m_rcOwn; // screen coordinates
    CString m_strName;
    CFont m_font;
    int m_nSelectState = 0;
    int m_nIndex = 0;
    CRect m_rcStored; // area coordinates
    CMatrixLayout m_layout;
    int m_nDisplayChannel = 0;
    LONG m_nCamera[TVWALL_MAX_CELLS];
    int m_nVideoStandard = 0;

protected:
    CWnd* Dialog() const;
    void PlaceParts(int cx, int cy);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnSizing(UINT edge, LPRECT rect);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint point);
    afx_msg void OnMoving(UINT edge, LPRECT rect);
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg LRESULT OnCellDrop(WPARAM cell, LPARAM value);
    afx_msg LRESULT OnCellDelete(WPARAM cell, LPARAM);
    afx_msg LRESULT OnCellActive(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    CTVScreen* m_pScreen = nullptr;
};
