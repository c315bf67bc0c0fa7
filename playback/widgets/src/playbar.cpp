/*
 * Maps time to pixels and back, and runs the interactive time bar built on that mapping. The
 * current time sits on the centre line; zooming, seeking, dragging and resizing change the inputs
 * of one PlayBarScale, whose Update must then run to refresh edges and ticks. m_scaleLock guards
 * that scale and m_rowLock the rows with their section lists, and the two are not held together
 * here. Painting and hit tests work on copies. Mouse input changes the time locally first and then
 * tells the parent by message, with the resulting time in WM_PLAYBAR_SEEK.
 */
#include "playback/widgets/playbar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

LONGLONG Clamp(LONGLONG v, LONGLONG lo, LONGLONG hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Rounded half up, for the non-negative quotients of the mapping.
LONGLONG RoundDiv(LONGLONG num, LONGLONG den) {
    // Doubling both sides adds the half without fractions: 7 / 2 becomes (14 + 2) / 4 = 4. A zero
    // or negative divisor gives 0 instead of a division fault.
    return den <= 0 ? 0 : (num * 2 + den) / (den * 2);
}

LONG SecondsOfDay(PbTime t) {
    // CTime breaks the time down in the local zone, so divisions line up with local clock hours.
    const CTime c(static_cast<__time64_t>(t));
    return c.GetHour() * 3600 + c.GetMinute() * 60 + c.GetSecond();
}

// Days from 1970-01-01 to the local calendar day of t.
LONGLONG LocalDayNumber(PbTime t) {
    const CTime c(static_cast<__time64_t>(t));
    // The year is counted from March, which puts the leap day last and lets one formula give the
    // day of the year. For 1970-01-01 that is year 1969, era 4, yoe 369 and doy 306: 584388 +
    // 134685 + 92 - 3 + 306 - 719468 = 0.
    const LONGLONG m = c.GetMonth(), y = c.GetYear() - (m <= 2 ? 1 : 0);
    const LONGLONG era = y / 400, yoe = y - era * 400;
    const LONGLONG doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + c.GetDay() - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

} // namespace

void FreePlayBarSections(PlayBarSection* list) {
    while (list) {
        // The link is read before the node is deleted. A null list is simply no work.
        PlayBarSection* next = list->m_pNext;
        delete list;
        list = next;
    }
}

BOOL RecordTypeColor(int recordType, COLORREF* colour) {
    // Only the single values 1, 2, 4 and 8 have a colour. A combination such as 3 returns FALSE
    // and leaves the output untouched.
    const int index = recordType == 1   ? 0
                      : recordType == 2 ? 1
                      : recordType == 4 ? 2
                      : recordType == 8 ? 3
                                        : -1;
    if (index < 0)
        return FALSE;
    *colour = kRecordTypeColors[index];
    return TRUE;
}

// ---- the mapping ----

LONG PlayBarScale::DivisionSeconds(int zoom) {
    // Indexed by the distance from the lowest zoom level, so the table needs one entry for each
    // level. Together with Divisions it sets the visible span: twelve divisions of 7200 s show 24
    // hours.
    static const LONG seconds[] = {21600, 7200, 3600, 1800, 1800, 600, 300, 300};
    return seconds[Clamp(zoom, kPlayBarMinZoom, kPlayBarMaxZoom) - kPlayBarMinZoom];
}

int PlayBarScale::Divisions(int zoom) {
    return zoom == 9 ? 8 : zoom == 12 ? 6 : 12;
}

// Derives the pixel geometry from the client width and the current zoom; Update must follow to
// bring times and edges in line. With a width of 1000, a label of 200 and 12 divisions, the centre
// is 600 and a division is 800 / 12 = 66 pixels; the 8 pixels left over simply show a little more
// time.
void PlayBarScale::Layout(int clientWidth, int label, int header) {
    clientRight = clientWidth;
    labelWidth = label;
    headerHeight = header;
    centre = label + static_cast<int>(static_cast<unsigned>(clientWidth - label) / 2);
    divPixels = (clientWidth - label) / Divisions(zoom);
    // A very narrow window would give zero here, and Update divides by this value.
    if (divPixels <= 0)
        divPixels = 1;
    divSeconds = DivisionSeconds(zoom);
}

// Recomputes the reference tick and the visible time range from cur, divSeconds and divPixels; the
// last two must be positive. The sums run in LONGLONG, and the range limits are applied before the
// results are narrowed to PbTime.
void PlayBarScale::Update() {
    const LONGLONG C = cur, D = divSeconds, P = divPixels;
    // The reference tick is the last division boundary at or before the current time. At 10:30
    // with 7200 s and 66 pixels per division, r is 1800 and o is 16, so the 10:00 tick stands 16
    // pixels left of the centre.
    const LONGLONG r = SecondsOfDay(cur) % D;
    const LONGLONG o = r * P / D;
    const LONGLONG t0 = C - r;
    if (t0 >= kPbNoTime) {
        firstTickTime = static_cast<PbTime>(t0);
        firstTickX = static_cast<int>(centre - o);
    } else {
        // The boundary lies before the earliest time, so the next one, a full division further
        // right, becomes the reference.
        firstTickTime = static_cast<PbTime>(t0 + D);
        firstTickX = static_cast<int>(centre + P - o);
    }
    LONGLONG d = centre - labelWidth;
    LONGLONG left = C - RoundDiv(D * d, P);
    // When the bar would reach before the earliest time, the time is pinned there and the edge
    // moves inwards to the matching pixel, which leaves the stretch beyond it outside the usable
    // area. The right side does the same with kPbLatestTime.
    if (left < kPbNoTime) {
        left = kPbNoTime;
        d = RoundDiv((C - kPbNoTime) * P, D);
    }
    leftTime = static_cast<PbTime>(left);
    leftEdge = static_cast<int>(centre - d);
    d = clientRight - centre;
    LONGLONG right = C + RoundDiv(D * d, P);
    if (right > kPbLatestTime) {
        right = kPbLatestTime;
        d = RoundDiv((kPbLatestTime - C) * P, D);
    }
    rightTime = static_cast<PbTime>(right);
    rightEdge = static_cast<int>(centre + d);
}

BOOL PlayBarScale::PixelToTime(int x, PbTime* time) const {
    // The left edge itself is excluded and the right edge included; outside them the caller's time
    // is not written.
    if (x > rightEdge || x <= leftEdge)
        return FALSE;
    *time = static_cast<PbTime>(leftTime + RoundDiv(LONGLONG(x - leftEdge) * divSeconds, divPixels));
    return TRUE;
}

LONG PlayBarScale::PixelsToSeconds(int dx) const {
    // Gives the size of the move only; MoveTime takes the direction from the sign of dx. Three
    // pixels at 66 per 7200 s are 327 s, while one pixel at 700 per 300 s rounds to 0.
    return static_cast<LONG>(RoundDiv(LONGLONG(std::abs(dx)) * divSeconds, divPixels));
}

// Returns how many divisions lie between two labels, choosing the shortest round span that is a
// whole number of divisions and leaves room for the text and its gap. With 7200 s and 20 pixels
// per division and 40 pixels needed, 7200 is too narrow, 10800 is not a multiple, and 14400 fits,
// giving 2.
int PlayBarScale::LabelStep(int labelWidth) const {
    const LONGLONG need = LONGLONG(std::max(labelWidth, 0)) + kPlayBarLabelGap;
    const LONGLONG D = std::max<LONG>(divSeconds, 1), P = std::max(divPixels, 1);
    // Each span divides a day evenly, so the labels fall on the same clock times every day.
    static constexpr LONG kRound[] = {300,  600,   900,   1200,  1800,  3600,
                                      7200, 10800, 14400, 21600, 43200, 86400};
    for (LONG span : kRound)
        if (span >= D && span % D == 0 && span / D * P >= need)
            return static_cast<int>(span / D);
    // Even a whole day is too narrow, so the step is rounded up to full days. With 21600 s and 5
    // pixels per division a day takes 20 pixels; 40 needed pixels give 2 days, or 8 divisions.
    const LONGLONG perDay = std::max<LONGLONG>(86400 / D, 1);
    const LONGLONG days = (need + perDay * P - 1) / (perDay * P);
    return static_cast<int>(std::min<LONGLONG>(days * perDay, INT_MAX));
}

std::vector<PlayBarTick> PlayBarScale::Ticks(int labelWidth) const {
    std::vector<PlayBarTick> ticks;
    const LONGLONG D = divSeconds, P = divPixels;
    if (D <= 0 || P <= 0)
        return ticks;
    const LONGLONG step = LabelStep(labelWidth);
    // Ticks fall on multiples of D from the current day's midnight; counted from a fixed day, a
    // step of several days keeps its labels when the current day changes.
    const LONGLONG midnight = LONGLONG(cur) - SecondsOfDay(cur);
    // Number of the division that starts at the current day's midnight. With 7200 s divisions, day
    // 20000 begins at 240000, so 08:00 is 240004 and, at a step of 2, carries a label, while 10:00
    // at 240005 does not.
    const LONGLONG first = LocalDayNumber(cur) * std::max<LONGLONG>(86400 / D, 1);
    // Steps back from the reference tick by whole divisions to the leftmost one inside the edge.
    // For a tick at 584, an edge at 200 and 66 pixels, the span of 384 holds 5 divisions and the
    // walk starts at 200 + 54 = 254.
    const LONGLONG span = firstTickX - leftEdge;
    const LONGLONG n = span >= 0 ? span / P : 0;
    LONGLONG x = leftEdge + (span >= 0 ? span % P : 0);
    for (LONGLONG t = LONGLONG(firstTickTime) - n * D; x <= rightEdge; x += P, t += D) {
        // Both times lie on division boundaries of the same grid, so this division is exact, also
        // for ticks before midnight.
        const LONGLONG index = first + (t - midnight) / D;
        // The second remainder keeps the result non-negative for an index below zero.
        const bool label = (index % step + step) % step == 0;
        ticks.push_back({static_cast<int>(x), static_cast<PbTime>(t), label});
    }
    return ticks;
}

// Clips a section to the visible range. A reversed section or one wholly outside returns FALSE
// without touching the outputs, and one shorter than a pixel can come back with equal ends.
BOOL PlayBarScale::SectionToPixels(PbTime start, PbTime end, int* x0, int* x1) const {
    if (end < start || end < leftTime || start > rightTime)
        return FALSE;
    // Measured from the centre line, where the current time sits exactly.
    const double perSecond = double(divPixels) / double(divSeconds);
    // Floor rounds the same way on both sides of the centre, where a plain cast would pull both
    // sides towards it. A start 1800 s before the current time at 66 pixels per 7200 s is -16.5
    // and lands 17 pixels left.
    const LONGLONG a = centre + LONGLONG(std::floor((double(start) - double(cur)) * perSecond));
    const LONGLONG b = centre + LONGLONG(std::floor((double(end) - double(cur)) * perSecond));
    *x0 = static_cast<int>(Clamp(start <= leftTime ? leftEdge : a, leftEdge, rightEdge));
    *x1 = static_cast<int>(Clamp(b, leftEdge, rightEdge));
    return TRUE;
}

// ---- the time bar ----

IMPLEMENT_DYNAMIC(CPlayBarTimeCtrl_Base, CWnd_AP)

BEGIN_MESSAGE_MAP(CPlayBarTimeCtrl_Base, CWnd_AP)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(WM_PLAYBAR_SET_REPEAT_A, OnSetRepeatA)
ON_MESSAGE(WM_PLAYBAR_SET_REPEAT_B, OnSetRepeatB)
END_MESSAGE_MAP()

CPlayBarTimeCtrl_Base::CPlayBarTimeCtrl_Base() {
    m_rows.reserve(16);
    const __time64_t now = CTime::GetCurrentTime().GetTime();
    // The clock is limited to the range the mapping accepts before it is narrowed to PbTime.
    m_scale.cur = static_cast<PbTime>(Clamp(now, kPbNoTime, kPbLatestTime));
    m_scale.zoom = 6;
}

// The entries hold their section lists by raw pointer, so clearing the vector alone would leak
// them.
CPlayBarTimeCtrl_Base::~CPlayBarTimeCtrl_Base() {
    std::lock_guard<std::mutex> guard(m_rowLock);
    for (PlayBarEntry& e : m_rows)
        FreePlayBarSections(e.m_pSections);
    m_rows.clear();
}

BOOL CPlayBarTimeCtrl_Base::Create(const RECT& rect, CWnd* parent, UINT id, LPARAM userValue) {
    if (!CWnd::Create(nullptr, "PlayBarTimeCtrl_Base", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                      rect, parent, id))
        return FALSE;
    // CWnd::Create runs OnCreate before it returns, so the user value is not yet available there.
    m_userValue = userValue;
    return TRUE;
}

int CPlayBarTimeCtrl_Base::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    // The fonts must exist before the layout, because CalcLayout measures them.
    CreateGdiObjects();
    RunLayout();
    m_tip.Create(this, TTS_ALWAYSTIP);
    m_tip.Activate(TRUE);
    // The tool starts with an empty text; OnMouseMove fills it in for names too long for the label
    // column.
    m_tip.AddTool(this, "");
    return 0;
}

