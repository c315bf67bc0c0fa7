// Raw FAT32 volumes of the record store: writing an empty FAT32 file system of 64 KB clusters onto
// the raw volume of a drive letter, and a table of open volumes with sector, FAT and cluster access
// for laying the store out on it (fat32/layout.h).
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

namespace fat32 {

// Last error codes of the volume layer (FAT32_GetLastError), per calling thread.
constexpr int kErrorLock = 1;       // the volume could not be locked (mounted or held by another program)
constexpr int kErrorOpen = 2;       // the volume could not be opened
constexpr int kErrorGeometry = 4;   // drive geometry or partition information could not be read
constexpr int kErrorBuffer = 8;     // a sector buffer could not be had
constexpr int kErrorUnlock = 16;    // the volume could not be unlocked when it was closed
constexpr int kErrorSize = 32;      // the volume's size or sector size does not fit FAT32 with 64 KB clusters
constexpr int kErrorNotStore = 64;  // the volume holds no FAT32 file system written by FormatDisk_Fat32
constexpr int kErrorInUse = 128;    // the file system is marked in use (mounted, or not cleanly dismounted)
constexpr int kErrorTransfer = 256; // a read or write of the volume failed or was cut short
constexpr int kErrorNoRoom = 512;   // the layout does not fit the volume's data area

constexpr int kMaxVolumes = 100;
constexpr DWORD kClusterBytes = 65536;
constexpr DWORD kReservedSectors = 32;
constexpr DWORD kMinClusters = 65536;
constexpr DWORD kMaxClusters = 0x0FFFFFF5; // highest cluster count whose numbers stay below the bad mark
constexpr DWORD kEndOfChain = 0x0FFFFFFF;
// The volume label of a store volume: "qelm" padded with blanks to 11 bytes. Volumes whose label
// carries zero bytes after "qelm    " are accepted as store volumes too.
extern const char kVolumeLabel[11];

#pragma pack(push, 1)
struct BootSector {
    BYTE jump[3];
    char oemName[8];
    WORD bytesPerSector;
    BYTE sectorsPerCluster;
    WORD reservedSectors;
    BYTE numberOfFats;
    WORD rootEntries;
    WORD totalSectors16;
    BYTE media;
    WORD fatSize16;
    WORD sectorsPerTrack;
    WORD heads;
    DWORD hiddenSectors;
    DWORD totalSectors;
    DWORD fatSize;
    WORD flags;
    WORD version;
    DWORD rootCluster;
    WORD fsInfoSector;
    WORD backupBootSector;
    BYTE reserved[12];
    BYTE driveNumber;
    BYTE state; // bit 0: the file system is mounted and not yet cleanly dismounted
    BYTE bootSignature;
    DWORD volumeSerial;
    char label[11];
    char fsType[8];
    BYTE bootCode[420];
    BYTE signature[2];
};
static_assert(sizeof(BootSector) == 512);
static_assert(offsetof(BootSector, bytesPerSector) == 11 && offsetof(BootSector, hiddenSectors) == 28);
static_assert(offsetof(BootSector, fatSize) == 36 && offsetof(BootSector, rootCluster) == 44);
static_assert(offsetof(BootSector, driveNumber) == 64 && offsetof(BootSector, volumeSerial) == 67);
static_assert(offsetof(BootSector, label) == 71 && offsetof(BootSector, fsType) == 82);
static_assert(offsetof(BootSector, signature) == 510);

struct FsInfoSector {
    DWORD leadSignature; // 0x41615252
    BYTE reserved[480];
    DWORD structSignature; // 0x61417272
    DWORD freeCount;
    DWORD nextFree;
    BYTE reserved2[12];
    DWORD trailSignature; // 0xAA550000
};
static_assert(sizeof(FsInfoSector) == 512);
static_assert(offsetof(FsInfoSector, structSignature) == 484 && offsetof(FsInfoSector, freeCount) == 488);
static_assert(offsetof(FsInfoSector, trailSignature) == 508);
#pragma pack(pop)

constexpr DWORD kFsInfoLead = 0x41615252;
constexpr DWORD kFsInfoStruct = 0x61417272;
constexpr DWORD kFsInfoTrail = 0xAA550000;

// The file system that FormatDisk_Fat32 writes onto a volume of the given size.
struct FormatGeometry {
    DWORD bytesPerSector = 0;
    DWORD sectorsPerCluster = 0;
    DWORD totalSectors = 0;
    DWORD fatSize = 0; // sectors of one FAT
    ULONGLONG dataSectors = 0;
    DWORD clusters = 0;
    DWORD freeCount = 0; // clusters free once the root folder has its cluster
};
// False when the sector size is not a power of two from 512 to 4096, when the volume has more than
// 2^32 - 1 sectors, or when its cluster count falls outside the FAT32 range.
bool ComputeFormatGeometry(ULONGLONG partitionBytes, DWORD bytesPerSector, FormatGeometry& out);

// Writes a fresh, empty FAT32 file system onto the raw volume "\\.\<letter>:". The volume must be
// lockable (not mounted, not held). False with the last error code set.
bool FormatDisk_Fat32(char letter);

// The table of open volumes. Start and end may be nested: the table is cleared by the first start
// only and stays until the last end.
int FAT32_StartVolumeTable();
int FAT32_EndVolumeTable();
// Opens, locks and checks a store volume ("\\.\E:"): its boot sector must be one written by
// FormatDisk_Fat32 for this volume, and the file system must not be marked in use. Slot 0 to 99, or
// -1 with the last error code set.
int FAT32_InitDevice(const char* path);
// Unlocks and closes the slot: 0, or -1 for a slot that is not open or (code 16) a failed unlock.
int FAT32_CloseDevice(int slot);
int FAT32_GetLastError();

// Whole sectors at sector-aligned byte positions, into and from buffers aligned to the sector size
// (SectorBuffer). Bytes transferred; anything short of the length is a failure (code 256).
DWORD FAT32_ReadSectors(int slot, ULONGLONG position, void* buffer, DWORD length);
DWORD FAT32_WriteSectors(int slot, ULONGLONG position, const void* buffer, DWORD length);
// Position within the FAT. Reads come from the first FAT; writes go to both (the FATs are mirrored).
DWORD FAT32_ReadFat(int slot, ULONGLONG position, void* buffer, DWORD length);
DWORD FAT32_WriteFat(int slot, ULONGLONG position, const void* buffer, DWORD length);

ULONGLONG FAT32_AllocCluster(int slot);
void FAT32_SetNextCluster(int slot, ULONGLONG cluster);
ULONGLONG FAT32_GetNextCluster(int slot);
ULONGLONG FAT32_GetDataSize(int slot); // bytes of the data area
DWORD FAT32_GetClusterSize(int slot);  // bytes per cluster
DWORD FAT32_GetSectorSize(int slot);
DWORD FAT32_GetClusterCount(int slot); // clusters of the data area (numbers 2 to count + 1)
ULONGLONG FAT32_GetFatBytes(int slot); // bytes of one FAT
ULONGLONG FAT32_ClusterOffset(int slot, ULONGLONG cluster);
// Writes zero sectors over count clusters from the first one; false when a write failed.
bool FAT32_ZeroClusters(int slot, ULONGLONG firstCluster, ULONGLONG count);
// Sets the free count and next free cluster of the FSInfo copy and writes it to its sector and the
// backup; false when a write failed.
bool FAT32_WriteFsInfo(int slot, DWORD freeCount, DWORD nextFree);
// The boot sector copy of an open slot (null for a slot that is not open).
const BootSector* FAT32_GetBootSector(int slot);

// A buffer aligned for unbuffered volume transfers, zero-filled.
class SectorBuffer {
public:
    SectorBuffer() = default;
    explicit SectorBuffer(size_t bytes);
    ~SectorBuffer();
    SectorBuffer(SectorBuffer&& other) noexcept;
    SectorBuffer& operator=(SectorBuffer&& other) noexcept;
    SectorBuffer(const SectorBuffer&) = delete;
    SectorBuffer& operator=(const SectorBuffer&) = delete;

    BYTE* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    BYTE* data_ = nullptr;
    size_t size_ = 0;
};

// FAT date and time of a local time.
WORD FatDate(const SYSTEMTIME& time);
WORD FatTime(const SYSTEMTIME& time);

} // namespace fat32
