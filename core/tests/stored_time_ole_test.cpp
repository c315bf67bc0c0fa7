// The class library's date type writes and reads the stored record of the base library byte for
// byte (the test sits here: the platform below does not know the record).
#include "core/stored_time.h"
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

TEST(StoredOleTime, TheClassLibrarysStoredFormIsTheRecord) {
    setenv("TZ", "UTC", 1);
    tzset();
    const COleDateTime t(2026, 12, 12, 14, 5, 30);
    BYTE bytes[12];
    t.ToStoredBytes(bytes);
    StoredOleTime stored;
    t.ToStored(stored);
    EXPECT_EQ(std::memcmp(&stored, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(COleDateTime::FromStored(stored), t);
}
