/*
 * Keeps the index of each package folder, an in-memory header and record table beside two copies
 * on disk, and answers questions about recordings and disk state from it. An opening runs
 * SetServiceParam, GetAllPackageDir, OpenIdxFile, ReadIdxInfo and CalculateFormatSpace in that
 * order, since each step uses what the former left in the members. Updates then go to the main
 * copy and after it to the reference copy; an entry that fails to reach both is kept in memory for
 * a later retry. Locks nest as indexLock_, a package's own lock, unwrittenLock_ or handleLock_,
 * then errorLock_; taking them in another order risks a deadlock.
 */
#include "runtime_helper.h"

#include "log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quarvane {

CVykStoreRuntimeHelper::CVykStoreRuntimeHelper() = default;

// Only the handles are closed here. Entries still waiting in unwritten_ are not written, so
// WriteUnwrittenEntries has to run earlier if they are to reach the disk.
CVykStoreRuntimeHelper::~CVykStoreRuntimeHelper() {
    CloseIdxFile();
}

BOOL CVykStoreRuntimeHelper::SetServiceParam(const SERVICE_PARAM* param) {
    if (param == nullptr) {
        WriteLog("SetServiceParam(%p) return FALSE.", static_cast<const void*>(param));
        return FALSE;
    }
    param_ = *param;
    // Letters are folded to upper case because they become the first character of the package
    // paths and the keys of the per-disk maps, which are compared exactly: 'd' and 'D' would count
    // as two disks.
    for (int i = 0; i < param_.diskNum && i < 26; ++i) {
        param_.diskLetters[i] = char(std::toupper(static_cast<unsigned char>(param_.diskLetters[i])));
    }
    return TRUE;
}

BOOL CVykStoreRuntimeHelper::SetStoreManagerPoint(IVykStore* store) {
    if (store == nullptr) {
        WriteLog("CVykStoreRuntimeHelper::SetStoreManagerPoint return FALSE by NULL == pStore");
        return FALSE;
    }
    store_ = store;
    return TRUE;
}

// Builds packages_ from the allocation table of each configured disk. One table that is missing,
// short or claims 1000 packages or more fails the whole call, and packages_ then still holds what
// the earlier disks gave.
BOOL CVykStoreRuntimeHelper::GetAllPackageDir() {
    packages_.clear();
    for (int d = 0; d < param_.diskNum; ++d) {
        const std::string folder = StoreFolder(param_.diskLetters[d]);
        const std::string table = JoinPath(folder, kAllocFile);
        HANDLE h = CreateFile(table.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            WriteLog("GetAllPackageDir return false by open file failed ==%s==", table.c_str());
            return FALSE;
        }
        ALLOC_HEADER head{};
        DWORD got = 0;
        BOOL ok = ReadFile(h, &head, sizeof(head), &got, nullptr) && got == sizeof(head);
        CloseHandle(h);
        if (!ok || head.packageCount >= 1000) {
            WriteLog("GetAllPackageDir return false by read file failed ==%s==uPackageCount=%u.",
                     table.c_str(), head.packageCount);
            return FALSE;
        }
        for (DWORD j = 0; j < head.packageCount; ++j) {
            std::string pkg = PackagePath(folder, j);
            // A listed package without a folder is skipped rather than failing the opening, so
            // packages_ may hold fewer names than the tables count.
            if (IsFolder(pkg)) {
                packages_.push_back(pkg);
            }
        }
    }
    return TRUE;
}

