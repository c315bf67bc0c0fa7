// The running program's command line and environment, and other processes opened by their id: what
// a program needs to start itself again and to wait for the process it replaces.
#pragma once

#include "platform/win32/process.h"
#include "platform/win32/types.h"

#include <string>
#include <vector>

// Any running process by its id, for SYNCHRONIZE access only (a wait on the handle ends when the
// process has ended): null with ERROR_ACCESS_DENIED for other rights, ERROR_INVALID_PARAMETER when
// no such process runs. Exit code, id and termination are not offered through it.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// The program's command line, GBK: the program's own executable (its Linux path) followed by the
// arguments it was started with, quoted as CreateProcess splits them, so that CreateProcess(nullptr,
// copy of it, ...) starts the same program with the same arguments.
LPSTR GetCommandLine();
#define GetCommandLineA GetCommandLine

// The process's environment. Get: the value's length copied into buffer (NUL not counted), the
// size needed when buffer is too small, 0 with ERROR_ENVVAR_NOT_FOUND when it is not set. Set with
// a null value removes the variable. Started programs inherit the environment.
DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size);
#define GetEnvironmentVariableA GetEnvironmentVariable
BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value);
#define SetEnvironmentVariableA SetEnvironmentVariable

namespace win32 {

// Arguments joined into a command line that SplitCommandLine gives back.
std::string JoinCommandLine(const std::vector<std::string>& args);

} // namespace win32
