/*
 * Implements a control bar that can be resized both docked and floating, and that shares a dock
 * row with other bars. During layout the first visible sizing bar of a row divides the row's
 * length among its neighbours, and AlignRow then places the bars end to end. Separate sizes are
 * kept for horizontal docking, vertical docking and floating. A drag on an edge runs from
 * BeginTrack through TrackTo to EndTrack: it changes the stored sizes and moves an inverted line,
 * and the windows follow in the layout that EndTrack requests. The sizes can be saved to and
 * loaded from the application profile.
 */
#include "ui/sizingbar.h"

#include <algorithm>
#include <cstdlib>

// The dock bars here lay bars out edge to edge (no shared border pixels), so lengths are summed and
// placed as they are.

BOOL CSizingControlBar::s_bTracking = FALSE;

IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)

BEGIN_MESSAGE_MAP(CSizingControlBar, CControlBar)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_NCPAINT()
ON_WM_NCCALCSIZE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_CAPTURECHANGED()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_NCLBUTTONDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_NCHITTEST()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

namespace {
// A dock bar's array holds a control id in place of a pointer for a bar that is docked elsewhere
// or floating. Such small values must never be dereferenced. Null passes this test as well, so the
// row loops check for null first, because null ends a row.
bool IsPlaceholder(void* entry) {
    return reinterpret_cast<UINT_PTR>(entry) <= 0xFFFF;
}

int BarLength(CControlBar* bar, BOOL horz) {
    CRect r;
    bar->GetWindowRect(&r);
    return horz ? r.Width() : r.Height();
}

bool IsXEdge(UINT hit) {
    return hit == HTLEFT || hit == HTRIGHT;
}
} // namespace

// Gives null unless the bar floats, so callers can use the result as a test for floating as well.
CWnd* CSizingControlBar::MiniFrame() const {
    return m_pDockBar && m_pDockBar->m_bFloating ? m_pDockBar->GetParent() : nullptr;
}

CSizingControlBar::CSizingControlBar() {
    SetBorders(0, 0, 0, 0);
}

BOOL CSizingControlBar::Create(LPCSTR name, CWnd* parent, UINT id, DWORD style) {
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                          ::GetSysColorBrush(COLOR_BTNFACE), nullptr);
    if (!CreateBar(cls, style | WS_CLIPCHILDREN, parent, id))
        return FALSE;
    SetWindowText(name);
    return TRUE;
}

BOOL CSizingControlBar::Create(LPCSTR name, CWnd* parent, CSize size, UINT id, DWORD style) {
    // All three sizes start out equal and must be set before the window exists, since creating it
    // can already lead to a layout.
    m_szHorz = m_szVert = m_szFloat = size;
    return Create(name, parent, id, style);
}

int CSizingControlBar::OnCreate(LPCREATESTRUCT cs) {
    return CControlBar::OnCreate(cs) == -1 ? -1 : 0;
}

void CSizingControlBar::OnPaint() {
    CPaintDC dc(this); // validates only: the content belongs to the children
}

// ---- the row ----

BOOL CSizingControlBar::FindInRow(INT_PTR* self, INT_PTR* first) const {
    if (!m_pDockBar)
        return FALSE;
    const CPtrArray& all = m_pDockBar->m_arrBars;
    *self = -1;
    for (INT_PTR i = 0; i < all.GetSize(); ++i)
        if (all[i] == this)
            *self = i;
    if (*self < 0)
        return FALSE;
    *first = *self;
    while (*first > 0 && all[*first - 1] != nullptr)
        --*first;
    return TRUE;
}

// Collects the visible bars of this bar's row in docking order, including those of other classes.
// The list is empty when the bar is floating, has no dock bar or is not in the array. A hidden bar
// is left out of its own row, so callers that search for this must allow for not finding it.
std::vector<CControlBar*> CSizingControlBar::RowBars() const {
    std::vector<CControlBar*> row;
    if (!m_pDockBar || m_pDockBar->m_bFloating)
        return row;
    const CPtrArray& all = m_pDockBar->m_arrBars;
    INT_PTR self = -1, first = -1;
    if (!FindInRow(&self, &first))
        return row;
    for (INT_PTR i = first; i < all.GetSize() && all[i] != nullptr; ++i) {
        if (IsPlaceholder(all[i]))
            continue;
        auto* bar = static_cast<CControlBar*>(all[i]);
        if (bar->IsVisible())
            row.push_back(bar);
    }
    return row;
}

std::vector<CSizingControlBar*> CSizingControlBar::RowSizingBars() const {
    std::vector<CSizingControlBar*> sizing;
    for (CControlBar* bar : RowBars())
        if (auto* s = dynamic_cast<CSizingControlBar*>(bar))
            sizing.push_back(s);
    return sizing;
}

