// The striped report list of the controls' log and warning lists: odd rows on light grey, even rows
// on white, and rows that follow the scroll thumb while it is dragged.
#pragma once

#include "platform/mfc/mfc.h"

namespace ctl {

// The header of the controls' lists. It draws as the platform's header.
class CSkinHeaderCtrl : public CHeaderCtrl {};

class CStripeListCtrl : public CListCtrl {
public:
    static constexpr COLORREF kOddRow = 0xD2D2D2;
    static constexpr COLORREF kEvenRow = 0xFFFFFF;

    // The window that takes over the list's own header.
    CSkinHeaderCtrl m_header;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // Scrolls so that the rows follow a dragged thumb; false for every other scroll code.
    bool FollowThumb(int bar, UINT code);
};

} // namespace ctl
