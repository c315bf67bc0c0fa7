// Windows-shaped calls of the stand-in that the application core needs before the stand-in offers
// them (local time, file attributes, folders, file deletion, file size and time). Each has the
// Windows meaning; the bodies live in sys_shim.cpp and switch to platform/win32 once it has them.
#pragma once

#include "win32/types.h"

#include <string>

namespace app_shim {

void GetLocalTime(SYSTEMTIME* st);

constexpr DWORD kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr DWORD kAttributeDirectory = 0x10u;
constexpr DWORD kAttributeNormal = 0x80u;
DWORD GetFileAttributes(LPCSTR path);
BOOL CreateDirectory(LPCSTR path);
BOOL DeleteFile(LPCSTR path);

// Size in bytes and last write time (seconds since 1970) of a file; FALSE when it does not exist.
BOOL GetFileSizeAndTime(LPCSTR path, ULONGLONG* size, LONGLONG* writeTime);

// Whole-file read and write for the profile files (bytes as stored).
BOOL ReadWholeFile(LPCSTR path, std::string* content);
BOOL WriteWholeFile(LPCSTR path, const std::string& content);

} // namespace app_shim

namespace app_shim {
// Debugger output: the text goes to the standard error stream.
void OutputDebugString(LPCSTR text);
} // namespace app_shim
