/*
 * Docks windows as the pages of a tab control, lets them be torn off into floating windows, and
 * paints the tabs itself. m_entries runs parallel to the control's items: docking appends to both
 * and detaching removes from both, so that one index means the same window in each. A button press
 * decides whether a drag is allowed, a mouse move starts it, and the release either detaches the
 * window or leaves it docked. CTabHostWnd holds the control, and on each resize first sizes it and
 * then refits the pages.
 */
#include "ui/vyktabctrl.h"
#include "tab_row.h"

#include <cstring>

namespace {
constexpr int kItemWidth = 115;
constexpr int kItemHeight = 41;
constexpr COLORREF kPageRing = RGB(0x26, 0x2D, 0x35);
constexpr COLORREF kRowBack = RGB(0x42, 0x44, 0x48);
constexpr COLORREF kTitleColour = RGB(0xE1, 0xE1, 0xE1);
} // namespace

// Cuts the title to fit szTitle with its terminator, without splitting a double-byte character.
// With room for 5 bytes, one ASCII character and three double-byte ones take 1 + 2 + 2, and the
// last is dropped whole. A null title gives an empty string.
CString TabTitle(LPCSTR title) {
    const size_t length = title ? std::strlen(title) : 0;
    size_t cut = 0;
    while (cut < length) {
        // A byte from 0x81 up takes the next byte with it; as the last byte of the string it
        // counts alone.
        const size_t step = (static_cast<unsigned char>(title[cut]) >= 0x81 && cut + 1 < length) ? 2 : 1;
        if (cut + step > sizeof(TabWndEntry::szTitle) - 1)
            break;
        cut += step;
    }
    return CString(title ? title : "", static_cast<int>(cut));
}

// While m_bSysLock is set, reports key presses and button messages as input to swallow. The client
// range covers the left and right buttons, the non-client range the middle one too. Mouse moves
// and painting still pass.
BOOL CVykTabCtrl::FilterLockedInput(const MSG* msg) {
    if (!UiApp().m_bSysLock)
        return FALSE;
    const UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || (m >= WM_LBUTTONDOWN && m <= WM_RBUTTONDBLCLK) ||
           (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK);
}

BEGIN_MESSAGE_MAP(CVykTabCtrl, CTabCtrl)
ON_WM_CREATE()
ON_NOTIFY_REFLECT(TCN_SELCHANGE, OnSelChange)
ON_WM_MEASUREITEM()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CVykTabCtrl::CVykTabCtrl() {
    m_hArrow = ::LoadCursor(nullptr, IDC_ARROW);
    m_hDrag = static_cast<HCURSOR>(
        ::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(499), IMAGE_CURSOR, 64, 64, LR_DEFAULTCOLOR));
    // Without the cursor resource a drag still gets a visible cursor of its own.
    if (!m_hDrag)
        m_hDrag = ::LoadCursor(nullptr, IDC_SIZEALL);
}

CVykTabCtrl::~CVykTabCtrl() = default;

int CVykTabCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CTabCtrl::OnCreate(cs) == -1)
        return -1;
    SetItemSize(CSize(kItemWidth, kItemHeight));
    return 0;
}

BOOL CVykTabCtrl::PreTranslateMessage(MSG* msg) {
    // TRUE ends the handling here: the message is not dispatched to any window.
    if (FilterLockedInput(msg))
        return TRUE;
    return CTabCtrl::PreTranslateMessage(msg);
}

// Gives the docked window as a CFrameUI, or null when the index is out of range, the window is
// gone or it is of another class. The drawing code then leaves out the tab face and draws the text
// alone.
CFrameUI* CVykTabCtrl::FrameOf(int index) const {
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    CWnd* wnd = m_entries[static_cast<size_t>(index)].pWnd;
    if (!wnd || !::IsWindow(wnd->m_hWnd) || !wnd->IsKindOf(RUNTIME_CLASS(CFrameUI)))
        return nullptr;
    return static_cast<CFrameUI*>(wnd);
}

// Compares with the titles as TabTitle cut them, which is also what SelectedText reads back from
// the control. The lowest index wins if a title occurs twice; -1 means none.
int CVykTabCtrl::FindByTitle(const CString& title) const {
    for (int i = 0; i < GetEntryCount(); ++i)
        if (title == m_entries[static_cast<size_t>(i)].szTitle)
            return i;
    return -1;
}

