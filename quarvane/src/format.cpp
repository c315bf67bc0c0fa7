// Disk preparation: fills the free space of a disk with pre-allocated record files in packages,
// each with its two index files, and the package table.
#include "disk.h"
#include "format_state.h"
#include "log.h"

#include <cctype>
#include <map>
#include <memory>

namespace quarvane {
namespace {

// Creates (or opens) a file of the given size. A reserved file gets its blocks now even where the file
// system has no pre-allocation: the index files and the package table are written in place later and
// must never meet a full disk halfway through an update.
HANDLE CreateSized(const std::string& path, UINT64 size, DWORD disposition = CREATE_ALWAYS,
                   bool reserved = false) {
    // CREATE_ALWAYS empties a file that is already there, while OPEN_EXISTING keeps its bytes and
    // fails when there is none. Both sharing flags let other handles read and write the file while
    // this one is open.
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return h;
    }
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(size);
    // SetEndOfFile cuts or extends the file at the current file pointer, so the pointer has to be
    // moved first.
    if (!SetFilePointerEx(h, li, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    // A failure here is only logged, since the file already has its size. The call needs a special
    // privilege and merely spares the system from zeroing the file when it is written.
    if (!SetFileValidData(h, LONGLONG(size))) {
        WriteLog("SetFileValidData %s size %llu failed, GetLastError %u", path.c_str(),
                 (unsigned long long)size, GetLastError());
    }
    if (reserved && !win32::ReserveFileSpace(h, size)) {
        WriteLog("CreateSized %s: %llu bytes could not be reserved, GetLastError %u", path.c_str(),
                 (unsigned long long)size, GetLastError());
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Builds the whole store on the format thread: folder, package table, access test file, then
// package by package. Any failure ends the work early and leaves what was made so far. It reads
// letter, reserve and freeSpace from the state, so these must be set before the thread runs.
void Prepare(FormatState* st) {
    const std::string folder = StoreFolder(st->letter);
    // CreateDirectory also fails for a folder that exists, so nothing is prepared on top of an old
    // store that could not be deleted.
    if (!CreateDirectory(folder.c_str(), nullptr)) {
        return;
    }
    const UINT64 reserve = UINT64(st->reserve) * 1048576ull;
    // The values are unsigned, so a reserve larger than the free space would wrap to a huge number
    // without this test.
    const UINT64 space = st->freeSpace > reserve ? st->freeSpace - reserve : 0;
    const std::vector<DWORD> plan = PlanPackages(space);
    DWORD totalFiles = 0;
    for (DWORD f : plan) {
        totalFiles += f;
    }
    // Percent that one record file adds. A plan of 4000 and 1000 files gives 100 / 5000 = 0.02. An
    // empty plan takes the other branch and avoids a division by zero.
    const double step = totalFiles ? 100.0 / totalFiles : 100.0;

    const std::string tablePath = JoinPath(folder, kAllocFile);
    HANDLE table =
        CreateSized(tablePath, sizeof(ALLOC_HEADER) + sizeof(ALLOC_ENTRY) * plan.size(), CREATE_ALWAYS, true);
    if (table == INVALID_HANDLE_VALUE) {
        return;
    }
    ALLOC_HEADER head{DWORD(plan.size()), INT64(win32::CurrentTime())};
    if (!WriteAt(table, 0, &head, sizeof(head))) {
        CloseHandle(table);
        return;
    }
    // Proves that a further file can be made in the folder before the long work starts. The file
    // stays there, 4096 bytes long.
    HANDLE access = CreateSized(JoinPath(folder, kAccessTest), 4096);
    if (access == INVALID_HANDLE_VALUE) {
        CloseHandle(table);
        return;
    }
    CloseHandle(access);

    // The cancel flag is looked at before each package and each record file, so that
    // CancelFormatDisk does not have to wait for the rest of the plan.
    for (size_t i = 0; i < plan.size() && !st->cancel; ++i) {
        const std::string pkg = PackagePath(folder, unsigned(i));
        // The result is not needed: without the folder, creating the first index file below fails
        // and ends the loop.
        CreateDirectory(pkg.c_str(), nullptr);
        const DWORD files = plan[i];
        ALLOC_ENTRY entry{WORD(i), WORD(files)};
        // Entries follow the 12-byte header at 4 bytes each, so package 2 is written at 12 + 2 * 4
        // = 20.
        if (!WriteAt(table, sizeof(ALLOC_HEADER) + sizeof(ALLOC_ENTRY) * i, &entry, sizeof(entry))) {
            break;
        }
        // For a full package of 4000 files this is 1280 + 4000 * 20512 = 82049280 bytes, once for
        // each of the two index files.
        HANDLE idx0 = CreateSized(JoinPath(pkg, kIndexMain), IndexFileSize(files), CREATE_ALWAYS, true);
        if (idx0 == INVALID_HANDLE_VALUE) {
            break;
        }
        HANDLE idx1 = CreateSized(JoinPath(pkg, kIndexRef), IndexFileSize(files), CREATE_ALWAYS, true);
        if (idx1 == INVALID_HANDLE_VALUE) {
            CloseHandle(idx0);
            break;
        }
        FILE_IDX_HEADER ih{};
        ih.version = 3;
        ih.fileCount = files;
        // The checksum covers the 1276 bytes before the crc field, so every other header field
        // must be set by now.
        ih.crc = Crc32(&ih, 1276);
        bool ok = WriteAt(idx0, 0, &ih, sizeof(ih)) && WriteAt(idx1, 0, &ih, sizeof(ih));
        for (DWORD j = 0; ok && j < files && !st->cancel; ++j) {
            // The record file comes before its index records, so neither index lists a file that
            // could not be created.
            if (!PreallocateRecFile(RecFilePath(pkg, j))) {
                ok = false;
                break;
            }
            FILE_IDX_RECORD rec{};
            rec.fileID = j;
            rec.status = 2;
            // File records lie one after another behind the header: file 3 is at 1280 + 3 * 32 =
            // 1376. Both index files get the same record at the same place.
            const UINT64 pos = kIdxHeaderSize + 32ull * j;
            if (!WriteAt(idx0, pos, &rec, sizeof(rec)) || !WriteAt(idx1, pos, &rec, sizeof(rec))) {
                ok = false;
                break;
            }
            // Kept below 100 because rounding could push the sum there early, and GetFormatSpaceEx
            // takes exactly 100 as the sign that the thread is done.
            st->progress = st->progress + step >= 100.0 ? 99.9999 : st->progress + step;
            // Counted in GB: one record file of 256 MB is 0.25.
            st->formatted += 0.25;
        }
        // The blank index reaches the disk before the disk is used: a power cut soon after must not
        // leave index copies that list nothing, or one that a repair cannot read.
        ok = ok && FlushFileBuffers(idx0) && FlushFileBuffers(idx1);
        CloseHandle(idx0);
        CloseHandle(idx1);
        if (!ok) {
            WriteLog("Prepare %s failed, GetLastError %u", pkg.c_str(), GetLastError());
            break;
        }
    }
    // So does the package table: without it the store cannot be opened or repaired.
    if (!FlushFileBuffers(table)) {
        WriteLog("Prepare %s: the package table could not be written out, GetLastError %u", tablePath.c_str(),
                 GetLastError());
    }
    CloseHandle(table);
}

// Runs the preparation and then gives the state back. Clearing running must stay the last write:
// from then on IdleFormatState hands the state to a new preparation, which overwrites the thread
// handle. It must not take the format lock, because CancelFormatDisk holds that lock while it
// waits for this thread.
DWORD WINAPI FormatThread(LPVOID param) {
    auto* st = static_cast<FormatState*>(param);
    Prepare(st);
    CloseHandle(st->thread);
    st->thread = nullptr;
    st->progress = 100;
    st->running = 0;
    return 0;
}

} // namespace

CLock& FormatLock() {
    static CLock lock;
    return lock;
}
std::map<char, std::unique_ptr<FormatState>>& States() {
    // Never destroyed: a preparation or repair thread may still run while the process exits.
    static auto* states = new std::map<char, std::unique_ptr<FormatState>>;
    return *states;
}

// Lower-case letters pass as well. The cast matters because toupper is undefined for negative char
// values. The in-use test comes before the drive type, so a disk in use gives 8 whatever its type.
int RefuseFormat(char letter) {
    const int up = std::toupper(static_cast<unsigned char>(letter));
    if (up < 'C' || up > 'Z') {
        return 3;
    }
    if (IsDiskInUse(letter)) {
        return 8;
    }
    const char root[4] = {letter, ':', '/', 0};
    const UINT type = GetDriveType(root);
    return type != DRIVE_FIXED && type != DRIVE_REMOTE ? 4 : 0;
}

FormatState* IdleFormatState(char letter) {
    auto& slot = States()[letter];
    if (!slot) {
        // The state lives on the heap, so the pointer given to the format thread stays valid while
        // the map gains other letters.
        slot = std::make_unique<FormatState>();
    }
    return slot->running ? nullptr : slot.get();
}

// Gives a record file its full 256 MB. With keepContents the file must exist and keeps its bytes;
// otherwise it is created or emptied. Blocks are not demanded here, which is what ReserveRecFile
// does.
bool PreallocateRecFile(const std::string& path, bool keepContents) {
    HANDLE h = CreateSized(path, kRecFileSize, keepContents ? OPEN_EXISTING : CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(h);
    return true;
}

bool ReserveRecFile(const std::string& path, DWORD& error, const std::atomic<LONG>* going) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    // In steps, so that a store that closes does not wait for the whole file to be written out.
    constexpr DWORD kStep = 16u << 20;
    bool ok = true;
    error = 0;
    // With a going flag the reserved size grows by 16 MB a round, 16 rounds up to 256 MB, and the
    // flag is checked before each. Without one the first round asks for the full size and ends the
    // loop.
    for (DWORD reserved = going ? kStep : kRecFileSize; ok; reserved += kStep) {
        if (going && *going == 0) {
            error = ERROR_OPERATION_ABORTED;
            ok = false;
        } else if (!win32::ReserveFileSpace(h, reserved)) {
            error = GetLastError();
            ok = false;
        } else if (reserved >= kRecFileSize) {
            break;
        }
    }
    CloseHandle(h);
    return ok;
}

// Adds up the file counts in the package table, in GB: packages of 4000 and 1000 files give 1000 +
// 250 = 1250. A missing, unreadable or too short table gives 0.
double CalculateSpaceOf(char letter) {
    const std::string path = JoinPath(StoreFolder(letter), kAllocFile);
    // Only read: a store that cannot be written has its space too.
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        WriteLog("--CalculateFormatedSpace CreateFile %s Fail!GetLastError %u", path.c_str(), GetLastError());
        return 0;
    }
    ALLOC_HEADER head{};
    DWORD got = 0;
    if (!ReadFile(h, &head, sizeof(head), &got, nullptr)) {
        WriteLog("--CalculateFormatedSpace ReadFile %s Fail!GetLastError %u", path.c_str(), GetLastError());
        CloseHandle(h);
        return 0;
    }
    double total = 0;
    if (got == sizeof(head)) {
        for (DWORD k = 0; k < head.packageCount; ++k) {
            ALLOC_ENTRY e{};
            // The reads run on from the header through the entries. A table that ends before the
            // count in its header stops the sum, and what was added so far is returned.
            if (!ReadFile(h, &e, sizeof(e), &got, nullptr) || got != sizeof(e)) {
                break;
            }
            total += e.fileNum * 256.0 / 1024.0;
        }
    }
    CloseHandle(h);
    return total;
}

} // namespace quarvane

using namespace quarvane;

// Starts a preparation and returns at once; GetFormatProgress follows it. Returns 1 when started,
// 3, 4 or 8 from RefuseFormat, 5 while one is running, 6 for too little space and 7 when the
// thread cannot be created.
QUARVANE_API int FormatDisk(char letter, unsigned reserveMb) {
    LibraryStartUp();
    WriteLog("--Enter FormatDisk disk %c reserveSpace %u", letter, reserveMb);
    if (int refused = RefuseFormat(letter)) {
        return refused;
    }
    const char root[4] = {letter, ':', '/', 0};
    CAutoLock guard(FormatLock());
    FormatState* st = IdleFormatState(letter);
    if (st == nullptr) {
        return 5;
    }
    // The space is checked before the old store is deleted, counting what its files give back, so
    // that a refused preparation leaves the disk's recordings in place.
    const std::string folder = StoreFolder(letter);
    // Whole megabytes must exceed the reserve by more than 1024: a reserve of 2048 needs at least
    // 3073. The 64-bit sum cannot wrap for a large reserve.
    const auto enough = [reserveMb](UINT64 bytes) { return bytes / 1048576ull > UINT64(reserveMb) + 1024; };
    ULARGE_INTEGER freeBytes{}, totalBytes{};
    if (!GetDiskFreeSpaceEx(root, &freeBytes, &totalBytes, nullptr) ||
        !enough(freeBytes.QuadPart + TreeBytes(folder))) {
        WriteLog("FormatDisk disk %c refused: not enough space", letter);
        return 6;
    }
    DeleteTree(folder);
    st->formatted = 0;
    // Asked again because the first figure was only a forecast; the plan is made from the space
    // that is really free now.
    if (!GetDiskFreeSpaceEx(root, &freeBytes, &totalBytes, nullptr) || !enough(freeBytes.QuadPart)) {
        return 6;
    }
    st->freeSpace = freeBytes.QuadPart;
    st->totalSpace = totalBytes.QuadPart;
    // Suspended, so that the handle and the fields below are in place before the thread reads
    // them. If it ran at once, it could finish before running is set to 1, and the letter would
    // stay busy.
    st->thread = CreateThread(nullptr, 0, FormatThread, st, CREATE_SUSPENDED, nullptr);
    if (st->thread == nullptr) {
        return 7;
    }
    st->running = 1;
    st->cancel = 0;
    st->letter = letter;
    st->progress = 0;
    st->reserve = reserveMb;
    ResumeThread(st->thread);
    WriteLog("--Leave FormatDisk disk %c reserveSpace %u", letter, reserveMb);
    return 1;
}

QUARVANE_API int CancelFormatDisk(char letter) {
    WriteLog("--Enter CancelFormatDisk disk %c", letter);
    CAutoLock guard(FormatLock());
    auto it = States().find(letter);
    if (it == States().end()) {
        return 1;
    }
    FormatState* st = it->second.get();
    if (st->running) {
        st->cancel = 1;
        // The format lock stays held during the wait, so no new preparation can start before the
        // folder is deleted.
        while (st->running) {
            Sleep(1);
        }
        // Must follow the wait, because the thread sets progress to 100 as it ends.
        st->progress = 0;
    }
    DeleteTree(StoreFolder(letter));
    WriteLog("--Leave CancelFormatDisk disk %c", letter);
    return 1;
}

// The cast drops the fraction, so the capped 99.9999 shows as 99 and 100 appears only after the
// thread has set it.
QUARVANE_API int GetFormatProgress(char letter) {
    CAutoLock guard(FormatLock());
    auto it = States().find(letter);
    return it == States().end() ? 0 : int(it->second->progress);
}

// Without a state for the letter the answer comes from the package table on the disk. With one it
// is the running count, given out only once progress is 100.
QUARVANE_API double GetFormatSpaceEx(char letter) {
    CAutoLock guard(FormatLock());
    auto it = States().find(letter);
    if (it == States().end()) {
        return CalculateSpaceOf(letter);
    }
    return it->second->progress == 100 ? it->second->formatted.load() : 0.0;
}

// Whole GB, rounded down: three record files are 0.75 and give 0.
QUARVANE_API int GetFormatedSpace(char letter) {
    return int(GetFormatSpaceEx(letter));
}

QUARVANE_API double CalculateFormatedSpace(char letter) {
    return CalculateSpaceOf(letter);
}
