/*
 * Shows a tree in the first column of an owner-drawn report list. The CTreeNode tree is the full
 * data, while the list holds rows just for nodes on display, with the node pointer as item data.
 * InsertNode, Expand and Collapse keep the rows in the pre-order that NodeToIndex computes, with
 * m_bHideChildren saying whether a node's children are shown. After rows change, UpdateAllItems
 * must renumber m_nIndex, which DrawTreeLines reads. SetRootNode comes first, since the other
 * nodes hang below the root.
 */
#include "ui/supergrid.h"

#include "ui/gridlabeledit.h"

#include <algorithm>
#include <vector>

// ---- nodes ----

CTreeNode::~CTreeNode() {
    POSITION pos = m_listChild.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CTreeNode*>(m_listChild.GetNext(pos));
        delete child->m_lpNodeInfo;
        delete child;
    }
    m_listChild.RemoveAll();
}

// Measures with the font currently selected in dc, so the list's font has to be selected before
// the call.
CString ShortenText(CDC* dc, const CString& text, int width, int offset) {
    return ShortenToWidth(text, width, offset, [dc](const CString& t) { return dc->GetTextExtent(t).cx; });
}

// ---- the grid ----

namespace {
constexpr COLORREF kLineColour = RGB(172, 168, 153);
constexpr COLORREF kOpenLineColour = RGB(192, 192, 192);
// Longer texts are cut to this many characters before they are measured and drawn.
constexpr int kMaxDrawnText = 259;
constexpr UINT kLabelFormat = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER; // 0x0A24

// WM_GETFONT answers null when the control uses the system font, hence the stock font as a
// fallback.
HGDIOBJ ListFont(CWnd* wnd) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(wnd->SendMessage(WM_GETFONT));
    return font ? font : ::GetStockObject(DEFAULT_GUI_FONT);
}
} // namespace

BEGIN_MESSAGE_MAP(CSuperGridCtrl, CListCtrl)
ON_WM_CREATE()
ON_WM_DRAWITEM_REFLECT()
ON_WM_MEASUREITEM_REFLECT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
ON_NOTIFY_REFLECT(LVN_KEYDOWN, OnKeyDownNotify)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDIT, OnEndLabelEdit)
END_MESSAGE_MAP()

CSuperGridCtrl::CSuperGridCtrl() = default;

CSuperGridCtrl::~CSuperGridCtrl() {
    if (m_pRoot) {
        delete m_pRoot->m_lpNodeInfo;
        delete m_pRoot;
    }
}

BOOL CSuperGridCtrl::PreCreateWindow(CREATESTRUCT& cs) {
    // LVS_OWNERDRAWFIXED brings the rows to DrawItem, and LVS_SHAREIMAGELISTS keeps the control
    // from destroying image lists it was given. A control made from a dialog template does not
    // pass through here and needs these styles in the template.
    cs.style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_OWNERDRAWFIXED;
    return CListCtrl::PreCreateWindow(cs);
}

int CSuperGridCtrl::OnCreate(LPCREATESTRUCT cs) {
    return CListCtrl::OnCreate(cs) == -1 ? -1 : 0;
}

void CSuperGridCtrl::SubclassHeader() {
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    // The test of m_header.m_hWnd makes a repeated call harmless.
    if (header && !m_header.m_hWnd)
        m_header.SubclassWindow(header);
}

int CSuperGridCtrl::GetNumCol() {
    CHeaderCtrl* header = GetHeaderCtrl();
    return header ? header->GetItemCount() : 0;
}

CTreeNode* CSuperGridCtrl::GetNodeAt(int row) const {
    return reinterpret_cast<CTreeNode*>(GetItemData(row));
}

// A list row for the node: text, the node as item data, indent, check and the sub-item cells.
void CSuperGridCtrl::InsertRow(CTreeNode* node, int row) {
    CItemInfo* info = node->m_lpNodeInfo;
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_INDENT;
    item.iItem = row;
    item.pszText = const_cast<LPSTR>(info->GetItemText().GetString());
    item.lParam = reinterpret_cast<LPARAM>(node);
    item.iIndent = node->m_nIndent;
    // The list reports where the row really went, so the check and the cells use that index and
    // not the requested one.
    const int at = InsertItem(&item);
    if (info->GetCheck())
        SetCheck(at, TRUE);
    for (int i = 0; i < info->GetSubItemCount(); ++i) {
        // GetSubItem also hands back the cell's image index through value. The row needs just the
        // text; DrawItem asks for the image again when it paints.
        int value = -1;
        SetItemText(at, i + 1, info->GetSubItem(i, value));
    }
}

