// Disk repair: restores torn index copies from the other copy, re-creates lost record files, raises
// old index layouts and writes the package table anew from the package folders found. The new table
// is built aside and replaces the old one only at the end, so a failed or cancelled repair never
// leaves the disk with less than it had.
#include "repair.h"

#include "disk.h"
#include "log.h"
#include "recovery.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace quarvane {
namespace {

// Built in the same folder as the table it replaces, so that the final move in ReplacePackageTable
// is a rename and not a copy between volumes.
constexpr const char* kTableAside = "AllocFiles.new";

// Guards the map of states and the starting and cancelling of repairs. CancelFixDisk holds it
// while it waits for a repair thread to end, so code that runs on such a thread must not take it,
// or both would wait forever.
CLock& FixLock() {
    static CLock lock;
    return lock;
}
// One slot per disk letter, reached with FixLock held. A slot stays after its repair ended, so the
// result can still be asked for and the pointer handed to the thread remains valid; the next
// repair of that disk uses it again.
std::map<char, std::unique_ptr<FixState>>& FixStates() {
    // Never destroyed: a preparation or repair thread may still run while the process exits.
    static auto* states = new std::map<char, std::unique_ptr<FixState>>;
    return *states;
}

// Adds one percent unless that would pass cap. With a cap of 55, a progress of 54 becomes 55 and
// the next call changes nothing, so a package cannot use up the share of the ones after it.
void Step(FixState* st, double cap) {
    if (st->progress + 1 <= cap) {
        st->progress = st->progress + 1;
    }
}

// Package number of a folder name "Package000" to "Package099", or -1.
int PackageNumber(const char* name) {
    // Ten characters are the seven of the prefix and three digits; the length test also keeps the
    // digit loop inside the string.
    if (std::strlen(name) != 10 || std::strncmp(name, kPackagePrefix, 7) != 0) {
        return -1;
    }
    for (int i = 7; i < 10; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
    }
    // "Package012" gives 0 * 100 + 1 * 10 + 2 = 12.
    const int n = (name[7] - '0') * 100 + (name[8] - '0') * 10 + (name[9] - '0');
    return n < int(kMaxPackages) ? n : -1;
}

// Opens one index copy as an existing file for reading and writing.
HANDLE OpenIndex(const std::string& path) {
    return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Resets file i's record to blank and its 256 segment entries to unused, in both copies.
void ResetFileIndex(const std::string& pkg, DWORD i, DWORD n) {
    // n is the package's file count, not a limit for i: the segment blocks start after all n file
    // records, so a wrong n would overwrite another file's segments.
    ONE_FILE_IDX blank{};
    blank.fileIdx.fileID = i;
    blank.fileIdx.status = 2;
    for (auto& seg : blank.segIdx) {
        seg.segState = 2;
    }
    for (const char* name : {kIndexMain, kIndexRef}) {
        HANDLE h = OpenIndex(JoinPath(pkg, name));
        if (h == INVALID_HANDLE_VALUE) {
            // The reference copy is left alone when the main one could not be opened or written.
            return;
        }
        const bool ok =
            WriteAt(h, kIdxHeaderSize + 32ull * i, &blank.fileIdx, sizeof(blank.fileIdx)) &&
            WriteAt(h, kIdxHeaderSize + 32ull * n + UINT64(kSegBlockSize) * i, blank.segIdx, kSegBlockSize);
        CloseHandle(h);
        if (!ok) {
            WriteLog("--RepairFile  reset index of file %u failed.[%s]", i, pkg.c_str());
            return;
        }
    }
}

// A blank entry for file i: no recordings, every segment unused.
void BlankEntry(DWORD i, ONE_FILE_IDX& out) {
    std::memset(&out, 0, sizeof(out));
    out.fileIdx.fileID = i;
    out.fileIdx.status = 2;
    for (auto& seg : out.segIdx) {
        seg.segState = 2;
    }
}

} // namespace

// Leaves out complete in every case: filled with what the scan found, or blank with false
// returned. Only the camera and channel come from known; times, segments and meta types come from
// the record file itself. known must not point into out, because out is cleared before known is
// read.
bool EntryFromRecFile(const std::string& pkg, DWORD i, const FILE_IDX_RECORD* known, BYTE recType,
                      DWORD sector, ONE_FILE_IDX& out) {
    BlankEntry(i, out);
    if (known == nullptr) {
        return false;
    }
    UINT64 metaTypeMask = 0;
    const int n = ScanRecFileSegments(RecFilePath(pkg, i), sector, recType, out.segIdx, &metaTypeMask);
    if (n <= 0) {
        // The scan writes straight into out's segments, so they are blanked again in case it
        // stopped with some of them filled.
        BlankEntry(i, out);
        return false;
    }
    out.fileIdx.CID = known->CID;
    out.fileIdx.posChannel = known->posChannel;
    out.fileIdx.segRecNums = WORD(n);
    // The scan gives the segments in file order, so the first one's begin and the last one's end
    // span the whole file.
    out.fileIdx.beginTime = Time32(out.segIdx[0].segBeginTime);
    out.fileIdx.endTime = Time32(out.segIdx[n - 1].segEndTime);
    out.fileIdx.metaTypeMask = metaTypeMask;
    // Status 0 marks a file with recordings; the blank entries carry 2, and RebuildIndex takes a
    // camera from an old record only when its status is below 2.
    out.fileIdx.status = 0;
    return true;
}

namespace {

// The record type of an entry's first segment when it is one of the known types, else 1.
BYTE KnownRecType(const ONE_FILE_IDX& e) {
    const BYTE t = e.segIdx[0].recType;
    // t & (t - 1) is zero when a single bit is set: 0x04 & 0x03 is 0, so 4 is kept, while 0x06 &
    // 0x05 is 0x04, so 6 becomes 1. Zero is caught by the lower bound.
    return t >= 1 && t <= 0x80 && (t & (t - 1)) == 0 ? t : 1;
}

// An index holds the header, then n file records of 32 bytes, then n segment blocks. With n = 10,
// file 3 has its record at header size + 96 and its segments at header size + 320 + 3 *
// kSegBlockSize. The 64-bit factors keep the offsets of large packages from wrapping.
bool WriteEntry(HANDLE index, DWORD n, DWORD i, const ONE_FILE_IDX& e) {
    return WriteAt(index, kIdxHeaderSize + 32ull * i, &e.fileIdx, sizeof(e.fileIdx)) &&
           WriteAt(index, kIdxHeaderSize + 32ull * n + UINT64(kSegBlockSize) * i, e.segIdx, kSegBlockSize);
}

} // namespace

// Builds a new index from the record files when neither copy verifies, taking just the cameras and
// record types from the old copies. Returns the number of files, or -1 with unknownFiles left at
// 0. The old copies are read until the new index is complete, which is why it is written to a file
// of its own.
long long RebuildIndex(const std::string& pkg, DWORD sector, DWORD& unknownFiles) {
    unknownFiles = 0;
    DWORD n = 0;
    // Files are counted up to the first missing number: with files 0, 1 and 3 the count is 2, and
    // file 3 gets no entry. The limit of 0xFFFF is the largest count that a package table entry
    // can hold in its WORD.
    while (n < 0xFFFF && GetFileAttributes(RecFilePath(pkg, n).c_str()) != INVALID_FILE_ATTRIBUTES) {
        ++n;
    }
    if (n == 0) {
        WriteLog("--RebuildIndex %s: no record files", pkg.c_str());
        return -1;
    }
    // The damaged copies still tell each file's camera where their entries can be read, cut short or
    // not: a copy's own file count places its segment entries when its header verifies.
    std::vector<std::pair<HANDLE, DWORD>> copies;
    for (const char* name : {kIndexMain, kIndexRef}) {
        HANDLE h = CreateFile(JoinPath(pkg, name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            continue;
        }
        FILE_IDX_HEADER ch{};
        const bool sound = ReadAt(h, 0, &ch, sizeof(ch)) && ch.crc == Crc32(&ch, 1276) && ch.fileCount > 0;
        // A copy with an unsound header is still used, with the number of record files standing in
        // for its own count. The main copy is added first, so its records are preferred below.
        copies.emplace_back(h, sound ? ch.fileCount : n);
    }
    const std::string aside = JoinPath(pkg, "Index00.new");
    HANDLE out = CreateFile(aside.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    FILE_IDX_HEADER head{};
    head.updateCount = 1;
    head.version = 3;
    head.fileCount = n;
    // The checksum is taken after the other header fields are set; a field changed later would
    // make VerifyIndexFile reject the copy.
    head.crc = Crc32(&head, 1276);
    ok = ok && WriteAt(out, 0, &head, sizeof(head));
    auto entry = std::make_unique<ONE_FILE_IDX>();
    auto old = std::make_unique<ONE_FILE_IDX>();
    DWORD listed = 0, unknown = 0;
    for (DWORD i = 0; ok && i < n; ++i) {
        const FILE_IDX_RECORD* known = nullptr;
        BYTE recType = 1;
        for (const auto& [c, count] : copies) {
            // A record counts as the file's own when it carries the file's number and is not
            // blank. File records lie before the segment blocks, so they can often be read from a
            // copy whose end was cut off.
            if (i < count && ReadAt(c, kIdxHeaderSize + 32ull * i, &old->fileIdx, sizeof(old->fileIdx)) &&
                old->fileIdx.fileID == i && old->fileIdx.status < 2) {
                known = &old->fileIdx;
                // The segment entries may lie beyond where the copy was cut: the type is then guessed.
                if (ReadAt(c, kIdxHeaderSize + 32ull * count + UINT64(kSegBlockSize) * i, old->segIdx,
                           sizeof(old->segIdx[0]))) {
                    recType = KnownRecType(*old);
                }
                // known points into old, which a read from the next copy would overwrite, so the
                // search has to end at the first match.
                break;
            }
        }
        if (EntryFromRecFile(pkg, i, known, recType, sector, *entry)) {
            ++listed;
        } else if (known == nullptr) {
            // Recordings whose camera no copy names are kept under no camera, in their time order
            // with the others, never offered as a blank file to be written over first.
            FILE_IDX_RECORD nobody{};
            nobody.fileID = i;
            nobody.CID = kNoCamera;
            if (EntryFromRecFile(pkg, i, &nobody, 1, sector, *entry)) {
                ++unknown;
            }
        }
        // Files without recordings are written too, as blank entries, so that each file's place in
        // the index matches its number.
        ok = WriteEntry(out, n, i, *entry);
    }
    for (const auto& copy : copies) {
        CloseHandle(copy.first);
    }
    // Flushed before the move, so that the name of the main copy does not come to stand for data
    // that has not reached the disk.
    ok = ok && FlushFileBuffers(out);
    if (out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
    }
    const std::string main = JoinPath(pkg, kIndexMain), ref = JoinPath(pkg, kIndexRef);
    // The main copy is replaced in one step and the reference copy is made from it afterwards. A
    // stop between the two leaves a sound main copy, from which RestoreIndexCopies can make the
    // other. Both must then verify with n files before the rebuild counts as done.
    ok = ok && MoveFileEx(aside.c_str(), main.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) &&
         CopyFile(main.c_str(), ref.c_str(), FALSE) && VerifyIndexFile(main) == n &&
         VerifyIndexFile(ref) == n;
    if (!ok) {
        DeleteFile(aside.c_str());
        WriteLog("--RebuildIndex %s failed, GetLastError %u", pkg.c_str(), GetLastError());
        return -1;
    }
    WriteLog("--RebuildIndex %s: both index copies were damaged; rebuilt from %u record files, %u of them "
             "with recordings, %u more with recordings of no known camera kept under no camera",
             pkg.c_str(), n, listed, unknown);
    unknownFiles = unknown;
    return n;
}

// Finds file entries that contradict themselves inside index copies that verify as a whole, and
// derives them anew from the record files. Returns how many were mended, 0 when nothing was
// damaged, or -1. Both copies must verify with the same count first, because damage is looked for
// in the main copy and the mended entry is written to both.
long long MendIndexEntries(const std::string& pkg, DWORD sector) {
    const std::string main = JoinPath(pkg, kIndexMain), ref = JoinPath(pkg, kIndexRef);
    const long long count = VerifyIndexFile(main);
    if (count < 0 || VerifyIndexFile(ref) != count) {
        return -1;
    }
    const DWORD n = DWORD(count);
    HANDLE hm = OpenIndex(main), hr = OpenIndex(ref);
    if (hm == INVALID_HANDLE_VALUE || hr == INVALID_HANDLE_VALUE) {
        if (hm != INVALID_HANDLE_VALUE) {
            CloseHandle(hm);
        }
        if (hr != INVALID_HANDLE_VALUE) {
            CloseHandle(hr);
        }
        return -1;
    }
    auto one = std::make_unique<ONE_FILE_IDX>();
    auto mended = std::make_unique<ONE_FILE_IDX>();
    long long done = 0;
    bool ok = true;
    for (DWORD i = 0; ok && i < n; ++i) {
        if (!ReadAt(hm, kIdxHeaderSize + 32ull * i, &one->fileIdx, sizeof(one->fileIdx))) {
            ok = false;
            break;
        }
        // A blank entry with the right number has nothing to mend, so its segment block is not
        // even read. This also passes over the files that RepairPackage has just created and
        // reset.
        if (one->fileIdx.status == 2 && one->fileIdx.fileID == i) {
            continue;
        }
        if (!ReadFileEntry(hm, n, i, *one)) {
            ok = false;
            break;
        }
        const char* why = FileEntryDamage(one->fileIdx, i, one->segIdx);
        if (why == nullptr) {
            continue;
        }
        // The camera and record type are still taken from the damaged entry, since the scan does
        // not supply them. When the scan finds nothing, mended is a blank entry and is written all
        // the same.
        const bool listed = EntryFromRecFile(pkg, i, &one->fileIdx, KnownRecType(*one), sector, *mended);
        ok = WriteEntry(hm, n, i, *mended) && WriteEntry(hr, n, i, *mended);
        WriteLog("--MendIndexEntries %s: the entry of file %u was damaged (%s): %s", pkg.c_str(), i, why,
                 !ok      ? "writing it anew failed"
                 : listed ? "its segments were found in the file again"
                          : "nothing whole was found in the file, its entry was reset");
        ++done;
    }
    ok = ok && FlushFileBuffers(hm) && FlushFileBuffers(hr);
    CloseHandle(hm);
    CloseHandle(hr);
    return ok ? done : -1;
}

// Makes both copies verify with the same count and returns it, or -1 when neither is sound or a
// copy fails. With main at 40 files and ref at 38, ref is overwritten and 40 returned; with main
// damaged and ref at 38, main is overwritten and 38 returned.
long long RestoreIndexCopies(const std::string& pkg) {
    const std::string main = JoinPath(pkg, kIndexMain);
    const std::string ref = JoinPath(pkg, kIndexRef);
    long long mainCount = VerifyIndexFile(main);
    long long refCount = VerifyIndexFile(ref);
    if (mainCount < 0 && refCount < 0) {
        return -1;
    }
    // A damaged ref means a sound main here, as the case of two damaged copies has already
    // returned.
    if (refCount < 0 || (mainCount >= 0 && mainCount != refCount)) {
        // The main copy is the one the store writes first; when both are sound but disagree, it wins.
        if (!CopyFile(main.c_str(), ref.c_str(), FALSE)) {
            return -1;
        }
        refCount = mainCount;
    } else if (mainCount < 0) {
        if (!CopyFile(ref.c_str(), main.c_str(), FALSE)) {
            return -1;
        }
        mainCount = refCount;
    }
    // Both are read again, because a copy that reported success may still not verify.
    return VerifyIndexFile(main) == mainCount && VerifyIndexFile(ref) == mainCount ? mainCount : -1;
}

// Changes the header alone; file records and segments stay as they are. The main copy's header is
// written to both copies, so the two must agree beforehand, which RestoreIndexCopies sees to in
// RepairPackage.
bool RaiseVersion(const std::string& pkg, DWORD target) {
    const std::string main = JoinPath(pkg, kIndexMain);
    HANDLE h = OpenIndex(main);
    if (h == INVALID_HANDLE_VALUE) {
        WriteLog("GetVersion return false by open file failed ==%s==", main.c_str());
        return false;
    }
    FILE_IDX_HEADER head{};
    if (!ReadAt(h, 0, &head, sizeof(head))) {
        CloseHandle(h);
        return false;
    }
    if (head.version == target) {
        CloseHandle(h);
        return true;
    }
    if (head.version == 2 && target == 3) {
        // Version 2 files carry another prefix: vyv00007 is renamed to kRecPrefix and the same
        // number. The renames come before the header is written, so a stop in between leaves
        // version 2 on disk and the next run goes on, passing over files whose old name is gone.
        for (DWORD i = 0; i < head.fileCount; ++i) {
            char from[512], to[512];
            std::snprintf(from, sizeof from, "%s/%s%05u%s", pkg.c_str(), "vyv", i, kRecSuffix);
            std::snprintf(to, sizeof to, "%s/%s%05u%s", pkg.c_str(), kRecPrefix, i, kRecSuffix);
            if (GetFileAttributes(from) != INVALID_FILE_ATTRIBUTES && !MoveFile(from, to)) {
                WriteLog("Rename %s to %s Fail!!", from, to);
            }
        }
    }
    head.version = target;
    head.crc = Crc32(&head, 1276);
    bool ok = WriteAt(h, 0, &head, sizeof(head));
    CloseHandle(h);
    if (!ok) {
        WriteLog("GetVersion file=%s, return FALSE by SetFilePointer02 Failed", main.c_str());
        return false;
    }
    const std::string ref = JoinPath(pkg, kIndexRef);
    h = OpenIndex(ref);
    if (h == INVALID_HANDLE_VALUE) {
        WriteLog("GetVersion return false by open reffile failed ==%s==", ref.c_str());
        return false;
    }
    ok = WriteAt(h, 0, &head, sizeof(head));
    CloseHandle(h);
    if (!ok) {
        WriteLog("GetVersion file=%s, return FALSE by SetFilePointer02 Failed", ref.c_str());
    }
    return ok;
}

namespace {

// Repairs one package and returns its file count, or -1 when it must stay out of the table. The
// order matters: index copies first, then the layout version with its file names, then missing
// record files, and last the damaged entries, which are looked up in files that by then exist.
long long RepairPackage(FixState* st, const std::string& pkg, double share, bool raiseVersion) {
    // At a progress of 30 with a share of 25 the package may go up to 55. The limit of 99 leaves
    // 100 to FinishRepair, so 100 means that the repair has ended.
    const double cap = std::min(st->progress + share, 99.0);
    // The copies are made consistent before the layout version is raised, so that a torn main copy
    // is never written over the sound reference copy.
    const DWORD sector = SectorSizeOf(st->letter);
    long long n = RestoreIndexCopies(pkg);
    if (n < 0) {
        DWORD unknown = 0;
        n = RebuildIndex(pkg, sector, unknown);
        if (n >= 0) {
            st->rebuilt = true;
            // Kept across packages: one package with recordings of unknown camera decides the
            // result for the whole disk.
            st->cameraLost = st->cameraLost || unknown > 0;
        }
    }
    Step(st, cap);
    Step(st, cap);
    if (n < 0) {
        return -1;
    }
    if (raiseVersion && !RaiseVersion(pkg, 3)) {
        WriteLog("--Leave %s disk %c by VersionProcess %s False!", st->threadName, st->letter, pkg.c_str());
        return -1;
    }
    // Files per percent, rounded up: 100 files with a share of 25 give (100 + 24) / 25 = 4, so
    // every fourth file moves the progress. The inner limits avoid a division by zero for shares
    // below 1, the outer one a remainder by zero for a package without files.
    const DWORD perStep =
        DWORD(std::max<long long>(1, (n + std::max(1, int(share)) - 1) / std::max(1, int(share))));
    for (DWORD i = 0; i < DWORD(n); ++i) {
        const std::string rec = RecFilePath(pkg, i);
        HANDLE h = CreateFile(rec.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        } else {
            WriteLog("--RepairFile  _access Error.[%s]", rec.c_str());
            if (PreallocateRecFile(rec)) {
                // The new file holds no recordings, so the old entry would list segments that no
                // longer exist.
                ResetFileIndex(pkg, i, DWORD(n));
            } else {
                WriteLog("--RepairFile  CreateFile Error.[%s]", rec.c_str());
                // The failure is noted for the result, but the remaining files of the package are
                // still handled.
                st->Fail(FIX_REC_FILE);
            }
        }
        if (i % perStep == 0) {
            Step(st, cap);
        }
    }
    // Entries of record files that are there: a damaged one is found anew in its file.
    const long long mended = MendIndexEntries(pkg, sector);
    if (mended < 0) {
        WriteLog("--Leave %s disk %c by MendIndexEntries %s False!", st->threadName, st->letter, pkg.c_str());
        return -1;
    }
    if (mended > 0) {
        st->rebuilt = true;
    }
    return n;
}

// listed tells a folder that could not be read from one without packages, as both return an empty
// list. Only folders count, not files of the same name. The numbers are sorted because the table's
// count and the search for gaps in RepairStore rely on rising order.
std::vector<int> FindPackages(const std::string& folder, bool& listed) {
    std::vector<int> found;
    WIN32_FIND_DATA fd;
    HANDLE f = FindFirstFile((folder + "/*.*").c_str(), &fd);
    listed = f != INVALID_HANDLE_VALUE;
    if (!listed) {
        return found;
    }
    do {
        const int n = PackageNumber(fd.cFileName);
        if (n >= 0 && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            found.push_back(n);
        }
    } while (FindNextFile(f, &fd));
    FindClose(f);
    std::sort(found.begin(), found.end());
    return found;
}

bool ReplacePackageTable(const std::string& folder, const std::vector<ALLOC_ENTRY>& entries) {
    const std::string aside = JoinPath(folder, kTableAside);
    HANDLE h = CreateFile(aside.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The header counts up to the highest package number, not the entries: packages 0, 1 and 3
    // give 4 with three entries behind it.
    const ALLOC_HEADER head{entries.empty() ? 0 : DWORD(entries.back().packageNo) + 1,
                            INT64(win32::CurrentTime())};
    bool ok = WriteAt(h, 0, &head, sizeof(head));
    for (size_t k = 0; ok && k < entries.size(); ++k) {
        ok = WriteAt(h, sizeof(head) + sizeof(ALLOC_ENTRY) * k, &entries[k], sizeof(ALLOC_ENTRY));
    }
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    // The old table stays in place until this move; any failure up to here just deletes the new
    // file.
    ok = ok && MoveFileEx(aside.c_str(), JoinPath(folder, kAllocFile).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFile(aside.c_str());
    }
    return ok;
}

} // namespace

// Runs on the repair thread and reports through st alone; FinishRepair must follow to publish the
// result. sharePool is the part of the progress that the packages divide among themselves: 100
// with four packages gives each 25.
void RepairStore(FixState* st, double sharePool, bool raiseVersion) {
    const char* name = st->threadName;
    const char c = st->letter;
    const std::string folder = StoreFolder(c);
    if (!IsFolder(folder)) {
        WriteLog("--Leave %s disk %c by check false!", name, c);
        st->Fail(FIX_NO_STORE);
        return;
    }
    bool listed = false;
    const std::vector<int> numbers = FindPackages(folder, listed);
    if (!listed) {
        WriteLog("--Leave %s disk %c by FindFirstFile01 %s False!GetLastError %u", name, c, folder.c_str(),
                 GetLastError());
        st->Fail(FIX_LIST_FAILED);
        return;
    }
    const double share = numbers.empty() ? 0 : sharePool / double(numbers.size());
    std::vector<ALLOC_ENTRY> entries;
    for (int number : numbers) {
        // Cancelling takes effect between packages, so one that has been started is repaired to
        // its end.
        if (st->cancel) {
            break;
        }
        const std::string pkg = PackagePath(folder, unsigned(number));
        const long long n = RepairPackage(st, pkg, share, raiseVersion);
        if (n < 0 || n > 0xFFFF) {
            // Left out of the table; the other packages are still repaired and kept.
            WriteLog("--Leave %s disk %c by RepairFile %s False!", name, c, pkg.c_str());
            st->Fail(FIX_BAD_PACKAGE);
            continue;
        }
        // A package without files gets no table entry and raises no error by itself.
        if (n > 0) {
            entries.push_back(ALLOC_ENTRY{WORD(number), WORD(n)});
        }
    }
    // Tested again after the loop, so a cancel during the last package also keeps the old table.
    // Index copies already mended stay mended.
    if (st->cancel) {
        WriteLog("--Leave %s disk %c by cancel, package table kept", name, c);
        st->Fail(FIX_CANCELLED);
        return;
    }
    if (entries.empty()) {
        WriteLog("--Leave %s disk %c by bPackOK False!", name, c);
        st->Fail(FIX_NO_PACKAGE);
        return;
    }
    if (!ReplacePackageTable(folder, entries)) {
        WriteLog("--Leave %s disk %c by write %s False!GetLastError %u", name, c, kAllocFile, GetLastError());
        st->Fail(FIX_TABLE_WRITE);
        return;
    }
    // Checked after the table is written, so the packages found are listed even when one is
    // missing. With packages 0, 1 and 3, entry 2 holds number 3, and package 2 is reported.
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].packageNo != k) {
            // The store only reads packages 0 to count - 1 without gaps: the disk stays damaged.
            WriteLog("--Leave %s disk %c by package %u missing, disk still damaged", name, c, unsigned(k));
            st->Fail(FIX_PACKAGE_GAP);
            return;
        }
    }
    WriteLog("--Leave %s disk %c by true!", name, c);
}

// Called at the end of the repair thread. An error set earlier is kept; otherwise a lost camera
// outranks a rebuilt index, which outranks plain success.
void FinishRepair(FixState* st) {
    if (st->error == 0) {
        st->error = st->cameraLost ? FIX_CAMERA_LOST : st->rebuilt ? FIX_INDEX_REBUILT : FIX_RESULT_OK;
    }
    CloseHandle(st->thread);
    st->thread = nullptr;
    st->progress = 100;
    // Cleared last: CancelFixDisk and StartRepair take it as the sign that the thread is done with
    // the state, after which a new repair may overwrite the other fields.
    st->running = 0;
}

namespace {

DWORD WINAPI FixDiskThreadProc(LPVOID param) {
    auto* st = static_cast<FixState*>(param);
    WriteLog("--Enter FixFormatedDisk disk %c", st->letter);
    RepairStore(st, 100.0, true);
    FinishRepair(st);
    return 0;
}

} // namespace

// Returns 1 when the thread was started and 0 when the disk is in use, a repair of it is still
// running or no thread could be made. proc receives the FixState and has to end with FinishRepair,
// or the slot would count as running for good.
int StartRepair(char letter, LPTHREAD_START_ROUTINE proc, const char* threadName) {
    // A repair beside an open store would write the index files the store writes.
    if (IsDiskInUse(letter)) {
        WriteLog("--%s disk %c refused: the disk is used by an open store", threadName, letter);
        return 0;
    }
    CAutoLock guard(FixLock());
    auto& slot = FixStates()[letter];
    if (!slot) {
        slot = std::make_unique<FixState>();
    } else if (slot->running) {
        return 0;
    }
    FixState* st = slot.get();
    // Created suspended, so that the thread cannot read the letter or the flags before they are
    // set below. When creation fails, the result of the previous repair is still there.
    st->thread = CreateThread(nullptr, 0, proc, st, CREATE_SUSPENDED, nullptr);
    if (st->thread == nullptr) {
        return 0;
    }
    st->cancel = 0;
    st->letter = letter;
    st->threadName = threadName;
    st->progress = 0;
    st->error = 0;
    st->rebuilt = false;
    st->cameraLost = false;
    st->running = 1;
    ResumeThread(st->thread);
    return 1;
}

} // namespace quarvane

