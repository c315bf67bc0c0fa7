// A trackbar drawn from two bitmaps through custom draw: the channel (383) stretched over the whole
// control with magenta transparent over the parent's background, and the thumb (382) stretched into
// the thumb rectangle, the same in every state. Tick marks are never drawn.
#pragma once

#include "ui/tipedit.h"

enum : UINT {
    IDB_SLIDEREX_THUMB = 382,
    IDB_SLIDEREX_CHANNEL = 383,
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
    CTransparentHelper m_transparent;
    HBITMAP m_hThumb = nullptr;
    HBITMAP m_hChannel = nullptr;
};
