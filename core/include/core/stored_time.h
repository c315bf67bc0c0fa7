// The date-time value as stored records and queue items carry it: an 8-byte OLE date (days since
// 1899-12-30, time of day as the fraction) and a 32-bit status, 12 bytes, 4-byte aligned.
#pragma once

#include "platform/win32/types.h"

#include <cstring>

// The date is kept as bytes so that the record stays 4-byte aligned; read and write it with
// GetDate and SetDate.
struct StoredOleTime {
    BYTE m_dt[8]{};    // OLE DATE, little-endian double
    LONG m_status = 0; // 0 valid, 1 invalid, 2 null

    double GetDate() const {
        double d;
        std::memcpy(&d, m_dt, sizeof(d));
        return d;
    }
    void SetDate(double d) { std::memcpy(m_dt, &d, sizeof(d)); }
};
static_assert(sizeof(StoredOleTime) == 12 && alignof(StoredOleTime) == 4);

enum : LONG { OleTimeValid = 0, OleTimeInvalid = 1, OleTimeNull = 2 };

// Conversions between SYSTEMTIME and the OLE date; the milliseconds are kept in the fraction.
double SystemTimeToOleDate(const SYSTEMTIME& st);
SYSTEMTIME OleDateToSystemTime(double date);
StoredOleTime MakeStoredOleTime(const SYSTEMTIME& st);
// The current local time as a stored date-time.
StoredOleTime StoredOleTimeNow();
