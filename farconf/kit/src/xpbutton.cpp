/*
 * Paints an owner-drawn push button with a gradient face, a rounded outline and a coloured border
 * under the pointer or with the focus. Mouse messages only set m_bHover and invalidate; DrawItem
 * then reads that flag, derives the focus flags from the item state and passes through DrawFace
 * and DrawBorder before the text. Tracking is armed by the first mouse move and again after each
 * leave.
 */
#include "farconf/kit/xpbutton.h"

namespace farconf {

BEGIN_MESSAGE_MAP(CXPStyleButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CXPStyleButton::CXPStyleButton() {
    m_penOutline.CreatePen(PS_INSIDEFRAME, 1, RGB(0, 0, 0));
    m_penHotLeft.CreatePen(PS_INSIDEFRAME, 3, RGB(250, 196, 88));
    m_penHotRight.CreatePen(PS_INSIDEFRAME, 3, RGB(251, 202, 106));
    m_penHotTop.CreatePen(PS_INSIDEFRAME, 2, RGB(252, 210, 121));
    m_penHotBottom.CreatePen(PS_INSIDEFRAME, 2, RGB(229, 151, 0));
    m_penFocusLeft.CreatePen(PS_INSIDEFRAME, 3, RGB(153, 198, 252));
    m_penFocusRight.CreatePen(PS_INSIDEFRAME, 3, RGB(162, 189, 252));
    m_penFocusTop.CreatePen(PS_INSIDEFRAME, 2, RGB(162, 201, 255));
    m_penFocusBottom.CreatePen(PS_INSIDEFRAME, 2, RGB(162, 201, 255));
}

CXPStyleButton::~CXPStyleButton() = default;

COLORREF CXPStyleButton::FaceColor(int row, int height, BOOL hover, BOOL emphasized) {
    // Scales the row to 0..63 whatever the height, and a zero height gives 0 instead of a division
    // by zero. Row 10 of 20 gives 31: a plain button gets 255 - 10 = 245 for red and green and 255
    // - 6 = 249 for blue.
    const int i = height > 0 ? row * 63 / height : 0;
    const int rg = 255 - (hover ? i / 4 : i / 3);
    const int b = 255 - (hover ? (emphasized ? i / 3 : i / 5) : (emphasized ? i / 4 : i / 5));
    return RGB(rg, rg, b);
}

void CXPStyleButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    // Without this style Windows would draw the button itself and DrawItem would not be called.
    ModifyStyle(0, BS_OWNERDRAW);
    CRect r;
    GetClientRect(&r);
    // After a successful call the system owns the region, so it must not be deleted here.
    SetWindowRgn(::CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, 5, 5), TRUE);
}

void CXPStyleButton::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect r = item->rcItem;
    const int saved = dc->SaveDC();
    CString text;
    GetWindowText(text);
    CPen* oldPen = dc->SelectObject(&m_penOutline);
    dc->RoundRect(r, CPoint(5, 5));
    dc->SelectObject(oldPen);
    m_bFocused = (item->itemState & ODS_FOCUS) != 0;
    m_bEmphasized = (item->itemState & (ODS_FOCUS | ODS_SELECTED | ODS_DEFAULT)) != 0;
    // The inset keeps the face and border from covering the outline just drawn.
    r.DeflateRect(::GetSystemMetrics(SM_CXEDGE), ::GetSystemMetrics(SM_CYEDGE));
    DrawFace(dc, r);
    if (m_bHover || m_bFocused)
        DrawBorder(dc, r);
    CFont* font = GetFont();
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    // Measured only after the font is selected, or the centring would use another font's widths.
    const CSize extent = dc->GetTextExtent(text);
    CRect textRect(r.CenterPoint().x - extent.cx / 2, r.CenterPoint().y - extent.cy / 2, 0, 0);
    if (item->itemState & ODS_SELECTED)
        textRect.OffsetRect(1, 1);
    // Set after the pressed shift, so the rectangle moves whole and keeps the text's size.
    textRect.right = textRect.left + extent.cx;
    textRect.bottom = textRect.top + extent.cy;
    dc->SetBkMode(TRANSPARENT);
    if (item->itemState & ODS_DISABLED) {
        // Embossed: a white copy one pixel down and right under a grey one.
        CRect shadow = textRect;
        shadow.OffsetRect(1, 1);
        dc->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->DrawText(text, shadow, DT_SINGLELINE | DT_NOCLIP);
        dc->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    }
    dc->DrawText(text, textRect, DT_SINGLELINE | DT_NOCLIP);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
}

void CXPStyleButton::DrawFace(CDC* dc, const CRect& r) {
    const int h = r.Height();
    if (h <= 0)
        return;
    // The bottom row is included, so the last step reaches the full 63: 234, 234, 243 on a plain
    // button.
    for (int y = r.top; y <= r.bottom; ++y)
        dc->FillSolidRect(r.left, y, r.Width(), 1, FaceColor(y - r.top, h, m_bHover, m_bEmphasized));
}

void CXPStyleButton::DrawBorder(CDC* dc, const CRect& r) {
    // Hover wins over focus: a focused button under the pointer gets the hot pens and no focus
    // rectangle.
    const bool focus = m_bFocused && !m_bHover;
    CPen* left = focus ? &m_penFocusLeft : &m_penHotLeft;
    CPen* right = focus ? &m_penFocusRight : &m_penHotRight;
    CPen* top = focus ? &m_penFocusTop : &m_penHotTop;
    CPen* bottom = focus ? &m_penFocusBottom : &m_penHotBottom;
    const CPoint before = dc->GetCurrentPosition();
    CPen* old = dc->SelectObject(left);
    dc->MoveTo(r.left, r.bottom - 1);
    dc->LineTo(r.left, r.top + 1);
    dc->SelectObject(right);
    dc->MoveTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.right - 1, r.top);
    dc->SelectObject(top);
    dc->MoveTo(r.left - 1, r.top);
    dc->LineTo(r.right - 1, r.top);
    dc->SelectObject(bottom);
    dc->MoveTo(r.left, r.bottom);
    dc->LineTo(r.right - 1, r.bottom);
    dc->SelectObject(old);
    dc->MoveTo(before);
    if (focus)
        dc->DrawFocusRect(r);
}

void CXPStyleButton::OnMouseMove(UINT flags, CPoint p) {
    // One request lasts until the pointer leaves; if it fails the flag stays false and the next
    // move tries again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE | TME_HOVER;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = 1;
        m_bTracking = ::TrackMouseEvent(&track);
    }
    CButton::OnMouseMove(flags, p);
}

void CXPStyleButton::OnMouseHover(UINT, CPoint) {
    m_bHover = TRUE;
    Invalidate(TRUE);
}

void CXPStyleButton::OnMouseLeave() {
    m_bHover = FALSE;
    // Windows drops the request once it reports the leave, so without this reset the next entry
    // would not light the button.
    m_bTracking = FALSE;
    Invalidate(FALSE);
}

BOOL CXPStyleButton::OnEraseBkgnd(CDC*) {
    // Claims the erase as done, which avoids a flash of background before DrawItem paints.
    return TRUE;
}

void CXPStyleButton::OnDestroy() {
    CButton::OnDestroy();
    m_bHover = FALSE;
    m_bTracking = FALSE;
}

} // namespace farconf