// Length runs along the row and thickness across it: in a horizontal row the length is
// m_szHorz.cx, in a vertical one m_szVert.cy. Only the stored size changes; the window moves at
// the next layout.
void CSizingControlBar::SetLength(int length) {
    (IsHorzDocked() ? m_szHorz.cx : m_szVert.cy) = length;
}

void CSizingControlBar::SetThickness(int thickness) {
    (IsHorzDocked() ? m_szHorz.cy : m_szVert.cx) = thickness;
}

// Fits the row into the given length in two steps. The first adds up the minimum lengths and
// breaks the row where they no longer fit, and the second spreads the difference between available
// and actual length over the sizing bars. FALSE tells the caller not to align, because the bar was
// not found or the row was broken before it. The caller must make sure that m_pDockBar is set.
BOOL CSizingControlBar::NegotiateSpace(int length, BOOL horz) {
    CPtrArray& all = m_pDockBar->m_arrBars;
    INT_PTR self = -1, first = -1;
    if (!FindInRow(&self, &first))
        return FALSE;

    int minimum = 0, actual = 0, available = length, thickest = 0;
    std::vector<CSizingControlBar*> sizing;
    for (INT_PTR i = first; i < all.GetSize() && all[i] != nullptr; ++i) {
        if (IsPlaceholder(all[i]))
            continue;
        auto* bar = static_cast<CControlBar*>(all[i]);
        if (!bar->IsVisible())
            continue;
        auto* s = dynamic_cast<CSizingControlBar*>(bar);
        if (s)
            s->m_nDockBarID = m_nDockBarID;
        // Bars of other classes cannot shrink, so their present window length counts as their
        // minimum.
        minimum += s ? s->MinLength() : BarLength(bar, horz);
        if (minimum > length) {
            // The row does not hold its bars' minimum lengths: break it.
            if (i < self) {
                // A null after bar i starts a new row there. This bar now belongs to a different
                // row, so nothing is shared out until the delayed layout runs.
                all.InsertAt(i + 1, static_cast<void*>(nullptr));
                if (CFrameWnd* frame = GetDockingFrame())
                    frame->DelayRecalcLayout();
                return FALSE;
            }
            if (i == self) {
                // This bar stays in its row and takes its minimum length, even though the row is
                // then longer than the space.
                SetLength(MinLength());
                return TRUE;
            }
            // A null before bar i pushes it and those after it into the next row. With length 100
            // and three bars of minimum 40, the third sum is 120, so the first two remain and
            // share the 100.
            all.InsertAt(i, static_cast<void*>(nullptr));
            if (CFrameWnd* frame = GetDockingFrame())
                frame->DelayRecalcLayout();
            break;
        }
        if (s) {
            actual += s->Length();
            thickest = std::max(thickest, s->Thickness());
            sizing.push_back(s);
        } else {
            // What a fixed bar occupies is not there to share among the sizing bars.
            available -= BarLength(bar, horz);
        }
    }

    // Positive when the bars must grow, negative when they must shrink. With 500 available and
    // lengths of 200 and 250, it is 50.
    int delta = available - actual;
    // CalcFixedLayout calls this on the first sizing bar of the row, so a single entry is this
    // bar, and it takes the whole difference.
    if (sizing.size() == 1) {
        if (delta != 0) {
            m_bKeepSize = FALSE;
            SetLength(Length() + delta);
        }
        return TRUE;
    }
    for (CSizingControlBar* s : sizing)
        s->SetThickness(thickest);
    // One pixel at a time over the bars that may change, so the difference spreads evenly.
    while (delta != 0) {
        bool changed = false;
        for (CSizingControlBar* s : sizing) {
            // A bar marked to keep its size sits out for now, and a bar at its minimum cannot give
            // any more. With a delta of 5 and two free bars, the first gains 3 and the second 2.
            if (s->m_bKeepSize || (delta < 0 && s->Length() <= s->MinLength()))
                continue;
            const int step = delta > 0 ? 1 : -1;
            s->SetLength(s->Length() + step);
            delta -= step;
            changed = true;
            if (delta == 0)
                break;
        }
        // The keep marks hold for one negotiation. If the other bars could not take up the whole
        // difference, clearing the marks lets the kept bars join in the next round. If nothing
        // changed and no mark was set, another round would change nothing either, and the loop
        // would not end.
        if (!changed || delta == 0) {
            bool kept = false;
            for (CSizingControlBar* s : sizing) {
                kept = kept || s->m_bKeepSize;
                s->m_bKeepSize = FALSE;
            }
            if (!changed && !kept)
                break; // every bar is at its minimum: nothing more to give
        }
    }
    return TRUE;
}

