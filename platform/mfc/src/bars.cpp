/*
 * Lays out control bars along the edges of a frame window and lets the user move them between
 * docked and floating places. Layout travels with WM_SIZEPARENT: each visible, aligned bar cuts
 * its slice off the rectangle the message carries, and a dock bar then places its own bars in rows
 * inside its slice. Those rows live in one flat array with null separators, read through GetRows
 * and rebuilt through SetRows. CDockContext runs a message loop of its own during a drag and
 * finally asks the frame to dock or float the bar. A floating bar lies in a dock bar inside a
 * small frame, so the same row code serves both states.
 */
#include "platform/mfc/frame.h"

#include "afx_state.h"
#include "platform/mfc/dc.h"

#include <algorithm>

namespace {

// The class is registered on the first call, and later calls reuse the name.
LPCSTR BarClass() {
    static LPCSTR name =
        AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    return name;
}

// How far from a dock bar (or from the empty edge where one lies) a drop still docks.
const int kDockReach = 12;
// Moves shorter than this are a click, not a drag.
const int kDragThreshold = 3;

} // namespace

// Without hDWP the pass only measures: bars add up their sizes but no window moves. In a real pass
// hDWP serves as a flag here, since the window is moved directly.
void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* layout, HWND hwnd, LPCRECT rect) {
    if (!layout || !layout->hDWP || !hwnd)
        return;
    ::MoveWindow(hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    ::InvalidateRect(hwnd, nullptr, TRUE);
}

// CControlBar

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::~CControlBar() {
    // The context owns the tracker window and takes it down with it. The pointer is nulled before
    // DestroyWindow because the message handlers test it.
    delete m_pDockContext;
    m_pDockContext = nullptr;
    // Destroying the window here still reaches OnDestroy, which takes the bar off its dock bar and
    // frame.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CControlBar::CreateBar(LPCSTR className, DWORD style, CWnd* parent, UINT id) {
    // The style and the dock site are set before CreateEx, because WM_CREATE arrives inside that
    // call and OnCreate registers the bar with the site.
    m_dwStyle = style & CBRS_ALL;
    // Bars made by a frame belong to it; elsewhere (a dialog) they have no dock site.
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        m_pDockSite = static_cast<CFrameWnd*>(parent);
    // The CBRS bits are kept in m_dwStyle only; left in the window style they would be read as
    // window flags. The window starts with no size and gets one from the layout.
    const DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS;
    return CreateEx(0, className ? className : BarClass(), nullptr, windowStyle, 0, 0, 0, 0,
                    AfxSafeHwnd(parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

int CControlBar::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (m_pDockSite)
        m_pDockSite->AddControlBar(this);
    return 0;
}

void CControlBar::OnDestroy() {
    // The dock bar's array holds plain pointers, so the bar must leave it before its window and
    // object go.
    if (m_pDockBar)
        m_pDockBar->RemoveControlBar(this);
    if (m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
    CWnd::OnDestroy();
}

// The window is gone by now, so the object may free itself. A bar that is a member of another
// object, like m_wndDockBar in the floating frame, needs the flag off.
void CControlBar::PostNcDestroy() {
    if (m_bAutoDelete)
        delete this;
}

// The context is made once, and later calls change only the permitted edges. Its existence is what
// gives a bar its gripper, dragging and double-click docking.
void CControlBar::EnableDocking(DWORD dockStyle) {
    m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY;
    if (!m_pDockContext)
        m_pDockContext = new CDockContext(this);
}

BOOL CControlBar::IsFloating() const {
    return m_pDockBar && m_pDockBar->m_bFloating;
}

BOOL CControlBar::IsHorz() const {
    return (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || IsFloating();
}

// For a floating bar this is the small frame around it, otherwise the nearest frame among its
// parents, or null when there is none.
CFrameWnd* CControlBar::GetDockingFrame() const {
    if (IsFloating())
        return static_cast<CFrameWnd*>(m_pDockBar->GetParent());
    CWnd* parent = GetParent();
    while (parent && !parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        parent = parent->GetParent();
    return static_cast<CFrameWnd*>(parent);
}

CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // A bar with nothing inside: its borders across, the whole edge along when stretched.
    const int thickness = m_cyTopBorder + m_cyBottomBorder;
    // 32767 stands for as long as the edge allows; OnSizeParent cuts it down to the space that is
    // left.
    const int length = stretch ? 32767 : m_cxLeftBorder + m_cxRightBorder;
    return horz ? CSize(length, thickness) : CSize(thickness, length);
}

// The requested length is ignored here; a bar that can change its shape overrides this to use it.
CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

void CControlBar::CalcInsideRect(CRect& rect, BOOL horz) const {
    // The gripper side takes the wide border.
    if (horz) {
        rect.left += m_cxLeftBorder;
        rect.top += m_cyTopBorder;
        rect.right -= m_cxRightBorder;
        rect.bottom -= m_cyBottomBorder;
    } else {
        // The borders turn with the bar: with a left border of 8 and a top border of 2, a vertical
        // bar loses 8 at its top and 2 at its left, so the wide border stays at the start of the
        // bar.
        rect.left += m_cyTopBorder;
        rect.top += m_cxLeftBorder;
        rect.right -= m_cyBottomBorder;
        rect.bottom -= m_cxRightBorder;
    }
}

// Each edge drawn shrinks the caller's rectangle by one pixel, so later edges do not overdraw the
// earlier ones and DoPaint can place the gripper inside what remains.
void CControlBar::DrawBorders(CDC* dc, CRect& rect) {
    const DWORD borders = m_dwStyle & CBRS_BORDER_ANY;
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    if (borders & CBRS_BORDER_TOP)
        dc->FillSolidRect(rect.left, rect.top++, rect.Width(), 1, light);
    if (borders & CBRS_BORDER_BOTTOM)
        dc->FillSolidRect(rect.left, --rect.bottom, rect.Width(), 1, shadow);
    if (borders & CBRS_BORDER_LEFT)
        dc->FillSolidRect(rect.left++, rect.top, 1, rect.Height(), light);
    if (borders & CBRS_BORDER_RIGHT)
        dc->FillSolidRect(--rect.right, rect.top, 1, rect.Height(), shadow);
}

void CControlBar::DoPaint(CDC* dc) {
    CRect rect;
    GetClientRect(&rect);
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    DrawBorders(dc, rect);
    if (m_pDockContext && !IsFloating()) {
        // The gripper: a raised line at the start of the bar.
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        if (IsHorz()) {
            // For an inner area 30 high, the gripper is 3 wide and 26 high, two pixels in from the
            // start of the bar.
            dc->Draw3dRect(rect.left + 2, rect.top + 2, 3, rect.Height() - 4, light, shadow);
        } else {
            dc->Draw3dRect(rect.left + 2, rect.top + 2, rect.Width() - 4, 3, light, shadow);
        }
    }
}

// Answers for the state the bar is about to have: a pending hide or show counts before the
// window's real style. The layout code tests the real style instead, so RecalcDelayShow has to run
// before it measures.
BOOL CControlBar::IsVisible() const {
    if (m_nStateFlags & delayHide)
        return FALSE;
    return (m_nStateFlags & delayShow) || (GetStyle() & WS_VISIBLE);
}

// Carries out a show or hide that was put off. The flags are cleared afterwards, so a second call
// does nothing.
void CControlBar::RecalcDelayShow(AFX_SIZEPARENTPARAMS*) {
    if (m_nStateFlags & (delayHide | delayShow)) {
        ShowWindow((m_nStateFlags & delayShow) ? SW_SHOWNA : SW_HIDE);
        m_nStateFlags &= ~(delayHide | delayShow);
    }
}

void CControlBar::OnPaint() {
    CPaintDC dc(this);
    DoPaint(&dc);
}

void CControlBar::OnLButtonDown(UINT flags, CPoint p) {
    if (m_pDockContext) {
        ClientToScreen(&p);
        // StartDrag takes screen coordinates and returns only when the drag is over.
        m_pDockContext->StartDrag(p);
        return;
    }
    CWnd::OnLButtonDown(flags, p);
}

void CControlBar::OnLButtonDblClk(UINT flags, CPoint p) {
    if (m_pDockContext) {
        m_pDockContext->ToggleDocking();
        return;
    }
    CWnd::OnLButtonDblClk(flags, p);
}

// Takes the bar's slice from the rectangle shared by the whole pass. With 800 x 600 left, a
// stretched top bar 28 high is placed at (0, 0, 800, 28), and the next bar finds the space
// starting at y = 28.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    const DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
    if (!(GetStyle() & WS_VISIBLE) || !align)
        return 0;
    // A reference, not a copy: the changes below are what the next bar sees, so bars asked earlier
    // get the longer edges.
    CRect& remaining = static_cast<CRect&>(layout->rect);
    const CSize avail = remaining.Size();
    const bool horz = (align & CBRS_ORIENT_HORZ) != 0;
    DWORD mode = (layout->bStretch ? LM_STRETCH : 0u) | (horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
    CSize size = CalcDynamicLayout(-1, mode);
    // The inner max keeps the upper bound at 0 or more when the space has run out, since
    // std::clamp needs its bounds in order.
    size.cx = std::clamp<LONG>(size.cx, 0, std::max<LONG>(avail.cx, 0));
    size.cy = std::clamp<LONG>(size.cy, 0, std::max<LONG>(avail.cy, 0));
    CRect rect = remaining;
    if (horz) {
        layout->sizeTotal.cy += size.cy;
        layout->sizeTotal.cx = std::max(layout->sizeTotal.cx, size.cx);
        if (align & CBRS_ALIGN_TOP) {
            rect.bottom = rect.top + size.cy;
            remaining.top += size.cy;
        } else {
            rect.top = rect.bottom - size.cy;
            remaining.bottom -= size.cy;
        }
        // A bar that is not stretched covers only its own length, yet the whole strip across has
        // been taken from the remaining space.
        rect.right = rect.left + size.cx;
    } else {
        layout->sizeTotal.cx += size.cx;
        layout->sizeTotal.cy = std::max(layout->sizeTotal.cy, size.cy);
        if (align & CBRS_ALIGN_LEFT) {
            rect.right = rect.left + size.cx;
            remaining.left += size.cx;
        } else {
            rect.left = rect.right - size.cx;
            remaining.right -= size.cx;
        }
        rect.bottom = rect.top + size.cy;
    }
    AfxRepositionWindow(layout, m_hWnd, &rect);
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    if (!(GetStyle() & WS_VISIBLE))
        return 0;
    // A bar without a dock site, as in a dialog, uses the nearest frame, and without one it gets
    // no updates.
    CFrameWnd* target = m_pDockSite ? m_pDockSite : GetDockingFrame();
    if (target)
        OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    return 0;
}

// CDockBar

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

BOOL CDockBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!CreateBar(nullptr, style | WS_CLIPCHILDREN, parent, id))
        return FALSE;
    // Without borders the docked bars reach the dock bar's edges, and its thickness is just the
    // sum of its rows.
    SetBorders(0, 0, 0, 0);
    return TRUE;
}

void CDockBar::DoPaint(CDC* dc) {
    CRect rect;
    GetClientRect(&rect);
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
}

namespace {
bool Visible(const CControlBar* bar) {
    return (bar->GetStyle() & WS_VISIBLE) != 0;
}

// A docked bar is asked for its size in its docking mode with length -1 (a resizable bar takes that as
// the start of a layout of its row); a floating one for its floating size.
CSize BarSize(CControlBar* bar, BOOL floating, bool horz) {
    if (floating)
        return bar->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH);
    return bar->CalcDynamicLayout(-1, horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
}
} // namespace

// Measures the rows as LayoutBars will place them. Horizontal bars of 100 x 26 and 80 x 28 in one
// row and 150 x 26 in the next give a thickness of 28 + 26 = 54 and a length of 180.
CSize CDockBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // Thickness: the rows' thickest bars, one after another.
    int thickness = 0;
    int length = 0;
    for (const auto& row : GetRows()) {
        int rowThickness = 0;
        int rowLength = 0;
        for (CControlBar* bar : row) {
            if (!Visible(bar))
                continue;
            const CSize size = BarSize(bar, m_bFloating, horz);
            rowThickness = std::max<int>(rowThickness, horz ? size.cy : size.cx);
            rowLength += horz ? size.cx : size.cy;
        }
        thickness += rowThickness;
        length = std::max(length, rowLength);
    }
    // An edge with no visible bars keeps zero length and thickness, so it takes no room from the
    // frame.
    if (stretch && thickness)
        length = 32767;
    return horz ? CSize(length, thickness) : CSize(thickness, length);
}

// Must measure with BarSize just as CalcFixedLayout does, or the bars would not fit the strip
// reserved for them. Bars of 100 x 26 and 80 x 28 go to (0, 0) and (100, 0), and the next row
// starts at y = 28. Hidden bars leave no gap.
void CDockBar::LayoutBars() {
    const bool horz = m_bFloating || (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    int offset = 0;
    for (const auto& row : GetRows()) {
        int along = 0;
        int rowThickness = 0;
        for (CControlBar* bar : row) {
            if (!Visible(bar))
                continue;
            const CSize size = BarSize(bar, m_bFloating, horz);
            if (horz)
                bar->MoveWindow(along, offset, size.cx, size.cy);
            else
                bar->MoveWindow(offset, along, size.cx, size.cy);
            along += horz ? size.cx : size.cy;
            rowThickness = std::max<int>(rowThickness, horz ? size.cy : size.cx);
        }
        offset += rowThickness;
    }
}

// Turns the flat array into rows: null, A, B, null, C, null gives {A, B} and {C}. A row is opened
// only when a bar is found, so doubled separators make no empty rows, and callers may rely on each
// row having at least one bar. A placeholder is skipped without ending its row.
CDockBar::Rows CDockBar::GetRows() const {
    Rows rows;
    bool open = false;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
        void* entry = m_arrBars[i];
        if (!entry) {
            open = false;
            continue;
        }
        if (reinterpret_cast<UINT_PTR>(entry) <= 0xFFFF)
            continue; // a placeholder
        if (!open)
            rows.emplace_back();
        open = true;
        rows.back().push_back(static_cast<CControlBar*>(entry));
    }
    return rows;
}

// Writes the rows back with a null in front and one after each row. Empty rows are dropped, and so
// are placeholders, which GetRows never reported.
void CDockBar::SetRows(const Rows& rows) {
    m_arrBars.RemoveAll();
    m_arrBars.Add(nullptr);
    for (const auto& row : rows) {
        if (row.empty())
            continue;
        for (CControlBar* bar : row)
            m_arrBars.Add(bar);
        m_arrBars.Add(nullptr);
    }
}

LRESULT CDockBar::OnSizeParent(WPARAM wParam, LPARAM lParam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // Saved before the base handler cuts this bar's own slice off the rectangle.
    m_rectLayout = layout->rect;
    // Pending shows and hides must take effect before the measuring below, which counts only bars
    // whose window is visible. A measuring pass leaves them pending.
    if (layout->hDWP)
        for (const auto& row : GetRows())
            for (CControlBar* bar : row)
                bar->RecalcDelayShow(layout);
    const LRESULT result = CControlBar::OnSizeParent(wParam, lParam);
    // The bars are placed once the dock bar's own window has its new size.
    if (reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam)->hDWP)
        LayoutBars();
    return result;
}

// Moves a bar's window and style to this dock bar but does not enter it in the array; the caller
// must add it to a row. The bar is first taken off whichever dock bar holds it, this one included,
// so that it is never listed twice.
void CDockBar::Adopt(CControlBar* bar) {
    if (bar->m_pDockBar && bar->m_pDockBar != this)
        bar->m_pDockBar->RemoveControlBar(bar);
    else if (bar->m_pDockBar == this)
        RemoveControlBar(bar);
    if (bar->GetParent() != this)
        bar->SetParent(this);
    // RemoveControlBar has cleared this pointer, so it is set only after the removal.
    bar->m_pDockBar = this;
    if (m_bFloating) {
        // The floating frame's caption shows the bar's title (see CMiniDockFrameWnd::RecalcLayout).
        CString title;
        bar->GetWindowText(title);
        SetWindowText(title);
    }
    // The bar takes this edge's alignment (floating bars lie horizontally).
    bar->m_dwStyle = (bar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) |
                     (m_bFloating ? (CBRS_ALIGN_TOP | CBRS_FLOATING) : (m_dwStyle & CBRS_ALIGN_ANY));
}

// Docks at a screen rectangle, or in a new last row when there is none. Only the row and the order
// within it come from the rectangle, because LayoutBars packs the bars without gaps.
void CDockBar::DockControlBar(CControlBar* bar, LPCRECT rect) {
    Adopt(bar);
    const bool horz = m_bFloating || (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    // Read after Adopt, so the bar being docked is not among the rows even if it was in this dock
    // bar before.
    Rows rows = GetRows();
    auto place = [&]() {
        if (!rect || rows.empty()) {
            rows.push_back({bar});
            return;
        }
        // The row under the rectangle's centre, by the rows' bands in this bar.
        CRect r(*rect);
        ScreenToClient(&r);
        const CPoint centre = r.CenterPoint();
        const int across = horz ? centre.y : centre.x;
        const int along = horz ? r.left : r.top;
        // Dropped before the first row: the bar gets a new row in front.
        if (across < 0) {
            rows.insert(rows.begin(), {bar});
            return;
        }
        // Walks the rows' bands. With rows 28 and 26 thick, a centre at 40 falls in the second
        // band, 28 to 53, while one at 60 lies past both and makes a new last row. A row with only
        // hidden bars has no thickness and is never hit.
        int start = 0;
        for (auto& row : rows) {
            int thickness = 0;
            for (CControlBar* other : row) {
                if (!Visible(other))
                    continue;
                const CSize size = other->CalcFixedLayout(FALSE, horz);
                thickness = std::max<int>(thickness, horz ? size.cy : size.cx);
            }
            if (across >= start && across < start + thickness) {
                auto at = std::find_if(row.begin(), row.end(), [&](CControlBar* other) {
                    CRect o;
                    other->GetWindowRect(&o);
                    ScreenToClient(&o);
                    return (horz ? o.left : o.top) > along;
                });
                // Goes before the first bar that starts beyond the drop, or at the end of the row
                // when none does.
                row.insert(at, bar);
                return;
            }
            start += thickness;
        }
        rows.push_back({bar});
    };
    place();
    SetRows(rows);
    LayoutBars();
}

void CDockBar::DockControlBarInRow(CControlBar* bar, int row) {
    Adopt(bar);
    Rows rows = GetRows();
    row = std::clamp(row, 0, 255);
    // Filling up with empty rows only makes the index valid. SetRows drops them again, so asking
    // for row 5 when two rows exist puts the bar in a new third row.
    if (static_cast<int>(rows.size()) <= row)
        rows.resize(static_cast<size_t>(row) + 1);
    rows[static_cast<size_t>(row)].push_back(bar);
    SetRows(rows);
    LayoutBars();
}

BOOL CDockBar::RemoveControlBar(CControlBar* bar) {
    const INT_PTR count = m_arrBars.GetSize();
    for (INT_PTR i = 0; i < count; ++i) {
        if (m_arrBars[i] != bar)
            continue;
        // Taking A from null, A, null, B, null leaves two nulls side by side, and the check below
        // merges them into null, B, null.
        m_arrBars.RemoveAt(i);
        // A row left empty closes up: two null entries in a row become one.
        if (i < m_arrBars.GetSize() && !m_arrBars[i] && i > 0 && !m_arrBars[i - 1])
            m_arrBars.RemoveAt(i);
        // The bar is released only if it still points here.
        if (bar->m_pDockBar == this)
            bar->m_pDockBar = nullptr;
        if (m_hWnd)
            LayoutBars();
        return TRUE;
    }
    return FALSE;
}

// Rows are counted as GetRows reports them, so the numbers suit DockControlBarInRow and are not
// positions in m_arrBars. Either output may be null.
BOOL CDockBar::FindBar(const CControlBar* bar, int* row, int* place) const {
    const Rows rows = GetRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t p = 0; p < rows[r].size(); ++p) {
            if (rows[r][p] != bar)
                continue;
            if (row)
                *row = static_cast<int>(r);
            if (place)
                *place = static_cast<int>(p);
            return TRUE;
        }
    }
    return FALSE;
}

