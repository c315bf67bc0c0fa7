#include "farconf/kit/ticklist.h"

namespace farconf {

void CTickList::Setup(int width) {
    InsertColumn(0, "", LVCFMT_LEFT, width);
}

void CTickList::Clear() {
    DeleteAllItems();
    m_names.clear();
    m_ticks.clear();
}

int CTickList::AddItem(const CString& name, DWORD_PTR data, bool ticked) {
    const int row = InsertItem(GetItemCount(), "");
    if (row < 0)
        return row;
    SetItemData(row, data);
    m_names.insert(m_names.begin() + row, name);
    m_ticks.insert(m_ticks.begin() + row, ticked);
    SetTicked(row, ticked);
    return row;
}

void CTickList::SetTicked(int row, bool ticked) {
    if (row < 0 || row >= static_cast<int>(m_ticks.size()))
        return;
    m_ticks[row] = ticked;
    // "[√] " or "[  ] " in the code page of the texts.
    SetItemText(row, 0, CString(ticked ? "[\xa1\xcc] " : "[  ] ") + m_names[row]);
}

bool CTickList::Ticked(int row) const {
    return row >= 0 && row < static_cast<int>(m_ticks.size()) && m_ticks[row];
}

int CTickList::ToggleSelected() {
    const int row = GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0)
        SetTicked(row, !Ticked(row));
    return row;
}

void CTickList::TickAll(bool ticked) {
    for (int row = 0; row < static_cast<int>(m_ticks.size()); ++row)
        SetTicked(row, ticked);
}

bool CTickList::AnyTicked() const {
    for (bool t : m_ticks)
        if (t)
            return true;
    return false;
}

} // namespace farconf
