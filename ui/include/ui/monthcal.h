// The self-drawn month calendar: a title band with the shown date and four navigation buttons, a
// row of weekday names from Sunday and a grid of 6 × 7 days that begins in the previous month and
// ends in the next. Dates are kept as the project's stored times: unsigned 32-bit seconds.
#pragma once

#include "ui/toolkit.h"

// Posted to the parent (wParam 0, lParam 0): the selected date changed; a day was clicked or a
// navigation button released.
#define WM_CALENDAR_DATE_CHANGED 0x1105
#define WM_CALENDAR_CLICKED 0x4E9
// Title pictures of the calendar in use: left cap, middle, right cap.
#define IDB_CALENDAR_TITLE_LEFT 246
#define IDB_CALENDAR_TITLE_MIDDLE 247
#define IDB_CALENDAR_TITLE_RIGHT 248

// The years a calendar moves to: every day of them is an unsigned 32-bit time.
inline constexpr int kCalendarFirstYear = 1983;
inline constexpr int kCalendarLastYear = 2105;
inline constexpr int kCalendarCells = 42;

// Navigation buttons.
enum CalendarButton { CAL_PREV_YEAR, CAL_NEXT_YEAR, CAL_PREV_MONTH, CAL_NEXT_MONTH, CAL_BUTTONS = 5 };

BOOL IsYearInRange(int year);
// The local midnight of a day; where the day begins at 01:00 (daylight saving from midnight) that
// hour, never the evening before.
CTime LocalMidnight(int year, int month, int day);
// The 42 cell times of the grid shown for t's month, each the start of its day (local midnight, or
// the first hour after it where midnight does not exist).
void BuildMonthGrid(CTime t, CTime cells[kCalendarCells]);
// Where a navigation button moves the selected date; FALSE when the target is out of range. cells
// is the grid shown now (the month buttons go to the months of its first and last cells).
BOOL NavigateDate(int button, DWORD selected, const CTime cells[kCalendarCells], DWORD* target);

class CMonthCalendar : public CWnd {
    DECLARE_DYNAMIC(CMonthCalendar)
public:
    CMonthCalendar();
    ~CMonthCalendar() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, int sizeMode);
    BOOL GetFitRect(CRect& rect) const;
    DWORD GetCurDate() const { return m_selected; }
    BOOL SetCurDate(DWORD date);
    BOOL GetShownMonth(DWORD& first) const;
    void SetDayFlag(BOOL flag, int cell);
    BOOL SetDateRange(DWORD start, DWORD end);
    CTime GetCellTime(int cell) const { return m_cellTimes[cell]; }
    CRect GetCellRect(int cell) const { return m_dayCells[cell]; }
    CRect GetButtonRect(int button) const { return m_buttons[button]; }
    BOOL IsDefaultRange() const;

    // Selects cell i (see the click rules); TRUE when the selected date changed.
    BOOL SelectCell(int cell);

protected:
    virtual void DrawCalendar(CDC* dc);
    virtual void CalcLayout();
    virtual void CreateDrawObjects();

    void RunButton(int button);
    void Select(DWORD date);
    void DrawArrows(CDC* dc);
    // The day-cell texts and fills; both looks share them.
    void DrawDays(CDC* dc, int textShift, bool shadeRange, bool fillSelected);
    void NotifyParent(UINT message);
    void LayoutGrid(int top, int margin, int column, int rowHeight);
    void MakeFonts(const int sizes[3][2]);

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    CPen m_pens[5];
    CBrush m_brushes[5];
    CRect m_fitRect;
    int m_nSizeMode = 1;
    CFont m_fonts[3];
    CRect m_titleRect;
    CRect m_dateLineRect;
    CRect m_weekCells[7];
    CRect m_dayCells[kCalendarCells];
    CRect m_buttons[CAL_BUTTONS];
    BYTE m_pressed[CAL_BUTTONS] = {};
    BYTE m_dayFlags[kCalendarCells] = {};
    CTime m_cellTimes[kCalendarCells];
    DWORD m_selected = 0;
    DWORD m_rangeStart = 424800000;
    DWORD m_rangeEnd = 1939564800;
};

// The calendar every window uses: a skinned title with the full date, no date line, and the days
// of the date range shaded.
class CMonthCalendar_OrbisVersion : public CMonthCalendar {
    DECLARE_DYNAMIC(CMonthCalendar_OrbisVersion)
public:
    ~CMonthCalendar_OrbisVersion() override;

protected:
    void DrawCalendar(CDC* dc) override;
    void CalcLayout() override;
    void CreateDrawObjects() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()

    CBitmap m_titleLeft;
    CBitmap m_titleMiddle;
    CBitmap m_titleRight;
};