// Places the visible bars of the row end to end from 0: lengths of 200 and 150 put the bars at 0
// and 200. A sizing bar counts with its stored size, which its window may not have yet, and other
// bars count with their window size.
void CSizingControlBar::AlignRow() {
    if (!m_pDockBar)
        return;
    const BOOL horz = IsHorzDocked();
    int position = 0;
    bool moved = false;
    for (CControlBar* bar : RowBars()) {
        CRect r;
        bar->GetWindowRect(&r);
        // Positions in the row are relative to the dock bar's client area, while GetWindowRect
        // gives screen coordinates.
        m_pDockBar->ScreenToClient(&r);
        if (auto* s = dynamic_cast<CSizingControlBar*>(bar))
            r = CRect(r.TopLeft(), horz ? s->m_szHorz : s->m_szVert);
        const int at = horz ? r.left : r.top;
        if (at != position) {
            horz ? r.OffsetRect(position - r.left, 0) : r.OffsetRect(0, position - r.top);
            // During a drag the windows stay where they are, since the tracker line is worked out
            // from their positions.
            if (!s_bTracking)
                bar->MoveWindow(&r);
            moved = true;
        }
        position += horz ? r.Width() : r.Height();
    }
    if (moved)
        if (CFrameWnd* frame = GetDockingFrame())
            frame->DelayRecalcLayout();
}

// ---- layout ----

CSize CSizingControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    if (stretch)
        return horz ? CSize(32767, m_szHorz.cy) : CSize(m_szVert.cx, 32767);
    if (m_pDockBar && !m_pDockBar->m_bFloating) {
        m_nDockBarID = static_cast<UINT>(m_pDockBar->GetDlgCtrlID());
        const std::vector<CSizingControlBar*> row = RowSizingBars();
        // Pending delayed shows and hides are carried out first, so that the row is shared among
        // the bars that will really be seen.
        for (CSizingControlBar* s : row)
            s->RecalcDelayShow(nullptr);
        CRect rect = m_pDockBar->m_rectLayout;
        // Before the dock bar has a layout rectangle, the frame's client area serves as the
        // available space.
        if (rect.IsRectEmpty())
            if (CFrameWnd* frame = GetDockingFrame())
                frame->GetClientRect(&rect);
        const int available = horz ? rect.Width() : rect.Height();
        // Only the first sizing bar of the row negotiates. If every bar did so, each would divide
        // the same row again.
        if (IsVisible() && !IsFloating() && m_bParentSizing && !row.empty() && row.front() == this) {
            if (NegotiateSpace(available, horz))
                AlignRow();
        }
        // Used up here, so one request leads to at most one negotiation by this bar.
        m_bParentSizing = FALSE;
    }
    const CSize size = horz ? m_szHorz : m_szVert;
    const CSize minimum = horz ? m_szMinHorz : m_szMinVert;
    // The minimum is applied to the returned size; the stored size stays as it is.
    return CSize(std::max(size.cx, minimum.cx), std::max(size.cy, minimum.cy));
}

CSize CSizingControlBar::CalcDynamicLayout(int length, DWORD mode) {
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
        // A length of -1 comes from the frame laying out its bars, not from a drag. The base class
        // then calls CalcFixedLayout, which reads this flag.
        if (length == -1)
            m_bParentSizing = TRUE;
        return CControlBar::CalcDynamicLayout(length, mode);
    }
    // The framework asks for the last floating size, which is already stored.
    if (mode & (LM_MRUWIDTH | LM_COMMIT))
        return m_szFloat;
    CWnd* frame = MiniFrame();
    const int corner = m_pDockContext ? m_pDockContext->m_nHitTest : HTNOWHERE;
    if (IsFloating() && frame &&
        (corner == HTTOPLEFT || corner == HTTOPRIGHT || corner == HTBOTTOMLEFT || corner == HTBOTTOMRIGHT)) {
        // A corner of the mini frame: the size follows the cursor.
        CPoint cursor;
        ::GetCursorPos(&cursor);
        CRect fw, bar;
        frame->GetWindowRect(&fw);
        GetWindowRect(&bar);
        CRect& drag = m_pDockContext->m_rectFrameDragHorz;
        if (corner == HTTOPLEFT || corner == HTBOTTOMLEFT) {
            // The right side stays put while the left follows the cursor. With the frame's left at
            // 100, a bar 200 wide and the cursor at 80, the new width is 220.
            m_szFloat.cx = fw.left + bar.Width() - cursor.x;
            // Stops the dragged left side where the minimum width is reached. With a left of 100,
            // width 200 and minimum 50, it goes no further than 250.
            drag.left = std::min<LONG>(cursor.x, fw.left + bar.Width() - m_szMinFloat.cx);
        }
        if (corner == HTTOPLEFT || corner == HTTOPRIGHT) {
            m_szFloat.cy = fw.top + bar.Height() - cursor.y;
            drag.top = std::min<LONG>(cursor.y, fw.top + bar.Height() - m_szMinFloat.cy);
        }
        if (corner == HTTOPRIGHT || corner == HTBOTTOMRIGHT)
            m_szFloat.cx = bar.Width() + cursor.x - fw.right;
        if (corner == HTBOTTOMLEFT || corner == HTBOTTOMRIGHT)
            m_szFloat.cy = bar.Height() + cursor.y - fw.bottom;
    } else {
        ((mode & LM_LENGTHY) ? m_szFloat.cy : m_szFloat.cx) = length;
    }
    // Applied after both branches, since a cursor far inside the frame can give a tiny or even
    // negative size.
    m_szFloat.cx = std::max(m_szFloat.cx, m_szMinFloat.cx);
    m_szFloat.cy = std::max(m_szFloat.cy, m_szMinFloat.cy);
    return m_szFloat;
}