void CPlayBarTimeCtrl_Base::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    RunLayout();
}

// The order matters: label and header sizes first, then the division width that depends on them,
// then the seconds per division, and last the mapping that uses all of these.
void CPlayBarTimeCtrl_Base::RunLayout() {
    CalcLayout();
    CalcDivisionWidth();
    SetDivisionSeconds();
    UpdateMapping();
}

void CPlayBarTimeCtrl_Base::CalcLayout() {
    CRect client;
    GetClientRect(&client);
    TEXTMETRIC header{}, row{};
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(m_headerFont.m_hObject ? &m_headerFont : nullptr);
        dc.GetTextMetrics(&header);
        dc.SelectObject(m_rowFont.m_hObject ? &m_rowFont : nullptr);
        dc.GetTextMetrics(&row);
        // The old font goes back before the DC is released at the end of this block.
        dc.SelectObject(old);
    }
    std::lock_guard<std::mutex> guard(m_scaleLock);
    // The header has room for two text lines, the current time above the tick labels. A font
    // height of 14 without leading gives 30, and an average row character width of 5 gives a label
    // column of 186.
    m_scale.headerHeight = 2 * (header.tmHeight + header.tmExternalLeading) + 2;
    m_scale.labelWidth = 34 * row.tmAveCharWidth + 16;
    m_scale.Layout(client.Width(), m_scale.labelWidth, m_scale.headerHeight);
}