CString CVykTabCtrl::SelectedText() const {
    char text[64] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    // One less than the zeroed buffer, so the text stays terminated.
    item.cchTextMax = 63;
    const int sel = GetCurSel();
    if (sel < 0 || !GetItem(sel, &item))
        return CString();
    return CString(text);
}

// The control's display area, widened by 6 pixels at the left, right and bottom. A display area of
// (4, 45, 396, 296) gives (-2, 45, 402, 302); the top stays, so that a page does not cover the
// tabs.
CRect CVykTabCtrl::PageRect() {
    CRect page;
    GetClientRect(&page);
    AdjustRect(FALSE, &page);
    page.left -= 6;
    page.right += 6;
    page.bottom += 6;
    return page;
}

// Docks a window as the last tab. Null, or a window that is already docked, is refused. The new
// page stays hidden unless select is set, and selectFirst has an effect only together with select.
BOOL CVykTabCtrl::AddTabWnd(CWnd* wnd, CString title, BOOL fixed, BOOL selectFirst, BOOL select) {
    CSingleLock lock(&m_lock, TRUE);
    if (!wnd || FindTabWnd(wnd, nullptr))
        return FALSE;
    if (fixed)
        m_pFixedWnd = wnd;
    TabWndEntry entry;
    entry.pWnd = wnd;
    const CString cut = TabTitle(title);
    // TabTitle stops at least one byte short of the array's size, so the copy cannot run past it.
    std::memcpy(entry.szTitle, static_cast<LPCSTR>(cut), static_cast<size_t>(cut.GetLength()));
    m_entries.push_back(entry);
    // Appended at the end like the entry above, which keeps both lists in the same order.
    InsertItem(GetItemCount(), cut);
    wnd->SetParent(this);
    // A docked page has no caption of its own: a CFrameUI removes its caption and menu itself,
    // other windows lose the style bits.
    if (wnd->IsKindOf(RUNTIME_CLASS(CFrameUI)))
        static_cast<CFrameUI*>(wnd)->ShowCaptionAndMenu(FALSE);
    else
        wnd->ModifyStyle(WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, SWP_FRAMECHANGED);
    wnd->ModifyStyle(WS_POPUP, WS_CHILD);
    const CRect page = PageRect();
    wnd->MoveWindow(&page, TRUE);
    // Placed but hidden; ShowTabWnd is what makes a page visible.
    wnd->SetWindowPos(&CWnd::wndNoTopMost, page.left, page.top, page.Width(), page.Height(), SWP_HIDEWINDOW);
    if (select) {
        const int index = selectFirst ? 0 : GetItemCount() - 1;
        // SetCurSel sends no TCN_SELCHANGE, so OnSelChange does not run and the page has to be
        // shown here.
        SetCurSel(index);
        ShowTabWnd(index);
    }
    return TRUE;
}

// Takes a window out of the tabs and makes it a top-level one, either hidden or shown at rect,
// which is in screen coordinates. The fixed window and the last remaining tab are refused, so the
// control does not run empty. Callers may already hold m_lock, which therefore has to allow a
// second entry by the same thread.
BOOL CVykTabCtrl::DetachTabWnd(CWnd* wnd, const RECT* rect, BOOL hide) {
    CSingleLock lock(&m_lock, TRUE);
    if (GetItemCount() <= 1 || !wnd || wnd == m_pFixedWnd)
        return FALSE;
    // A frame that takes no input (the user lacks its right) stays docked: floating, it could not be
    // closed or docked back.
    if (!hide && !wnd->IsWindowEnabled())
        return FALSE;
    int index = -1;
    if (FindTabWnd(wnd, &index)) {
        // A copy, because the erase below destroys the element and the title is needed after it.
        const TabWndEntry entry = m_entries[static_cast<size_t>(index)];
        const bool isFrame = wnd->IsKindOf(RUNTIME_CLASS(CFrameUI));
        if (isFrame)
            static_cast<CFrameUI*>(wnd)->m_bFloating = TRUE;
        m_entries.erase(m_entries.begin() + index);
        // The reverse of AddTabWnd: popup instead of child, no parent, and the caption back.
        wnd->ModifyStyle(WS_CHILD, WS_POPUP);
        wnd->SetParent(nullptr);
        if (isFrame)
            static_cast<CFrameUI*>(wnd)->ShowCaptionAndMenu(TRUE);
        else
            wnd->ModifyStyle(0, WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                             SWP_FRAMECHANGED);
        wnd->SetWindowText(entry.szTitle);
        if (hide)
            wnd->ShowWindow(SW_HIDE);
        CRect target;
        if (rect) {
            target = *rect;
        } else {
            // Without a rectangle the window takes the size of this control, moved 8 pixels right
            // and 18 down.
            GetClientRect(&target);
            target.OffsetRect(8, 18);
            ClientToScreen(&target);
        }
        wnd->MoveWindow(&target, TRUE);
        if (!hide)
            wnd->ShowWindow(SW_SHOWNORMAL);
        // The tab item still has the index that the entry had before it was erased.
        DeleteItem(index);
        // At least one tab is left, since a count of 1 or less was refused at the start.
        const int last = GetItemCount() - 1;
        SetCurSel(last);
        ShowTabWnd(last);
    }
    // The tabs after the removed one have moved down by one, so the remembered hover index no
    // longer fits.
    m_hoverIndex = -1;
    return TRUE;
}

