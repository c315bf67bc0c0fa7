/*
 * Keeps list and tree displays in step with user input. CHoverList lights the icon in column 2
 * under the mouse by comparing each move with the one recorded in Hover(). In CNotifyTreeCtrl the
 * mouse and the space bar both go through Toggle to SetItemStateEx, which spreads a check down
 * with PushDown and up with FixParents; a mouse toggle can also be posted to the page in
 * g_liveViewPage. CSortObList sorts its elements in place.
 */
#include "ui/trees.h"

namespace {
// Shared by all CNotifyTreeCtrl objects; while it is null no toggle is posted.
HWND g_liveViewPage = nullptr;
} // namespace

// ---- hover list ----

IMPLEMENT_DYNAMIC(CHoverList, CListCtrl) // the editable list has no class information of its own

BEGIN_MESSAGE_MAP(CHoverList, CListCtrlEx)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CHoverList::HoverRecord& CHoverList::Hover() {
    // Static, so every CHoverList reads and writes the same record.
    static HoverRecord record;
    return record;
}

int CHoverList::CellImage(int row, int column) const {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    // Remains the answer if GetItem fails.
    item.iImage = -1;
    GetItem(&item);
    return item.iImage;
}

void CHoverList::SetCellImage(int row, int column, int image) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    item.iImage = image;
    SetItem(&item);
}

// The row the rich tip tracks loses its selection (every row when it tracks none).
void CHoverList::ClearTrackedSelection() {
    SetItemState(m_nTipRow, 0, LVIS_SELECTED);
}

void CHoverList::OnMouseMove(UINT flags, CPoint p) {
    if (!m_bHoverDisabled) {
        LVHITTESTINFO hit{};
        hit.pt = p;
        SubItemHitTest(&hit);
        BOOL lit = FALSE;
        if (hit.iItem >= 0 && hit.iSubItem == 2) {
            CRect icon;
            GetSubItemRect(hit.iItem, 2, LVIR_ICON, icon);
            lit = icon.PtInRect(p);
        }
        HoverRecord& last = Hover();
        // Going straight from the lit icon of row 3 to that of row 4 is settled here: row 4 gets
        // image 6, row 3 returns to 5, and the lit test below sees no change.
        if (hit.iItem != last.row || hit.iSubItem != last.column) {
            if (lit) {
                SetCellImage(hit.iItem, 2, 6);
                ClearTrackedSelection();
            }
            if (last.lit)
                SetCellImage(last.row, 2, 5);
        }
        // Needed for entering or leaving the icon inside one cell, where row and column stay the
        // same and the block above is skipped.
        if (lit != last.lit) {
            if (last.lit) {
                SetCellImage(last.row, 2, 5);
            } else {
                SetCellImage(hit.iItem, 2, 6);
                ClearTrackedSelection();
            }
        }
        // Stored last, because both blocks above need the previous cell to put its icon out.
        last.point = p;
        last.flags = hit.flags;
        last.row = hit.iItem;
        last.column = hit.iSubItem;
        last.lit = lit;
    }
    CListCtrlEx::OnMouseMove(flags, p);
}

// ---- check-box tree ----

BEGIN_MESSAGE_MAP(CNotifyTreeCtrl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(TVN_KEYDOWN, OnTreeKeyDown)
END_MESSAGE_MAP()

void CNotifyTreeCtrl::SetLiveViewPage(HWND page) {
    g_liveViewPage = page;
}

BOOL CNotifyTreeCtrl::SetNotifyFlag(BOOL notify) {
    m_bNotify = notify;
    return TRUE;
}

// The fourth argument is ignored: only this item changes. SetItemStateEx is the call that spreads
// a check.
BOOL CNotifyTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask, BOOL) {
    return CTreeCtrl::SetItemState(item, state, mask);
}

void CNotifyTreeCtrl::SetCheckValue(HTREEITEM item, int value) {
    CTreeCtrl::SetItemState(item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(value)), TVIS_STATEIMAGEMASK);
}

BOOL CNotifyTreeCtrl::SetItemStateEx(HTREEITEM item, UINT state, UINT mask, BOOL children) {
    const BOOL result = CTreeCtrl::SetItemState(item, state, mask);
    // The state image index lies in bits 12 to 15, so only a value above 0xFFF carries a check:
    // 0x2000 >> 12 is 2. Parents are refreshed even when the children are left alone.
    if (state > 0xFFF) {
        const int value = static_cast<int>((state >> 12) & 0xF);
        if (children)
            PushDown(item, value);
        FixParents(item, value);
    }
    return result;
}