// Reuses the label and header sizes that CalcLayout stored, so a zoom change needs no new font
// measurement.
void CPlayBarTimeCtrl_Base::CalcDivisionWidth() {
    CRect client;
    GetClientRect(&client);
    std::lock_guard<std::mutex> guard(m_scaleLock);
    m_scale.Layout(client.Width(), m_scale.labelWidth, m_scale.headerHeight);
}

void CPlayBarTimeCtrl_Base::SetDivisionSeconds() {
    std::lock_guard<std::mutex> guard(m_scaleLock);
    m_scale.divSeconds = PlayBarScale::DivisionSeconds(m_scale.zoom);
}

// Has to follow any change of time, zoom or size, since the edges and the reference tick are
// derived values. It takes m_scaleLock itself, so callers must have released it.
void CPlayBarTimeCtrl_Base::UpdateMapping() {
    {
        std::lock_guard<std::mutex> guard(m_scaleLock);
        m_scale.Update();
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

// Hands out a copy, so a caller works with one consistent set of values while the time moves on.
// The mutex is not recursive: do not call this with m_scaleLock held.
PlayBarScale CPlayBarTimeCtrl_Base::Scale() const {
    std::lock_guard<std::mutex> guard(m_scaleLock);
    return m_scale;
}

BOOL CPlayBarTimeCtrl_Base::SetZoomLevel(int level) {
    // An unchanged level also returns FALSE. GetZoomLevel locks the scale, so this test stays
    // ahead of the guard below.
    if (level < kPlayBarMinZoom || level > kPlayBarMaxZoom || level == GetZoomLevel())
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(m_scaleLock);
        m_scale.zoom = level;
    }
    // Without a window there is no client area to measure; OnCreate runs the full layout later
    // with the stored level.
    if (m_hWnd) {
        CalcDivisionWidth();
        SetDivisionSeconds();
    }
    UpdateMapping();
    return TRUE;
}

int CPlayBarTimeCtrl_Base::GetZoomLevel() const {
    std::lock_guard<std::mutex> guard(m_scaleLock);
    return m_scale.zoom;
}

PbTime CPlayBarTimeCtrl_Base::GetCurTime() const {
    std::lock_guard<std::mutex> guard(m_scaleLock);
    return m_scale.cur;
}

BOOL CPlayBarTimeCtrl_Base::SetCurTime(PbTime time) {
    // Refused while the user drags, otherwise an outside update would move the bar under the
    // mouse.
    if (time < kPbNoTime || m_bDragging)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(m_scaleLock);
        // Success without a repaint when nothing changes.
        if (time == m_scale.cur)
            return TRUE;
        m_scale.cur = time;
    }
    UpdateMapping();
    return TRUE;
}