// An index outside the list, such as -1 for no selection, hides all the docked windows. Entries
// whose window no longer exists are skipped.
void CVykTabCtrl::ShowTabWnd(int index) {
    // The others are hidden first: the shown window is then drawn whole, every child included, after
    // whatever the hiding uncovered.
    CWnd* shown = nullptr;
    for (int i = 0; i < GetEntryCount(); ++i) {
        CWnd* wnd = m_entries[static_cast<size_t>(i)].pWnd;
        if (!wnd || !::IsWindow(wnd->m_hWnd))
            continue;
        if (i == index)
            shown = wnd;
        else
            wnd->ShowWindow(SW_HIDE);
    }
    if (shown) {
        shown->ShowWindow(SW_SHOWNORMAL);
        shown->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

// Closes the selected page. It is detached hidden first, so its tab is gone before the window gets
// WM_CLOSE; if DetachTabWnd refuses, the page stays open.
void CVykTabCtrl::DelSelTab() {
    CSingleLock lock(&m_lock, TRUE);
    const CString text = SelectedText();
    const int index = FindByTitle(text);
    if (index >= 0) {
        CWnd* wnd = m_entries[static_cast<size_t>(index)].pWnd;
        if (DetachTabWnd(wnd, nullptr, TRUE)) {
            // DetachTabWnd has just marked the frame as floating, which does not hold for one that
            // is about to close.
            if (wnd->IsKindOf(RUNTIME_CLASS(CFrameUI)))
                static_cast<CFrameUI*>(wnd)->m_bFloating = FALSE;
            // Posted, not sent: the window closes from the message loop, after this method has
            // returned and released m_lock.
            wnd->PostMessage(WM_CLOSE);
        }
    }
    m_bDragAllowed = FALSE;
    m_hoverIndex = -1;
}

// Removes every tab but the first and asks all work frames to close, whether docked or floating.
// The windows are not detached one by one; their tabs go at once and WM_CLOSE follows by post.
void CVykTabCtrl::CloseAllTabs() {
    CSingleLock lock(&m_lock, TRUE);
    m_hoverIndex = -1;
    // Runs from the end, so that a removal does not shift the indexes still to come.
    for (int i = GetItemCount() - 1; i >= 1; --i) {
        if (i < GetEntryCount())
            m_entries.erase(m_entries.begin() + i);
        DeleteItem(i);
    }
    ToolkitApp& app = UiApp();
    for (int f = 0; f < WORK_FRAME_COUNT; ++f) {
        CFrameUI* frame = app.m_pWorkFrames[f];
        if (frame && ::IsWindow(frame->m_hWnd)) {
            frame->m_bFloating = FALSE;
            frame->PostMessage(WM_CLOSE);
        }
        app.m_bWorkFrameShown[f] = FALSE;
    }
    SetCurSel(0);
    ShowTabWnd(0);
}

// Leaves *index untouched when the window is not docked; index may be null if only the answer
// matters.
BOOL CVykTabCtrl::FindTabWnd(CWnd* wnd, int* index) const {
    if (!wnd)
        return FALSE;
    for (int i = 0; i < GetEntryCount(); ++i) {
        if (m_entries[static_cast<size_t>(i)].pWnd == wnd) {
            if (index)
                *index = i;
            return TRUE;
        }
    }
    return FALSE;
}

// Hidden pages are resized too, so ShowTabWnd can later show any of them without a new layout.
void CVykTabCtrl::RefitTabWnds() {
    const CRect page = PageRect();
    for (const TabWndEntry& entry : m_entries) {
        if (entry.pWnd && ::IsWindow(entry.pWnd->m_hWnd)) {
            entry.pWnd->MoveWindow(&page, TRUE);
            entry.pWnd->SetWindowPos(&CWnd::wndNoTopMost, page.left, page.top, page.Width(), page.Height(),
                                     SWP_NOACTIVATE);
        }
    }
}

void CVykTabCtrl::OnSelChange(NMHDR*, LRESULT* result) {
    // TCN_SELCHANGE arrives after the change, so GetCurSel already gives the new tab.
    ShowTabWnd(GetCurSel());
    *result = 0;
}

void CVykTabCtrl::OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure) {
    measure->itemWidth = kItemWidth;
    measure->itemHeight = 39;
    CTabCtrl::OnMeasureItem(id, measure);
}

void CVykTabCtrl::OnDestroy() {
    m_hoverIndex = -1;
    CTabCtrl::OnDestroy();
}

void CVykTabCtrl::DrawPageFrame(CDC* dc) {
    CRect a;
    GetClientRect(&a);
    AdjustRect(FALSE, &a);
    a.top -= 2;
    CRect ring(a.left - 3, a.top + 2, a.right + 3, a.bottom + 3);
    // Each pass moves the sides and the bottom one pixel in but the top one pixel up. With a
    // display area starting at x = 4, the left lines fall at 1, 2, 3 and 4, which together form a
    // solid band.
    for (int i = 0; i < 4; ++i) {
        dc->Draw3dRect(&ring, kPageRing, kPageRing);
        ring.left += 1;
        ring.right -= 1;
        ring.bottom -= 1;
        ring.top -= 1;
    }
}

void CVykTabCtrl::DrawTabText(CDC* dc, int index, int left, int top, int right, int bottom) {
    char text[64] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 63;
    if (!GetItem(index, &item))
        return;
    LOGFONT lf{};
    // CreatePointFontIndirect reads the height in tenths of a point, so this is 8.3 points.
    lf.lfHeight = 83;
    std::strcpy(lf.lfFaceName, "Tahoma");
    CFont font;
    font.CreatePointFontIndirect(&lf, dc);
    CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(kTitleColour);
    dc->SetBkMode(TRANSPARENT);
    // The text is centred in what remains right of the first 45 pixels: 70 of a 115 pixel wide
    // tab.
    CRect r(left + 45, top, right, bottom);
    dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font is destroyed at the end of this method and must not be selected then.
    dc->SelectObject(old);
}

void CVykTabCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    const int index = static_cast<int>(draw->itemID);
    // itemID is unsigned; an ID of all ones, meaning no item, turns into -1 here.
    if (index < 0)
        return;
    CDC* dc = CDC::FromHandle(draw->hDC);
    const int saved = dc->SaveDC();
    const BOOL selected = (draw->itemState & ODS_SELECTED) != 0;
    CRect r(draw->rcItem);
    // Makes up for the different rectangles OnPaint passes. For an item from y = 2 to 43, an
    // unselected tab arrives as 2 to 41 and grows to 0 to 45, the same as the selected one gets.
    if (!selected) {
        r.top -= 2;
        r.bottom += 4;
    }
    if (CFrameUI* frame = FrameOf(index))
        frame->DrawTabFace(dc, r, selected, FALSE);
    DrawTabText(dc, index, draw->rcItem.left, draw->rcItem.top - 2, draw->rcItem.right,
                draw->rcItem.bottom + 4);
    dc->RestoreDC(saved);
}

