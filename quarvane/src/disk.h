// Disk in-use marks, the disk check and the planning of a disk's preparation.
#pragma once

#include "layout.h"

#include <atomic>
#include <string>
#include <vector>

namespace quarvane {

// 0 to 25 for the letters A to Z in either case, else -1.
int LetterIndex(char letter);

// `readOnly`: the store opened the disk for playback only.
void SetDiskInUse(char letter, bool readOnly = false);
void ClearDiskInUse(char letter);
void ClearAllDiskInUse();
bool IsDiskInUse(char letter);
bool IsDiskInUseForPlayback(char letter);

// The store folders' lock files that an opening holds: while one holds a folder's lock, every other
// opening (in this process or another) is refused it, so that two stores never write into the same
// files; a process that ends drops its locks.
class StoreFolderLocks {
public:
    StoreFolderLocks() = default;
    StoreFolderLocks(const StoreFolderLocks&) = delete;
    StoreFolderLocks& operator=(const StoreFolderLocks&) = delete;
    ~StoreFolderLocks() { DropAll(); }
    // Locks the store folder of the letter for this opening (a disk without a store folder has
    // nothing to lock): ERROR_SUCCESS, ERROR_LOCK_VIOLATION while another opening holds it, or the
    // error that kept the lock file from being opened (logged, with `cause` saying what failed).
    [[nodiscard]] DWORD Take(char letter, std::string& cause);
    void DropAll();

private:
    std::vector<HANDLE> held_;
};

// The store folder of the letter is locked by an open store, of this process or another.
bool StoreFolderLocked(char letter);

// CheckDisk without the look at the folder's lock: for the opening that holds it.
int CheckStoreFolder(char letter);
// Whether an error of opening a store's file for writing says that the disk cannot be written
// (read-only, or no rights) rather than that it fails.
inline bool CannotBeWritten(DWORD error) {
    return error == ERROR_WRITE_PROTECT || error == ERROR_ACCESS_DENIED;
}

// Record files per package for S bytes of space to prepare (free space less the reserve). Room is
// left for the package table, "AccessTest" and both index files of every package.
std::vector<DWORD> PlanPackages(UINT64 spaceBytes);

// Start-up of the library (once per process): asks for the volume-maintenance privilege, without
// which pre-allocated record files are not given their space at once. The outcome is not checked.
void LibraryStartUp();

// A segment entry lies where a record file keeps its areas.
bool SegmentSound(const SEGMENT_IDX_RECORD& s);
// What is wrong with the index entry of file i that lists recordings (its record and its segments),
// or null when it is sound.
const char* FileEntryDamage(const FILE_IDX_RECORD& r, DWORD i, const SEGMENT_IDX_RECORD* segs);
// Reads file i's record and segment entries from one index copy of n files.
bool ReadFileEntry(HANDLE index, DWORD n, DWORD i, ONE_FILE_IDX& out);

// Verifies one index file (header checksum and file size); its fileCount, or -1.
long long VerifyIndexFile(const std::string& path);

// Creates a record file anew at full size with its valid data length set (or, keeping its contents,
// gives an existing one its full size back); false when that cannot be done.
bool PreallocateRecFile(const std::string& path, bool keepContents = false);

// Gives a record file its blocks on the volume before it is written (a sparse drive's files too), so
// that a full file system shows when the file is taken, not in the middle of a recording; false with
// the system's error (ERROR_DISK_FULL for a full volume) in `error`. With `going`, the file is
// reserved in steps and the work stops (ERROR_OPERATION_ABORTED) once it reads 0.
bool ReserveRecFile(const std::string& path, DWORD& error, const std::atomic<LONG>* going = nullptr);

// Deletes a folder with everything in it; the result is not checked by callers.
void DeleteTree(const std::string& folder);
// Bytes held by the files under a folder in whole 4 KB clusters (0 when there is none): what
// deleting it gives back.
UINT64 TreeBytes(const std::string& folder);

} // namespace quarvane
