// Start-up steps of the application that need no window: the single-instance mutex.
#pragma once

#include "win32/win32.h"

// Creates the named mutex, initially owned; null when it already existed (another instance runs).
HANDLE TakeInstanceMutex(const char* name = "tavo3000");
