// Start-up steps of the application that need no window: the single-instance mutex, the restore
// and reset flags of the registry, and the choice and check of the recording disks.
#pragma once

#include "quarvane/quarvane.h"
#include "platform/win32/win32.h"

#include <string>
#include <vector>

// The port of the remote configuration server: 65535, or TAVO_CONFIG_PORT (parallel test runs of the
// program).
int RemoteConfigPort();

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

// The first part of the drive's record store (a file, or a folder marked read-only) that cannot be
// written: read-only, or no rights; the store's folder ("E:/_NVR_DIR_") on a read-only file system;
// empty when every part can be written or there is no store.
std::string UnwritableStorePart(char letter);

// What the start-up did with a recording disk that the operator is to be told of.
struct DiskStartNote {
    enum Kind {
        NotInTable,    // the drive table has no line for the letter: left out
        TargetMissing, // the folder, device or image its line names does not exist: left out
        Repaired,      // found damaged and repaired
        CamerasLost,   // repaired, but some recordings no longer belong to a camera
        RepairFailed,  // found damaged and not repaired (or not in time): left out
        InUse,         // its store is open in another program: left out
        NoStore,       // its folder holds no store (a disk not mounted there, say): left out
        Unwritable,    // its store cannot be written (read-only, or no rights) and is not sound: left out
        PlaybackOnly,  // its sound store cannot be written: opened for playback only, never repaired
    };
    char letter = 0;
    Kind kind = Repaired;
    std::string path;  // NotInTable: the table's file; TargetMissing, NoStore: the target;
                       // Unwritable, PlaybackOnly: the part that cannot be
                       // written
    std::string cause; // a line for the program's output
};

// Fills the start record from the recording disks of the database: a disk whose drive is missing is
// left out, as is one whose store cannot be written or another program has open; each other is
// checked and one that needs
// repair is repaired first (waiting at most
// `repairLimitMs` for it; a repair that does not finish or leaves the disk damaged leaves it out).
// Task limits 64. The number of disks; `notes` gets what the operator is to be told.
int InitRecordDisks(SERVICE_PARAM* params, BOOL autoStart, DWORD repairLimitMs = 600000,
                    std::vector<DiskStartNote>* notes = nullptr);
