/*
 * Checks the clock, file-time and time-zone functions against fixed instants and fixed POSIX zone
 * rules. Calendar times are built by Make, turned into 100 ns counts by ToValue and mostly
 * compared as strings from Text, so a mismatch shows every field at once. The test clock and the
 * TZ variable outlive a single call, so the fixture puts both back after each of its tests, while
 * the tick test resets the clock through its own guard.
 */
#include "platform/win32/test_clock.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Leaves wDayOfWeek at 0 for any date, so a comparison with a converted time must first fill in
// the weekday.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// The weekday in st need not match the date: the cases below pass 0 for a Monday, a Thursday and a
// Tuesday and still expect success.
ULONGLONG ToValue(const SYSTEMTIME& st) {
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return win32::FileTimeValue(ft);
}

std::string Text(const SYSTEMTIME& st) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return text;
}

// Runs a test in a fixed time zone (a POSIX rule, so no zone database is needed) and restores the
// clocks and the zone afterwards.
class TimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
            hadTz_ = true;
        }
        // POSIX offsets are what is added to local time to reach UTC, so CET-1 lies one hour east
        // of Greenwich.
        Use("CET-1CEST,M3.5.0,M10.5.0/3");
    }
    void TearDown() override {
        win32::testing::ResetClocks();
        // An unset TZ and an empty one do not mean the same to the C library, so the flag decides
        // between restoring and removing it.
        if (hadTz_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void Use(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::string saved_;
    bool hadTz_ = false;
};

} // namespace

TEST(Time, TickCountWrapsAt32BitsAndFollowsTheTestClock) {
    win32::testing::ScopedClockReset reset;
    // This is five ticks before 2^32, so the low 32 bits are 0xFFFFFFFB. Ten ticks later the
    // 64-bit count is 0x100000005, whose low half is 5.
    win32::testing::FixTicks(0x100000000ull - 5);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFBu);
    win32::testing::AdvanceTicks(10);
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_EQ(timeGetTime(), 5u);
    EXPECT_EQ(GetTickCount64(), 0x100000005ull);
    // Elapsed time computed as callers do survives the wrap.
    EXPECT_EQ(DWORD(GetTickCount() - 0xFFFFFFFBu), 10u);
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&counter));
    // A thousandth of the frequency is the counts per millisecond, so the quotient must equal the
    // 64-bit tick count.
    EXPECT_EQ(counter.QuadPart / (frequency.QuadPart / 1000), LONGLONG(0x100000005ull));
    win32::testing::ResetClocks();
    const ULONGLONG before = GetTickCount64();
    EXPECT_GE(GetTickCount64(), before);
}