using namespace quarvane;

// Returns at once; the caller follows the repair through GetFixProgress and GetFixError.
QUARVANE_API int FixFormatedDisk(char letter) {
    return StartRepair(letter, FixDiskThreadProc, "FixDiskThreadProc");
}

// Returns 1 in every case, also when nothing was running. It waits until the current package is
// finished, which can take long, and calls about any disk that need FixLock wait along with it. It
// must not be called from the repair thread, which would wait for itself.
QUARVANE_API int CancelFixDisk(char letter) {
    WriteLog("--Enter CancelFixDisk disk %c", letter);
    CAutoLock guard(FixLock());
    auto it = FixStates().find(letter);
    if (it == FixStates().end()) {
        return 1;
    }
    FixState* st = it->second.get();
    if (st->running) {
        st->cancel = 1;
        while (st->running) {
            Sleep(1);
        }
        // Set after the thread ended, since FinishRepair leaves 100 behind. The error is kept and
        // can still be read.
        st->progress = 0;
    }
    WriteLog("--Leave CancelFixDisk disk %c", letter);
    return 1;
}

// Whole percent, cut down and not rounded: 42.7 gives 42. A disk that was never repaired in this
// process gives 0.
QUARVANE_API int GetFixProgress(char letter) {
    CAutoLock guard(FixLock());
    auto it = FixStates().find(letter);
    return it == FixStates().end() ? 0 : int(it->second->progress);
}

// Gives 0 while a repair runs or when there was none, so a code set halfway, such as for a bad
// package, shows only once the repair has ended.
QUARVANE_API int GetFixError(char letter) {
    CAutoLock guard(FixLock());
    auto it = FixStates().find(letter);
    return it == FixStates().end() || it->second->running ? 0 : it->second->error;
}