BOOL CPlayBarTimeCtrl_Base::SetTimeRange(PbTime start, PbTime end) {
    // A range within one day is a range too (a one-day search): only an empty or reversed one is
    // refused.
    if (end <= start || start < kPbNoTime)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(m_scaleLock);
        m_tRangeStart = start;
        m_tRangeEnd = end;
        // Halving before adding keeps the sum inside PbTime. Two odd ends lose one second: 3 and 5
        // give 1 + 2 = 3.
        m_scale.cur = start / 2 + end / 2;
    }
    UpdateMapping();
    return TRUE;
}

void CPlayBarTimeCtrl_Base::GetTimeRange(PbTime* start, PbTime* end) const {
    std::lock_guard<std::mutex> guard(m_scaleLock);
    *start = m_tRangeStart;
    *end = m_tRangeEnd;
}

BOOL CPlayBarTimeCtrl_Base::PixelToTime(int x, PbTime* time) const {
    return Scale().PixelToTime(x, time);
}

// Moves the current time by a pixel distance, later for a positive dx and earlier for a negative
// one. Dragging passes FALSE for notify, because OnLButtonUp posts one seek at the end.
void CPlayBarTimeCtrl_Base::MoveTime(int dx, BOOL notify) {
    PbTime moved = 0;
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(m_scaleLock);
        const LONG s = m_scale.PixelsToSeconds(dx);
        // A distance that rounds to no time changes nothing, so neither a seek nor a repaint
        // follows.
        if (s == 0)
            return;
        LONGLONG t = dx <= 0 ? LONGLONG(m_scale.cur) - s : LONGLONG(m_scale.cur) + s;
        t = Clamp(t, kPbNoTime, kPbLatestTime);
        // A range end of 0 means no limit on that side.
        if (m_tRangeStart != 0 && t < m_tRangeStart)
            t = m_tRangeStart;
        if (m_tRangeEnd != 0 && t > m_tRangeEnd)
            t = m_tRangeEnd;
        if (static_cast<PbTime>(t) != m_scale.cur) {
            m_scale.cur = static_cast<PbTime>(t);
            moved = m_scale.cur;
            changed = true;
        }
    }
    // Posted only after the lock is released, and only if the limits left a real change.
    if (changed && notify && m_hWnd && GetParent())
        GetParent()->PostMessage(WM_PLAYBAR_SEEK, static_cast<WPARAM>(m_userValue),
                                 static_cast<LPARAM>(moved));
    UpdateMapping();
}

