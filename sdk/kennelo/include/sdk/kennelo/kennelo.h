// The watchdog board library. The board is the Linux watchdog device named by TAVO_WATCHDOG_DEVICE
// (e.g. /dev/watchdog); without that setting a board that does nothing takes every call and keeps its
// state, which kennelo::State reports. Tests put their own board in place (kennelo/board.h).
#pragma once

#include "platform/win32/types.h"

// Status values.
#define WATCHDOG_FED 0        // armed and fed
#define WATCHDOG_NOT_OPEN 1   // must be opened (again)
#define WATCHDOG_RESTARTING 2 // told to restart the PC: no longer fed
#define WATCHDOG_ENDED 3      // told that the program ends: disarmed

// Heartbeat codes.
#define HEARTBEAT_FEED 0
#define HEARTBEAT_RESTART 1
#define HEARTBEAT_EXIT 2

// Arms the board with the time-out in seconds (1 or more); non-zero on success. Opening an open board
// sets the new time-out.
BOOL OpenWatchDog(int seconds);
int GetWatchdogStatus();
// HEARTBEAT_FEED feeds the board; HEARTBEAT_RESTART stops feeding it so that it restarts the PC when
// the time-out runs out; HEARTBEAT_EXIT disarms it (the program ends normally). Non-zero on success;
// zero when the board is not open.
BOOL SendHeartbeat(int code);
