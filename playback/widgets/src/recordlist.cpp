/*
 * Shows a day's recordings as one row per camera and lets the user check rows and pick a time or a
 * span. ReloadDay rebuilds each row's segment list from the store, so SetStore, SetDayRange and
 * AddRow come before it. OnPaint draws the rows at full content height and copies the visible
 * part. A drag runs from OnLButtonDown through OnMouseMove to OnLButtonUp over fields that Draw
 * also reads, and ends in messages posted to the list's grandparent. The title strip draws the
 * hour scale and posts its origin and quarter width to the parent.
 */
#include "playback/widgets/recordlist.h"
#include "playback/widgets/playbar.h"

#include "engine/disk_class.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The next pointer is read before the delete, as the node is gone afterwards. A null list does
// nothing, and the caller has to reset its own pointer.
void FreeRecordLinks(RecordLink* list) {
    while (list) {
        RecordLink* next = list->m_pNext;
        delete list;
        list = next;
    }
}

// Gives the pixels that do not fill another 96 quarter-hour steps to the name column. Width 1000
// leaves 883 % 96 = 19, so the origin is 117; width 1001 moves it to 118. For widths from 117 up
// the origin stays between 98 and 193. The quarter comes out as zero or less when the strip is too
// narrow.
void RecordListScale(int width, int* origin, int* quarter) {
    *origin = (width - 117) % 96 + 98;
    *quarter = (width - *origin - kRecordListScaleRight) / 96;
}

// ---- title strip ----

IMPLEMENT_DYNAMIC(CRecordListTitle, CWnd)

