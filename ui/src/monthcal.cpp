/*
 * A month grid control built around one selected day and the cell times derived from it. Clicks on
 * a cell or an arrow button move the selection, rebuild the grid as needed and post messages to
 * the parent. Creation makes the fonts, measures them for the layout and then fills the grid;
 * painting reads that state without changing it. The second class inherits the input handling but
 * brings its own fonts, layout and skinned title.
 */
#include "ui/monthcal.h"

#include "ui/listctrlex.h"
#include "ui/memdc.h"

#include <algorithm>

namespace {

constexpr LONGLONG kHour = 3600;

// Whether a time reads hh:00 local time.
bool Reads(const CTime& t, int hour) {
    return t.GetHour() == hour && t.GetMinute() == 0;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month is 1 to 12; anything else would index outside the table.
int DaysIn(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

bool SameDay(const CTime& a, const CTime& b) {
    return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

// A filled triangle of vertical lines whose tip is at x, pointing left (dir −1) or right (dir 1).
void Triangle(CDC* dc, int tipX, int width, int centreY, int dir) {
    for (int k = 0; k < width; ++k) {
        // The column k pixels behind the tip is 2k + 1 pixels tall. LineTo leaves out its end
        // point, hence the + 1 below.
        const int x = tipX - dir * k;
        dc->MoveTo(x, centreY - k);
        dc->LineTo(x, centreY + k + 1);
    }
}

// Draws a title in the title font, made smaller when the text would run into the month buttons
// (where the font cannot be narrowed to the width asked for).
void DrawTitle(CDC* dc, CFont& font, const CString& text, CRect rect, int room, UINT format) {
    LOGFONT log{};
    font.GetLogFont(&log);
    CFont fitted;
    CFont* old = dc->SelectObject(&font);
    // Shrinks one unit at a time and gives up at height 9, so a very long title can still be wider
    // than the room. The loop relies on the positive heights that MakeFonts passes.
    while (dc->GetTextExtent(text).cx > room && log.lfHeight > 9) {
        --log.lfHeight;
        // The previous trial font must be out of the DC before it is deleted and replaced.
        dc->SelectObject(old);
        fitted.DeleteObject();
        fitted.CreateFontIndirect(&log);
        dc->SelectObject(&fitted);
    }
    dc->DrawText(text, &rect, format);
    dc->SelectObject(old);
}

} // namespace

// Both limits are inclusive.
BOOL IsYearInRange(int year) {
    return year >= kCalendarFirstYear && year <= kCalendarLastYear;
}

// Start of a local day. Where clocks jump forward at midnight, 00:00 does not exist and may come
// back as 23:00 of the day before; adding an hour then lands on 01:00 of the wanted day.
CTime LocalMidnight(int year, int month, int day) {
    CTime t(year, month, day, 0, 0, 0);
    if (Reads(t, 23))
        t += CTimeSpan(kHour);
    return t;
}

void BuildMonthGrid(CTime t, CTime cells[kCalendarCells]) {
    const int year = t.GetYear();
    const int month = t.GetMonth();
    const int weekday = LocalMidnight(year, month, 1).GetDayOfWeek();
    // GetDayOfWeek gives 1 for Sunday, so column 0 is Sunday. If the 1st is a Wednesday (4), back
    // is 3 and cell 0 is three days before it. If it is a Sunday, back is 7 rather than 0, which
    // gives a full leading week. Cell 0 therefore always belongs to the preceding month, and
    // NavigateDate depends on that.
    const int back = weekday == 1 ? 7 : weekday - 1;
    // Each cell is the start of its own calendar day (the day number normalised by the C library),
    // so that days of 23, 24.5 or 25 hours never shift a cell onto the wrong day.
    for (int i = 0; i < kCalendarCells; ++i)
        cells[i] = LocalMidnight(year, month, 1 - back + i);
}

// Works out the date a button leads to, without changing any control state. On FALSE, for an
// unknown button or a year out of range, target is left unwritten.
BOOL NavigateDate(int button, DWORD selected, const CTime cells[kCalendarCells], DWORD* target) {
    const CTime now(static_cast<__time64_t>(selected));
    int year = now.GetYear();
    int month = now.GetMonth();
    switch (button) {
    case CAL_PREV_YEAR:
    case CAL_NEXT_YEAR:
        year += button == CAL_PREV_YEAR ? -1 : 1;
        break;
    case CAL_PREV_MONTH:
    case CAL_NEXT_MONTH: {
        // The first and last cells lie in the neighbouring months, so their year and month are the
        // answer, including the step from January to December of the year before. The grid must
        // have been built for the selected month.
        const CTime& cell = cells[button == CAL_PREV_MONTH ? 0 : kCalendarCells - 1];
        year = cell.GetYear();
        month = cell.GetMonth();
        break;
    }
    default:
        return FALSE;
    }
    if (!IsYearInRange(year))
        return FALSE;
    // Keeps the day number where the new month has it, otherwise takes its last day: 31 March goes
    // back to 28 or 29 February, and 29 February 2024 goes back a year to 28 February 2023.
    const int day = std::min(now.GetDay(), DaysIn(year, month));
    *target = static_cast<DWORD>(LocalMidnight(year, month, day).GetTime());
    return TRUE;
}

// ---- the calendar ----

IMPLEMENT_DYNAMIC(CMonthCalendar, CWnd)

BEGIN_MESSAGE_MAP(CMonthCalendar, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CMonthCalendar::CMonthCalendar() {
    const CTime today = CTime::GetCurrentTime();
    m_selected =
        static_cast<DWORD>(LocalMidnight(today.GetYear(), today.GetMonth(), today.GetDay()).GetTime());
    m_fitRect.SetRectEmpty();
}

CMonthCalendar::~CMonthCalendar() = default;

BOOL CMonthCalendar::Create(const RECT& rect, CWnd* parent, UINT id, int sizeMode) {
    // Must be stored before the window is created, because OnCreate runs inside that call and
    // picks the font sizes from it.
    m_nSizeMode = sizeMode;
    return CWnd::Create(nullptr, "MonthCalendar", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

int CMonthCalendar::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The order matters: CalcLayout measures the fonts made here, and measuring needs the window
    // to exist already.
    CreateDrawObjects();
    CalcLayout();
    BuildMonthGrid(CTime(static_cast<__time64_t>(m_selected)), m_cellTimes);
    return 0;
}

// Size the control needs for its content. Returns FALSE while no layout has been made, or when the
// layout came out empty.
BOOL CMonthCalendar::GetFitRect(CRect& rect) const {
    rect = m_fitRect;
    return !m_fitRect.IsRectEmpty() && !m_fitRect.IsRectNull();
}

// Reduces any time to the start of its local day and rebuilds the grid. It neither repaints nor
// notifies the parent, unlike the mouse paths.
void CMonthCalendar::Select(DWORD date) {
    const CTime t(static_cast<__time64_t>(date));
    m_selected = static_cast<DWORD>(LocalMidnight(t.GetYear(), t.GetMonth(), t.GetDay()).GetTime());
    BuildMonthGrid(CTime(static_cast<__time64_t>(m_selected)), m_cellTimes);
}

BOOL CMonthCalendar::SetCurDate(DWORD date) {
    Select(date);
    return TRUE;
}

// Gives the start of the first visible cell, which is a day of the preceding month, not the 1st of
// the selected one.
BOOL CMonthCalendar::GetShownMonth(DWORD& first) const {
    first = static_cast<DWORD>(m_cellTimes[0].GetTime());
    return TRUE;
}

// Flags are tied to cell positions, not dates: rebuilding the grid leaves them where they are, so
// they have to be set again for a new month. Cells out of range are ignored.
void CMonthCalendar::SetDayFlag(BOOL flag, int cell) {
    if (cell >= 0 && cell < kCalendarCells)
        m_dayFlags[cell] = flag ? 1 : 0;
}

// The range is half open: DrawDays shades a day whose start is at or after start and before end.
BOOL CMonthCalendar::SetDateRange(DWORD start, DWORD end) {
    m_rangeStart = start;
    m_rangeEnd = end;
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

// This exact pair of limits counts as no range, and DrawDays then shades nothing.
BOOL CMonthCalendar::IsDefaultRange() const {
    return m_rangeStart == 424800000 && m_rangeEnd == 1939564800;
}

void CMonthCalendar::NotifyParent(UINT message) {
    // Posted rather than sent, so the parent reacts after the current mouse handler has finished.
    if (m_hWnd)
        if (HWND parent = ::GetParent(m_hWnd))
            ::PostMessage(parent, message, 0, 0);
}

// Selects the day of a cell. A day of the same month keeps the grid, while one from a neighbouring
// month rebuilds it around that month, unless its year is out of range; then nothing changes and
// FALSE is returned. The date message is posted even if the day was already selected.
BOOL CMonthCalendar::SelectCell(int cell) {
    const CTime t = m_cellTimes[cell];
    const CTime selected(static_cast<__time64_t>(m_selected));
    if (t.GetYear() == selected.GetYear() && t.GetMonth() == selected.GetMonth()) {
        m_selected = static_cast<DWORD>(t.GetTime());
    } else if (IsYearInRange(t.GetYear())) {
        m_selected = static_cast<DWORD>(t.GetTime());
        BuildMonthGrid(t, m_cellTimes);
    } else {
        return FALSE;
    }
    NotifyParent(WM_CALENDAR_DATE_CHANGED);
    return TRUE;
}

void CMonthCalendar::RunButton(int button) {
    DWORD target = 0;
    // At the edge of the year range the button does nothing, and the parent gets no date message.
    if (!NavigateDate(button, m_selected, m_cellTimes, &target))
        return;
    m_selected = target;
    BuildMonthGrid(CTime(static_cast<__time64_t>(target)), m_cellTimes);
    NotifyParent(WM_CALENDAR_DATE_CHANGED);
}

void CMonthCalendar::OnLButtonDown(UINT flags, CPoint p) {
    for (int i = 0; i < kCalendarCells; ++i)
        if (m_dayCells[i].PtInRect(p)) {
            // The result is not needed: a click on a cell is reported even when its day could not
            // be selected. If it was, the date message is queued before the click message.
            SelectCell(i);
            Invalidate(FALSE);
            NotifyParent(WM_CALENDAR_CLICKED);
            return;
        }
    for (int b = 0; b < CAL_BUTTONS; ++b)
        if (m_buttons[b].PtInRect(p)) {
            // Capture brings the button release here even if the pointer has left the window by
            // then.
            SetCapture();
            // The hit rectangle itself moves by a pixel to give the pressed look, so OnLButtonUp
            // has to move it back by the same amount.
            m_buttons[b].OffsetRect(1, 1);
            m_pressed[b] = 1;
            Invalidate(FALSE);
        }
    CWnd::OnLButtonDown(flags, p);
}

void CMonthCalendar::OnLButtonUp(UINT flags, CPoint p) {
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        for (int b = 0; b < CAL_BUTTONS; ++b) {
            if (!m_pressed[b])
                continue;
            m_buttons[b].OffsetRect(-1, -1);
            m_pressed[b] = 0;
            CRect grown = m_buttons[b];
            // Covers both the resting and the pressed position: a button from 18 to 34 was drawn
            // from 19 to 35 while pressed, and the grown one spans 17 to 35.
            grown.InflateRect(1, 1);
            if (grown.PtInRect(p))
                RunButton(b);
            // Posted even when the pointer was released off the button, where RunButton is
            // skipped.
            NotifyParent(WM_CALENDAR_CLICKED);
            Invalidate(FALSE);
        }
    }
    CWnd::OnLButtonUp(flags, p);
}

// ---- drawing objects and layout ----

void CMonthCalendar::MakeFonts(const int sizes[3][2]) {
    for (int i = 0; i < 3; ++i) {
        m_fonts[i].DeleteObject();
        m_fonts[i].CreateFont(sizes[i][0], sizes[i][1], 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              "Arial");
    }
}

void CMonthCalendar::CreateDrawObjects() {
    // Values are in COLORREF order, blue-green-red, so 0x00FFFF is yellow. Pen 0 draws the frame,
    // 2 the outline of the selected day, 3 an idle arrow and 4 a pressed one.
    static const COLORREF pens[5] = {0x2E2E2E, 0x000000, 0x00FFFF, 0xFFFFFF, 0xBA8644};
    // Brush 0 fills ordinary days and 2 the selected day.
    static const COLORREF brushes[3] = {0xA39A93, 0x000000, 0x00FFFF};
    for (int i = 0; i < 5; ++i) {
        m_pens[i].DeleteObject();
        m_pens[i].CreatePen(PS_SOLID, 1, pens[i]);
    }
    for (int i = 0; i < 3; ++i) {
        m_brushes[i].DeleteObject();
        m_brushes[i].CreateSolidBrush(brushes[i]);
    }
    static const int sizes[3][3][2] = {
        {{18, 6}, {13, 5}, {13, 5}}, {{22, 6}, {15, 6}, {14, 5}}, {{24, 8}, {16, 7}, {15, 5}}};
    // Any other size mode creates no fonts here.
    if (m_nSizeMode >= 1 && m_nSizeMode <= 3)
        MakeFonts(sizes[m_nSizeMode - 1]);
}

namespace {
struct FontMetrics {
    int aw[3] = {};
    int h[3] = {};
};
// Average character width and line height of each font. A font that was not created keeps zeros,
// so the layout gets no width and GetFitRect returns FALSE.
FontMetrics Measure(CWnd* wnd, CFont* fonts) {
    FontMetrics m;
    CClientDC dc(wnd);
    for (int i = 0; i < 3; ++i) {
        if (!fonts[i].m_hObject)
            continue;
        CFont* old = dc.SelectObject(&fonts[i]);
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        m.aw[i] = tm.tmAveCharWidth;
        m.h[i] = tm.tmHeight + tm.tmExternalLeading;
        dc.SelectObject(old);
    }
    return m;
}
} // namespace

// Places the weekday names between the title and top, and the day rows from top downwards.
// m_titleRect must be set beforehand. Cell 9, for example, is row 1, column 2. Neighbouring cells
// share an edge, but PtInRect leaves out the right and bottom edges, so a point hits one cell at
// most.
void CMonthCalendar::LayoutGrid(int top, int margin, int column, int rowHeight) {
    const int weekTop = m_titleRect.bottom;
    for (int c = 0; c < 7; ++c)
        m_weekCells[c].SetRect(margin + c * column, weekTop, margin + (c + 1) * column, top);
    for (int i = 0; i < kCalendarCells; ++i) {
        const int row = i / 7;
        const int c = i % 7;
        m_dayCells[i].SetRect(margin + c * column, top + row * rowHeight, margin + (c + 1) * column,
                              top + (row + 1) * rowHeight);
    }
}

void CMonthCalendar::CalcLayout() {
    const FontMetrics m = Measure(this, m_fonts);
    // Seven columns of 5 character widths take 35; the other 2 leave space for the side margins.
    m_titleRect.SetRect(0, 0, 37 * m.aw[1], m.h[0]);
    const int top = (m_titleRect.Height() - 12) / 2;
    m_buttons[CAL_PREV_YEAR].SetRect(2, top, 18, top + 12);
    m_buttons[CAL_PREV_MONTH].SetRect(18, top, 34, top + 12);
    m_buttons[CAL_NEXT_YEAR].SetRect(m_titleRect.right - 3 - 16, top, m_titleRect.right - 3, top + 12);
    m_buttons[CAL_NEXT_MONTH].SetRect(m_buttons[CAL_NEXT_YEAR].left - 16, top, m_buttons[CAL_NEXT_YEAR].left,
                                      top + 12);
    // An empty rectangle contains no point, so this entry can never be pressed.
    m_buttons[4].SetRectEmpty();
    const int firstRow = m_titleRect.bottom + m.h[1] + 4;
    // Rows are a fifth taller than the text: a line height of 15 gives 18.
    LayoutGrid(firstRow, m.aw[2], 5 * m.aw[1], m.h[2] + m.h[2] / 5);
    const int dateTop = m_dayCells[kCalendarCells - 1].bottom + 4;
    m_dateLineRect.SetRect(0, dateTop, m_titleRect.right, dateTop + m.h[1] + 4);
    m_fitRect.SetRect(0, 0, m_titleRect.right, m_dateLineRect.bottom);
}

// ---- drawing ----

void CMonthCalendar::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after paint, so it is destroyed first, while the paint DC it was given still
    // exists.
    CMemDCEX dc(&paint, client);
    DrawCalendar(&dc);
}

void CMonthCalendar::DrawArrows(CDC* dc) {
    for (int b = 0; b < 4; ++b) {
        const CRect& r = m_buttons[b];
        CPen* old = dc->SelectObject(&m_pens[m_pressed[b] ? 4 : 3]);
        const int half = r.Width() / 2;
        const int cy = r.top + r.Height() / 2;
        // Limits the triangle to the button's height. A 16 by 12 button gives half 8 and extent 6,
        // so the double arrow has its tips at left and left + 8, and the single one at left + 4.
        const int extent = std::min(half, r.Height() / 2);
        switch (b) {
        case CAL_PREV_YEAR:
            Triangle(dc, r.left, extent, cy, -1);
            Triangle(dc, r.left + half, extent, cy, -1);
            break;
        case CAL_NEXT_YEAR:
            // The right edge lies outside the rectangle, so arrows pointing right end one pixel
            // before it.
            Triangle(dc, r.left + half - 1, extent, cy, 1);
            Triangle(dc, r.right - 1, extent, cy, 1);
            break;
        case CAL_PREV_MONTH:
            Triangle(dc, r.left + half / 2, extent, cy, -1);
            break;
        default:
            Triangle(dc, r.right - 1 - half / 2, extent, cy, 1);
            break;
        }
        dc->SelectObject(old);
    }
}

// Paints the day cells in grid order. The fill of the selected day wins over the range shade,
// which wins over the plain fill. shadeRange needs brush 4, which only the variant's
// CreateDrawObjects makes, so a caller without it must pass false.
void CMonthCalendar::DrawDays(CDC* dc, int textShift, bool shadeRange, bool fillSelected) {
    const CTime selected(static_cast<__time64_t>(m_selected));
    CFont* oldFont = dc->SelectObject(&m_fonts[2]);
    dc->SetBkMode(TRANSPARENT);
    for (int i = 0; i < kCalendarCells; ++i) {
        const CTime& t = m_cellTimes[i];
        const bool isSelected = SameDay(t, selected);
        CBrush* fill = &m_brushes[0];
        if (fillSelected && isSelected)
            fill = &m_brushes[2];
        else if (shadeRange && !IsDefaultRange() && t.GetTime() >= m_rangeStart && t.GetTime() < m_rangeEnd)
            fill = &m_brushes[4];
        dc->FillRect(&m_dayCells[i], fill);
        if (isSelected) {
            CRect outline = m_dayCells[i];
            // Widens the outline to the left and top only. Those neighbours are already painted,
            // whereas the cells to the right and below are filled later and would cover it.
            if (!fillSelected)
                outline.InflateRect(1, 1, 0, 0);
            CPen* oldPen = dc->SelectObject(&m_pens[2]);
            // Without the hollow brush, Rectangle would paint over the fill.
            CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
            dc->Rectangle(&outline);
            dc->SelectObject(oldBrush);
            dc->SelectObject(oldPen);
        }
        // Grey is for days of other months. A flagged day is red whatever else applies, then comes
        // black for the selected day and white for the rest of its month.
        COLORREF colour = 0x626262;
        if (m_dayFlags[i])
            colour = 0x0000FF;
        else if (isSelected)
            colour = 0x000000;
        else if (t.GetYear() == selected.GetYear() && t.GetMonth() == selected.GetMonth())
            colour = 0xFFFFFF;
        dc->SetTextColor(colour);
        CString day;
        day.Format("%d", t.GetDay());
        CRect r = m_dayCells[i];
        r.OffsetRect(0, textShift);
        dc->DrawText(day, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(oldFont);
}

void CMonthCalendar::DrawCalendar(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const CTime selected(static_cast<__time64_t>(m_selected));
    // Title: a vertical ramp from light to dark whose lightest band sits two fifths down.
    const int h = std::max(1, m_titleRect.Height());
    for (int j = 0; j < h; ++j) {
        // j counts from the bottom and the modulo wraps the ramp. With h = 25, the tenth row from
        // the top has step 0 and grey 213, and the row below it has step 245 and grey 29. The
        // minimum of 1 for h avoids dividing by zero when the title has no height.
        const int step = 256 * ((j + 2 * h / 5) % h) / h;
        auto channel = [step](int from, int to) { return from + ((to - from) * step + 127) / 255; };
        const int grey = channel(0xD5, 0x14);
        dc->FillSolidRect(m_titleRect.left, m_titleRect.bottom - 1 - j, m_titleRect.Width(), 1,
                          RGB(grey, grey, grey));
    }
    CString format;
    format.LoadString(5006);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    DrawTitle(dc, m_fonts[0], selected.Format(format), m_titleRect,
              m_buttons[CAL_NEXT_MONTH].left - m_buttons[CAL_PREV_MONTH].right,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawArrows(dc);
    CFont* oldFont = dc->SelectObject(&m_fonts[1]);
    CRect body(client.left, m_titleRect.bottom, client.right, client.bottom);
    dc->FillSolidRect(&body, 0x000000);
    dc->SelectObject(&m_fonts[1]);
    for (int c = 0; c < 7; ++c) {
        CString name;
        // Seven consecutive strings in column order, so the first must be Sunday.
        name.LoadString(5007 + c);
        CRect r = m_weekCells[c];
        dc->DrawText(name, &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    }
    DrawDays(dc, 2, false, true);
    // Starts 4 pixels above the first row and ends at the date line, which CalcLayout puts 4
    // pixels below the last.
    CRect frame(0, m_dayCells[0].top - 4, client.Width(), m_dateLineRect.top);
    frame.DeflateRect(1, 1, 2, 2);
    CPen* oldPen = dc->SelectObject(&m_pens[0]);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->RoundRect(&frame, CPoint(5, 5));
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    CString weekday;
    // GetDayOfWeek starts at 1 for Sunday, so the strings run from 1030 for Sunday to 1036 for
    // Saturday.
    weekday.LoadString(1030 + selected.GetDayOfWeek() - 1);
    dc->SelectObject(&m_fonts[1]);
    // DrawDays leaves the colour of its last day in the DC, so the colour is set again.
    dc->SetTextColor(0xA39A93);
    CRect line = m_dateLineRect;
    dc->DrawText(selected.Format(" %Y-%m-%d   ") + weekday, &line, DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(oldFont);
}

// ---- the variant in use ----

IMPLEMENT_DYNAMIC(CMonthCalendar_OrbisVersion, CMonthCalendar)

BEGIN_MESSAGE_MAP(CMonthCalendar_OrbisVersion, CMonthCalendar)
ON_WM_CREATE()
END_MESSAGE_MAP()

CMonthCalendar_OrbisVersion::~CMonthCalendar_OrbisVersion() = default;

int CMonthCalendar_OrbisVersion::OnCreate(LPCREATESTRUCT cs) {
    if (CMonthCalendar::OnCreate(cs) == -1)
        return -1;
    // Attach gives the member ownership of the bitmap, which it deletes when destroyed.
    m_titleLeft.Attach(LoadSkinPicture(IDB_CALENDAR_TITLE_LEFT));
    m_titleMiddle.Attach(LoadSkinPicture(IDB_CALENDAR_TITLE_MIDDLE));
    m_titleRight.Attach(LoadSkinPicture(IDB_CALENDAR_TITLE_RIGHT));
    return 0;
}

void CMonthCalendar_OrbisVersion::CreateDrawObjects() {
    // The base objects are still needed; the brushes below are added to them, and MakeFonts then
    // replaces the base fonts with this class's sizes.
    CMonthCalendar::CreateDrawObjects();
    m_brushes[3].DeleteObject();
    m_brushes[3].CreateSolidBrush(0x2E2E2E);
    m_brushes[4].DeleteObject();
    m_brushes[4].CreateSolidBrush(0x4E453D);
    static const int sizes[3][3][2] = {
        {{17, 6}, {13, 5}, {13, 5}}, {{18, 7}, {15, 6}, {14, 5}}, {{18, 7}, {16, 7}, {15, 5}}};
    if (m_nSizeMode >= 1 && m_nSizeMode <= 3)
        MakeFonts(sizes[m_nSizeMode - 1]);
}

void CMonthCalendar_OrbisVersion::CalcLayout() {
    const FontMetrics m = Measure(this, m_fonts);
    m_titleRect.SetRect(0, 0, 35 * m.aw[1], 25);
    // The buttons follow the title text, which sits at the bottom of the fixed 25 pixel bar. With
    // a line height of 18 they run from 9 to 22; a taller font moves only the top.
    const int top = m_titleRect.Height() - m.h[0] + 2;
    const int bottom = top + m.h[0] - 5;
    m_buttons[CAL_PREV_YEAR].SetRect(4, top, 20, bottom);
    m_buttons[CAL_PREV_MONTH].SetRect(22, top, 38, bottom);
    m_buttons[CAL_NEXT_YEAR].SetRect(m_titleRect.right - 5 - 16, top, m_titleRect.right - 5, bottom);
    const int nextMonthRight = m_buttons[CAL_NEXT_YEAR].left - 2;
    m_buttons[CAL_NEXT_MONTH].SetRect(nextMonthRight - 16, top, nextMonthRight, bottom);
    m_buttons[4].SetRectEmpty();
    // No side margin here: seven columns of 5 character widths fill the title's 35 exactly.
    LayoutGrid(m_titleRect.bottom + m.h[1], 0, 5 * m.aw[1], m.h[2] + m.h[2] / 5);
    m_dateLineRect.SetRectEmpty();
    m_fitRect.SetRect(0, 0, m_titleRect.right, m_dayCells[kCalendarCells - 1].bottom);
}

void CMonthCalendar_OrbisVersion::DrawCalendar(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const CTime selected(static_cast<__time64_t>(m_selected));
    // The end pieces keep their own width and the middle piece takes the span between them. With a
    // title ending at 245 and ends 10 wide, the right one covers 237 to 247 and the middle 10 to
    // 237.
    const int capLeft = BitmapSize(static_cast<HBITMAP>(m_titleLeft.m_hObject)).cx;
    const int capRight = BitmapSize(static_cast<HBITMAP>(m_titleRight.m_hObject)).cx;
    const CRect& t = m_titleRect;
    DrawSkinBitmap(dc, static_cast<HBITMAP>(m_titleLeft.m_hObject),
                   CRect(t.left, t.top, t.left + capLeft, t.bottom));
    DrawSkinBitmap(dc, static_cast<HBITMAP>(m_titleRight.m_hObject),
                   CRect(t.right + 2 - capRight, t.top, t.right + 2, t.bottom));
    DrawSkinBitmap(dc, static_cast<HBITMAP>(m_titleMiddle.m_hObject),
                   CRect(t.left + capLeft, t.top, t.right + 2 - capRight, t.bottom));
    CString format;
    format.LoadString(5014);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    // Has to be selected before the metrics are read, since the title's top edge is computed from
    // this font's line height.
    CFont* oldFont = dc->SelectObject(&m_fonts[0]);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    CRect title(t.left, t.bottom - (tm.tmHeight + tm.tmExternalLeading) - 1, t.right, t.bottom);
    DrawTitle(dc, m_fonts[0], selected.Format(format), title,
              m_buttons[CAL_NEXT_MONTH].left - m_buttons[CAL_PREV_MONTH].right - 4,
              DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    DrawArrows(dc);
    CRect body(client.left, t.bottom, client.right, client.bottom);
    dc->FillSolidRect(&body, 0x000000);
    dc->SelectObject(&m_fonts[1]);
    dc->SetTextColor(0xFFFF91);
    for (int c = 0; c < 7; ++c) {
        dc->FillRect(&m_weekCells[c], &m_brushes[3]);
        CString name;
        name.LoadString(5007 + c);
        CRect r = m_weekCells[c];
        dc->DrawText(name, &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    }
    // Unlike the base class, this shades the date range and marks the selected day by its outline
    // alone.
    DrawDays(dc, 1, true, false);
    dc->SelectObject(oldFont);
}
