/*
 * Supplies the Win32 time calls on Linux, with clocks that tests can shift or freeze. Instants
 * travel as signed 64-bit counts of 100 ns since 1601; the calendar helpers turn these into
 * SYSTEMTIME fields and back, and the C library supplies the offsets of the local zone. The tick
 * and wall clock calls read one shared Clocks object under its mutex, so a test's change reaches
 * them all. The variant date conversions at the end use a day count in a double and do not touch
 * the clocks.
 */
#include "platform/win32/time.h"
#include "platform/win32/error.h"
#include "platform/win32/test_clock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace win32 {
namespace {

constexpr int64_t kTicksPerSecond = 10000000; // FILETIME units (100 ns)
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// ---- clocks, movable by the tests ----

struct Clocks {
    // Not recursive: code that holds it must call RealWallFileTime, not WallFileTime, which would
    // lock it again.
    std::mutex lock;
    // While set, ticks is the whole tick count and real time no longer moves it.
    bool ticksFixed = false;
    int64_t ticks = 0; // ms: the fixed value, or the shift from the real clock
    // Set once a test has moved or fixed the wall clock. SetWallClock then changes wall instead of
    // the machine's clock.
    bool wallControlled = false;
    bool wallFixed = false;
    int64_t wall = 0; // FILETIME units: the fixed value, or the shift from the real clock
};

// Not deleted, so the clocks can still be read while the program exits.
Clocks& TheClocks() {
    static auto* clocks = new Clocks;
    return *clocks;
}

int64_t RealNanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Machine start counts as the tick origin, time asleep included (as the tick count does).
int64_t TickNanoseconds() {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.ticksFixed) {
        return c.ticks * 1000000;
    }
    const int64_t ns = RealNanoseconds(CLOCK_BOOTTIME) + c.ticks * 1000000;
    // A large negative shift stops at 0; GetTickCount64 would turn a negative count into a huge
    // unsigned one.
    return ns < 0 ? 0 : ns;
}

int64_t RealWallFileTime() {
    const int64_t ns = RealNanoseconds(CLOCK_REALTIME);
    return int64_t(kFileTimeOfUnixEpoch) + ns / 100;
}

int64_t WallFileTime() {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.wallFixed ? c.wall : RealWallFileTime() + c.wall;
}

// ---- calendar ----

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day last, and 400 years have 146097
    // days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds down for negative years, where plain division would round toward zero and make yoe
    // negative.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Reverses DaysFromCivil step by step. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp
    // 10, which is January 1; January and February then add one to the March-based year, giving
    // 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365, so the last day of a leap year is not
    // counted into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The month is tested before DaysInMonth uses it as an index. wDayOfWeek is ignored, and value is
// left alone on failure.
bool ToFileTimeValue(const SYSTEMTIME& st, int64_t& value) {
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        return false;
    }
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysFrom1601To1970;
    value = days * kTicksPerDay +
            (int64_t(st.wHour) * 3600 + st.wMinute * 60 + st.wSecond) * kTicksPerSecond +
            int64_t(st.wMilliseconds) * kTicksPerMs;
    return true;
}

