// The store's in-memory view of the prepared disks: package list, loaded index headers and file
// records, the index file handles, disk error marks and use counts.
#pragma once

#include "layout.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarvane {

struct FILEIDX {
    CLock lock; // re-entrant lock over records and used flags
    FILE_IDX_HEADER header{};
    std::vector<FILE_IDX_RECORD> records;
    std::vector<LONG> used; // signed-used flags: a write session holds the file
};

struct FILEIDXTMPCOPY {
    FILE_IDX_HEADER header{};
    std::vector<FILE_IDX_RECORD> records;
};

struct DISK_ERROR {
    char letter = 0;
    UINT64 time = 0;
    int code = 0;
};

class CVykStoreRuntimeHelper {
public:
    CVykStoreRuntimeHelper();
    ~CVykStoreRuntimeHelper();

    BOOL SetServiceParam(const SERVICE_PARAM* param);
    BOOL SetStoreManagerPoint(IVykStore* store);
    const SERVICE_PARAM& Param() const { return param_; }
    SERVICE_PARAM& MutableParam() { return param_; }
    IVykStore* Store() const { return store_; }

    BOOL GetAllPackageDir();
    BOOL OpenIdxFile();
    BOOL ReadIdxInfo();
    BOOL CalculateFormatSpace();
    // Writes the file's record and its segments from `fromSeg` on (the last one when kLastSeg).
    static constexpr DWORD kLastSeg = 0xFFFFFFFF;
    BOOL UpdateOneRecFileIdx(const std::string& package, DWORD fileID, const ONE_FILE_IDX* idx, BOOL toDisk,
                             DWORD fromSeg = kLastSeg);
    BOOL WriteOneRecFileIdxToDisk(HANDLE file, DWORD fileID, FILE_IDX_HEADER& header, const ONE_FILE_IDX* idx,
                                  int copy, DWORD fromSeg = kLastSeg);
    // Writes the record of a file that holds no recordings ({fileID, status 2}) into both index
    // copies and memory.
    BOOL ResetRecFileIdx(const std::string& package, DWORD fileID);
    BOOL FlushIdxFile();
    // Writes out both index copies of one package (after the first entry of a file a camera took).
    [[nodiscard]] bool FlushPackageIdx(const std::string& package);
    BOOL ReOpenIdxFile(char letter);
    // Writes out the index entries of the disk's files whose write failed (see unwritten_); false
    // when one still fails. Entries of files taken anew since are dropped.
    BOOL WriteUnwrittenEntries(char letter);
    BOOL CloseIdxFile();
    BOOL ReleaseTempParam();

    std::unique_ptr<FILEIDXTMPCOPY> GetPackageIdxInfoCopy(const std::string& package);
    BOOL ReadOneRecFileSegIdx(const std::string& package, DWORD fileID, DWORD n, SEGMENT_IDX_RECORD* out);
    DWORD GetPackageSectorSize(const std::string& package);
    BOOL CheckRecDataExist(DWORD a, DWORD b);
    DWORD GetLoopRecordFiles();
    double GetDiskFormatedSpace(char letter);

    // A disk that cannot be written (read-only, or no rights): its index is opened for reading only,
    // and it carries an error mark (kReadOnlyDisk) for as long as the store is open.
    void SetReadOnly(char letter);
    bool IsReadOnly(char letter);
    static constexpr int kReadOnlyDisk = 6;
    BOOL AddDiskError(const DISK_ERROR& e);
    BOOL RemoveDiskError(char letter);
    BOOL IsDiskError(char letter);
    int GetDiskErrorCode(char letter);
    void AddDiskUser(char letter);
    void RemoveDiskUser(char letter);
    int DiskUsers(char letter);
    void UpdateTimeMark(UINT64 value);
    UINT64 GetTimeMark();

    // Package list (disk order, then package number) and the loaded index of a package (or null).
    const std::vector<std::string>& Packages() const { return packages_; }
    FILEIDX* PackageIdx(const std::string& package);

private:
    // Writes the record into the main index copy, then the reference copy: 0, or 1 or 2 for the copy
    // that failed. The header is changed on a copy and stored back under the package's lock, so that
    // a reader taking a copy of the index never reads it while it changes.
    int WriteOneRecFileIdxToBothCopies(FILEIDX* idx, HANDLE main, HANDLE ref, DWORD fileID,
                                       const ONE_FILE_IDX* one, DWORD fromSeg);
    struct Handles {
        HANDLE read = INVALID_HANDLE_VALUE;
        HANDLE write = INVALID_HANDLE_VALUE;
        HANDLE refWrite = INVALID_HANDLE_VALUE;
        DWORD sectorSize = 512;
    };
    bool OpenPackageHandles(const std::string& package, Handles& h);
    void CloseHandles(Handles& h, const char* op, const std::string& package);
    void MarkNetError(const std::string& package);

    SERVICE_PARAM param_{};
    IVykStore* store_ = nullptr;
    std::vector<std::string> packages_;
    std::map<std::string, std::unique_ptr<FILEIDX>> idx_;
    std::map<std::string, Handles> handles_;
    CLock handleLock_{4000};
    CLock indexLock_{4000};
    CLock errorLock_;
    std::map<char, DISK_ERROR> diskErrors_;
    std::string readOnly_; // letters of the disks opened for reading only (under errorLock_)
    CLock useLock_;
    std::map<char, int> diskUsers_;
    std::map<char, double> diskSpace_;
    // Index entries whose write to disk failed (a failing or read-only disk), by package and file:
    // the segments of the file's recording are read from here while it is listed so, and written out
    // once the disk is back. A lock of its own, taken last.
    CLock unwrittenLock_;
    std::map<std::pair<std::string, DWORD>, std::unique_ptr<ONE_FILE_IDX>> unwritten_;
    CLock markLock_;
    UINT64 timeMark_ = 0;
};

} // namespace quarvane
