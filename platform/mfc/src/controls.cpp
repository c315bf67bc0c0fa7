/*
 * Registers the runtime classes of the control wrappers and implements a button that paints itself
 * from bitmaps. Loading fills up to four bitmap members, one per button state, and only the up
 * bitmap is required. AutoLoad ties a dialog control to the object, loads by name and then sizes
 * the window; DrawItem later picks among the loaded bitmaps.
 */
#include "platform/mfc/controls.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBoxEx, CComboBox)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

// Owner-drawn buttons draw themselves: the parent's WM_DRAWITEM comes back to the button.
BEGIN_MESSAGE_MAP(CButton, CWnd)
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

// CBitmapButton

namespace {
// The old bitmap has to go first: CGdiObject::Attach refuses a new handle while one is held, so a
// second load would fail. A null name just leaves the bitmap empty.
BOOL LoadOptional(CBitmap& bitmap, LPCSTR name) {
    bitmap.DeleteObject();
    return name ? bitmap.LoadBitmap(name) : FALSE;
}
} // namespace

BOOL CBitmapButton::LoadBitmaps(LPCSTR up, LPCSTR down, LPCSTR focus, LPCSTR disabled) {
    if (!LoadOptional(m_bitmap, up))
        return FALSE;
    // Failures from here on are ignored, because DrawItem can do without these three.
    LoadOptional(m_bitmapSel, down);
    LoadOptional(m_bitmapFocus, focus);
    LoadOptional(m_bitmapDisabled, disabled);
    return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
    return LoadBitmaps(MAKEINTRESOURCE(up), down ? MAKEINTRESOURCE(down) : nullptr,
                       focus ? MAKEINTRESOURCE(focus) : nullptr,
                       disabled ? MAKEINTRESOURCE(disabled) : nullptr);
}

// The button's text names its bitmaps: <text>U, <text>D, <text>F and <text>X.
BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
    if (!SubclassDlgItem(id, parent))
        return FALSE;
    CString name;
    GetWindowText(name);
    const CString up = name + "U", down = name + "D", focus = name + "F", disabled = name + "X";
    if (!LoadBitmaps(up, down, focus, disabled))
        return FALSE;
    SizeToContent();
    return TRUE;
}

void CBitmapButton::SizeToContent() {
    BITMAP info{};
    if (!m_bitmap.m_hObject || !m_bitmap.GetBitmap(&info))
        return;
    SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Pressed wins over focused, and focused over disabled, but a state counts only if its bitmap is
// loaded. A button both pressed and focused with no down bitmap therefore shows the focus one.
void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT draw) {
    CBitmap* bitmap = &m_bitmap;
    if ((draw->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) {
        bitmap = &m_bitmapSel;
    } else if ((draw->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) {
        bitmap = &m_bitmapFocus;
    } else if ((draw->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) {
        bitmap = &m_bitmapDisabled;
    }
    if (!bitmap->m_hObject)
        return;
    CDC* dc = CDC::FromHandle(draw->hDC);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(bitmap);
    const CRect r(draw->rcItem);
    // Copied pixel for pixel without stretching, which is why SizeToContent matches the window to
    // the up bitmap.
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}