// Needs a value of 0 or more: / and % truncate toward zero, so a negative value would give
// negative time fields.
SYSTEMTIME FromFileTimeValue(int64_t value) {
    const int64_t days1601 = value / kTicksPerDay;
    int64_t rest = value % kTicksPerDay;
    int64_t year;
    unsigned month;
    unsigned day;
    CivilFromDays(days1601 - kDaysFrom1601To1970, year, month, day);
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wDayOfWeek = WORD((days1601 + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = WORD(rest / (3600 * kTicksPerSecond));
    rest %= 3600 * kTicksPerSecond;
    st.wMinute = WORD(rest / (60 * kTicksPerSecond));
    rest %= 60 * kTicksPerSecond;
    st.wSecond = WORD(rest / kTicksPerSecond);
    st.wMilliseconds = WORD(rest % kTicksPerSecond / kTicksPerMs);
    return st;
}

// Division that rounds down. FloorDiv(-1, 10000000) is -1 where plain division gives 0, so
// instants before 1970 fall into the right second.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Seconds east of UTC in force at that UTC instant, and whether it is daylight time.
bool LocalOffset(int64_t utcSeconds, long& offset, int& isDst) {
    const time_t t = time_t(utcSeconds);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        return false;
    }
    offset = local.tm_gmtoff;
    isDst = local.tm_isdst;
    return true;
}

// Uses the offset in force at that instant, not today's. The offset is added to the full value, so
// fractions of a second are kept. On failure local is not written.
bool UtcToLocal(int64_t utc, int64_t& local) {
    long offset = 0;
    int isDst = 0;
    if (!LocalOffset(FloorDiv(utc - int64_t(kFileTimeOfUnixEpoch), kTicksPerSecond), offset, isDst)) {
        return false;
    }
    local = utc + int64_t(offset) * kTicksPerSecond;
    return true;
}

// gmtime_r splits the local count into fields without applying a zone, and mktime then reads those
// fields as local time. The part below a second is left out of both and added back at the end.
bool LocalToUtc(int64_t local, int64_t& utc) {
    const int64_t since = local - int64_t(kFileTimeOfUnixEpoch);
    const time_t localSeconds = time_t(FloorDiv(since, kTicksPerSecond));
    tm fields{};
    if (gmtime_r(&localSeconds, &fields) == nullptr) {
        return false;
    }
    // Lets mktime work out whether daylight time applies on that date.
    fields.tm_isdst = -1;
    errno = 0;
    const time_t utcSeconds = mktime(&fields);
    // -1 is also the valid second just before 1970, so errno, cleared above, decides.
    if (utcSeconds == time_t(-1) && errno != 0) {
        return false;
    }
    utc = int64_t(kFileTimeOfUnixEpoch) + int64_t(utcSeconds) * kTicksPerSecond +
          (since - int64_t(localSeconds) * kTicksPerSecond);
    return true;
}

// Under test control this moves the test clock only. Otherwise the machine's clock is set if
// TAVO_ALLOW_SET_CLOCK is exactly 1 and the system permits it; failing that, the result is
// ERROR_PRIVILEGE_NOT_HELD.
bool SetWallClock(int64_t utc) {
    Clocks& c = TheClocks();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.wallControlled) {
            // A running clock stores its difference from the real one and so goes on from utc; a
            // fixed clock stores utc itself.
            c.wall = c.wallFixed ? utc : utc - RealWallFileTime();
            return true;
        }
    }
    const char* allow = std::getenv("TAVO_ALLOW_SET_CLOCK");
    if (allow != nullptr && std::strcmp(allow, "1") == 0) {
        const int64_t since = utc - int64_t(kFileTimeOfUnixEpoch);
        // Rounding down keeps the nanoseconds from 0 to 999999900, as clock_settime requires. One
        // unit before 1970 gives second -1 and 999999900 ns.
        timespec ts{time_t(FloorDiv(since, kTicksPerSecond)),
                    long(since - FloorDiv(since, kTicksPerSecond) * kTicksPerSecond) * 100};
        if (clock_settime(CLOCK_REALTIME, &ts) == 0) {
            return true;
        }
    }
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return false;
}

// The instant of a zone's change rule in a year, as local FILETIME units: an absolute date when wYear
// is set, otherwise the wDay-th (5 = last) wDayOfWeek of the month.
int64_t RuleInstant(const SYSTEMTIME& rule, int64_t year) {
    unsigned day;
    if (rule.wYear != 0) {
        day = rule.wDay;
    } else {
        const int64_t first = DaysFromCivil(year, rule.wMonth, 1);
        // first % 7 can be as low as -6, so adding 11 keeps the sum positive; day 0 gives 4.
        const unsigned firstDow = unsigned((first % 7 + 11) % 7); // 1970-01-01 was a Thursday
        // March 2024 begins on a Friday (5), so its second Sunday is 1 + (0 + 7 - 5) % 7 + 7 = 10.
        day = 1 + (rule.wDayOfWeek + 7 - firstDow) % 7 + (rule.wDay - 1) * 7u;
        // A fifth weekday may run past the end of the month. For the last Sunday of October 2024
        // the sum is 34, and one step back gives 27.
        while (day > DaysInMonth(year, rule.wMonth)) {
            day -= 7;
        }
    }
    const int64_t days = DaysFromCivil(year, rule.wMonth, day) + kDaysFrom1601To1970;
    return days * kTicksPerDay +
           (int64_t(rule.wHour) * 3600 + rule.wMinute * 60 + rule.wSecond) * kTicksPerSecond +
           int64_t(rule.wMilliseconds) * kTicksPerMs;
}

