/*
 * Turns the sizes of a record store into a plan of names, gives each folder and file one run of
 * clusters, and writes the entries and FAT chains that make those runs a FAT32 tree. The plan is
 * checked against the volume before the first sector is written. The writing step walks the placed
 * items with a running index, in the order the placement appended them, so the two orders must
 * change together. Folders are built in memory and written as whole runs; FAT entries pass through
 * one moving window that needs a final flush.
 */
#include "quarvane/fat/layout.h"

#include "volume_internal.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace fat32 {

namespace {

constexpr BYTE kAttrVolume = 0x08;
constexpr BYTE kAttrFolder = 0x10;
constexpr BYTE kAttrFile = 0x20;
// Contains the volume bit 0x08, so a test for a volume label must rule this value out separately.
constexpr BYTE kAttrLongName = 0x0F;
constexpr DWORD kEntryBytes = 32;
constexpr DWORD kNameUnitsPerEntry = 13;
// The size is a multiple of the sector sizes from 512 to 4096, which keeps the window's start
// sector-aligned wherever it moves.
constexpr DWORD kFatWindowBytes = 4u << 20; // one million FAT entries
constexpr DWORD kMaxPackages = 100;
constexpr ULONGLONG kPackageSlack = 0x40000000; // room per package besides its record files

#pragma pack(push, 1)
// The short entry of an item as it lies on the volume, hence the packing and the size checks. The
// first cluster is split over two fields, and the size stays 0 for folders.
struct DirEntry {
    char name[11];
    BYTE attributes;
    BYTE reserved;
    BYTE createTenths;
    WORD createTime;
    WORD createDate;
    WORD accessDate;
    WORD clusterHigh;
    WORD writeTime;
    WORD writeDate;
    WORD clusterLow;
    DWORD size;
};
static_assert(sizeof(DirEntry) == 32);
static_assert(offsetof(DirEntry, clusterHigh) == 20 && offsetof(DirEntry, clusterLow) == 26);
static_assert(offsetof(DirEntry, size) == 28);

// Carries 13 characters of a long name, split 5, 6 and 2. The attributes sit at offset 11 as in
// DirEntry, so a reader can tell the two kinds of entry apart; the cluster field stays 0.
struct LongNameEntry {
    BYTE ordinal;
    WORD name1[5];
    BYTE attributes;
    BYTE type;
    BYTE checksum;
    WORD name2[6];
    WORD cluster;
    WORD name3[2];
};
static_assert(sizeof(LongNameEntry) == 32);
static_assert(offsetof(LongNameEntry, name2) == 14 && offsetof(LongNameEntry, name3) == 28);
#pragma pack(pop)

// Rounds up, for b above zero and a + b - 1 within 64 bits: 13 by 13 gives 1, 14 by 13 gives 2,
// and a = 0 gives 0.
ULONGLONG CeilDiv(ULONGLONG a, ULONGLONG b) {
    return (a + b - 1) / b;
}

DWORD LongEntries(const std::string& name) {
    return DWORD(CeilDiv(name.size(), kNameUnitsPerEntry));
}
// Long-name entries are written even for a name that fits 8.3, so "Rec00000.mp4" (12 characters)
// takes 1 + 1 entries and "AllocFiles.des" (14) takes 2 + 1.
DWORD EntriesOf(const std::string& name) {
    return LongEntries(name) + 1;
}

// Only ASCII passes, because FolderImage::Add widens each byte to one 16-bit name unit. Refusing
// "/" also keeps the item paths unambiguous, since Find splits them at the last slash.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c >= 0x80 || std::strchr("/\\:*?\"<>|", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// Rotates the sum right by one bit before adding each of the 11 characters, blanks included: 0x03
// becomes 0x81, then the next character is added modulo 256. The long-name entries carry the
// result, which ties them to their short entry.
BYTE ShortNameChecksum(const char* shortName) {
    BYTE sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum = BYTE(((sum & 1) << 7) + (sum >> 1) + BYTE(shortName[i]));
    }
    return sum;
}

// Lower case is no obstacle, since ShortName raises it: "Rec00000.mp4" fits with a base of exactly
// 8. "Package000" has 10 characters and does not. A folder name with a point is refused because
// ShortName gives folders no extension.
bool FitsShortName(const std::string& name, bool folder) {
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos ||
        (folder && dot != std::string::npos)) {
        return false;
    }
    for (unsigned char c : base + ext) {
        if (c == ' ' || std::strchr("+,;=[]", c) != nullptr) {
            return false;
        }
    }
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

