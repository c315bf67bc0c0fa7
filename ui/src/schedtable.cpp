/*
 * Edits a weekly timetable with the mouse: one row per day, half-hour cells across, and up to
 * kSlots coloured segments in a row. A segment is a pixel rectangle in m_rcSeg, with its type and
 * selection flag under the same day and slot in m_nType and m_bySel; zero width marks a free slot.
 * SetSchedule turns times into rectangles and GetSchedule turns them back, so PreSubclassWindow
 * must have set the cell geometry first. A press picks a segment or starts a new band, mouse moves
 * reshape it, and the release lets Commit store a new band.
 */
#include "ui/schedtable.h"

#include <algorithm>
#include <cstdio>

namespace {

void VerticalGradient(CDC* dc, const CRect& r, COLORREF top, COLORREF bottom) {
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    TRIVERTEX v[2] = {};
    v[0].x = r.left;
    v[0].y = r.top;
    // Vertex channels are 16 bits wide, so the 8-bit value goes into the high byte: 140 becomes
    // 35840.
    v[0].Red = static_cast<COLOR16>(GetRValue(top) << 8);
    v[0].Green = static_cast<COLOR16>(GetGValue(top) << 8);
    v[0].Blue = static_cast<COLOR16>(GetBValue(top) << 8);
    v[1].x = r.right;
    v[1].y = r.bottom;
    v[1].Red = static_cast<COLOR16>(GetRValue(bottom) << 8);
    v[1].Green = static_cast<COLOR16>(GetGValue(bottom) << 8);
    v[1].Blue = static_cast<COLOR16>(GetBValue(bottom) << 8);
    GRADIENT_RECT mesh{0, 1};
    dc->GradientFill(v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

HCURSOR LoadCursorOr(UINT id, LPCSTR stock) {
    HCURSOR c = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
    return c ? c : ::LoadCursor(nullptr, stock);
}

} // namespace

BEGIN_MESSAGE_MAP(CScheduleTableCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CScheduleTableCtrl::CScheduleTableCtrl() {
    // -1 stands for no type set yet; OnPaint draws a type outside 0 to 3 with the first colour
    // pair.
    for (auto& day : m_nType)
        std::fill(std::begin(day), std::end(day), -1);
    m_penHour.CreatePen(PS_SOLID, 0, RGB(229, 143, 140));
    m_penGrid.CreatePen(PS_SOLID, 0, RGB(170, 170, 170));
    m_penSel.CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    static const COLORREF colours[4][2] = {{RGB(140, 156, 185), RGB(93, 114, 152)},
                                           {RGB(105, 176, 254), RGB(108, 175, 254)},
                                           {RGB(255, 219, 43), RGB(254, 216, 45)},
                                           {RGB(255, 3, 6), RGB(254, 4, 6)}};
    std::copy(&colours[0][0], &colours[0][0] + 8, &m_crType[0][0]);
    // The size is in tenths of a point, so 100 is 10 points. This call takes no weight, so the
    // font is made once to obtain its LOGFONT, then deleted and made again with weight 500.
    m_fontTitle.CreatePointFont(100, "Arial");
    LOGFONT lf{};
    m_fontTitle.GetLogFont(&lf);
    lf.lfWeight = 500;
    m_fontTitle.DeleteObject();
    m_fontTitle.CreateFontIndirect(&lf);
}

CScheduleTableCtrl::~CScheduleTableCtrl() {
    m_fontTitle.DeleteObject();
    m_penHour.DeleteObject();
    m_penGrid.DeleteObject();
    m_penSel.DeleteObject();
}

void CScheduleTableCtrl::PreSubclassWindow() {
    GetClientRect(&m_rcClient);
    const int width = m_rcClient.Width();
    const int height = m_rcClient.Height();
    // Cells and rows are whole pixels, and what the divisions leave over goes to the label column
    // and the title row. A width of 565 gives cells of 10 pixels and a label column of 565 - 10 *
    // kCells. The geometry is worked out from the size the control has at this moment.
    m_nCellW = width / 54;
    m_nLabelW = width - kCells * m_nCellW;
    m_nRowH = height / 8;
    m_nTitleH = height - kDays * m_nRowH;
    m_nBarH = m_nRowH / 3 + 1;
    for (int d = 0; d < kDays; ++d)
        for (int c = 0; c < kCells; ++c) {
            const int left = GridLeft() + c * m_nCellW;
            m_rcCell[d][c].SetRect(left, RowTop(d), left + m_nCellW, RowTop(d) + m_nRowH);
        }
    m_hHand = LoadCursorOr(IDC_SCHED_HAND, IDC_HAND);
    m_hGrab = LoadCursorOr(IDC_SCHED_GRAB, IDC_SIZEALL);
    m_hResize = LoadCursorOr(IDC_SCHED_RESIZE, IDC_SIZEWE);
    CStatic::PreSubclassWindow();
}

BOOL CScheduleTableCtrl::SetSchedule(const SCHEDULE_SEGMENT* block) {
    if (block == nullptr)
        return FALSE;
    // The block must hold kDays * kSlots records, stored day by day.
    for (int s = 0; s < kSlots; ++s)
        for (int d = 0; d < kDays; ++d)
            SetSegment(d, s, &block[d * kSlots + s]);
    // The old flags would otherwise mark whatever segments now sit in those slots.
    for (auto& day : m_bySel)
        std::fill(std::begin(day), std::end(day), 0);
    return TRUE;
}

void CScheduleTableCtrl::SetSegment(int day, int slot, const SCHEDULE_SEGMENT* segment) {
    if (day < 0 || day >= kDays || slot < 0 || slot >= kSlots || segment == nullptr)
        return;
    CRect& r = m_rcSeg[day][slot];
    // Type 0 means an unused slot, the same record that GetSchedule writes for one.
    if (segment->RecType == 0) {
        r.SetRectEmpty();
        return;
    }
    m_nType[day][slot] = segment->RecType;
    // A start minute of 0-29 falls on the hour, 30-58 on the half hour, 59 on the next hour. The end
    // is the last minute covered, so its edge is the half hour at or before the minute after it:
    // 09:29 ends at 09:30 and 09:59 at 10:00 (as the grid writes them), 10:00 at 10:00. The caller's
    // record is read only.
    const int startHour = std::min<int>(segment->StartHour, 23);
    const int startMin = segment->StartMin >= 59 ? 60 : segment->StartMin;
    const int endHour = std::min<int>(segment->EndHour, 23);
    const int endMin = std::min<int>(segment->EndMin, 59);
    // Both edges are counted in half hours, then scaled to pixels. 08:30 to 17:29 runs from edge
    // 17 (8 * 2 + 30 / 30) to edge 35 (1050 / 30), which is 18 cells or nine hours.
    const int left = GridLeft() + (startHour * 2 + startMin / 30) * m_nCellW;
    const int right = GridLeft() + (endHour * 60 + endMin + 1) / 30 * m_nCellW;
    if (right <= left) { // nothing left of it, or an end before the start
        r.SetRectEmpty();
    } else {
        r.SetRect(left, BarTop(day), right, BarTop(day) + m_nBarH);
    }
    if (m_hWnd)
        Invalidate();
}

void CScheduleTableCtrl::GetSchedule(SCHEDULE_SEGMENT* block) const {
    if (block == nullptr)
        return;
    for (int d = 0; d < kDays; ++d)
        for (int s = 0; s < kSlots; ++s) {
            SCHEDULE_SEGMENT& out = block[d * kSlots + s];
            out = SCHEDULE_SEGMENT{};
            const CRect& r = m_rcSeg[d][s];
            if (r.Width() <= 0 || m_nCellW <= 0)
                continue;
            const int startCell = (r.left - GridLeft()) / m_nCellW;
            // The inverse of SetSegment: edge 35 gives 35 * 30 - 1 = 1049, which is 17:29, and
            // start cell 17 gives 08:30.
            const int endMinute = (r.right - GridLeft()) / m_nCellW * 30 - 1; // last minute covered
            out.StartHour = static_cast<BYTE>(startCell / 2);
            out.StartMin = static_cast<BYTE>(startCell % 2 * 30);
            out.EndHour = static_cast<BYTE>(endMinute / 60);
            out.EndMin = static_cast<BYTE>(endMinute % 60);
            out.RecType = m_nType[d][s];
        }
}

void CScheduleTableCtrl::SetSegmentType(int day, int slot, int type) {
    if (day < 0 || day >= kDays || slot < 0 || slot >= kSlots)
        return;
    m_nType[day][slot] = type;
    if (m_hWnd)
        Invalidate();
}

void CScheduleTableCtrl::SetTitle(LPCSTR text) {
    m_strTitle = text ? text : "";
    if (m_hWnd)
        Invalidate(FALSE);
}

void CScheduleTableCtrl::ClearAll() {
    for (auto& day : m_rcSeg)
        for (CRect& r : day)
            r.SetRectEmpty();
    m_rcNew.SetRectEmpty();
    // With no drag rectangle and no drawing day, mouse moves that follow while the button is still
    // down change nothing.
    m_nDragDay = m_nDragSlot = m_nDrawDay = -1;
    m_nDragMode = DRAG_NONE;
    m_pDragRect = nullptr;
    if (m_hWnd)
        Invalidate();
}

void CScheduleTableCtrl::DeleteSelSeg() {
    for (int s = 0; s < kSlots; ++s)
        for (int d = 0; d < kDays; ++d)
            if (m_bySel[d][s]) {
                m_bySel[d][s] = 0;
                m_rcSeg[d][s].SetRectEmpty();
                break;
            }
    if (m_hWnd)
        Invalidate();
}

BOOL CScheduleTableCtrl::SelectSegment(int day, int slot) {
    if (day < 0 || day >= kDays || slot < 0 || slot >= kSlots || m_rcSeg[day][slot].Width() <= 0)
        return FALSE;
    int d = 0, s = 0;
    // The old flag is cleared first so that one segment at a time is selected; FindSelection
    // reports just the first flag it meets.
    if (FindSelection(&d, &s))
        m_bySel[d][s] = 0;
    m_bySel[day][slot] = 1;
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

BOOL CScheduleTableCtrl::FindSelection(int* day, int* slot) const {
    if (day == nullptr || slot == nullptr)
        return FALSE;
    for (int s = 0; s < kSlots; ++s)
        for (int d = 0; d < kDays; ++d)
            if (m_bySel[d][s]) {
                *day = d;
                *slot = s;
                return TRUE;
            }
    return FALSE;
}

int CScheduleTableCtrl::CountSegments(int day) const {
    if (day < 0 || day >= kDays)
        return 0;
    return static_cast<int>(std::count_if(std::begin(m_rcSeg[day]), std::end(m_rcSeg[day]),
                                          [](const CRect& r) { return r.Width() > 0; }));
}

BOOL CScheduleTableCtrl::SetPaintMode(int mode) {
    if (mode != 0 && mode != 1)
        return FALSE;
    m_nPaintMode = mode;
    return TRUE;
}

BOOL CScheduleTableCtrl::SetNotifyCallback(ScheduleNotifyProc proc) {
    if (proc == nullptr)
        return FALSE;
    m_pfnNotify = proc;
    return TRUE;
}

// Kind 0 reports a click on a day label, with slot 0 as a filler; kind 1 reports a segment that
// was picked or newly drawn.
void CScheduleTableCtrl::Notify(int kind, int day, int slot) const {
    if (m_pfnNotify)
        m_pfnNotify(kind, day, slot);
}

// The nearest right edge at or before left among the day's other segments, or the grid's left edge
// if there is none. With segments ending at 100 and 180, left = 200 gives 180. self is matched by
// address, not by value, and null excludes nothing.
int CScheduleTableCtrl::LeftLimit(int day, int left, const RECT* self) const {
    int limit = GridLeft();
    for (const CRect& r : m_rcSeg[day])
        if (&r != self && r.Width() > 0 && r.right <= left)
            limit = std::max<int>(limit, r.right);
    return limit;
}

int CScheduleTableCtrl::RightLimit(int day, int right, const RECT* self) const {
    int limit = GridRight();
    for (const CRect& r : m_rcSeg[day])
        if (&r != self && r.Width() > 0 && r.left >= right)
            limit = std::min<int>(limit, r.left);
    return limit;
}

const RECT* CScheduleTableCtrl::CellAt(int day, int x) const {
    // Both edges count, so an x on a shared edge belongs to the cell on its left: with cells
    // 100-110 and 110-120, x = 110 snaps left to 100 and right to 110. Outside the cells the
    // result is null, and the snap helpers then return x as it is.
    for (const CRect& c : m_rcCell[day])
        if (c.left <= x && x <= c.right)
            return &c;
    return nullptr;
}

int CScheduleTableCtrl::SnapLeft(int day, int x) const {
    const RECT* c = CellAt(day, x);
    return c ? c->left : x;
}

int CScheduleTableCtrl::SnapRight(int day, int x) const {
    const RECT* c = CellAt(day, x);
    return c ? c->right : x;
}

BOOL CScheduleTableCtrl::OnEraseBkgnd(CDC*) {
    return TRUE; // painted whole in OnPaint
}

void CScheduleTableCtrl::OnPaint() {
    CPaintDC paint(this);
    const CRect rc = m_rcClient;
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, std::max(1, rc.Width()), std::max(1, rc.Height()));
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    CPen* oldPen = mem.SelectObject(&m_penGrid);
    CFont* oldFont = mem.SelectObject(&m_fontTitle);

    mem.FillSolidRect(&rc, m_crBk);
    for (int d = 0; d < kDays; ++d) {
        mem.MoveTo(rc.left, RowTop(d));
        mem.LineTo(rc.right, RowTop(d));
    }
    VerticalGradient(&mem, CRect(rc.left + 1, rc.top + 1, rc.left + m_nLabelW - 1, rc.bottom - 1),
                     RGB(105, 105, 105), RGB(63, 63, 63));
    VerticalGradient(&mem, CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.top + m_nTitleH - 1),
                     RGB(105, 105, 105), RGB(63, 63, 63));

    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(255, 255, 255));
    CString title = m_strTitle;
    if (title.IsEmpty())
        title.LoadString(m_nPaintMode == 1 ? IDS_SCHED_TITLE_ARMING : IDS_SCHED_TITLE_RECORD);
    CRect titleRect(rc.left, rc.top + 10, rc.right, rc.top + m_nTitleH);
    mem.DrawText(title, &titleRect, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);

    const int gridTop = rc.top + m_nTitleH;
    for (int c = 0; c < kCells; ++c) {
        const int x = GridLeft() + c * m_nCellW;
        if (c % 2 == 1) {
            mem.SelectObject(&m_penGrid);
            mem.MoveTo(x, gridTop);
        } else {
            // Even cells start an hour, and every second hour gets a label: cell 4 is 02:00, cell
            // 8 is 04:00.
            if (c % 4 == 0) {
                char label[8];
                std::snprintf(label, sizeof label, "%02d:00", c / 2);
                mem.TextOut(x - m_nCellW, gridTop - 15, label);
            }
            mem.SelectObject(c == 0 ? &m_penGrid : &m_penHour);
            mem.MoveTo(x, gridTop - 4);
        }
        mem.LineTo(x, rc.bottom);
    }

    mem.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    for (int d = 0; d < kDays; ++d) {
        CString name;
        name.LoadString(IDS_SCHED_SUNDAY + d);
        CRect cell(rc.left, RowTop(d), rc.left + m_nLabelW, RowTop(d) + m_nRowH);
        mem.DrawText(name, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        mem.Draw3dRect(&cell, RGB(112, 112, 112), RGB(110, 110, 110));
    }

    for (int s = 0; s < kSlots; ++s)
        for (int d = 0; d < kDays; ++d) {
            CRect r = m_rcSeg[d][s];
            if (r.Width() <= 0)
                continue;
            if (m_bySel[d][s]) {
                mem.SelectObject(&m_penSel);
                CBrush* oldBrush = static_cast<CBrush*>(mem.SelectStockObject(WHITE_BRUSH));
                mem.Rectangle(&r);
                mem.SelectObject(oldBrush);
            } else {
                mem.Draw3dRect(&r, RGB(255, 255, 255), RGB(128, 128, 128));
            }
            const int t = m_nType[d][s];
            const int index = t >= 0 && t <= 3 ? t : 0;
            r.DeflateRect(1, 1);
            VerticalGradient(&mem, r, m_crType[index][0], m_crType[index][1]);
        }
    // The band still being drawn is grey, as it has no type until Commit stores it, and it comes
    // after the segments so that it lies on top.
    if (m_rcNew.Width() > 0) {
        mem.Draw3dRect(&m_rcNew, RGB(255, 255, 255), RGB(128, 128, 128));
        CRect inner = m_rcNew;
        inner.DeflateRect(1, 1);
        VerticalGradient(&mem, inner, RGB(192, 192, 192), RGB(128, 128, 128));
    }
    CBrush frame(RGB(128, 128, 128));
    mem.FrameRect(&rc, &frame);

    paint.BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, rc.left, rc.top, SRCCOPY);
    // The old objects go back before the locals are destroyed: bitmap is destroyed ahead of mem,
    // and a bitmap still selected into a DC cannot be deleted.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBitmap);
}

void CScheduleTableCtrl::OnLButtonDown(UINT flags, CPoint p) {
    Invalidate();
    m_nDragMode = DRAG_NONE;
    m_nDrawDay = -1;
    m_rcNew.SetRectEmpty();
    for (auto& day : m_bySel)
        std::fill(std::begin(day), std::end(day), 0);

    for (int d = 0; d < kDays; ++d) {
        const CRect label(m_rcClient.left, RowTop(d), m_rcClient.left + m_nLabelW, RowTop(d) + m_nRowH);
        if (label.PtInRect(p)) {
            Notify(0, d, 0);
            CStatic::OnLButtonDown(flags, p);
            return;
        }
    }
    // Segments are tested before the cells, because they lie over cells and a press on one would
    // otherwise start a new band. The whole row height counts as a hit, not just the bar.
    for (int s = 0; s < kSlots; ++s)
        for (int d = 0; d < kDays; ++d) {
            CRect& r = m_rcSeg[d][s];
            if (r.Width() <= 0 || p.x < r.left || p.x >= r.right || p.y < RowTop(d) ||
                p.y >= RowTop(d) + m_nRowH)
                continue;
            m_ptAnchor = p;
            m_bySel[d][s] = 1;
            m_nDragDay = d;
            m_nDragSlot = s;
            m_pDragRect = &r;
            // The part of the segment under the pointer decides the drag. With 10-pixel cells and
            // a segment from 100 to 160, x up to 110 takes the left edge, x from 150 the right
            // edge, and anything between moves the whole segment. A single cell is too narrow for
            // that, so DragTo picks its edge from the first movement.
            if (r.Width() <= m_nCellW) {
                m_nDragMode = DRAG_ONE_CELL;
                ::SetCursor(m_hResize);
            } else if (p.x <= r.left + m_nCellW) {
                m_nDragMode = DRAG_LEFT;
                ::SetCursor(m_hResize);
            } else if (p.x >= r.right - m_nCellW) {
                m_nDragMode = DRAG_RIGHT;
                ::SetCursor(m_hResize);
            } else {
                // A move is measured from this copy, so rounding to whole cells does not add up
                // from one mouse move to the next.
                m_rcSaved = r;
                m_nDragMode = DRAG_MOVE;
                ::SetCursor(m_hGrab);
            }
            SetCapture();
            Invalidate();
            Notify(1, d, s);
            CStatic::OnLButtonDown(flags, p);
            return;
        }
    for (int d = 0; d < kDays; ++d)
        for (const CRect& cell : m_rcCell[d]) {
            if (!cell.PtInRect(p))
                continue;
            if (CountSegments(d) < kSlots) {
                // The anchor is the cell's left edge, not the pointer, so the band starts on the
                // grid. Its width stays 0 until the mouse moves, and Commit ignores such a band,
                // so a plain click creates nothing.
                m_ptAnchor = cell.TopLeft();
                const int top = cell.top + (m_nRowH - m_nBarH) / 2;
                m_rcNew.SetRect(0, top, 0, top + m_nBarH);
                m_nDrawDay = d;
                SetCapture();
            }
            Invalidate();
            CStatic::OnLButtonDown(flags, p);
            return;
        }
    CStatic::OnLButtonDown(flags, p);
}

// Stretches the new band from the anchor to the cell under x, stopping at the nearest segment.
// With 10-pixel cells and the anchor at 200, x = 223 gives 200 to 230, or 200 to 220 if a segment
// starts at 220.
void CScheduleTableCtrl::DrawTo(int x) {
    const int d = m_nDrawDay;
    if (x > m_ptAnchor.x) {
        m_rcNew.left = m_ptAnchor.x;
        const int limit = RightLimit(d, m_ptAnchor.x + 1, nullptr);
        m_rcNew.right = limit < x ? limit : SnapRight(d, x);
    } else {
        // Going left, the band keeps the pressed cell: anchor 200 and x = 177 give 170 to 210.
        m_rcNew.right = m_ptAnchor.x + m_nCellW;
        const int limit = LeftLimit(d, m_ptAnchor.x, nullptr);
        m_rcNew.left = limit < x ? SnapLeft(d, x) : limit;
    }
}

// Reshapes the segment in place through m_pDragRect, so the release has nothing left to store. The
// pointer must be set and x must differ from the anchor; OnMouseMove checks both.
void CScheduleTableCtrl::DragTo(int x) {
    CRect& r = *m_pDragRect;
    const int d = m_nDragDay;
    const int dx = x - m_ptAnchor.x;
    const int w = r.Width();
    const int L = LeftLimit(d, r.left, &r);
    const int R = RightLimit(d, r.right, &r);
    switch (m_nDragMode) {
    case DRAG_MOVE:
        // Beyond a limit the segment is pinned to it, and the saved rectangle and the anchor are
        // reset there, so that a move back is counted from the limit and not from the original
        // press.
        if (x < L) {
            r.left = L;
            r.right = L + w;
            m_rcSaved = r;
            m_ptAnchor.x = L;
        } else if (x > R) {
            r.right = R;
            r.left = R - w;
            m_rcSaved = r;
            m_ptAnchor.x = R;
        } else if (dx < 0) {
            // Integer division cuts toward zero, so the segment jumps by whole cells: dx = -27
            // with 10-pixel cells gives -20.
            r.left = m_rcSaved.left + dx / m_nCellW * m_nCellW;
            r.right = r.left + w;
            if (r.left < L) {
                r.left = L;
                r.right = L + w;
                m_rcSaved = r;
                m_ptAnchor.x = x;
            }
        } else if (dx > 0) {
            r.right = m_rcSaved.right + dx / m_nCellW * m_nCellW;
            r.left = r.right - w;
            if (r.right > R) {
                r.right = R;
                r.left = R - w;
                m_rcSaved = r;
                m_ptAnchor.x = x;
            }
        }
        break;
    // The dragged edge stops one cell short of the opposite one, since a segment of zero width
    // would count as a free slot.
    case DRAG_LEFT:
        if (x < L)
            r.left = L;
        else if (dx < 0)
            r.left = SnapLeft(d, x);
        else if (dx > 0)
            r.left = x >= r.right - m_nCellW ? r.right - m_nCellW : SnapLeft(d, x);
        break;
    case DRAG_RIGHT:
        if (x > R)
            r.right = R;
        else if (dx > 0)
            r.right = SnapRight(d, x);
        else if (dx < 0)
            r.right = x <= r.left + m_nCellW ? r.left + m_nCellW : SnapRight(d, x);
        break;
    case DRAG_ONE_CELL:
        // The first horizontal move picks the edge and later moves keep to it: a cell at 100-110
        // pulled right to x = 133 grows to 140 and goes on as DRAG_RIGHT.
        if (dx > 0) {
            r.right = x > R ? R : SnapRight(d, x);
            m_nDragMode = DRAG_RIGHT;
        } else {
            r.left = x < L ? L : SnapLeft(d, x);
            m_nDragMode = DRAG_LEFT;
        }
        break;
    default:
        break;
    }
}

void CScheduleTableCtrl::OnMouseMove(UINT flags, CPoint p) {
    if (GetCapture() == this && p.x != m_ptAnchor.x) {
        if (m_nDragMode == DRAG_NONE && m_nDrawDay >= 0) {
            DrawTo(p.x);
            Invalidate();
        } else if (m_nDragMode != DRAG_NONE && m_pDragRect != nullptr) {
            DragTo(p.x);
            Invalidate();
        }
    }
    CStatic::OnMouseMove(flags, p);
}

void CScheduleTableCtrl::Commit() {
    const int d = m_nDrawDay;
    if (m_rcNew.Width() > 0 && m_nPaintType >= 1 && m_nPaintType <= 3) {
        for (int s = 0; s < kSlots; ++s) {
            if (m_rcSeg[d][s].Width() > 0)
                continue;
            m_rcSeg[d][s] = m_rcNew;
            m_nType[d][s] = m_nPaintType;
            m_bySel[d][s] = 1;
            Notify(1, d, s);
            break;
        }
        // Order the day's segments by start; free slots stay where they are.
        for (int j = 0; j < kSlots - 1; ++j)
            for (int k = 0; k < kSlots - 1 - j; ++k) {
                CRect& a = m_rcSeg[d][k];
                CRect& b = m_rcSeg[d][k + 1];
                // An emptied rectangle has left 0, which is how a free slot is told here. Type and
                // selection flag are swapped along with the rectangle, or they would end up
                // describing a different segment.
                if (a.left != 0 && b.left != 0 && a.left > b.left) {
                    std::swap(a, b);
                    std::swap(m_nType[d][k], m_nType[d][k + 1]);
                    std::swap(m_bySel[d][k], m_bySel[d][k + 1]);
                }
            }
    }
    // A band that was not committed (no paint type) does not stay on the screen.
    m_rcNew.SetRectEmpty();
    Invalidate();
}

void CScheduleTableCtrl::OnLButtonUp(UINT flags, CPoint p) {
    if (GetCapture() == this) {
        if (m_nDragMode == DRAG_NONE && m_nDrawDay >= 0)
            Commit();
        // Reset only after Commit, which reads the day from it.
        m_nDrawDay = -1;
        ReleaseCapture();
    }
    m_nDragMode = DRAG_NONE;
    m_pDragRect = nullptr;
    m_nDragDay = m_nDragSlot = -1;
    CStatic::OnLButtonUp(flags, p);
}

BOOL CScheduleTableCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    for (int s = 0; s < kSlots; ++s)
        for (int d = 0; d < kDays; ++d) {
            const CRect& r = m_rcSeg[d][s];
            if (r.Width() <= 0 || !r.PtInRect(p))
                continue;
            // Uses the same one-cell margins as OnLButtonDown, so the cursor shows in advance what
            // a press would do.
            const bool middle = r.Width() > m_nCellW && p.x > r.left + m_nCellW && p.x < r.right - m_nCellW;
            if (!middle)
                ::SetCursor(m_hResize);
            else if (m_nDragMode == DRAG_MOVE && (::GetKeyState(VK_LBUTTON) & 0x8000) != 0)
                ::SetCursor(m_hGrab);
            else
                ::SetCursor(m_hHand);
            return TRUE;
        }
    // A drag whose pointer has left the bar keeps its cursor; TRUE stops the base class from
    // choosing another.
    if (m_nDragMode != DRAG_NONE)
        return TRUE;
    return CStatic::OnSetCursor(wnd, hitTest, message);
}
