// The auto-hide tab bars, their groups (one per folded docking bar) and the page tabs.
#include "ui/menus/autohide.h"

#include "platform/mfc/frame.h"

#include <algorithm>

namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);

void GreyLine(HDC dc, int x1, int y1, int x2, int y2) {
    HPEN pen = CreatePen(PS_SOLID, 1, kGrey);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

bool Horizontal(DWORD style) {
    return (style & AUTOHIDE_HORZ) != 0;
}

} // namespace

// ---- Page tabs ----

void CHidePageItem::Draw(HDC dc, BOOL horizontal) const {
    if (horizontal) {
        if (icon != nullptr)
            DrawIconEx(dc, tab.left + 3, tab.top + (tab.Height() - 16) / 2 + 1, icon, 16, 16, 0, nullptr,
                       DI_NORMAL);
        if (textShown)
            TextOut(dc, tab.left + 25, tab.top + 4, title, title.GetLength());
        GreyLine(dc, tab.right, tab.top + 2, tab.right, tab.bottom);
    } else {
        if (icon != nullptr)
            DrawIconEx(dc, tab.left + (tab.Width() - 16) / 2, tab.top + 3, icon, 16, 16, 0, nullptr,
                       DI_NORMAL);
        // The vertical bar's font is turned a quarter clockwise, so the text runs downward from
        // this point with the tops of its letters facing right. That is why x is measured from the
        // tab's right edge.
        if (textShown)
            TextOut(dc, tab.right - 3, tab.top + 23, title, title.GetLength());
        GreyLine(dc, tab.left, tab.bottom, tab.right, tab.bottom);
    }
}

// ---- Groups ----

CHideItem::~CHideItem() {
    RemoveAllPages();
    if (floatWnd.GetSafeHwnd() != nullptr)
        floatWnd.DestroyWindow();
}

void CHideItem::RemoveAllPages() {
    for (CHidePageItem* p : pages)
        delete p;
    pages.clear();
}

// Folds a docking bar into this group: hides the bar, creates the hidden slide-out window and
// makes one tab record per page. The page windows stay children of the docking bar until ShowPage
// moves one over. `from` and `owner` must not be null.
void CHideItem::AddPageItem(IAutoHideSource* from, CAutoHideBar* owner, DWORD barStyle) {
    style = barStyle;
    bar = owner;
    source = from;
    CWnd* docking = from->BarWindow();
    CWnd* frame = owner->GetParent();
    docking->GetWindowRect(&floatRect);
    // The slide-out window is a child of the frame, so its rectangle has to be in the frame's
    // client coordinates. It starts at the docking bar's size, which ShowPage uses for a page
    // without a saved one.
    frame->ScreenToClient(&floatRect);
    docking->ShowWindow(SW_HIDE);
    floatWnd.Create(frame, floatRect, barStyle, this);
    current = from->CurrentPage();
    for (int i = 0; i < from->PageCount(); ++i) {
        auto* page = new CHidePageItem;
        page->page = from->PageWindow(i);
        page->title = from->PageTitle(i);
        page->icon = from->PageIcon(i);
        pages.push_back(page);
    }
}

// Places the tabs one after another and moves r past them, so the caller's next group starts
// behind this one. The bar's font must be selected into dc, because the text is measured here.
void CHideItem::Layout(HDC dc, CRect& r) {
    const bool horizontal = Horizontal(style);
    rect = r;
    for (size_t i = 0; i < pages.size(); ++i) {
        CHidePageItem* p = pages[i];
        // A tab is 21 pixels long with just its icon. The current one also shows its title: a text
        // 50 wide gives 21 + 24 + 50 + 24 = 119.
        int length = 21;
        p->textShown = int(i) == current;
        if (p->textShown) {
            SIZE size{0, 0};
            GetTextExtentPoint32(dc, p->title, p->title.GetLength(), &size);
            length += 24 + int(size.cx) + 24;
        }
        if (horizontal) {
            p->tab = CRect(r.left, r.top, r.left + length, r.bottom);
            r.left = p->tab.right;
            rect.right = r.left;
        } else {
            p->tab = CRect(r.left, r.top, r.right, r.top + length);
            r.top = p->tab.bottom;
            rect.bottom = r.top;
        }
    }
}