int CDockBar::GetDockedCount() const {
    int count = 0;
    for (const auto& row : GetRows())
        count += static_cast<int>(row.size());
    return count;
}

int CDockBar::GetDockedVisibleCount() const {
    int count = 0;
    for (const auto& row : GetRows())
        count += static_cast<int>(std::count_if(row.begin(), row.end(), Visible));
    return count;
}

// CDockContext

CDockContext::CDockContext(CControlBar* bar) : m_pBar(bar), m_pDockSite(bar->m_pDockSite) {}

CDockContext::~CDockContext() {
    if (m_tracker && ::IsWindow(m_tracker))
        ::DestroyWindow(m_tracker);
}

// Finds the dock bar that would take a drop at a screen point; null means the bar will float.
// Holding Ctrl forces floating.
CDockBar* CDockContext::DockBarAt(CPoint p) const {
    if (!m_pDockSite || (::GetKeyState(VK_CONTROL) < 0))
        return nullptr;
    CRect client;
    m_pDockSite->GetClientRect(&client);
    m_pDockSite->ClientToScreen(&client);
    // The first match wins, so in the corners the top and bottom edges come before the left and
    // right.
    const UINT ids[] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                        AFX_IDW_DOCKBAR_RIGHT};
    for (UINT id : ids) {
        auto* dockBar = static_cast<CDockBar*>(m_pDockSite->GetControlBar(id));
        // The edge must be one the bar was allowed by EnableDocking.
        if (!dockBar || !(m_pBar->m_dwDockStyle & dockBar->m_dwStyle & CBRS_ALIGN_ANY))
            continue;
        CRect zone;
        dockBar->GetWindowRect(&zone);
        // An edge without bars is a line along the client area; it still takes drops near it.
        const bool horz = (dockBar->m_dwStyle & CBRS_ORIENT_HORZ) != 0;
        // An empty top edge lying at y = 100 thus takes drops from y = 88 to 111 across the whole
        // client width.
        if (horz) {
            zone.left = client.left;
            zone.right = client.right;
            zone.InflateRect(0, kDockReach);
        } else {
            zone.top = std::min(zone.top, client.top);
            zone.bottom = std::max(zone.bottom, client.bottom);
            zone.InflateRect(kDockReach, 0);
        }
        if (zone.PtInRect(p))
            return dockBar;
    }
    return nullptr;
}