BOOL CSuperGridCtrl::SetRootNode(CItemInfo* info) {
    if (m_pRoot) {
        delete m_pRoot->m_lpNodeInfo;
        delete m_pRoot;
        m_pRoot = nullptr;
    }
    auto* root = new CTreeNode;
    // The grid takes ownership of info. A null info is replaced by an empty one, so code that
    // reads m_lpNodeInfo needs no test.
    root->m_lpNodeInfo = info ? info : new CItemInfo;
    root->m_nIndent = 1;
    root->m_nIndex = 0;
    m_pRoot = root;
    InsertRow(root, 0);
    return TRUE;
}

// Appends the node as the parent's last child and takes ownership of info; parent must not be
// null. With show FALSE the parent is marked collapsed and the node waits for Expand to give it a
// row.
CTreeNode* CSuperGridCtrl::InsertNode(CTreeNode* parent, CItemInfo* info, BOOL show) {
    auto* node = new CTreeNode;
    node->m_lpNodeInfo = info ? info : new CItemInfo;
    node->m_nIndent = parent->m_nIndent + 1;
    node->m_pParent = parent;
    parent->m_listChild.AddTail(node);
    if (!show) {
        parent->m_bHideChildren = 1;
        return node;
    }
    // A node under a collapsed ancestor has no place in the list: its row comes with the expansion.
    for (CTreeNode* a = parent; a; a = a->m_pParent)
        if (a->m_bHideChildren)
            return node;
    // The node is already linked, so the walk finds its proper place after the rows of its earlier
    // siblings. With root at row 0, A at 1 and A's open child at 2, a new sibling of A goes to row
    // 3.
    InsertRow(node, NodeToIndex(node));
    // The rows below the new one have moved down by one, so their m_nIndex values must be
    // rewritten.
    UpdateAllItems();
    return node;
}

// Searches below top, so top itself does not count. node is compared by address and not
// dereferenced, which lets DeleteNode test a pointer before using it.
BOOL CSuperGridCtrl::ContainsNode(CTreeNode* top, CTreeNode* node) const {
    POSITION pos = top->m_listChild.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CTreeNode*>(top->m_listChild.GetNext(pos));
        if (child == node || ContainsNode(child, node))
            return TRUE;
    }
    return FALSE;
}

// Changes the tree but not the list; DeleteItemEx removes the rows as well. The root is refused
// because ContainsNode does not count it. With deleteInfo FALSE the node is merely unlinked, and
// it and its subtree remain with the caller.
BOOL CSuperGridCtrl::DeleteNode(CTreeNode* node, BOOL deleteInfo) {
    if (!m_pRoot || !node || !ContainsNode(m_pRoot, node))
        return FALSE;
    CPtrList& siblings = node->m_pParent->m_listChild;
    siblings.RemoveAt(siblings.Find(node));
    if (deleteInfo) {
        // The info goes first, because the node's destructor frees the infos of its children but
        // not its own.
        delete node->m_lpNodeInfo;
        delete node;
    }
    return TRUE;
}

int CSuperGridCtrl::NodeToIndex(CTreeNode* node) const {
    if (!m_pRoot)
        return -1;
    // Pre-order walk of the visible nodes; a node it does not reach gets the last visible row.
    int row = 0;
    std::vector<CTreeNode*> stack{m_pRoot};
    while (!stack.empty()) {
        CTreeNode* n = stack.back();
        stack.pop_back();
        if (n == node)
            return row;
        ++row;
        if (n->m_bHideChildren)
            continue;
        // Children are pushed from last to first, so the first child is popped next. For a root
        // with children A and B the stack gets B, then A, and A is counted as row 1.
        POSITION pos = n->m_listChild.GetTailPosition();
        while (pos)
            stack.push_back(static_cast<CTreeNode*>(n->m_listChild.GetPrev(pos)));
    }
    return row - 1;
}

// Nodes without a row keep their old m_nIndex until they are shown again.
void CSuperGridCtrl::UpdateAllItems() {
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (CTreeNode* node = GetNodeAt(row))
            node->m_nIndex = row;
}

