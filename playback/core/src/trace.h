// Trace lines of playback to the debugger output.
#pragma once

#include "platform/win32/win32.h"

#include <cstdarg>
#include <cstdio>

namespace playback {

inline void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Trace(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugString(line);
}

} // namespace playback