// Opens one reading handle on the main copy and, unless the disk is read-only, a writing handle on
// each copy. On failure the handles opened so far stay in h, and the caller has to close them. The
// sector size in h is not touched.
bool CVykStoreRuntimeHelper::OpenPackageHandles(const std::string& package, Handles& h) {
    const std::string main = JoinPath(package, kIndexMain);
    const std::string ref = JoinPath(package, kIndexRef);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Without system buffering Windows demands that offset, length and buffer address of a read
    // fit the sector size. That is why reads through this handle go into an AlignedBuffer with
    // rounded positions, while the write handles may write single records.
    h.read = CreateFile(main.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING,
                        nullptr);
    if (h.read == INVALID_HANDLE_VALUE) {
        WriteLog("OpenIdxFile return false by open file failed ==%s==", main.c_str());
        return false;
    }
    if (IsReadOnly(package[0])) {
        return true; // no write handles: every index write there fails
    }
    h.write = CreateFile(main.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (h.write == INVALID_HANDLE_VALUE) {
        WriteLog("OpenIdxFile return false by open file failed ==%s==", main.c_str());
        return false;
    }
    h.refWrite =
        CreateFile(ref.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h.refWrite == INVALID_HANDLE_VALUE) {
        WriteLog("OpenIdxFile return false by open file failed ==%s==", ref.c_str());
        return false;
    }
    // Index copies of a disk prepared where the file system could not pre-allocate them get their
    // blocks now, so that an update never meets a full disk halfway.
    for (HANDLE copy : {h.write, h.refWrite}) {
        LARGE_INTEGER size{};
        // Failing to reserve the space is only logged: the copies are usable without it, though a
        // later update may then run out of room.
        if (GetFileSizeEx(copy, &size) && !win32::ReserveFileSpace(copy, ULONGLONG(size.QuadPart))) {
            WriteLog("OpenIdxFile: the index copies of %s could not be given their space, GetLastError %u",
                     package.c_str(), GetLastError());
        }
    }
    return true;
}

// Closes the three handles of a package and sets each to INVALID_HANDLE_VALUE, so a second call
// cannot close a handle value that Windows has since given to something else. A read-only disk has
// no write handles, so closing its packages logs two exception lines that are to be expected.
void CVykStoreRuntimeHelper::CloseHandles(Handles& h, const char* op, const std::string& package) {
    HANDLE* all[3] = {&h.read, &h.write, &h.refWrite};
    const char* names[3] = {"m_mPackToIdxRead", "m_mPackToIdxWrite", "m_mPackToIdxRefWrite"};
    for (int i = 0; i < 3; ++i) {
        if (*all[i] == nullptr || *all[i] == INVALID_HANDLE_VALUE) {
            WriteLog("CVykStoreRuntimeHelper::%s exception %s %s hFile=%p", op, names[i], package.c_str(),
                     *all[i]);
        } else {
            CloseHandle(*all[i]);
        }
        *all[i] = INVALID_HANDLE_VALUE;
    }
}

// Opens the handles of all packages or of none: when one package fails, the handles of those
// before it are closed too. SetReadOnly must have been called before this, because
// OpenPackageHandles asks for that mark.
BOOL CVykStoreRuntimeHelper::OpenIdxFile() {
    for (const auto& pkg : packages_) {
        Handles h;
        if (!OpenPackageHandles(pkg, h)) {
            // These handles are not in handles_ yet, so CloseIdxFile would miss them.
            for (HANDLE x : {h.read, h.write, h.refWrite}) {
                if (x != INVALID_HANDLE_VALUE) {
                    CloseHandle(x);
                }
            }
            CloseIdxFile();
            return FALSE;
        }
        char root[4] = {pkg[0], ':', '/', 0};
        DWORD spc = 0, bps = 0, fc = 0, tc = 0;
        if (!GetDiskFreeSpace(root, &spc, &bps, &fc, &tc) || bps == 0) {
            WriteLog("OpenIdxFile GetDiskFreeSpace return false==%s==errorCode = %u", root, GetLastError());
            // A sector size of zero would make the rounding in the read methods impossible, so 512
            // is taken when the disk does not tell.
            bps = 512;
        }
        h.sectorSize = bps;
        CAutoLock guard(handleLock_);
        handles_[pkg] = h;
    }
    return TRUE;
}

// Loads header and records of every package through the unbuffered handles; segment entries stay
// on disk until ReadOneRecFileSegIdx fetches them. The tables are gathered in a local map, so a
// failure at any package leaves idx_ as it was.
BOOL CVykStoreRuntimeHelper::ReadIdxInfo() {
    std::map<std::string, std::unique_ptr<FILEIDX>> loaded;
    for (const auto& pkg : packages_) {
        auto it = handles_.find(pkg);
        if (it == handles_.end()) {
            WriteLog("CVykStoreRuntimeHelper::ReadIdxInfo file=%s, return FALSE by SetFilePointer01 Failed",
                     pkg.c_str());
            return FALSE;
        }
        const DWORD s = it->second.sectorSize;
        if (s == 0) {
            return FALSE;
        }
        auto idx = std::make_unique<FILEIDX>();
        AlignedBuffer head(RoundUp(kIdxHeaderSize, s));
        if (head.data == nullptr || !ReadAt(it->second.read, 0, head.data, DWORD(head.size))) {
            WriteLog("CVykStoreRuntimeHelper::ReadIdxInfo file=%s, return FALSE by ReadFile Failed",
                     pkg.c_str());
            return FALSE;
        }
        std::memcpy(&idx->header, head.data, sizeof(FILE_IDX_HEADER));
        const DWORD n = idx->header.fileCount;
        // The header passed CheckDisk, but a count that cannot fit the file is never trusted.
        if (n > 0xFFFF) {
            WriteLog(
                "CVykStoreRuntimeHelper::ReadIdxInfo file=%s, return FALSE by new FILE_IDX_RECORD Failed",
                pkg.c_str());
            return FALSE;
        }
        idx->records.assign(n, FILE_IDX_RECORD{});
        idx->used.assign(n, 0);
        // The records begin right after the header, which need not end on a sector boundary, so
        // the read starts at the sector holding that point and the leading bytes are skipped when
        // copying. If the header ended 256 bytes into a 512-byte sector, 100 records would need
        // 256 + 3200 = 3456 bytes, rounded up to 3584. With n at most 65535 the product 32 * n
        // stays below 2 MiB and cannot overflow.
        const DWORD start = RoundDown(kIdxHeaderSize, s);
        const DWORD len = RoundUp(kIdxHeaderSize % s + 32 * n, s);
        // With no records and a header ending on a sector boundary len is 0; one sector is
        // allocated then, so that a null buffer still means only a failed allocation.
        AlignedBuffer body(len ? len : s);
        if (body.data == nullptr || (n > 0 && !ReadAt(it->second.read, start, body.data, len))) {
            WriteLog("CVykStoreRuntimeHelper::ReadIdxInfo file=%s, return FALSE by ReadFile Failed",
                     pkg.c_str());
            return FALSE;
        }
        if (n > 0) {
            std::memcpy(idx->records.data(), body.data + kIdxHeaderSize % s, 32 * size_t(n));
        }
        loaded[pkg] = std::move(idx);
    }
    idx_ = std::move(loaded);
    return TRUE;
}

// Adds 256 per record file to the total of the package's disk: two packages of 100 files each on
// one letter give 51200. The sums build on what is already there, so a second run without
// ReleaseTempParam between would count everything twice.
BOOL CVykStoreRuntimeHelper::CalculateFormatSpace() {
    for (const auto& pkg : packages_) {
        FILEIDX* idx = PackageIdx(pkg);
        if (idx == nullptr) {
            return FALSE;
        }
        diskSpace_[pkg[0]] += double(idx->header.fileCount) * 256.0;
    }
    return TRUE;
}

// Returns a borrowed pointer, null for an unknown package. It stays valid until ReadIdxInfo
// replaces idx_ or ReleaseTempParam clears it, so neither may run while another thread works with
// an entry. The contents need the entry's own lock.
FILEIDX* CVykStoreRuntimeHelper::PackageIdx(const std::string& package) {
    auto it = idx_.find(package);
    return it == idx_.end() ? nullptr : it->second.get();
}

// Records a disk error when a failed call ended with a lost network name. It reads the thread's
// last error, so it has to be called before anything that could overwrite that value.
void CVykStoreRuntimeHelper::MarkNetError(const std::string& package) {
    if (GetLastError() == ERROR_NETNAME_DELETED && !IsDiskError(package[0])) {
        AddDiskError(DISK_ERROR{package[0], UINT64(Now32()), 5});
    }
}

// Stores one file's entry either on disk or in memory, as toDisk says: the disk path leaves the
// record in memory alone, and the memory path writes nothing. Holding indexLock_ throughout keeps
// two updates from mixing their header writes. An entry without segments is refused; emptying a
// file is the work of ResetRecFileIdx.
BOOL CVykStoreRuntimeHelper::UpdateOneRecFileIdx(const std::string& package, DWORD fileID,
                                                 const ONE_FILE_IDX* one, BOOL toDisk, DWORD fromSeg) {
    const ULONGLONG start = GetTickCount64();
    CAutoLock guard(indexLock_);
    FILEIDX* idx = PackageIdx(package);
    if (idx == nullptr) {
        WriteLog(
            "CVykStoreRuntimeHelper::UpdateOneRecFileIdx--failed by m_mPackageToIdx find fileID=%u---%s--",
            fileID, package.c_str());
        RaiseError(store_, param_, 0, STOR_INDEX_ERROR, package.c_str());
        return FALSE;
    }
    if (fileID >= idx->header.fileCount || one->fileIdx.segRecNums == 0 ||
        one->fileIdx.segRecNums > kMaxSegPerFile) {
        WriteLog("CVykStoreRuntimeHelper::UpdateOneRecFileIdx--failed by "
                 "fileID=%u-pOneFileIdx->fileIdx.segRecNums %u--%s--",
                 fileID, one->fileIdx.segRecNums, package.c_str());
        return FALSE;
    }
    if (toDisk) {
        auto it = handles_.find(package);
        // A package without handles, or one on a read-only disk, goes on with an invalid handle
        // and so ends in the failure branch below with code 1.
        HANDLE main = it == handles_.end() ? INVALID_HANDLE_VALUE : it->second.write;
        HANDLE ref = it == handles_.end() ? INVALID_HANDLE_VALUE : it->second.refWrite;
        const int failed = WriteOneRecFileIdxToBothCopies(idx, main, ref, fileID, one, fromSeg);
        if (failed != 0) {
            MarkNetError(package);
            WriteLog("CVykStoreRuntimeHelper::UpdateOneRecFileIdx--failed---%s--%u--00%d--", package.c_str(),
                     fileID, failed);
            RaiseError(store_, param_, 0, STOR_INDEX_ERROR, package.c_str());
            // The recording stays listed as far as it reached the record file.
            auto kept = std::make_unique<ONE_FILE_IDX>(*one);
            CAutoLock uguard(unwrittenLock_);
            unwritten_[{package, fileID}] = std::move(kept);
            return FALSE;
        }
        CAutoLock uguard(unwrittenLock_);
        unwritten_.erase({package, fileID});
    } else {
        CAutoLock pkgGuard(idx->lock);
        idx->records[fileID] = one->fileIdx;
    }
    const ULONGLONG spent = GetTickCount64() - start;
    if (spent > 1000) {
        WriteLog("CVykStoreRuntimeHelper::UpdateOneRecFileIdx---%s--%u-last %llu s.", package.c_str(), fileID,
                 (unsigned long long)spent);
    }
    return TRUE;
}

// Returns 0 when both copies were written, 1 when the main copy failed (the reference copy is then
// not touched) and 2 when the reference copy failed. The caller must hold indexLock_, since the
// package lock is let go during the disk writes to keep readers of the table from waiting for
// them.
int CVykStoreRuntimeHelper::WriteOneRecFileIdxToBothCopies(FILEIDX* idx, HANDLE main, HANDLE ref,
                                                           DWORD fileID, const ONE_FILE_IDX* one,
                                                           DWORD fromSeg) {
    FILE_IDX_HEADER header;
    {
        CAutoLock pkgGuard(idx->lock);
        header = idx->header;
    }
    // The main copy has its true checksum again before the reference copy is marked dirty, so a
    // process that stops partway through has at most one copy in the middle of a change.
    const int failed = !WriteOneRecFileIdxToDisk(main, fileID, header, one, 0, fromSeg)  ? 1
                       : !WriteOneRecFileIdxToDisk(ref, fileID, header, one, 1, fromSeg) ? 2
                                                                                         : 0;
    CAutoLock pkgGuard(idx->lock);
    // The header is stored back after a failure as well, so its update count keeps rising and the
    // next attempt does not use the same number again.
    idx->header = header;
    return failed;
}

BOOL CVykStoreRuntimeHelper::WriteOneRecFileIdxToDisk(HANDLE file, DWORD fileID, FILE_IDX_HEADER& header,
                                                      const ONE_FILE_IDX* one, int copy, DWORD fromSeg) {
    // Only the first copy raises the count; the second gets the same header. From 41 in memory,
    // both copies are written with 42.
    if (copy == 0) {
        header.updateCount++;
    }
    // Both copies are marked dirty while their record and entry are written: the first header
    // write carries a checksum that cannot match, the last one the true checksum.
    FILE_IDX_HEADER dirty = header;
    // The inverted checksum differs from the true one in every bit. A return on any failure below
    // leaves this header in place, and the copy then fails to verify until a later update
    // completes on it.
    dirty.crc = Crc32(&dirty, 1276) ^ 0xFFFFFFFFu;
    if (!WriteAt(file, 0, &dirty, sizeof(dirty))) {
        WriteLog("CVykStoreRuntimeHelper::WriteOneRecFileIdxToDisk--return FALSE by first write "
                 "FILE_IDX_HEADER---Handle:%p--FileID:%u--",
                 file, fileID);
        return FALSE;
    }
    if (!WriteAt(file, kIdxHeaderSize + 32ull * fileID, &one->fileIdx, sizeof(FILE_IDX_RECORD))) {
        WriteLog("CVykStoreRuntimeHelper::WriteOneRecFileIdxToDisk--return FALSE by write "
                 "FILE_IDX_RECORD---Handle:%p--FileID:%u--",
                 file, fileID);
        return FALSE;
    }
    const DWORD seg = one->fileIdx.segRecNums;
    if (seg > kMaxSegPerFile) {
        WriteLog("CVykStoreRuntimeHelper::WriteOneRecFileIdxToDisk--return FALSE by overload "
                 "MAX_SEG_PER_FILE---Handle:%p--FileID:%u--Seg:%u",
                 file, fileID, seg);
        return FALSE;
    }
    // A record with no segments, as ResetRecFileIdx writes, has no segment entries to store; the
    // guard also keeps seg - 1 from wrapping around.
    if (seg > 0) {
        // Segments before fromSeg are taken as already on disk, and the cap makes sure that at
        // least the last one is written, even for a very large fromSeg.
        const DWORD from = std::min(fromSeg, seg - 1);
        // Each file owns a fixed block of 256 entries of 80 bytes behind the record table. With
        // 100 files, file 2, 5 segments and fromSeg 3, the position is the header size + 3200 + 80
        // * (512 + 3) = header size + 44400, and entries 3 and 4 are written.
        const UINT64 pos = kIdxHeaderSize + 32ull * header.fileCount + 80ull * (256ull * fileID + from);
        if (!WriteAt(file, pos, &one->segIdx[from], sizeof(SEGMENT_IDX_RECORD) * (seg - from))) {
            WriteLog("CVykStoreRuntimeHelper::WriteOneRecFileIdxToDisk--return FALSE by write "
                     "SEGMENT_IDX_RECORD---Handle:%p--FileID:%u--",
                     file, fileID);
            return FALSE;
        }
    }
    header.crc = Crc32(&header, 1276);
    if (!WriteAt(file, 0, &header, sizeof(header))) {
        WriteLog("CVykStoreRuntimeHelper::WriteOneRecFileIdxToDisk--return FALSE by second write "
                 "FILE_IDX_HEADER---Handle:%p--FileID:%u--",
                 file, fileID);
        return FALSE;
    }
    return TRUE;
}

// Empties a file's entry on disk first and in memory only after both copies took it, so a failed
// write leaves the record in memory unchanged.
BOOL CVykStoreRuntimeHelper::ResetRecFileIdx(const std::string& package, DWORD fileID) {
    CAutoLock guard(indexLock_);
    FILEIDX* idx = PackageIdx(package);
    auto it = handles_.find(package);
    if (idx == nullptr || it == handles_.end() || fileID >= idx->header.fileCount) {
        return FALSE;
    }
    auto one = std::make_unique<ONE_FILE_IDX>();
    one->fileIdx.fileID = fileID;
    // Status 2 marks a file without a current recording: CheckRecDataExist passes over it and
    // GetLoopRecordFiles counts it.
    one->fileIdx.status = 2;
    if (WriteOneRecFileIdxToBothCopies(idx, it->second.write, it->second.refWrite, fileID, one.get(),
                                       kLastSeg) != 0) {
        WriteLog("CVykStoreRuntimeHelper::ResetRecFileIdx--failed---%s--%u--", package.c_str(), fileID);
        return FALSE;
    }
    {
        CAutoLock uguard(unwrittenLock_);
        // A kept entry describes the recording that is now gone and must not be written back
        // later.
        unwritten_.erase({package, fileID});
    }
    CAutoLock pkgGuard(idx->lock);
    idx->records[fileID] = one->fileIdx;
    return TRUE;
}

// Tries again to write the entries of one disk whose index write failed. Returns TRUE when none is
// left waiting, which includes having had none; those that fail again stay kept. It calls
// UpdateOneRecFileIdx with indexLock_ held, so that lock must allow the same thread to enter
// twice.
BOOL CVykStoreRuntimeHelper::WriteUnwrittenEntries(char letter) {
    CAutoLock guard(indexLock_);
    // The keys are collected first because UpdateOneRecFileIdx erases and replaces elements of
    // unwritten_, which would break a loop running over the map itself.
    std::vector<std::pair<std::string, DWORD>> files;
    {
        CAutoLock uguard(unwrittenLock_);
        for (const auto& [key, one] : unwritten_) {
            if (key.first[0] == letter) {
                files.push_back(key);
            }
        }
    }
    BOOL all = TRUE;
    for (const auto& [package, fileID] : files) {
        // A copy is passed on, since a renewed failure replaces the kept object while the update
        // is still running.
        auto one = std::make_unique<ONE_FILE_IDX>();
        {
            CAutoLock uguard(unwrittenLock_);
            *one = *unwritten_[{package, fileID}];
        }
        FILEIDX* idx = PackageIdx(package);
        bool current = false;
        if (idx != nullptr) {
            CAutoLock pguard(idx->lock);
            const FILE_IDX_RECORD& r = idx->records[fileID];
            // The file may have been emptied or given to another recording since the failure. Only
            // the same CID and begin time with a status other than 2 show that the kept entry
            // still describes it; otherwise it is dropped.
            current = r.status != 2 && r.CID == one->fileIdx.CID && r.beginTime == one->fileIdx.beginTime;
        }
        // Starting from segment 0 writes the full list again, as it is not known how much of it
        // the failed attempt got onto each copy.
        if (current && !UpdateOneRecFileIdx(package, fileID, one.get(), TRUE, 0)) {
            all = FALSE;
            continue;
        }
        WriteLog("CVykStoreRuntimeHelper::WriteUnwrittenEntries %s file %u: %s", package.c_str(), fileID,
                 current ? "written" : "dropped, the file was taken anew");
        CAutoLock uguard(unwrittenLock_);
        unwritten_.erase({package, fileID});
    }
    return all;
}

BOOL CVykStoreRuntimeHelper::FlushIdxFile() {
    CAutoLock guard(indexLock_);
    BOOL flushed = TRUE;
    for (auto& [pkg, h] : handles_) {
        if (h.write == INVALID_HANDLE_VALUE) {
            continue; // a disk opened for reading only
        }
        // The flush stands on the left of && so that it runs even after an earlier one failed;
        // turned around, one bad disk would leave the others unflushed.
        flushed = FlushFileBuffers(h.write) && flushed;
        flushed = FlushFileBuffers(h.refWrite) && flushed;
    }
    return flushed;
}

// Flushes both copies of one package and returns true only if both succeeded. As the duplicated
// handles belong to this call, ReOpenIdxFile or CloseIdxFile may close the originals in the
// meantime.
bool CVykStoreRuntimeHelper::FlushPackageIdx(const std::string& package) {
    // The copies are flushed through handles of their own, outside the index lock: a slow or failing
    // disk must not hold the index updates of the other disks' cameras.
    HANDLE copies[2] = {nullptr, nullptr};
    {
        CAutoLock guard(indexLock_);
        auto it = handles_.find(package);
        if (it == handles_.end() ||
            !DuplicateHandle(GetCurrentProcess(), it->second.write, GetCurrentProcess(), &copies[0], 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            return false;
        }
        if (!DuplicateHandle(GetCurrentProcess(), it->second.refWrite, GetCurrentProcess(), &copies[1], 0,
                             FALSE, DUPLICATE_SAME_ACCESS)) {
            CloseHandle(copies[0]);
            return false;
        }
    }
    const bool main = FlushFileBuffers(copies[0]) != FALSE;
    const bool ref = FlushFileBuffers(copies[1]) != FALSE;
    // The error is saved and set again so that closing the handles cannot hide why a flush failed.
    const DWORD error = GetLastError();
    CloseHandle(copies[0]);
    CloseHandle(copies[1]);
    SetLastError(error);
    return main && ref;
}

// Closes and opens anew the handles of one disk's packages, keeping their sector size. It stops at
// the first package that fails; the packages after it keep their old handles. Both locks are held
// so that no update or segment read uses a handle while it is being exchanged.
BOOL CVykStoreRuntimeHelper::ReOpenIdxFile(char letter) {
    CAutoLock guard(indexLock_);
    CAutoLock hguard(handleLock_);
    for (auto& [pkg, h] : handles_) {
        if (pkg[0] != letter) {
            continue;
        }
        CloseHandles(h, "ReOpenIdxFile", pkg);
        if (!OpenPackageHandles(pkg, h)) {
            WriteLog("ReOpenIdxFile return false by open file failed ==%s==", pkg.c_str());
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CVykStoreRuntimeHelper::CloseIdxFile() {
    CAutoLock guard(indexLock_);
    CAutoLock hguard(handleLock_);
    for (auto& [pkg, h] : handles_) {
        CloseHandles(h, "CloseIdxFile", pkg);
    }
    handles_.clear();
    return TRUE;
}

// Drops what belongs to one opening: tables, kept entries, space sums, disk errors, read-only
// marks and user counts. Handles, package names and the time mark stay; handles are released by
// CloseIdxFile.
BOOL CVykStoreRuntimeHelper::ReleaseTempParam() {
    idx_.clear();
    {
        CAutoLock guard(unwrittenLock_);
        unwritten_.clear();
    }
    // The space map belongs to one opening: a store opened again starts from zero.
    diskSpace_.clear();
    {
        CAutoLock guard(errorLock_);
        diskErrors_.clear();
        readOnly_.clear();
    }
    {
        CAutoLock guard(useLock_);
        diskUsers_.clear();
    }
    WriteLog("ReleaseTempParam--return true--");
    return TRUE;
}

// Gives the caller a snapshot taken under the package lock, to be searched without holding up
// updates. Later changes do not show in it, and an unknown package gives null.
std::unique_ptr<FILEIDXTMPCOPY> CVykStoreRuntimeHelper::GetPackageIdxInfoCopy(const std::string& package) {
    FILEIDX* idx = PackageIdx(package);
    if (idx == nullptr) {
        return nullptr;
    }
    CAutoLock guard(idx->lock);
    auto copy = std::make_unique<FILEIDXTMPCOPY>();
    copy->header = idx->header;
    copy->records = idx->records;
    return copy;
}

DWORD CVykStoreRuntimeHelper::GetPackageSectorSize(const std::string& package) {
    CAutoLock guard(handleLock_);
    auto it = handles_.find(package);
    return it == handles_.end() ? 0 : it->second.sectorSize;
}

// Copies the first n segment entries of a file to out, which must have room for n. Asking for 0
// succeeds and leaves out untouched.
BOOL CVykStoreRuntimeHelper::ReadOneRecFileSegIdx(const std::string& package, DWORD fileID, DWORD n,
                                                  SEGMENT_IDX_RECORD* out) {
    if (n > kMaxSegPerFile) {
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u) return FALSE by segNum overload", package.c_str(), fileID,
                 n);
        return FALSE;
    }
    FILEIDX* idx = PackageIdx(package);
    if (idx == nullptr) {
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u) return FALSE by m_mPackageToIdx Failed", package.c_str(),
                 fileID, n);
        return FALSE;
    }
    DWORD fileCount;
    {
        CAutoLock guard(idx->lock);
        fileCount = idx->header.fileCount;
    }
    if (fileID >= fileCount) {
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u) return FALSE by fileID too large", package.c_str(), fileID,
                 n);
        return FALSE;
    }
    if (n == 0) {
        return TRUE;
    }
    // An entry whose write failed lists the file's present recording as far as it reached the file.
    {
        FILE_IDX_RECORD now;
        {
            CAutoLock guard(idx->lock);
            now = idx->records[fileID];
        }
        CAutoLock uguard(unwrittenLock_);
        auto kept = unwritten_.find({package, fileID});
        // The same test as in WriteUnwrittenEntries: a kept entry of an earlier recording must not
        // answer for the present one.
        if (kept != unwritten_.end() && now.status != 2 && now.CID == kept->second->fileIdx.CID &&
            now.beginTime == kept->second->fileIdx.beginTime) {
            std::memcpy(out, kept->second->segIdx, sizeof(SEGMENT_IDX_RECORD) * n);
            return TRUE;
        }
    }
    // Held until the read is done, so that ReOpenIdxFile cannot close the handle during it.
    CAutoLock guard(handleLock_);
    auto it = handles_.find(package);
    if (it == handles_.end() || it->second.read == INVALID_HANDLE_VALUE) {
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u) return FALSE by m_mPackToIdxWrite Failed", package.c_str(),
                 fileID, n);
        return FALSE;
    }
    const DWORD s = it->second.sectorSize;
    if (s == 0) {
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u) return FALSE by GetPackageSectorSize", package.c_str(),
                 fileID, n);
        return FALSE;
    }
    const UINT64 p = kIdxHeaderSize + 32ull * fileCount + UINT64(kSegBlockSize) * fileID;
    const DWORD l = 80 * n;
    // The read is widened to whole sectors. With p = 50000, a sector size of 4096 and n = 5, base
    // is 49152, the entries start 848 bytes into the buffer, and 848 + 400 = 1248 bytes round up
    // to one sector.
    const UINT64 base = p - p % s;
    const DWORD len = RoundUp(DWORD(p % s) + l, s);
    AlignedBuffer buf(len);
    if (buf.data == nullptr) {
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u, %u) return FALSE by VirtualAlloc", package.c_str(), fileID,
                 n, len);
        return FALSE;
    }
    // The sector-rounded read of the last file's block passes the index file's end: it ends there.
    if (!ReadAt(it->second.read, base, buf.data, len, DWORD(p % s) + l)) {
        MarkNetError(package);
        WriteLog("ReadOneRecFileSegIdx(%s, %u, %u) return FALSE by ReadFile GetLastError %u bufferSize %u "
                 "seekPos %llu",
                 package.c_str(), fileID, n, GetLastError(), len, (unsigned long long)base);
        return FALSE;
    }
    std::memcpy(out, buf.data + p % s, l);
    return TRUE;
}

