// The machine and the program's place on it: debug output, names, memory, processors, the Windows
// version callers expect, languages, privileges, shutdown, and the memory allocators of the platform.
#pragma once

#include "platform/win32/types.h"

// Debug output goes to standard error (as UTF-8), one line per call, while the debug setting is on:
// TAVO_DEBUG_TRACE=1 (0: off); without it, in a debug build only.
void OutputDebugString(LPCSTR text);
#define OutputDebugStringA OutputDebugString

// Fills the buffer with random bytes from the system's cryptographic source (advapi32's
// SystemFunction036). FALSE when the source cannot be read.
BOOLEAN RtlGenRandom(PVOID buffer, ULONG length);

#define MAX_COMPUTERNAME_LENGTH 15
// The host name, upper case, at most 15 characters. size: in the buffer size, out the length
// (or the size needed, with ERROR_BUFFER_OVERFLOW).
BOOL GetComputerName(LPSTR name, LPDWORD size);
#define GetComputerNameA GetComputerName

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad; // percent in use
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
    DWORD dwLength; // sizeof(MEMORYSTATUSEX), set by the caller
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

void GlobalMemoryStatus(LPMEMORYSTATUS status);
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_INTEL_PENTIUM 586
typedef struct _SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
void GetSystemInfo(LPSYSTEM_INFO info);

// Idle, kernel (idle included, as Windows counts it) and user time of all processors together.
BOOL GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user);

// Only class 3 (time of day: boot time, current time, time-zone bias, all FILETIME units) is known.
#define SystemTimeOfDayInformation 3
#define STATUS_SUCCESS 0
#define STATUS_INFO_LENGTH_MISMATCH (static_cast<LONG>(0xC0000004u))
#define STATUS_INVALID_INFO_CLASS (static_cast<LONG>(0xC0000003u))
LONG NtQuerySystemInformation(UINT infoClass, PVOID buffer, ULONG length, ULONG* returnLength);

// The version callers were written for: Windows XP (5.1, build 2600, service pack 3), NT family.
typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, OSVERSIONINFO, *LPOSVERSIONINFOA, *LPOSVERSIONINFO;
typedef struct _OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, OSVERSIONINFOEX, *LPOSVERSIONINFOEXA, *LPOSVERSIONINFOEX;
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1
DWORD GetVersion();
// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero; -1 when
// the denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);
// dwOSVersionInfoSize must be the size of either structure.
BOOL GetVersionEx(LPOSVERSIONINFOA info);
#define GetVersionExA GetVersionEx

// No sound device: succeeds without a sound.
BOOL Beep(DWORD frequency, DWORD duration);

// Global (and local) memory blocks. A moveable block's handle is not its address: GlobalLock gives that.
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED GMEM_FIXED
#define LMEM_MOVEABLE GMEM_MOVEABLE
#define LMEM_ZEROINIT GMEM_ZEROINIT
#define LPTR GPTR
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while still locked; FALSE with NO_ERROR when the last lock went.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL memory);
HGLOBAL GlobalHandle(LPCVOID pointer);
inline HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalAlloc(flags, bytes);
}
inline LPVOID LocalLock(HLOCAL memory) {
    return GlobalLock(memory);
}
inline BOOL LocalUnlock(HLOCAL memory) {
    return GlobalUnlock(memory);
}
inline SIZE_T LocalSize(HLOCAL memory) {
    return GlobalSize(memory);
}
inline HLOCAL LocalFree(HLOCAL memory) {
    return GlobalFree(memory);
}

// Page-aligned memory.
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_EXECUTE_READWRITE 0x40u
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
// Fails with ERROR_WORKING_SET_QUOTA when the locked-memory limit does not allow it.
BOOL VirtualLock(LPVOID address, SIZE_T size);
BOOL VirtualUnlock(LPVOID address, SIZE_T size);
#ifndef ERROR_WORKING_SET_QUOTA
#define ERROR_WORKING_SET_QUOTA 1453L
#endif

// Languages: 0x0804 (Chinese, PRC) unless TAVO_LANGID names another (e.g. "0x0409").
#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_ENGLISH 0x09
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(l) (static_cast<WORD>(l) & 0x3ff)
#define SUBLANGID(l) (static_cast<WORD>(l) >> 10)
#define MAKELCID(l, s)                                                                                       \
    (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(s)) << 16) | static_cast<WORD>(l)))
#define LANGIDFROMLCID(l) (static_cast<WORD>(l))
#define SORT_DEFAULT 0x0
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SABBREVLANGNAME 0x00000003u
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
#define GetUserDefaultUILangID GetUserDefaultUILanguage
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID ConvertDefaultLocale(LCID locale);
// Returns the characters written with the NUL (or needed, when size is 0); 0 and
// ERROR_INVALID_PARAMETER for an unknown language or kind.
int GetLocaleInfo(LCID locale, DWORD type, LPSTR data, int size);
#define GetLocaleInfoA GetLocaleInfo

// Privileges: the shapes succeed; nothing is granted that the process does not have.
typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;
typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES;
typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_QUERY 0x0008u
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"
#define SE_MANAGE_VOLUME_NAME "SeManageVolumePrivilege"
#define SE_LOCK_MEMORY_NAME "SeLockMemoryPrivilege"
#define SE_DEBUG_NAME "SeDebugPrivilege"
#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#endif
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
BOOL LookupPrivilegeValue(LPCSTR system, LPCSTR name, PLUID luid);
#define LookupPrivilegeValueA LookupPrivilegeValue
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD length,
                           PTOKEN_PRIVILEGES previous, PDWORD returnLength);

// Shutting the machine down or restarting it. It is logged and refused (ERROR_PRIVILEGE_NOT_HELD)
// unless TAVO_ALLOW_REBOOT=1 is in the environment; then the system's reboot or power-off is asked for.
#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u
BOOL ExitWindowsEx(UINT flags, DWORD reason);
