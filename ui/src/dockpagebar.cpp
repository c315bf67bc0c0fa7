/*
 * Runs a docking bar that holds several page windows behind one caption, with a tab strip at the
 * bottom once there are two pages. Pages stand in m_PageList in tab order, and m_nActivePage is an
 * index into it. CalcClientRect makes room for caption and tabs outside the client area,
 * LayoutPages sets the places of pages and tabs, and OnNcPaint draws from those. Painting also
 * records where the caption buttons are, which OnNcHitTest turns into hit codes for the mouse
 * handlers. Dragging a tab reorders the list, and the pin folds the bar into the auto-hide bar on
 * its side.
 */
#include "ui/dockpagebar.h"

#include <algorithm>
#include <new>

namespace {

const COLORREF kBarBack = RGB(38, 45, 53);
const COLORREF kTabStrip = RGB(65, 69, 75);
const COLORREF kActiveTab = RGB(85, 90, 96);
const COLORREF kActiveCaption = RGB(58, 62, 69);
const COLORREF kInactive = RGB(128, 128, 128);
// CalcClientRect and OnNcPaint both take this off the bottom, while TabStripRect places the tabs
// with numbers of its own, so the two must be changed together.
constexpr int kTabStripHeight = 24;

// Draws text fitted into `width` pixels with the DC's font.
CString FitFor(CDC* dc, const CString& text, int width) {
    return FitTabText(text, [&](const CString& t) { return dc->GetTextExtent(t).cx <= width; });
}

} // namespace

CString FitTabText(const CString& text, const std::function<bool(const CString&)>& fits) {
    CString t = text;
    bool cut = false;
    // Each round drops two characters, and after a cut two more make way for the dots. If 8
    // characters fit, a text of 12 goes to 10, then 8, and comes out as 6 characters and the dots.
    // At most ten rounds run, so no more than 22 characters are dropped.
    for (int i = 0; i < 10 && !t.IsEmpty() && !fits(t); ++i) {
        t = t.Left(std::max(0, t.GetLength() - 2));
        cut = true;
    }
    if (cut) {
        t = t.Left(std::max(0, t.GetLength() - 2));
        t += "...";
    }
    return t;
}

// Tabs that fit keep their widths. Each ends one pixel short so that the next begins exactly w
// further on: from 0, widths 30 and 40 give 0 to 29 and 30 to 69. There is one result for each
// width, in the same order, and LayoutPages relies on that.
std::vector<CRect> LayoutTabs(const CRect& strip, const std::vector<int>& widths) {
    std::vector<CRect> out;
    int total = 0;
    for (int w : widths)
        total += w;
    int x = strip.left;
    const bool squeeze = total > strip.Width();
    for (int w : widths) {
        if (squeeze) {
            // In a crowded strip a tab is capped at an equal share, but a narrower one keeps its
            // width: 80 and 30 in 100 pixels become 50 and 30. The division stands inside the
            // loop, so an empty list never reaches it.
            const int share = std::min(strip.Width() / static_cast<int>(widths.size()), w);
            out.emplace_back(x, strip.top, x + share, strip.bottom);
        } else {
            out.emplace_back(x, strip.top, x + w - 1, strip.bottom);
        }
        x = out.back().right + 1;
    }
    return out;
}

// ---- caption buttons ----

void CDockItemBase::Paint(CDC* dc, BOOL) {
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    // Pushed wins over raised, and with neither flag the button stays flat. Swapping the two
    // colours makes the edge look sunk or raised.
    if (m_bPushed)
        dc->Draw3dRect(GetRect(), shadow, light);
    else if (m_bRaised)
        dc->Draw3dRect(GetRect(), light, shadow);
}

