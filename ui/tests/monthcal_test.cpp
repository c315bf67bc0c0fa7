// The month calendar: the day grid and the navigation steps as tables, in zones with and without
// daylight saving (one that changes at midnight), then clicks on the headless desktop.
#include "ui/monthcal.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Runs a test body in a time zone, restoring the earlier one.
class Zone {
public:
    explicit Zone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long DayOf(const CTime& t) {
    return DaysFromCivil(t.GetYear(), t.GetMonth(), t.GetDay());
}

const char* const kZones[] = {
    "UTC0",
    "EST5EDT,M3.2.0,M11.1.0",         // changes at 02:00
    "<-03>3<-02>,M10.3.0/0,M2.3.0/0", // changes at midnight: some days begin at 01:00
    "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
};

TEST(MonthCalendar, EveryGridStartsInThePreviousMonthAndStepsOneDayPerCell) {
    for (const char* tz : kZones) {
        Zone zone(tz);
        for (int year = kCalendarFirstYear; year <= kCalendarLastYear; ++year)
            for (int month = 1; month <= 12; ++month) {
                CTime cells[kCalendarCells];
                BuildMonthGrid(LocalMidnight(year, month, 15), cells);
                const long first = DaysFromCivil(year, month, 1);
                const int weekday = int((first + 4) % 7); // 0 Sunday
                const long start = first - (weekday == 0 ? 7 : weekday);
                for (int i = 0; i < kCalendarCells; ++i) {
                    ASSERT_EQ(DayOf(cells[i]), start + i)
                        << tz << " " << year << "-" << month << " cell " << i;
                    // The start of its day: midnight, or 01:00 where the day begins then.
                    const CTime& c = cells[i];
                    ASSERT_EQ(c, LocalMidnight(c.GetYear(), c.GetMonth(), c.GetDay())) << tz << " cell " << i;
                    ASSERT_EQ(c.GetMinute(), 0);
                    ASSERT_LE(c.GetHour(), 1) << tz << " " << year << "-" << month << " cell " << i;
                }
            }
    }
}

TEST(MonthCalendar, GridsOfKnownMonths) {
    Zone zone("UTC0");
    struct Case {
        int year, month;
        int firstDay, firstMonth; // cell 0
        int cell7Day;             // cell 7
        int lastDay, lastMonth;   // cell 41
    } cases[] = {
        {2009, 2, 25, 1, 1, 7, 3},  // 28 days from a Sunday: a whole week of January first
        {2012, 2, 29, 1, 5, 10, 3}, // leap February from a Wednesday
        {2037, 12, 29, 11, 6, 9, 1},
        {2105, 12, 29, 11, 6, 9, 1}, // the last month: its grid ends in January 2106
    };
    for (const Case& c : cases) {
        CTime cells[kCalendarCells];
        BuildMonthGrid(CTime(c.year, c.month, 10, 12, 0, 0), cells);
        EXPECT_EQ(cells[0].GetDay() * 100 + cells[0].GetMonth(), c.firstDay * 100 + c.firstMonth) << c.year;
        EXPECT_EQ(cells[7].GetDay(), c.cell7Day) << c.year;
        EXPECT_EQ(cells[41].GetDay() * 100 + cells[41].GetMonth(), c.lastDay * 100 + c.lastMonth) << c.year;
    }
}

TEST(MonthCalendar, NavigationKeepsTheDayAndStaysInTheStoredTimeRange) {
    Zone zone("EST5EDT,M3.2.0,M11.1.0");
    auto date = [](int y, int m, int d) { return static_cast<DWORD>(LocalMidnight(y, m, d).GetTime()); };
    struct Case {
        int y, m, d, button;
        bool moves;
        int ty, tm, td;
    } cases[] = {
        {2010, 3, 31, CAL_PREV_MONTH, true, 2010, 2, 28},
        {2012, 3, 31, CAL_PREV_MONTH, true, 2012, 2, 29},
        {2012, 2, 29, CAL_NEXT_YEAR, true, 2013, 2, 28},
        {2012, 2, 29, CAL_PREV_YEAR, true, 2011, 2, 28},
        {2011, 1, 31, CAL_NEXT_MONTH, true, 2011, 2, 28},
        {2010, 3, 14, CAL_NEXT_MONTH, true, 2010, 4, 14},  // from the day the clocks go forward
        {2037, 12, 31, CAL_NEXT_MONTH, true, 2038, 1, 31}, // past the signed 32-bit end
        {2037, 6, 1, CAL_NEXT_YEAR, true, 2038, 6, 1},
        {2105, 12, 31, CAL_NEXT_MONTH, false, 0, 0, 0},
        {2105, 3, 1, CAL_NEXT_YEAR, false, 0, 0, 0},
        {1983, 7, 4, CAL_PREV_YEAR, false, 0, 0, 0},
        {1983, 1, 20, CAL_PREV_MONTH, false, 0, 0, 0},
        {1983, 1, 20, CAL_NEXT_YEAR, true, 1984, 1, 20},
    };
    for (const Case& c : cases) {
        const DWORD selected = date(c.y, c.m, c.d);
        CTime cells[kCalendarCells];
        BuildMonthGrid(CTime(static_cast<__time64_t>(selected)), cells);
        DWORD target = 12345;
        const BOOL moved = NavigateDate(c.button, selected, cells, &target);
        EXPECT_EQ(moved != FALSE, c.moves) << c.y << "-" << c.m << "-" << c.d << " button " << c.button;
        if (moved && c.moves)
            EXPECT_EQ(target, date(c.ty, c.tm, c.td)) << c.y << "-" << c.m << "-" << c.d;
        if (!moved)
            EXPECT_EQ(target, 12345u);
    }
    // Times past 2038 read back unsigned, never sign-widened into the past.
    const DWORD late = date(2100, 7, 1);
    EXPECT_GT(late, 0x80000000u);
    EXPECT_EQ(CTime(static_cast<__time64_t>(late)).GetYear(), 2100);
}

using tavo::test::Pump;

// Counts the calendar's two messages.
class CCalendarParent : public CWnd {
public:
    int changed = 0;
    int clicked = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CALENDAR_DATE_CHANGED)
            ++changed;
        if (message == WM_CALENDAR_CLICKED)
            ++clicked;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(MonthCalendar, ClicksSelectDaysAndButtonsStepOnRelease) {
    Zone zone("UTC0");
    CCalendarParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CMonthCalendar_OrbisVersion calendar;
    CRect fit;
    EXPECT_FALSE(calendar.GetFitRect(fit));
    ASSERT_TRUE(calendar.Create(CRect(10, 10, 20, 20), &parent, 9, 2));
    ASSERT_TRUE(calendar.GetFitRect(fit));
    calendar.MoveWindow(CRect(CPoint(10, 10), fit.Size()));
    calendar.SetCurDate(static_cast<DWORD>(CTime(2009, 2, 10, 15, 30, 0).GetTime()));
    EXPECT_EQ(calendar.GetCurDate(), static_cast<DWORD>(CTime(2009, 2, 10, 0, 0, 0).GetTime()));
    DWORD shown = 0;
    calendar.GetShownMonth(shown);
    EXPECT_EQ(shown, static_cast<DWORD>(CTime(2009, 1, 25, 0, 0, 0).GetTime()));
    auto click = [&](CPoint p) {
        CPoint screen = p;
        calendar.ClientToScreen(&screen);
        gui::InjectMouseMove(screen.x, screen.y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        Pump();
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    };
    // A day of the same month only moves the selection.
    click(calendar.GetCellRect(20).CenterPoint()); // 14 February
    EXPECT_EQ(CTime(static_cast<__time64_t>(calendar.GetCurDate())).GetDay(), 14);
    EXPECT_EQ(calendar.GetCellTime(0).GetDay(), 25);
    EXPECT_EQ(parent.changed, 1);
    EXPECT_EQ(parent.clicked, 1);
    // A greyed day of the next month selects it and shows its month.
    click(calendar.GetCellRect(36).CenterPoint()); // 2 March
    EXPECT_EQ(CTime(static_cast<__time64_t>(calendar.GetCurDate())).GetMonth(), 3);
    EXPECT_EQ(calendar.GetCellTime(0).GetDay(), 22); // the grid of March 2009 begins on 22 February
    EXPECT_EQ(parent.changed, 2);
    // Next year: pressed, released on the button.
    click(calendar.GetButtonRect(CAL_NEXT_YEAR).CenterPoint());
    EXPECT_EQ(CTime(static_cast<__time64_t>(calendar.GetCurDate())).GetYear(), 2010);
    EXPECT_EQ(parent.changed, 3);
    EXPECT_EQ(parent.clicked, 3);
    // Pressed on a button, released elsewhere: nothing moves, but the click is reported.
    CPoint screen = calendar.GetButtonRect(CAL_PREV_MONTH).CenterPoint();
    calendar.ClientToScreen(&screen);
    gui::InjectMouseMove(screen.x, screen.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    Pump();
    gui::InjectMouseMove(screen.x + 100, screen.y + 100);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(CTime(static_cast<__time64_t>(calendar.GetCurDate())).GetMonth(), 3);
    EXPECT_EQ(parent.changed, 3);
    EXPECT_EQ(parent.clicked, 4);
    // A day out of range: nothing changes, the click is still reported.
    calendar.SetCurDate(static_cast<DWORD>(CTime(1983, 1, 5, 0, 0, 0).GetTime()));
    click(calendar.GetCellRect(0).CenterPoint()); // in December 1982
    EXPECT_EQ(CTime(static_cast<__time64_t>(calendar.GetCurDate())).GetDay(), 5);
    EXPECT_EQ(parent.changed, 3);
    EXPECT_EQ(parent.clicked, 5);
    parent.DestroyWindow();
    Pump();
}
} // namespace
