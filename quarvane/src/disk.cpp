/*
 * Tells whether a drive holds a sound store and whether someone has it open, and plans how many
 * record files a new store gets. Use is told in two ways: g_inUse marks the letters this process
 * has open, while a lock on a file in the store folder is seen by other processes too. CheckDisk
 * asks both, then CheckStoreFolder goes from the package table to each package, its two index
 * copies, their entries and the record files, and gives up at the first damaged package.
 */
#include "disk.h"

#include "log.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

namespace quarvane {
namespace {

// One mark per letter A to Z: 0 is not in use, 1 open for recording, 2 open for playback only.
// Atomic, so the marks can be read without a lock.
std::atomic<LONG> g_inUse[26];

} // namespace

long long VerifyIndexFile(const std::string& path) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    FILE_IDX_HEADER head{};
    DWORD got = 0;
    // The checksum covers the first 1276 bytes of the header. The size is compared only after it
    // matches, because the expected size is worked out from fileCount, which a damaged header
    // could give any value.
    bool ok = ReadFile(h, &head, sizeof(head), &got, nullptr) && got == sizeof(head) &&
              head.crc == Crc32(&head, 1276);
    LARGE_INTEGER size{};
    ok = ok && GetFileSizeEx(h, &size) && UINT64(size.QuadPart) == IndexFileSize(head.fileCount);
    CloseHandle(h);
    return ok ? (long long)head.fileCount : -1;
}

// Video and source data lie below kMetaAreaTop, I-frames from there to the end of the record file.
// End positions are inclusive, so an I-frame area holds at most kIFrameBufferSize bytes. The
// source area is bounded the other way round: its end may be at most one above its beginning, so a
// beginning of 1000 admits an end of 1001 or less.
bool SegmentSound(const SEGMENT_IDX_RECORD& s) {
    return s.videoBeginPos <= s.videoEndPos && s.videoEndPos < kMetaAreaTop &&
           s.iframeBeginPos >= kMetaAreaTop && s.iframeBeginPos <= s.iframeEndPos &&
           s.iframeEndPos < kRecFileSize && s.iframeEndPos - s.iframeBeginPos < kIFrameBufferSize &&
           s.sourceEndPos < kMetaAreaTop && s.sourceBeginPos < kMetaAreaTop &&
           s.sourceEndPos <= s.sourceBeginPos + 1;
}

const char* FileEntryDamage(const FILE_IDX_RECORD& r, DWORD i, const SEGMENT_IDX_RECORD* segs) {
    if (r.fileID != i) {
        return "its file number is wrong";
    }
    if (r.status > 2) {
        return "its state is unknown";
    }
    // Has to come before the loop below, which trusts segRecNums as the number of entries it may
    // read from segs.
    if (r.segRecNums > kMaxSegPerFile) {
        return "its segment count is out of range";
    }
    if (r.beginTime > r.endTime) {
        return "it ends before it begins";
    }
    for (DWORD k = 0; k < r.segRecNums; ++k) {
        const SEGMENT_IDX_RECORD& s = segs[k];
        if (!SegmentSound(s)) {
            return "a segment's areas are out of bounds";
        }
        if (Time32(s.segBeginTime) > Time32(s.segEndTime)) {
            return "a segment ends before it begins";
        }
        // Segments must follow each other in the video area without sharing a byte: after one at
        // 100 to 199, the next may begin at 200 but not at 199. A previous segment whose beginning
        // equals its end counts as empty and is not compared.
        const SEGMENT_IDX_RECORD* prev = k > 0 ? &segs[k - 1] : nullptr;
        if (prev && prev->videoEndPos != prev->videoBeginPos && s.videoBeginPos <= prev->videoEndPos) {
            return "segments overlap";
        }
    }
    return nullptr;
}

// An index holds its header, then n records of 32 bytes, then n segment blocks. With n = 10 and i
// = 3 the record is 96 bytes past the header and the block 320 + 3 * kSegBlockSize bytes past it,
// so a wrong n reads another file's segments.
bool ReadFileEntry(HANDLE index, DWORD n, DWORD i, ONE_FILE_IDX& out) {
    return ReadAt(index, kIdxHeaderSize + 32ull * i, &out.fileIdx, sizeof(out.fileIdx)) &&
           ReadAt(index, kIdxHeaderSize + 32ull * n + UINT64(kSegBlockSize) * i, out.segIdx, kSegBlockSize);
}

