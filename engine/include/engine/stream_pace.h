// The pace of a network camera's stream as its frame-rate settings give it.
#pragma once

#include "core/stream_pace.h"

// The gap between frames, in seconds, of a network camera's frame-rate code (1/16, 1/8, 1/4 and 1/2
// frames a second are codes 1 to 4); 0 for a frame a second or more.
inline LONG FrameRateCodeInterval(DWORD code) {
    return code >= 1 && code <= 4 ? 16 >> (code - 1) : 0;
}