void CHideItem::Draw(HDC dc) const {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    const CRect& g = rect;
    if (Horizontal(style)) {
        GreyLine(dc, g.left, g.top, g.left, g.bottom);
        GreyLine(dc, g.right, g.top, g.right, g.bottom);
        // Of the two long edges, the one facing away from the docked side gets the line: the
        // bottom edge for a bar at the top, the top edge otherwise.
        if (style & AUTOHIDE_TOP)
            GreyLine(dc, g.left, g.bottom - 1, g.right, g.bottom - 1);
        else
            GreyLine(dc, g.left, g.top, g.right, g.top);
    } else {
        GreyLine(dc, g.left, g.top, g.right, g.top);
        GreyLine(dc, g.left, g.bottom, g.right, g.bottom);
        if (style & AUTOHIDE_LEFT)
            GreyLine(dc, g.right - 1, g.top, g.right - 1, g.bottom);
        else
            GreyLine(dc, g.left, g.top, g.left, g.bottom);
    }
    for (const CHidePageItem* p : pages)
        p->Draw(dc, Horizontal(style));
}

// Tests the rectangles of the last Layout, which runs during painting. TRUE means that a tab was
// hit, even if ShowPage then had nothing to do.
BOOL CHideItem::HitTab(CPoint p) {
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i]->tab.PtInRect(p)) {
            ShowPage(int(i));
            return TRUE;
        }
    }
    return FALSE;
}

// Swaps the page in the slide-out window and starts the slide. The old page goes back to its
// docking bar, the new one moves in, and the window gets its final size while still hidden. An
// index out of range, a page already in view or a slide in progress leaves everything as it is.
void CHideItem::ShowPage(int index) {
    if (index < 0 || size_t(index) >= pages.size() || floatWnd.GetSafeHwnd() == nullptr)
        return;
    if ((index == current && floatWnd.IsWindowVisible()) || floatWnd.IsSliding())
        return;
    CRect r;
    bar->GetWindowRect(&r);
    // Only the width or height of floatRect is used below; the position comes from the tab bar.
    if (!pages[size_t(index)]->savedRect.IsRectEmpty())
        floatRect = pages[size_t(index)]->savedRect;
    else
        floatWnd.GetWindowRect(&floatRect);
    // r starts as the tab bar's screen rectangle, so the window is as long as the bar. For a
    // bottom bar whose top is at 600 and a height of 200, r becomes 600 to 800 and then moves up
    // to 400 to 600.
    if (Horizontal(style)) {
        r.bottom = r.top + floatRect.Height();
        r.OffsetRect(0, (style & AUTOHIDE_TOP) ? 22 : -floatRect.Height());
    } else {
        r.right = r.left + floatRect.Width();
        r.OffsetRect((style & AUTOHIDE_LEFT) ? 24 : -floatRect.Width(), 0);
    }
    // This slide is not meant to be seen: it records the old page's window size and stops the
    // watch timer, and the kSlideOut call at the end replaces its timer.
    floatWnd.Slide(CAutoHideFloatWnd::kSlideIn, 300);
    // The window may be shrunk only now, after Slide has recorded its size; the other way round,
    // the old page would be saved with the collapsed rectangle.
    floatWnd.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (current >= 0 && size_t(current) < pages.size() && pages[size_t(current)]->page != nullptr) {
        pages[size_t(current)]->page->ShowWindow(SW_HIDE);
        pages[size_t(current)]->page->SetParent(source->BarWindow());
    }
    CHidePageItem* page = pages[size_t(index)];
    if (page->page != nullptr)
        page->page->SetParent(&floatWnd);
    floatWnd.SetTitle(page->title);
    floatWnd.SetPageItem(page);
    if (auto* host = dynamic_cast<IAutoHideHost*>(AfxGetMainWnd()))
        if (CWnd* raise = host->AutoHideRaiseTarget())
            raise->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CWnd* frame = bar->GetParent();
    frame->ScreenToClient(&r);
    // On top of its siblings: a frame's view (created before the bars) would otherwise cover it.
    floatWnd.SetWindowPos(&CWnd::wndTop, r.left, r.top, r.Width(), r.Height(),
                          SWP_NOACTIVATE | SWP_HIDEWINDOW);
    // StepRect works from this rectangle, so it must be set before the slide's first tick.
    floatWnd.SetFullRect(r);
    if (page->page != nullptr) {
        // Measured after the window has its final size, since the page is fitted to the client
        // area.
        CRect client;
        floatWnd.GetClientRect(&client);
        page->page->MoveWindow(client);
        page->page->ShowWindow(SW_SHOW);
    }
    current = index;
    floatWnd.Slide(CAutoHideFloatWnd::kSlideOut, 300);
}

