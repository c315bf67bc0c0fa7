// The program folder and the translation of Windows paths (drive letters, backslashes, GBK names)
// into Linux paths.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace win32 {

// The folder of the executable, or the folder named by TAVO_HOME. No trailing slash.
std::string ProgramFolder();

// "E:\\_NVR_DIR_\\x" -> the folder the drive table maps E: to, plus "/_NVR_DIR_/x"; relative paths
// stay relative; backslashes become slashes; GBK names become UTF-8. An unmapped drive letter yields
// an empty string.
std::string NativePath(LPCSTR windowsPath);

} // namespace win32
