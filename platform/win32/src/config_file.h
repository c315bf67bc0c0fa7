// Helpers shared by the profile files and the registry store: whole-file reads, locked atomic
// rewrites and the case-insensitive comparison of GBK names.
#pragma once

#include "platform/win32/types.h"

#include <functional>
#include <string>
#include <string_view>

namespace win32::detail {

// Reads the whole file. Returns ERROR_SUCCESS, ERROR_FILE_NOT_FOUND/ERROR_PATH_NOT_FOUND when it is
// missing, or another Win32 error code.
DWORD ReadWholeFile(const std::string& path, std::string& content);

// Rewrites a file under an exclusive flock on it, which serialises writers among threads and
// processes alike. `edit` gets whether the file exists and its content; when it returns true the
// content replaces the file atomically (a temporary file in the same folder renamed over it). No
// fsync: it makes a write several times slower, and ext4 writes out a file replaced by rename
// before the rename itself.
// A file that did not exist is only created when `edit` asks for a write. Returns a Win32 error code.
DWORD UpdateFileLocked(const std::string& path,
                       const std::function<bool(bool exists, std::string& content)>& edit);

// Case-insensitive comparison as the profile and registry names need it: ASCII letters fold, the
// two bytes of a GBK character compare as they are (a trail byte may look like a letter).
std::string FoldCase(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);

// The Linux path of a configuration file name given by system code: a name without a drive letter
// or leading slash lies in the program folder, full paths go through NativePath. Empty when the
// name cannot be mapped.
std::string ConfigFilePath(LPCSTR name);

} // namespace win32::detail
