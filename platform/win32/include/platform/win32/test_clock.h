// Control of the clocks for tests: the tick clock (GetTickCount, timeGetTime, QueryPerformanceCounter)
// and the wall clock (GetLocalTime, GetSystemTime, CurrentTime) can be shifted or stopped. Waits and
// Sleep keep real time.
#pragma once

#include "platform/win32/types.h"

namespace win32::testing {

// Shift the tick clock by a number of milliseconds (adds to earlier shifts; works on a fixed clock too).
void AdvanceTicks(int64_t ms);
// Stop the tick clock at this value (ms since start); it moves only with AdvanceTicks then.
void FixTicks(ULONGLONG ms);

// Shift the wall clock by milliseconds, or stop it at a UTC FILETIME value.
void AdvanceWallClock(int64_t ms);
void FixWallClock(ULONGLONG utcFileTime);

// Back to the real clocks.
void ResetClocks();

// Restores the real clocks at the end of a scope.
struct ScopedClockReset {
    ScopedClockReset() = default;
    ScopedClockReset(const ScopedClockReset&) = delete;
    ScopedClockReset& operator=(const ScopedClockReset&) = delete;
    ~ScopedClockReset() { ResetClocks(); }
};

} // namespace win32::testing
