/*
 * Draws a slider from two bitmaps through the control's custom-draw notifications.
 * PreSubclassWindow loads the bitmaps, which the destructor frees, and attaches the helper that
 * paints the parent's background; OnCustomDraw then draws the channel and the thumb. OnRefresh
 * forces a repaint on request.
 */
#include "ui/sliderex.h"

#include "ui/toolkit.h"

BEGIN_MESSAGE_MAP(CSliderCtrlEx, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_TRANSPARENT_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CSliderCtrlEx::~CSliderCtrlEx() {
    if (m_hThumb)
        ::DeleteObject(m_hThumb);
    if (m_hChannel)
        ::DeleteObject(m_hChannel);
}

void CSliderCtrlEx::PreSubclassWindow() {
    CSliderCtrl::PreSubclassWindow();
    m_transparent.Attach(m_hWnd);
    m_hChannel = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SLIDEREX_CHANNEL));
    m_hThumb = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SLIDEREX_THUMB));
}

void CSliderCtrlEx::OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    // Without CDRF_NOTIFYITEMDRAW here the control would send no item stages, and the drawing
    // below would not run.
    if (cd->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (cd->dwDrawStage != CDDS_ITEMPREPAINT)
        return;
    CDC* dc = CDC::FromHandle(cd->hdc);
    CDC mem;
    switch (cd->dwItemSpec) {
    case TBCD_THUMB: {
        const CSize size = BitmapSize(m_hThumb);
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(CBitmap::FromHandle(m_hThumb));
        const CRect r(cd->rc);
        dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, 0, 0, size.cx, size.cy, SRCCOPY);
        mem.SelectObject(old);
        *result = CDRF_SKIPDEFAULT;
        break;
    }
    case TBCD_CHANNEL: {
        // The parent's background goes down first, because the magenta pixels of the channel
        // bitmap are left out and let it show.
        if (m_transparent.IsAttached())
            m_transparent.DrawParentBackground(cd->hdc, m_hWnd);
        const CSize size = BitmapSize(m_hChannel);
        CRect client;
        GetClientRect(&client);
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(CBitmap::FromHandle(m_hChannel));
        dc->TransparentBlt(client.left, client.top, client.Width(), client.Height(), &mem, 0, 0, size.cx,
                           size.cy, RGB(255, 0, 255));
        mem.SelectObject(old);
        *result = CDRF_SKIPDEFAULT;
        break;
    }
    // Nothing is drawn, and skipping the default hides the tick marks.
    case TBCD_TICS:
        *result = CDRF_SKIPDEFAULT;
        break;
    default:
        break;
    }
}

BOOL CSliderCtrlEx::OnEraseBkgnd(CDC*) {
    return TRUE; // the channel covers the control
}

LRESULT CSliderCtrlEx::OnRefresh(WPARAM, LPARAM) {
    // Switching the enabled state there and back makes the slider redraw itself, and it ends in
    // the state it had.
    const BOOL enabled = IsWindowEnabled();
    EnableWindow(!enabled);
    EnableWindow(enabled);
    return 1;
}
