// Times of playback: the range of times a play position may take, the player's packed picture time,
// and local calendar days.
#pragma once

#include "platform/win32/types.h"

#include <ctime>

namespace playback {

// The earliest play position (1983-06-18) and the latest the record store can hold (its times are
// unsigned 32-bit seconds).
constexpr time_t kMinPlayTime = 424800000;
constexpr time_t kMaxPlayTime = 0xFFFFFFFFLL;

inline bool InPlayRange(time_t t) {
    return t >= kMinPlayTime && t <= kMaxPlayTime;
}

// The player's packed local time of the picture on screen as time_t; 0 for 0 or a date that does not
// exist.
time_t UnpackPlayerTime(DWORD packed);
DWORD PackPlayerTime(time_t t);

struct LocalDate {
    int year = 0, month = 0, day = 0;
    bool operator==(const LocalDate&) const = default;
};
LocalDate DateOf(time_t t);
// Local midnight of a date (the day's first second when the clock skips midnight).
time_t Midnight(const LocalDate& d);
// The start of the local day after the one of t: the next midnight, or 01:00 after a 23-hour day.
time_t NextDayStart(time_t t);
// The date `days` calendar days after d (negative: before).
LocalDate AddDays(const LocalDate& d, int days);

} // namespace playback