// Short-name characters: upper case, with blanks, points and characters that 8.3 names refuse
// turned into "_".
std::string ShortChars(const std::string& text) {
    // Blanks and points are left out altogether, while the characters in the list become "_": "a
    // b+c.d" gives "AB_CD".
    std::string out;
    for (char c : Upper(text)) {
        if (c != ' ' && c != '.') {
            out += std::strchr("+,;=[]", c) != nullptr ? '_' : c;
        }
    }
    return out;
}

// The folder entries of one folder, built in memory over its whole run of clusters.
class FolderImage {
public:
    // The buffer starts zero-filled, and a zero first byte marks the end of a FAT folder, so the
    // unused rest of the image needs no further work.
    FolderImage(size_t bytes, const SYSTEMTIME& now) : buffer_(bytes), now_(now) {}
    explicit operator bool() const { return bool(buffer_); }
    const SectorBuffer& Buffer() const { return buffer_; }

    // Appends "." and ".." of a folder whose own entry is self.
    void AddDots(const DirEntry& self, ULONGLONG parentCluster) {
        DirEntry dot = self;
        std::memcpy(dot.name, ".          ", 11);
        dot.attributes = kAttrFolder;
        dot.size = 0;
        Put(&dot);
        DirEntry dotdot = self;
        std::memcpy(dotdot.name, "..         ", 11);
        dotdot.attributes = kAttrFolder;
        dotdot.size = 0;
        SetCluster(dotdot, parentCluster);
        Put(&dotdot);
    }

    // Appends the long-name entries and then the short entry they belong to. The room for the
    // whole group is checked before the first Put, so a false return leaves the image unchanged.
    // entry, when given, receives the short entry, from which AddDots makes the folder's own "."
    // and "..".
    bool Add(const std::string& longName, const std::string& shortName, bool folder, ULONGLONG cluster,
             ULONGLONG size, DirEntry* entry = nullptr) {
        DirEntry e = MakeEntry(shortName, folder, cluster, size);
        if (next_ + EntriesOf(longName) * kEntryBytes > buffer_.size()) {
            return false;
        }
        const BYTE checksum = ShortNameChecksum(e.name);
        const DWORD count = LongEntries(longName);
        // Long-name entries lie in reverse, the last part of the name first and marked with 0x40.
        // "AllocFiles.des" gives ordinal 0x42 with "s", a zero and filler 0xFFFF, then ordinal 1
        // with the first 13 characters. A name of exactly 13 characters fills its entry and gets
        // no zero.
        for (DWORD ordinal = count; ordinal >= 1; --ordinal) {
            LongNameEntry l{};
            l.ordinal = BYTE(ordinal | (ordinal == count ? 0x40 : 0));
            l.attributes = kAttrLongName;
            l.checksum = checksum;
            const size_t first = size_t(ordinal - 1) * kNameUnitsPerEntry;
            for (DWORD i = 0; i < kNameUnitsPerEntry; ++i) {
                const size_t at = first + i;
                const WORD unit = at < longName.size()    ? WORD(BYTE(longName[at]))
                                  : at == longName.size() ? 0
                                                          : 0xFFFF;
                if (i < 5) {
                    l.name1[i] = unit;
                } else if (i < 11) {
                    l.name2[i - 5] = unit;
                } else {
                    l.name3[i - 11] = unit;
                }
            }
            Put(&l);
        }
        Put(&e);
        if (entry != nullptr) {
            *entry = e;
        }
        return true;
    }

    // shortName must hold at least 11 characters, which ShortName supplies by padding. The size is
    // cut to 32 bits here; LayOutStore has already refused files above 0xFFFFFFFF bytes.
    DirEntry MakeEntry(const std::string& shortName, bool folder, ULONGLONG cluster, ULONGLONG size) const {
        DirEntry e{};
        std::memcpy(e.name, shortName.data(), 11);
        e.attributes = folder ? kAttrFolder : kAttrFile;
        e.createTenths = 1;
        const WORD time = FatTime(now_), date = FatDate(now_);
        e.createTime = time == 0 ? 0 : WORD(time - 1);
        e.createDate = date;
        e.accessDate = date;
        e.writeTime = time;
        e.writeDate = date;
        SetCluster(e, cluster);
        e.size = folder ? 0 : DWORD(size);
        return e;
    }

