// Drive letters, volumes and free space, answered from the drive table of the program folder.
//
// The drive table is the text file "drives.conf" in the program folder, one drive per line:
//
//   # letter  target                 options
//   E:        /srv/tavo/disk-e       capacity=2048000 alloc=reserved type=fixed label=REC_E
//   F:        "/srv/my disks/f"      capacity=1025 alloc=sparse
//   G:        /dev/sdb1              type=fixed
//   H:        /var/tmp/h.img         sector=4096
//
// The target is a folder, a block device or an image file (quoted when it holds blanks; a relative
// path is taken from the program folder). Options:
//   capacity=MB      declared size of the volume; free space is this minus the bytes of the folder
//   alloc=reserved   pre-allocated files take their space at once (fallocate; the default)
//   alloc=sparse     pre-allocated files stay sparse (demo and tests); ReserveFileSpace still
//                    gives a file its blocks
//   alloc=thin       as sparse, and ReserveFileSpace gives no blocks either: a drive whose files
//                    take only what is written into them (demo and test drives that record little)
//   type=fixed|removable|remote|cdrom|ramdisk   answer of GetDriveType (default fixed)
//   label=TEXT serial=HEX fs=NAME               answers of GetVolumeInformation
//   sector=BYTES     bytes per sector (default: from the device, else 512)
// Blank lines and lines starting with '#' or ';' are ignored; the last line needs no newline. A line
// that is no drive (a bad letter, no target, an unknown option or a value that does not fit) is left
// out of the table and named by DriveTableErrors.
#pragma once

#include "platform/win32/types.h"

#include <optional>
#include <string>
#include <vector>

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_PERSISTENT_ACLS 0x00000008u
#define FILE_SUPPORTS_SPARSE_FILES 0x00000040u

namespace win32 {

struct DriveEntry {
    enum Kind { Folder, Device, Image };
    char letter = 0;    // 'A'..'Z'
    std::string target; // Linux path
    Kind kind = Folder;
    ULONGLONG capacityMb = 0; // 0: not declared
    bool sparse = false;      // alloc=sparse or alloc=thin
    bool thin = false;        // alloc=thin
    UINT type = DRIVE_FIXED;
    std::string label;
    DWORD serial = 0;
    std::string fsName = "NTFS";
    DWORD sectorSize = 0; // 0: from the device, else 512
};

// The drive table of the current program folder (read again when the file changes).
std::vector<DriveEntry> DriveTable();
std::optional<DriveEntry> FindDrive(char letter);
// The drive whose folder holds the Linux path, if any.
std::optional<DriveEntry> DriveOfNativePath(const std::string& nativePath);
// The lines of the table that are no drive, each as "FILE:LINE: cause"; empty when all are.
std::vector<std::string> DriveTableErrors();
// Why the drive of a letter cannot hold a store now: "drive E: is not in the drive table FILE" or
// "drive E: names PATH, which does not exist"; empty when its target is there. `missingPath` gets
// the table's file or the target, `inTable` whether the letter has a line.
std::string MissingDriveCause(char letter, std::string* missingPath = nullptr, bool* inTable = nullptr);
// Adds a line at the end of the table (a last line without its newline stays a line of its own);
// false, with the cause in `error`, when the file cannot be written.
bool AddDriveLine(const std::string& line, std::string* error = nullptr);
// Forgets the cached table, so that the next call reads the file again.
void ReloadDriveTable();
// Bytes per sector of the drive: the table's value, else the device's logical block size, else 512.
DWORD DriveSectorSize(const DriveEntry& drive);
// Bytes per sector of the device holding a Linux path (512 when unknown).
DWORD SectorSizeOfPath(const std::string& nativePath);
// Bytes per sector of a device (st_dev) that holds files (512 when unknown).
DWORD SectorSizeOfDevice(ULONGLONG device);

} // namespace win32

DWORD GetLogicalDrives();
UINT GetDriveType(LPCSTR rootPathName);
BOOL GetDiskFreeSpace(LPCSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                      LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);
BOOL GetDiskFreeSpaceEx(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                        PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);
BOOL GetVolumeInformation(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                          LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                          LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize);
#define GetDriveTypeA GetDriveType
#define GetDiskFreeSpaceA GetDiskFreeSpace
#define GetDiskFreeSpaceExA GetDiskFreeSpaceEx
#define GetVolumeInformationA GetVolumeInformation

// Raw volumes ("\\.\E:" opened with CreateFile): lock, unlock, dismount, geometry, partition.
#define FSCTL_LOCK_VOLUME 0x00090018u
#define FSCTL_UNLOCK_VOLUME 0x0009001Cu
#define FSCTL_DISMOUNT_VOLUME 0x00090020u
#define IOCTL_DISK_GET_DRIVE_GEOMETRY 0x00070000u
#define IOCTL_DISK_GET_PARTITION_INFO_EX 0x00070048u

typedef enum _MEDIA_TYPE { Unknown = 0, RemovableMedia = 11, FixedMedia = 12 } MEDIA_TYPE;

typedef struct _DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    MEDIA_TYPE MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
} DISK_GEOMETRY, *PDISK_GEOMETRY;

typedef enum _PARTITION_STYLE {
    PARTITION_STYLE_MBR = 0,
    PARTITION_STYLE_GPT = 1,
    PARTITION_STYLE_RAW = 2
} PARTITION_STYLE;

typedef struct _PARTITION_INFORMATION_MBR {
    BYTE PartitionType;
    BYTE BootIndicator;
    BYTE RecognizedPartition;
    DWORD HiddenSectors;
} PARTITION_INFORMATION_MBR;

typedef struct _PARTITION_INFORMATION_GPT {
    GUID PartitionType;
    GUID PartitionId;
    DWORD64 Attributes;
    WCHAR Name[36];
} PARTITION_INFORMATION_GPT;

typedef struct _PARTITION_INFORMATION_EX {
    PARTITION_STYLE PartitionStyle;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER PartitionLength;
    DWORD PartitionNumber;
    BYTE RewritePartition;
    union {
        PARTITION_INFORMATION_MBR Mbr;
        PARTITION_INFORMATION_GPT Gpt;
    };
} PARTITION_INFORMATION_EX, *PPARTITION_INFORMATION_EX;

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped);
