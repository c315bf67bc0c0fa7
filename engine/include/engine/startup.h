// Start-up steps of the application that need no window: the single-instance mutex, the restore
// and reset flags of the registry, and the choice and check of the recording disks.
#pragma once

#include "quarvane/quarvane.h"
#include "platform/win32/win32.h"

// Creates the named mutex, initially owned; null when it already existed (another instance runs).
HANDLE TakeInstanceMutex(const char* name = "tavo3000");

// Honours "BRestoreConfig" (restore the backup named by "ConfigName" through `restore`) or else
// "BReSetConfig" (empty every configuration table), under the current user's key
// "softWare\Mirax-Server", then writes both back as "0". Answers 1 restored, 2 reset, 0 neither.
int ApplyConfigFlags(int (*restore)(const char* configName));

// Repairs a recording disk that the disk check finds damaged (waiting at most `limitMs` for the
// repair) and answers the disk check afterwards: 2 sound, 1 still damaged (or the repair did not
// finish), 0 no store on the disk, 3 in use.
int RepairRecordDisk(char letter, DWORD limitMs);

// Fills the start record from the recording disks of the database: each disk is checked and one
// that needs repair is repaired first (waiting at most `repairLimitMs` for it; a repair that does
// not finish leaves the disk out). Task limits 64. The number of disks.
int InitRecordDisks(SERVICE_PARAM* params, BOOL autoStart, DWORD repairLimitMs = 600000);
