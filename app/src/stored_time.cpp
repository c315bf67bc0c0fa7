/*
 * Converts between SYSTEMTIME and OLE dates, doubles that count days from 1899-12-30 with the time
 * of day as the fraction. Integer calendar arithmetic handles the day number, and the time is
 * added or split off around it. No time zone is applied: the current time is stored as local time.
 */
#include "app/stored_time.h"

#include "win32/time.h"

#include <cmath>

namespace {

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
LONGLONG DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 gives 584388 and doe is 135080; their sum less 719468 is 0.
    const LONGLONG fromUnix = static_cast<LONGLONG>(era) * 146097 + static_cast<LONGLONG>(doe) - 719468;
    return fromUnix + 25569;  // 1970-01-01 is OLE day 25569
}

void CivilFromDays(LONGLONG oleDays, int* y, unsigned* m, unsigned* d) {
    const LONGLONG z = oleDays - 25569 + 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days first makes the division by 365 yield a year from 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(static_cast<LONGLONG>(yoe) + era * 400 + (*m <= 2));
}

} // namespace

double SystemTimeToOleDate(const SYSTEMTIME& st) {
    const double days = static_cast<double>(DaysFromCivil(st.wYear, st.wMonth, st.wDay));
    const double ms = ((st.wHour * 60.0 + st.wMinute) * 60.0 + st.wSecond) * 1000.0 + st.wMilliseconds;
    const double fraction = ms / 86400000.0;
    // Dates before 1899-12-30 keep the time of day as a positive fraction of a negative day number.
    return days >= 0 ? days + fraction : days - fraction;
}

SYSTEMTIME OleDateToSystemTime(double date) {
    SYSTEMTIME st{};
    // Cuts towards zero, to match the encoding: -1.25 is day -1 at 06:00.
    double day = std::floor(std::fabs(date));
    if (date < 0) day = -day;
    const double fraction = std::fabs(date - day);
    LONGLONG ms = std::llround(fraction * 86400000.0);
    LONGLONG wholeDay = static_cast<LONGLONG>(day);
    if (ms >= 86400000) {
        ms -= 86400000;
        wholeDay += date < 0 ? -1 : 1;
    }
    int y;
    unsigned m, d;
    CivilFromDays(wholeDay, &y, &m, &d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // % keeps the sign of a negative day, hence the + 7: day -1 gives 12 % 7 = 5, a Friday.
    st.wDayOfWeek = static_cast<WORD>(((wholeDay % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
    st.wHour = static_cast<WORD>(ms / 3600000);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return st;
}

// The status is set to valid without looking at the fields, so st must hold a real date.
StoredOleTime MakeStoredOleTime(const SYSTEMTIME& st) {
    StoredOleTime t;
    t.SetDate(SystemTimeToOleDate(st));
    t.m_status = OleTimeValid;
    return t;
}

StoredOleTime StoredOleTimeNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return MakeStoredOleTime(st);
}
