// The crash handler: a filter routine installed here is called on the faulting thread when the
// program faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). Inside the filter the fault reason,
// the register dump and the stack lines are available as texts; CrashLogAppend writes one entry into
// the program's crash log "<program>_exp.log" in the program folder. Everything called inside the
// filter works without allocating memory or taking locks. After the filter returns the process
// ends with the signal.
#pragma once

#include "platform/win32/types.h"

// The fault as handed to the filter; its contents are the handler's own.
typedef struct _EXCEPTION_POINTERS EXCEPTION_POINTERS, *PEXCEPTION_POINTERS;

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0

typedef LONG(CALLBACK* PFNCHFILTFN)(EXCEPTION_POINTERS* exception);

// Stack-line options, combined with "|": the frame address, the module with the offset in it, the
// symbol with the offset in it (where the module exports it), the source line (not available here,
// accepted and ignored).
#define STACKLINE_ADDRESS 0x01u
#define STACKLINE_MODULE 0x02u
#define STACKLINE_SYMBOL 0x04u
#define STACKLINE_SRCLINE 0x08u

// Installs the filter (null removes it and restores the signals' former handlers). TRUE on success.
BOOL SetCrashHandlerFilter(PFNCHFILTFN filter);

// Texts valid inside the filter until the next call of the same routine; null for a null argument.
// The fault reason: the program, the signal with its cause, and the faulting address.
LPCSTR GetFaultReason(EXCEPTION_POINTERS* exception);
// The general registers of the faulting thread, one line.
LPCSTR GetRegisterString(EXCEPTION_POINTERS* exception);
// The innermost frame (the faulting instruction), then each caller; null after the last one.
LPCSTR GetFirstStackTraceString(DWORD options, EXCEPTION_POINTERS* exception);
LPCSTR GetNextStackTraceString(DWORD options, EXCEPTION_POINTERS* exception);

// The crash log's full path: in the program folder (TAVO_HOME when set, else the executable's
// folder), the program's file name with everything from its last "." replaced by "_exp.log"
// (appended when the name has no "."). Empty when the path is unknown. Fixed when the filter is set.
LPCSTR CrashLogPath();
// Appends one entry: the local time as "%Y-%m-%d %H:%M:%S ", the text and "\r\n", in one write.
// Safe inside the filter. FALSE when the file cannot be opened or written.
BOOL CrashLogAppend(LPCSTR text);