void CVykTabCtrl::OnPaint() {
    CPaintDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_TAB;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
    draw.hwndItem = m_hWnd;
    draw.hDC = dc.m_hDC;
    draw.itemAction = ODA_DRAWENTIRE;
    DrawPageFrame(&dc);
    const int sel = GetCurSel();
    // The selected tab is left for last, so that its enlarged face lies over its neighbours.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (i == sel)
            continue;
        GetItemRect(i, &draw.rcItem);
        draw.rcItem.bottom -= 2;
        draw.itemID = static_cast<UINT>(i);
        draw.itemState = 0;
        DrawItem(&draw);
    }
    if (sel >= 0) {
        GetItemRect(sel, &draw.rcItem);
        draw.rcItem.top -= 2;
        draw.rcItem.bottom += 2;
        draw.itemID = static_cast<UINT>(sel);
        draw.itemState = ODS_SELECTED;
        DrawItem(&draw);
    }
    if (old)
        dc.SelectObject(old);
}

BOOL CVykTabCtrl::OnEraseBkgnd(CDC* dc) {
    CTabCtrl::OnEraseBkgnd(dc);
    // The panel is placed from the rectangle this returns: against its right edge, 214 by 40
    // pixels. Doing it while erasing lets the panel follow each change of the row. With a height
    // of 44 its top is 44 / 4 - 10 = 1 pixel down.
    const CRect right = FillTabRowBackground(*this, dc, kRowBack);
    CTabHostWnd* host = dynamic_cast<CTabHostWnd*>(GetParent());
    if (GetItemCount() > 0 && host && host->m_pInfoPanel && host->m_pInfoPanel->m_hWnd) {
        const int q = right.Height() / 4;
        host->m_pInfoPanel->MoveWindow(right.right - 214, right.top + q - 10, 214, 40);
        host->m_pInfoPanel->ShowWindow(UiApp().m_bFullScreen ? SW_HIDE : SW_SHOW);
    }
    // Tells Windows that the background is done, so it does not erase again.
    return TRUE;
}