// Posted, not sent, so the caller's handler is finished before the group and its window go away.
// The message carries the group's address, which OnRestore checks before using it.
void CHideItem::RequestRestore() {
    if (bar != nullptr && bar->GetSafeHwnd() != nullptr)
        bar->PostMessage(CAutoHideBar::WM_AUTOHIDE_RESTORE, 0, reinterpret_cast<LPARAM>(this));
}

void CHideItem::Restore() {
    // Destroying floatWnd would also destroy any page still inside it, so the current page is
    // handed back first. The other pages went back when ShowPage replaced them.
    if (current >= 0 && size_t(current) < pages.size() && pages[size_t(current)]->page != nullptr)
        pages[size_t(current)]->page->SetParent(source->BarWindow());
    // An empty page list is also what marks this group for deletion in RemoveEmptyGroups.
    RemoveAllPages();
    if (floatWnd.GetSafeHwnd() != nullptr)
        floatWnd.DestroyWindow();
    if (source != nullptr) {
        source->BarWindow()->ShowWindow(SW_SHOW);
        source->LayoutPages();
    }
}

// ---- The tab bar ----

BEGIN_MESSAGE_MAP(CAutoHideBar, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_MESSAGE(WM_AUTOHIDE_RESTORE, OnRestore)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

CAutoHideBar::~CAutoHideBar() {
    for (CHideItem* item : m_items)
        delete item;
    m_items.clear();
}

BOOL CAutoHideBar::Create(CWnd* frame, DWORD style, UINT id) {
    // `style` carries bar flags and window style bits together. This mask and the one given to
    // CreateEx are exact complements, so each bit goes to one of the two uses.
    m_barStyle = style & 0x40FFFF;
    const bool vertical = (style & AUTOHIDE_VERT) != 0;
    // Font angles are in tenths of a degree, so -900 turns the text a quarter clockwise for bars
    // that stand upright.
    m_font.CreateFont(13, 0, vertical ? -900 : 0, vertical ? -900 : 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, 0, 0, 0, 16, "Tahoma");
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                     GetSysColorBrush(COLOR_BTNFACE));
    return CreateEx(0, cls, "", (style & 0xFFBF0000) | WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), frame,
                    id);
}

void CAutoHideBar::HidePageBar(IAutoHideSource* source) {
    // Set before AddPageItem, because the group and its slide-out window take a copy of these
    // flags.
    m_barStyle |= AUTOHIDE_VISIBLE;
    auto* item = new CHideItem;
    item->AddPageItem(source, this, m_barStyle);
    m_items.push_back(item);
    Invalidate();
}