// Gives rows to the direct children and returns the last new row: a node at row 3 with four
// children fills rows 4 to 7 and returns 7. If there is nothing to open, it returns row unchanged.
int CSuperGridCtrl::Expand(CTreeNode* node, int row) {
    if (!NodeHasChildren(node) || !node->m_bHideChildren)
        return row;
    LVITEM item{};
    item.mask = LVIF_INDENT;
    item.iItem = row;
    item.iIndent = node->m_nIndent;
    SetItem(&item);
    node->m_bHideChildren = 0;
    int last = row;
    POSITION pos = node->m_listChild.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CTreeNode*>(node->m_listChild.GetNext(pos));
        // Each child's indent is set again from its parent before its row is made, because
        // InsertRow copies it into the list item.
        child->m_nIndent = node->m_nIndent + 1;
        InsertRow(child, ++last);
    }
    UpdateAllItems();
    return last;
}

// Does not renumber m_nIndex; the caller has to run UpdateAllItems afterwards, as Click does.
void CSuperGridCtrl::Collapse(CTreeNode* node) {
    CollapseFrom(node, NodeToIndex(node) + 1);
}

// The node's descendants' rows start at firstRow: each child's own descendants follow it and go
// first, then the child's row.
void CSuperGridCtrl::CollapseFrom(CTreeNode* node, int firstRow) {
    if (node->m_bHideChildren || !NodeHasChildren(node))
        return;
    // Open descendants are marked collapsed too, so a later Expand brings back one level and not
    // the former depth.
    node->m_bHideChildren = 1;
    POSITION pos = node->m_listChild.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CTreeNode*>(node->m_listChild.GetNext(pos));
        CollapseFrom(child, firstRow + 1);
        // firstRow stays the same because deletions pull later rows up. With child A at row 3, its
        // open child at 4 and B at 5: row 4 goes first, then A at 3, then B, which has moved to 3.
        DeleteItem(firstRow);
    }
}

// Opens parents before their children, so a child has its row when its turn comes. lastRow ends as
// the result of the latest Expand call, which for a node already open is that node's own row.
void CSuperGridCtrl::ExpandAll(CTreeNode* node, int& lastRow) {
    if (!NodeHasChildren(node))
        return;
    // The row is looked up afresh each time, since earlier expansions may have pushed this node
    // down.
    lastRow = Expand(node, NodeToIndex(node));
    POSITION pos = node->m_listChild.GetHeadPosition();
    while (pos)
        ExpandAll(static_cast<CTreeNode*>(node->m_listChild.GetNext(pos)), lastRow);
}

// Opens whatever hides the node, selects its row and returns it. The root is at row 0 and needs no
// expansion.
int CSuperGridCtrl::SelectNode(CTreeNode* node) {
    if (node == m_pRoot) {
        SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return 0;
    }
    SetRedraw(FALSE);
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (m_pRoot->m_bHideChildren)
        Expand(m_pRoot, 0);
    std::vector<CTreeNode*> ancestors;
    for (CTreeNode* a = node->m_pParent; a && a != m_pRoot; a = a->m_pParent)
        ancestors.push_back(a);
    // Ancestors were gathered from the inside out and are opened from the outside in, because
    // NodeToIndex reaches a node only when the nodes above it are open.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        Expand(*it, NodeToIndex(*it));
    const int row = NodeToIndex(node);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SetCursor(old);
    SetRedraw(TRUE);
    // Scrolling waits until redrawing is on again and the new rows are in place.
    EnsureVisible(row, TRUE);
    return row;
}