namespace {
// True when the spans a to b and begin to end share time: the first covers the second, or one of
// its ends falls inside. Merely touching is not enough: 100 to 200 does not meet 200 to 300.
bool Meets(UINT64 a, UINT64 b, UINT64 begin, UINT64 end) {
    return (a <= begin && end <= b) || (begin <= a && a < end) || (begin < b && b <= end);
}
} // namespace

// Tells whether any recording lies in the span from a to b. The file's own times are tested first
// to spare disk reads, then its segments, because a file can have gaps: one from 100 to 500 with
// segments 100 to 200 and 400 to 500 has nothing for 250 to 300. A file whose segments cannot be
// read is skipped.
BOOL CVykStoreRuntimeHelper::CheckRecDataExist(DWORD a, DWORD b) {
    std::vector<std::string> ordered;
    for (auto& [pkg, idx] : idx_) {
        ordered.push_back(pkg);
    }
    for (const auto& pkg : ordered) {
        FILEIDX* idx = PackageIdx(pkg);
        // Stays held while ReadOneRecFileSegIdx takes the same lock again, so this lock too must
        // allow repeated entry by one thread.
        CAutoLock guard(idx->lock);
        for (DWORD i = 0; i < idx->records.size(); ++i) {
            const FILE_IDX_RECORD& r = idx->records[i];
            if (r.status == 2 || r.beginTime >= r.endTime) {
                continue;
            }
            if (!Meets(a, b, r.beginTime, r.endTime)) {
                continue;
            }
            std::vector<SEGMENT_IDX_RECORD> segs(kMaxSegPerFile);
            const DWORD n = r.segRecNums > kMaxSegPerFile ? 0 : r.segRecNums;
            if (!ReadOneRecFileSegIdx(pkg, i, n, segs.data())) {
                WriteLog("CVykStoreRuntimeHelper::CheckRecDataExist(%u, %u) %s ReadOneRecFileSegIdx failed",
                         a, b, pkg.c_str());
                continue;
            }
            for (DWORD k = 0; k < n; ++k) {
                const UINT64 sb = Time32(segs[k].segBeginTime), se = Time32(segs[k].segEndTime);
                if (sb > se) {
                    continue;
                }
                if (Meets(a, b, sb, se)) {
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}

DWORD CVykStoreRuntimeHelper::GetLoopRecordFiles() {
    DWORD total = 0;
    for (const auto& pkg : packages_) {
        FILEIDX* idx = PackageIdx(pkg);
        if (idx == nullptr) {
            WriteLog("CVykStoreRuntimeHelper::GetLoopRecordFiles %s return continue by pLock not exist.",
                     pkg.c_str());
            continue;
        }
        CAutoLock guard(idx->lock);
        // Files on a disk with a recorded error are left out, which includes read-only disks as
        // long as the entry made by SetReadOnly stands.
        if (IsDiskError(pkg[0])) {
            continue;
        }
        for (const auto& r : idx->records) {
            total += r.status == 2;
        }
    }
    return total;
}

double CVykStoreRuntimeHelper::GetDiskFormatedSpace(char letter) {
    auto it = diskSpace_.find(letter);
    return it == diskSpace_.end() ? 0.0 : it->second;
}

// Leaves two traces: the mark that OpenPackageHandles checks, and a disk error unless the letter
// already has one, which is then kept. RemoveDiskError takes away only the error; the mark lasts
// until ReleaseTempParam.
void CVykStoreRuntimeHelper::SetReadOnly(char letter) {
    CAutoLock guard(errorLock_);
    if (readOnly_.find(letter) == std::string::npos) {
        readOnly_ += letter;
    }
    diskErrors_.emplace(letter, DISK_ERROR{letter, UINT64(Now32()), kReadOnlyDisk});
}

bool CVykStoreRuntimeHelper::IsReadOnly(char letter) {
    CAutoLock guard(errorLock_);
    return readOnly_.find(letter) != std::string::npos;
}

// The first error of a disk wins: emplace does not replace an existing entry, and FALSE tells the
// caller that one was already recorded.
BOOL CVykStoreRuntimeHelper::AddDiskError(const DISK_ERROR& e) {
    CAutoLock guard(errorLock_);
    return diskErrors_.emplace(e.letter, e).second;
}

BOOL CVykStoreRuntimeHelper::RemoveDiskError(char letter) {
    CAutoLock guard(errorLock_);
    return diskErrors_.erase(letter) > 0;
}

BOOL CVykStoreRuntimeHelper::IsDiskError(char letter) {
    CAutoLock guard(errorLock_);
    return diskErrors_.count(letter) > 0;
}

int CVykStoreRuntimeHelper::GetDiskErrorCode(char letter) {
    CAutoLock guard(errorLock_);
    auto it = diskErrors_.find(letter);
    return it == diskErrors_.end() ? 0 : it->second.code;
}

void CVykStoreRuntimeHelper::AddDiskUser(char letter) {
    CAutoLock guard(useLock_);
    diskUsers_[letter]++;
}

// The entry goes when its count reaches zero, so counts never turn negative, and a call for a
// letter without users does nothing.
void CVykStoreRuntimeHelper::RemoveDiskUser(char letter) {
    CAutoLock guard(useLock_);
    auto it = diskUsers_.find(letter);
    if (it != diskUsers_.end() && --it->second <= 0) {
        diskUsers_.erase(it);
    }
}

int CVykStoreRuntimeHelper::DiskUsers(char letter) {
    CAutoLock guard(useLock_);
    auto it = diskUsers_.find(letter);
    return it == diskUsers_.end() ? 0 : it->second;
}

// The mark only moves forward, so updates may arrive in any order: 50 after 80 leaves it at 80.
void CVykStoreRuntimeHelper::UpdateTimeMark(UINT64 value) {
    CAutoLock guard(markLock_);
    if (value > timeMark_) {
        timeMark_ = value;
    }
}

UINT64 CVykStoreRuntimeHelper::GetTimeMark() {
    CAutoLock guard(markLock_);
    return timeMark_;
}

} // namespace quarvane
