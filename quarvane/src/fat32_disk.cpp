// Preparation and repair of a recording disk on its raw volume: a fresh FAT32 file system with the
// whole store laid out on it cluster by cluster. The package table and the index heads are written
// through the volume layer at the clusters the layout gave the files, so no mount is needed.
#include "disk.h"
#include "format_state.h"
#include "log.h"
#include "repair.h"

#include "quarvane/fat/layout.h"

#include <atomic>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace quarvane {
namespace {

constexpr ULONGLONG kRawReserve = 0x40000000; // left unused besides the caller's reserve
constexpr DWORD kSegments = kMaxSegPerFile;
constexpr DWORD kRecordSize = sizeof(FILE_IDX_RECORD);
constexpr DWORD kEntrySize = sizeof(SEGMENT_IDX_RECORD);

// Outcome of the last preparation per letter, kept after its thread has ended so that
// GetFormateError can still tell it: 0 while it runs or after a cancel, 1 on success, otherwise an
// error code.
std::atomic<LONG> g_formatError[26];

void SetFormatError(char letter, int code) {
    const int i = LetterIndex(letter);
    if (i >= 0) {
        g_formatError[i] = code;
    }
}

// The format error of a failure of the volume layer.
int VolumeError() {
    // Reads the volume layer's last error, so it has to be asked before a further call into that
    // layer, such as closing the device, can change it.
    switch (fat32::FAT32_GetLastError()) {
    case fat32::kErrorLock:
        return FAT32_ERR_LOCK;
    case fat32::kErrorOpen:
        return FAT32_ERR_OPEN;
    case fat32::kErrorGeometry:
        return FAT32_ERR_GEOMETRY;
    case fat32::kErrorBuffer:
        return FAT32_ERR_BUFFER;
    case fat32::kErrorSize:
        return FAT32_ERR_SIZE;
    case fat32::kErrorNotStore:
        return FAT32_ERR_NOT_STORE;
    case fat32::kErrorInUse:
        return FAT32_ERR_IN_USE;
    case fat32::kErrorTransfer:
        return FAT32_ERR_TRANSFER;
    case fat32::kErrorNoRoom:
        return FAT32_ERR_NO_ROOM;
    default:
        return FAT32_ERR_OTHER;
    }
}

std::string RawPath(char letter) {
    return std::string("\\\\.\\") + letter + ":";
}

// Has to give the same name as PackagePath, since the store is later opened by path: number 7 ends
// in "007".
std::string PackageName(size_t k) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%03u", kPackagePrefix, unsigned(k));
    return name;
}

const fat32::PlacedItem* Placed(const fat32::StorePlacement& placement, size_t k, const char* file) {
    return placement.Find(std::string(kStoreDir) + "/" + PackageName(k) + "/" + file);
}

// Preparation and repair have to describe the store with the same sizes, or the repair would look
// for files at the wrong clusters. Packages are rounded up: one file more than kFilesPerPackage
// makes two.
fat32::StorePlan PlanOf(DWORD recordFiles) {
    fat32::StoreCounts counts;
    counts.recordFiles = recordFiles;
    counts.packages = (recordFiles + kFilesPerPackage - 1) / kFilesPerPackage;
    return fat32::MakeStorePlan(counts, kRecFileSize, kSegments, kIdxHeaderSize, kRecordSize, kEntrySize,
                                kFilesPerPackage);
}

// The package table of the packages' file counts; count = highest number + 1.
bool WriteTable(int slot, const fat32::StorePlacement& placement, const std::vector<ALLOC_ENTRY>& entries) {
    const fat32::PlacedItem* table = placement.Find(std::string(kStoreDir) + "/" + kAllocFile);
    if (table == nullptr || entries.empty()) {
        return false;
    }
    // The buffer has the full laid-out size and starts as zeros, so the room behind the last entry
    // is cleared on the volume too. The loop stops where that room ends, even if there are more
    // entries.
    std::vector<BYTE> bytes(size_t(table->size), 0);
    // Taken from the last entry, which therefore has to carry the highest number: packages 0, 1
    // and 3 give a count of 4.
    const ALLOC_HEADER head{DWORD(entries.back().packageNo) + 1, INT64(win32::CurrentTime())};
    std::memcpy(bytes.data(), &head, sizeof(head));
    for (size_t k = 0; k < entries.size() && sizeof(head) + 4 * (k + 1) <= bytes.size(); ++k) {
        std::memcpy(bytes.data() + sizeof(head) + 4 * k, &entries[k], sizeof(ALLOC_ENTRY));
    }
    return fat32::FAT32_WriteFileData(slot, *table, 0, bytes.data(), DWORD(bytes.size()));
}

