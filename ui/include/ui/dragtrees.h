// The alarm list with striped rows and red flagged rows, the tree whose items are dragged with a
// drag image inside its parent (the parent learns which item was dropped) and the tree whose items
// are dragged out as OLE text and which carries a drop target.
#pragma once

#include "ui/listctrlex.h"
#include "ui/small.h"

// Posted to the drag tree's parent on every drop: wParam the dropped item's data, lParam 0.
#define WM_DRAGTREE_DROPPED 0x0483

// Row colours of the alarm list: even and odd row backgrounds, flagged and plain text.
inline constexpr COLORREF kRedListEven = RGB(221, 224, 225);
inline constexpr COLORREF kRedListOdd = RGB(255, 255, 255);
inline constexpr COLORREF kRedListFlagged = RGB(255, 0, 0);
inline constexpr COLORREF kRedListPlain = RGB(0, 0, 0);

// Rows whose item data, read as a signed number, is above 0 are flagged.
class CRedListCtrl : public CListCtrlEx {
    DECLARE_DYNAMIC(CRedListCtrl)
protected:
    afx_msg void OnRowCustomDraw(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class CDragTreeCtrl : public CTreeCtrl {
public:
    // A drag that starts sooner than this after the button press is taken for a shaky click.
    static constexpr DWORD kMinDragDelay = 60;

    ~CDragTreeCtrl() override;
    BOOL IsDragging() const { return m_bDragging; }
    CPoint GetLastPoint() const { return m_ptLast; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnBeginDrag(NMHDR* nm, LRESULT* result);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    CPoint m_ptLast{0, 0};
    BOOL m_bDragging = FALSE;
    CImageList* m_pDragImage = nullptr;
    HTREEITEM m_hDragItem = nullptr;
    DWORD m_dwLastDown = 0;
};

class CTreeCtrlEx : public CTreeCtrl {
public:
    // Registered on the tree by its owner.
    CWndDropTarget m_dropTarget;

protected:
    afx_msg void OnBeginDrag(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};
