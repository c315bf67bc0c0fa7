// The frame tab control: the main frame's working frames as pages of one skinned tab control, with
// a fixed first tab, tear-off by double click or by dragging off the row, docking back, closing and
// closing all. While the screen is locked it swallows key and mouse-button input of every window
// inside it; floating frames pass their input through the same filter.
#pragma once

#include "ui/frameui.h"

#include <vector>

struct TabWndEntry {
    CWnd* pWnd = nullptr;
    char szTitle[32] = {}; // at most 31 bytes, NUL-terminated
};
static_assert(sizeof(TabWndEntry::szTitle) == 32);

// The title as a tab keeps it: cut to 31 bytes without splitting a double-byte character.
CString TabTitle(LPCSTR title);
// Whether a release at this offset from the press starts a drag (more than 10 pixels in x or y).
inline bool IsTearOffDrag(CPoint press, CPoint now) {
    return now.x - press.x > 10 || press.x - now.x > 10 || now.y - press.y > 10 || press.y - now.y > 10;
}

class CVykTabCtrl : public CTabCtrl {
public:
    CVykTabCtrl();
    ~CVykTabCtrl() override;

    // The one place that blocks input while the screen is locked: key presses and mouse-button
    // presses and double clicks, in the client and the non-client area. TRUE when swallowed.
    static BOOL FilterLockedInput(const MSG* msg);

    BOOL AddTabWnd(CWnd* wnd, CString title, BOOL fixed, BOOL selectFirst, BOOL select);
    BOOL DetachTabWnd(CWnd* wnd, const RECT* rect, BOOL hide);
    void ShowTabWnd(int index);
    void DelSelTab();
    void CloseAllTabs();
    BOOL FindTabWnd(CWnd* wnd, int* index) const;
    void RefitTabWnds();
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const TabWndEntry& GetEntry(int i) const { return m_entries[static_cast<size_t>(i)]; }
    CRect PageRect();

    void DrawItem(LPDRAWITEMSTRUCT draw);

protected:
    BOOL PreTranslateMessage(MSG* msg) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSelChange(NMHDR* nm, LRESULT* result);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    void DrawPageFrame(CDC* dc);
    void DrawTabText(CDC* dc, int index, int left, int top, int right, int bottom);
    void DrawPlainTab(CDC* dc, int index, const CRect& faceRect);
    CFrameUI* FrameOf(int index) const;
    int FindByTitle(const CString& title) const;
    CString SelectedText() const;

    std::vector<TabWndEntry> m_entries;
    HCURSOR m_hArrow = nullptr;
    HCURSOR m_hDrag = nullptr;
    CPoint m_pressPoint;
    BOOL m_bDragAllowed = FALSE;
    BOOL m_bDragging = FALSE;
    CWnd* m_pFixedWnd = nullptr;
    int m_hoverIndex = -1;
    CRect m_hoverRect;
    BOOL m_bJustUndocked = FALSE;
    CCriticalSection m_lock;
};

// The main frame's client pane: the tab control and a 28-pixel band under it (none in full-screen
// mode). The information panel, when the application gives one, stands at the right end of the row.
class CTabHostWnd : public CWnd {
public:
    CVykTabCtrl m_tabCtrl;
    CWnd* m_pInfoPanel = nullptr;
    void Relayout();

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
