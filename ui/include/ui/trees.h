// Three companions of the list and tree controls: the hover list whose column-2 icon lights under
// the mouse, the tree with three-state check boxes that propagate to children and parents, and the
// object list that sorts itself in place.
#pragma once

#include "ui/listctrlex.h"

// Posted to the live view page when a check box is toggled with the mouse: wParam the item's data,
// lParam the new check value (1 unchecked, 3 checked).
#define WM_TREE_CHECK_TOGGLED 0x502
// Skin pictures: the tree's state images (none, unchecked, partly checked, checked; 16 × 16) and the
// lists' small images (row marks 0 to 4, the rule icon 5 and lit 6; 16 × 16), on kSkinKey.
#define IDB_TREE_CHECKS 2014
#define IDB_LIST_ICONS 2015

// Check-box values of the state image (bits 12 to 15 of the item state).
enum TreeCheck { TREE_NO_BOX = 0, TREE_UNCHECKED = 1, TREE_PARTLY = 2, TREE_CHECKED = 3 };

class CHoverList : public CListCtrlEx {
    DECLARE_DYNAMIC(CHoverList)
public:
    BYTE m_bHoverDisabled = FALSE;
    // The hover record shared by every hover list.
    struct HoverRecord {
        CPoint point;
        UINT flags = 0;
        int row = -1;
        int column = -1;
        BOOL lit = FALSE;
    };
    static HoverRecord& Hover();
    int CellImage(int row, int column) const;
    void SetCellImage(int row, int column, int image);

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()
    void ClearTrackedSelection();
};

class CNotifyTreeCtrl : public CTreeCtrl {
public:
    BOOL SetNotifyFlag(BOOL notify);
    // Sets the state; a check-box value is pushed down to the descendants (when children is TRUE)
    // and the parents are fixed: checked or unchecked when all siblings agree, else partly checked.
    BOOL SetItemStateEx(HTREEITEM item, UINT state, UINT mask, BOOL children);
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask, BOOL ignored);
    HTREEITEM GetSelectedItem() const { return CTreeCtrl::GetSelectedItem(); }
    BOOL SelectItem(HTREEITEM item, UINT code) { return Select(item, code); }
    int GetCheckValue(HTREEITEM item) const { return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) & 0xF; }
    // The live view page the mouse toggles are reported to (one for the program).
    static void SetLiveViewPage(HWND page);

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnTreeKeyDown(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    // Checked becomes unchecked; unchecked and partly checked become checked. The new value.
    int Toggle(HTREEITEM item);
    void PushDown(HTREEITEM item, int value);
    void FixParents(HTREEITEM item, int value);
    void SetCheckValue(HTREEITEM item, int value);

    UINT m_uHitFlags = 0;
    BOOL m_bNotify = TRUE;
};

class CSortObList : public CObList {
public:
    explicit CSortObList(INT_PTR blockSize = 10) : CObList(blockSize) {}
    // A stable insertion sort of the elements (the nodes stay); compare(a, b) > 0 when the earlier
    // element a belongs after b.
    void Sort(int (*compare)(CObject* a, CObject* b));
};
