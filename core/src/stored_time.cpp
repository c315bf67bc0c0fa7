/*
 * Converts between SYSTEMTIME and OLE dates, which count days from 30 December 1899 with the time
 * of day as fraction, and stamps stored times from a given or the current local time.
 */
#include "core/stored_time.h"

#include "platform/win32/time.h"

double SystemTimeToOleDate(const SYSTEMTIME& st) {
    DATE date = 0;
    SystemTimeToVariantTime(&st, &date);
    return date;
}

SYSTEMTIME OleDateToSystemTime(double date) {
    SYSTEMTIME st{};
    VariantTimeToSystemTime(date, &st);
    return st;
}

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
