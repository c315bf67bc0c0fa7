// A trackbar drawn from two bitmaps through custom draw: the channel (383) stretched over the whole
// control with magenta transparent over the parent's background, and the thumb (382) stretched into
// the thumb rectangle, the same in every state. Tick marks are never drawn.
#pragma once

#include "mfc/mfc.h"

enum : UINT {
    IDB_SLIDEREX_THUMB = 382,
    IDB_SLIDEREX_CHANNEL = 383,
    WM_TRANSPARENT_BK = 0x07FD,      // child -> parent: paint your background into wParam's context
    WM_REFRESH_TRANSPARENT = 0x1095, // parent -> marked child: repaint yourself completely
};

// The part of the transparent-control kit the slider needs: marks the window as transparent and has
// the parent paint the background under it.
class CSliderBackground {
public:
    void Attach(HWND wnd);
    BOOL IsAttached() const { return m_hWnd != nullptr; }
    // Asks the parent with WM_TRANSPARENT_BK, or with WM_ERASEBKGND when it answers 0.
    LRESULT DrawParentBackground(HDC dc, HWND wnd) const;

private:
    HWND m_hWnd = nullptr;
};

class CSliderCtrlEx : public CSliderCtrl {
public:
    CSliderCtrlEx() = default;
    ~CSliderCtrlEx() override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnRefresh(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CSliderBackground m_transparent;
    HBITMAP m_hThumb = nullptr;
    HBITMAP m_hChannel = nullptr;
};