// Shrinks the window rectangle to the client area and sets the style bit for the edge towards the
// middle of the frame. GetEdgeRect reads these bits later, so hit testing and painting depend on
// this call. For a docked bar, (0, 0, 200, 100) becomes (2, 3, 197, 97) before room is taken for
// visible edges.
void CSizingControlBar::CalcClientRect(LPRECT rect, UINT dockBarId) {
    rect->top += 3;
    rect->right -= 1;
    rect->bottom -= 1;
    const bool docked = dockBarId >= AFX_IDW_DOCKBAR_TOP && dockBarId <= AFX_IDW_DOCKBAR_BOTTOM;
    if (docked) {
        rect->left += 2;
        rect->right -= 2;
        rect->bottom -= 2;
    }
    // The edge that faces the middle of the frame.
    switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP:
        m_dwSCBStyle |= SCBS_EDGEBOTTOM;
        break;
    case AFX_IDW_DOCKBAR_LEFT:
        m_dwSCBStyle |= SCBS_EDGERIGHT;
        break;
    case AFX_IDW_DOCKBAR_RIGHT:
        m_dwSCBStyle |= SCBS_EDGELEFT;
        break;
    case AFX_IDW_DOCKBAR_BOTTOM:
        m_dwSCBStyle |= SCBS_EDGETOP;
        break;
    default:
        break;
    }
    if (m_dwSCBStyle & SCBS_SHOWEDGES) {
        if (m_dwSCBStyle & SCBS_EDGELEFT)
            rect->left += m_cxEdge;
        if (m_dwSCBStyle & SCBS_EDGETOP)
            rect->top += m_cxEdge;
        if (m_dwSCBStyle & SCBS_EDGERIGHT)
            rect->right -= m_cxEdge;
        if (m_dwSCBStyle & SCBS_EDGEBOTTOM)
            rect->bottom -= m_cxEdge;
    }
}

void CSizingControlBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
    if (CWnd* frame = MiniFrame();
        frame && frame->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)) && (frame->GetStyle() & MFS_4THICKFRAME)) {
        // Without this style the mini frame can be sized by its corners as well, the case that
        // CalcDynamicLayout handles separately.
        frame->ModifyStyle(MFS_4THICKFRAME, 0);
        if (CWnd* parent = GetParent())
            parent->ModifyStyle(0, WS_CLIPCHILDREN);
    }
    // The edge bits are built anew each time, because the bar's neighbours or its dock side may
    // have changed. They must be cleared before CalcClientRect adds the outer edge.
    m_dwSCBStyle &= ~SCBS_EDGEALL;
    if (!IsFloating()) {
        // Between two sizing bars of the row, the shared edge can be dragged.
        const std::vector<CSizingControlBar*> row = RowSizingBars();
        const auto at = std::find(row.begin(), row.end(), this);
        if (at != row.end()) {
            const BOOL horz = IsHorzDocked();
            if (at != row.begin())
                m_dwSCBStyle |= horz ? SCBS_EDGELEFT : SCBS_EDGETOP;
            // The first bar of a row gets no edge before it and the last none after it, as there
            // is no neighbour there to trade length with.
            if (at + 1 != row.end())
                m_dwSCBStyle |= horz ? SCBS_EDGERIGHT : SCBS_EDGEBOTTOM;
        }
    }
    CalcClientRect(&params->rgrc[0], m_nDockBarID);
}