// Formats the volume, lays the store out on it, then writes each package's index heads and last
// the package table. `error` ends as 1 on success, as 0 after a cancel during the index heads, and
// as a format error otherwise. Cancel is looked at between packages, not inside the format or the
// layout.
void Prepare(FormatState* st, int& error) {
    const char c = st->letter;
    st->progress = 0;
    if (!fat32::FormatDisk_Fat32(c)) {
        error = VolumeError();
        WriteLog("FormatDisk_Fat32 %c Fail! Error Code %d", c, error);
        return;
    }
    const int slot = fat32::FAT32_InitDevice(RawPath(c).c_str());
    if (slot < 0) {
        error = VolumeError();
        WriteLog("FAT32_InitDevice %c Fail! Error Code %d", c, error);
        return;
    }
    fat32::StorePlacement placement;
    // The caller's reserve is in MB and is widened before the multiplication: 500 makes 1 GiB +
    // 500 MiB, which is 1524 MiB.
    const ULONGLONG reserve = kRawReserve + ULONGLONG(st->reserve) * 1048576ull;
    const int n =
        fat32::FAT32_InitializeStorageMedia(slot, kRecFileSize, kSegments, kIdxHeaderSize, kRecordSize,
                                            kEntrySize, reserve, kFilesPerPackage, &st->progress, &placement);
    if (n < 0) {
        // Only lack of room and a failed transfer keep their own codes; other layout failures
        // become FAT32_ERR_LAYOUT. The error is read before the device is closed.
        const int code = fat32::FAT32_GetLastError();
        error =
            code == fat32::kErrorNoRoom || code == fat32::kErrorTransfer ? VolumeError() : FAT32_ERR_LAYOUT;
        WriteLog("FAT32_InitializeStorageMedia %c Fail! Error Code %d", c, error);
        fat32::FAT32_CloseDevice(slot);
        return;
    }
    const size_t packages = (size_t(n) + kFilesPerPackage - 1) / kFilesPerPackage;
    // The index heads share 20 points of progress: with 4 packages each adds 5. The cap below 100
    // leaves the final 100 to the thread's end.
    const double step = 20.0 / double(packages);
    std::vector<ALLOC_ENTRY> entries;
    bool ok = true;
    for (size_t k = 0; ok && k < packages && !st->cancel; ++k) {
        // Every package but the last is full. With n = 2 * kFilesPerPackage + 10, package 2 gets
        // 10 files.
        const DWORD files = std::min<DWORD>(kFilesPerPackage, DWORD(n) - DWORD(k) * kFilesPerPackage);
        entries.push_back(ALLOC_ENTRY{WORD(k), WORD(files)});
        std::vector<BYTE> head(kIdxHeaderSize + size_t(kRecordSize) * files, 0);
        FILE_IDX_HEADER ih{};
        ih.version = 2;
        ih.fileCount = files;
        // Taken after version and fileCount are set, over the same 1276 bytes that VerifyIndexFile
        // and VerifyPlacedIndex check.
        ih.crc = Crc32(&ih, 1276);
        std::memcpy(head.data(), &ih, sizeof(ih));
        // Each record starts in state 2 under its own number, the form that EntriesSound accepts
        // without reading segments. This is why only the header and the records are written here,
        // not the segment blocks behind them.
        for (DWORD j = 0; j < files; ++j) {
            FILE_IDX_RECORD rec{};
            rec.fileID = j;
            rec.status = 2;
            std::memcpy(head.data() + kIdxHeaderSize + kRecordSize * j, &rec, sizeof(rec));
        }
        // Both copies get the same bytes. After one failure `ok` stops the remaining writes and
        // the loop over the packages.
        for (const char* name : {kIndexMain, kIndexRef}) {
            const fat32::PlacedItem* index = Placed(placement, k, name);
            ok = ok && index != nullptr &&
                 fat32::FAT32_WriteFileData(slot, *index, 0, head.data(), DWORD(head.size()));
        }
        st->progress = std::min(st->progress + step, 99.9999);
        st->formatted += 0.25 * files;
    }
    // The table goes last: it names only packages whose index heads are on the volume.
    ok = ok && !st->cancel && WriteTable(slot, placement, entries);
    fat32::FAT32_CloseDevice(slot);
    // A cancel is told as 0, not as an error, and nothing is logged for it.
    error = ok ? 1 : (st->cancel ? 0 : FAT32_ERR_INDEX_WRITE);
    if (!ok && !st->cancel) {
        WriteLog("FormatDiskByFat32 %c index or package table write Fail! Error Code %d", c, error);
    }
}