void CNotifyTreeCtrl::PushDown(HTREEITEM item, int value) {
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        // An item without a box stays without one, but its children are still visited.
        if (GetCheckValue(child) != TREE_NO_BOX)
            SetCheckValue(child, value);
        PushDown(child, value);
    }
}

void CNotifyTreeCtrl::FixParents(HTREEITEM item, int value) {
    const HTREEITEM parent = GetParentItem(item);
    if (!parent)
        return;
    // Siblings without a box have no say in the parent's state.
    auto disagrees = [&](HTREEITEM sibling) {
        const int v = GetCheckValue(sibling);
        return v != TREE_NO_BOX && v != value;
    };
    bool mixed = false;
    for (HTREEITEM s = GetNextSiblingItem(item); s && !mixed; s = GetNextSiblingItem(s))
        mixed = disagrees(s);
    for (HTREEITEM s = GetPrevSiblingItem(item); s && !mixed; s = GetPrevSiblingItem(s))
        mixed = disagrees(s);
    // One differing sibling makes the parent partly checked, and so every boxed ancestor too;
    // their siblings need no look.
    if (mixed) {
        for (HTREEITEM a = parent; a; a = GetParentItem(a))
            if (GetCheckValue(a) != TREE_NO_BOX)
                SetCheckValue(a, TREE_PARTLY);
        return;
    }
    // All boxed siblings agree, so the parent takes their value and the test repeats one level up.
    // Checking the last unchecked child of three thus checks the parent.
    if (GetCheckValue(parent) != TREE_NO_BOX)
        SetCheckValue(parent, value);
    FixParents(parent, value);
}

int CNotifyTreeCtrl::Toggle(HTREEITEM item) {
    // A partly checked item becomes checked; only a checked one is cleared.
    const int value = GetCheckValue(item) == TREE_CHECKED ? TREE_UNCHECKED : TREE_CHECKED;
    SetItemStateEx(item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(value)), TVIS_STATEIMAGEMASK, TRUE);
    return value;
}

void CNotifyTreeCtrl::OnLButtonDown(UINT flags, CPoint p) {
    UINT hitFlags = 0;
    const HTREEITEM item = HitTest(p, &hitFlags);
    // Must be stored before the base handler runs, because OnClick reads it when the control
    // reports the click.
    m_uHitFlags = hitFlags;
    if (item && (hitFlags & TVHT_ONITEMSTATEICON)) {
        Select(item, TVGN_CARET);
        const int value = Toggle(item);
        // Posted rather than sent, so the tree does not wait for the page, which gets the item's
        // data and the new value.
        if (m_bNotify && g_liveViewPage)
            ::PostMessage(g_liveViewPage, WM_TREE_CHECK_TOGGLED, static_cast<WPARAM>(GetItemData(item)),
                          static_cast<LPARAM>(value));
    }
    CTreeCtrl::OnLButtonDown(flags, p);
}

// A nonzero result stops the control's own handling of a click on the box, which OnLButtonDown has
// already toggled.
void CNotifyTreeCtrl::OnClick(NMHDR*, LRESULT* result) {
    *result = (m_uHitFlags & TVHT_ONITEMSTATEICON) ? TRUE : FALSE;
}

// Zero lets a typed character take part in the tree's incremental search.
void CNotifyTreeCtrl::OnTreeKeyDown(NMHDR*, LRESULT* result) {
    *result = 0;
}

void CNotifyTreeCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    if (ch != VK_SPACE) {
        CTreeCtrl::OnKeyDown(ch, repeat, flags);
        return;
    }
    // Space never reaches the base class, so on an item without a box it does nothing.
    const HTREEITEM item = GetSelectedItem();
    if (item && GetCheckValue(item) != TREE_NO_BOX)
        Toggle(item);
}

// ---- sortable object list ----

void CSortObList::Sort(int (*compare)(CObject* a, CObject* b)) {
    // Insertion sort: the elements before pos are already in order. The nodes stay and the
    // pointers move between them, so a POSITION kept by a caller may refer to another element
    // afterwards.
    POSITION pos = GetHeadPosition();
    while (pos) {
        POSITION node = pos;
        GetNext(pos);
        CObject* element = GetAt(node);
        POSITION previous = node;
        GetPrev(previous);
        // Strictly greater, so equal elements keep their order. From 3, 1, 2 the first insertion
        // gives 1, 3, 2; then 3 moves right and 2 takes its place.
        while (previous && compare(GetAt(previous), element) > 0) {
            SetAt(node, GetAt(previous));
            node = previous;
            GetPrev(previous);
        }
        SetAt(node, element);
    }
}