void CDockContext::ShowTracker(const CRect& rect, bool show) {
    if (!show) {
        if (m_tracker)
            ::ShowWindow(m_tracker, SW_HIDE);
        return;
    }
    // The tracker is created at the first real move, then only hidden and reused until the context
    // is destroyed.
    if (!m_tracker) {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_HIGHLIGHT));
        // A layered, transparent window lets the mouse through to what lies below, and
        // WS_EX_NOACTIVATE leaves the focus where it was. An alpha of 96 out of 255 shows the
        // colour at about 38 percent.
        m_tracker = ::CreateWindowEx(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW |
                                         WS_EX_NOACTIVATE,
                                     cls, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // Without a tracker the drag goes on, only without its outline.
        if (!m_tracker)
            return;
        ::SetLayeredWindowAttributes(m_tracker, 0, 96, LWA_ALPHA);
    }
    ::SetWindowPos(m_tracker, HWND_TOPMOST, rect.left, rect.top, rect.Width(), rect.Height(),
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Follows the mouse from a screen point until the button is released, and returns only then. The
// bar itself stays put during the drag; just the outline moves, and the frame docks or floats the
// bar at the end.
void CDockContext::StartDrag(CPoint start) {
    // Read afresh, since the context may have been made before the bar had a dock site.
    m_pDockSite = m_pBar->m_pDockSite;
    if (!m_pDockSite)
        return;
    CRect startRect;
    m_pBar->GetWindowRect(&startRect);
    // Both shapes are measured beforehand because the outline switches between them as the cursor
    // passes over horizontal and vertical edges.
    const CSize horzSize = m_pBar->CalcFixedLayout(FALSE, TRUE);
    const CSize vertSize = m_pBar->CalcFixedLayout(FALSE, FALSE);
    const CPoint grab = start - startRect.TopLeft();
    bool moved = false;
    // Only a button release after a real move clears this. Esc, a right click, lost capture and
    // WM_QUIT all leave the bar where it was.
    bool cancelled = true;
    CDockBar* target = nullptr;
    CRect drag = startRect;

    m_ptStart = m_ptLast = start;
    m_rectLast = startRect;
    m_nHitTest = HTCAPTION;
    m_bDragging = TRUE;
    HWND capture = m_pBar->m_hWnd;
    ::SetCapture(capture);
    // Losing the capture to another window ends the drag.
    while (::GetCapture() == capture) {
        MSG msg;
        // This loop has swallowed WM_QUIT, so it is posted again for the thread's main loop to
        // see.
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Non-client mouse messages carry screen coordinates already, so only the client ones are
        // converted.
        const bool nonClient = msg.message == WM_NCMOUSEMOVE || msg.message == WM_NCLBUTTONUP;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP || nonClient) {
            CPoint p(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            if (!nonClient)
                ::ClientToScreen(msg.hwnd, &p);
            if (msg.message == WM_NCLBUTTONUP)
                msg.message = WM_LBUTTONUP;
            // From a start at (100, 100), a move to (103, 98) is still a click, while (104, 100)
            // begins the drag. Once begun, coming back to the start does not turn it into a click
            // again.
            if (!moved && std::abs(p.x - start.x) <= kDragThreshold &&
                std::abs(p.y - start.y) <= kDragThreshold) {
                if (msg.message == WM_LBUTTONUP)
                    break; // a click
                continue;
            }
            moved = true;
            m_ptLast = p;
            target = DockBarAt(p);
            m_dwOverDockStyle = target ? (target->m_dwStyle & CBRS_ALIGN_ANY) : 0;
            // Away from any edge the outline has the horizontal shape, as floating bars do.
            const bool horz = target ? (target->m_dwStyle & CBRS_ORIENT_HORZ) != 0 : true;
            const CSize size = horz ? horzSize : vertSize;
            // The grab point stays under the cursor, within the bar's new shape.
            const CPoint offset(std::min<LONG>(grab.x, size.cx - 1), std::min<LONG>(grab.y, size.cy - 1));
            // For example, a 200 x 28 bar grabbed at (150, 10) becomes 28 x 200 over a side edge:
            // the offset shrinks to (27, 10), and with the cursor at (500, 300) the outline starts
            // at (473, 290).
            drag = CRect(CPoint(p.x - offset.x, p.y - offset.y), size);
            (horz ? m_rectDragHorz : m_rectDragVert) = drag;
            (horz ? m_rectFrameDragHorz : m_rectFrameDragVert) = drag;
            m_rectLast = drag;
            if (msg.message == WM_LBUTTONUP) {
                cancelled = false;
                break;
            }
            ShowTracker(drag, true);
        } else if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
            break;
        } else if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            // Keys other than Esc are not for the windows under the drag.
        } else {
            ::DispatchMessage(&msg);
        }
    }
    // If another window took the capture, it must keep it.
    if (::GetCapture() == capture)
        ::ReleaseCapture();
    m_bDragging = FALSE;
    m_nHitTest = HTNOWHERE;
    ShowTracker(drag, false);
    if (cancelled || !moved)
        return;
    // Records the docked place before the bar leaves it, so that ToggleDocking can return there.
    // Dragging a bar that already floats keeps the older record.
    if (!m_pBar->IsFloating() && m_pBar->m_pDockBar) {
        m_uMRUDockID = static_cast<UINT>(m_pBar->m_pDockBar->GetDlgCtrlID());
        m_pBar->GetWindowRect(&m_rectMRUDockPos);
    }
    if (target) {
        m_pDockSite->DockControlBar(m_pBar, target, &drag);
    } else {
        m_ptMRUFloatPos = drag.TopLeft();
        m_pDockSite->FloatControlBar(m_pBar, drag.TopLeft(), CBRS_ALIGN_TOP);
    }
}

