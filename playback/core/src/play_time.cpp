/*
 * Converts between time_t, the player's packed date and time, and local calendar dates. All
 * conversions use the local time zone, so days follow its daylight-saving changes.
 */
#include "playback/core/play_time.h"

#include "platform/mfc/time.h"

#include <cstring>

namespace playback {

namespace {

std::tm LocalTm(time_t t) {
    std::tm out{};
    CTime(t).GetLocalTm(&out);
    return out;
}

time_t MakeLocal(int year, int month, int day, int hour, int minute, int second) {
    return CTime(year, month, day, hour, minute, second).GetTime();
}

} // namespace

// Fields from the lowest bit up are second (6 bits), minute (6), hour (5), day (5), month (4) and
// years since 2000 (6). Zero or an impossible field gives 0, meaning no time.
time_t UnpackPlayerTime(DWORD v) {
    if (v == 0)
        return 0;
    const int second = int(v & 0x3F), minute = int((v >> 6) & 0x3F), hour = int((v >> 12) & 0x1F);
    const int day = int((v >> 17) & 0x1F), month = int((v >> 22) & 0xF), year = int(v >> 26) + 2000;
    if (month < 1 || month > 12 || day < 1 || second > 59 || minute > 59 || hour > 23)
        return 0;
    const time_t t = MakeLocal(year, month, day, hour, minute, second);
    return t == time_t(-1) ? 0 : t;
}

// Six bits hold the year, so t must lie in 2000 to 2063.
DWORD PackPlayerTime(time_t t) {
    const std::tm tm = LocalTm(t);
    return DWORD(tm.tm_year + 1900 - 2000) << 26 | DWORD(tm.tm_mon + 1) << 22 | DWORD(tm.tm_mday) << 17 |
           DWORD(tm.tm_hour) << 12 | DWORD(tm.tm_min) << 6 | DWORD(tm.tm_sec);
}

LocalDate DateOf(time_t t) {
    const std::tm tm = LocalTm(t);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

time_t Midnight(const LocalDate& d) {
    return MakeLocal(d.year, d.month, d.day, 0, 0, 0);
}

time_t NextDayStart(time_t t) {
    const time_t m = Midnight(DateOf(t));
    time_t n = m + 86400;
    // On a 25-hour day, 24 hours after midnight is still 23:00 of the same date.
    if (DateOf(n).day == DateOf(m).day)
        n += 3600; // a 25-hour day: one hour more reaches the next day
    return n;
}

LocalDate AddDays(const LocalDate& d, int days) {
    // Noon of the day keeps daylight-saving shifts away from the date.
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day + days;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    // Normalises the date: day 0 of March becomes the last of February.
    std::mktime(&tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

} // namespace playback
