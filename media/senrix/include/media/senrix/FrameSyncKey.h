// The key of a frame's data: its time stamp and interval (in the caller's unit) and 28 bytes that
// the media libraries hand back unchanged.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

typedef struct _FrameSyncKey {
    DWORD timeStamp;
    DWORD interval;
    BYTE user[28];
} FrameSyncKey;
static_assert(sizeof(FrameSyncKey) == 36);