namespace {

// Logs each damaged entry of the index: the store would leave such a file's recordings out.
bool EntriesSound(const std::string& index, DWORD n) {
    HANDLE h = CreateFile(index.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool sound = true;
    auto one = std::make_unique<ONE_FILE_IDX>();
    for (DWORD i = 0; i < n; ++i) {
        if (!ReadAt(h, kIdxHeaderSize + 32ull * i, &one->fileIdx, sizeof(one->fileIdx))) {
            sound = false;
            break;
        }
        // A file in state 2 under its own number lists no recordings to check, so its segment
        // block is not read. With a wrong number it goes on, and FileEntryDamage reports it.
        if (one->fileIdx.status == 2 && one->fileIdx.fileID == i) {
            continue;
        }
        if (!ReadFileEntry(h, n, i, *one)) {
            sound = false;
            break;
        }
        // Damage does not end the loop, so one check logs all the damaged entries; a failed read
        // does end it.
        if (const char* why = FileEntryDamage(one->fileIdx, i, one->segIdx)) {
            WriteLog("check package: the index entry of file %u in %s is damaged: %s", i, index.c_str(), why);
            sound = false;
        }
    }
    CloseHandle(h);
    return sound;
}

// Opens a file of the store for the check: for writing, or for reading when it cannot be written
// (a read-only file system, or no rights), which `unwritable` then tells.
HANDLE OpenForCheck(const std::string& path, bool& unwritable) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Taken right after the open, before another system call can replace it. Errors other than a
    // write refusal are not tried again for reading.
    const DWORD error = GetLastError();
    if (h == INVALID_HANDLE_VALUE && CannotBeWritten(error)) {
        h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
        unwritable = unwritable || h != INVALID_HANDLE_VALUE;
    }
    return h;
}

bool CheckPackage(const std::string& pkg, bool& unwritable) {
    long long main = VerifyIndexFile(JoinPath(pkg, kIndexMain));
    if (main < 0) {
        WriteLog("check package idx fail.\n");
        return false;
    }
    long long ref = VerifyIndexFile(JoinPath(pkg, kIndexRef));
    if (ref < 0) {
        WriteLog("check package idxRef fail.\n");
        return false;
    }
    // Both copies can verify on their own and still describe different numbers of files, so the
    // counts are compared before one of them is used for the entries and the record files.
    if (main != ref) {
        WriteLog("idx fileCount %lld != idxRef %lld", main, ref);
        return false;
    }
    if (!EntriesSound(JoinPath(pkg, kIndexMain), DWORD(main))) {
        return false;
    }
    for (long long i = 0; i < main; ++i) {
        std::string rec = RecFilePath(pkg, DWORD(i));
        HANDLE h = OpenForCheck(rec, unwritable);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(h);
    }
    return true;
}

} // namespace

int LetterIndex(char letter) {
    const int c = std::toupper(static_cast<unsigned char>(letter));
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

void SetDiskInUse(char letter, bool readOnly) {
    int i = LetterIndex(letter);
    if (i >= 0) {
        g_inUse[i] = readOnly ? 2 : 1;
    }
}

void ClearDiskInUse(char letter) {
    int i = LetterIndex(letter);
    if (i >= 0) {
        g_inUse[i] = 0;
    }
}

void ClearAllDiskInUse() {
    for (auto& f : g_inUse) {
        f = 0;
    }
}

bool IsDiskInUse(char letter) {
    int i = LetterIndex(letter);
    return i >= 0 && g_inUse[i] != 0;
}

bool IsDiskInUseForPlayback(char letter) {
    int i = LetterIndex(letter);
    return i >= 0 && g_inUse[i] == 2;
}

void LibraryStartUp() {
    // The static initialiser runs the lambda once per process; a thread that calls meanwhile waits
    // until it is done.
    static const bool done = [] {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            TOKEN_PRIVILEGES tp{};
            tp.PrivilegeCount = 1;
            tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValue(nullptr, SE_MANAGE_VOLUME_NAME, &tp.Privileges[0].Luid)) {
                AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
            }
            CloseHandle(token);
        }
        return true;
    }();
    (void)done;
}

