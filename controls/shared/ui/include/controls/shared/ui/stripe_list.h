// The striped report list of the controls' log and warning lists: odd rows on light grey, even rows
// on white, and rows that follow the scroll thumb while it is dragged.
#pragma once

#include "platform/mfc/mfc.h"

namespace ctl {

// The header of the controls' lists: a dark strip of the module's 2 x 21 header pictures (the fill,
// the first item's left edge and every item's right edge) with light centred captions. Without
// pictures it shows the dark background and the captions.
class CSkinHeaderCtrl : public CHeaderCtrl {
public:
    static constexpr COLORREF kBack = 0x080707;
    static constexpr COLORREF kText = 0xF0F0F0;
    static constexpr int kPictureWidth = 2, kPictureHeight = 21;

    // The module whose pictures the header loads at each paint, and their ids.
    void SetPictures(HINSTANCE module, UINT fill, UINT firstEdge, UINT rightEdge);
    // Called for each item after its pictures and before its caption; draws nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT draw) {}

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    HINSTANCE m_module = nullptr;
    UINT m_fill = 0, m_first = 0, m_right = 0;
};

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
