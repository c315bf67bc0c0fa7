/*
 * Formats a drive letter's volume as an empty FAT32 file system and gives raw, unbuffered access
 * to such volumes through a table of numbered slots. FAT32_InitDevice locks the volume, checks its
 * boot sector, FSInfo and FAT against what FormatDisk_Fat32 writes, and keeps the first two in the
 * slot; later calls compute byte positions from these cached sectors. Reads and writes all go
 * through Transfer. Call FAT32_StartVolumeTable before opening and FAT32_CloseDevice for each slot
 * obtained.
 */
#include "quarvane/fat/volume.h"

#include "volume_internal.h"

#include "platform/win32/win32.h"

#include <array>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

namespace fat32 {

// Space-padded to the 11 bytes of a FAT name. The same bytes go into the boot sector and the root
// folder's label entry, and IsStoreBootSector requires them, so a change here makes volumes
// formatted earlier unopenable.
const char kVolumeLabel[11] = {'q', 'e', 'l', 'm', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

namespace {
// The label as volumes were once written: zero bytes after "qelm    ", which checkers refuse as a label.
const char kZeroPaddedLabel[11] = {'q', 'e', 'l', 'm', ' ', ' ', ' ', ' ', 0, 0, 0};
} // namespace

namespace {

// Unbuffered transfers need memory aligned to the sector size; 4096 is the largest size
// ValidSectorSize accepts, so it suits the smaller ones too.
constexpr size_t kBufferAlignment = 4096;
constexpr DWORD kZeroBlockSectors = 128;
constexpr BYTE kMountedState = 0x01;            // boot sector state bit set while a system has it mounted
constexpr DWORD kCleanShutdownBit = 0x08000000; // FAT entry 1: cleared while the volume is in use

// Kept per thread. Successful transfers leave an older code in place, so it means something only
// after a call has reported failure.
thread_local int t_lastError = 0;

void Fail(int code) {
    t_lastError = code;
}

// State of one open volume. The handle holds the volume lock for as long as the slot is in use.
struct Slot {
    bool inUse = false;
    HANDLE volume = INVALID_HANDLE_VALUE;
    // Byte offset added to FAT, FSInfo and cluster positions, but not to those given to
    // FAT32_ReadSectors and FAT32_WriteSectors.
    ULONGLONG base = 0;
    // Cluster 2 holds the root folder, so 3 is the first one to hand out.
    ULONGLONG nextCluster = 3;
    DWORD sectorSize = 0;
    // Raw sector as read at open; sector counts and FAT positions are taken from it without
    // reading the disk again.
    SectorBuffer boot;
    SectorBuffer fsInfo;
};

// The lock covers the user count and the reserving and clearing of slots; disk transfers run
// outside it.
struct VolumeTable {
    std::mutex lock;
    int users = 0;
    std::array<Slot, kMaxVolumes> slots;
};

VolumeTable& Table() {
    static VolumeTable table;
    return table;
}

// Maps a slot number to its state, or to null when it is out of range or not in use. The public
// calls turn that null into 0, false, -1 or a null pointer.
Slot* OpenSlot(int slot) {
    if (slot < 0 || slot >= kMaxVolumes) {
        return nullptr;
    }
    Slot& s = Table().slots[size_t(slot)];
    return s.inUse ? &s : nullptr;
}

const BootSector& Boot(const Slot& s) {
    return *reinterpret_cast<const BootSector*>(s.boot.data());
}
// Gives write access to the cached sector. A change reaches the disk only when FAT32_WriteFsInfo
// writes the whole sector out.
FsInfoSector& FsInfo(const Slot& s) {
    return *reinterpret_cast<FsInfoSector*>(s.fsInfo.data());
}

bool Control(HANDLE volume, DWORD code, void* out = nullptr, DWORD outSize = 0) {
    DWORD returned = 0;
    return DeviceIoControl(volume, code, nullptr, 0, out, outSize, &returned, nullptr) != FALSE;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only raw volumes of a drive letter are opened: "\\.\E:".
HANDLE OpenRaw(const char* path) {
    // The tests run left to right and stop at the first mismatch, so no character past the
    // terminator is read. "\\.\PhysicalDrive0" fails at path[5], which is 'h' and not ':'.
    if (path == nullptr || std::strncmp(path, "\\\\.\\", 4) != 0 || !IsLetter(path[4]) || path[5] != ':' ||
        path[6] != '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // Without buffering, each position, length and buffer address used on this handle must be a
    // multiple of the sector size.
    return CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
}

// Seeks, then reads or writes synchronously. Both steps use the handle's single file pointer, so
// two transfers on the same volume must not overlap.
DWORD Transfer(HANDLE volume, bool write, ULONGLONG position, void* buffer, DWORD length) {
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(position);
    DWORD done = 0;
    if (!SetFilePointerEx(volume, at, nullptr, FILE_BEGIN)) {
        Fail(kErrorTransfer);
        return 0;
    }
    const BOOL ok = write ? WriteFile(volume, buffer, length, &done, nullptr)
                          : ReadFile(volume, buffer, length, &done, nullptr);
    // A short transfer sets the error code but still returns its real count: 512 bytes out of 4096
    // gives 512, which TransferAll reports as false.
    if (!ok || done != length) {
        Fail(kErrorTransfer);
    }
    return ok ? done : 0;
}

bool TransferAll(HANDLE volume, bool write, ULONGLONG position, void* buffer, DWORD length) {
    return Transfer(volume, write, position, buffer, length) == length;
}

// Marks both the fixed offset 510 and the sector's end. With 512-byte sectors these are the same
// two bytes; with 4096 the second pair lands at 4094 and 4095.
void PutSignature(BYTE* sector, DWORD sectorSize) {
    sector[510] = 0x55;
    sector[511] = 0xAA;
    sector[sectorSize - 2] = 0x55;
    sector[sectorSize - 1] = 0xAA;
}

// A power of two shares no bit with the number below it: 512 & 511 is 0, while 1000 & 999 is 992
// and is refused.
bool ValidSectorSize(DWORD bytesPerSector) {
    return bytesPerSector >= 512 && bytesPerSector <= 4096 && (bytesPerSector & (bytesPerSector - 1)) == 0;
}

// Checks that a boot sector is one FormatDisk_Fat32 wrote for a volume of this sector size and length.
bool IsStoreBootSector(const BYTE* sector, DWORD sectorSize, ULONGLONG partitionBytes) {
    const BootSector& b = *reinterpret_cast<const BootSector*>(sector);
    if (sector[510] != 0x55 || sector[511] != 0xAA || b.bytesPerSector != sectorSize ||
        DWORD(b.sectorsPerCluster) * b.bytesPerSector != kClusterBytes || b.reservedSectors == 0 ||
        b.numberOfFats != 2 || b.rootEntries != 0 || b.totalSectors16 != 0 || b.fatSize16 != 0 ||
        b.fatSize == 0 || b.rootCluster != 2 || b.fsInfoSector == 0 || b.fsInfoSector >= b.reservedSectors ||
        std::memcmp(b.fsType, "FAT32   ", 8) != 0 ||
        (std::memcmp(b.label, kVolumeLabel, 11) != 0 && std::memcmp(b.label, kZeroPaddedLabel, 11) != 0)) {
        return false;
    }
    // A volume that claims more sectors than the partition has would lead to positions past its
    // end.
    if (ULONGLONG(b.totalSectors) * sectorSize > partitionBytes) {
        return false;
    }
    // Compared before subtracting, because the unsigned difference below would wrap to a huge
    // cluster count.
    const ULONGLONG metaSectors = ULONGLONG(b.reservedSectors) + 2ull * b.fatSize;
    if (b.totalSectors <= metaSectors) {
        return false;
    }
    // sectorsPerCluster cannot be 0 here: its product with the sector size has already been
    // matched against kClusterBytes. The FAT must also have room for entries 0 and 1 besides one
    // per cluster.
    const ULONGLONG clusters = (b.totalSectors - metaSectors) / b.sectorsPerCluster;
    return clusters >= kMinClusters && clusters <= kMaxClusters &&
           ULONGLONG(b.fatSize) * sectorSize >= (clusters + 2) * 4;
}

} // namespace

// ---- buffers and FAT time ----

SectorBuffer::SectorBuffer(size_t bytes) {
    // Failure to allocate does not throw but leaves the buffer empty, so users test it before use.
    // Zeroing matters as well: FormatDisk_Fat32 sets only the fields that are not zero.
    data_ = static_cast<BYTE*>(::operator new(bytes, std::align_val_t(kBufferAlignment), std::nothrow));
    if (data_ != nullptr) {
        size_ = bytes;
        std::memset(data_, 0, bytes);
    }
}

SectorBuffer::~SectorBuffer() {
    if (data_ != nullptr) {
        ::operator delete(data_, std::align_val_t(kBufferAlignment));
    }
}

SectorBuffer::SectorBuffer(SectorBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    // The source must give up its pointer, or both destructors would free the same block.
    other.data_ = nullptr;
    other.size_ = 0;
}

// Frees the held block before taking over the other one; this is how assigning Slot{} releases a
// slot's sectors. The self-test keeps a buffer from freeing what it is about to keep.
SectorBuffer& SectorBuffer::operator=(SectorBuffer&& other) noexcept {
    if (this != &other) {
        this->~SectorBuffer();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

// Packs the day in bits 0-4, the month in 5-8 and the years since 1980 above them: 15 March 2024
// gives 15 | 3 << 5 | 44 << 9 = 0x586F. Earlier years are stored as 1980.
WORD FatDate(const SYSTEMTIME& t) {
    const int year = t.wYear < 1980 ? 0 : t.wYear - 1980;
    return WORD(t.wDay | (t.wMonth << 5) | (year << 9));
}

// Seconds are stored in steps of two, so odd ones round down: 13:45:31 gives 15 | 45 << 5 | 13 <<
// 11 = 0x6DAF.
WORD FatTime(const SYSTEMTIME& t) {
    return WORD(t.wSecond / 2 | (t.wMinute << 5) | (t.wHour << 11));
}

// ---- the empty file system ----

bool ComputeFormatGeometry(ULONGLONG partitionBytes, DWORD bytesPerSector, FormatGeometry& out) {
    if (!ValidSectorSize(bytesPerSector)) {
        return false;
    }
    const ULONGLONG total = partitionBytes / bytesPerSector;
    if (total > 0xFFFFFFFFull || total <= kReservedSectors) {
        return false; // the boot sector holds a 32-bit sector count: refuse rather than cut it
    }
    FormatGeometry g;
    g.bytesPerSector = bytesPerSector;
    g.sectorsPerCluster = kClusterBytes / bytesPerSector;
    g.totalSectors = DWORD(total);
    const ULONGLONG clusterBytes = ULONGLONG(g.sectorsPerCluster) * bytesPerSector;
    // First estimate: each cluster costs its own bytes plus 4 in each of the two FATs, and the +1
    // rounds up. For 1e9 sectors of 512 this is 3999999872 / 65544 + 1 = 61028.
    ULONGLONG fatSize = ((total - kReservedSectors) * 4) / (clusterBytes + 2 * 4) + 1;
    ULONGLONG clusters = 0;
    // Grows the FAT until it covers its clusters. With 1000004712 sectors of 512, 61028 FAT
    // sectors hold 7811584 entries but 7811583 clusters need 7811585; at 61029 the clusters drop
    // to 7811582 and the loop ends.
    for (;;) {
        if (total <= kReservedSectors + 2 * fatSize) {
            return false;
        }
        g.dataSectors = total - kReservedSectors - 2 * fatSize;
        clusters = g.dataSectors / g.sectorsPerCluster;
        // The FAT holds entries 0 and 1 besides one per cluster.
        if (fatSize * bytesPerSector >= (clusters + 2) * 4) {
            break;
        }
        ++fatSize;
    }
    if (clusters < kMinClusters || clusters > kMaxClusters) {
        return false;
    }
    g.fatSize = DWORD(fatSize);
    g.clusters = DWORD(clusters);
    // The root folder already occupies one cluster.
    g.freeCount = g.clusters - 1;
    // Written only on success; a refused size leaves the caller's structure as it was.
    out = g;
    return true;
}

// Writes only the reserved area, both FATs and the root cluster; the contents of later clusters
// stay on the disk, unreferenced. A write that fails midway leaves the volume partly formatted.
bool FormatDisk_Fat32(char letter) {
    char path[8] = {'\\', '\\', '.', '\\', letter, ':', 0};
    HANDLE volume = OpenRaw(path);
    if (volume == INVALID_HANDLE_VALUE) {
        Fail(kErrorOpen);
        return false;
    }
    if (!Control(volume, FSCTL_LOCK_VOLUME)) {
        CloseHandle(volume);
        Fail(kErrorLock);
        return false;
    }
    // Common exit once the lock is held, on success and failure alike. The dismount comes before
    // the unlock so that Windows drops its view of the old file system and reads the new one at
    // the next access.
    auto finish = [&](bool ok) {
        Control(volume, FSCTL_DISMOUNT_VOLUME);
        Control(volume, FSCTL_UNLOCK_VOLUME);
        CloseHandle(volume);
        return ok;
    };
    DISK_GEOMETRY geometry{};
    PARTITION_INFORMATION_EX partition{};
    if (!Control(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, &geometry, sizeof geometry) ||
        !Control(volume, IOCTL_DISK_GET_PARTITION_INFO_EX, &partition, sizeof partition)) {
        Fail(kErrorGeometry);
        return finish(false);
    }
    FormatGeometry g;
    // The length is signed, so it is tested before the cast could turn a negative value into a
    // huge size.
    if (partition.PartitionLength.QuadPart <= 0 ||
        !ComputeFormatGeometry(ULONGLONG(partition.PartitionLength.QuadPart), geometry.BytesPerSector, g)) {
        Fail(kErrorSize);
        return finish(false);
    }
    const DWORD sectorSize = g.bytesPerSector;
    // These buffers are obtained before the first write, so running out of memory here leaves the
    // disk untouched.
    SectorBuffer bootBuffer(sectorSize), fsInfoBuffer(sectorSize), fatBuffer(sectorSize);
    SectorBuffer zeros(size_t(kZeroBlockSectors) * sectorSize);
    if (!bootBuffer || !fsInfoBuffer || !fatBuffer || !zeros) {
        Fail(kErrorBuffer);
        return finish(false);
    }

    // Fields not assigned below stay zero, and opening relies on that: rootEntries, totalSectors16
    // and fatSize16 must be 0, and state must not carry kMountedState.
    BootSector& boot = *reinterpret_cast<BootSector*>(bootBuffer.data());
    const BYTE jump[3] = {0xEB, 0x5A, 0x90};
    std::memcpy(boot.jump, jump, 3);
    std::memcpy(boot.oemName, "MSWIN4.1", 8);
    boot.bytesPerSector = WORD(sectorSize);
    boot.sectorsPerCluster = BYTE(g.sectorsPerCluster);
    boot.reservedSectors = WORD(kReservedSectors);
    boot.numberOfFats = 2;
    boot.media = 0xF8;
    boot.sectorsPerTrack = WORD(geometry.SectorsPerTrack);
    boot.heads = WORD(geometry.TracksPerCylinder);
    // Partitions of other styles carry no hidden-sectors value; their start stands in for it.
    boot.hiddenSectors = partition.PartitionStyle == PARTITION_STYLE_MBR
                             ? partition.Mbr.HiddenSectors
                             : DWORD(ULONGLONG(partition.StartingOffset.QuadPart) / sectorSize);
    boot.totalSectors = g.totalSectors;
    boot.fatSize = g.fatSize;
    boot.rootCluster = 2;
    boot.fsInfoSector = 1;
    // Copies of the boot sector and FSInfo go to sectors 6 and 7; FAT32_WriteFsInfo finds the
    // latter as 6 + 1.
    boot.backupBootSector = 6;
    boot.driveNumber = 0x80;
    boot.bootSignature = 0x29;
    boot.volumeSerial = DWORD(std::time(nullptr));
    std::memcpy(boot.label, kVolumeLabel, 11);
    std::memcpy(boot.fsType, "FAT32   ", 8);
    PutSignature(bootBuffer.data(), sectorSize);

    FsInfoSector& info = *reinterpret_cast<FsInfoSector*>(fsInfoBuffer.data());
    info.leadSignature = kFsInfoLead;
    info.structSignature = kFsInfoStruct;
    info.freeCount = g.freeCount;
    info.nextFree = 3;
    // Also completes FSInfo's trail signature, whose other two bytes are zero; FAT32_InitDevice
    // checks it.
    PutSignature(fsInfoBuffer.data(), sectorSize);

    DWORD* fat = reinterpret_cast<DWORD*>(fatBuffer.data());
    // The low byte of entry 0 repeats the media byte 0xF8.
    fat[0] = 0x0FFFFFF8;
    // Has kCleanShutdownBit set; without it FAT32_InitDevice would refuse the new volume as in
    // use.
    fat[1] = 0x0FFFFFFF;
    // The root folder is a chain of one cluster.
    fat[2] = kEndOfChain;

    // Reserved area, both FATs and the root cluster start out zero.
    ULONGLONG zeroSectors = 2ull * g.fatSize + kReservedSectors + g.sectorsPerCluster;
    // Zeroing comes first, since it would wipe the structures written below. For 1e9 sectors of
    // 512 it covers 2 * 61028 + 32 + 128 = 122216 sectors: 954 full blocks and a last one of 104.
    ULONGLONG at = 0;
    while (zeroSectors > 0) {
        const DWORD n = DWORD(zeroSectors < kZeroBlockSectors ? zeroSectors : kZeroBlockSectors);
        if (!TransferAll(volume, true, at, zeros.data(), n * sectorSize)) {
            return finish(false);
        }
        at += ULONGLONG(n) * sectorSize;
        zeroSectors -= n;
    }

    const ULONGLONG s = sectorSize;
    bool ok = TransferAll(volume, true, 0, bootBuffer.data(), sectorSize) &&
              TransferAll(volume, true, 1 * s, fsInfoBuffer.data(), sectorSize) &&
              TransferAll(volume, true, 6 * s, bootBuffer.data(), sectorSize) &&
              TransferAll(volume, true, 7 * s, fsInfoBuffer.data(), sectorSize);
    // Both FAT copies begin with the same three entries.
    for (DWORD k = 0; ok && k < 2; ++k) {
        ok = TransferAll(volume, true, (kReservedSectors + ULONGLONG(k) * g.fatSize) * s, fatBuffer.data(),
                         sectorSize);
    }
    if (!ok) {
        return finish(false);
    }

    // The root folder's first entry: the volume label.
    SectorBuffer root(sectorSize);
    if (!root) {
        Fail(kErrorBuffer);
        return finish(false);
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    BYTE* label = root.data();
    std::memcpy(label, kVolumeLabel, 11);
    // Attribute 0x08 marks the entry as the volume label, not a file.
    label[11] = 0x08;
    const WORD time = FatTime(now), date = FatDate(now);
    const WORD created = time == 0 ? 0 : WORD(time - 1);
    std::memcpy(label + 14, &created, 2);
    std::memcpy(label + 16, &date, 2);
    std::memcpy(label + 22, &time, 2);
    std::memcpy(label + 24, &date, 2);
    // Cluster 2 starts right behind the second FAT.
    if (!TransferAll(volume, true, (kReservedSectors + 2ull * g.fatSize) * s, root.data(), sectorSize)) {
        return finish(false);
    }
    return finish(true);
}

// ---- the volume table ----

int FAT32_StartVolumeTable() {
    VolumeTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Only the first user resets the slots; doing it for later ones would forget volumes that
    // others hold open.
    if (table.users++ == 0) {
        for (Slot& s : table.slots) {
            s = Slot{};
        }
    }
    return 0;
}

// Only lowers the count, never below zero. Handles and locks stay as they are, so close each
// volume with FAT32_CloseDevice beforehand.
int FAT32_EndVolumeTable() {
    VolumeTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.users > 0) {
        --table.users;
    }
    return 0;
}

// Reserves a slot under the table lock, then opens and checks the volume outside it, so slow disk
// calls do not hold up other threads. Returns the slot number, or -1 with the slot given back.
int FAT32_InitDevice(const char* path) {
    VolumeTable& table = Table();
    int slot = -1;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        for (int i = 0; i < kMaxVolumes; ++i) {
            if (!table.slots[size_t(i)].inUse) {
                slot = i;
                table.slots[size_t(i)].inUse = true; // reserved while it opens
                break;
            }
        }
    }
    if (slot < 0) {
        return -1;
    }
    Slot& s = table.slots[size_t(slot)];
    // Undoes a partial open. Closing the handle also ends the volume lock, and the slot is cleared
    // only afterwards, while the handle is no longer needed.
    auto release = [&](int code) {
        if (s.volume != INVALID_HANDLE_VALUE) {
            CloseHandle(s.volume);
        }
        std::lock_guard<std::mutex> guard(table.lock);
        s = Slot{};
        Fail(code);
        return -1;
    };
    s.volume = OpenRaw(path);
    if (s.volume == INVALID_HANDLE_VALUE) {
        return release(kErrorOpen);
    }
    // The lock refuses a volume that is mounted or held by another program.
    if (!Control(s.volume, FSCTL_LOCK_VOLUME)) {
        return release(kErrorLock);
    }
    Control(s.volume, FSCTL_DISMOUNT_VOLUME);
    DISK_GEOMETRY geometry{};
    PARTITION_INFORMATION_EX partition{};
    if (!Control(s.volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, &geometry, sizeof geometry) ||
        !Control(s.volume, IOCTL_DISK_GET_PARTITION_INFO_EX, &partition, sizeof partition) ||
        !ValidSectorSize(geometry.BytesPerSector)) {
        return release(kErrorGeometry);
    }
    s.sectorSize = geometry.BytesPerSector;
    s.boot = SectorBuffer(s.sectorSize);
    s.fsInfo = SectorBuffer(s.sectorSize);
    SectorBuffer fat(s.sectorSize);
    if (!s.boot || !s.fsInfo || !fat) {
        return release(kErrorBuffer);
    }
    if (!TransferAll(s.volume, false, 0, s.boot.data(), s.sectorSize)) {
        return release(kErrorTransfer);
    }
    if (!IsStoreBootSector(s.boot.data(), s.sectorSize, ULONGLONG(partition.PartitionLength.QuadPart))) {
        return release(kErrorNotStore);
    }
    const BootSector& boot = Boot(s);
    // These positions come from the boot sector, so they are used only after IsStoreBootSector has
    // confirmed that FSInfo lies within the reserved area.
    if (!TransferAll(s.volume, false, ULONGLONG(boot.fsInfoSector) * s.sectorSize, s.fsInfo.data(),
                     s.sectorSize) ||
        !TransferAll(s.volume, false, ULONGLONG(boot.reservedSectors) * s.sectorSize, fat.data(),
                     s.sectorSize)) {
        return release(kErrorTransfer);
    }
    const FsInfoSector& info = FsInfo(s);
    if (info.leadSignature != kFsInfoLead || info.structSignature != kFsInfoStruct ||
        info.trailSignature != kFsInfoTrail) {
        return release(kErrorNotStore);
    }
    const DWORD fatEntry1 = reinterpret_cast<const DWORD*>(fat.data())[1];
    // Either sign means that a system has the volume mounted or did not shut it down cleanly. A
    // fresh format passes: state is 0 and entry 1 is 0x0FFFFFFF.
    if ((boot.state & kMountedState) != 0 || (fatEntry1 & kCleanShutdownBit) == 0) {
        return release(kErrorInUse);
    }
    s.base = 0;
    // Starts behind the root cluster whatever FSInfo's nextFree says; FAT32_SetNextCluster moves
    // it.
    s.nextCluster = 3;
    return slot;
}

// Closes the handle and frees the slot even when the unlock fails, so -1 must not lead to a second
// close. Cached FSInfo changes are dropped; write them first with FAT32_WriteFsInfo.
int FAT32_CloseDevice(int slot) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return -1;
    }
    const bool unlocked = Control(s->volume, FSCTL_UNLOCK_VOLUME);
    CloseHandle(s->volume);
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        *s = Slot{};
    }
    if (!unlocked) {
        Fail(kErrorUnlock);
        return -1;
    }
    return 0;
}

int FAT32_GetLastError() {
    return t_lastError;
}

void SetLastErrorCode(int code) {
    t_lastError = code;
}

// ---- access to an open volume ----

DWORD FAT32_ReadSectors(int slot, ULONGLONG position, void* buffer, DWORD length) {
    Slot* s = OpenSlot(slot);
    // The position counts bytes from the start of the volume and must be sector-aligned, like the
    // length and the buffer.
    return s ? Transfer(s->volume, false, position, buffer, length) : 0;
}

DWORD FAT32_WriteSectors(int slot, ULONGLONG position, const void* buffer, DWORD length) {
    Slot* s = OpenSlot(slot);
    // The cast only fits the buffer parameter shared with reading; WriteFile does not modify it.
    return s ? Transfer(s->volume, true, position, const_cast<void*>(buffer), length) : 0;
}

// Reads the first FAT copy only. The position is a byte offset within it: entry 1000 is at byte
// 4000, so with 512-byte sectors read from 3584 and look at offset 416.
DWORD FAT32_ReadFat(int slot, ULONGLONG position, void* buffer, DWORD length) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return 0;
    }
    const ULONGLONG first = ULONGLONG(Boot(*s).reservedSectors) * s->sectorSize + s->base;
    return Transfer(s->volume, false, first + position, buffer, length);
}