// Removes rows before nodes, because the rows hold pointers to the nodes that DeleteNode frees.
void CSuperGridCtrl::DeleteItemEx(CTreeNode* node, int row) {
    SetRedraw(FALSE);
    DeleteItem(row);
    if (!node->m_bHideChildren) {
        // The descendants' rows follow the deleted row.
        POSITION pos = node->m_listChild.GetHeadPosition();
        while (pos) {
            auto* child = static_cast<CTreeNode*>(node->m_listChild.GetNext(pos));
            // With the parent's row gone, the first child stands at row and its descendants start
            // at row + 1. Once they are removed, the child's own row goes and the next child moves
            // up to row.
            CollapseFrom(child, row + 1);
            DeleteItem(row);
        }
    }
    DeleteNode(node, TRUE);
    UpdateAllItems();
    if (row > 0) {
        // Selects the row that moved up into the gap, or the one above if the last row was
        // deleted. Deleting row 0 selects nothing.
        const int select = row < GetItemCount() ? row : row - 1;
        SetItemState(select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    SetRedraw(TRUE);
    Invalidate();
    UpdateWindow();
}

// Steps forward in pre-order: first child, else the next sibling of the node or of its nearest
// ancestor that has one. At the end of the tree it returns node itself, so a loop must stop when
// the result equals its argument.
CTreeNode* CSuperGridCtrl::GetNextNode(CTreeNode* node, BOOL, BOOL skipCollapsed) const {
    if (NodeHasChildren(node) && !(skipCollapsed && node->m_bHideChildren))
        return GetFirstChild(node);
    for (CTreeNode* n = node; n->m_pParent; n = n->m_pParent) {
        CPtrList& siblings = n->m_pParent->m_listChild;
        POSITION pos = siblings.Find(n);
        // GetNext returns the current element and moves pos on; a null pos means that n was the
        // last sibling.
        siblings.GetNext(pos);
        if (pos)
            return static_cast<CTreeNode*>(siblings.GetAt(pos));
    }
    return node;
}

// Steps back in pre-order and mirrors GetNextNode; the root has no predecessor and returns itself.
// With skipCollapsed a collapsed node is not entered.
CTreeNode* CSuperGridCtrl::GetPrevNode(CTreeNode* node, BOOL, BOOL skipCollapsed) const {
    if (!node->m_pParent)
        return node;
    CPtrList& siblings = node->m_pParent->m_listChild;
    POSITION pos = siblings.Find(node);
    siblings.GetPrev(pos);
    if (!pos)
        return node->m_pParent;
    // The last node of the previous sibling's subtree.
    auto* n = static_cast<CTreeNode*>(siblings.GetAt(pos));
    while (NodeHasChildren(n) && !(skipCollapsed && n->m_bHideChildren))
        n = static_cast<CTreeNode*>(n->m_listChild.GetTail());
    return n;
}

// Reorders the child lists but not the list's rows; children already shown need to be collapsed
// and expanded again to appear in the new order.
void CSuperGridCtrl::SortChildren(CTreeNode* node, BOOL recursive) {
    std::vector<CTreeNode*> children;
    POSITION pos = node->m_listChild.GetHeadPosition();
    while (pos)
        children.push_back(static_cast<CTreeNode*>(node->m_listChild.GetNext(pos)));
    std::sort(children.begin(), children.end(), [](CTreeNode* a, CTreeNode* b) {
        // strcmp compares bytes, so capitals come before small letters: "Z" sorts ahead of "a".
        // std::sort does not promise to keep equal texts in their former order.
        return std::strcmp(a->m_lpNodeInfo->GetItemText(), b->m_lpNodeInfo->GetItemText()) < 0;
    });
    node->m_listChild.RemoveAll();
    for (CTreeNode* child : children) {
        node->m_listChild.AddTail(child);
        if (recursive)
            SortChildren(child, TRUE);
    }
}

// ---- editing ----

void CSuperGridCtrl::OnUpdateListViewItem(CTreeNode* node, LVITEM* item) {
    CItemInfo* info = node->m_lpNodeInfo;
    if (item->iSubItem == 0) {
        info->SetItemText(item->pszText, -1);
    } else {
        CSubItem sub;
        sub.m_text = item->pszText;
        info->SetSubItem(item->iSubItem - 1, sub);
    }
    SetItemText(item->iItem, item->iSubItem, item->pszText);
}

CEdit* CSuperGridCtrl::EditLabelEx(NMLISTVIEW* nm) {
    const int row = nm->iItem, column = nm->iSubItem;
    CRect r;
    UINT id = IDC_GRID_EDIT_LABEL;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    if (column == 0) {
        GetItemRect(row, &r, LVIR_LABEL);
    } else {
        // Scrolling must come before the cell's rectangle is read, or the edit field would open at
        // the old place.
        ScrollColumnIntoView(column);
        GetSubItemRect(row, column, LVIR_LABEL, r);
        CRect client;
        GetClientRect(&client);
        // Keeps the edit field inside the client area when the column is wider than what is
        // visible.
        r.right = std::min(r.right, client.right);
        id = IDC_GRID_EDIT_CELL;
        LVCOLUMN col{};
        col.mask = LVCF_FMT;
        GetColumn(column, &col);
        if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
            style |= ES_RIGHT;
        else if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
            style |= ES_CENTER;
    }
    auto* edit = new CGridLabelEdit(row, column, GetItemText(row, column));
    if (!edit->Create(style, r, this, id)) {
        // On failure the object is freed here and the caller gets null.
        delete edit;
        return nullptr;
    }
    return edit;
}

void CSuperGridCtrl::OnEndLabelEdit(NMHDR* nm, LRESULT* result) {
    *result = 0;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(nm);
    // A null text means that the edit was cancelled. The row is checked as well, because the list
    // may have become shorter during the edit.
    if (info->item.pszText == nullptr || info->item.iItem < 0 || info->item.iItem >= GetItemCount())
        return;
    if (CTreeNode* node = GetNodeAt(info->item.iItem))
        OnUpdateListViewItem(node, &info->item);
}

// ---- mouse ----

CRect CSuperGridCtrl::BoxRect(int indent, const CRect& row, int rowLeft) const {
    const int w = m_cxImage / 2 + 3, h = m_cyImage / 2 + 3;
    const CPoint centre(indent * m_cxImage + rowLeft - m_cxImage / 2,
                        row.top + m_cxImage / 2 + (row.Height() - m_cyImage) / 2);
    return CRect(centre.x - w / 2, centre.y - h / 2, centre.x - w / 2 + w, centre.y - h / 2 + h);
}

void CSuperGridCtrl::OnLButtonDown(UINT, CPoint p) {
    if (::GetFocus() != m_hWnd)
        SetFocus();
    Click(p);
}

void CSuperGridCtrl::OnRButtonDown(UINT, CPoint p) {
    Click(p);
}

// Shared by both mouse buttons. It first toggles a check, then opens or closes a node if the box
// was hit, and otherwise passes the message on to the list. Default() forwards the message being
// handled, left or right button alike.
void CSuperGridCtrl::Click(CPoint p) {
    LVHITTESTINFO hit{};
    hit.pt = p;
    SubItemHitTest(&hit);
    const int row = hit.iItem;
    // A click outside the rows ends here without the default handling, so the selection stays as
    // it is.
    if (row < 0)
        return;
    CTreeNode* node = GetNodeAt(row);
    CItemInfo* info = node ? node->m_lpNodeInfo : nullptr;
    if (GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        CRect icon, label;
        GetItemRect(row, &icon, LVIR_ICON);
        GetItemRect(row, &label, LVIR_LABEL);
        const bool betweenIconAndLabel = (hit.flags & LVHT_ONITEM) && (GetStyle() & LVS_OWNERDRAWFIXED) &&
                                         p.x > icon.left && p.x < label.left;
        if (betweenIconAndLabel || (hit.flags & LVHT_ONITEMSTATEICON)) {
            // The check is kept in the list's state image and in the info, so both are toggled.
            // InsertRow restores it from the info when the row is made again.
            SetCheck(row, !GetCheck(row));
            if (info)
                info->SetCheck(!info->GetCheck());
        }
    }
    if (node && NodeHasChildren(node)) {
        CRect bounds;
        GetItemRect(row, &bounds, LVIR_BOUNDS);
        if (BoxRect(node->m_nIndent, bounds, bounds.left).PtInRect(p)) {
            SetRedraw(FALSE);
            int visible = 0;
            if (node->m_bHideChildren) {
                // After an expansion this is the last new row, so the EnsureVisible below brings
                // the opened children into view.
                visible = Expand(node, row);
            } else {
                Collapse(node);
                UpdateAllItems();
            }
            SetRedraw(TRUE);
            Update(row);
            UpdateWindow();
            EnsureVisible(visible, TRUE);
            // Skipping Default() here keeps a click on the box from changing the selection.
            return;
        }
    }
    ScrollColumnIntoView(hit.iSubItem);
    // An info with GetFlag() set withholds the click from the list, so the default selection does
    // not happen.
    if (!(info && info->GetFlag()))
        Default();
    Update(row);
    UpdateWindow();
}

// Scrolls the column's left edge to the client's left edge if the column is not wholly visible.
// Widths 100, 80 and 120 in natural order, no scrolling yet and a client width of 250: column 2
// starts at 180 and ends at 300, so the list scrolls by 180.
void CSuperGridCtrl::ScrollColumnIntoView(int column) {
    CHeaderCtrl* header = GetHeaderCtrl();
    const int count = header ? header->GetItemCount() : 0;
    if (column < 0 || column >= count)
        return;
    std::vector<int> order(static_cast<size_t>(count));
    // The user may have dragged columns, so the offset adds up widths in display order and not by
    // column index.
    GetColumnOrderArray(order.data(), count);
    int offset = 0;
    for (int i = 0; i < count && order[static_cast<size_t>(i)] != column; ++i)
        offset += GetColumnWidth(order[static_cast<size_t>(i)]);
    POINT origin{};
    SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    CRect client;
    GetClientRect(&client);
    // The origin is how far the list is scrolled, which turns the offset into a client coordinate;
    // it is negative for a column cut off at the left.
    const int left = offset - origin.x;
    if (left < 0 || left + GetColumnWidth(column) > client.Width()) {
        Scroll(CSize(left, 0));
        Invalidate();
    }
}

void CSuperGridCtrl::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // Taking the focus also takes it away from an edit field that is open over a cell.
    if (::GetFocus() != m_hWnd)
        SetFocus();
    CListCtrl::OnHScroll(code, pos, bar);
}

void CSuperGridCtrl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (::GetFocus() != m_hWnd)
        SetFocus();
    CListCtrl::OnVScroll(code, pos, bar);
}