    // Moves the write position without touching the bytes there; the next Put overwrites the entry
    // at that index.
    void Seek(size_t entryIndex) { next_ = entryIndex * kEntryBytes; }

private:
    // Cluster 0x12345 is stored as high 0x0001 and low 0x2345.
    static void SetCluster(DirEntry& e, ULONGLONG cluster) {
        e.clusterHigh = WORD(cluster >> 16);
        e.clusterLow = WORD(cluster);
    }
    void Put(const void* entry) {
        std::memcpy(buffer_.data() + next_, entry, kEntryBytes);
        next_ += kEntryBytes;
    }

    SectorBuffer buffer_;
    SYSTEMTIME now_;
    size_t next_ = 0;
};

// Writes FAT chains through a window of the FAT that is read, changed and written back to both FATs.
class FatWriter {
public:
    explicit FatWriter(int slot)
        : slot_(slot), fatBytes_(FAT32_GetFatBytes(slot)), window_(kFatWindowBytes) {}

    // Links each cluster to the next and ends the last one: Chain(3, 2) sets entry 3 to 4 and
    // entry 4 to the end mark. A count of 0 changes nothing and succeeds.
    bool Chain(ULONGLONG first, ULONGLONG count) {
        for (ULONGLONG c = first; c < first + count; ++c) {
            if (!Set(c, c + 1 == first + count ? kEndOfChain : DWORD(c + 1))) {
                return false;
            }
        }
        return true;
    }

    bool Flush() {
        if (!dirty_) {
            return true;
        }
        // Cleared before the write, so a later Flush does not repeat a failed one; a false return
        // has to end the layout.
        dirty_ = false;
        return FAT32_WriteFat(slot_, start_, window_.data(), length_) == length_;
    }

private:
    bool Set(ULONGLONG entry, DWORD value) {
        const ULONGLONG byte = entry * 4;
        // An entry outside the window moves it. The old window is flushed before start_ and
        // length_ change, because Flush uses both to find its place in the FAT.
        if (!loaded_ || byte < start_ || byte >= start_ + length_) {
            if (!window_ || !Flush()) {
                return false;
            }
            start_ = byte / kFatWindowBytes * kFatWindowBytes;
            if (start_ >= fatBytes_) {
                return false;
            }
            // The last window is shorter when the FAT is not a multiple of 4 MB long.
            length_ = DWORD(std::min<ULONGLONG>(kFatWindowBytes, fatBytes_ - start_));
            loaded_ = FAT32_ReadFat(slot_, start_, window_.data(), length_) == length_;
            if (!loaded_) {
                return false;
            }
        }
        DWORD* slotEntry = reinterpret_cast<DWORD*>(window_.data() + (byte - start_));
        *slotEntry = (*slotEntry & 0xF0000000u) | (value & 0x0FFFFFFFu); // the top four bits are kept
        dirty_ = true;
        return true;
    }

    int slot_;
    ULONGLONG fatBytes_;
    SectorBuffer window_;
    ULONGLONG start_ = 0;
    DWORD length_ = 0;
    bool loaded_ = false;
    bool dirty_ = false;
};

// Short names of the items of one folder, unique within it and stable for the same plan.
class ShortNames {
public:
    std::string Of(const std::string& name, bool folder) {
        if (FitsShortName(name, folder)) {
            std::string s = ShortName(name, folder);
            used_.insert(s);
            return s;
        }
        // Raises the tail until the name is new in this folder: Package000 gets "PACKAG~1",
        // Package009 "PACKA~10" and Package099 "PACK~100". The result depends on the order of the
        // calls, so the same plan gives the same names.
        for (int tail = 1;; ++tail) {
            std::string s = ShortName(name, folder, tail);
            if (used_.insert(s).second) {
                return s;
            }
        }
    }

private:
    std::set<std::string> used_;
};

// Progress within the package loop. Nudge moves the value by 1 for a sign of life but keeps it
// below top, and Set then puts it on the exact step. The step is a whole number: 3 packages give
// 26, so the value ends at 78. A null value turns both into no-ops.
struct Progress {
    std::atomic<double>* value;
    double step;
    double top;
    void Nudge() {
        if (value != nullptr && top > *value + 1) {
            *value += 1;
        }
    }
    void Set(double v) {
        if (value != nullptr) {
            *value = v;
        }
    }
};

