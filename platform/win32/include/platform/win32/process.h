// Processes, the running program's module and loadable libraries. Programs are started with an
// argument vector (posix_spawn), never through a shell.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <string_view>
#include <vector>

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x00000008u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define PROCESS_ALL_ACCESS 0x001F0FFFu
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, STARTUPINFO, *LPSTARTUPINFOA, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess; // waitable, signalled when the process ends
    HANDLE hThread;  // the same process (there is no separate first thread to hold)
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The program is application (or the first word of the command line), found as given, in the
// program folder or on PATH; a missing "x.exe" is looked for as "x". The command line is split as
// Windows programs split theirs. environment: NUL-separated "name=value" strings ending with an empty
// one, or null for ours. The process's exit code is the program's, or 128 + signal when killed.
BOOL CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                   LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                   LPPROCESS_INFORMATION information);
#define CreateProcessA CreateProcess
// Finds a program by name as CreateProcess would (program folder, PATH, "x.exe" as "x", a Windows
// program such as "Osk.exe" as the desktop's program standing in for it); path must be null. The
// length of the path copied into buffer, the size needed when buffer is too small, 0 when not found.
// The path found is the Linux path of the program.
DWORD SearchPath(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                 LPSTR* filePart);
#define SearchPathA SearchPath
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Only for processes started here: ends it at once (SIGKILL); its exit code becomes exitCode.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);

// "open" (or null) starts a program with the parameters, or opens a document or web address with
// xdg-open when present; "explore" opens a folder. Above 32: started; else SE_ERR_* code.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
HINSTANCE ShellExecute(HANDLE window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                       INT showCommand);
#define ShellExecuteA ShellExecute
// Above 31: started; else 0, ERROR_FILE_NOT_FOUND (2) or ERROR_PATH_NOT_FOUND (3).
UINT WinExec(LPCSTR commandLine, UINT showCommand);

// The program's own module: null names it. Its file name is the executable's, in the program folder
// (TAVO_HOME when set), with backslashes and ".exe", as callers cut and extend it; GBK text.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size);
#define GetModuleFileNameA GetModuleFileName
HMODULE GetModuleHandle(LPCSTR name);
#define GetModuleHandleA GetModuleHandle
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess(); // a pseudo handle
[[noreturn]] void ExitProcess(UINT exitCode);

// Libraries: "name.dll" is "lib<name>.so" in the given folder or the program folder. "kernel32.dll"
// and "ntdll.dll" (and modules that stand-in libraries register) are built in.
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
HMODULE LoadLibrary(LPCSTR name);
#define LoadLibraryA LoadLibrary
HMODULE LoadLibraryEx(LPCSTR name, HANDLE reserved, DWORD flags);
#define LoadLibraryExA LoadLibraryEx
// name: an export name, or an ordinal (a value below 0x10000).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

namespace win32 {

// A command line split into arguments by the Windows rules (quotes, backslashes before quotes; the
// first word is the program and takes no backslash escapes).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct BuiltinExport {
    const char* name; // export name, or "#<ordinal>"
    void* function;
};
// Makes LoadLibrary(name) (with or without ".dll", any case) give a module with these exports.
void RegisterBuiltinModule(const std::string& name, const std::vector<BuiltinExport>& exports);

} // namespace win32