// Writes the same bytes to each FAT copy in turn. After a 0 the first copy may already differ from
// the second. Keep position + length within FAT32_GetFatBytes, or the write to one copy runs into
// what follows it.
DWORD FAT32_WriteFat(int slot, ULONGLONG position, const void* buffer, DWORD length) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return 0;
    }
    const BootSector& boot = Boot(*s);
    for (DWORD k = 0; k < boot.numberOfFats; ++k) {
        const ULONGLONG fat =
            (ULONGLONG(boot.reservedSectors) + ULONGLONG(k) * boot.fatSize) * s->sectorSize + s->base;
        if (Transfer(s->volume, true, fat + position, const_cast<void*>(buffer), length) != length) {
            return 0;
        }
    }
    return length;
}

// Hands out consecutive numbers by advancing the slot's counter; neither the FAT nor FSInfo is
// touched. 0 means the slot is not open.
ULONGLONG FAT32_AllocCluster(int slot) {
    Slot* s = OpenSlot(slot);
    return s ? s->nextCluster++ : 0;
}

void FAT32_SetNextCluster(int slot, ULONGLONG cluster) {
    if (Slot* s = OpenSlot(slot)) {
        s->nextCluster = cluster;
        FsInfo(*s).nextFree = DWORD(cluster);
    }
}

