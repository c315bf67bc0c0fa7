// A one-column list whose rows carry a tick box (the pictures of bitmap 1143) before their name: the choice
// lists of the record and alarm dialogs (cameras to add, targets of a copy, cameras recorded, outputs
// switched).
#pragma once

#include "platform/mfc/mfc.h"

#include <vector>

namespace farconf {

class CTickList : public CListCtrl {
public:
    // The list's one column and its tick pictures (after the control is attached).
    void Setup(int width);
    void Clear();
    int AddItem(const CString& name, DWORD_PTR data, bool ticked);
    void SetTicked(int row, bool ticked);
    bool Ticked(int row) const;
    // Flips the first selected row; its index, -1 when none is selected.
    int ToggleSelected();
    void TickAll(bool ticked);
    bool AnyTicked() const;

private:
    CImageList m_images;
    std::vector<bool> m_ticks;
};

} // namespace farconf