LRESULT CSuperGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Thumb drags are offered to ListThumbScroll first; if it handles them, the message does not
    // reach OnHScroll or OnVScroll. Other scroll codes take the normal route.
    if ((message == WM_VSCROLL || message == WM_HSCROLL) &&
        (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) &&
        ListThumbScroll(*this, m_header.m_hWnd ? &m_header : nullptr, message, wParam))
        return 0;
    return CListCtrl::WindowProc(message, wParam, lParam);
}

BOOL CSuperGridCtrl::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // Rows paint their own background later, so this colour shows below and beside them.
    dc->FillSolidRect(&client, m_crCtrlBk);
    return FALSE;
}

void CSuperGridCtrl::OnBeginDrag(NMHDR* nm, LRESULT* result) {
    *result = 0;
    CTreeNode* node = GetNodeAt(reinterpret_cast<NMLISTVIEW*>(nm)->iItem);
    if (node && node->m_lpNodeInfo)
        DragValueAsText(node->m_lpNodeInfo->GetNodeId());
}

void CSuperGridCtrl::OnKeyDownNotify(NMHDR*, LRESULT* result) {
    *result = 0;
}

// Draws the row's first column into a bitmap and returns it as a one-image list, or null if the
// row has no node. The caller owns the returned list.
CImageList* CSuperGridCtrl::CreateDragImageEx(int row) {
    CTreeNode* node = GetNodeAt(row);
    if (!node)
        return nullptr;
    CRect bounds;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    const int width = GetColumnWidth(0), height = bounds.Height();
    CClientDC client(this);
    CDC dc;
    dc.CreateCompatibleDC(&client);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&client, width, height);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, bitmap.m_hObject);
    HGDIOBJ oldFont = ::SelectObject(dc.m_hDC, ListFont(this));
    dc.FillSolidRect(0, 0, width, height, ::GetSysColor(COLOR_WINDOW));
    CImageList* images = GetImageList(LVSIL_SMALL);
    if (images && node->m_lpNodeInfo->GetImage() >= 0)
        images->Draw(&dc, node->m_lpNodeInfo->GetImage(), CPoint(0, (height - m_cyImage) / 2),
                     ILD_TRANSPARENT);
    dc.SetBkMode(TRANSPARENT);
    CRect text(m_cxImage + 4, 0, width, height);
    dc.DrawText(node->m_lpNodeInfo->GetItemText(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SelectObject(dc.m_hDC, oldFont);
    ::SelectObject(dc.m_hDC, old);
    auto* list = new CImageList;
    list->Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 1);
    // White becomes transparent, which hides the background as long as COLOR_WINDOW is white.
    list->Add(&bitmap, RGB(255, 255, 255));
    return list;
}

