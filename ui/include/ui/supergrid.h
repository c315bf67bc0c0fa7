// The tree grid: a report list whose rows are the visible nodes of a tree, shown with indents,
// connecting lines and a plus/minus box in the first column and plain text columns beside it.
// Every node carries a row item (CItemInfo) with the texts, colour, image, check and data value.
#pragma once

#include "ui/iteminfo.h"
#include "ui/listctrlex.h"

// Child ids of the in-place editor over column 0 and over the other columns.
#define IDC_GRID_EDIT_LABEL 0x1233
#define IDC_GRID_EDIT_CELL 0x1234

class CTreeNode : public CObject {
public:
    CTreeNode() : m_listChild(10) {}
    // Deletes every child with its row item, recursively; the node's own row item is its owner's.
    ~CTreeNode() override;
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    CPtrList m_listChild; // CTreeNode*, in insertion order
    CTreeNode* m_pParent = nullptr;
    CItemInfo* m_lpNodeInfo = nullptr;
    int m_bHideChildren = 0; // non-zero: collapsed
    int m_nIndex = -1;       // list row as last stored by UpdateAllItems
    int m_nIndent = -1;      // 1 for the root, parent's + 1 below
};

// A text cut to fit width w with offset k: as it is when it fits (width + k < w), else the longest
// prefix (one character at least, whole double-byte characters) with "..." that fits. measure
// gives the width of a text.
template <class Measure> CString ShortenToWidth(const CString& text, int w, int k, Measure measure);
// The same measured with a device context's current font.
CString ShortenText(CDC* dc, const CString& text, int width, int offset);

class CSuperGridCtrl : public CListCtrl {
public:
    CSuperGridCtrl();
    ~CSuperGridCtrl() override;

    // Tree building and queries
    BOOL SetRootNode(CItemInfo* info);
    CTreeNode* InsertNode(CTreeNode* parent, CItemInfo* info, BOOL show = FALSE);
    BOOL DeleteNode(CTreeNode* node, BOOL deleteInfo = FALSE);
    CTreeNode* GetRootNode() const { return m_pRoot; }
    int NodeToIndex(CTreeNode* node) const;
    void UpdateAllItems();
    POSITION GetChildHeadPos(CTreeNode* node) const { return node->m_listChild.GetHeadPosition(); }
    POSITION GetChildTailPos(CTreeNode* node) const { return node->m_listChild.GetTailPosition(); }
    CTreeNode* GetNextChildNode(CTreeNode* node, POSITION& pos) const {
        return static_cast<CTreeNode*>(node->m_listChild.GetNext(pos));
    }
    CTreeNode* GetPrevChildNode(CTreeNode* node, POSITION& pos) const {
        return static_cast<CTreeNode*>(node->m_listChild.GetPrev(pos));
    }
    CTreeNode* GetFirstChild(CTreeNode* node) const {
        return static_cast<CTreeNode*>(node->m_listChild.GetHead());
    }
    int GetChildCount(CTreeNode* node) const { return static_cast<int>(node->m_listChild.GetCount()); }
    BOOL NodeHasChildren(CTreeNode* node) const { return !node->m_listChild.IsEmpty(); }
    void AddChildNode(CTreeNode* node, CTreeNode* child) { node->m_listChild.AddTail(child); }
    BOOL IsCollapsed(CTreeNode* node) const { return node->m_bHideChildren; }
    int GetNodeRow(CTreeNode* node) const { return node->m_nIndex; }
    CItemInfo* GetNodeInfo(CTreeNode* node) const { return node->m_lpNodeInfo; }
    int GetSelectedRow() const { return GetNextItem(-1, LVNI_SELECTED); }
    CTreeNode* GetNodeAt(int row) const;
    void SubclassHeader();
    void SetItemBkColor(COLORREF colour) { m_crItemBk = colour; }
    void SetBkColors(COLORREF first, COLORREF background) {
        m_crFirstBk = first;
        m_crCtrlBk = background;
    }
    COLORREF GetItemBkColor() const { return m_crItemBk; }

    // Expands a collapsed node with children at its row: inserts its children (not grandchildren)
    // below it. The last inserted row, or the node's row when nothing was inserted.
    int Expand(CTreeNode* node, int row);
    // Collapses an expanded node: removes the rows of all its descendants and marks every one of
    // them that has children collapsed.
    void Collapse(CTreeNode* node);
    void ExpandAll(CTreeNode* node, int& lastRow);
    int SelectNode(CTreeNode* node);
    void DeleteItemEx(CTreeNode* node, int row);
    CTreeNode* GetNextNode(CTreeNode* node, BOOL restart = TRUE, BOOL skipCollapsed = FALSE) const;
    CTreeNode* GetPrevNode(CTreeNode* node, BOOL restart = TRUE, BOOL skipCollapsed = FALSE) const;
    void SortChildren(CTreeNode* node, BOOL recursive);
    int GetNumCol();
    // The plus/minus box of a row at depth indent whose bounds start at rowLeft.
    CRect BoxRect(int indent, const CRect& row, int rowLeft) const;

    // Overridables
    virtual CItemInfo* CopyData(CItemInfo* info) { return nullptr; }
    virtual int OnItemHook(int value) { return 0; }
    virtual COLORREF GetCellRGB() { return RGB(192, 0, 0); }
    virtual void OnUpdateListViewItem(CTreeNode* node, LVITEM* item);
    virtual CEdit* EditLabelEx(NMLISTVIEW* nm);
    virtual CImageList* CreateDragImageEx(int row);
    virtual void DrawItem(LPDRAWITEMSTRUCT draw);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnBeginDrag(NMHDR* nm, LRESULT* result);
    afx_msg void OnKeyDownNotify(NMHDR* nm, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* nm, LRESULT* result);
    afx_msg void MeasureItem(LPMEASUREITEMSTRUCT) {}
    DECLARE_MESSAGE_MAP()

    void Click(CPoint p);
    void InsertRow(CTreeNode* node, int row);
    void CollapseFrom(CTreeNode* node, int firstRow);
    void DrawTreeLines(CDC* dc, CTreeNode* node, int row, const CRect& r, const CRect& bounds);
    BOOL ContainsNode(CTreeNode* top, CTreeNode* node) const;
    void ScrollColumnIntoView(int column);
    void DrawLine(CDC* dc, int x0, int y0, int x1, int y1);

    int m_cxImage = 16;
    int m_cyImage = 16;
    CTreeNode* m_pRoot = nullptr;
    CListHeaderCtrl m_header;
    COLORREF m_crItemBk = 0xBAB9B9;
    COLORREF m_crFirstBk = 0xCFCDCD;
    COLORREF m_crCtrlBk = 0xBAB9B9;
};

template <class Measure> CString ShortenToWidth(const CString& text, int w, int k, Measure measure) {
    if (text.IsEmpty() || measure(text) + k < w)
        return text;
    // Character starts, so that a double-byte character is never split.
    CArray<int, int> starts;
    for (int i = 0; i < text.GetLength();) {
        starts.Add(i);
        const BYTE b = static_cast<BYTE>(text[i]);
        i += (b >= 0x81 && b <= 0xFE && i + 1 < text.GetLength()) ? 2 : 1;
    }
    const int dots = measure(CString("..."));
    INT_PTR keep = starts.GetSize() - 1;
    while (keep > 1 && measure(text.Left(starts[keep])) + dots + k >= w)
        --keep;
    return text.Left(keep > 0 ? starts[keep] : text.GetLength()) + "...";
}