void CAutoHideBar::RemoveEmptyGroups() {
    for (auto it = m_items.begin(); it != m_items.end();) {
        if ((*it)->pages.empty()) {
            // m_active must not keep pointing to a group that is about to be deleted, since
            // OnMouseLeave uses it.
            if (m_active == *it)
                m_active = nullptr;
            delete *it;
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    // Without the visible flag, the layout started below makes OnSizeParent hide the bar and leave
    // its space to the others.
    if (m_items.empty())
        m_barStyle &= ~DWORD(AUTOHIDE_VISIBLE);
    Invalidate();
    if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent()))
        frame->RecalcLayout();
}

LRESULT CAutoHideBar::OnRestore(WPARAM, LPARAM item) {
    auto* group = reinterpret_cast<CHideItem*>(item);
    // The group may have been deleted while the message was waiting. The address is only compared
    // here and is not followed until it is found in the list.
    if (std::find(m_items.begin(), m_items.end(), group) == m_items.end())
        return 0; // already gone
    group->Restore();
    RemoveEmptyGroups();
    return 0;
}

LRESULT CAutoHideBar::OnSizeParent(WPARAM, LPARAM lParam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // Answers the frame's layout round, in which each bar cuts its own strip from layout->rect. A
    // bar without the visible flag takes nothing and hides itself.
    if (!(m_barStyle & AUTOHIDE_VISIBLE)) {
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        return 0;
    }
    CRect remaining(layout->rect);
    const CRect place = PlaceBar(m_barStyle, remaining, &layout->sizeTotal);
    if (place.IsRectEmpty())
        return 0;
    layout->rect = remaining;
    // A null hDWP means that the frame is only asking for sizes, so no window may be moved.
    if (layout->hDWP != nullptr) {
        AfxRepositionWindow(layout, m_hWnd, &place);
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    return 0;
}

// Cuts the bar's strip from `remaining` and adds its thickness to `total`, which may be null. For
// a bottom bar in 800 by 600 the thickness is 24 - 2 = 22: the bar gets rows 578 to 600,
// `remaining` ends at 578 and total->cy grows by 22. If less than 24 pixels are left, the bar
// takes what there is.
CRect CAutoHideBar::PlaceBar(DWORD barStyle, CRect& remaining, SIZE* total) {
    if (!(barStyle & AUTOHIDE_VISIBLE) || !(barStyle & (AUTOHIDE_HORZ | AUTOHIDE_VERT)))
        return CRect(0, 0, 0, 0);
    int cx = std::min(24, remaining.Width()), cy = std::min(24, remaining.Height());
    CRect bar;
    if (barStyle & AUTOHIDE_HORZ) {
        if (barStyle & AUTOHIDE_BOTTOM)
            cy = std::max(cy - 2, 0);
        if (total != nullptr) {
            total->cy += cy;
            total->cx = std::max<LONG>(total->cx, cx);
        }
        if (barStyle & AUTOHIDE_TOP) {
            bar = CRect(remaining.left, remaining.top, remaining.right, remaining.top + cy);
            remaining.top += cy;
        } else {
            bar = CRect(remaining.left, remaining.bottom - cy, remaining.right, remaining.bottom);
            remaining.bottom -= cy;
        }
    } else {
        if (total != nullptr) {
            total->cx += cx;
            total->cy = std::max<LONG>(total->cy, cy);
        }
        if (barStyle & AUTOHIDE_LEFT) {
            bar = CRect(remaining.left, remaining.top, remaining.left + cx, remaining.bottom);
            remaining.left += cx;
        } else {
            bar = CRect(remaining.right - cx, remaining.top, remaining.right, remaining.bottom);
            remaining.right -= cx;
        }
    }
    return bar;
}

// Groups start 2 pixels in and stand 20 apart. With a current tab of 119 and an icon tab of 21,
// the first group covers 2 to 142 and the next starts at 162.
void CAutoHideBar::LayoutGroups(HDC dc, const CRect& drawing) {
    CRect r = drawing;
    if (m_barStyle & AUTOHIDE_HORZ) {
        r.left += 2;
        if (m_barStyle & AUTOHIDE_TOP)
            r.bottom -= 3;
        else
            r.top += 2;
    } else {
        r.top += 2;
        if (m_barStyle & AUTOHIDE_LEFT)
            r.right -= 3;
        else
            r.left += 2;
    }
    HGDIOBJ old = SelectObject(dc, m_font.GetSafeHandle());
    for (CHideItem* item : m_items) {
        item->Layout(dc, r);
        if (m_barStyle & AUTOHIDE_HORZ)
            r.left += 20;
        else
            r.top += 20;
    }
    SelectObject(dc, old);
}

void CAutoHideBar::OnPaint() {
    PAINTSTRUCT ps;
    HDC target = ::BeginPaint(m_hWnd, &ps);
    CRect client;
    GetClientRect(&client);
    if (m_barStyle & AUTOHIDE_TOP)
        client.bottom -= 1;
    if (m_barStyle & AUTOHIDE_LEFT)
        client.right -= 1;
    HDC dc = CreateCompatibleDC(target);
    // Drawn into a bitmap first to avoid flicker. The size is at least 1 by 1, because a zero size
    // would not give a bitmap of the requested kind.
    HBITMAP bitmap =
        CreateCompatibleBitmap(target, std::max(client.Width(), 1), std::max(client.Height(), 1));
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH fill = CreateSolidBrush(RGB(247, 243, 233));
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    HBRUSH grey = CreateSolidBrush(kGrey);
    FrameRect(dc, &client, grey);
    DeleteObject(grey);
    // Layout runs with each paint, so the rectangles used for hit tests are those of the tabs last
    // drawn.
    LayoutGroups(dc, client);
    HGDIOBJ oldFont = SelectObject(dc, m_font.GetSafeHandle());
    SetBkMode(dc, TRANSPARENT);
    for (CHideItem* item : m_items)
        item->Draw(dc);
    SelectObject(dc, oldFont);
    BitBlt(target, 0, 0, client.Width(), client.Height(), dc, 0, 0, SRCCOPY);
    // The bitmap has to be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ::EndPaint(m_hWnd, &ps);
}

void CAutoHideBar::OnMouseMove(UINT, CPoint) {
    // One request yields at most one hover and one leave message, so each mouse move asks again.
    // Resting for 400 ms then opens a page just as a click does.
    TRACKMOUSEEVENT t{};
    t.cbSize = sizeof t;
    t.dwFlags = TME_HOVER | TME_LEAVE;
    t.hwndTrack = m_hWnd;
    t.dwHoverTime = 400;
    TrackMouseEvent(&t);
}

void CAutoHideBar::HitGroups(CPoint p) {
    m_active = nullptr;
    for (CHideItem* item : m_items) {
        if (item->rect.PtInRect(p)) {
            item->HitTab(p);
            // Set after HitTab has started the slide: the cursor is still on the tab bar, outside
            // the slide-out window, and the first watch tick would close it again. Groups that
            // were not hit lose their hold and close on their next tick.
            item->floatWnd.SetKeepOpen(TRUE);
            m_active = item;
        } else {
            item->floatWnd.SetKeepOpen(FALSE);
        }
    }
    // Repainting also lays the tabs out again, which moves the title to the page that is now
    // current.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
}

void CAutoHideBar::OnLButtonDown(UINT, CPoint p) {
    HitGroups(p);
}

void CAutoHideBar::OnMouseHover(UINT, CPoint p) {
    HitGroups(p);
}

void CAutoHideBar::OnMouseLeave() {
    // Ends the hold without closing the window. If the cursor went into it, it stays open;
    // otherwise its next watch tick slides it back.
    if (m_active != nullptr)
        m_active->floatWnd.SetKeepOpen(FALSE);
    m_active = nullptr;
}