// Puts back the normal look of a tab that had the hover look. faceRect is the enlarged
// m_hoverRect, so taking off 2 at the top and 4 at the bottom gives the item's own rectangle for
// the text.
void CVykTabCtrl::DrawPlainTab(CDC* dc, int index, const CRect& faceRect) {
    if (CFrameUI* frame = FrameOf(index))
        frame->DrawTabFace(dc, faceRect, FALSE, FALSE);
    DrawTabText(dc, index, faceRect.left, faceRect.top + 2, faceRect.right, faceRect.bottom - 4);
}

void CVykTabCtrl::OnMouseMove(UINT flags, CPoint p) {
    // Renewed on each move, because a tracking request ends once its hover or leave message has
    // been sent.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = 10;
    ::TrackMouseEvent(&track);
    if ((flags & MK_LBUTTON) && m_bDragAllowed && !m_bDragging && IsTearOffDrag(m_pressPoint, p)) {
        // With the capture, the moves and the button release arrive here even when the cursor has
        // left the control.
        SetCapture();
        ::SetCursor(m_hDrag);
        m_bDragging = TRUE;
    }
    TCHITTESTINFO hit{};
    hit.pt = p;
    const int index = HitTest(&hit);
    // Moves within one tab, or off the tabs altogether, repaint nothing.
    if (index == m_hoverIndex)
        return;
    CClientDC dc(this);
    const int sel = GetCurSel();
    // The old tab loses its hover look before the new one gets it. The selected tab has no hover
    // look, so it is left out on both sides.
    if (m_hoverIndex >= 0 && m_hoverIndex != sel)
        DrawPlainTab(&dc, m_hoverIndex, m_hoverRect);
    m_hoverIndex = index;
    if (index >= 0) {
        GetItemRect(index, &m_hoverRect);
        if (index != sel) {
            const CRect item = m_hoverRect;
            m_hoverRect.top -= 2;
            m_hoverRect.bottom += 4;
            if (CFrameUI* frame = FrameOf(index))
                frame->DrawTabFace(&dc, m_hoverRect, FALSE, TRUE);
            DrawTabText(&dc, index, item.left, item.top, item.right, item.bottom);
        }
    }
    Default();
}

void CVykTabCtrl::OnMouseLeave() {
    // As in OnMouseMove, the selected tab has nothing to put back.
    if (!m_bJustUndocked && m_hoverIndex >= 0 && m_hoverIndex != GetCurSel()) {
        CClientDC dc(this);
        DrawPlainTab(&dc, m_hoverIndex, m_hoverRect);
    }
    m_hoverIndex = -1;
}

BOOL CVykTabCtrl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    // The base handler would change the drag cursor back during the drag.
    if (m_bDragging) {
        ::SetCursor(m_hDrag);
        return TRUE;
    }
    return CTabCtrl::OnSetCursor(wnd, hit, message);
}