void CDockCloseButton::Paint(CDC* dc, BOOL active) {
    CDockItemBase::Paint(dc, active);
    const COLORREF oldColour = dc->SetTextColor(active ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CFont font;
    // CreatePointFont scales with the DC's resolution, and the MulDiv cancels that, so the glyph
    // stays about 10 pixels high: 75 at 96 dots per inch, 38 at 192. In Marlett the letter r is
    // the close cross.
    font.CreatePointFont(::MulDiv(75, 96, dc->GetDeviceCaps(LOGPIXELSX)), "Marlett", dc);
    CFont* oldFont = dc->SelectObject(&font);
    dc->TextOut(m_ptOrg.x + 2, m_ptOrg.y + 2, "r");
    // The font must leave the DC before its destructor deletes the GDI object.
    dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
}

void CDockPinButton::Paint(CDC* dc, BOOL active) {
    CDockItemBase::Paint(dc, active);
    CPen pen(PS_SOLID, 1, active ? RGB(255, 255, 255) : RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    const int x = m_ptOrg.x;
    const int y = m_ptOrg.y;
    // LineTo does not paint its end point, so a stroke down to y + 11 stops at y + 10. The list
    // must hold at least one point.
    auto line = [&](std::initializer_list<CPoint> points) {
        const CPoint* p = points.begin();
        dc->MoveTo(*p);
        for (++p; p != points.end(); ++p)
            dc->LineTo(*p);
    };
    // The first shape has its needle pointing left, the second has it pointing down.
    if (m_bHorzPin) {
        line({{x + 5, y + 4}, {x + 10, y + 4}, {x + 10, y + 8}, {x + 5, y + 8}});
        line({{x + 5, y + 7}, {x + 10, y + 7}});
        line({{x + 5, y + 2}, {x + 5, y + 11}});
        line({{x + 1, y + 6}, {x + 5, y + 6}});
    } else {
        line({{x + 4, y + 8}, {x + 4, y + 3}, {x + 8, y + 3}, {x + 8, y + 8}});
        line({{x + 7, y + 3}, {x + 7, y + 8}});
        line({{x + 2, y + 8}, {x + 11, y + 8}});
        line({{x + 6, y + 8}, {x + 6, y + 12}});
    }
    dc->SelectObject(old);
}

// ---- one tab ----

void CDockPageItem::Draw(CDC* dc, BOOL active) {
    CRect r = m_rect;
    r.top += 2;
    if (active) {
        // Starting one pixel further left covers the separator line that an inactive tab before it
        // has drawn at its right edge.
        dc->FillSolidRect(CRect(r.left - 1, r.top, r.right, r.bottom), kActiveTab);
        CPen pen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(r.left - 1, r.bottom);
        dc->LineTo(r.right, r.bottom);
        dc->MoveTo(r.right - 1, r.top);
        dc->LineTo(r.right - 1, r.bottom + 1);
        dc->SelectObject(old);
        r.bottom -= 2;
        dc->SetTextColor(RGB(0, 0, 0));
        if (m_pWnd && m_pWnd->m_hWnd)
            m_pWnd->ShowWindow(SW_SHOW);
    } else {
        CPen pen(PS_SOLID, 1, kInactive);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(r.right, r.top + 5);
        dc->LineTo(r.right, r.bottom - 1);
        dc->SelectObject(old);
        dc->SetTextColor(kInactive);
        if (m_pWnd && m_pWnd->m_hWnd)
            m_pWnd->ShowWindow(SW_HIDE);
    }
    r.left += 3;
    r.right -= 2;
    // A tab squeezed to 16 pixels or less inside its margins drops the icon and leaves the room to
    // the text.
    if (r.Width() > 16 && m_hIcon) {
        ::DrawIconEx(dc->m_hDC, r.left, r.top + 3, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
        r.left += 22;
    }
    if (!m_strText.IsEmpty()) {
        r.top += 2;
        const CString text = FitFor(dc, m_strText, r.Width());
        dc->SetBkMode(TRANSPARENT);
        dc->DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

// ---- the bar ----

IMPLEMENT_DYNAMIC(CDockPageBar, CSizingControlBar)

BEGIN_MESSAGE_MAP(CDockPageBar, CSizingControlBar)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_NCHITTEST()
ON_WM_NCPAINT()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDockPageBar::CDockPageBar() : m_PageList(10), m_ContextList(10) {
    m_szMinHorz = CSize(50, 50);
    m_szMinVert = CSize(60, 60);
    m_szMinFloat = CSize(150, 150);
}

CDockPageBar::~CDockPageBar() {
    // The bar owns the page items but not the page windows they point to, which are not deleted
    // here.
    for (POSITION pos = m_PageList.GetHeadPosition(); pos;)
        delete static_cast<CDockPageItem*>(m_PageList.GetNext(pos));
    m_PageList.RemoveAll();
    for (POSITION pos = m_ContextList.GetHeadPosition(); pos;) {
        auto* context = static_cast<CDockPageBarContext*>(m_ContextList.GetNext(pos));
        for (POSITION b = context->m_NewBarList.GetHeadPosition(); b;) {
            auto* bar = static_cast<CDockPageBar*>(context->m_NewBarList.GetNext(b));
            // The window is destroyed while the object is still a whole CDockPageBar; left to a
            // base class destructor, the overrides of this class would no longer be reached.
            if (bar->m_hWnd)
                bar->DestroyWindow();
            delete bar;
        }
        context->m_NewBarList.RemoveAll();
    }
    m_ContextList.RemoveAll();
}

int CDockPageBar::OnCreate(LPCREATESTRUCT cs) {
    if (CSizingControlBar::OnCreate(cs) == -1)
        return -1;
    if (m_font.CreatePointFont(85, "Tahoma"))
        SetFont(&m_font);
    m_bActive = FALSE;
    return 0;
}

BOOL CDockPageBar::AddPage(CWnd* wnd, LPCSTR text, UINT iconId) {
    // SetParent below expects a window with the child style and without the popup style.
    if (!(wnd->GetStyle() & WS_CHILD))
        wnd->ModifyStyle(WS_POPUP, WS_CHILD);
    auto* item = new (std::nothrow) CDockPageItem;
    if (!item) {
        ToolkitTrace(" CDockPageBar::AddPage new pItem Failed !");
        return FALSE;
    }
    item->m_pWnd = wnd;
    wnd->SetParent(this);
    item->m_strText = text;
    {
        // Measured with the font that OnNcPaint selects for the tabs, since the layout is built on
        // this width.
        CClientDC dc(this);
        CFont* old = m_font.m_hObject ? dc.SelectObject(&m_font) : nullptr;
        item->m_nWidth = dc.GetTextExtent(item->m_strText).cx;
        if (old)
            dc.SelectObject(old);
    }
    if (iconId != 0) {
        item->m_hIcon = static_cast<HICON>(
            ::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(iconId), IMAGE_ICON, 16, 16, 0));
        item->m_nWidth += 18;
    }
    // Nine pixels of margin are added last: a text of 50 pixels with an icon gives 50 + 18 + 9 =
    // 77.
    item->m_nWidth += 9;
    CRect client;
    GetClientRect(&client);
    wnd->MoveWindow(&client);
    wnd->ShowWindow(SW_HIDE);
    // The page must be in the list before the frame change below, because CalcClientRect counts
    // the pages to decide whether to keep room for the strip.
    m_PageList.AddTail(item);
    // The second page brings the tab strip, which the client area leaves room for.
    if (GetPageCount() == 2 && m_hWnd)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    UpdateWnd();
    return TRUE;
}

void CDockPageBar::EnableDocking(DWORD dockStyle) {
    m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY;
    // The context is made once; a later call changes the allowed sides alone. The same pointer
    // also goes into m_ContextList, which the destructor walks for the bars it holds.
    if (!m_pDockContext) {
        auto* context = new (std::nothrow) CDockPageBarContext(this);
        if (!context) {
            ToolkitTrace(" CDockPageBar::EnableDocking new m_pDockContext Failed !");
            return;
        }
        m_pDockContext = context;
        m_ContextList.AddTail(context);
    }
    // Without an owner the bar's commands go to its parent (the class library's bars fall back to it).
}

CDockPageItem* CDockPageBar::GetPageItem(int index) {
    return const_cast<CDockPageItem*>(Item(index));
}

const CDockPageItem* CDockPageBar::Item(int index) const {
    // An index out of range gives null, including the negative one of a bar with no active page.
    // The accessors below turn that into a null or an empty title.
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    POSITION pos = m_PageList.FindIndex(index);
    return pos ? static_cast<const CDockPageItem*>(m_PageList.GetAt(pos)) : nullptr;
}

CWnd* CDockPageBar::PageWindow(int index) {
    const CDockPageItem* item = Item(index);
    return item ? item->m_pWnd : nullptr;
}

CString CDockPageBar::PageTitle(int index) const {
    const CDockPageItem* item = Item(index);
    return item ? item->m_strText : CString();
}

HICON CDockPageBar::PageIcon(int index) const {
    const CDockPageItem* item = Item(index);
    return item ? item->m_hIcon : nullptr;
}

BOOL CDockPageBar::GetPageIndex(CWnd* wnd, int* index) {
    *index = -1;
    if (!wnd)
        return FALSE;
    int i = 0;
    for (POSITION pos = m_PageList.GetHeadPosition(); pos; ++i)
        if (static_cast<CDockPageItem*>(m_PageList.GetNext(pos))->m_pWnd == wnd) {
            *index = i;
            return TRUE;
        }
    return FALSE;
}

BOOL CDockPageBar::SetActivePage(int index) {
    // Asking for the current page does nothing, not even a repaint. MoveTab therefore sets the
    // index itself and calls UpdateWnd.
    if (index == m_nActivePage)
        return TRUE;
    CDockPageItem* item = GetPageItem(index);
    if (!item)
        return FALSE;
    m_nActivePage = index;
    m_strTitle = item->m_strText;
    SetWindowText(m_strTitle);
    // With one page no tab paints it: show it here.
    for (POSITION pos = m_PageList.GetHeadPosition(); pos;) {
        auto* page = static_cast<CDockPageItem*>(m_PageList.GetNext(pos));
        if (page->m_pWnd && page->m_pWnd->m_hWnd)
            page->m_pWnd->ShowWindow(page == item ? SW_SHOW : SW_HIDE);
    }
    // Sent, not posted, so the new title and tabs are drawn before the call returns.
    SendMessage(WM_NCPAINT);
    Invalidate();
    return TRUE;
}

void CDockPageBar::UpdateWnd() {
    // This makes the first page added the active one. With no pages SetActivePage fails and the
    // index stays negative.
    if (m_nActivePage < 0)
        SetActivePage(0);
    // The layout comes before the repaint, because the tabs are drawn from the rectangles it sets.
    LayoutPages();
    Invalidate();
    SendMessage(WM_NCPAINT);
}

CRect CDockPageBar::TabStripRect() const {
    CRect window;
    GetWindowRect(&window);
    // In window coordinates. A window of 200 by 300 starts with 1, 277, 197, 299; the margins make
    // it 5 to 193 across, and the shift up makes it 274 to 296 down.
    CRect strip(1, window.Height() - 23, window.Width() - 3, window.Height() - 1);
    strip.DeflateRect(4, 0);
    strip.OffsetRect(0, -3);
    return strip;
}

void CDockPageBar::LayoutPages() {
    const int count = GetPageCount();
    if (count == 0 || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    if (count == 1) {
        CDockPageItem* item = GetPageItem(0);
        if (item->m_pWnd && item->m_pWnd->m_hWnd) {
            item->m_pWnd->MoveWindow(&client);
            item->m_pWnd->ShowWindow(SW_SHOW);
        }
        return;
    }
    std::vector<int> widths;
    for (POSITION pos = m_PageList.GetHeadPosition(); pos;)
        widths.push_back(static_cast<CDockPageItem*>(m_PageList.GetNext(pos))->m_nWidth);
    // Tab rectangles are in window coordinates, page rectangles in client coordinates. All pages
    // get the same area, and drawing the tabs decides which one shows.
    const std::vector<CRect> tabs = LayoutTabs(TabStripRect(), widths);
    int i = 0;
    for (POSITION pos = m_PageList.GetHeadPosition(); pos; ++i) {
        auto* item = static_cast<CDockPageItem*>(m_PageList.GetNext(pos));
        item->m_rect = tabs[static_cast<size_t>(i)];
        if (item->m_pWnd && item->m_pWnd->m_hWnd)
            item->m_pWnd->MoveWindow(&client);
    }
}

void CDockPageBar::CalcClientRect(LPRECT rect, UINT dockBarId) {
    CSizingControlBar::CalcClientRect(rect, dockBarId);
    if (!HasCaption() && GetPageCount() == 0)
        return;
    rect->left += 1;
    rect->right -= 1;
    if (!IsFloating()) {
        // Docked bars alone give up room for the caption at the top. PaintGripper later finds the
        // caption by going up from the client area by the same m_cyCaption.
        rect->top += m_cyCaption - 1;
        if (IsHorzDocked())
            rect->right -= 2;
    }
    // Without this the pages would cover the tabs, which are painted outside the client area.
    if (GetPageCount() > 1)
        rect->bottom -= kTabStripHeight;
}

void CDockPageBar::PaintGripper(CDC* dc, CRect client) {
    if (!HasCaption())
        return;
    // The client rectangle arrives in window coordinates and widened by one pixel on both sides.
    // The caption is the band of 16 pixels that starts m_cyCaption above it.
    CRect c = client;
    c.left -= 1;
    c.top -= 1;
    c.top -= m_cyCaption;
    c.bottom = c.top + 16;
    CFont* oldFont = dc->SelectObject(&m_font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    COLORREF oldColour;
    if (m_bActive) {
        dc->FillSolidRect(&c, kActiveCaption);
        oldColour = dc->SetTextColor(RGB(255, 255, 255));
    } else {
        CBrush gray(kInactive);
        dc->FrameRect(&c, &gray);
        oldColour = dc->SetTextColor(RGB(0, 0, 0));
    }
    // The pin button, left of the close button, only where the bar can fold; the title leaves it room.
    m_bPinShown = FoldTarget() != nullptr;
    // The pin costs the title 17 pixels more, the distance between the two buttons, which stand 32
    // and 15 pixels from the right edge.
    const CString title = FitFor(dc, m_strTitle, c.Width() - (m_bPinShown ? 47 : 30));
    dc->TextOut(c.left + 4, c.top + 2, title);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
    // Move stores the places that OnNcHitTest tests, so hits follow the last paint.
    m_btnClose.Move(c.right - 15, c.top + 2);
    m_btnClose.Paint(dc, m_bActive);
    if (m_bPinShown) {
        m_btnPin.Move(c.right - 32, c.top + 2);
        m_btnPin.Paint(dc, m_bActive);
    }
}

void CDockPageBar::OnNcPaint() {
    if (s_bTracking)
        return;
    CWindowDC windowDc(this);
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    CRect k = client;
    // The client rectangle is converted while window still holds its screen position; window
    // itself is moved to 0, 0 only afterwards.
    k.OffsetRect(-window.left, -window.top);
    k.InflateRect(1, 0);
    window.OffsetRect(-window.left, -window.top);

    // Drawing goes to a bitmap first and reaches the window in one copy, which avoids flicker. If
    // the bitmap cannot be made, nothing is painted.
    CDC dc;
    CBitmap bitmap;
    if (!dc.CreateCompatibleDC(&windowDc) ||
        !bitmap.CreateCompatibleBitmap(&windowDc, window.Width(), window.Height()))
        return;
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    CRect inside = window;
    DrawBorders(&dc, inside);
    dc.FillSolidRect(&inside, kBarBack);
    if (m_dwSCBStyle & 0x10) {
        CRect edge;
        for (int e = 0; e < 4; ++e)
            if (GetEdgeRect(window, GetEdgeHTCode(e), edge))
                dc.Draw3dRect(&edge, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
    PaintGripper(&dc, k);
    // This frame runs around the client area, from below the caption down to the tab strip if
    // there is one.
    CRect frame(k.left - 1, window.top, k.right, window.bottom);
    frame.top += m_cyCaption;
    frame.bottom -= 3;
    if (GetPageCount() > 1)
        frame.bottom -= kTabStripHeight;
    CBrush gray(kInactive);
    dc.FrameRect(&frame, &gray);
    if (GetPageCount() > 1) {
        CRect strip = TabStripRect();
        strip.OffsetRect(0, -1);
        dc.FillSolidRect(&strip, kTabStrip);
        CPen pen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
        CPen* oldPen = dc.SelectObject(&pen);
        dc.MoveTo(strip.left, strip.top);
        dc.LineTo(strip.right, strip.top);
        dc.SelectObject(oldPen);
        CFont* oldFont = dc.SelectObject(&m_font);
        int i = 0;
        for (POSITION pos = m_PageList.GetHeadPosition(); pos; ++i)
            static_cast<CDockPageItem*>(m_PageList.GetNext(pos))->Draw(&dc, i == m_nActivePage);
        dc.SelectObject(oldFont);
    }
    // Takes back the widening from above, so that exactly the client area is cut out of the copy
    // and the page is not painted over.
    k.DeflateRect(1, 0);
    windowDc.ExcludeClipRect(&k);
    windowDc.BitBlt(0, 0, window.Width(), window.Height(), &dc, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected, so the old one goes back before the
    // destructors run.
    dc.SelectObject(oldBitmap);
}

void CDockPageBar::OnPaint() {
    CPaintDC dc(this);
    if (IsFloating())
        return;
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(CRect(1, client.bottom - 20, client.right - 1, client.bottom - 1), kBarBack);
}

void CDockPageBar::OnSize(UINT type, int cx, int cy) {
    CSizingControlBar::OnSize(type, cx, cy);
    // A new size changes both the strip and the client area, so tabs and pages are placed again
    // before the repaint.
    LayoutPages();
    Invalidate();
    SendMessage(WM_NCPAINT);
}

LRESULT CDockPageBar::OnNcHitTest(CPoint p) {
    // The base class answers first, and just what it calls client area is looked at further, so
    // its other results stand. Returning a code other than HTCLIENT makes Windows send clicks as
    // non-client messages, which the handlers below take.
    const LRESULT base = CSizingControlBar::OnNcHitTest(p);
    if (base != HTCLIENT)
        return base;
    CRect window;
    GetWindowRect(&window);
    CRect close = m_btnClose.GetRect();
    close.OffsetRect(window.TopLeft());
    // The buttons lie within the caption band, so they must be tested before it.
    if (close.PtInRect(p))
        return HT_DOCK_CLOSE;
    CRect pin = m_btnPin.GetRect();
    pin.OffsetRect(window.TopLeft());
    if (m_bPinShown && pin.PtInRect(p))
        return HT_DOCK_PIN;
    if (CRect(window.left + 1, window.bottom - 23, window.right - 3, window.bottom - 1).PtInRect(p))
        return HT_DOCK_TABS;
    if (CRect(window.left + 1, window.top - 1, window.right - 3, window.top + 15).PtInRect(p))
        return HT_DOCK_CAPTION;
    return HTCLIENT;
}

void CDockPageBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {
    if (!HasCaption())
        return;
    // Focus, cursor and mouse button are polled here during the frame's command updates, so no
    // mouse leave or focus messages need to be followed.
    HWND focus = ::GetFocus();
    const BOOL active = focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
    POINT cursor;
    ::GetCursorPos(&cursor);
    const UINT hit = static_cast<UINT>(SendMessage(WM_NCHITTEST, 0, MAKELPARAM(cursor.x, cursor.y)));
    const BOOL down = (::GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    const BOOL closePushed = hit == HT_DOCK_CLOSE && down;
    const BOOL closeRaised = hit == HT_DOCK_CLOSE && !down;
    const BOOL pinPushed = hit == HT_DOCK_PIN && down;
    const BOOL pinRaised = hit == HT_DOCK_PIN && !down;
    // These updates come often, so the bar is repainted on a change alone. The new values are
    // plain 0 or 1, which the comparison with the stored flags depends on.
    if (active != m_bActive || closePushed != m_btnClose.m_bPushed || closeRaised != m_btnClose.m_bRaised ||
        pinPushed != m_btnPin.m_bPushed || pinRaised != m_btnPin.m_bRaised) {
        m_bActive = active;
        m_btnClose.m_bPushed = closePushed;
        m_btnClose.m_bRaised = closeRaised;
        m_btnPin.m_bPushed = pinPushed;
        m_btnPin.m_bRaised = pinRaised;
        SendMessage(WM_NCPAINT);
    }
}

void CDockPageBar::OnNcLButtonDown(UINT hit, CPoint p) {
    if (!m_bButtonsEnabled)
        return;
    if (hit == HT_DOCK_TABS) {
        CRect window;
        GetWindowRect(&window);
        const CPoint w = p - window.TopLeft();
        int i = 0;
        for (POSITION pos = m_PageList.GetHeadPosition(); pos; ++i) {
            if (static_cast<CDockPageItem*>(m_PageList.GetNext(pos))->m_rect.PtInRect(w)) {
                SetFocus();
                SetActivePage(i);
                // Does not return until the mouse button is up or the capture is lost.
                TrackTabs();
                return;
            }
        }
        return;
    }
    // Hits on the sizing edges go on to the base class, the rest end here. A press on the caption
    // drags the whole bar, while close and pin wait for the release in OnNcLButtonUp.
    if (hit < HTLEFT || hit > HTBOTTOMRIGHT) {
        if (Context())
            Context()->m_bPageDrag = FALSE;
        if (m_pDockBar && hit == HT_DOCK_CAPTION) {
            SetFocus();
            if (m_pDockContext)
                m_pDockContext->StartDrag(p);
        }
        return;
    }
    CSizingControlBar::OnNcLButtonDown(hit, p);
}

void CDockPageBar::OnNcLButtonUp(UINT hit, CPoint) {
    if (!m_bButtonsEnabled)
        return;
    if (hit == HT_DOCK_CLOSE) {
        // Closing hides the bar through its frame and does not destroy it, so the pages stay in
        // the list.
        if (CFrameWnd* site = m_pDockSite ? m_pDockSite : GetDockingFrame())
            site->ShowControlBar(this, FALSE, FALSE);
    } else if (hit == HT_DOCK_PIN) {
        HideToAutoHideBar();
    }
    Default();
    if (::IsWindow(m_hWnd))
        SendMessage(WM_NCPAINT);
}

// Runs a message loop of its own for as long as this window holds the mouse capture. Releasing the
// button ends it, and so does MoveTab when the pointer leaves the strip, since both give up the
// capture. Other messages are dispatched as usual, so painting goes on during the drag.
void CDockPageBar::TrackTabs() {
    SetCapture();
    MSG msg;
    while (::GetCapture() == m_hWnd) {
        // GetMessage has taken WM_QUIT from the queue, so it is posted again for the outer loop to
        // see.
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // msg.pt is in screen coordinates, as MoveTab expects.
            MoveTab(msg.pt);
        } else if (msg.message == WM_LBUTTONUP) {
            ::ReleaseCapture();
        } else {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
}

void CDockPageBar::MoveTab(CPoint screen) {
    CRect window;
    GetWindowRect(&window);
    const CPoint w = screen - window.TopLeft();
    if (!TabStripRect().PtInRect(w)) {
        // Pulled out of the strip: a page drag (which the context does not carry out).
        ::ReleaseCapture();
        if (Context()) {
            // The flag holds for the length of StartDrag, so that the context can tell a page drag
            // from a drag of the whole bar.
            Context()->m_bPageDrag = TRUE;
            Context()->StartDrag(screen);
            Context()->m_bPageDrag = FALSE;
        }
        return;
    }
    int i = 0;
    for (POSITION pos = m_PageList.GetHeadPosition(); pos; ++i) {
        // Saved because GetNext moves pos on, and the swap below needs this item's own position.
        POSITION at = pos;
        auto* item = static_cast<CDockPageItem*>(m_PageList.GetNext(pos));
        if (i == m_nActivePage || !item->m_rect.PtInRect(w))
            continue;
        // The active page trades places with the one under the pointer, and the index follows it:
        // with A, B, C and A active, moving over C gives C, B, A and index 2. UpdateWnd then
        // computes the tab rectangles afresh, so the loop must not go on with the old ones.
        POSITION activePos = m_PageList.FindIndex(m_nActivePage);
        void* active = m_PageList.GetAt(activePos);
        m_PageList.SetAt(activePos, item);
        m_PageList.SetAt(at, active);
        m_nActivePage = i;
        UpdateWnd();
        return;
    }
}

// Maps the dock bar that holds this bar to the auto-hide bar on the same side of the frame. Null
// means the bar cannot fold, because it is not docked on one of the four sides or the frame has no
// such auto-hide bar; PaintGripper then leaves out the pin.
CAutoHideBar* CDockPageBar::FoldTarget() const {
    UINT id = 0;
    switch (m_nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP:
        id = AFX_IDW_AUTOHIDE_TOP;
        break;
    case AFX_IDW_DOCKBAR_LEFT:
        id = AFX_IDW_AUTOHIDE_LEFT;
        break;
    case AFX_IDW_DOCKBAR_RIGHT:
        id = AFX_IDW_AUTOHIDE_RIGHT;
        break;
    case AFX_IDW_DOCKBAR_BOTTOM:
        id = AFX_IDW_AUTOHIDE_BOTTOM;
        break;
    default:
        return nullptr;
    }
    CFrameWnd* frame = m_pDockSite ? m_pDockSite : GetDockingFrame();
    if (!frame || !frame->m_hWnd)
        return nullptr;
    // FromHandlePermanent returns just objects that already exist for a window, and dynamic_cast
    // turns down a window of another class, so both cases end as null.
    return dynamic_cast<CAutoHideBar*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, int(id))));
}

void CDockPageBar::HideToAutoHideBar() {
    CFrameWnd* frame = m_pDockSite ? m_pDockSite : GetDockingFrame();
    if (!frame)
        return;
    if (CAutoHideBar* bar = FoldTarget())
        bar->HidePageBar(this);
    // The layout is computed after the bar has folded, so that the frame can use the space it gave
    // up.
    frame->RecalcLayout();
}