void CSizingControlBar::OnWindowPosChanging(WINDOWPOS* pos) {
    // Forces a WM_NCCALCSIZE even when the size is unchanged, so that the edges are worked out
    // again after a move to another row or side.
    pos->flags |= SWP_FRAMECHANGED;
    CControlBar::OnWindowPosChanging(pos);
    CWnd* parent = GetParent();
    // Stored here because OnNcCalcSize, which follows, needs the id of the side the bar is docked
    // on.
    m_nDockBarID = parent ? static_cast<UINT>(parent->GetDlgCtrlID()) : 0;
    if (!IsFloating() && (pos->flags & SWP_SHOWWINDOW))
        m_bKeepSize = TRUE;
}

void CSizingControlBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // With this style the first child window fills the whole client area; other children are not
    // moved.
    if (m_dwSCBStyle & SCBS_SIZECHILD)
        if (CWnd* child = GetWindow(GW_CHILD))
            child->MoveWindow(0, 0, cx, cy, TRUE);
}

LRESULT CSizingControlBar::OnSetText(WPARAM, LPARAM lParam) {
    // The window stores its own text first; a docked bar needs nothing more.
    const LRESULT result = Default();
    // A floating bar's mini frame takes its caption from the dock bar.
    if (m_pDockBar && m_pDockBar->m_bFloating) {
        m_pDockBar->SetWindowText(reinterpret_cast<LPCSTR>(lParam));
        if (auto* frame = dynamic_cast<CFrameWnd*>(MiniFrame()))
            frame->DelayRecalcLayout();
    }
    return result;
}

// ---- edges ----

UINT CSizingControlBar::GetEdgeHTCode(int edge) {
    static const UINT codes[4] = {HTLEFT, HTTOP, HTRIGHT, HTBOTTOM};
    return edge >= 0 && edge < 4 ? codes[edge] : HTNOWHERE;
}

// Computes the strip for one edge and returns whether the bar has that edge now. The strip is
// filled in even when the answer is FALSE. With visible edges and m_cxEdge at 6, a window from 100
// to 300 is widened to 99-301, and its right edge covers 295-301.
BOOL CSizingControlBar::GetEdgeRect(CRect w, UINT hit, CRect& edge) const {
    if (m_dwSCBStyle & SCBS_SHOWEDGES)
        w.InflateRect(1, 1);
    edge = w;
    const BOOL horzRow = IsHorzDocked();
    switch (hit) {
    case HTLEFT:
        edge.right = edge.left + m_cxEdge;
        // Edges between neighbours are lengthened at both ends by m_cxEdge, across the thickness
        // of the row.
        if (horzRow)
            edge.InflateRect(0, m_cxEdge);
        return (m_dwSCBStyle & SCBS_EDGELEFT) != 0;
    case HTRIGHT:
        edge.left = edge.right - m_cxEdge;
        if (horzRow)
            edge.InflateRect(0, m_cxEdge);
        return (m_dwSCBStyle & SCBS_EDGERIGHT) != 0;
    case HTTOP:
        edge.bottom = edge.top + m_cxEdge;
        if (!horzRow)
            edge.InflateRect(m_cxEdge, 0);
        return (m_dwSCBStyle & SCBS_EDGETOP) != 0;
    case HTBOTTOM:
        edge.top = edge.bottom - m_cxEdge;
        if (!horzRow)
            edge.InflateRect(m_cxEdge, 0);
        return (m_dwSCBStyle & SCBS_EDGEBOTTOM) != 0;
    default:
        return FALSE;
    }
}

// Reports the first active edge under the point, in the order left, top, right, bottom. Every
// other place counts as client area, borders and gripper included, so a click there arrives in
// OnLButtonDown and can start a docking drag.
LRESULT CSizingControlBar::OnNcHitTest(CPoint p) {
    if (IsFloating())
        return HTCLIENT; // the mini frame sizes a floating bar
    CRect window;
    GetWindowRect(&window);
    CRect edge;
    for (int e = 0; e < 4; ++e) {
        const UINT hit = GetEdgeHTCode(e);
        if (GetEdgeRect(window, hit, edge) && edge.PtInRect(p))
            return hit;
    }
    return HTCLIENT;
}

