/*
 * Implements date, time and duration values on two scales. CTime keeps whole seconds since 1970 in
 * m_time and breaks them down into a struct tm when a field or text is asked for. COleDateTime
 * keeps a day count in m_dt next to a status, and its calendar conversions pass through
 * SYSTEMTIME. Its stored values below zero carry a positive time fraction, so arithmetic goes
 * through Linear() and back. Both classes format through Strftime.
 */
#include "platform/mfc/time.h"

#include "platform/win32/time.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Day of the year, 1 for January 1st.
int DayOfYear(const SYSTEMTIME& st) {
    // Both values carry the same time of day, and trunc leaves the whole days to subtract.
    // February 1st is 31 days after January 1st and gives 32.
    DATE day = 0;
    DATE first = 0;
    SYSTEMTIME january = st;
    january.wMonth = 1;
    january.wDay = 1;
    SystemTimeToVariantTime(&st, &day);
    SystemTimeToVariantTime(&january, &first);
    return int(std::trunc(day) - std::trunc(first)) + 1;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// m has to be 1 to 12, as it indexes the table; ValidFields checks the month before it calls this.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ValidFields(int year, int month, int day, int hour, int minute, int second) {
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
           second >= 0 && second < 60;
}

SYSTEMTIME FromTm(const struct tm& t) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    return st;
}

struct tm ToTm(const SYSTEMTIME& st, int dayOfYear) {
    struct tm t {};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_wday = st.wDayOfWeek;
    t.tm_yday = dayOfYear - 1;
    // Leaves the daylight saving state as unknown, because SYSTEMTIME does not carry it.
    t.tm_isdst = -1;
    return t;
}

CString Strftime(LPCSTR format, const struct tm& t) {
    if (!format || !*format)
        return CString();
    // Grow until the text fits; an empty result from a non-empty format may be a legitimately
    // empty expansion, so stop at a generous size.
    for (size_t size = 128; size <= 65536; size *= 4) {
        std::string buf(size, '\0');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const size_t n = std::strftime(buf.data(), size, format, &t);
#pragma GCC diagnostic pop
        if (n > 0)
            return CString(buf.c_str(), static_cast<int>(n));
    }
    return CString();
}

__time64_t LocalToTime(int year, int month, int day, int hour, int minute, int second, int nDST) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Negative lets mktime decide whether daylight saving applies, positive says that it does and
    // 0 that it does not. mktime also normalizes fields out of range, so January 32nd becomes
    // February 1st.
    t.tm_isdst = nDST < 0 ? -1 : nDST > 0 ? 1 : 0;
    return static_cast<__time64_t>(mktime(&t));
}

} // namespace

// CTimeSpan

CString CTimeSpan::Format(LPCSTR format) const {
    CString out;
    for (const char* p = format; p && *p; ++p) {
        // A % at the very end has no letter after it and is copied as it is. Unknown letters keep
        // their %, so %x stays %x, and a null format gives an empty string.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        CString part;
        switch (*++p) {
        case 'D':
            part.Format("%lld", static_cast<long long>(GetDays()));
            break;
        case 'H':
            part.Format("%02d", static_cast<int>(GetHours()));
            break;
        case 'M':
            part.Format("%02d", static_cast<int>(GetMinutes()));
            break;
        case 'S':
            part.Format("%02d", static_cast<int>(GetSeconds()));
            break;
        case '%':
            part = "%";
            break;
        default:
            part = CString('%') + *p;
            break;
        }
        out += part;
    }
    return out;
}

// CTime

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int nDST)
    : m_time(LocalToTime(year, month, day, hour, minute, second, nDST)) {}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : m_time(LocalToTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST)) {}

CTime::CTime(const FILETIME& ft, int nDST) {
    // FILETIME is UTC in 100 ns since 1601.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Drops the part below a second and moves the origin from 1601 to 1970: 116444736000000000
    // ticks are 11644473600 seconds, which gives m_time 0.
    m_time = static_cast<__time64_t>(ticks / 10000000ULL) - 11644473600LL;
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<__time64_t>(win32::CurrentTime()));
}

// Fills the caller's buffer instead of the static one that localtime shares. Null means that out
// was null or the conversion failed; the callers turn that into FALSE, -1 or an empty string.
struct tm* CTime::GetLocalTm(struct tm* out) const {
    const time_t t = static_cast<time_t>(m_time);
    return out && localtime_r(&t, out) ? out : nullptr;
}

struct tm* CTime::GetGmtTm(struct tm* out) const {
    const time_t t = static_cast<time_t>(m_time);
    return out && gmtime_r(&t, out) ? out : nullptr;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    // st is written after the conversion has succeeded, so a failure leaves the caller's value
    // alone.
    struct tm t;
    if (!GetLocalTm(&t))
        return FALSE;
    st = FromTm(t);
    return TRUE;
}

