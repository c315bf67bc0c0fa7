// The data of one row of the tree grid: the first column's text, the further columns' texts, the
// row's image and check state, the owner's identifier and values kept with the row.
#pragma once

#include "platform/mfc/mfc.h"

class CSubItem {
public:
    CString m_text;
    int m_value = -1;
};

class CItemInfo {
public:
    CItemInfo();

    void SetItemText(const CString& text, int image);
    const CString& GetItemText() const { return m_text; }
    void AddSubItemText(const CString& text, int value);
    // Stores a copy at index, growing the array with empty sub-items; std::invalid_argument for a
    // negative index.
    void SetSubItem(int index, const CSubItem& item);
    // Replaces text and value of an existing sub-item; std::invalid_argument when there is none.
    void SetSubItemText(int index, const CString& text, int value);
    // The sub-item's text and value; an index outside the array gives "" and leaves value alone.
    CString GetSubItem(int index, int& value) const;
    int GetSubItemCount() const { return static_cast<int>(m_subItems.GetSize()); }
    BOOL GetColumnValue(int column, int& value) const;
    int GetCheck() const { return m_nCheck; }
    void SetCheck(int check) { m_nCheck = check; }
    int GetNodeId() const { return m_nNodeId; }
    void SetNodeId(int id) { m_nNodeId = id; }
    void SetFlag(int flag) { m_nFlag = flag; }
    int GetFlag() const { return m_nFlag; }
    int GetImage() const { return m_nImage; }
    COLORREF GetTextColor() const { return m_textColor; }
    void SetTextColor(COLORREF colour) { m_textColor = colour; }
    CStringList& GetStringList() { return m_strings; }

private:
    COLORREF m_textColor;
    int m_nFlag = 0;
    CMap<int, int, int, int> m_columnValues;
    CString m_text;
    CArray<CSubItem, const CSubItem&> m_subItems;
    CStringList m_strings{10};
    int m_nCheck = 0;
    int m_nNodeId = -1;
    int m_nImage = -1;
};
