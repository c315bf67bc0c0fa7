// CTime/CTimeSpan (seconds since 1970, local time) and COleDateTime/COleDateTimeSpan (OLE dates:
// days since 1899-12-30 with the time of day as the fraction).
#pragma once

#include "platform/win32/time.h"

#include "platform/mfc/text.h"

#include <ctime>

typedef int64_t __time64_t;

// The OLE automation conversions; FALSE for dates outside 100..9999.

class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(__time64_t seconds) : m_span(seconds) {}
    CTimeSpan(LONG days, int hours, int minutes, int seconds)
        : m_span(((static_cast<__time64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    LONGLONG GetDays() const { return m_span / 86400; }
    LONGLONG GetTotalHours() const { return m_span / 3600; }
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
    LONGLONG GetTotalMinutes() const { return m_span / 60; }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
    LONGLONG GetTotalSeconds() const { return m_span; }
    LONG GetSeconds() const { return static_cast<LONG>(m_span % 60); }
    __time64_t GetTimeSpan() const { return m_span; }
    // "%D" days, "%H" hours, "%M" minutes, "%S" seconds of the span.
    CString Format(LPCSTR format) const;

    CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_span + s.m_span); }
    CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_span - s.m_span); }
    CTimeSpan& operator+=(CTimeSpan s) {
        m_span += s.m_span;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan s) {
        m_span -= s.m_span;
        return *this;
    }
    auto operator<=>(const CTimeSpan&) const = default;

private:
    __time64_t m_span = 0;
};

class CTime {
public:
    CTime() = default;
    CTime(__time64_t t) : m_time(t) {}
    // Local time; nDST < 0 lets the C library decide on daylight saving.
    CTime(int year, int month, int day, int hour, int minute, int second, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);
    CTime(const FILETIME& ft, int nDST = -1);

    static CTime GetCurrentTime();
    static BOOL IsValidFILETIME(const FILETIME& ft) { return TRUE; }

    __time64_t GetTime() const { return m_time; }
    struct tm* GetLocalTm(struct tm* out) const;
    struct tm* GetGmtTm(struct tm* out) const;
    BOOL GetAsSystemTime(SYSTEMTIME& st) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    // strftime of the local (Format) or UTC (FormatGmt) time.
    CString Format(LPCSTR format) const;
    CString FormatGmt(LPCSTR format) const;

    CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
    CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
    CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
    CTime& operator+=(CTimeSpan s) {
        m_time += s.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan s) {
        m_time -= s.GetTimeSpan();
        return *this;
    }
    auto operator<=>(const CTime&) const = default;

private:
    __time64_t m_time = 0;
};

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) {
        SetDateTimeSpan(days, hours, minutes, seconds);
    }
    void SetDateTimeSpan(LONG days, int hours, int minutes, int seconds) {
        m_span = days + (hours + (minutes + seconds / 60.0) / 60.0) / 24.0;
        m_status = valid;
    }
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus s) { m_status = s; }
    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    LONG GetDays() const { return static_cast<LONG>(m_span); }
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;
    operator double() const { return m_span; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& s) const {
        return COleDateTimeSpan(m_span + s.m_span);
    }
    COleDateTimeSpan operator-(const COleDateTimeSpan& s) const {
        return COleDateTimeSpan(m_span - s.m_span);
    }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
};

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE date) : m_dt(date) {}
    COleDateTime(__time64_t t) { *this = t; }
    COleDateTime(const SYSTEMTIME& st) { *this = st; }
    COleDateTime(const FILETIME& ft);
    COleDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }

    static COleDateTime GetCurrentTime();

    COleDateTime& operator=(DATE date) {
        m_dt = date;
        m_status = valid;
        return *this;
    }
    COleDateTime& operator=(__time64_t t); // local time of the moment
    COleDateTime& operator=(const SYSTEMTIME& st);

    // 0 on success; 1 (and the status invalid) when a field is out of range.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus s) { m_status = s; }
    operator DATE() const { return m_dt; }

    BOOL GetAsSystemTime(SYSTEMTIME& st) const;
    // Seconds since 1970 of the local time; FALSE when invalid or outside the time_t range.
    BOOL GetAsTime(__time64_t& t) const;
    // Fields of a valid date; -1 otherwise.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const; // 1 = January 1st

    // strftime of the fields; without a format "%Y-%m-%d %H:%M:%S" (a date alone when the time is
    // midnight, a time alone on day 0). Invalid and null values give "Invalid DateTime" and "".
    CString Format(LPCSTR format) const;
    CString Format() const;
    // Reads "YYYY-MM-DD", "YYYY/MM/DD", either followed by "HH:MM[:SS]", or a time alone.
    bool ParseDateTime(LPCSTR text, DWORD flags = 0, LCID lcid = 0);

    COleDateTime operator+(const COleDateTimeSpan& s) const;
    COleDateTime operator-(const COleDateTimeSpan& s) const;
    COleDateTime& operator+=(const COleDateTimeSpan& s) { return *this = *this + s; }
    COleDateTime& operator-=(const COleDateTimeSpan& s) { return *this = *this - s; }
    COleDateTimeSpan operator-(const COleDateTime& other) const;
    bool operator==(const COleDateTime& o) const { return m_status == o.m_status && m_dt == o.m_dt; }
    bool operator!=(const COleDateTime& o) const { return !(*this == o); }
    bool operator<(const COleDateTime& o) const { return Linear() < o.Linear(); }
    bool operator>(const COleDateTime& o) const { return Linear() > o.Linear(); }
    bool operator<=(const COleDateTime& o) const { return Linear() <= o.Linear(); }
    bool operator>=(const COleDateTime& o) const { return Linear() >= o.Linear(); }

    // The 12-byte stored form (StoredOleTime of the application's records: 8 bytes of date, then the
    // 32-bit status). Works with any type that has SetDate/GetDate and m_status.
    template <class Stored> void ToStored(Stored& stored) const {
        stored.SetDate(m_dt);
        stored.m_status = static_cast<LONG>(m_status);
    }
    template <class Stored> static COleDateTime FromStored(const Stored& stored) {
        COleDateTime t(stored.GetDate());
        t.m_status = stored.m_status >= valid && stored.m_status <= null
                         ? static_cast<DateTimeStatus>(stored.m_status)
                         : invalid;
        return t;
    }
    // The same form as raw bytes (little-endian double, then the status).
    void ToStoredBytes(BYTE out[12]) const;
    static COleDateTime FromStoredBytes(const BYTE in[12]);

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;

private:
    // Dates before day 0 store the time of day as a positive fraction; this is the continuous value.
    double Linear() const;
};