// The condition fills t before expr reads it, and a failed conversion gives -1. Each getter
// converts m_time anew, in local time.
#define CTIME_FIELD(name, expr)                                                                              \
    int CTime::name() const {                                                                                \
        struct tm t;                                                                                         \
        return GetLocalTm(&t) ? (expr) : -1;                                                                 \
    }
CTIME_FIELD(GetYear, t.tm_year + 1900)
CTIME_FIELD(GetMonth, t.tm_mon + 1)
CTIME_FIELD(GetDay, t.tm_mday)
CTIME_FIELD(GetHour, t.tm_hour)
CTIME_FIELD(GetMinute, t.tm_min)
CTIME_FIELD(GetSecond, t.tm_sec)
CTIME_FIELD(GetDayOfWeek, t.tm_wday + 1)
#undef CTIME_FIELD

CString CTime::Format(LPCSTR format) const {
    struct tm t;
    return GetLocalTm(&t) ? Strftime(format, t) : CString();
}

CString CTime::FormatGmt(LPCSTR format) const {
    struct tm t;
    return GetGmtTm(&t) ? Strftime(format, t) : CString();
}

// COleDateTimeSpan

LONG COleDateTimeSpan::GetHours() const {
    // Rounding to whole seconds comes first in all three getters, so they agree with each other:
    // 3599.9999 seconds counts as 3600 and reads 1 hour, 0 minutes, 0 seconds. A negative span
    // gives negative or zero parts.
    return static_cast<LONG>(std::llround(GetTotalSeconds()) / 3600 % 24);
}
LONG COleDateTimeSpan::GetMinutes() const {
    return static_cast<LONG>(std::llround(GetTotalSeconds()) / 60 % 60);
}
LONG COleDateTimeSpan::GetSeconds() const {
    return static_cast<LONG>(std::llround(GetTotalSeconds()) % 60);
}

// COleDateTime

COleDateTime::COleDateTime(const FILETIME& ft) {
    // Dividing by 10000 gives milliseconds and by 86400000 days. No time zone shift is applied, so
    // the value is in UTC, unlike assignment from a __time64_t, which stores local time.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // 1601-01-01 is OLE day -109205.
    m_dt = -109205.0 + static_cast<double>(ticks) / 10000.0 / 86400000.0;
    if (m_dt < 0)
        m_dt = std::trunc(m_dt) - 1 - (m_dt - (std::trunc(m_dt) - 1)); // positive fraction
    m_status = valid;
}

COleDateTime COleDateTime::GetCurrentTime() {
    return COleDateTime(static_cast<__time64_t>(win32::CurrentTime()));
}

COleDateTime& COleDateTime::operator=(__time64_t t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm lt;
    // A time that cannot be converted changes the status but leaves m_dt at its old value.
    if (!localtime_r(&tt, &lt)) {
        m_status = invalid;
        return *this;
    }
    return *this = FromTm(lt);
}

COleDateTime& COleDateTime::operator=(const SYSTEMTIME& st) {
    m_status = SystemTimeToVariantTime(&st, &m_dt) ? valid : invalid;
    return *this;
}

// Returns 0 for success and 1 for failure, the reverse of a BOOL. The fields are checked before
// the casts to WORD, where a negative number would wrap into a positive one.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (!ValidFields(year, month, day, hour, minute, second)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    *this = st;
    return m_status == valid ? 0 : 1;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
    // The status is tested first, so a null or invalid date fails without a conversion of m_dt.
    return m_status == valid && VariantTimeToSystemTime(m_dt, &st);
}

BOOL COleDateTime::GetAsTime(__time64_t& t) const {
    SYSTEMTIME st;
    // Outside the years 1970 to 3000 the result is FALSE and t is not written.
    if (!GetAsSystemTime(st) || st.wYear < 1970 || st.wYear > 3000)
        return FALSE;
    t = LocalToTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, -1);
    return TRUE;
}

// A null or invalid date gives -1 for the field. Weekdays count from 1 for Sunday, as in CTime.
#define OLE_FIELD(name, expr)                                                                                \
    int COleDateTime::name() const {                                                                         \
        SYSTEMTIME st;                                                                                       \
        return GetAsSystemTime(st) ? static_cast<int>(expr) : -1;                                            \
    }
OLE_FIELD(GetYear, st.wYear)
OLE_FIELD(GetMonth, st.wMonth)
OLE_FIELD(GetDay, st.wDay)
OLE_FIELD(GetHour, st.wHour)
OLE_FIELD(GetMinute, st.wMinute)
OLE_FIELD(GetSecond, st.wSecond)
OLE_FIELD(GetDayOfWeek, st.wDayOfWeek + 1)
OLE_FIELD(GetDayOfYear, DayOfYear(st))
#undef OLE_FIELD

