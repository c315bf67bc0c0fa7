// The skinned pop-up of the record and alarm dialogs: a flat background of one colour (the frame's
// 3 pixels at the right and bottom left to it), labels and boxes drawn transparently on it, and
// Enter, Escape and Alt+F4 swallowed so that it ends only through its buttons.
#pragma once

#include "farconf/kit/skindialog.h"

namespace farconf {

class CGreyPopup : public CSkinDialog {
public:
    CGreyPopup(UINT templateId, COLORREF background);

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    CBrush m_brBack;
};

} // namespace farconf