// ---- drawing ----

void CSuperGridCtrl::DrawLine(CDC* dc, int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

// Draws the connecting lines and the expand box of one row. It compares m_nIndex with row to tell
// which siblings lie below, so stale indexes would give wrong lines.
void CSuperGridCtrl::DrawTreeLines(CDC* dc, CTreeNode* node, int row, const CRect& r, const CRect& bounds) {
    const int cx = m_cxImage, cy = m_cyImage, half = cx / 2;
    const int mid = r.top + half + (r.Height() - cy) / 2;
    const int column0 = GetColumnWidth(0);
    // The line for an indent runs through the middle of the image column before it: with 16 pixel
    // images, indent 2 lies at 24 from the left of bounds.
    auto lineX = [&](int indent) { return indent * cx + bounds.left - half; };
    CPen pen(PS_SOLID, 1, kLineColour);
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, pen.m_hObject);
    // The first round looks at the node's own siblings and draws an elbow or a tee. Later rounds
    // look at the siblings of its ancestors and draw a vertical line where one of them is still to
    // come further down.
    for (CTreeNode* n = node; n && n->m_pParent; n = n->m_pParent) {
        CPtrList& siblings = n->m_pParent->m_listChild;
        POSITION pos = siblings.GetTailPosition();
        while (pos) {
            auto* s = static_cast<CTreeNode*>(siblings.GetPrev(pos));
            const int x = lineX(node->m_nIndent);
            if (s == node) { // the last child: an elbow
                DrawLine(dc, x, r.top, x, mid);
                DrawLine(dc, x, mid, std::min(x + half, column0), mid);
                break;
            }
            if (s->m_nIndex > row && s->m_nIndent == node->m_nIndent) { // more siblings below: a tee
                DrawLine(dc, x, mid, std::min(x + half, column0), mid);
                DrawLine(dc, x, r.top, x, r.bottom);
                break;
            }
            if (s->m_nIndex > row && s->m_nIndent < node->m_nIndent) { // an ancestor's line passes
                DrawLine(dc, lineX(s->m_nIndent), r.top, lineX(s->m_nIndent), r.bottom);
                break;
            }
        }
    }
    if (NodeHasChildren(node)) {
        const CRect box = BoxRect(node->m_nIndent, r, bounds.left);
        // The fill hides the tree lines that run behind the box.
        dc->FillSolidRect(&box, m_crItemBk);
        CBrush frame(kLineColour);
        dc->FrameRect(&box, &frame);
        const CPoint c = box.CenterPoint();
        CPen black(PS_SOLID, 1, RGB(0, 0, 0));
        ::SelectObject(dc->m_hDC, black.m_hObject);
        // LineTo leaves out its end point, so -2 to +3 draws five pixels around the centre. The
        // vertical stroke below turns the minus into a plus for a collapsed node.
        DrawLine(dc, c.x - 2, c.y, c.x + 3, c.y);
        if (node->m_bHideChildren) {
            DrawLine(dc, c.x, c.y - 2, c.x, c.y + 3);
        } else {
            CPen grey(PS_SOLID, 1, kOpenLineColour);
            ::SelectObject(dc->m_hDC, grey.m_hObject);
            // An open node starts the line of its children, one indent further right and below its
            // own image.
            const int x = lineX(node->m_nIndent + 1);
            DrawLine(dc, x, r.top + cy + ((r.Height() - cy) / 2) / 2, x, r.bottom);
        }
        ::SelectObject(dc->m_hDC, pen.m_hObject);
    }
    ::SelectObject(dc->m_hDC, oldPen);
}