BEGIN_MESSAGE_MAP(CRecordListTitle, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CRecordListTitle::CRecordListTitle() {
    m_scaleFont.CreateFont(18, 7, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_headingFont.CreateFont(14, 7, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_greyPen.CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    m_blackBrush.CreateSolidBrush(RGB(0, 0, 0));
}

BOOL CRecordListTitle::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "RecordTitleWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

BOOL CRecordListTitle::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CWnd::PreTranslateMessage(msg);
}

void CRecordListTitle::SetTitle(LPCSTR text) {
    m_strTitle = text ? text : "";
    if (m_hWnd)
        Invalidate();
}

void CRecordListTitle::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecordListScale(cx, &m_nOrigin, &m_nQuarter);
    // The list keeps an origin of its own, so the new values go to the parent by message rather
    // than straight to the list.
    if (GetParent())
        GetParent()->PostMessage(WM_RECLIST_ORIGIN, static_cast<WPARAM>(m_nOrigin),
                                 static_cast<LPARAM>(m_nQuarter));
}

void CRecordListTitle::OnPaint() {
    CPaintDC dc(this);
    CRect R;
    GetClientRect(&R);
    const int o = m_nOrigin;
    dc.FillRect(&R, &m_blackBrush);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(200, 200, 200)); // the heading, readable on black
    CPen* oldPen = dc.SelectObject(&m_greyPen);
    CFont* oldFont = dc.SelectObject(&m_scaleFont);
    CRect heading(R.left, R.top, o, R.bottom);
    dc.DrawText(PbLoadStr(m_nMode == RECLIST_MODE_PLAYBACK ? 5046 : 2417), &heading,
                DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    dc.SelectObject(&m_headingFont);
    dc.SetTextColor(RGB(255, 255, 255));
    CRect title(o, R.top, R.right, 15);
    dc.DrawText(m_strTitle, &title, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    dc.MoveTo(o, R.top);
    dc.LineTo(o, R.bottom);
    dc.SetTextColor(RGB(128, 128, 128));
    // A strip too narrow for the scale has no quarter steps: no ticks and no hour labels.
    const int step = RecordListHourLabelStep(m_nQuarter, dc.GetTextExtent("24").cx);
    // Runs over 97 ticks so that both ends of the day are marked; every fourth is an hour tick, 10
    // high instead of 5. With a quarter of 8 and an hour step of 2, tick 8 stands at o + 64 and is
    // labelled 2, while tick 4 has no label. Hour 0 is never labelled.
    for (int i = 0; m_nQuarter > 0 && i <= 96; ++i) {
        const int x = o + i * m_nQuarter;
        dc.MoveTo(x, R.bottom);
        dc.LineTo(x, R.bottom - (i % 4 ? 5 : 10));
        if (i % 4 == 0 && i != 0 && (i / 4) % step == 0) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", i / 4);
            CRect r(x - 8, R.bottom - 20, x + 8, R.bottom - 5);
            dc.DrawText(label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        }
    }
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
}

// Finds the smallest hour step that leaves 4 pixels beside a label. With a quarter of 4 and a
// label 14 wide, one hour is 16 pixels, less than 18, so the step becomes 2. Each possible step
// divides 24, so hour 24 keeps its label, and a quarter of zero yields 12, which keeps the modulo
// in OnPaint defined.
int RecordListHourLabelStep(int quarter, int labelWidth) {
    for (const int step : {1, 2, 3, 4, 6})
        if (4 * quarter * step >= labelWidth + 4)
            return step;
    return 12;
}

void CRecordListTitle::OnLButtonDown(UINT flags, CPoint p) {
    SetFocus();
}

// The strip does not scroll: the wheel becomes a single line step for the parent, whatever the
// size of delta.
BOOL CRecordListTitle::OnMouseWheel(UINT flags, short delta, CPoint p) {
    if (delta != 0 && GetParent())
        GetParent()->PostMessage(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

// ---- the list ----

IMPLEMENT_DYNAMIC(CRecordListWnd, CWnd)

BEGIN_MESSAGE_MAP(CRecordListWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CRecordListWnd::CRecordListWnd() {
    m_nameFont.CreateFont(13, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Verdana");
    m_gridPen.CreatePen(PS_SOLID, 1, RGB(78, 78, 78));
    m_backBrush.CreateSolidBrush(RGB(60, 61, 64));
    m_cellBrush.CreateSolidBrush(RGB(10, 10, 10));
    // These two arrays are indexed by camera id, not by row. kPbNoTime marks a camera with no
    // known recording, which GetRecordedSpan passes over.
    for (int i = 0; i < kRecordListRows; ++i)
        m_firstRecord[i] = m_lastRecord[i] = kPbNoTime;
}

CRecordListWnd::~CRecordListWnd() {
    ResetRows();
    if (m_hChecked)
        DeleteObject(m_hChecked);
    if (m_hUnchecked)
        DeleteObject(m_hUnchecked);
}

BOOL CRecordListWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "RecordLisWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

int CRecordListWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_hChecked = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_RECLIST_CHECKED));
    m_hUnchecked = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_RECLIST_UNCHECKED));
    m_tip.Create(this, TTS_ALWAYSTIP);
    m_tip.Activate(TRUE);
    // The text is empty at first; OnMouseMove sets it to the name of the row under the mouse.
    m_tip.AddTool(this, "");
    return 0;
}

BOOL CRecordListWnd::PreTranslateMessage(MSG* msg) {
    if (PbSwallowInput(msg))
        return TRUE;
    if (m_tip.m_hWnd)
        m_tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

int CRecordListWnd::ClientWidth() const {
    CRect c;
    if (m_hWnd)
        GetClientRect(&c);
    return c.Width();
}

// The store is taken once and kept; while there is none, a later call tries again. Without a store
// LoadRowSegments fails and the rows hold no segments.
int CRecordListWnd::SetStore() {
    if (!m_pStore)
        m_pStore = PbHost().m_pDiskClass;
    return 1;
}

// Only stores the range: the rows keep the segments of the previous one until ReloadDay runs.
int CRecordListWnd::SetDayRange(PbTime start, PbTime end) {
    m_tDayStart = start;
    m_tDayEnd = end;
    return 1;
}

// Row n spans kRecordListRowHeight * n to kRecordListRowHeight * (n + 1) in content coordinates,
// with no scroll offset in it. A null name becomes an empty one, and a long name is cut so that a
// terminating zero remains.
int CRecordListWnd::AddRow(int cameraId, LPCSTR name) {
    if (m_nRowCount >= kRecordListRows)
        return 0; // a row per device slot at most
    const int n = m_nRowCount;
    RecordListRow& row = m_rows[n];
    row.m_bInUse = 1;
    row.m_nCameraId = cameraId;
    std::memset(row.m_szName, 0, sizeof row.m_szName);
    std::strncpy(row.m_szName, name ? name : "", sizeof row.m_szName - 1);
    CRect client;
    if (m_hWnd)
        GetClientRect(&client);
    row.m_rect = CRect(client.left, kRecordListRowHeight * n, client.right, kRecordListRowHeight * (n + 1));
    m_bChecked[n] = 0;
    m_nContentHeight = row.m_rect.bottom > client.Height() ? row.m_rect.bottom : client.Height();
    ++m_nRowCount;
    if (m_hWnd && GetParent())
        GetParent()->PostMessage(WM_RECLIST_ROWS, static_cast<WPARAM>(m_nContentHeight),
                                 static_cast<LPARAM>(client.Height()));
    return 1;
}

int CRecordListWnd::ResetRows() {
    for (RecordListRow& row : m_rows) {
        // Freed before the row is overwritten, since the row holds the pointer to its list.
        FreeRecordLinks(row.m_pSegments);
        row = RecordListRow();
    }
    std::memset(m_bChecked, 0, sizeof m_bChecked);
    m_nRowCount = 0;
    m_nScrollOffset = 0;
    return 1;
}

// A row whose load fails ends up with an empty list, and the result is 1 all the same, so it does
// not tell whether segments were found.
int CRecordListWnd::ReloadDay(DWORD typeMask) {
    for (int i = 0; i < m_nRowCount; ++i) {
        RecordListRow& row = m_rows[i];
        if (!row.m_bInUse)
            continue;
        FreeRecordLinks(row.m_pSegments);
        row.m_pSegments = nullptr;
        LoadRowSegments(row.m_nCameraId, typeMask, &row.m_pSegments);
    }
    if (m_hWnd)
        Invalidate();
    return 1;
}

BOOL CRecordListWnd::LoadRowSegments(int cameraId, DWORD typeMask, RecordLink** first) {
    *first = nullptr;
    // The camera id indexes the first and last record arrays, so an id outside them is refused
    // before any session is opened.
    if (!m_pStore || cameraId < 0 || cameraId >= kRecordListRows)
        return FALSE;
    const DWORD session = m_pStore->OpenReadSession(static_cast<WORD>(cameraId), static_cast<BYTE>(typeMask),
                                                    LONGLONG(m_tDayStart), LONGLONG(m_tDayEnd));
    if (!session) {
        m_pStore->CloseReadSession(0);
        return FALSE;
    }
    m_pStore->FlushData(static_cast<WORD>(cameraId));
    StoreSegment* list = nullptr;
    if (!m_pStore->GetSegmentList(session, &list, &m_firstRecord[cameraId], &m_lastRecord[cameraId])) {
        m_pStore->CloseReadSession(session);
        return FALSE;
    }
    // tail points at the pointer to fill next, at first the caller's and then m_pNext of the
    // newest link, which keeps the store's order without a special case for the first link. When
    // memory runs out, the links made so far stay in the row and the load still counts as done.
    RecordLink** tail = first;
    for (StoreSegment* s = list; s; s = s->next) {
        RecordLink* link = new (std::nothrow) RecordLink;
        if (!link) {
            OutputDebugString("QV-TRACE RecordListWnd RecordLink Alloc Failed !");
            break;
        }
        link->m_tStart = static_cast<PbTime>(s->start);
        link->m_tEnd = static_cast<PbTime>(s->end);
        link->m_nRecordType = static_cast<LONG>(s->type);
        *tail = link;
        tail = &link->m_pNext;
    }
    m_pStore->CloseReadSession(session);
    return TRUE;
}

int CRecordListWnd::SetSpanStart(PbTime t) {
    m_tSpanStart = t;
    m_bDragging = TRUE;
    m_bSpanChosen = FALSE;
    if (m_hWnd)
        Invalidate();
    return 0;
}

int CRecordListWnd::SetSpanEnd(PbTime t) {
    // With dragging off and the span chosen, Draw takes the band from the two span times instead
    // of from the mouse positions.
    m_tSpanEnd = t;
    m_bDragging = FALSE;
    m_bSpanChosen = TRUE;
    if (m_hWnd)
        Invalidate();
    return 0;
}

// Takes the earliest start and the latest end over all rows in use, checked or not, and cuts them
// to the day. With no recorded time known it returns FALSE and leaves both outputs untouched.
BOOL CRecordListWnd::GetRecordedSpan(PbTime* start, PbTime* end) const {
    LONGLONG first = kPbNoTime, last = kPbNoTime;
    for (int i = 0; i < m_nRowCount; ++i) {
        if (!m_rows[i].m_bInUse)
            continue;
        const int cam = m_rows[i].m_nCameraId;
        if (cam < 0 || cam >= kRecordListRows)
            continue;
        if (m_firstRecord[cam] != kPbNoTime && (first == kPbNoTime || m_firstRecord[cam] < first))
            first = m_firstRecord[cam];
        if (m_lastRecord[cam] != kPbNoTime && (last == kPbNoTime || m_lastRecord[cam] > last))
            last = m_lastRecord[cam];
    }
    if (first == kPbNoTime || last == kPbNoTime)
        return FALSE;
    *start = static_cast<PbTime>(first < m_tDayStart ? m_tDayStart : first);
    *end = static_cast<PbTime>(last > m_tDayEnd ? m_tDayEnd : last);
    return TRUE;
}

int CRecordListWnd::ShowMarker(PbTime t) {
    m_bMarkerShown = TRUE;
    m_tMarker = t;
    if (m_hWnd)
        Invalidate(FALSE);
    return 0;
}

int CRecordListWnd::HideMarker() {
    m_bMarkerShown = FALSE;
    m_tMarker = 0;
    return 0;
}

// A list narrower than its origin, or an empty day, has no time axis: everything maps to the origin
// and to the day's start.
int CRecordListWnd::TimeToX(PbTime t, int* x) const {
    // Linear in time: with an origin of 100 and a client width of 1060, the middle of the day
    // lands at 100 + 480 = 580. Times outside the day are not cut here, so a caller that needs the
    // axis limits has to clamp first.
    const double width = ClientWidth() - m_nOrigin;
    const double day = double(m_tDayEnd) - double(m_tDayStart);
    *x = day > 0 && width > 0 ? m_nOrigin + int((double(t) - double(m_tDayStart)) * width / day) : m_nOrigin;
    return 1;
}

int CRecordListWnd::XToTime(int x, PbTime* t) const {
    const double width = ClientWidth() - m_nOrigin;
    const double day = double(m_tDayEnd) - double(m_tDayStart);
    // Computed as a double and limited to 0 and kPbLatestTime before the cast, because converting
    // a double that PbTime cannot hold is undefined.
    const double v =
        width > 0 ? double(m_tDayStart) + double(x - m_nOrigin) * day / width : double(m_tDayStart);
    *t = v <= 0 ? 0 : v >= double(kPbLatestTime) ? kPbLatestTime : static_cast<PbTime>(v);
    return 1;
}

// Skips the parent and goes to its parent; without one the message is dropped. Being posted, it is
// handled after the mouse handler has finished updating the fields.
void CRecordListWnd::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* parent = GetParent();
    CWnd* owner = parent ? parent->GetParent() : nullptr;
    if (owner)
        owner->PostMessage(message, wParam, lParam);
}

void CRecordListWnd::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // The bitmap covers the whole content, at least the client height, and the copy starts at the
    // scroll offset. Draw and the row rectangles can therefore ignore scrolling.
    const int K = m_nContentHeight > client.Height() ? m_nContentHeight : client.Height();
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&paint, client.Width(), K))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    Draw(&mem, client.Width(), K);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, m_nScrollOffset, SRCCOPY);
    mem.SelectObject(old);
}