void CVykTabCtrl::OnLButtonDown(UINT flags, CPoint p) {
    // The control handles the press first, so GetCurSel below gives the tab that was pressed.
    Default();
    m_pressPoint = p;
    const int sel = GetCurSel();
    // The fixed window's tab can be selected but not dragged.
    m_bDragAllowed =
        sel >= 0 && sel < GetEntryCount() && m_entries[static_cast<size_t>(sel)].pWnd != m_pFixedWnd;
    m_bJustUndocked = FALSE;
}

void CVykTabCtrl::OnLButtonUp(UINT flags, CPoint p) {
    if (m_bDragging && m_bDragAllowed) {
        ::SetCursor(m_hArrow);
        const CString text = SelectedText();
        CRect row;
        GetItemRect(0, &row);
        CRect client;
        GetClientRect(&client);
        // The first tab's rectangle stretched to the right edge stands for the whole tab row. A
        // release inside it leaves the window docked.
        row.right = client.right;
        const int index = row.PtInRect(p) ? -1 : FindByTitle(text);
        if (index >= 0) {
            CWnd* wnd = m_entries[static_cast<size_t>(index)].pWnd;
            CRect inner;
            wnd->GetClientRect(&inner);
            const int w = inner.Width();
            const int h = inner.Height();
            // Puts the cursor a quarter of the way along the window's top edge. With w = 400 and a
            // release at x = 300 the window spans 200 to 600.
            CRect target(p.x - w / 4, p.y, p.x - w / 4 + w, p.y + h + 30);
            ClientToScreen(&target);
            if (DetachTabWnd(wnd, &target, FALSE)) {
                wnd->SetActiveWindow();
                m_bJustUndocked = TRUE;
            }
        }
    }
    // Cleared on every release, so a later move cannot go on with a drag that has ended.
    m_bDragAllowed = FALSE;
    m_bDragging = FALSE;
    ::ReleaseCapture();
    Default();
}

// Undocks the selected page without a drag. The null rectangle makes DetachTabWnd choose the
// place, and a refused window simply stays docked.
void CVykTabCtrl::OnLButtonDblClk(UINT flags, CPoint p) {
    const CString text = SelectedText();
    m_hoverIndex = -1;
    const int index = FindByTitle(text);
    if (index >= 0) {
        CWnd* wnd = m_entries[static_cast<size_t>(index)].pWnd;
        if (DetachTabWnd(wnd, nullptr, FALSE))
            wnd->SetActiveWindow();
    }
    m_bDragAllowed = FALSE;
    Default();
}

BEGIN_MESSAGE_MAP(CTabHostWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CTabHostWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~WS_BORDER;
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                       ::GetSysColorBrush(COLOR_WINDOW), nullptr);
    return TRUE;
}

int CTabHostWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_tabCtrl.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TCS_FIXEDWIDTH |
                              TCS_RAGGEDRIGHT | TCS_SCROLLOPPOSITE,
                          CRect(0, 0, 0, 0), this, 1235))
        return -1;
    return 0;
}

void CTabHostWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message can come before the tab control exists.
    if (!m_tabCtrl.m_hWnd)
        return;
    // Outside full screen a band of 28 pixels stays free below the tabs: a height of 500 leaves
    // 472 for the control.
    m_tabCtrl.MoveWindow(0, 0, cx, UiApp().m_bFullScreen ? cy : cy - 28);
    // Must follow the move, since the pages take their size from the control's client area.
    m_tabCtrl.RefitTabWnds();
}

void CTabHostWnd::OnPaint() {
    CPaintDC dc(this); // validates; the band under the tabs shows the class background
}

// Fits the console frame to the tab control's client area plus 2 pixels on each side. Does nothing
// until both windows exist.
void CTabHostWnd::Relayout() {
    if (!m_tabCtrl.m_hWnd)
        return;
    CFrameUI* console = UiApp().m_pConsoleFrame;
    if (!console || !console->m_hWnd)
        return;
    CRect r;
    m_tabCtrl.GetClientRect(&r);
    r.InflateRect(2, 2);
    console->MoveWindow(&r, TRUE);
}

// The handles are tested because either child may not have been created or may already be gone.
void CTabHostWnd::OnDestroy() {
    if (m_pInfoPanel && m_pInfoPanel->m_hWnd)
        m_pInfoPanel->DestroyWindow();
    if (m_tabCtrl.m_hWnd)
        m_tabCtrl.DestroyWindow();
    CWnd::OnDestroy();
}