TEST(Time, SystemTimeAndFileTimeConvertBothWays) {
    struct Case {
        SYSTEMTIME st;
        ULONGLONG value;
        WORD dayOfWeek;
    };
    // File times count 100 ns units from 1601-01-01, hence the 0 in the first row. In the third,
    // the final 7890000 is the 789 ms. Weekdays count from Sunday as 0.
    const Case cases[] = {
        {Make(1601, 1, 1), 0, 1},
        {Make(1970, 1, 1), win32::kFileTimeOfUnixEpoch, 4},
        {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
        {Make(2024, 7, 1, 10), 133643016000000000ull, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToValue(c.st), c.value) << Text(c.st);
        FILETIME ft = win32::MakeFileTime(c.value);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        SYSTEMTIME expected = c.st;
        expected.wDayOfWeek = c.dayOfWeek;
        EXPECT_EQ(Text(back), Text(expected));
    }
    // 1900 is divisible by 100 but not by 400, so it has no 29 February; the last day of 1600 lies
    // before the first file time.
    for (const SYSTEMTIME& bad : {Make(2001, 2, 29), Make(1900, 2, 29), Make(2024, 13, 1), Make(1600, 12, 31),
                                  Make(2024, 1, 1, 24), Make(2024, 4, 31)}) {
        FILETIME ft{};
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << Text(bad);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    FILETIME huge = win32::MakeFileTime(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));

    EXPECT_EQ(win32::FileTimeValue(win32::TimeToFileTime(0)), 116444736000000000ull);
    EXPECT_EQ(win32::FileTimeToTime(win32::TimeToFileTime(0)), 0);
    EXPECT_EQ(win32::FileTimeToTime(win32::TimeToFileTime(1700000000)), 1700000000);
    // 5000000 units are half a second, so this is -0.5 s: cutting towards zero gives 0, where
    // rounding down would give -1.
    EXPECT_EQ(win32::FileTimeToTime(win32::MakeFileTime(win32::kFileTimeOfUnixEpoch - 5000000)),
              0); // truncated
    FILETIME a = win32::TimeToFileTime(1);
    FILETIME b = win32::TimeToFileTime(2);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST_F(TimeZone, TimeZoneInformationDescribesTheLocalRules) {
    win32::testing::FixWallClock(ToValue(Make(2024, 7, 1, 10)));
    TIME_ZONE_INFORMATION zone{};
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
    // Biases are minutes added to local time to reach UTC: -60 and the daylight -60 together make
    // summer time UTC+2.
    EXPECT_EQ(zone.Bias, -60);
    EXPECT_EQ(zone.StandardBias, 0);
    EXPECT_EQ(zone.DaylightBias, -60);
    // Last Sunday of March at 02:00 standard time, last Sunday of October at 03:00 daylight time.
    EXPECT_EQ(Text(zone.DaylightDate), "0000-03-05 02:00:00.000 w0");
    // A year of 0 marks a yearly rule: wDay is then the occurrence of the weekday in the month,
    // with 5 for the last, not a day number.
    EXPECT_EQ(Text(zone.StandardDate), "0000-10-05 03:00:00.000 w0");
    EXPECT_EQ(std::u16string(zone.StandardName), u"CET");
    EXPECT_EQ(std::u16string(zone.DaylightName), u"CEST");
    EXPECT_EQ(win32::LocalDstFlag(), 1);
    win32::testing::FixWallClock(ToValue(Make(2024, 1, 15)));
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(win32::LocalDstFlag(), 0);

    // Southern hemisphere: daylight time spans the turn of the year.
    Use("AEST-10AEDT,M10.1.0,M4.1.0/3");
    // The wall clock still stands at 15 January, which is summer under this rule.
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(zone.Bias, -600);
    EXPECT_EQ(Text(zone.DaylightDate), "0000-10-01 02:00:00.000 w0");
    EXPECT_EQ(Text(zone.StandardDate), "0000-04-01 03:00:00.000 w0");
    const SYSTEMTIME utc = Make(2024, 1, 15, 12);
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
    // 12:00 UTC plus 600 minutes and 60 minutes of daylight time is 23:00.
    EXPECT_EQ(local.wHour, 23);

    Use("UTC0");
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(zone.Bias, 0);
    EXPECT_EQ(zone.DaylightDate.wMonth, 0);
}

TEST_F(TimeZone, LocalAndUtcConversionsFollowDaylightTime) {
    TIME_ZONE_INFORMATION zone{};
    win32::testing::FixWallClock(ToValue(Make(2024, 7, 1)));
    GetTimeZoneInformation(&zone);
    struct Case {
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    // The clock stands in July, yet the January row expects one hour and the July row two: the
    // offset comes from the converted instant, not from the current time.
    const Case cases[] = {
        {Make(2024, 1, 15, 12), Make(2024, 1, 15, 13)},
        {Make(2024, 7, 1, 12), Make(2024, 7, 1, 14)},
        {Make(2024, 3, 31, 0, 59, 59), Make(2024, 3, 31, 1, 59, 59)}, // just before the spring change
        {Make(2024, 3, 31, 1), Make(2024, 3, 31, 3)},
        {Make(2024, 10, 27, 0, 59, 59), Make(2024, 10, 27, 2, 59, 59)},
        {Make(2024, 10, 27, 1), Make(2024, 10, 27, 2)}, // the autumn hour is passed twice
        {Make(2023, 12, 31, 23, 30), Make(2024, 1, 1, 0, 30)},
    };
    for (const Case& c : cases) {
        FILETIME utc = win32::MakeFileTime(ToValue(c.utc));
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(win32::FileTimeValue(local), ToValue(c.local)) << Text(c.utc);
        // A null zone means the process's local zone, which here has the same rules, so both
        // passes must agree.
        for (const TIME_ZONE_INFORMATION* z : {static_cast<const TIME_ZONE_INFORMATION*>(nullptr),
                                               static_cast<const TIME_ZONE_INFORMATION*>(&zone)}) {
            SYSTEMTIME st{};
            ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(z, &c.utc, &st));
            SYSTEMTIME expected = c.local;
            expected.wDayOfWeek = st.wDayOfWeek;
            EXPECT_EQ(Text(st), Text(expected)) << Text(c.utc) << (z ? " zone" : " local");
        }
        // The row at 00:59:59 UTC is still checked, although its local 02:59:59 also occurs twice:
        // it must be read as daylight time. Read that way, the skipped row's 02:00 would come back
        // as 00:00 UTC instead of 01:00.
        if (c.utc.wMonth != 10 || c.utc.wHour != 1) { // the repeated hour has two answers
            FILETIME back{};
            ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
            EXPECT_EQ(win32::FileTimeValue(back), ToValue(c.utc)) << Text(c.utc);
        }
    }
    EXPECT_EQ(win32::LocalDstFlag(win32::FileTimeToTime(win32::MakeFileTime(ToValue(Make(2024, 7, 1))))), 1);
}

TEST_F(TimeZone, WallClockFollowsTheTestClockAndSettingItNeedsPermission) {
    win32::testing::FixWallClock(ToValue(Make(2024, 7, 1, 10, 0, 0, 250)));
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(Text(st), "2024-07-01 10:00:00.250 w1");
    GetLocalTime(&st);
    EXPECT_EQ(Text(st), "2024-07-01 12:00:00.250 w1");
    EXPECT_EQ(win32::CurrentTime(),
              win32::FileTimeToTime(win32::MakeFileTime(ToValue(Make(2024, 7, 1, 10)))));
    win32::testing::AdvanceWallClock(60000);
    GetLocalTime(&st);
    EXPECT_EQ(st.wMinute, 1);

    // Under the test clock, setting the time moves the test clock.
    const SYSTEMTIME wanted = Make(2025, 1, 2, 3, 4, 5);
    EXPECT_TRUE(SetLocalTime(&wanted));
    GetLocalTime(&st);
    EXPECT_EQ(Text(st), "2025-01-02 03:04:05.000 w4");

    // The machine clock is never changed without the setting.
    win32::testing::ResetClocks();
    // With the test clock gone, a set variable could let the next call move the machine's real
    // clock.
    unsetenv("TAVO_ALLOW_SET_CLOCK");
    EXPECT_FALSE(SetLocalTime(&wanted));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    const SYSTEMTIME bad = Make(2025, 2, 30);
    // Permission is still missing here, so this error shows that the date is checked before the
    // permission.
    EXPECT_FALSE(SetLocalTime(&bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
