/*
 * Keeps a tick state for each row in m_ticks beside the list control's own rows, and shows it
 * through the row's picture. AddItem, SetTicked and Clear change both sides together, while
 * queries read only m_ticks. Setup comes first, as rows need its column and pictures.
 */
#include "farconf/kit/ticklist.h"

namespace farconf {

namespace {
constexpr UINT kTickPictures = 1143; // 0 a ticked box, 1 an empty box; white is transparent
}

void CTickList::Setup(int width) {
    CBitmap ticks;
    // A second call keeps the image list already made, since Create must not run on a live one.
    if (!m_images.GetSafeHandle() && ticks.LoadBitmap(kTickPictures) &&
        m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0) &&
        m_images.Add(&ticks, RGB(255, 255, 255)) >= 0)
        SetImageList(&m_images, LVSIL_SMALL);
    InsertColumn(0, "", LVCFMT_LEFT, width);
}

void CTickList::Clear() {
    DeleteAllItems();
    m_ticks.clear();
}

int CTickList::AddItem(const CString& name, DWORD_PTR data, bool ticked) {
    const int row = InsertItem(GetItemCount(), name, ticked ? 0 : 1);
    if (row < 0)
        return row;
    SetItemData(row, data);
    // Inserted at the row the control returned, so later ticks shift along with their rows.
    m_ticks.insert(m_ticks.begin() + row, ticked);
    SetTicked(row, ticked);
    return row;
}

void CTickList::SetTicked(int row, bool ticked) {
    if (row < 0 || row >= static_cast<int>(m_ticks.size()))
        return;
    m_ticks[row] = ticked;
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = ticked ? 0 : 1;
    SetItem(&item);
}

bool CTickList::Ticked(int row) const {
    return row >= 0 && row < static_cast<int>(m_ticks.size()) && m_ticks[row];
}

int CTickList::ToggleSelected() {
    // Starting from -1 finds the first selected row; with none selected the result is -1 and
    // nothing changes.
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