ULONGLONG FAT32_GetNextCluster(int slot) {
    Slot* s = OpenSlot(slot);
    return s ? s->nextCluster : 0;
}

// Includes a tail too short for a cluster: 1e9 sectors of 512 leave 999877912 data sectors, 24
// more than the 7811546 clusters use.
ULONGLONG FAT32_GetDataSize(int slot) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return 0;
    }
    const BootSector& b = Boot(*s);
    return (ULONGLONG(b.totalSectors) - b.reservedSectors - ULONGLONG(b.numberOfFats) * b.fatSize) *
           s->sectorSize;
}

DWORD FAT32_GetClusterSize(int slot) {
    Slot* s = OpenSlot(slot);
    return s ? DWORD(Boot(*s).sectorsPerCluster) * s->sectorSize : 0;
}

DWORD FAT32_GetSectorSize(int slot) {
    Slot* s = OpenSlot(slot);
    return s ? s->sectorSize : 0;
}

// The division drops the incomplete tail. Numbering starts at 2, so the highest usable cluster is
// this count plus 1.
DWORD FAT32_GetClusterCount(int slot) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return 0;
    }
    const BootSector& b = Boot(*s);
    return DWORD((ULONGLONG(b.totalSectors) - b.reservedSectors - ULONGLONG(b.numberOfFats) * b.fatSize) /
                 b.sectorsPerCluster);
}