DWORD WINAPI Fat32FormatThread(LPVOID param) {
    auto* st = static_cast<FormatState*>(param);
    int error = 0;
    // Clears the outcome of an earlier preparation, so that GetFormateError does not answer with
    // it while this one works.
    SetFormatError(st->letter, 0);
    fat32::FAT32_StartVolumeTable();
    Prepare(st, error);
    fat32::FAT32_EndVolumeTable();
    if (error != 0) {
        SetFormatError(st->letter, error);
    }
    // Closing its own handle does not end the thread; it only gives the handle back, as nobody
    // waits on it here. `running` is cleared last, when the error code, the handle and the
    // progress are final, and `st` is not touched after that.
    CloseHandle(st->thread);
    st->thread = nullptr;
    st->progress = 100;
    st->running = 0;
    return 0;
}

// Finds the record file count whose layout ends at the volume's next free cluster (the layout
// leaves it there, and recording in place allocates nothing), so that the store is laid out
// again exactly as it was prepared, whatever reserve the preparation had. 0 when none fits.
DWORD FindLaidOutCount(int slot) {
    const fat32::BootSector* boot = fat32::FAT32_GetBootSector(slot);
    const DWORD sector = fat32::FAT32_GetSectorSize(slot);
    fat32::SectorBuffer info(sector);
    if (boot == nullptr || !info ||
        fat32::FAT32_ReadSectors(slot, ULONGLONG(boot->fsInfoSector) * sector, info.data(), sector) !=
            sector) {
        return 0;
    }
    fat32::FsInfoSector fs{};
    std::memcpy(&fs, info.data(), sizeof(fs));
    // Without both signatures the sector's next free cluster means nothing, and the search would
    // have no target.
    if (fs.leadSignature != fat32::kFsInfoLead || fs.structSignature != fat32::kFsInfoStruct) {
        return 0;
    }
    const DWORD clusterSize = fat32::FAT32_GetClusterSize(slot);
    // Upper bound of the search: the count for the whole data area with no reserve, which no
    // preparation with a reserve can exceed, held to kMaxPackages full packages.
    const ULONGLONG most =
        std::min<ULONGLONG>(fat32::ComputeStoreCounts(fat32::FAT32_GetDataSize(slot), kRecFileSize, kSegments,
                                                      kRecordSize, kEntrySize, 0, kFilesPerPackage)
                                .recordFiles,
                            ULONGLONG(kMaxPackages) * kFilesPerPackage);
    // Binary search, which relies on the end cluster growing with the file count. With most = 100
    // and a store of 80 files it tries 50, 75, 88, 81, 78, 79 and 80. Only an exact match counts,
    // since a near one would place files at other clusters than the preparation did.
    ULONGLONG lo = 1, hi = most;
    while (lo <= hi) {
        const ULONGLONG mid = (lo + hi) / 2;
        const ULONGLONG end = fat32::PlaceStore(PlanOf(DWORD(mid)), clusterSize).nextCluster;
        if (end == fs.nextFree) {
            return DWORD(mid);
        }
        if (end < fs.nextFree) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return 0;
}

// fileCount of an index copy whose head verifies and fits the laid-out file, else -1.
long long VerifyPlacedIndex(int slot, const fat32::PlacedItem& index) {
    FILE_IDX_HEADER head{};
    // The same test as VerifyIndexFile, but read through the volume layer, with the laid-out size
    // in place of the size a file system reports.
    if (!fat32::FAT32_ReadFileData(slot, index, 0, &head, sizeof(head)) || head.crc != Crc32(&head, 1276) ||
        IndexFileSize(head.fileCount) != index.size) {
        return -1;
    }
    return head.fileCount;
}

// Copies in pieces of 1 MiB, the last one shorter: 2.5 MiB go as 1 MiB, 1 MiB and 512 KiB. `to`
// has to be at least as large as `from`; the two index copies of one package are laid out for the
// same file count. A failure leaves the target partly written.
bool CopyPlaced(int slot, const fat32::PlacedItem& from, const fat32::PlacedItem& to) {
    std::vector<BYTE> chunk(1 << 20);
    for (ULONGLONG at = 0; at < from.size; at += chunk.size()) {
        const DWORD len = DWORD(std::min<ULONGLONG>(chunk.size(), from.size - at));
        if (!fat32::FAT32_ReadFileData(slot, from, at, chunk.data(), len) ||
            !fat32::FAT32_WriteFileData(slot, to, at, chunk.data(), len)) {
            return false;
        }
    }
    return true;
}

// Finds the file count the disk was prepared with, lays the same store out again, restores each
// package's index from whichever copy verifies, and writes a new package table from the packages
// that could be kept. Index contents are carried over, not made anew.
void RepairRaw(FixState* st) {
    const char c = st->letter;
    const int slot = fat32::FAT32_InitDevice(RawPath(c).c_str());
    if (slot < 0) {
        WriteLog("--Leave FixDiskThreadProcByFat32 disk %c by FAT32_InitDevice false!", c);
        st->Fail(FIX_RAW_VOLUME);
        return;
    }
    const DWORD files = FindLaidOutCount(slot);
    const fat32::StorePlan plan = PlanOf(files);
    fat32::StorePlacement placement;
    std::atomic<double> progress{0};
    // A count of 0 means no layout matched; it is tested first, so that nothing is laid out on
    // such a volume.
    if (files == 0 || !fat32::LayOutStore(slot, plan, &progress, &placement)) {
        WriteLog("--Leave FixDiskThreadProcByFat32 disk %c by FAT32_InitializeStorageMedia false!", c);
        st->Fail(FIX_RAW_VOLUME);
        fat32::FAT32_CloseDevice(slot);
        return;
    }
    st->progress = std::min(progress.load(), 80.0);
    const size_t packages = plan.packages.size();
    std::vector<ALLOC_ENTRY> entries;
    for (size_t k = 0; k < packages && !st->cancel; ++k) {
        const fat32::PlacedItem* main = Placed(placement, k, kIndexMain);
        const fat32::PlacedItem* ref = Placed(placement, k, kIndexRef);
        long long n0 = VerifyPlacedIndex(slot, *main);
        long long n1 = VerifyPlacedIndex(slot, *ref);
        // One good copy is enough, and it replaces the bad one. If main gives -1 and ref 200, ref
        // is copied over main and n0 becomes 200 for the table entry. When both verify, neither is
        // written and main's count is used.
        bool ok = n0 >= 0 || n1 >= 0;
        if (ok && n1 < 0) {
            ok = CopyPlaced(slot, *main, *ref);
        } else if (ok && n0 < 0) {
            ok = CopyPlaced(slot, *ref, *main);
            n0 = n1;
        }
        if (!ok) {
            WriteLog("--Leave FixDiskThreadProcByFat32 disk %c by RepairFile %s False!", c,
                     PackageName(k).c_str());
            // A package with no good copy, or whose copy fails, is left out of the table, but the
            // loop goes on to the others.
            st->Fail(FIX_BAD_PACKAGE);
        } else {
            entries.push_back(ALLOC_ENTRY{WORD(k), WORD(n0)});
        }
        st->progress = std::min(st->progress + 20.0 / double(packages), 99.0);
    }
    // A cancelled repair does not write the table, as `entries` may then cover only some of the
    // packages.
    if (st->cancel) {
        st->Fail(FIX_CANCELLED);
    } else if (entries.empty()) {
        st->Fail(FIX_NO_PACKAGE);
    } else if (!WriteTable(slot, placement, entries)) {
        st->Fail(FIX_TABLE_WRITE);
    } else {
        // Entry k should be package k. If package 1 was lost, the entries are 0 and 2, so entry 1
        // does not match and the gap is reported, though the table has been written.
        for (size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].packageNo != k) {
                st->Fail(FIX_PACKAGE_GAP);
                break;
            }
        }
        WriteLog("--Leave FixDiskThreadProcByFat32 disk %c by true!", c);
    }
    fat32::FAT32_CloseDevice(slot);
}

