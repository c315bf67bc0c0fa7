// Tick counts, performance counters, wall-clock time, SYSTEMTIME/FILETIME conversions and the local
// time zone. All clocks can be moved by the tests (win32/test_clock.h).
#pragma once

#include "platform/win32/types.h"

#include <ctime>

typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias; // minutes: UTC = local time + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate; // when daylight time ends, in local daylight time (wMonth 0: no change)
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate; // when daylight time starts, in local standard time
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

// Milliseconds since the machine started; GetTickCount and timeGetTime wrap at 32 bits (49.7 days).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
// Setting the clock needs a privilege: refused with ERROR_PRIVILEGE_NOT_HELD unless TAVO_ALLOW_SET_CLOCK=1
// is in the environment. Under a test clock the test clock moves instead.
BOOL SetLocalTime(const SYSTEMTIME* time);
BOOL SetSystemTime(const SYSTEMTIME* time);

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// Local/UTC conversions use the offset in force at that instant (daylight time included).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
// zone null: the local zone of the machine.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local);
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);
// -1, 0 or 1 as first is earlier, equal or later.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

namespace win32 {

// 100-ns intervals between 1601-01-01 and 1970-01-01 (the FILETIME of time_t 0).
constexpr ULONGLONG kFileTimeOfUnixEpoch = 116444736000000000ull;

ULONGLONG FileTimeValue(const FILETIME& time);
FILETIME MakeFileTime(ULONGLONG value);
// time_t seconds <-> FILETIME; FileTimeToTime truncates towards zero.
FILETIME TimeToFileTime(int64_t seconds);
int64_t FileTimeToTime(const FILETIME& time);

// The wall clock as time_t (follows the test clock, unlike time()).
time_t CurrentTime();
// Daylight-saving flag of the local time at that instant (now by default): 1 daylight, 0 standard,
// negative when unknown.
int LocalDstFlag(time_t when);
int LocalDstFlag();

} // namespace win32

// OLE automation dates: days since 1899-12-30 with the time of day as the fraction (before that day
// the fraction stays positive on a negative day number).
typedef double DATE;
BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* date);
BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* st);