ULONGLONG FAT32_GetFatBytes(int slot) {
    Slot* s = OpenSlot(slot);
    return s ? ULONGLONG(Boot(*s).fatSize) * s->sectorSize : 0;
}

// Cluster numbers must be 2 or more, as the subtraction is unsigned. With 32 reserved sectors,
// FATs of 61028 and 128 sectors per cluster, cluster 3 is at sector 32 + 122056 + 128 = 122216,
// byte 62574592.
ULONGLONG FAT32_ClusterOffset(int slot, ULONGLONG cluster) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return 0;
    }
    const BootSector& b = Boot(*s);
    return (b.reservedSectors + ULONGLONG(b.numberOfFats) * b.fatSize + (cluster - 2) * b.sectorsPerCluster) *
               s->sectorSize +
           s->base;
}

// Clears a contiguous run sector by sector without marking it in the FAT. A count of 0 succeeds
// without writing; a failure leaves the sectors before it zeroed.
bool FAT32_ZeroClusters(int slot, ULONGLONG firstCluster, ULONGLONG count) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return false;
    }
    SectorBuffer zero(s->sectorSize);
    if (!zero) {
        Fail(kErrorBuffer);
        return false;
    }
    const ULONGLONG sectors = count * Boot(*s).sectorsPerCluster;
    const ULONGLONG start = FAT32_ClusterOffset(slot, firstCluster);
    for (ULONGLONG i = 0; i < sectors; ++i) {
        if (!TransferAll(s->volume, true, start + i * s->sectorSize, zero.data(), s->sectorSize)) {
            return false;
        }
    }
    return true;
}

