// A drawing window that paints its own thin border in the non-client area instead of the system
// frame; derived windows draw their client area through OnDraw as with CWnd_AP.
#pragma once

#include "ui/small.h"

// The border colours: inner frame top-left and bottom-right, the middle and the outer frame.
inline constexpr COLORREF kBoundDark = RGB(0, 0, 0);
inline constexpr COLORREF kBoundGrey = RGB(136, 136, 136);
inline constexpr COLORREF kBoundOuter = RGB(74, 77, 80);

class CWnd_Ap_RedrawBound : public CWnd_AP {
    DECLARE_DYNAMIC(CWnd_Ap_RedrawBound)
public:
    void OnDraw(CDC* dc) override {}
    // Draws the border on rect (window coordinates): a 3-D frame black on top and left and grey on
    // bottom and right, then a grey and a dark frame one and two pixels outside it. Called with the
    // whole window only the inner frame lands in the window.
    virtual void DrawBound(CDC* dc, const RECT* rect);

protected:
    afx_msg void OnNcPaint();
    DECLARE_MESSAGE_MAP()
};