// Works depth first, because RemoveDirectory takes only an empty folder. What cannot be deleted is
// passed over, and the folders above it then stay too.
void DeleteTree(const std::string& folder) {
    WIN32_FIND_DATA fd;
    std::string pattern = folder + "/*.*";
    HANDLE f = FindFirstFile(pattern.c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) {
                continue;
            }
            std::string child = JoinPath(folder, fd.cFileName);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(child);
            } else {
                DeleteFile(child.c_str());
            }
        } while (FindNextFile(f, &fd));
        FindClose(f);
    }
    RemoveDirectory(folder.c_str());
}

UINT64 TreeBytes(const std::string& folder) {
    constexpr UINT64 kCluster = 4096; // a file takes whole clusters
    UINT64 total = 0;
    WIN32_FIND_DATA fd;
    HANDLE f = FindFirstFile((folder + "/*.*").c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) {
        return 0;
    }
    do {
        if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) {
            continue;
        }
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            total += TreeBytes(JoinPath(folder, fd.cFileName));
        } else {
            const UINT64 size = (UINT64(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            // Rounds up to whole clusters: 5000 bytes count as 8192, 4096 as 4096 and an empty
            // file as 0.
            total += (size + kCluster - 1) / kCluster * kCluster;
        }
    } while (FindNextFile(f, &fd));
    FindClose(f);
    return total;
}

// Space up to 1025000 MB becomes one package. Above that, each full 1025000 MB gives a package of
// kFilesPerPackage files, and a rest of at least 1024 MB gives a smaller last one. For 2050500 MB
// that is two full packages, and the rest of 500 MB is left unused.
std::vector<DWORD> PlanPackages(UINT64 s) {
    constexpr UINT64 kMb = 1048576ull;
    constexpr UINT64 kBudget = 1025000ull * kMb;
    std::vector<DWORD> plan;
    if (s / kMb <= 1025000ull) {
        plan.push_back(DWORD(s / kRecFileSize));
    } else {
        if (s > kMaxPackages * kBudget) {
            s = kMaxPackages * kBudget;
        }
        UINT64 p = s / kBudget;
        plan.assign(size_t(p), kFilesPerPackage);
        UINT64 rest = s - p * kBudget;
        if (rest >= 1024ull * kMb) {
            plan.push_back(DWORD(rest / kRecFileSize));
        }
    }
    // Leave room for the package table, "AccessTest" and the index files.
    auto needed = [&] {
        UINT64 total = sizeof(ALLOC_HEADER) + sizeof(ALLOC_ENTRY) * plan.size() + 4096;
        for (DWORD f : plan) {
            total += UINT64(f) * kRecFileSize + 2 * IndexFileSize(f);
        }
        return total;
    };
    // Takes files from the last package one at a time until the files, both index copies per
    // package and the table fit. A package that reaches 0 files is dropped, and the one before it
    // then shrinks.
    while (!plan.empty() && needed() > s) {
        if (--plan.back() == 0) {
            plan.pop_back();
        }
    }
    return plan;
}

