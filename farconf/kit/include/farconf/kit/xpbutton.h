// The push button of the remote configuration windows: rounded outline, a light vertical gradient
// face, a warm border while the mouse rests on it, a blue border and focus rectangle while focused,
// and a text shifted one pixel while pressed.
#pragma once

#include "platform/mfc/mfc.h"

namespace farconf {

class CXPStyleButton : public CButton {
public:
    CXPStyleButton();
    ~CXPStyleButton() override;

    // The colour of face row `row` of a face `height` rows high, for the hover and emphasis states.
    static COLORREF FaceColor(int row, int height, BOOL hover, BOOL emphasized);
    BOOL IsHovered() const { return m_bHover; }

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    virtual void DrawFace(CDC* dc, const CRect& r);
    virtual void DrawBorder(CDC* dc, const CRect& r);

    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnMouseHover(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CPen m_penOutline;
    CPen m_penHotLeft, m_penHotRight, m_penHotTop, m_penHotBottom;
    CPen m_penFocusLeft, m_penFocusRight, m_penFocusTop, m_penFocusBottom;
    BOOL m_bHover = FALSE;
    BOOL m_bTracking = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bEmphasized = FALSE;
};

} // namespace farconf
