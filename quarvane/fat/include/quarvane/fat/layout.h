// The record store laid out directly on an open FAT32 volume (fat32/volume.h): the store folder,
// its package folders and their pre-allocated files, each in one contiguous run of clusters handed
// out in ascending order from cluster 3, with long-name folder entries and FAT chains. No file data
// is written by the layout; FAT32_WriteFileData writes the contents the store needs (package table,
// index heads) at the clusters the layout gave the files, without mounting the volume.
#pragma once

#include "quarvane/fat/volume.h"

#include <atomic>
#include <string>
#include <vector>

namespace fat32 {

struct FileSpec {
    std::string name;   // long name, e.g. "Rec00000.mp4"
    ULONGLONG size = 0; // bytes; at most 4 GB - 1
};

struct FolderSpec {
    std::string name;            // e.g. "Package000"
    std::vector<FileSpec> files; // in the order of their runs
};

// What to lay out, as plain data: the store folder in the root folder, its package folders in
// order, then the files of the store folder itself (laid out after the last package, so that the
// record files keep their clusters whatever the store folder holds).
struct StorePlan {
    std::string storeFolder;
    std::vector<FolderSpec> packages;
    std::vector<FileSpec> storeFiles;
    DWORD recordFiles = 0; // record files among the packages' files (the layout's result)
};

// The counts of a store on a data area of dataSize bytes (all 64-bit):
//   packages P = ceil((D - reserve) / (fileSize * filesPerPackage + 1 GB)),
//   index bytes X = P * filesPerPackage * (recordSize + segments * entrySize),
//   record files F = floor((D - reserve - 2X) / fileSize).
struct StoreCounts {
    ULONGLONG packages = 0;
    ULONGLONG indexBytes = 0;
    ULONGLONG recordFiles = 0;
};
StoreCounts ComputeStoreCounts(ULONGLONG dataSize, ULONGLONG fileSize, DWORD segments, DWORD recordSize,
                               DWORD entrySize, ULONGLONG reserve, DWORD filesPerPackage);

// Names and sizes of the store's tree for the given counts: "_NVR_DIR_", "Package%03d" folders of
// min(filesPerPackage, files left) record files "Rec%05d.mp4" of fileSize bytes and the index files
// "Index00.bin" and "Index01.bin" of headerSize + n * (recordSize + segments * entrySize) bytes, and
// the package table "AllocFiles.des" of 12 + 4 * packages bytes in the store folder. At most 100
// packages; record files beyond P * filesPerPackage are not planned.
StorePlan MakeStorePlan(const StoreCounts& counts, ULONGLONG fileSize, DWORD segments, DWORD headerSize,
                        DWORD recordSize, DWORD entrySize, DWORD filesPerPackage);

// One folder or file of a laid-out store: its path below the root ("_NVR_DIR_/Package000/Rec00000.mp4"),
// its first cluster, its cluster count and its size in bytes (0 for a folder).
struct PlacedItem {
    std::string path;
    bool folder = false;
    ULONGLONG firstCluster = 0;
    ULONGLONG clusters = 0;
    ULONGLONG size = 0;
};

struct StorePlacement {
    std::vector<PlacedItem> items; // in the order their runs were handed out
    ULONGLONG nextCluster = 0;     // first cluster after the last run
    DWORD recordFiles = 0;
    // Each folder's item and the range of its files in items.
    struct FolderFiles {
        size_t folder, first, end;
    };
    std::vector<FolderFiles> folders;

    const PlacedItem* Find(const std::string& path) const;
};

// Hands out the runs of a plan from firstCluster: the store folder, then per package its folder,
// its files in order; then the store folder's files. A folder gets room for its entries ("." and
// "..", a long-name entry per 13 characters and a short entry for each item) and, for a package
// folder, one cluster more.
StorePlacement PlaceStore(const StorePlan& plan, DWORD clusterSize, ULONGLONG firstCluster = 3);

// Lays the plan out on the open slot: folder entries, zeroed folder clusters, FAT chains in both
// FATs, the allocation counter and the FSInfo sectors (free count and next free cluster after the
// layout). progress, when given, goes from 0 to about 80 (read by other threads meanwhile). False with the
// last error code set when the slot is not open, the plan does not fit the data area (512) or a transfer
// failed (256).
bool LayOutStore(int slot, const StorePlan& plan, std::atomic<double>* progress,
                 StorePlacement* placement = nullptr);

// Plans and lays out the store on the data area of the slot (ComputeStoreCounts, MakeStorePlan,
// LayOutStore). The number of record files laid out, or -1.
int FAT32_InitializeStorageMedia(int slot, ULONGLONG fileSize, DWORD segments, DWORD headerSize,
                                 DWORD recordSize, DWORD entrySize, ULONGLONG reserve, DWORD filesPerPackage,
                                 std::atomic<double>* progress, StorePlacement* placement = nullptr);

// Reads or writes bytes of a laid-out file at a byte offset, through whole sectors of the volume
// (sectors only partly covered are read first). False when the span leaves the file or a transfer
// failed.
bool FAT32_WriteFileData(int slot, const PlacedItem& file, ULONGLONG offset, const void* data, DWORD length);
bool FAT32_ReadFileData(int slot, const PlacedItem& file, ULONGLONG offset, void* data, DWORD length);

// The 11-byte short name of an item: upper-case 8.3 when the name fits, else the first six
// characters, "~" and a number that tells apart the items with the same first characters
// (tail 1 upward; fewer leading characters for tails of two or three digits).
std::string ShortName(const std::string& name, bool folder, int tail = 1);

} // namespace fat32
