// The tab control of ordinary dialogs: dark selected tab with light text, grey others, thin edge
// lines, a raised grey frame around the page and a light grey strip around the tab row.
#pragma once

#include "ui/toolkit.h"

// Each channel times the factor (below 1 taken as 1), 255 at most; the top byte 0.
COLORREF LightenColor(COLORREF colour, float factor);
// Each channel times the factor (taken within 0..1); the top byte 0.
COLORREF DarkenColor(COLORREF colour, float factor);

class COwnerDrawTabCtrl : public CTabCtrl {
public:
    void DrawItem(LPDRAWITEMSTRUCT draw);
    void DrawItemBorder(LPDRAWITEMSTRUCT draw);
    void DrawMainBorder(LPDRAWITEMSTRUCT draw);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