// Paints one whole row in layers: background, image, tree lines, the rest of the background, state
// image, then the texts. Without a node, text and colour come from the list and the system
// colours.
void CSuperGridCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    if (draw->CtlType != ODT_LISTVIEW || !(draw->itemAction & ODA_DRAWENTIRE))
        return;
    CDC* dc = CDC::FromHandle(draw->hDC);
    const int row = static_cast<int>(draw->itemID);
    CTreeNode* node = GetNodeAt(row);
    CItemInfo* info = node ? node->m_lpNodeInfo : nullptr;
    const int cx = m_cxImage, cy = m_cyImage;
    const int indent = node ? node->m_nIndent : 1;
    CRect bounds;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    const CRect r = draw->rcItem;
    const int y = r.bottom - cy - (r.Height() - cy) / 2;
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_DROPHILITED | LVIS_STATEIMAGEMASK);
    const bool selected = (state & LVIS_SELECTED) != 0;
    const COLORREF back = selected ? ::GetSysColor(COLOR_HIGHLIGHT) : m_crItemBk;
    const COLORREF fore = selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                   : (info ? info->GetTextColor() : ::GetSysColor(COLOR_WINDOWTEXT));
    const CString text = (info ? info->GetItemText() : GetItemText(row, 0)).Left(kMaxDrawnText);
    const int column0 = GetColumnWidth(0);

    // Row background left of the image, so that the lines are drawn on the row's colour.
    dc->FillSolidRect(r.left, r.top, std::min(column0, r.Width()), r.Height(), back);
    CImageList* images = GetImageList(LVSIL_SMALL);
    const int imageX = indent * cx + bounds.left;
    if (images && info && info->GetImage() >= 0) {
        // over is how far the image reaches past the first column. With cx 16, imageX 32 and
        // column0 40 it is 8, and 8 pixels of the image are drawn. A column that ends before the
        // image gives a negative width and no image.
        const int over = imageX + cx - column0;
        int width = cx;
        if (imageX + cx > column0 - 2)
            width = cx - over == 0 ? cx : cx - over;
        if (width > 0)
            ImageList_DrawEx(images->m_hImageList, info->GetImage(), dc->m_hDC, imageX, y, width, cy,
                             CLR_NONE, CLR_NONE,
                             ILD_TRANSPARENT | ((state & LVIS_DROPHILITED) ? UINT(ILD_SELECTED) : 0u));
    }
    if (node)
        DrawTreeLines(dc, node, row, r, bounds);
    // Starts two pixels right of the image, or at the end of the first column if that is narrower,
    // and colours the row to its right edge, under the other columns too.
    const int fillLeft = std::min(r.left + indent * cx + cx + 2, column0);
    dc->FillSolidRect(fillLeft, r.top, r.right - fillLeft, r.Height(), back);
    CImageList* states = GetImageList(LVSIL_STATE);
    // The state image index sits in bits 12 to 15 and counts from 1, with 0 for none, hence the
    // minus one when drawing.
    const int stateImage = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
    if (states && stateImage > 0) {
        int stateWidth = 0, stateHeight = 0;
        ImageList_GetIconSize(states->m_hImageList, &stateWidth, &stateHeight);
        // The state image is left out when the first column is too narrow for it.
        if (imageX + cx + stateWidth < column0)
            states->Draw(dc, stateImage - 1, CPoint(imageX + stateWidth, y), ILD_TRANSPARENT);
    }

    // Must precede the ShortenText calls, which measure with the font selected in dc.
    HGDIOBJ oldFont = ::SelectObject(dc->m_hDC, ListFont(this));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(fore);
    CRect label;
    GetItemRect(row, &label, LVIR_LABEL);
    label.DeflateRect(2, 0);
    dc->DrawText(ShortenText(dc, text, label.Width(), 4), &label, kLabelFormat);

    CRect clip;
    dc->GetClipBox(&clip);
    const int columns = GetNumCol();
    for (int column = 1; column < columns; ++column) {
        CRect cell;
        GetSubItemRect(row, column, LVIR_LABEL, cell);
        CRect overlap;
        // Cells outside the area being repainted are skipped, which saves measuring their texts.
        if (!overlap.IntersectRect(&cell, &clip))
            continue;
        const CString cellText = GetItemText(row, column).Left(kMaxDrawnText);
        const CString shown = ShortenText(dc, cellText, cell.Width(), 12);
        UINT format = kLabelFormat;
        // Only a text that fits follows the column's alignment; a shortened one stays
        // left-aligned.
        if (shown == cellText) {
            LVCOLUMN col{};
            col.mask = LVCF_FMT;
            GetColumn(column, &col);
            if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
                format |= DT_RIGHT;
            else if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
                format |= DT_CENTER;
        }
        // Stays -1 without an info, and then no image is drawn.
        int subImage = -1;
        if (info)
            info->GetSubItem(column - 1, subImage);
        if (images && subImage != -1)
            images->Draw(dc, subImage, CPoint(cell.left, y), ILD_TRANSPARENT);
        CRect textRect = cell;
        textRect.DeflateRect(6, 0);
        dc->DrawText(shown, &textRect, format);
    }
    ::SelectObject(dc->m_hDC, oldFont);
}