// Stores the nextFree passed in over the one FAT32_SetNextCluster cached, so pass the current
// value. The cached sector keeps the new numbers even if writing fails.
bool FAT32_WriteFsInfo(int slot, DWORD freeCount, DWORD nextFree) {
    Slot* s = OpenSlot(slot);
    if (s == nullptr) {
        return false;
    }
    FsInfoSector& info = FsInfo(*s);
    info.freeCount = freeCount;
    info.nextFree = nextFree;
    const BootSector& b = Boot(*s);
    const ULONGLONG sector = b.fsInfoSector;
    bool ok = TransferAll(s->volume, true, sector * s->sectorSize + s->base, s->fsInfo.data(), s->sectorSize);
    // The copy is skipped when the volume has no backup or it would fall outside the reserved
    // area; here 6 + 1 = 7 is below 32.
    if (ok && b.backupBootSector != 0 && b.backupBootSector + sector < b.reservedSectors) {
        ok = TransferAll(s->volume, true, (b.backupBootSector + sector) * s->sectorSize + s->base,
                         s->fsInfo.data(), s->sectorSize);
    }
    return ok;
}

// Points into the slot's own buffer, so it is valid only until FAT32_CloseDevice.
const BootSector* FAT32_GetBootSector(int slot) {
    Slot* s = OpenSlot(slot);
    return s ? &Boot(*s) : nullptr;
}

} // namespace fat32