// Writes the image over the item's whole run, zeros included, so old data in the folder's clusters
// cannot show up as entries. The image must be as long as the run.
bool WriteRun(int slot, const PlacedItem& item, const SectorBuffer& image) {
    return FAT32_WriteSectors(slot, FAT32_ClusterOffset(slot, item.firstCluster), image.data(),
                              DWORD(image.size())) == image.size();
}

// For failures found here. Where a volume call failed, the callers return false directly and leave
// the code that call set.
bool Fail(int code) {
    SetLastErrorCode(code);
    return false;
}

} // namespace

// Builds 8 + 3 characters without a point, padded with blanks. A file's extension starts at the
// last point and is cut to 3. When the name does not fit, the tail takes its room from the base:
// "AllocFiles.des" with tail 1 becomes "ALLOCF~1DES". For a fitting name the tail is ignored.
std::string ShortName(const std::string& name, bool folder, int tail) {
    const size_t dot = folder ? std::string::npos : name.rfind('.');
    std::string base = ShortChars(name.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : ShortChars(name.substr(dot + 1)).substr(0, 3);
    if (!FitsShortName(name, folder)) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "~%d", tail);
        const size_t keep = std::min<size_t>(base.size(), 8 - std::strlen(suffix));
        base = base.substr(0, keep) + suffix;
    }
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + ext;
}

// Takes the folder whose path equals the part before the last slash and compares only that
// folder's files, so a lookup does not pass through the files of the other packages. Case matters.
// The pointer leads into items and is valid only while that vector is unchanged.
const PlacedItem* StorePlacement::Find(const std::string& path) const {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    for (const FolderFiles& f : folders) {
        if (items[f.folder].path == path) {
            return &items[f.folder];
        }
        if (items[f.folder].path != parent) {
            continue;
        }
        for (size_t i = f.first; i < f.end; ++i) {
            if (items[i].path == path) {
                return &items[i];
            }
        }
    }
    return nullptr;
}

StoreCounts ComputeStoreCounts(ULONGLONG dataSize, ULONGLONG fileSize, DWORD segments, DWORD recordSize,
                               DWORD entrySize, ULONGLONG reserve, DWORD filesPerPackage) {
    StoreCounts c;
    // Also keeps the subtraction below from wrapping and the divisions from a zero divisor; the
    // counts then stay 0.
    if (dataSize <= reserve || fileSize == 0 || filesPerPackage == 0) {
        return c;
    }
    const ULONGLONG space = dataSize - reserve;
    // With 256 MB files, 100 per package and 102400 MB of space, a package takes 25600 + 1024 MB,
    // so 3.85 rounds up to 4 packages. If both index copies together need at most 256 MB, 399
    // record files remain.
    c.packages = CeilDiv(space, fileSize * filesPerPackage + kPackageSlack);
    c.indexBytes = c.packages * filesPerPackage * (recordSize + ULONGLONG(segments) * entrySize);
    c.recordFiles = space > 2 * c.indexBytes ? (space - 2 * c.indexBytes) / fileSize : 0;
    return c;
}

StorePlan MakeStorePlan(const StoreCounts& counts, ULONGLONG fileSize, DWORD segments, DWORD headerSize,
                        DWORD recordSize, DWORD entrySize, DWORD filesPerPackage) {
    StorePlan plan;
    plan.storeFolder = "_NVR_DIR_";
    const ULONGLONG share = recordSize + ULONGLONG(segments) * entrySize;
    ULONGLONG left = counts.recordFiles;
    const ULONGLONG packages = std::min<ULONGLONG>(counts.packages, kMaxPackages);
    // Stops when the record files run out, so no package is planned empty. 399 files at 100 per
    // package give packages of 100, 100, 100 and 99.
    for (ULONGLONG k = 0; k < packages && left > 0; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Package%03u", unsigned(k));
        FolderSpec package{name, {}};
        // File numbers start again at 0 in each package. The index files are sized for this
        // package's n files, so a short last package gets smaller ones.
        const ULONGLONG n = std::min<ULONGLONG>(filesPerPackage, left);
        for (ULONGLONG i = 0; i < n; ++i) {
            char file[24];
            std::snprintf(file, sizeof file, "Rec%05u.mp4", unsigned(i));
            package.files.push_back({file, fileSize});
        }
        package.files.push_back({"Index00.bin", headerSize + n * share});
        package.files.push_back({"Index01.bin", headerSize + n * share});
        plan.packages.push_back(std::move(package));
        plan.recordFiles += DWORD(n);
        left -= n;
    }
    // Added even when no package was planned, so an unusable plan shows in its empty packages list
    // and not in storeFiles.
    plan.storeFiles.push_back({"AllocFiles.des", 12 + 4 * ULONGLONG(plan.packages.size())});
    return plan;
}