DWORD WINAPI FixDiskThreadProcByFat32(LPVOID param) {
    auto* st = static_cast<FixState*>(param);
    WriteLog("--Enter FixDiskThreadProcByFat32 disk %c", st->letter);
    fat32::FAT32_StartVolumeTable();
    RepairRaw(st);
    fat32::FAT32_EndVolumeTable();
    FinishRepair(st);
    return 0;
}

} // namespace
} // namespace quarvane

using namespace quarvane;

// Answers 1 once the thread is started; its outcome comes later through GetFormateError. Otherwise
// it gives RefuseFormat's code, 0 when the volume cannot be opened or queried, 5 when there is no
// idle state, 6 when the partition is too small and 7 when no thread can be made.
QUARVANE_API int FormatDiskByFat32(char letter, unsigned reserveMb) {
    LibraryStartUp();
    WriteLog("--Enter FormatDiskByFat32 disk %c reserveSpace %u", letter, reserveMb);
    if (int refused = RefuseFormat(letter)) {
        if (refused == 4) {
            const char root[4] = {letter, ':', '\\', 0};
            WriteLog("FormatDiskByFat32 Disk Dtype %u Fail", GetDriveType(root));
        }
        return refused;
    }
    // Held until the return, so that two calls for one letter cannot both find the state idle and
    // start on it.
    CAutoLock guard(FormatLock());
    FormatState* st = IdleFormatState(letter);
    if (st == nullptr) {
        return 5;
    }
    HANDLE volume =
        CreateFile(RawPath(letter).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (volume == INVALID_HANDLE_VALUE) {
        WriteLog("FormatDiskByFat32 CreateFile %c Fail, ErrorCode = %u", letter, GetLastError());
        return 0;
    }
    PARTITION_INFORMATION_EX partition{};
    DWORD returned = 0;
    const BOOL read = DeviceIoControl(volume, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &partition,
                                      sizeof(partition), &returned, nullptr);
    // Kept for the log before CloseHandle can replace it.
    const DWORD readError = GetLastError();
    CloseHandle(volume);
    if (!read) {
        WriteLog("FormatDiskByFat32 DeviceIoControl %c Fail, ErrorCode = %u", letter, readError);
        return 0;
    }
    // The 1024 MB match kRawReserve. With a reserve of 500, a partition of 1524 MB is refused and
    // one of 1525 MB goes on. The sum is made in 64 bits so that a huge reserve cannot wrap round.
    if (ULONGLONG(partition.PartitionLength.QuadPart) / 1048576ull <= ULONGLONG(reserveMb) + 1024) {
        return 6;
    }
    // Created suspended because the thread reads the letter and the reserve from `st` and at its
    // end closes and clears st->thread. All of these have to be in place before it runs.
    st->thread = CreateThread(nullptr, 0, Fat32FormatThread, st, CREATE_SUSPENDED, nullptr);
    if (st->thread == nullptr) {
        WriteLog("FormatDiskByFat32 CreateThread %c Fail, ErrorCode = %u", letter, GetLastError());
        return 7;
    }
    st->running = 1;
    st->cancel = 0;
    st->letter = letter;
    st->progress = 0;
    st->formatted = 0;
    st->reserve = reserveMb;
    ResumeThread(st->thread);
    WriteLog("--Leave FormatDiskByFat32 disk %c reserveSpace %u", letter, reserveMb);
    return 1;
}

QUARVANE_API int FixFormatedDiskByFat32(char letter) {
    return StartRepair(letter, FixDiskThreadProcByFat32, "FixDiskThreadProcByFat32");
}

// 0 also stands for a character that is no drive letter, and for a letter not prepared since the
// process started.
QUARVANE_API int GetFormateError(char letter) {
    const int i = LetterIndex(letter);
    return i < 0 ? 0 : int(g_formatError[i]);
}
