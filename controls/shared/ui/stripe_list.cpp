/*
 * Draws a list with striped rows under a header made of pictures, and scrolls its content while
 * the scroll thumb is still being dragged. The list takes over its own header window when it is
 * subclassed, so the header's painting runs through CSkinHeaderCtrl. Row colours come from the
 * custom draw notification that the list reflects to itself, and scroll messages pass through
 * WindowProc, where FollowThumb handles the thumb and leaves the rest to the control.
 */
#include "controls/shared/ui/stripe_list.h"

#include "ui/memdc.h"

#include <cstring>

namespace ctl {

// ---- the header ----

BEGIN_MESSAGE_MAP(CSkinHeaderCtrl, CHeaderCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CSkinHeaderCtrl::SetPictures(HINSTANCE module, UINT fill, UINT firstEdge, UINT rightEdge) {
    // Ids are stored and loaded at the next paint. A null module means no pictures, which leaves
    // the plain background with the captions on it.
    m_module = module;
    m_fill = fill;
    m_first = firstEdge;
    m_right = rightEdge;
    if (m_hWnd)
        Invalidate();
}

BOOL CSkinHeaderCtrl::OnEraseBkgnd(CDC*) {
    return FALSE; // the paint covers the whole client area
}

void CSkinHeaderCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, client);
    dc.FillSolidRect(&client, kBack);
    // The pictures are loaded for this paint only.
    CBitmap fill, first, right;
    if (m_module) {
        fill.Attach(::LoadBitmap(m_module, MAKEINTRESOURCE(m_fill)));
        first.Attach(::LoadBitmap(m_module, MAKEINTRESOURCE(m_first)));
        right.Attach(::LoadBitmap(m_module, MAKEINTRESOURCE(m_right)));
    }
    CDC pictures;
    pictures.CreateCompatibleDC(&dc);
    CGdiObject* old = pictures.GetCurrentBitmap();
    const int h = kPictureHeight;
    // A negative fromX repeats the picture's first column, which fills any width; otherwise
    // successive columns are copied. For a width of 3, fromX -1 reads columns 0, 0, 0 and fromX 0
    // reads 0, 1, 2. A picture that failed to load, or a column too narrow to leave any width,
    // draws nothing.
    auto copy = [&](CBitmap& picture, int x, int width, int height, int fromX) {
        if (!picture.m_hObject || width <= 0)
            return;
        pictures.SelectObject(&picture);
        for (int i = 0; i < width; ++i) // one column of the picture after another
            dc.BitBlt(x + i, 0, 1, height, &pictures, fromX < 0 ? 0 : fromX + i, 0, SRCCOPY);
    };
    copy(fill, client.left, client.Width(), h, -1);
    CFont font;
    font.CreateFont(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "\xcb\xce\xcc\xe5"); // the Song face
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        HDITEM item{};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
        item.pszText = text;
        item.cchTextMax = sizeof text - 1;
        GetItem(i, &item);
        CRect r;
        GetItemRect(i, &r);
        // The index i stays with a column when the user drags it elsewhere, so the leftmost one is
        // found by its display order, not by i being 0.
        if (item.iOrder == 0) {
            copy(first, r.left, kPictureWidth, h, 0);
        } else {
            dc.FillSolidRect(r.left - 1, 0, 2, h, kBack); // the separator
            copy(fill, r.left + 1, 1, 12, -1);
        }
        copy(fill, r.left + 2, r.Width() - 4, h, -1);
        // Drawn after the fill so that the edge stays on top of it.
        copy(right, r.right - kPictureWidth, kPictureWidth, h, 0);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_HEADER;
        draw.itemID = static_cast<UINT>(i);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hDC = dc.m_hDC;
        draw.hwndItem = m_hWnd;
        draw.rcItem = r;
        DrawItem(&draw);
        CRect caption = r;
        caption.DeflateRect(2, 2);
        dc.DrawText(text, static_cast<int>(std::strlen(text)), &caption,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc.SelectObject(oldFont);
    if (old)
        pictures.SelectObject(old);
}

// ---- the list ----

BEGIN_MESSAGE_MAP(CStripeListCtrl, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CStripeListCtrl::PreSubclassWindow() {
    const HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
    // A list whose header does not exist yet is left as it is, and the check on m_header keeps a
    // header from being subclassed twice.
    if (header && !m_header.m_hWnd)
        m_header.SubclassWindow(header);
    CListCtrl::PreSubclassWindow();
}

void CStripeListCtrl::OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        draw->clrTextBk = (draw->nmcd.dwItemSpec % 2) ? kOddRow : kEvenRow;
    *result = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
}

bool CStripeListCtrl::FollowThumb(int bar, UINT code) {
    if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
        return false;
    SCROLLINFO v{}, h{};
    v.cbSize = h.cbSize = sizeof v;
    v.fMask = h.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, SB_VERT, &v);
    ::GetScrollInfo(m_hWnd, SB_HORZ, &h);
    CRect client;
    GetClientRect(&client);
    // Content size in pixels from the bars: (maximum + 1) pages of the client size.
    const long height = v.nPage ? long(v.nMax + 1) * client.Height() / long(v.nPage) : client.Height();
    const long width = h.nPage ? long(h.nMax + 1) * client.Width() / long(h.nPage) : client.Width();
    if (bar == SB_VERT)
        Scroll(CSize(0, int(height * (v.nTrackPos - v.nPos) / (v.nMax + 1))));
    else
        Scroll(CSize(int(width * (h.nTrackPos - h.nPos) / (h.nMax + 1)), 0));
    return true;
}

LRESULT CStripeListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning 0 here keeps the control from handling the same thumb message a second time.
    if ((message == WM_VSCROLL || message == WM_HSCROLL) &&
        FollowThumb(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam)))
        return 0;
    return CListCtrl::WindowProc(message, wParam, lParam);
}

} // namespace ctl