StorePlacement PlaceStore(const StorePlan& plan, DWORD clusterSize, ULONGLONG firstCluster) {
    StorePlacement out;
    out.recordFiles = plan.recordFiles;
    ULONGLONG r = firstCluster;
    // The only place where runs are handed out: each starts where the previous one ended, so runs
    // neither overlap nor leave gaps.
    auto place = [&](const std::string& path, bool folder, ULONGLONG clusters, ULONGLONG size) {
        out.items.push_back({path, folder, r, clusters, size});
        r += clusters;
    };
    // The store folder: three entries per package as room for its long and short entries, the
    // store folder's files and its own two entries.
    ULONGLONG storeEntries = 3 * ULONGLONG(plan.packages.size()) + 2;
    for (const FileSpec& f : plan.storeFiles) {
        storeEntries += EntriesOf(f.name);
    }
    for (const FolderSpec& p : plan.packages) {
        if (EntriesOf(p.name) > 3) {
            storeEntries += EntriesOf(p.name) - 3;
        }
    }
    place(plan.storeFolder, true, std::max<ULONGLONG>(1, CeilDiv(storeEntries * kEntryBytes, clusterSize)),
          0);
    for (const FolderSpec& p : plan.packages) {
        const std::string folder = plan.storeFolder + "/" + p.name;
        ULONGLONG entries = 2;
        for (const FileSpec& f : p.files) {
            entries += std::max<DWORD>(2, EntriesOf(f.name));
        }
        // A package of 100 record files and 2 index files needs 2 + 204 entries, or 6592 bytes:
        // one 64 KB cluster plus the extra one. With the store folder in cluster 3, the package
        // folder takes 4 and 5 and its first file starts at 6.
        place(folder, true, CeilDiv(entries * kEntryBytes, clusterSize) + 1, 0);
        const size_t first = out.items.size();
        for (const FileSpec& f : p.files) {
            // An empty file still gets one cluster, so each item has a first cluster to point to.
            place(folder + "/" + f.name, false, std::max<ULONGLONG>(1, CeilDiv(f.size, clusterSize)), f.size);
        }
        // The folder was placed just before its files, hence first - 1. Indexes are kept instead
        // of pointers because items may move as it grows.
        out.folders.push_back({first - 1, first, out.items.size()});
    }
    const size_t first = out.items.size();
    for (const FileSpec& f : plan.storeFiles) {
        place(plan.storeFolder + "/" + f.name, false, std::max<ULONGLONG>(1, CeilDiv(f.size, clusterSize)),
              f.size);
    }
    // The store folder is item 0 but its files come last, so its range is known only now. It goes
    // to the front to keep folders in the order of their runs.
    out.folders.insert(out.folders.begin(), {0, first, out.items.size()});
    out.nextCluster = r;
    return out;
}