namespace {

std::string StoreLockPath(char letter) {
    return JoinPath(StoreFolder(letter), kStoreLock);
}

HANDLE OpenStoreLock(const std::string& path, DWORD disposition) {
    return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lock covers the first byte of the (empty) lock file.
bool LockStore(HANDLE h, DWORD flags) {
    // Zeroed, so the locked range starts at offset 0. LOCKFILE_FAIL_IMMEDIATELY makes a held lock
    // an error at once instead of a wait.
    OVERLAPPED at{};
    return LockFileEx(h, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

} // namespace

DWORD StoreFolderLocks::Take(char letter, std::string& cause) {
    if (!IsFolder(StoreFolder(letter))) {
        return ERROR_SUCCESS;
    }
    const std::string path = StoreLockPath(letter);
    // The file is opened with sharing and created when absent, so a second opening gets its handle
    // too and is refused by the lock below. That is how ERROR_LOCK_VIOLATION can be told from a
    // file that cannot be opened.
    HANDLE h = OpenStoreLock(path, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        cause = "the store's lock file " + path + " could not be opened (" + ErrorText(error) + ")";
        WriteLog("%s", cause.c_str());
        return error;
    }
    if (!LockStore(h, LOCKFILE_EXCLUSIVE_LOCK)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        cause = error == ERROR_LOCK_VIOLATION
                    ? "the store on " + std::string(1, letter) + ": is open in another program"
                    : "the store's lock file " + path + " could not be locked (" + ErrorText(error) + ")";
        WriteLog("%s", cause.c_str());
        return error;
    }
    // The handle stays open for as long as the lock is wanted: DropAll, or the destructor through
    // it, closes it.
    held_.push_back(h);
    return ERROR_SUCCESS;
}

void StoreFolderLocks::DropAll() {
    for (HANDLE h : held_) {
        CloseHandle(h); // closing the handle drops its lock
    }
    held_.clear();
}

bool StoreFolderLocked(char letter) {
    // OPEN_EXISTING, so that asking does not leave a lock file behind in a folder that has none.
    HANDLE h = OpenStoreLock(StoreLockPath(letter), OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        return false; // never opened since its preparation
    }
    // A shared lock, let go at once, only tells whether an opening holds the exclusive one.
    const bool free = LockStore(h, 0);
    CloseHandle(h);
    return !free;
}

// The lock is looked at only for a letter this process has not marked. An opening that holds the
// lock itself has to call CheckStoreFolder, or it would find its own lock and get 3.
QUARVANE_API int CheckDisk(char letter) {
    if (!IsDiskInUse(letter) && StoreFolderLocked(letter)) {
        return 3;
    }
    return CheckStoreFolder(letter);
}

// Answers 0 without a store folder, 1 when something is damaged or cannot be opened, 2 for a sound
// store, 3 when it is in use and 4 when it is sound but some file opens for reading only. A letter
// in use is answered from its mark, without touching its files.
int CheckStoreFolder(char letter) {
    if (IsDiskInUse(letter)) {
        // A store open for playback only is still one that cannot be written, not a prepared disk.
        return IsDiskInUseForPlayback(letter) ? STOR_DISK_READ_ONLY : 3;
    }
    const std::string folder = StoreFolder(letter);
    if (!IsFolder(folder)) {
        return 0;
    }
    const std::string table = JoinPath(folder, kAllocFile);
    bool unwritable = false;
    HANDLE h = OpenForCheck(table, unwritable);
    if (h == INVALID_HANDLE_VALUE) {
        return 1;
    }
    ALLOC_HEADER head{};
    DWORD got = 0;
    LARGE_INTEGER size{};
    // packageCount is held to 1 to kMaxPackages before the file size is worked out from it, and it
    // then bounds the loop over the packages.
    bool ok = ReadFile(h, &head, sizeof(head), &got, nullptr) && got == sizeof(head) &&
              head.packageCount != 0 && head.packageCount <= kMaxPackages && GetFileSizeEx(h, &size) &&
              UINT64(size.QuadPart) == sizeof(ALLOC_HEADER) + sizeof(ALLOC_ENTRY) * UINT64(head.packageCount);
    CloseHandle(h);
    if (!ok) {
        return 1;
    }
    for (DWORD k = 0; k < head.packageCount; ++k) {
        std::string pkg = PackagePath(folder, k);
        if (!IsFolder(pkg) || !CheckPackage(pkg, unwritable)) {
            return 1;
        }
        // The index copies are written by every opening.
        for (const char* name : {kIndexMain, kIndexRef}) {
            HANDLE index = OpenForCheck(JoinPath(pkg, name), unwritable);
            if (index == INVALID_HANDLE_VALUE) {
                return 1;
            }
            CloseHandle(index);
        }
    }
    return unwritable ? 4 : 2;
}

} // namespace quarvane
