/*
 * Keeps a text, an image number, a text colour, an array of sub-items and a lookup of integers by
 * column; writers throw on a bad index, while readers answer it with an empty result.
 */
#include "ui/iteminfo.h"

#include <stdexcept>

CItemInfo::CItemInfo() : m_textColor(::GetSysColor(COLOR_WINDOWTEXT)), m_columnValues(10) {
    m_columnValues.InitHashTable(17);
}

void CItemInfo::SetItemText(const CString& text, int image) {
    m_text = text;
    m_nImage = image;
}

void CItemInfo::AddSubItemText(const CString& text, int value) {
    CSubItem item;
    item.m_text = text;
    item.m_value = value;
    m_subItems.Add(item);
}

void CItemInfo::SetSubItem(int index, const CSubItem& item) {
    if (index < 0)
        throw std::invalid_argument("CItemInfo::SetSubItem: negative index");
    // Writing past the end grows the array: with 2 entries, index 5 makes the size 6 and leaves
    // entries 2 to 4 present but not filled in.
    if (index >= m_subItems.GetSize())
        m_subItems.SetSize(index + 1);
    m_subItems[index] = item;
}

void CItemInfo::SetSubItemText(int index, const CString& text, int value) {
    if (index < 0 || index >= m_subItems.GetSize())
        throw std::invalid_argument("CItemInfo::SetSubItemText: no such sub-item");
    m_subItems[index].m_text = text;
    m_subItems[index].m_value = value;
}

CString CItemInfo::GetSubItem(int index, int& value) const {
    // A bad index leaves value untouched here, whereas GetColumnValue zeroes it on a miss.
    if (index < 0 || index >= m_subItems.GetSize())
        return CString();
    value = m_subItems[index].m_value;
    return m_subItems[index].m_text;
}

BOOL CItemInfo::GetColumnValue(int column, int& value) const {
    if (m_columnValues.Lookup(column, value))
        return TRUE;
    value = 0;
    return FALSE;
}