// The reverse of RuleInstant: describes a date by its weekday and place in the month and leaves
// wYear 0. A day among the last seven of the month becomes 5, so October 27 gives 5, while March
// 10 gives (10 - 1) / 7 + 1 = 2.
SYSTEMTIME ChangeRule(int64_t localValue) {
    SYSTEMTIME at = FromFileTimeValue(localValue);
    SYSTEMTIME rule{};
    rule.wMonth = at.wMonth;
    rule.wDayOfWeek = at.wDayOfWeek;
    rule.wDay = WORD(at.wDay + 7 > int(DaysInMonth(at.wYear, at.wMonth)) ? 5 : (at.wDay - 1) / 7 + 1);
    rule.wHour = at.wHour;
    rule.wMinute = at.wMinute;
    rule.wSecond = at.wSecond;
    return rule;
}

// Widens byte by byte. The target needs 32 elements, for up to 31 characters and the terminator; a
// null name gives an empty one.
void CopyName(WCHAR* target, const char* name) {
    size_t i = 0;
    for (; name != nullptr && name[i] != '\0' && i < 31; ++i) {
        target[i] = WCHAR(static_cast<unsigned char>(name[i]));
    }
    target[i] = 0;
}

} // namespace

// Joins the halves by shifting rather than reading the struct as one 64-bit integer, whose
// alignment a FILETIME need not have.
ULONGLONG FileTimeValue(const FILETIME& time) {
    return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME MakeFileTime(ULONGLONG value) {
    return FILETIME{DWORD(value), DWORD(value >> 32)};
}

FILETIME TimeToFileTime(int64_t seconds) {
    // The Unix time of 1601-01-01, a negative number. Earlier seconds become 0, since the unsigned
    // FILETIME value cannot go below it.
    const int64_t floor = -int64_t(kFileTimeOfUnixEpoch / kTicksPerSecond);
    return MakeFileTime(
        seconds <= floor ? 0 : ULONGLONG(seconds * kTicksPerSecond + int64_t(kFileTimeOfUnixEpoch)));
}

int64_t FileTimeToTime(const FILETIME& time) {
    return (int64_t(FileTimeValue(time)) - int64_t(kFileTimeOfUnixEpoch)) / kTicksPerSecond;
}

// Follows the test clocks, unlike time() from the C library, and rounds down to the whole second.
time_t CurrentTime() {
    return time_t(FloorDiv(WallFileTime() - int64_t(kFileTimeOfUnixEpoch), kTicksPerSecond));
}

// Gives 1 in daylight time, 0 in standard time and -1 when the C library cannot tell.
int LocalDstFlag(time_t when) {
    long offset = 0;
    int isDst = -1;
    if (!LocalOffset(when, offset, isDst)) {
        return -1;
    }
    return isDst > 0 ? 1 : (isDst == 0 ? 0 : -1);
}

int LocalDstFlag() {
    return LocalDstFlag(CurrentTime());
}

namespace testing {

// Adds to the fixed count or to the shift, whichever ticks holds at the time; a negative ms moves
// it back.
void AdvanceTicks(int64_t ms) {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.ticks += ms;
}

// The count then stands still until AdvanceTicks, another FixTicks or ResetClocks changes it.
void FixTicks(ULONGLONG ms) {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.ticksFixed = true;
    c.ticks = int64_t(ms);
}

// Marks the wall clock as controlled even for 0 ms, so a later SetSystemTime stays within the
// process.
void AdvanceWallClock(int64_t ms) {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.wallControlled = true;
    c.wall += ms * kTicksPerMs;
}

// Time then stands still, but SetSystemTime and AdvanceWallClock can still replace or move the
// fixed value.
void FixWallClock(ULONGLONG utcFileTime) {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.wallControlled = true;
    c.wallFixed = true;
    c.wall = int64_t(utcFileTime);
}

// Flags and values are cleared in one locked step. A fixed flag cleared alone would turn the fixed
// value into a huge shift.
void ResetClocks() {
    Clocks& c = TheClocks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.ticksFixed = false;
    c.ticks = 0;
    c.wallControlled = false;
    c.wallFixed = false;
    c.wall = 0;
}

} // namespace testing
} // namespace win32

