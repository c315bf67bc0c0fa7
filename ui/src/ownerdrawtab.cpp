/*
 * Paints a tab control entirely by itself, in flat colours. OnPaint fills in a DRAWITEMSTRUCT by
 * hand and passes it first to the page border, then to each unselected tab and last to the
 * selected one, so later drawing covers earlier drawing. Erasing the background separately colours
 * the strip around the tab row.
 */
#include "ui/ownerdrawtab.h"
#include "tab_row.h"

#include <algorithm>

namespace {
constexpr COLORREF kSelectedBack = RGB(0x26, 0x2D, 0x35);
constexpr COLORREF kSelectedText = RGB(0xE6, 0xE6, 0xE6);
constexpr COLORREF kOtherBack = RGB(0x96, 0x96, 0x96);
constexpr COLORREF kOtherText = RGB(0x00, 0x00, 0x14);
constexpr COLORREF kSelectedEdge = RGB(0x64, 0x64, 0x64);
constexpr COLORREF kPageBase = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kStrip = RGB(0xBE, 0xBE, 0xBE);
} // namespace

// Factors below 1 count as 1, and each channel stops at 255: 192 times 1.5 gives 288, which
// becomes 255. Without the cap, RGB would keep only the low byte.
COLORREF LightenColor(COLORREF c, float factor) {
    factor = std::max(factor, 1.0f);
    auto scale = [factor](int v) { return std::min(255, static_cast<int>(v * factor)); };
    return RGB(scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c)));
}

COLORREF DarkenColor(COLORREF c, float factor) {
    factor = std::clamp(factor, 0.0f, 1.0f);
    auto scale = [factor](int v) { return static_cast<int>(v * factor); };
    return RGB(scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c)));
}

BEGIN_MESSAGE_MAP(COwnerDrawTabCtrl, CTabCtrl)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

int COwnerDrawTabCtrl::OnCreate(LPCREATESTRUCT cs) {
    return CTabCtrl::OnCreate(cs) == -1 ? -1 : 0;
}

void COwnerDrawTabCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    const int index = static_cast<int>(draw->itemID);
    // An itemID of -1, meaning no item, turns negative through the cast.
    if (index < 0)
        return;
    char text[64] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    // One less than the buffer, so the zeroed last byte always ends the text.
    item.cchTextMax = 63;
    if (!GetItem(index, &item))
        return;
    CDC* dc = CDC::FromHandle(draw->hDC);
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    CRect r(draw->rcItem);
    // Widens the fill to the left, over the end of the previous tab; the drawing order in OnPaint
    // relies on this.
    r.left -= ::GetSystemMetrics(SM_CXEDGE);
    if (index == GetCurSel()) {
        dc->FillSolidRect(&r, kSelectedBack);
        dc->SetTextColor(kSelectedText);
    } else {
        r.bottom += 2 * ::GetSystemMetrics(SM_CYEDGE);
        dc->FillSolidRect(&r, kOtherBack);
        dc->SetTextColor(kOtherText);
    }
    dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->RestoreDC(saved);
}

void COwnerDrawTabCtrl::DrawItemBorder(LPDRAWITEMSTRUCT draw) {
    CDC* dc = CDC::FromHandle(draw->hDC);
    CRect r(draw->rcItem);
    if (draw->itemState & ODS_SELECTED) {
        r.bottom -= 1;
        dc->FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), kSelectedEdge);
        dc->FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), kSelectedEdge);
    } else {
        dc->FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), RGB(0, 0, 0));
    }
}

void COwnerDrawTabCtrl::DrawMainBorder(LPDRAWITEMSTRUCT draw) {
    CDC* dc = CDC::FromHandle(draw->hDC);
    const COLORREF light = LightenColor(kPageBase, 1.5f);
    const COLORREF dark = DarkenColor(kPageBase, 0.75f);
    CRect r(draw->rcItem);
    // The top edge moves up while the other sides move in. A page of (4, 20, 100, 80) gives frames
    // at (4, 21, 100, 80), (5, 20, 99, 79), (6, 19, 98, 78) and (7, 19, 97, 77).
    r.top += 1;
    dc->Draw3dRect(&r, light, dark);
    for (int i = 0; i < 2; ++i) {
        r.left += 1;
        r.top -= 1;
        r.right -= 1;
        r.bottom -= 1;
        dc->Draw3dRect(&r, light, dark);
    }
    r.left += 1;
    r.right -= 1;
    r.bottom -= 1;
    dc->Draw3dRect(&r, light, dark);
}

void COwnerDrawTabCtrl::OnPaint() {
    CPaintDC dc(this);
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_TAB;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
    draw.hwndItem = m_hWnd;
    draw.hDC = dc.m_hDC;
    draw.itemAction = ODA_DRAWENTIRE;
    CRect page;
    GetClientRect(&page);
    AdjustRect(FALSE, &page);
    page.top -= 2;
    draw.rcItem = page;
    DrawMainBorder(&draw);
    const int sel = GetCurSel();
    // Runs from right to left because each fill reaches into the tab before it. That tab is drawn
    // afterwards and puts its black right edge back on top; in the other direction the edge would
    // be covered.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (i == sel)
            continue;
        draw.itemID = static_cast<UINT>(i);
        draw.itemState = 0;
        GetItemRect(i, &draw.rcItem);
        draw.rcItem.bottom -= 2;
        DrawItem(&draw);
        DrawItemBorder(&draw);
    }
    if (sel >= 0) {
        draw.itemID = static_cast<UINT>(sel);
        draw.itemState = ODS_SELECTED;
        GetItemRect(sel, &draw.rcItem);
        // The selected tab grows by 2 pixels above and below and comes last, so it overlaps the
        // page border. With no selection, sel is -1 and this is skipped.
        draw.rcItem.top -= 2;
        draw.rcItem.bottom += 2;
        DrawItem(&draw);
        DrawItemBorder(&draw);
    }
    if (old)
        dc.SelectObject(old);
}

CRect FillTabRowBackground(CTabCtrl& tabs, CDC* dc, COLORREF colour) {
    CRect client;
    tabs.GetClientRect(&client);
    CRect u(0, 0, 0, 0);
    // UnionRect ignores empty rectangles, so starting from an empty one is fine.
    for (int i = 0; i < tabs.GetItemCount(); ++i) {
        CRect item;
        tabs.GetItemRect(i, &item);
        u.UnionRect(&u, &item);
    }
    const int h = u.Height();
    CRect grown = u;
    grown.InflateRect(2, 3);
    dc->FillSolidRect(CRect(client.left, client.top, client.right, grown.top + 3), colour);
    dc->FillSolidRect(CRect(client.left, client.top, 2, client.top + h + 2), colour);
    // For tabs covering (2, 2, 152, 22) in a client area at the origin, this strip starts at x 152
    // and is 22 high. The caller gets it back as the free area beside the tabs.
    const CRect right(client.left + grown.Width() - 2, client.top, client.right, client.top + h + 2);
    dc->FillSolidRect(&right, colour);
    return right;
}

BOOL COwnerDrawTabCtrl::OnEraseBkgnd(CDC* dc) {
    // The base class goes first, as its erasing would otherwise paint over the strips.
    CTabCtrl::OnEraseBkgnd(dc);
    FillTabRowBackground(*this, dc, kStrip);
    return TRUE;
}