// ---- rows and sections ----

int CPlayBarTimeCtrl_Base::FindRow(LONG rowId) const {
    // Does not lock: the caller must hold m_rowLock. The search runs from the end, so the last row
    // wins if an id occurs twice.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows[size_t(i)].m_row.m_nRowId == rowId)
            return i;
    return -1;
}

BOOL CPlayBarTimeCtrl_Base::SetRow(const PlayBarRow& row) {
    {
        std::lock_guard<std::mutex> guard(m_rowLock);
        const int i = FindRow(row.m_nRowId);
        if (i >= 0) {
            // Replaces the row data only; the sections already attached stay.
            m_rows[size_t(i)].m_row = row;
        } else {
            PlayBarEntry e;
            e.m_row = row;
            m_rows.push_back(e);
        }
    }
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

// Appends copies of the caller's list, which stays the caller's. The caller must hold m_rowLock,
// and an unknown row is ignored.
void CPlayBarTimeCtrl_Base::_AddSection(const PlayBarSection* list, LONG rowId) {
    const int i = FindRow(rowId);
    if (i < 0)
        return;
    // Pointing at the link rather than the node lets an empty list and a filled one be extended in
    // the same way.
    PlayBarSection** tail = &m_rows[size_t(i)].m_pSections;
    while (*tail)
        tail = &(*tail)->m_pNext;
    for (; list; list = list->m_pNext) {
        PlayBarSection* copy = new (std::nothrow) PlayBarSection;
        // The nodes added so far stay attached, so the row keeps a shorter but usable list.
        if (!copy) {
            OutputDebugString("QV-TRACE CPlayBarTimeCtrl_Base::_AddSection new pSectionTemp Failed !");
            return;
        }
        copy->m_nRowId = list->m_nRowId;
        copy->m_tStart = list->m_tStart;
        copy->m_tEnd = list->m_tEnd;
        copy->m_nRecordType = list->m_nRecordType;
        *tail = copy;
        tail = &copy->m_pNext;
    }
}

// Replaces the sections of a row, and a null list just empties it. The list passed in must not be
// the row's own, which is freed before the copying starts. Nothing is repainted here.
void CPlayBarTimeCtrl_Base::SetSections(const PlayBarSection* list, LONG rowId) {
    if (rowId < 0)
        return;
    std::lock_guard<std::mutex> guard(m_rowLock);
    const int i = FindRow(rowId);
    if (i >= 0) {
        FreePlayBarSections(m_rows[size_t(i)].m_pSections);
        m_rows[size_t(i)].m_pSections = nullptr;
    }
    _AddSection(list, rowId);
}

void CPlayBarTimeCtrl_Base::ClearSections(LONG rowId) {
    {
        std::lock_guard<std::mutex> guard(m_rowLock);
        const int i = FindRow(rowId);
        if (i >= 0) {
            FreePlayBarSections(m_rows[size_t(i)].m_pSections);
            m_rows[size_t(i)].m_pSections = nullptr;
        }
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPlayBarTimeCtrl_Base::RemoveRow(LONG rowId) {
    {
        std::lock_guard<std::mutex> guard(m_rowLock);
        // A negative id removes all rows.
        if (rowId >= 0) {
            const int i = FindRow(rowId);
            if (i < 0)
                return;
            FreePlayBarSections(m_rows[size_t(i)].m_pSections);
            m_rows.erase(m_rows.begin() + i);
        } else {
            for (PlayBarEntry& e : m_rows)
                FreePlayBarSections(e.m_pSections);
            m_rows.clear();
            m_nContentHeight -= kPlayBarRowPitch;
        }
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

// Fills out with a deep copy that can be used without the lock. The caller must release it with
// FreePlayBarSections, and should pass an entry that owns no list, since the old pointer is
// overwritten.
BOOL CPlayBarTimeCtrl_Base::PlayBar_GetElementbyIndex(int index, PlayBarEntry* out) {
    std::lock_guard<std::mutex> guard(m_rowLock);
    if (index < 0 || !out || index >= static_cast<int>(m_rows.size()))
        return FALSE;
    const PlayBarEntry& e = m_rows[size_t(index)];
    out->m_row = e.m_row;
    out->m_pSections = nullptr;
    PlayBarSection** tail = &out->m_pSections;
    for (const PlayBarSection* s = e.m_pSections; s; s = s->m_pNext) {
        PlayBarSection* copy = new (std::nothrow) PlayBarSection(*s);
        if (!copy) {
            OutputDebugString(
                "QV-TRACE CPlayBarTimeCtrl_Base::PlayBar_GetElementbyIndex new pSectionTmp Failed !");
            // A partial copy is dropped whole, so a failed call leaves nothing to free.
            FreePlayBarSections(out->m_pSections);
            out->m_pSections = nullptr;
            return FALSE;
        }
        // The copied link still points into the row's own list; left in place, freeing a partial
        // copy would delete nodes the row owns.
        copy->m_pNext = nullptr;
        *tail = copy;
        tail = &copy->m_pNext;
    }
    return TRUE;
}

BOOL CPlayBarTimeCtrl_Base::HasRow(LONG rowId) {
    std::lock_guard<std::mutex> guard(m_rowLock);
    return FindRow(rowId) >= 0;
}

int CPlayBarTimeCtrl_Base::GetRowCount() {
    std::lock_guard<std::mutex> guard(m_rowLock);
    return static_cast<int>(m_rows.size());
}

BOOL CPlayBarTimeCtrl_Base::SetTypeColor(int recordType, COLORREF colour) {
    // The key is the low 16 bits of the type, here and in GetTypeColor. A type with no entry is
    // not drawn.
    m_typeColors[static_cast<WORD>(recordType)] = colour;
    return TRUE;
}

BOOL CPlayBarTimeCtrl_Base::GetTypeColor(int recordType, COLORREF* colour) const {
    const auto it = m_typeColors.find(static_cast<WORD>(recordType));
    if (it == m_typeColors.end())
        return FALSE;
    *colour = it->second;
    return TRUE;
}

// Returns 0 only for an invalid or unused slot; a valid device without a row still gives 1.
int CPlayBarTimeCtrl_Base::UpdateDeviceName(int device) {
    PlaybackWidgetHost& host = PbHost();
    if (device < 0 || device >= kPbCameraSlots || !host.m_bSlotUsed[device])
        return 0;
    LONG rowId = -1;
    {
        std::lock_guard<std::mutex> guard(m_rowLock);
        for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
            PlayBarRow& row = m_rows[size_t(i)].m_row;
            if (row.m_nDeviceIndex == device) {
                // Clearing the buffer and copying one byte less than its size keeps a long name
                // terminated.
                std::memset(row.m_szName, 0, sizeof row.m_szName);
                std::strncpy(row.m_szName, host.m_strCameraName[device], sizeof row.m_szName - 1);
                rowId = row.m_nRowId;
                break;
            }
        }
    }
    if (rowId < 0)
        return 1;
    // Called after the lock is released, so the callback can use the bar's own methods without
    // deadlock.
    if (host.m_pfnRefreshWndCaption)
        host.m_pfnRefreshWndCaption(rowId, device);
    return 1;
}

int CPlayBarTimeCtrl_Base::GetDeviceRow(int device, LONG* rowId) {
    if (device < 0 || device >= kPbCameraSlots || !PbHost().m_bSlotUsed[device])
        return 0;
    std::lock_guard<std::mutex> guard(m_rowLock);
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
        if (m_rows[size_t(i)].m_row.m_nDeviceIndex == device) {
            // The id is optional; a null pointer just asks whether the device has a row.
            if (rowId)
                *rowId = m_rows[size_t(i)].m_row.m_nRowId;
            return 1;
        }
    }
    return 0;
}

int CPlayBarTimeCtrl_Base::RowIndexAt(CPoint p) const {
    // Scale takes its own lock, so it is read before m_rowLock is acquired.
    const int header = Scale().headerHeight;
    const int y = p.y + m_nScrollOffset;
    std::lock_guard<std::mutex> guard(m_rowLock);
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const int top = header + kPlayBarRowPitch * i;
        if (y >= top && y < top + kPlayBarRowPitch)
            return i;
    }
    return -1;
}

LONG CPlayBarTimeCtrl_Base::RowIdAt(CPoint p) const {
    const int i = RowIndexAt(p);
    if (i < 0)
        return -1;
    std::lock_guard<std::mutex> guard(m_rowLock);
    // The lock was released after RowIndexAt, so the row may be gone by now and the index is
    // checked again.
    return i < static_cast<int>(m_rows.size()) ? m_rows[size_t(i)].m_row.m_nRowId : -1;
}

// ---- input ----

BOOL CPlayBarTimeCtrl_Base::PreTranslateMessage(MSG* msg) {
    // The tooltip sees each message first, even one that is swallowed next.
    if (m_tip.m_hWnd)
        m_tip.RelayEvent(msg);
    if (PbSwallowInput(msg))
        return TRUE;
    return CWnd_AP::PreTranslateMessage(msg);
}

void CPlayBarTimeCtrl_Base::OnLButtonDown(UINT flags, CPoint p) {
    m_bButtonDown = TRUE;
    m_bDragging = FALSE;
    SetFocus();
    // With the capture, moves and the release still arrive when the mouse leaves the window.
    SetCapture();
    m_press = p;
}

void CPlayBarTimeCtrl_Base::OnMouseMove(UINT flags, CPoint p) {
    if (m_bButtonDown) {
        // Pulling to the right gives a negative dx and so an earlier time, which makes the scale
        // follow the mouse: from 500 to 503 is -3.
        const int dx = m_press.x - p.x;
        // A movement of one pixel still counts as a click.
        if (!m_bDragging && std::abs(dx) > 1) {
            m_bDragging = TRUE;
            GetParent()->PostMessage(WM_PLAYBAR_DRAG_BEGIN, 0, 0);
        }
        if (m_bDragging) {
            // The start point follows the mouse, so each move adds only its own distance.
            m_press = p;
            MoveTime(dx, FALSE);
        }
    }
    // Read after MoveTime, so the hover time belongs to the scale as it has just been moved.
    const PlayBarScale s = Scale();
    if (p.x >= s.leftEdge && p.x < s.rightEdge) {
        m_nHoverX = p.x;
        PbTime t;
        if (s.PixelToTime(p.x, &t)) {
            m_tHover = t;
            Invalidate(FALSE);
        }
    }
    m_mouse = p;
    if (!m_bTracking) {
        // Windows reports leaving once per request; OnMouseLeave clears the flag so that the next
        // move asks again.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = ::TrackMouseEvent(&track);
    }
    if (p.x < s.leftEdge && m_tip.m_hWnd) {
        const int i = RowIndexAt(p);
        if (i >= 0) {
            CString name;
            {
                std::lock_guard<std::mutex> guard(m_rowLock);
                name = m_rows[size_t(i)].m_row.m_szName;
            }
            // Estimates 6 pixels per character. With an edge at 186, a name of 30 characters
            // counts as fitting and gets no tip, while one of 31 does.
            if (name.GetLength() * 6 < s.leftEdge) {
                m_tip.Pop();
                m_tip.UpdateTipText("", this);
            } else {
                m_tip.UpdateTipText(name, this);
            }
        }
    }
}

void CPlayBarTimeCtrl_Base::OnLButtonUp(UINT flags, CPoint p) {
    m_bButtonDown = FALSE;
    if (GetCapture() == this)
        ReleaseCapture();
    if (RowIndexAt(p) >= 0)
        GetParent()->SendMessage(WM_PLAYBAR_ROW_CLICKED, 0, static_cast<LPARAM>(RowIdAt(p)));
    const PlayBarScale s = Scale();
    if (m_bDragging) {
        // Sent while m_bDragging is still set, so SetCurTime stays refused until the parent has
        // handled the end of the drag. The seek is posted afterwards with the final time.
        GetParent()->SendMessage(WM_PLAYBAR_DRAG_END, 0, 0);
        m_bDragging = FALSE;
        GetParent()->PostMessage(WM_PLAYBAR_SEEK, static_cast<WPARAM>(m_userValue),
                                 static_cast<LPARAM>(GetCurTime()));
    } else if (p.x >= s.leftEdge && p.x <= s.rightEdge) {
        // A click brings the clicked time to the centre: at 666 with the centre at 600, dx is 66,
        // one division later.
        MoveTime(p.x - s.centre, TRUE);
    }
}

void CPlayBarTimeCtrl_Base::OnMouseLeave() {
    m_bTracking = FALSE;
    // A zero position means no hover, and DrawPicture then leaves the hover time out.
    m_nHoverX = 0;
    m_tHover = 0;
    Invalidate(FALSE);
}

BOOL CPlayBarTimeCtrl_Base::OnMouseWheel(UINT flags, short delta, CPoint p) {
    // The wheel scrolls the rows by one line per message, whatever the size of delta, and leaves
    // the time alone.
    if (delta != 0 && GetParent())
        GetParent()->PostMessage(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

LRESULT CPlayBarTimeCtrl_Base::OnSetRepeatA(WPARAM, LPARAM) {
    const PlayBarScale s = Scale();
    // The mark is the time under the centre line; DrawPicture works out its pixel again whenever
    // it is in view.
    m_nMarkAX = s.centre;
    m_tMarkA = s.cur;
    m_bMarkA = TRUE;
    Invalidate(FALSE);
    return 0;
}

LRESULT CPlayBarTimeCtrl_Base::OnSetRepeatB(WPARAM, LPARAM) {
    const PlayBarScale s = Scale();
    // B must lie after A; otherwise the user gets a message and the result is 0.
    if (m_tMarkA < s.cur) {
        m_nMarkBX = s.centre;
        m_tMarkB = s.cur;
        m_bMarkB = TRUE;
        Invalidate(FALSE);
        if (PbHost().m_hPageWnd)
            ::SendMessage(PbHost().m_hPageWnd, WM_PLAYBAR_SET_REPEAT_B, static_cast<WPARAM>(m_tMarkA),
                          static_cast<LPARAM>(m_tMarkB));
        return 1; // the control panel learns that the stretch is complete
    }
    PbMessageBox(this, 5310);
    return 0;
}