using namespace win32;

ULONGLONG GetTickCount64() {
    return ULONGLONG(TickNanoseconds() / 1000000);
}
DWORD GetTickCount() {
    // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days. Intervals
    // must be taken as unsigned differences.
    return DWORD(GetTickCount64());
}
DWORD timeGetTime() {
    return GetTickCount();
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must match the division by 100 in QueryPerformanceCounter: one count per 100 ns is 10000000
    // a second.
    frequency->QuadPart = kTicksPerSecond;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (counter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Same source as the tick count, so the test clocks move both. Ticks fixed at 5 ms give 50000.
    counter->QuadPart = TickNanoseconds() / 100;
    return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
    *time = MakeFileTime(ULONGLONG(WallFileTime()));
}

void GetSystemTime(LPSYSTEMTIME time) {
    *time = FromFileTimeValue(WallFileTime());
}

void GetLocalTime(LPSYSTEMTIME time) {
    const int64_t utc = WallFileTime();
    int64_t local = utc;
    // If the conversion fails, local keeps the UTC value and the call still delivers a time.
    UtcToLocal(utc, local);
    *time = FromFileTimeValue(local);
}

BOOL SetSystemTime(const SYSTEMTIME* time) {
    int64_t utc = 0;
    if (time == nullptr || !ToFileTimeValue(*time, utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetWallClock(utc) ? TRUE : FALSE;
}

BOOL SetLocalTime(const SYSTEMTIME* time) {
    int64_t local = 0;
    int64_t utc = 0;
    // The order matters: ToFileTimeValue fills local before LocalToUtc reads it.
    if (time == nullptr || !ToFileTimeValue(*time, local) || !LocalToUtc(local, utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetWallClock(utc) ? TRUE : FALSE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    int64_t value = 0;
    if (systemTime == nullptr || fileTime == nullptr || !ToFileTimeValue(*systemTime, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = MakeFileTime(ULONGLONG(value));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    // A value with the top bit set reads as negative and is refused, because FromFileTimeValue
    // needs 0 or more.
    if (fileTime == nullptr || systemTime == nullptr || int64_t(FileTimeValue(*fileTime)) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemTime = FromFileTimeValue(int64_t(FileTimeValue(*fileTime)));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
    int64_t value = 0;
    // In the first hours of 1601 a zone west of UTC gives a local value below 0, which a FILETIME
    // cannot hold.
    if (utc == nullptr || local == nullptr || !UtcToLocal(int64_t(FileTimeValue(*utc)), value) || value < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = MakeFileTime(ULONGLONG(value));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
    int64_t value = 0;
    if (local == nullptr || utc == nullptr || !LocalToUtc(int64_t(FileTimeValue(*local)), value) ||
        value < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *utc = MakeFileTime(ULONGLONG(value));
    return TRUE;
}

// Converts with the given zone's rules, or with the machine's own zone when zone is null.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local) {
    int64_t value = 0;
    if (utc == nullptr || local == nullptr || !ToFileTimeValue(*utc, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t result = 0;
    if (zone == nullptr) {
        if (!UtcToLocal(value, result)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    } else {
        // Minutes to subtract from UTC to get local time. It stands as it is when a rule has month
        // 0, which marks a zone without daylight time.
        int64_t bias = zone->Bias + zone->StandardBias;
        if (zone->DaylightDate.wMonth != 0 && zone->StandardDate.wMonth != 0) {
            // The rules belong to the local year, so the year is read after the shift: at 02:00
            // UTC on January 1 a zone with Bias 300 is still in the old year.
            const int64_t year = FromFileTimeValue(value - int64_t(zone->Bias) * 60 * kTicksPerSecond).wYear;
            // Each rule is written in the local time in force just before its change, so start
            // moves to UTC by the standard bias and end by the daylight bias. With Bias 300 and
            // DaylightBias -60, a change at 02:00 falls at 07:00 UTC for start and 06:00 UTC for
            // end.
            const int64_t start = RuleInstant(zone->DaylightDate, year) +
                                  int64_t(zone->Bias + zone->StandardBias) * 60 * kTicksPerSecond;
            const int64_t end = RuleInstant(zone->StandardDate, year) +
                                int64_t(zone->Bias + zone->DaylightBias) * 60 * kTicksPerSecond;
            // South of the equator daylight time runs across the new year. start then lies after
            // end, and the two outer parts of the year count as daylight.
            const bool daylight =
                start < end ? (value >= start && value < end) : (value >= start || value < end);
            if (daylight) {
                bias = zone->Bias + zone->DaylightBias;
            }
        }
        result = value - bias * 60 * kTicksPerSecond;
    }
    if (result < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = FromFileTimeValue(result);
    return TRUE;
}

// Builds the zone from what localtime_r reports over the current year, and returns which of
// standard or daylight time is in force now.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
    if (zone == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    *zone = TIME_ZONE_INFORMATION{};
    // localtime_r need not read TZ again by itself, so a changed setting could be missed without
    // this.
    tzset();
    const time_t now = CurrentTime();
    tm current{};
    if (localtime_r(&now, &current) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // Find this year's changes between standard and daylight time: a look a day, then halving.
    const int64_t year = current.tm_year + 1900LL;
    const int64_t from = DaysFromCivil(year, 1, 1) * 86400;
    const int64_t to = DaysFromCivil(year + 1, 1, 1) * 86400;
    struct Change {
        int64_t at; // first second of the new offset
        long before;
        long after;
        int toDst;
    };
    std::vector<Change> changes;
    long offset = 0;
    int isDst = 0;
    LocalOffset(from, offset, isDst);
    long stdOffset = current.tm_gmtoff;
    for (int64_t t = from + 86400; t <= to; t += 86400) {
        long nextOffset = 0;
        int nextDst = 0;
        LocalOffset(t, nextOffset, nextDst);
        // A change is recorded when the daylight flag flips; a shift of the offset alone is not.
        if ((nextDst > 0) != (isDst > 0)) {
            int64_t low = t - 86400;
            int64_t high = t;
            // low keeps the old state and high the new one, so the two close in on the first
            // second of the new state. A day of 86400 seconds takes at most 17 halvings.
            while (high - low > 1) {
                const int64_t mid = low + (high - low) / 2;
                long midOffset = 0;
                int midDst = 0;
                LocalOffset(mid, midOffset, midDst);
                ((midDst > 0) == (isDst > 0) ? low : high) = mid;
            }
            changes.push_back({high, offset, nextOffset, nextDst > 0});
        }
        offset = nextOffset;
        isDst = nextDst;
    }
    char standardName[32] = {};
    char daylightName[32] = {};
    if (changes.empty()) {
        stdOffset = current.tm_gmtoff;
        std::strncpy(standardName, current.tm_zone ? current.tm_zone : "", sizeof standardName - 1);
    } else {
        for (const Change& change : changes) {
            const long dstOffset = change.toDst ? change.after : change.before;
            stdOffset = change.toDst ? change.before : change.after;
            // For offsets of 7200 in daylight time and 3600 in standard time this gives -60.
            zone->DaylightBias = -LONG((dstOffset - stdOffset) / 60);
            // DaylightDate is given in local standard time, StandardDate in local daylight time.
            const int64_t local =
                int64_t(kFileTimeOfUnixEpoch) + (change.at + change.before) * kTicksPerSecond;
            (change.toDst ? zone->DaylightDate : zone->StandardDate) = ChangeRule(local);
        }
        // Two samples about half a year apart, so a zone with daylight time in its summer shows
        // both names on either side of the equator.
        for (int64_t at : {from, from + int64_t(183) * 86400}) {
            const time_t t = time_t(at);
            tm fields{};
            localtime_r(&t, &fields);
            std::strncpy(fields.tm_isdst > 0 ? daylightName : standardName,
                         fields.tm_zone ? fields.tm_zone : "", 31);
        }
    }
    // Offsets count seconds east of UTC, while Bias counts the minutes to add to local time to
    // reach UTC, hence the sign: 28800 becomes -480.
    zone->Bias = -LONG(stdOffset / 60);
    CopyName(zone->StandardName, standardName);
    CopyName(zone->DaylightName, daylightName);
    if (changes.empty()) {
        // The Win32 answer for a zone without daylight time; the daylight name, dates and bias
        // stay empty or 0.
        return TIME_ZONE_ID_UNKNOWN;
    }
    return current.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// Compares whole unsigned 64-bit values, so the high half decides first.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    const ULONGLONG a = FileTimeValue(*first);
    const ULONGLONG b = FileTimeValue(*second);
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {

// Variant dates count days from 1899-12-30, which is day 0.
constexpr LONGLONG kUnixEpochOleDay = 25569; // 1970-01-01
constexpr double kMsPerDay = 86400000.0;

// The same calendar steps as the function of this name in win32, but counted from variant day 0:
// 1970-01-01 gives 25569 and 1900-01-01 gives 2. A WORD year promotes to int, so the call in
// SystemTimeToVariantTime picks this overload over the int64_t one.
LONGLONG DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<LONGLONG>(era) * 146097 + doe - 719468 + kUnixEpochOleDay;
}

// The day is shifted to the March-based count first, and the steps after that undo DaysFromCivil.
void CivilFromDays(LONGLONG oleDay, int* y, unsigned* m, unsigned* d) {
    const LONGLONG z = oleDay - kUnixEpochOleDay + 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

} // namespace

BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* date) {
    if (!st || !date || st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12)
        return FALSE;
    const double days = static_cast<double>(DaysFromCivil(st->wYear, st->wMonth, st->wDay));
    // The time of day is added away from zero below: 1899-12-29 06:00 is day -1 and a quarter,
    // stored as -1.25 and not -0.75.
    const double ms = ((st->wHour * 60.0 + st->wMinute) * 60.0 + st->wSecond) * 1000.0 + st->wMilliseconds;
    // Before day 0 the time of day stays a positive fraction of a negative day number.
    *date = days >= 0 ? days + ms / kMsPerDay : days - ms / kMsPerDay;
    return TRUE;
}

BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* st) {
    // Covers 0100-01-01 to the end of 9999-12-31, which is day 2958465. isfinite is needed because
    // NaN would slip past both comparisons.
    if (!st || !std::isfinite(date) || date < -657434.0 || date >= 2958466.0)
        return FALSE;
    double day = std::trunc(date);
    // Undoes the sign rule for negative dates: -1.25 splits into day -1 and 0.25, or 21600000 ms.
    // Rounding to the nearest millisecond absorbs the small errors of a double.
    LONGLONG ms = std::llround(std::fabs(date - day) * kMsPerDay);
    LONGLONG wholeDay = static_cast<LONGLONG>(day);
    if (ms >= 86400000) {
        ms -= 86400000;
        wholeDay += date < 0 ? -1 : 1;
    }
    int y;
    unsigned m, d;
    CivilFromDays(wholeDay, &y, &m, &d);
    *st = SYSTEMTIME{};
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // The added 7 keeps the sum positive for days before day 0: day -1 gives (-1 + 13) % 7 = 5, a
    // Friday.
    st->wDayOfWeek = static_cast<WORD>(((wholeDay % 7) + 7 + 6) % 7); // day 0 was a Saturday
    st->wHour = static_cast<WORD>(ms / 3600000);
    st->wMinute = static_cast<WORD>(ms / 60000 % 60);
    st->wSecond = static_cast<WORD>(ms / 1000 % 60);
    st->wMilliseconds = static_cast<WORD>(ms % 1000);
    return TRUE;
}