// Sends a floating bar back to its last docked place, or floats a docked one where it lies now.
void CDockContext::ToggleDocking() {
    m_pDockSite = m_pBar->m_pDockSite;
    if (!m_pDockSite)
        return;
    if (m_pBar->IsFloating()) {
        const UINT id = m_uMRUDockID ? m_uMRUDockID : 0;
        auto* dockBar = static_cast<CDockBar*>(id ? m_pDockSite->GetControlBar(id) : nullptr);
        // Without a remembered dock bar, or when the frame no longer has one with that id, the bar
        // is docked with 0 and no rectangle.
        if (dockBar) {
            m_pDockSite->DockControlBar(m_pBar, dockBar, m_uMRUDockID ? &m_rectMRUDockPos : nullptr);
        } else {
            m_pDockSite->DockControlBar(m_pBar, 0u, nullptr);
        }
        return;
    }
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    // A bar that is in no dock bar leaves the remembered place as it was.
    if (m_pBar->m_pDockBar) {
        m_uMRUDockID = static_cast<UINT>(m_pBar->m_pDockBar->GetDlgCtrlID());
        m_rectMRUDockPos = rect;
    }
    m_pDockSite->FloatControlBar(m_pBar, rect.TopLeft(), CBRS_ALIGN_TOP);
}