void CSizingControlBar::OnNcPaint() {
    CWindowDC windowDc(this);
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    // The client rectangle must be shifted first, because the next line sets the window's left and
    // top to 0. Both are then relative to the window's corner, as the window DC expects.
    client.OffsetRect(-window.left, -window.top);
    window.OffsetRect(-window.left, -window.top);

    CDC dc;
    CBitmap bitmap;
    if (!dc.CreateCompatibleDC(&windowDc) ||
        !bitmap.CreateCompatibleBitmap(&windowDc, window.Width(), window.Height()))
        return;
    CBitmap* old = dc.SelectObject(&bitmap);
    CRect inside = window;
    // DrawBorders may shrink the rectangle it is given, so it works on a copy and the fill covers
    // what is left.
    DrawBorders(&dc, inside);
    HBRUSH back = reinterpret_cast<HBRUSH>(::GetClassLongPtr(m_hWnd, GCLP_HBRBACKGROUND));
    ::FillRect(dc.m_hDC, &inside, back ? back : ::GetSysColorBrush(COLOR_BTNFACE));
    if (m_dwSCBStyle & SCBS_SHOWEDGES) {
        CRect edge;
        for (int e = 0; e < 4; ++e)
            if (GetEdgeRect(window, GetEdgeHTCode(e), edge))
                dc.Draw3dRect(&edge, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
    PaintGripper(&dc, client);
    // The children's area is cut out before the copy, so the finished frame appears in one step
    // without painting over the content.
    windowDc.ExcludeClipRect(&client);
    windowDc.BitBlt(0, 0, window.Width(), window.Height(), &dc, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC before both are destroyed.
    dc.SelectObject(old);
}

// ---- dragging ----

void CSizingControlBar::OnLButtonDown(UINT flags, CPoint p) {
    if (m_pDockBar && m_pDockContext) {
        // StartDrag works in screen coordinates, while this message brings client coordinates.
        ClientToScreen(&p);
        m_pDockContext->StartDrag(p);
    } else {
        Default();
    }
}

void CSizingControlBar::OnLButtonDblClk(UINT, CPoint) {
    if (m_pDockBar && m_pDockContext)
        m_pDockContext->ToggleDocking();
    else
        Default();
}

void CSizingControlBar::OnNcLButtonDown(UINT hit, CPoint p) {
    // A non-client message already carries screen coordinates, so the point goes on unchanged.
    // s_bTracking is shared by all sizing bars, which allows one drag at a time.
    if (!s_bTracking && !IsFloating() && hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
        BeginTrack(hit, p);
}

// True when the dragged edge lies between neighbours in the row, so that the drag trades length.
// False means the row's outer edge, where the drag changes the thickness of the whole row.
BOOL CSizingControlBar::IsSideTracking() const {
    return IsHorzDocked() ? IsXEdge(m_htEdge) : !IsXEdge(m_htEdge);
}

// Starts a drag: it captures the mouse, works out how far the edge may go and draws the first
// tracker line. m_htEdge must be set before IsSideTracking is asked.
void CSizingControlBar::BeginTrack(UINT hit, CPoint screen) {
    SetCapture();
    // Pending painting is finished first; done later, it would wipe out parts of the inverted
    // line, and the next inversion would leave marks.
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_htEdge = hit;
    s_bTracking = TRUE;

    const bool x = IsXEdge(hit);
    m_nTrackPosOld = x ? screen.x : screen.y;
    CRect window, edge;
    GetWindowRect(&window);
    GetEdgeRect(window, hit, edge);
    // Remembers where in the edge it was grabbed: a cursor at 503 on an edge centred at 500 gives
    // 3. The line then keeps that distance and does not jump to the cursor.
    m_nTrackEdgeOfs = m_nTrackPosOld - (x ? edge.CenterPoint().x : edge.CenterPoint().y);
    m_nTrackPosMin = m_nTrackPosMax = m_nTrackPosOld;

    const std::vector<CSizingControlBar*> row = RowSizingBars();
    if (IsSideTracking()) {
        // The bars before the edge give up length when it moves back, those after when it moves on.
        size_t split = size_t(std::find(row.begin(), row.end(), this) - row.begin());
        if (hit == HTRIGHT || hit == HTBOTTOM)
            ++split;
        // The limits come from the spare length on each side. For bars A, B and C with 40, 30 and
        // 20 to spare, dragging the right edge of A allows 40 back and 50 on.
        for (size_t i = 0; i < row.size(); ++i) {
            const int spare = row[i]->Length() - row[i]->MinLength();
            (i < split ? m_nTrackPosMin : m_nTrackPosMax) += i < split ? -spare : spare;
        }
    } else {
        int thickest = MinThickness();
        for (CSizingControlBar* s : row)
            thickest = std::max(thickest, s->MinThickness());
        // The whole row gets one thickness, so the bar with the largest minimum sets the limit for
        // shrinking.
        const int spare = Thickness() - thickest;
        int room = 0;
        if (CFrameWnd* frame = GetDockingFrame()) {
            CRect free;
            // reposQuery only calculates the space left for the main pane and moves no window.
            frame->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &free, nullptr, TRUE);
            room = std::max(0, (IsHorzDocked() ? free.Height() : free.Width()) - 2);
        }
        // A top or left edge makes the row thicker when it moves to smaller coordinates, so the
        // free room counts on the minimum side. For the other edges it is the reverse.
        if (hit == HTTOP || hit == HTLEFT) {
            m_nTrackPosMin -= room;
            m_nTrackPosMax += spare;
        } else {
            m_nTrackPosMin -= spare;
            m_nTrackPosMax += room;
        }
    }
    InvertTracker();
}

// Moves the drag to a new cursor position, held within the limits from BeginTrack, and applies the
// step since the last position to the stored sizes.
void CSizingControlBar::TrackTo(CPoint screen) {
    const int at =
        std::clamp(IsXEdge(m_htEdge) ? int(screen.x) : int(screen.y), m_nTrackPosMin, m_nTrackPosMax);
    const int delta = at - m_nTrackPosOld;
    if (delta == 0)
        return;
    // Inverting at the old position removes the line, so this must happen before m_nTrackPosOld
    // changes.
    InvertTracker();
    m_nTrackPosOld = at;

    std::vector<CSizingControlBar*> row = RowSizingBars();
    if (IsSideTracking()) {
        const int self = int(std::find(row.begin(), row.end(), this) - row.begin());
        // The edge lies before `split`: moving it on grows the bar before and shrinks those after.
        const int split = self + ((m_htEdge == HTRIGHT || m_htEdge == HTBOTTOM) ? 1 : 0);
        const int grow = delta > 0 ? split - 1 : split;
        const int step = delta > 0 ? 1 : -1;
        if (grow < 0 || grow >= int(row.size()))
            return;
        int remaining = std::abs(delta);
        // The bar behind the moving edge gains the full step, and the bars ahead give it up,
        // nearest first. For a step of 30 with 20 and 50 to spare ahead, the first gives 20 and
        // the second 10, so the row's total length stays the same.
        row[size_t(grow)]->SetLength(row[size_t(grow)]->Length() + remaining);
        for (int i = grow + step; remaining > 0 && i >= 0 && i < int(row.size()); i += step) {
            CSizingControlBar* s = row[size_t(i)];
            const int give = std::min(remaining, s->Length() - s->MinLength());
            if (give > 0) {
                s->SetLength(s->Length() - give);
                remaining -= give;
            }
        }
    } else {
        // Moving a left or top edge by -10 adds 10 to the thickness.
        const int thickness = Thickness() + ((m_htEdge == HTLEFT || m_htEdge == HTTOP) ? -delta : delta);
        for (CSizingControlBar* s : row)
            s->SetThickness(thickness);
    }
    InvertTracker();
}

void CSizingControlBar::EndTrack() {
    // Erases the line while the edge and position still match the last drawing.
    InvertTracker();
    // Must be cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at
    // once, and OnCaptureChanged would otherwise end the drag a second time and draw the line
    // again.
    s_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (CFrameWnd* frame = GetDockingFrame())
        frame->DelayRecalcLayout();
}

// Draws the tracker line by inverting pixels, so a second call with the same state restores the
// screen. Calls therefore have to come in pairs around each change of m_nTrackPosOld.
void CSizingControlBar::InvertTracker() {
    CFrameWnd* frame = GetDockingFrame();
    if (!frame || !frame->m_hWnd)
        return;
    CRect window, r;
    GetWindowRect(&window);
    GetEdgeRect(window, m_htEdge, r);
    if (!IsSideTracking() && m_pDockBar) {
        // The row's outer edge: the line runs along the whole dock bar.
        CRect dock;
        m_pDockBar->GetWindowRect(&dock);
        if (IsHorzDocked()) {
            r.left = dock.left + 1;
            r.right = dock.right - 1;
        } else {
            r.top = dock.top + 1;
            r.bottom = dock.bottom - 1;
        }
    }
    const bool x = IsXEdge(m_htEdge);
    // Moves the strip from the edge's place in the unmoved window to the tracked position. With
    // the position at 540, a grab offset of 3 and the edge centre at 500, the shift is 37.
    const int shift = m_nTrackPosOld - m_nTrackEdgeOfs - (x ? r.CenterPoint().x : r.CenterPoint().y);
    x ? r.OffsetRect(shift, 0) : r.OffsetRect(0, shift);
    CRect fw;
    frame->GetWindowRect(&fw);
    // The DC covers the whole frame window, caption and borders included, so its origin is the
    // frame's top left corner.
    r.OffsetRect(-fw.left, -fw.top);
    HDC dc = ::GetDCEx(frame->m_hWnd, nullptr, DCX_WINDOW | DCX_CACHE);
    if (!dc)
        return;
    HGDIOBJ old = ::SelectObject(dc, CDC::GetHalftoneBrush()->m_hObject);
    ::PatBlt(dc, r.left, r.top, r.Width(), r.Height(), PATINVERT);
    ::SelectObject(dc, old);
    ::ReleaseDC(frame->m_hWnd, dc);
}

void CSizingControlBar::OnMouseMove(UINT flags, CPoint p) {
    // Both tests are needed: the flag is shared by all bars, and the capture shows that the drag
    // belongs to this one.
    if (s_bTracking && ::GetCapture() == m_hWnd) {
        ClientToScreen(&p);
        TrackTo(p);
    } else {
        Default();
    }
}

void CSizingControlBar::OnLButtonUp(UINT, CPoint) {
    if (s_bTracking && ::GetCapture() == m_hWnd)
        EndTrack();
    else
        Default();
}

void CSizingControlBar::OnRButtonDown(UINT, CPoint) {
    // The right button ends the drag just as releasing the left one does; the sizes reached so far
    // are kept.
    if (s_bTracking && ::GetCapture() == m_hWnd)
        EndTrack();
    else
        Default();
}

void CSizingControlBar::OnCaptureChanged(CWnd* wnd) {
    // Another window has taken the mouse, so no button message may arrive to end the drag.
    if (s_bTracking && (!wnd || wnd->m_hWnd != m_hWnd))
        EndTrack();
}

// ---- state in the profile ----

namespace {
// Ties a stored size to its minimum and its two profile keys. Loading and saving both go through
// this table, so their key names cannot drift apart.
struct SizeEntry {
    CSize CSizingControlBar::*size;
    CSize CSizingControlBar::*minimum;
    const char* cx;
    const char* cy;
};
constexpr SizeEntry kSizeEntries[] = {
    {&CSizingControlBar::m_szHorz, &CSizingControlBar::m_szMinHorz, "sizeHorzCX", "sizeHorzCY"},
    {&CSizingControlBar::m_szVert, &CSizingControlBar::m_szMinVert, "sizeVertCX", "sizeVertCY"},
    {&CSizingControlBar::m_szFloat, &CSizingControlBar::m_szMinFloat, "sizeFloatCX", "sizeFloatCY"},
};

CString BarSection(LPCSTR profile, UINT id) {
    CString section;
    // Profile "Main" and id 100 give "Main-SCBar-100". Bars saved under one profile name need
    // different ids, or they overwrite each other's sizes.
    section.Format("%s-SCBar-%d", profile, int(id));
    return section;
}

// Calls fn for the frame's control bars of the sizing kind, docked or not, and skips the rest. A
// null frame does nothing.
template <typename Fn> void ForEachSizingBar(CFrameWnd* frame, Fn fn) {
    if (frame == nullptr)
        return;
    for (POSITION pos = frame->m_listControlBars.GetHeadPosition(); pos != nullptr;) {
        auto* bar = static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos));
        if (auto* sizing = dynamic_cast<CSizingControlBar*>(bar))
            fn(sizing);
    }
}
} // namespace

void CSizingControlBar::LoadBarState(LPCSTR profile) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    const CString section = BarSection(profile, GetDlgCtrlID());
    for (const SizeEntry& e : kSizeEntries) {
        CSize& size = this->*e.size;
        const CSize& minimum = this->*e.minimum;
        // A missing key leaves the present size, since that is passed as the default. Stored
        // values below the minimum are raised to it: 20 with a minimum of 32 loads as 32.
        size.cx = std::max<int>(int(app->GetProfileInt(section, e.cx, size.cx)), minimum.cx);
        size.cy = std::max<int>(int(app->GetProfileInt(section, e.cy, size.cy)), minimum.cy);
    }
}

void CSizingControlBar::SaveBarState(LPCSTR profile) const {
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    const CString section = BarSection(profile, GetDlgCtrlID());
    for (const SizeEntry& e : kSizeEntries) {
        app->WriteProfileInt(section, e.cx, (this->*e.size).cx);
        app->WriteProfileInt(section, e.cy, (this->*e.size).cy);
    }
}

// Restores the stored sizes only; the windows take them on at the next layout.
void CSizingControlBar::LoadAllBarStates(CFrameWnd* frame, LPCSTR profile) {
    ForEachSizingBar(frame, [profile](CSizingControlBar* bar) { bar->LoadBarState(profile); });
}

void CSizingControlBar::SaveAllBarStates(CFrameWnd* frame, LPCSTR profile) {
    ForEachSizingBar(frame, [profile](CSizingControlBar* bar) { bar->SaveBarState(profile); });
}