CString COleDateTime::Format(LPCSTR format) const {
    if (m_status == null)
        return CString();
    SYSTEMTIME st;
    if (!GetAsSystemTime(st))
        return CString("Invalid DateTime");
    return Strftime(format, ToTm(st, GetDayOfYear()));
}

CString COleDateTime::Format() const {
    // The %Y does not get used for a date that is not valid: the other overload returns an empty
    // string for null and the error text for invalid.
    if (m_status != valid)
        return Format("%Y");
    const bool noTime = GetHour() == 0 && GetMinute() == 0 && GetSecond() == 0;
    // Day 0 is 1899-12-30 and stands for a time without a date. So 0.5 prints as 12:00:00, 0.0 as
    // 1899-12-30 and 2.0 as 1900-01-01.
    if (std::trunc(m_dt) == 0 && !noTime)
        return Format("%H:%M:%S");
    return Format(noTime ? "%Y-%m-%d" : "%Y-%m-%d %H:%M:%S");
}

bool COleDateTime::ParseDateTime(LPCSTR text, DWORD flags, LCID lcid) {
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
    int used = 0;
    bool ok = false;
    if (text) {
        while (*text == ' ')
            ++text;
        char sep1 = 0, sep2 = 0;
        // Both separators have to be the same, so 2024-03/05 is refused. used receives the length
        // of the date, and the time scan goes on behind it.
        if (std::sscanf(text, "%d%c%d%c%d%n", &y, &sep1, &mo, &sep2, &d, &used) == 5 && sep1 == sep2 &&
            (sep1 == '-' || sep1 == '/')) {
            text += used;
            while (*text == ' ')
                ++text;
            ok = true;
        }
        if (*text) {
            used = 0;
            // %n does not count in the result and stores the length read so far. 14:30 gives n 2
            // and used 5, and 14:30:15 gives n 3 and used 8, as the second %n overwrites the
            // first. Text left after the time makes the parse fail.
            const int n = std::sscanf(text, "%d:%d%n:%d%n", &h, &mi, &used, &s, &used);
            ok = n >= 2;
            if (ok) {
                text += used;
                while (*text == ' ')
                    ++text;
                ok = *text == '\0';
            }
        }
    }
    // SetDateTime does not run when the scan failed, so the value is reset here for both kinds of
    // failure.
    if (!ok || SetDateTime(y, mo, d, h, mi, s) != 0) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    return true;
}

// Below zero the stored form runs backwards within a day: -1.25 is six hours later than -1.0. On
// the linear scale these are -0.75 and -1.0, and their difference is the expected 0.25.
double COleDateTime::Linear() const {
    if (m_dt >= 0)
        return m_dt;
    const double day = std::trunc(m_dt);
    return day + (day - m_dt); // -1.25 (day -1, 06:00) is -0.75
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& s) const {
    if (m_status != valid || s.m_status != COleDateTimeSpan::valid) {
        COleDateTime t;
        t.m_status = invalid;
        return t;
    }
    double linear = Linear() + s.m_span;
    if (linear < 0) { // back to the stored form with a positive fraction
        // For a linear value of -0.75 day is -1 and the fraction 0.25, which is stored as -1.25. A
        // whole day such as -2.0 has fraction 0 and stays the same.
        const double day = std::floor(linear);
        linear = day - (linear - day);
    }
    return COleDateTime(linear);
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& s) const {
    return *this + (-s);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
    // The difference is computed even if one side is null or invalid, but the span is then marked
    // invalid and its value has no meaning.
    COleDateTimeSpan span(Linear() - other.Linear());
    if (m_status != valid || other.m_status != valid)
        span.m_status = COleDateTimeSpan::invalid;
    return span;
}

void COleDateTime::ToStoredBytes(BYTE out[12]) const {
    // The layout is the 8-byte day count followed by a 4-byte status, in the machine's byte order.
    // memcpy lets out have any alignment, and FromStoredBytes has to read the same layout.
    std::memcpy(out, &m_dt, 8);
    const LONG status = static_cast<LONG>(m_status);
    std::memcpy(out + 8, &status, 4);
}

COleDateTime COleDateTime::FromStoredBytes(const BYTE in[12]) {
    COleDateTime t;
    std::memcpy(&t.m_dt, in, 8);
    LONG status;
    std::memcpy(&status, in + 8, 4);
    // A status outside the range valid to null becomes invalid, so stored bytes cannot bring in an
    // unknown enum value. m_dt is taken over without a range check.
    t.m_status = status >= valid && status <= null ? static_cast<DateTimeStatus>(status) : invalid;
    return t;
}
