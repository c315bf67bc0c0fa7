// Disk repair shared by the repair of prepared folders and of raw FAT32 volumes.
#pragma once

#include "layout.h"

#include <atomic>
#include <vector>

namespace quarvane {

// Repair state of one drive letter (as passed); lives as long as the library.
struct FixState {
    std::atomic<double> progress{0};
    HANDLE thread = nullptr;
    std::atomic<LONG> running{0};
    std::atomic<LONG> cancel{0};
    char letter = 0;
    const char* threadName = "";
    int error = 0;           // first failure met, FIX_RESULT_OK once a repair ended well
    bool rebuilt = false;    // index entries were found anew in the record files
    bool cameraLost = false; // recordings were kept under no camera
    void Fail(int code) {
        if (error == 0) {
            error = code;
        }
    }
};

// Starts a repair thread for the letter unless one runs: 1 started, 0 not.
int StartRepair(char letter, LPTHREAD_START_ROUTINE proc, const char* threadName);
// Ends a repair thread: sets the outcome, closes the thread handle, progress 100, not running.
void FinishRepair(FixState* st);

// Repairs the store folder of the letter: each package folder "Package000" to "Package099" (with
// sharePool percent of progress over them all), then the package table, replaced only at the end.
void RepairStore(FixState* st, double sharePool, bool raiseVersion);

// Makes both index copies of a package sound from whichever copy verifies: the fileCount, or -1
// when neither does.
long long RestoreIndexCopies(const std::string& pkg);
// Writes a new index (both copies) for a package whose copies both fail to verify: the record files
// found are counted, each file's camera is taken from a copy's entry where that entry is readable,
// (a copy cut short included), and its segments are found in the file itself; recordings of files
// whose camera no copy names are listed under kNoCamera and counted in unknownFiles. The fileCount,
// or -1.
long long RebuildIndex(const std::string& pkg, DWORD sector, DWORD& unknownFiles);
// Mends the damaged entries of a package's sound index copies: each such file's segments are found
// in the file again (its camera kept), or its entry is reset when nothing can be found. The number
// of entries mended, or -1 when the index could not be read or written.
long long MendIndexEntries(const std::string& pkg, DWORD sector);
// File i's entry found anew in its record file for the camera of `known` (null: camera unknown, the
// entry stays blank); blank when the file holds no whole segment. True when it lists recordings.
bool EntryFromRecFile(const std::string& pkg, DWORD i, const FILE_IDX_RECORD* known, BYTE recType,
                      DWORD sector, ONE_FILE_IDX& out);
// Raises the layout version of both copies' headers to target (renaming version 2 record files).
bool RaiseVersion(const std::string& pkg, DWORD target);

} // namespace quarvane
