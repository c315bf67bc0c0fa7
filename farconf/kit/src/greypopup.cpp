/*
 * Fills a pop-up and the backs of its labels from one brush made in the constructor, which lives
 * as long as the dialog because Windows keeps using the returned handle.
 */
#include "farconf/kit/greypopup.h"

namespace farconf {

BEGIN_MESSAGE_MAP(CGreyPopup, CSkinDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGreyPopup::CGreyPopup(UINT templateId, COLORREF background) : CSkinDialog(templateId, nullptr) {
    m_brBack.CreateSolidBrush(background);
}

BOOL CGreyPopup::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

HBRUSH CGreyPopup::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    HBRUSH brush = CSkinDialog::OnCtlColor(dc, wnd, type);
    // Edits and list boxes keep the base's brush and opaque text.
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

BOOL CGreyPopup::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    r.right -= 3;
    r.bottom -= 3;
    dc->FillRect(&r, &m_brBack);
    return TRUE;
}

} // namespace farconf