bool LayOutStore(int slot, const StorePlan& plan, std::atomic<double>* progressValue,
                 StorePlacement* placementOut) {
    const BootSector* boot = FAT32_GetBootSector(slot);
    if (boot == nullptr) {
        return false;
    }
    const DWORD clusterSize = FAT32_GetClusterSize(slot);
    const DWORD sectorSize = FAT32_GetSectorSize(slot);
    // An empty package list is refused here, which also protects the division by packages further
    // down.
    bool namesOk =
        ValidName(plan.storeFolder) && !plan.packages.empty() && plan.packages.size() <= kMaxPackages;
    for (const FolderSpec& p : plan.packages) {
        namesOk = namesOk && ValidName(p.name);
        for (const FileSpec& f : p.files) {
            namesOk = namesOk && ValidName(f.name) && f.size <= 0xFFFFFFFFull;
        }
    }
    for (const FileSpec& f : plan.storeFiles) {
        namesOk = namesOk && ValidName(f.name) && f.size <= 0xFFFFFFFFull;
    }
    // The whole placement is worked out before the first write. nextCluster is one past the last
    // run, so it may reach the cluster count + 2 but not exceed it.
    StorePlacement placement = PlaceStore(plan, clusterSize, 3);
    // Every run must lie within the data area (cluster numbers 2 to count + 1).
    if (!namesOk || placement.nextCluster > ULONGLONG(FAT32_GetClusterCount(slot)) + 2) {
        return Fail(kErrorNoRoom);
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const size_t packages = plan.packages.size();
    Progress progress{progressValue, double(80 / packages), double(80 / packages * packages)};
    progress.Set(0);

    FatWriter fat(slot);
    size_t index = 0;
    const PlacedItem& storeRun = placement.items[index++];

    // The store folder's entry in the root folder, after the volume label entry.
    SectorBuffer rootSector(sectorSize);
    if (!rootSector) {
        return Fail(kErrorBuffer);
    }
    const ULONGLONG rootAt = FAT32_ClusterOffset(slot, boot->rootCluster);
    if (FAT32_ReadSectors(slot, rootAt, rootSector.data(), sectorSize) != sectorSize) {
        return false;
    }
    const BYTE firstAttributes = rootSector.data()[11];
    // A first byte of 0 means no entry and 0xE5 a deleted one. The root folder is expected to hold
    // at most the label: the store's entries go to index 1 after a label, else to index 0, over
    // whatever is there.
    const bool labelFirst = rootSector.data()[0] != 0 && rootSector.data()[0] != 0xE5 &&
                            (firstAttributes & kAttrVolume) != 0 && firstAttributes != kAttrLongName;
    DirEntry storeEntry{};
    {
        // Edit the root's first sector in place.
        FolderImage rootImage(sectorSize, now);
        if (!rootImage) {
            return Fail(kErrorBuffer);
        }
        // The image starts as zeros, so without this copy the label would be lost when the sector
        // is written back.
        std::memcpy(rootImage.Buffer().data(), rootSector.data(), sectorSize);
        rootImage.Seek(labelFirst ? 1 : 0);
        ShortNames rootNames;
        if (!rootImage.Add(plan.storeFolder, rootNames.Of(plan.storeFolder, true), true,
                           storeRun.firstCluster, 0, &storeEntry) ||
            FAT32_WriteSectors(slot, rootAt, rootImage.Buffer().data(), sectorSize) != sectorSize) {
            return false;
        }
    }

    // Stays in memory through the package loop, since each package adds its entry here; it is
    // written once the store's own files are in as well.
    FolderImage store(size_t(storeRun.clusters) * clusterSize, now);
    if (!store) {
        return Fail(kErrorBuffer);
    }
    store.AddDots(storeEntry, 0);
    ShortNames storeNames;
    if (!fat.Chain(storeRun.firstCluster, storeRun.clusters)) {
        return false;
    }

    for (size_t k = 0; k < packages; ++k) {
        const FolderSpec& p = plan.packages[k];
        const PlacedItem& folderRun = placement.items[index++];
        DirEntry folderEntry{};
        if (!store.Add(p.name, storeNames.Of(p.name, true), true, folderRun.firstCluster, 0, &folderEntry)) {
            return Fail(kErrorNoRoom);
        }
        progress.Nudge();
        FolderImage folder(size_t(folderRun.clusters) * clusterSize, now);
        if (!folder) {
            return Fail(kErrorBuffer);
        }
        // The package's ".." points to the store folder's cluster, while the store folder's own
        // ".." uses 0 for the root.
        folder.AddDots(folderEntry, storeRun.firstCluster);
        ShortNames names;
        if (!fat.Chain(folderRun.firstCluster, folderRun.clusters)) {
            return false;
        }
        for (const FileSpec& f : p.files) {
            // Must be taken for each file, in plan order; skipping one would give all later items
            // the wrong run.
            const PlacedItem& run = placement.items[index++];
            if (!folder.Add(f.name, names.Of(f.name, false), false, run.firstCluster, f.size)) {
                return Fail(kErrorNoRoom);
            }
            if (!fat.Chain(run.firstCluster, run.clusters)) {
                return false;
            }
        }
        progress.Nudge();
        if (!WriteRun(slot, folderRun, folder.Buffer())) {
            return false;
        }
        progress.Set(double(k + 1) * progress.step);
    }
    for (const FileSpec& f : plan.storeFiles) {
        const PlacedItem& run = placement.items[index++];
        if (!store.Add(f.name, storeNames.Of(f.name, false), false, run.firstCluster, f.size)) {
            return Fail(kErrorNoRoom);
        }
        if (!fat.Chain(run.firstCluster, run.clusters)) {
            return false;
        }
    }
    // The store folder's image is complete only now, and the last FAT window is still in memory,
    // so without the flush the latest chains would be missing from the volume.
    if (!WriteRun(slot, storeRun, store.Buffer()) || !fat.Flush()) {
        return false;
    }
    // The allocation counter and FSInfo on the volume follow the layout.
    FAT32_SetNextCluster(slot, placement.nextCluster);
    // Counts from cluster 2, which lies below the layout's first run at 3 but is in use by the
    // root folder. A nextCluster of 4102 means clusters 2 to 4101, or 4100 used.
    const DWORD used = DWORD(placement.nextCluster - 2);
    if (!FAT32_WriteFsInfo(slot, FAT32_GetClusterCount(slot) - used, DWORD(placement.nextCluster))) {
        return false;
    }
    // Filled only on success; after a failure the caller's placement is unchanged.
    if (placementOut != nullptr) {
        *placementOut = std::move(placement);
    }
    return true;
}

int FAT32_InitializeStorageMedia(int slot, ULONGLONG fileSize, DWORD segments, DWORD headerSize,
                                 DWORD recordSize, DWORD entrySize, ULONGLONG reserve, DWORD filesPerPackage,
                                 std::atomic<double>* progress, StorePlacement* placement) {
    if (FAT32_GetBootSector(slot) == nullptr) {
        return -1;
    }
    const StoreCounts counts = ComputeStoreCounts(FAT32_GetDataSize(slot), fileSize, segments, recordSize,
                                                  entrySize, reserve, filesPerPackage);
    const StorePlan plan =
        MakeStorePlan(counts, fileSize, segments, headerSize, recordSize, entrySize, filesPerPackage);
    // Happens when the data area is no larger than the reserve, when the index files would take
    // all the space, or when the file size or files per package is 0.
    if (plan.packages.empty()) {
        Fail(kErrorNoRoom);
        return -1;
    }
    if (!LayOutStore(slot, plan, progress, placement)) {
        return -1;
    }
    return int(plan.recordFiles);
}

namespace {

// Moves bytes between a laid-out file and the caller through the whole sectors that hold them.
bool FileTransfer(int slot, const PlacedItem& file, ULONGLONG offset, BYTE* data, DWORD length, bool write) {
    const DWORD sectorSize = FAT32_GetSectorSize(slot);
    // A sector size of 0 stands for a slot that is not open. Testing offset first keeps file.size
    // - offset from wrapping, and the subtraction avoids an overflow that offset + length could
    // have.
    if (sectorSize == 0 || file.folder || offset > file.size || length > file.size - offset) {
        return false;
    }
    // Adding the offset directly works only because a file is one contiguous run; no FAT chain is
    // followed.
    const ULONGLONG at = FAT32_ClusterOffset(slot, file.firstCluster) + offset;
    const ULONGLONG start = at / sectorSize * sectorSize;
    const ULONGLONG end = CeilDiv(at + length, sectorSize) * sectorSize;
    SectorBuffer span(size_t(end - start));
    if (!span) {
        return Fail(kErrorBuffer);
    }
    const DWORD spanBytes = DWORD(span.size());
    // A write that covers whole sectors needs nothing from the volume.
    const bool read = !write || start != at || end != at + length;
    if (read && FAT32_ReadSectors(slot, start, span.data(), spanBytes) != spanBytes) {
        return false;
    }
    if (!write) {
        std::memcpy(data, span.data() + (at - start), length);
        return true;
    }
    std::memcpy(span.data() + (at - start), data, length);
    return FAT32_WriteSectors(slot, start, span.data(), spanBytes) == spanBytes;
}

} // namespace

bool FAT32_WriteFileData(int slot, const PlacedItem& file, ULONGLONG offset, const void* data, DWORD length) {
    // The const is cast away only to share one function; with write set, FileTransfer only reads
    // from data.
    return FileTransfer(slot, file, offset, static_cast<BYTE*>(const_cast<void*>(data)), length, true);
}

bool FAT32_ReadFileData(int slot, const PlacedItem& file, ULONGLONG offset, void* data, DWORD length) {
    return FileTransfer(slot, file, offset, static_cast<BYTE*>(data), length, false);
}

} // namespace fat32
