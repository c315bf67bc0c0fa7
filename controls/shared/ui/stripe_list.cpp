#include "controls/shared/ui/stripe_list.h"

namespace ctl {

BEGIN_MESSAGE_MAP(CStripeListCtrl, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CStripeListCtrl::PreSubclassWindow() {
    const HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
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
    if ((message == WM_VSCROLL || message == WM_HSCROLL) &&
        FollowThumb(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam)))
        return 0;
    return CListCtrl::WindowProc(message, wParam, lParam);
}

} // namespace ctl