void CRecordListWnd::Draw(CDC* dc, int width, int height) {
    const int o = m_nOrigin;
    CPen* oldPen = dc->SelectObject(&m_gridPen);
    CBrush* oldBrush = dc->SelectObject(&m_backBrush);
    CFont* oldFont = dc->SelectObject(&m_nameFont);
    dc->Rectangle(0, 0, width, height);
    dc->SetTextColor(RGB(230, 230, 230)); // the channel names, light on the black cells
    dc->SetBkMode(TRANSPARENT);
    CDC pictures;
    pictures.CreateCompatibleDC(dc);
    for (int i = 0; i < m_nRowCount; ++i) {
        const RecordListRow& row = m_rows[i];
        if (!row.m_bInUse)
            continue;
        const CRect r(row.m_rect);
        dc->MoveTo(o, r.top);
        dc->LineTo(o, r.bottom);
        // Label and box rectangles are saved while painting. OnLButtonDown tests clicks against
        // the label rectangles, so a name reacts only after its row has been drawn once.
        m_labelRects[i] = CRect(r.left, r.top, o + 1, r.bottom + 1);
        m_boxRects[i] = CRect(r.left + 6, r.top + 4, r.left + 20, r.top + 16);
        dc->SelectObject(&m_cellBrush);
        dc->Rectangle(&m_labelRects[i]);
        dc->Rectangle(o, r.top, r.right, r.bottom + 1);
        if (m_bChecked[i]) {
            if (m_bDragging) {
                const int a = m_nDragStartX < m_nMouseX ? m_nDragStartX : m_nMouseX;
                const int b = m_nDragStartX < m_nMouseX ? m_nMouseX : m_nDragStartX;
                dc->FillSolidRect(a, r.top + 2, b - a, r.Height() - 3, RGB(61, 69, 78));
            } else if (m_bSpanChosen) {
                // The band's columns are worked out again from the span times at each paint, so it
                // follows a changed width or origin. The results overwrite the drag fields and are
                // then limited to the time area.
                TimeToX(m_tSpanStart, &m_nDragStartX);
                TimeToX(m_tSpanEnd, &m_nDragEndX);
                int a = m_nDragStartX, b = m_nDragEndX;
                if (a <= o)
                    a = o;
                if (b >= width)
                    b = width;
                if (b > o && b > a)
                    dc->FillSolidRect(a, r.top + 2, b - a, r.Height() - 3, RGB(61, 69, 78));
            }
        }
        HBITMAP box = m_bChecked[i] ? m_hChecked : m_hUnchecked;
        if (box) {
            const CSize size = BitmapSize(box);
            HGDIOBJ oldPicture = ::SelectObject(pictures.m_hDC, box);
            dc->BitBlt(m_boxRects[i].left, m_boxRects[i].top, size.cx, size.cy, &pictures, 0, 0, SRCCOPY);
            ::SelectObject(pictures.m_hDC, oldPicture);
        }
        CRect name(m_labelRects[i]);
        name.left += 22;
        dc->DrawText(row.m_szName, -1, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        for (const RecordLink* s = row.m_pSegments; s; s = s->m_pNext) {
            COLORREF colour;
            if (!RecordTypeColor(s->m_nRecordType, &colour))
                continue; // a type without colour is not drawn
            int x0, x1;
            // A segment that begins before the day or runs past it is cut to the day, which keeps
            // it out of the name column. One too short to cover a column, with x1 equal to x0, is
            // not drawn.
            TimeToX(s->m_tStart < m_tDayStart ? m_tDayStart : s->m_tStart, &x0);
            TimeToX(s->m_tEnd > m_tDayEnd ? m_tDayEnd : s->m_tEnd, &x1);
            if (x1 > x0)
                dc->FillSolidRect(x0, r.top + 9, x1 - x0, r.Height() - 18, colour);
        }
    }
    if (m_bMarkerShown && m_tMarker != 0) {
        for (int i = 0; i < m_nRowCount; ++i) {
            if (m_rows[i].m_nCameraId != m_nChosenCamera)
                continue;
            const CRect r(m_rows[i].m_rect);
            int x;
            TimeToX(m_tMarker, &x);
            CPen white(PS_SOLID, 1, RGB(255, 255, 255));
            dc->SelectObject(&white);
            // Columns -3 to 3 get lines of 0, 1, 2, 3, 2, 1 and 0 pixels, forming a small triangle
            // at the top edge and its mirror image at the bottom, joined by the line drawn after
            // the loop.
            for (int d = -3; d <= 3; ++d) {
                dc->MoveTo(x + d, r.top);
                dc->LineTo(x + d, r.top + 3 - std::abs(d));
                dc->MoveTo(x + d, r.bottom);
                dc->LineTo(x + d, r.bottom - 3 + std::abs(d));
            }
            dc->MoveTo(x, r.top);
            dc->LineTo(x, r.bottom);
            // white is destroyed at the end of this block and must not be selected into the DC by
            // then.
            dc->SelectObject(&m_gridPen);
            break;
        }
    }
    dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// One row's bottom is the next row's top. With inclusive set that shared y belongs to the upper
// row, since the loop stops at the first match; without it, to the lower one. Returns -1 outside
// the rows.
int CRecordListWnd::RowAt(int y, bool inclusive) const {
    for (int i = 0; i < m_nRowCount; ++i) {
        const RECT& r = m_rows[i].m_rect;
        if (y >= r.top && (inclusive ? y <= r.bottom : y < r.bottom))
            return i;
    }
    return -1;
}

// Replaces the whole selection: rows outside the block are unchecked, and the two ends may come in
// either order.
void CRecordListWnd::CheckBlock(int a, int b) {
    if (a > b)
        std::swap(a, b);
    for (int i = 0; i < kRecordListRows; ++i)
        m_bChecked[i] = i >= a && i <= b ? 1 : 0;
}

void CRecordListWnd::OnLButtonDown(UINT flags, CPoint p) {
    if (m_bInputOff || m_nRowCount == 0)
        return;
    SetFocus();
    const int y = p.y + m_nScrollOffset;
    if (p.x < m_nOrigin || p.y > m_rows[m_nRowCount - 1].m_rect.bottom) {
        for (int i = 0; i < m_nRowCount; ++i) {
            CRect label(m_labelRects[i]);
            // Label rectangles reach one pixel into the next row. Shrinking them at top and bottom
            // keeps one click on the border from toggling two rows.
            label.DeflateRect(0, 1);
            if (label.PtInRect(CPoint(p.x, y))) {
                m_bChecked[i] = !m_bChecked[i];
                PostToOwner(WM_RECLIST_CHECKED);
                Invalidate();
            }
        }
        return;
    }
    // Capture keeps the move and release messages coming when the mouse leaves the window during
    // the drag.
    SetCapture();
    m_nDragStartX = p.x;
    m_nMouseX = p.x;
    m_bDragging = TRUE;
    m_bSpanChosen = FALSE;
    m_nFirstDragRow = -1;
    for (int i = 0; i < m_nRowCount && m_nFirstDragRow < 0; ++i)
        if (CRect(m_rows[i].m_rect).PtInRect(CPoint(p.x, y)))
            m_nFirstDragRow = i;
    PostToOwner(WM_RECLIST_PRESSED);
    Invalidate();
}

void CRecordListWnd::OnMouseMove(UINT flags, CPoint p) {
    if (m_nRowCount == 0)
        return;
    const int y = p.y + m_nScrollOffset;
    if (p.x > m_nOrigin) {
        m_nMouseX = p.x;
        if (m_tip.m_hWnd)
            m_tip.Pop();
    } else if (m_tip.m_hWnd) {
        const int i = RowAt(y, true);
        if (i >= 0) {
            // Estimates 7 pixels per character: with an origin of 117 a name of up to 15
            // characters counts as fitting and gets no tip, while one of 16 does.
            if (static_cast<int>(std::strlen(m_rows[i].m_szName)) < m_nOrigin / 7)
                m_tip.Pop();
            else
                m_tip.UpdateTipText(m_rows[i].m_szName, this);
        }
    }
    if (m_bDragging && m_nFirstDragRow >= 0) {
        int row = RowAt(y, true);
        // Above the first row or below the last, the block sticks to that end instead of losing
        // its row.
        if (row < 0)
            row = y < m_rows[0].m_rect.top ? 0 : m_nRowCount - 1;
        CheckBlock(row, m_nFirstDragRow);
    }
    Invalidate(FALSE);
}

void CRecordListWnd::OnLButtonUp(UINT flags, CPoint p) {
    if (m_bInputOff || m_nRowCount == 0)
        return;
    int y = p.y < 0 ? m_nScrollOffset : p.y + m_nScrollOffset;
    if (!m_bDragging)
        return;
    const int width = ClientWidth();
    int x = p.x;
    m_nDragEndX = x < m_nOrigin ? m_nOrigin : x >= width ? width : x;
    // A release in the column of the press is a click, however far the mouse moved vertically: it
    // posts the camera and time at that point and leaves the span times alone.
    if (m_nDragEndX == m_nDragStartX) {
        m_bDragging = FALSE;
        m_bSpanChosen = TRUE;
        ReleaseCapture();
        if (x <= m_nOrigin)
            return;
        for (int i = 0; i < kRecordListRows; ++i) {
            if (CRect(m_rows[i].m_rect).PtInRect(CPoint(x, y))) {
                m_nChosenCamera = m_rows[i].m_nCameraId;
                XToTime(m_nDragEndX, &m_tChosen);
                PostToOwner(WM_RECLIST_CHOSEN, static_cast<WPARAM>(m_nChosenCamera),
                            static_cast<LPARAM>(m_tChosen));
                break;
            }
        }
        return;
    }
    const int a = m_nDragStartX < m_nDragEndX ? m_nDragStartX : m_nDragEndX;
    const int b = m_nDragStartX < m_nDragEndX ? m_nDragEndX : m_nDragStartX;
    XToTime(a, &m_tSpanStart);
    XToTime(b, &m_tSpanEnd);
    if (x >= width) {
        // At the right edge XToTime returns the end of the day itself; one unit less keeps the
        // span inside the day.
        --m_tSpanEnd;
        x = m_rows[0].m_rect.right - 1;
    }
    const int lastBottom = m_rows[m_nRowCount - 1].m_rect.bottom;
    // A release below the rows is pulled onto the last row's final pixel, which the exclusive test
    // in RowAt still accepts.
    if (y >= lastBottom)
        y = lastBottom - 1;
    m_nLastDragRow = RowAt(y, false);
    if (m_nLastDragRow < 0)
        m_nLastDragRow = 0;
    if (m_nFirstDragRow < 0)
        m_nFirstDragRow = m_nLastDragRow;
    if (m_nFirstDragRow > m_nLastDragRow)
        std::swap(m_nFirstDragRow, m_nLastDragRow);
    CheckBlock(m_nFirstDragRow, m_nLastDragRow);
    // After the swap the first row is the topmost of the block, so its camera is chosen whichever
    // way the drag went.
    m_nChosenCamera = m_rows[m_nFirstDragRow].m_nCameraId;
    m_bDragging = FALSE;
    m_bSpanChosen = TRUE;
    PbTime first, last;
    // Trims the span to recorded time, but only when the two overlap. A drag from 8:00 to 12:00
    // over recordings from 9:00 to 18:00 becomes 9:00 to 12:00, while a span wholly outside the
    // recordings stays as dragged.
    if (GetRecordedSpan(&first, &last) && first < m_tSpanEnd && last > m_tSpanStart) {
        if (first > m_tSpanStart)
            m_tSpanStart = first;
        if (last < m_tSpanEnd)
            m_tSpanEnd = last;
    }
    ReleaseCapture();
    // Posted after the span, the rows and the camera are final. Posted messages keep their order,
    // so the span start and end arrive before the checked rows and the chosen time.
    PostToOwner(WM_RECLIST_SPAN_START);
    PostToOwner(WM_RECLIST_SPAN_END);
    PostToOwner(WM_RECLIST_CHECKED);
    m_tChosen = m_tSpanStart;
    if (m_nChosenCamera >= 0 && m_nChosenCamera < kRecordListRows && m_tChosen != kPbNoTime)
        PostToOwner(WM_RECLIST_CHOSEN, static_cast<WPARAM>(m_nChosenCamera), static_cast<LPARAM>(m_tChosen));
    Invalidate();
}

// Scrolling is left to the parent, which AddRow also tells the content and client heights.
BOOL CRecordListWnd::OnMouseWheel(UINT flags, short delta, CPoint p) {
    if (delta != 0 && GetParent())
        GetParent()->PostMessage(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}
