// What the alarm message window shows of an alarm: the source that the key names and the cameras
// of its record linkage, read from the configuration when the alarm arrives.
#pragma once

#include "config/alarm/alarm_sources.h"

#include <string>

struct AlarmMessage {
    AlarmSource source;
    std::string sourceName;
    ULONGLONG recordMask = 0;  // camera slots recorded by the linkage (0 without record linkage)
    std::string recordCameras; // their names, ascending, joined by "/"
};

// Decodes an alarm key (kind x 100000 + device x 100 + channel). False, and nothing shown, for a
// kind without an alarm source or a device part that names no existing input, camera slot or
// exception. An exception key whose device part is not that exception's entry is matched by kind.
bool DescribeAlarm(DWORD key, AlarmMessage* out);
