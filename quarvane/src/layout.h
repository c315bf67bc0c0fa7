// On-disk records of a prepared recording disk and helpers shared by the whole store.
#pragma once

#include "quarvane/quarvane.h"
#include "platform/win32/win32.h"

#include <cstddef>
#include <string>

#ifndef ERROR_NETNAME_DELETED
#define ERROR_NETNAME_DELETED 64L
#endif

namespace quarvane {

constexpr const char* kStoreDir = "_NVR_DIR_";
constexpr const char* kAllocFile = "AllocFiles.des";
constexpr const char* kAccessTest = "AccessTest";
constexpr const char* kStoreLock = "StoreLock";
constexpr const char* kPackagePrefix = "Package";
constexpr const char* kRecPrefix = "Rec";
constexpr const char* kRecSuffix = ".mp4";
constexpr const char* kIndexMain = "Index00.bin";
constexpr const char* kIndexRef = "Index01.bin";
// Lies in the store folder while the store is open: found at opening, the store was not closed.
constexpr const char* kOpenMark = "StoreOpen";

constexpr DWORD kRecFileSize = 0x10000000; // 256 MB
constexpr DWORD kMetaAreaTop = 0xFE00000;  // meta area grows down from here, I-frame index up
constexpr DWORD kMaxSegPerFile = 256;
constexpr DWORD kFilesPerPackage = 4000;
constexpr DWORD kMaxPackages = 100;
constexpr DWORD kIdxHeaderSize = 1280;
constexpr DWORD kMaxMetaLen = 40960;
constexpr DWORD kMetaMagic = 0x00435A42;
// Camera number of recordings whose camera is no longer known.
constexpr WORD kNoCamera = 0xFFFF;

#pragma pack(push, 1)
struct ALLOC_HEADER {
    DWORD packageCount;
    INT64 formatTime;
};
struct ALLOC_ENTRY {
    WORD packageNo;
    WORD fileNum;
};

struct FILE_IDX_HEADER {
    UINT64 updateCount;
    DWORD version;
    DWORD fileCount;
    BYTE reserved[1260];
    DWORD crc;
};

struct FILE_IDX_RECORD {
    DWORD fileID;
    WORD CID;
    WORD segRecNums;
    DWORD beginTime;
    DWORD endTime;
    BYTE status;
    BYTE posChannel;
    WORD reserved1;
    DWORD reserved2;
    UINT64 metaTypeMask;
};

struct SEGMENT_IDX_RECORD {
    BYTE recType;
    BYTE segState;
    BYTE reserved[2];
    UINT64 segBeginTime;
    UINT64 segEndTime;
    UINT64 firstIFrameTime;
    DWORD reserved2;
    DWORD lastIFrameTime;
    DWORD videoBeginPos;
    DWORD videoEndPos;
    DWORD iframeBeginPos;
    DWORD iframeEndPos;
    DWORD metaCount;
    UINT64 metaTypeMask;
    DWORD firstMetaTime;
    DWORD lastMetaTime;
    DWORD sourceEndPos;
    DWORD sourceBeginPos;
};

struct ONE_FILE_IDX {
    FILE_IDX_RECORD fileIdx;
    SEGMENT_IDX_RECORD segIdx[kMaxSegPerFile];
};

struct EXTRA_MSG_HEADER {
    DWORD magic;
    DWORD totalLen;
    DWORD version;
    DWORD checksum;
    WORD majorType;
    WORD minorType;
    DWORD prevOffset;
};

struct IFRAME_IDX_RECORD {
    INT64 Iframe_abstime;
    DWORD reserved;
    DWORD Iframe_offset;
    DWORD Iframe_length;
    BYTE reserved2[12];
};
#pragma pack(pop)

static_assert(sizeof(ALLOC_HEADER) == 12 && sizeof(ALLOC_ENTRY) == 4);
static_assert(sizeof(FILE_IDX_HEADER) == 1280 && offsetof(FILE_IDX_HEADER, crc) == 1276);
static_assert(sizeof(FILE_IDX_RECORD) == 32 && offsetof(FILE_IDX_RECORD, status) == 16 &&
              offsetof(FILE_IDX_RECORD, metaTypeMask) == 24);
static_assert(sizeof(SEGMENT_IDX_RECORD) == 80 && offsetof(SEGMENT_IDX_RECORD, segBeginTime) == 4 &&
              offsetof(SEGMENT_IDX_RECORD, lastIFrameTime) == 32 &&
              offsetof(SEGMENT_IDX_RECORD, metaCount) == 52 &&
              offsetof(SEGMENT_IDX_RECORD, sourceBeginPos) == 76);
static_assert(sizeof(ONE_FILE_IDX) == 20512);
static_assert(sizeof(EXTRA_MSG_HEADER) == 24 && offsetof(EXTRA_MSG_HEADER, prevOffset) == 20);
static_assert(sizeof(IFRAME_IDX_RECORD) == 32 && offsetof(IFRAME_IDX_RECORD, Iframe_offset) == 12);

constexpr DWORD kOneFileIdxSize = sizeof(ONE_FILE_IDX);
constexpr DWORD kIFrameBufferSize = 0x200000; // the most key-frame index bytes of one segment
constexpr DWORD kSegBlockSize = sizeof(SEGMENT_IDX_RECORD) * kMaxSegPerFile;

inline UINT64 IndexFileSize(DWORD fileCount) {
    return kIdxHeaderSize + UINT64(kOneFileIdxSize) * fileCount;
}

// Stored times are 32-bit; they are always read as unsigned, so that the layout keeps working after 2038.
inline DWORD Time32(UINT64 stored) {
    return static_cast<DWORD>(stored);
}
inline UINT64 StoreTime(DWORD t) {
    return t;
}
// The present time as a stored 32-bit value.
inline DWORD Now32() {
    return static_cast<DWORD>(win32::CurrentTime());
}

// Type bit of a meta major type: 1 << ((type - 0x1001) mod 32), widened with its sign.
inline UINT64 MetaTypeBit(DWORD majorType) {
    const INT32 bit = static_cast<INT32>(1u << ((majorType - 0x1001) % 32));
    return static_cast<UINT64>(static_cast<INT64>(bit));
}
inline bool MaskHolds(UINT64 mask, DWORD majorType) {
    const UINT64 bit = MetaTypeBit(majorType);
    return (mask & bit) == bit;
}

DWORD Crc32(const void* data, size_t len);

inline DWORD RoundDown(DWORD v, DWORD s) {
    return v - v % s;
}
inline DWORD RoundUp(DWORD v, DWORD s) {
    return (v + s - 1) / s * s;
}

std::string StoreFolder(char letter);
std::string JoinPath(const std::string& folder, const char* name);
std::string PackagePath(const std::string& storeFolder, unsigned number);
std::string RecFilePath(const std::string& packagePath, DWORD fileID);
// Bytes per sector of the disk of a path starting with a drive letter (512 when unknown).
DWORD SectorSizeOf(char letter);
bool IsFolder(const std::string& path);
// A system error of a file operation as a text for the log and the caller: "error N", with what it
// means for the errors whose cause is not the disk.
std::string ErrorText(DWORD error);
// The error says the process (or the system) has no file handle left: no fault of the disk.
bool OutOfHandles(DWORD error);

// A recursive lock (critical section) and its scope guard.
class CLock {
public:
    explicit CLock(DWORD spin = 0) { InitializeCriticalSectionAndSpinCount(&cs_, spin); }
    ~CLock() { DeleteCriticalSection(&cs_); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    void Lock() { EnterCriticalSection(&cs_); }
    bool TryLock() { return TryEnterCriticalSection(&cs_) != FALSE; }
    void Unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class CAutoLock {
public:
    explicit CAutoLock(CLock& lock) : lock_(lock) { lock_.Lock(); }
    ~CAutoLock() { lock_.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CLock& lock_;
};

// Page-aligned, zeroed buffers for unbuffered reads and writes.
struct AlignedBuffer {
    static constexpr size_t kPageSize = 4096;
    explicit AlignedBuffer(size_t size);
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    BYTE* data = nullptr;
    size_t size = 0;
};

// Reads len bytes at a 64-bit position of a synchronous handle; true when at least `need` of them
// (all by default) were read: a read that passes the file's end stops there.
bool ReadAt(HANDLE file, UINT64 pos, void* buffer, DWORD len, DWORD need = ~DWORD(0));
bool WriteAt(HANDLE file, UINT64 pos, const void* buffer, DWORD len);

// Clock of the store's timed work (disk checks, index flushes): milliseconds that tests can move.
inline ULONGLONG TickMs() {
    return GetTickCount64();
}

void RaiseError(IVykStore* store, const SERVICE_PARAM& param, int flag, int code, const char* text);

} // namespace quarvane
