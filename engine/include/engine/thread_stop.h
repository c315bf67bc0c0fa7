// Ending an engine thread whose stop has been signalled: the thread is given `graceMs` to finish;
// one that overruns is logged and still waited for, because its object and buffers must outlive it.
// The caller holds no lock the thread may take (LOCKING.md).
#pragma once

#include "platform/win32/win32.h"

// Waits for the thread, closes its handle and clears it; nothing is done for a null handle.
void JoinStoppedThread(HANDLE& thread, DWORD graceMs, const char* what);