// CMiniDockFrameWnd

IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)

BOOL CMiniFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // A tool window has a small caption and no taskbar button.
    cs.dwExStyle = (cs.dwExStyle & ~WS_EX_CLIENTEDGE) | WS_EX_TOOLWINDOW;
    return TRUE;
}

BOOL CMiniFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                           UINT id) {
    m_pFloatingFrameClass = nullptr;
    // WS_POPUP makes the parent an owner: the window stays above it but can be moved outside it.
    return CreateEx(0, className, title, style | WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxSafeHwnd(parent),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CMiniFrameWnd)

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CMiniFrameWnd)
ON_WM_CLOSE()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CMiniDockFrameWnd::Create(CWnd* parent, DWORD barStyle) {
    // The size is only a start; RecalcLayout fits the frame to its bars.
    if (!CMiniFrameWnd::Create(nullptr, "",
                               WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | MFS_4THICKFRAME | MFS_SYNCACTIVE,
                               CRect(0, 0, 40, 40), parent)) {
        return FALSE;
    }
    if (!m_wndDockBar.Create(this, WS_CHILD | WS_VISIBLE | (barStyle & CBRS_ALIGN_ANY),
                             AFX_IDW_DOCKBAR_FLOAT)) {
        // The frame is of no use without its dock bar, so it does not outlive the failure.
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

CControlBar* CMiniDockFrameWnd::GetFirstBar() const {
    const CDockBar::Rows rows = m_wndDockBar.GetRows();
    // Taking the front of the first row is valid because GetRows returns no empty rows.
    return rows.empty() ? nullptr : rows.front().front();
}

// Applies pending shows and hides, then fits the frame around its bars. The order matters, because
// only bars visible by then count towards the size.
void CMiniDockFrameWnd::RecalcLayout(BOOL) {
    m_nIdleFlags &= ~idleLayout;
    // The frame's window exists before its dock bar does, so a layout may come too early.
    if (!m_wndDockBar.m_hWnd)
        return;
    bool delayed = false;
    for (const auto& row : m_wndDockBar.GetRows()) {
        for (CControlBar* bar : row) {
            // The flags have to be read before RecalcDelayShow clears them.
            delayed = delayed || (bar->m_nStateFlags & (CControlBar::delayHide | CControlBar::delayShow));
            bar->RecalcDelayShow(nullptr);
        }
    }
    if (delayed)
        ShowWindow(m_wndDockBar.GetDockedVisibleCount() ? SW_SHOWNA : SW_HIDE);
    // The frame fits its bars: client = the floating dock bar's size.
    const CSize size = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
    CRect window;
    CRect client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // The difference between window and client is the frame's border and caption. With a 120 x 60
    // window, a 112 x 34 client area and bars of 200 x 28, the window becomes 208 x 54. The
    // minimum of 16 x 8 keeps an empty frame from collapsing.
    const int cx = std::max<int>(size.cx, 16) + window.Width() - client.Width();
    const int cy = std::max<int>(size.cy, 8) + window.Height() - client.Height();
    if (cx != window.Width() || cy != window.Height())
        SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Read again because the resize above has changed it.
    GetClientRect(&client);
    m_wndDockBar.MoveWindow(&client);
    m_wndDockBar.LayoutBars();
    CString title;
    // Adopt stored the title of the last bar docked here as the dock bar's window text.
    m_wndDockBar.GetWindowText(title);
    SetWindowText(title);
}

// The base handler is not called, so the window is hidden rather than destroyed.
void CMiniDockFrameWnd::OnClose() {
    // Closing hides the bars; the frame stays for when they are shown again.
    for (const auto& row : m_wndDockBar.GetRows())
        for (CControlBar* bar : row)
            if (bar->m_pDockSite)
                bar->m_pDockSite->ShowControlBar(bar, FALSE, FALSE);
    ShowWindow(SW_HIDE);
}

void CMiniDockFrameWnd::OnNcLButtonDown(UINT hitTest, CPoint p) {
    CControlBar* bar = GetFirstBar();
    // A tool window shows no system menu icon: that corner of the caption is caption too.
    if ((hitTest == HTCAPTION || hitTest == HTSYSMENU) && bar && bar->m_pDockContext) {
        // Dragging the caption drags the bar, which may dock again.
        bar->m_pDockContext->StartDrag(p);
        // The bar may have been docked elsewhere during the drag, so nothing more is done with it
        // or the frame. Skipping the base handler also keeps the system's own window move from
        // starting.
        return;
    }
    CMiniFrameWnd::OnNcLButtonDown(hitTest, p);
}

// A double click on the caption docks the first bar again at its remembered place.
void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT hitTest, CPoint p) {
    CControlBar* bar = GetFirstBar();
    if (hitTest == HTCAPTION && bar && bar->m_pDockContext) {
        bar->m_pDockContext->ToggleDocking();
        return;
    }
    CMiniFrameWnd::OnNcLButtonDblClk(hitTest, p);
}
