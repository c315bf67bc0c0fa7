/*
 * Maps drive letters to Linux folders, image files and block devices through the table in
 * drives.conf, and answers the Windows drive, space, volume and device-control calls from it.
 * DriveTable parses the file when it has changed and hands out copies of a cached list; FindDrive
 * looks a letter up in it, and DriveOfNativePath goes the other way, from a path to the folder
 * drive holding it. The space calls go through DriveSpace, which combines the table's declared
 * capacity with what the system reports. DeviceIoControl works on an open volume handle instead
 * and consults the table only for the drive type. The table cache and the sector-size cache are
 * shared by all threads, each under its own mutex.
 */
#include "platform/win32/drives.h"
#include "platform/win32/error.h"
#include "platform/win32/file_internal.h"
#include "platform/win32/paths.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace win32 {

namespace {

// The last parse of the table with the file identity it came from. `lock` guards the other fields,
// and an empty `file` means the next DriveTable call must read again.
struct TableCache {
    std::mutex lock;
    std::string file;
    struct timespec mtime {};
    off_t size = -1;
    ino_t inode = 0;
    std::vector<DriveEntry> drives;
    std::vector<std::string> errors;
};

// Allocated once and never destroyed, so threads still running while static objects are torn down
// at exit can use it.
TableCache& Cache() {
    static auto* cache = new TableCache;
    return *cache;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char above 0x7F may be; hence
        // the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Splits a line into blank-separated words; double quotes keep blanks inside a word.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // `any` tells that a word has begun even if it has no characters, so "" yields an empty word.
    // The line E: "/mnt/my disk" label="" gives three words: E:, /mnt/my disk and label=.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (any) {
                words.push_back(word);
            }
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) {
        words.push_back(word);
    }
    return words;
}

// The lines of a text file, whether or not its last line ends with a newline (a carriage return
// before the newline is dropped); the byte-order mark an editor may put before UTF-8 text is no part
// of the first line.
std::vector<std::string> Lines(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // `lines` is still empty only at the first line, so the same three bytes further down are
        // kept.
        if (lines.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        lines.push_back(line);
    }
    return lines;
}

bool IsNumber(const std::string& text, int base) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    std::strtoull(text.c_str(), &end, base);
    // The whole text must be used up, and errno catches values too large. strtoull itself would
    // take a leading minus and wrap the value round, so that is refused here.
    return errno == 0 && *end == '\0' && text[0] != '-';
}

// The drives of the table's lines; a line that is no drive is left out and named in `errors` as
// "FILE:LINE: cause".
std::vector<DriveEntry> ParseTable(const std::vector<std::string>& lines, const std::string& programFolder,
                                   const std::string& file, std::vector<std::string>& errors) {
    // Keyed by letter, so the result comes out in letter order whatever the order of the lines.
    std::map<char, DriveEntry> drives;
    // Zero-based line of each accepted drive. A line is entered only after all its checks, so a
    // rejected line does not claim its letter and a later one may still define it.
    std::map<char, size_t> lineOf;
    for (size_t n = 0; n < lines.size(); ++n) {
        auto fail = [&](const std::string& cause) {
            errors.push_back(file + ":" + std::to_string(n + 1) + ": " + cause);
        };
        auto words = Words(lines[n]);
        // A first word written as "" is empty; its [0] reads the string's terminating null, so it
        // gets past this test and is reported as no drive letter below.
        if (words.empty() || words[0][0] == '#' || words[0][0] == ';') {
            continue;
        }
        const std::string& letter = words[0];
        // Both "E" and "E:" are accepted.
        if ((!(letter.size() == 2 && letter[1] == ':') && letter.size() != 1) ||
            !std::isalpha(static_cast<unsigned char>(letter[0]))) {
            fail("\"" + letter + "\" is no drive letter");
            continue;
        }
        if (words.size() < 2 || words[1].empty()) {
            fail("drive " + letter + " has no target");
            continue;
        }
        DriveEntry drive;
        drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        // A letter listed again keeps its first line: a later one would hide the store it names.
        if (auto first = lineOf.find(drive.letter); first != lineOf.end()) {
            fail("drive " + letter + " is already on line " + std::to_string(first->second + 1) +
                 "; this line is left out");
            continue;
        }
        drive.target = words[1];
        if (drive.target.front() != '/') {
            drive.target = programFolder + "/" + drive.target; // relative to the program folder
        }
        // DriveOfNativePath expects the character after the target to be the slash, so trailing
        // ones are removed. A target of "/" alone stays.
        while (drive.target.size() > 1 && drive.target.back() == '/') {
            drive.target.pop_back();
        }
        struct stat st {};
        // A target that does not exist is no error here: the drive stays in the table with its
        // default kind, and the callers test for the target when they need it.
        if (stat(drive.target.c_str(), &st) == 0) {
            drive.kind = S_ISBLK(st.st_mode)   ? DriveEntry::Device
                         : S_ISREG(st.st_mode) ? DriveEntry::Image
                                               : DriveEntry::Folder;
        }
        // One bad option drops the whole line, not just that option.
        bool bad = false;
        for (size_t i = 2; i < words.size() && !bad; ++i) {
            auto eq = words[i].find('=');
            if (eq == std::string::npos) {
                fail("\"" + words[i] + "\" is no option (NAME=VALUE)");
                bad = true;
                break;
            }
            std::string key = Lower(words[i].substr(0, eq));
            std::string value = words[i].substr(eq + 1);
            // The values are checked as numbers up front, so the conversions further down need no
            // error handling of their own.
            const bool numeric = key == "capacity" || key == "sector" || key == "serial";
            if (numeric && !IsNumber(value, key == "serial" ? 16 : 10)) {
                fail("option " + key + " has no number: \"" + value + "\"");
                bad = true;
            } else if (key == "alloc" && Lower(value) != "sparse" && Lower(value) != "reserved" &&
                       Lower(value) != "thin") {
                fail("option alloc is sparse, thin or reserved, not \"" + value + "\"");
                bad = true;
            } else if (key != "capacity" && key != "alloc" && key != "type" && key != "label" &&
                       key != "serial" && key != "fs" && key != "sector") {
                fail("unknown option \"" + key + "\"");
                bad = true;
            }
            if (bad) {
                break;
            }
            if (key == "capacity") {
                drive.capacityMb = std::strtoull(value.c_str(), nullptr, 10);
            } else if (key == "alloc") {
                // Thin implies sparse: "thin" sets both flags, "sparse" only the second, and
                // "reserved" clears both.
                drive.thin = Lower(value) == "thin";
                drive.sparse = drive.thin || Lower(value) == "sparse";
            } else if (key == "type") {
                static const std::map<std::string, UINT> types = {{"fixed", DRIVE_FIXED},
                                                                  {"removable", DRIVE_REMOVABLE},
                                                                  {"remote", DRIVE_REMOTE},
                                                                  {"cdrom", DRIVE_CDROM},
                                                                  {"ramdisk", DRIVE_RAMDISK}};
                auto it = types.find(Lower(value));
                if (it == types.end()) {
                    fail("unknown drive type \"" + value + "\"");
                    bad = true;
                    break;
                }
                drive.type = it->second;
            } else if (key == "label") {
                drive.label = value;
            } else if (key == "serial") {
                drive.serial = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 16));
            } else if (key == "fs") {
                drive.fsName = value;
            } else if (key == "sector") {
                // A value of 0 is the same as leaving the option out: DriveSectorSize then asks
                // the system.
                drive.sectorSize = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
            }
        }
        if (bad) {
            continue;
        }
        // 0 stands for "not given", so serial=0 in the table also gets the computed number.
        if (drive.serial == 0) {
            // A stable serial number per letter and target.
            DWORD hash = 2166136261u;
            for (char c : std::string(1, drive.letter) + drive.target) {
                hash = (hash ^ static_cast<BYTE>(c)) * 16777619u;
            }
            drive.serial = hash;
        }
        drives[drive.letter] = drive;
        lineOf[drive.letter] = n;
    }
    std::vector<DriveEntry> result;
    for (auto& [letter, drive] : drives) {
        result.push_back(drive);
    }
    return result;
}

// Root letter of "E:", "E:\\", "E:/..." (0 for other paths).
char RootLetter(LPCSTR path) {
    // Testing the first character before the second keeps an empty string from being read past its
    // end. What follows the colon is not looked at, so "E:\data" gives E as well.
    if (path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    }
    return 0;
}

// Bytes taken by the files under a folder: the larger of size and allocated blocks, so that sparse
// pre-allocated files count in full.
ULONGLONG UsedBytes(const std::string& folder) {
    ULONGLONG used = 0;
    std::error_code ec;
    // Errors go to `ec` instead of being thrown; one ends the walk, and the bytes counted so far
    // are returned.
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        // lstat does not follow symbolic links, so a link's target is not counted through it.
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // st_blocks counts units of 512 bytes. A sparse file of 1 MB with no blocks written
            // still counts as 1 MB.
            used += std::max<ULONGLONG>(st.st_size, ULONGLONG(st.st_blocks) * 512);
        }
    }
    return used;
}

// Returns 0 when the device cannot be opened or asked; the caller then chooses the fallback.
DWORD BlockDeviceSectorSize(const std::string& device) {
    int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    int size = 0;
    const bool ok = ioctl(fd, BLKSSZGET, &size) == 0 && size > 0;
    close(fd);
    return ok ? DWORD(size) : 0;
}

// Both values are in bytes.
struct Space {
    ULONGLONG total;
    ULONGLONG free;
};

// Space of a drive (or a Linux path when no letter is given).
bool DriveSpace(LPCSTR path, Space& space, DWORD& sectorSize) {
    std::string native;
    std::optional<DriveEntry> drive;
    // With a drive letter the whole drive is measured at its target, and the rest of the path
    // plays no part.
    if (char letter = RootLetter(path)) {
        drive = FindDrive(letter);
        if (!drive) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        native = drive->target;
    } else {
        native = path == nullptr ? std::string(".") : NativePath(path);
        // A Linux path inside a folder drive is held to that drive's declared capacity, just as if
        // it had been named by letter.
        drive = DriveOfNativePath(native);
    }
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return false;
    }
    sectorSize = drive ? DriveSectorSize(*drive) : SectorSizeOfPath(native);
    // An image or a device has no file system that this layer could ask for free room, so total
    // and free are both its full size.
    if (drive && drive->kind != DriveEntry::Folder) {
        ULONGLONG size = 0;
        if (drive->kind == DriveEntry::Device) {
            int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
            uint64_t bytes = 0;
            if (fd >= 0 && ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
                size = bytes;
            }
            if (fd >= 0) {
                close(fd);
            }
        } else {
            size = ULONGLONG(st.st_size);
        }
        // A declared capacity, in units of 1 MB (shifted by 20 bits into bytes), takes precedence
        // over the measured size.
        if (drive->capacityMb != 0) {
            size = drive->capacityMb << 20;
        }
        space = {size, size};
        return true;
    }
    struct statvfs vfs {};
    if (statvfs(native.c_str(), &vfs) != 0) {
        SetLastError(ErrnoToError(errno));
        return false;
    }
    // f_bavail is what unprivileged users may still use, which can be less than all free blocks;
    // it is counted in f_frsize units.
    const ULONGLONG realFree = ULONGLONG(vfs.f_bavail) * vfs.f_frsize;
    if (drive && drive->capacityMb != 0) {
        const ULONGLONG total = drive->capacityMb << 20;
        // This walks the whole folder tree on each call, so its cost grows with the number of
        // files on the drive.
        const ULONGLONG used = UsedBytes(drive->target);
        // The declared capacity bounds the drive; what can still be written is bounded by the disk
        // under it too, sparse or not (a sparse drive on a small file system has no more room).
        const ULONGLONG free = std::min(used >= total ? 0 : total - used, realFree);
        // With 100 MB declared, 30 MB used and 50 MB free on the disk, the result is 100 MB total
        // and min(70, 50) = 50 MB free.
        space = {total, free};
    } else {
        space = {ULONGLONG(vfs.f_blocks) * vfs.f_frsize, realFree};
    }
    return true;
}

// Cuts the text to fit and still terminates it: "DATA1" into 4 bytes becomes "DAT". A null buffer
// or a size of 0 is left alone.
void CopyText(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer != nullptr && size > 0) {
        const size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
}

} // namespace

std::vector<DriveEntry> DriveTable() {
    TableCache& cache = Cache();
    const std::string folder = ProgramFolder();
    const std::string file = folder + "/drives.conf";
    struct stat st {};
    const bool exists = stat(file.c_str(), &st) == 0;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!exists || !S_ISREG(st.st_mode)) {
        // Forgetting the file name makes sure the table is parsed once a regular file appears.
        cache.file.clear();
        cache.drives.clear();
        cache.errors.clear();
        // A pipe or a device in its place would block or feed the reader: nothing is read from it.
        if (exists) {
            cache.errors.push_back(file + ": is not a regular file; no drive is read from it");
        }
        return {};
    }
    // Inode and size are compared besides the nanosecond time stamp, so a file renamed into place
    // is noticed even if it carries the same time.
    if (cache.file != file || cache.size != st.st_size || cache.inode != st.st_ino ||
        cache.mtime.tv_sec != st.st_mtim.tv_sec || cache.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        std::ifstream in(file);
        cache.errors.clear();
        cache.drives = ParseTable(Lines(in), folder, file, cache.errors);
        cache.file = file;
        // These values were taken before the file was read. If it changed in between, they no
        // longer match it and the next call reads it again.
        cache.size = st.st_size;
        cache.inode = st.st_ino;
        cache.mtime = st.st_mtim;
    }
    // The copy is made while the lock is still held, so callers can walk their list without
    // locking.
    return cache.drives;
}

std::vector<std::string> DriveTableErrors() {
    // Brings the cache up to date first. This must happen before the lock is taken below, because
    // DriveTable takes the same non-recursive mutex.
    DriveTable();
    TableCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.errors;
}

// Explains why a drive cannot be used. The result is empty when the letter is in the table and its
// target exists; `missingPath` then becomes empty too. Both pointers may be null.
std::string MissingDriveCause(char letter, std::string* missingPath, bool* inTable) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const std::string name = std::string(1, upper) + ":";
    const auto drive = FindDrive(upper);
    if (inTable) {
        *inTable = drive.has_value();
    }
    std::string path, cause;
    struct stat st {};
    if (!drive) {
        path = ProgramFolder() + "/drives.conf";
        cause = "drive " + name + " is not in the drive table " + path;
    } else if (stat(drive->target.c_str(), &st) != 0) {
        path = drive->target;
        cause = "drive " + name + " names " + path + ", which does not exist";
    }
    if (missingPath) {
        *missingPath = path;
    }
    return cause;
}

// Appends a line by writing the complete table to a file beside it and renaming that over the old
// one, so a reader sees either the old table or the new one. The line is not checked here; if it
// is no valid drive, DriveTableErrors names it after the next parse.
bool AddDriveLine(const std::string& line, std::string* error) {
    const std::string file = ProgramFolder() + "/drives.conf";
    std::vector<std::string> lines;
    if (struct stat st{}; stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error) {
            *error = file + " is not a regular file";
        }
        return false;
    }
    {
        // If there is no table yet, the stream yields no lines and the new file holds just the
        // added one.
        std::ifstream in(file);
        lines = Lines(in);
    }
    lines.push_back(line);
    const std::string aside = file + ".new";
    {
        std::ofstream out(aside, std::ios::trunc);
        for (const auto& l : lines) {
            out << l << "\n";
        }
        // Closing flushes the buffered text, so a full disk may show only now; the stream must be
        // tested after this, not before.
        out.close();
        if (!out) {
            std::remove(aside.c_str());
            if (error) {
                *error = "cannot write " + aside;
            }
            return false;
        }
    }
    if (std::rename(aside.c_str(), file.c_str()) != 0) {
        // Saved at once, because std::remove may change errno.
        const int e = errno;
        std::remove(aside.c_str());
        if (error) {
            *error = "cannot replace " + file + ": " + std::strerror(e);
        }
        return false;
    }
    // Forces a new parse even if the file's time and size happen to look unchanged.
    ReloadDriveTable();
    return true;
}

void ReloadDriveTable() {
    TableCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // Clearing the name is enough: DriveTable compares it with the real path and finds them
    // different.
    cache.file.clear();
}

std::optional<DriveEntry> FindDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (auto& drive : DriveTable()) {
        if (drive.letter == letter) {
            return drive;
        }
    }
    return std::nullopt;
}

std::optional<DriveEntry> DriveOfNativePath(const std::string& nativePath) {
    const std::vector<DriveEntry> table = DriveTable();
    if (table.empty()) {
        return std::nullopt; // most programs map no drive: no path to normalise
    }
    std::error_code ec;
    // The path is normalised as text only (".", ".." and doubled slashes); symbolic links in it
    // are not resolved.
    const std::string absolute = std::filesystem::absolute(nativePath, ec).lexically_normal().string();
    std::optional<DriveEntry> best;
    for (auto& drive : table) {
        const std::string& root = drive.target;
        // The match must end at a component boundary: /data/store holds /data/store/a but not
        // /data/store2. The root "/" is exempt because its slash is already part of the prefix.
        if (drive.kind == DriveEntry::Folder && absolute.compare(0, root.size(), root) == 0 &&
            (absolute.size() == root.size() || absolute[root.size()] == '/' || root == "/") &&
            (!best || best->target.size() < root.size())) {
            // The longest target wins, so with drives on /data and /data/img the path /data/img/a
            // belongs to the second.
            best = drive;
        }
    }
    return best;
}

DWORD DeviceSectorSize(dev_t device);

// Falls back to 512 where the path or the device gives no answer, so the result is never 0 and
// callers may divide by it.
DWORD SectorSizeOfPath(const std::string& nativePath) {
    struct stat st {};
    if (stat(nativePath.c_str(), &st) != 0) {
        return 512;
    }
    // For a device node, st_dev names the file system the node lies in, not the disk itself, so
    // the device is asked directly.
    if (S_ISBLK(st.st_mode)) {
        DWORD size = BlockDeviceSectorSize(nativePath);
        return size != 0 ? size : 512;
    }
    return SectorSizeOfDevice(st.st_dev);
}

DWORD SectorSizeOfDevice(ULONGLONG device) {
    // The device's queue (or its parent disk's queue for a partition). A device's sector size
    // does not change while it is mounted: it is read once per device. The cache is never destroyed:
    // threads that outlive main (a log writer opening its file at exit) may still ask.
    static auto* cacheLock = new std::mutex;
    static auto* cache = new std::map<ULONGLONG, DWORD>;
    {
        std::lock_guard<std::mutex> lock(*cacheLock);
        if (auto it = cache->find(device); it != cache->end()) {
            return it->second;
        }
    }
    // The lock is not held while sysfs is read. Two threads may then both look up the same device,
    // which is harmless as they store the same value.
    const DWORD found = DeviceSectorSize(dev_t(device));
    std::lock_guard<std::mutex> lock(*cacheLock);
    (*cache)[device] = found;
    return found;
}

DWORD DeviceSectorSize(dev_t device) {
    struct stat st {};
    st.st_dev = device;
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // A partition's sysfs directory has no queue of its own; the link resolves into the disk's
    // directory, so ".." from there reaches the disk's queue.
    for (const char* queue : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        std::ifstream in(base + queue);
        DWORD size = 0;
        if (in >> size && size >= 512) {
            return size;
        }
    }
    // Reached for file systems with no block device behind them, which have no entry there.
    return 512;
}

DWORD DriveSectorSize(const DriveEntry& drive) {
    // The table's sector option takes precedence over what the system reports.
    if (drive.sectorSize != 0) {
        return drive.sectorSize;
    }
    return SectorSizeOfPath(drive.target);
}

} // namespace win32

using namespace win32;

DWORD GetLogicalDrives() {
    DWORD mask = 0;
    for (auto& drive : DriveTable()) {
        // Bit 0 is A, so E sets bit 4 (0x10). A drive is listed even if its target is missing;
        // GetDriveType tells the two apart.
        mask |= 1u << (drive.letter - 'A');
    }
    return mask;
}

UINT GetDriveType(LPCSTR rootPathName) {
    if (char letter = RootLetter(rootPathName)) {
        auto drive = FindDrive(letter);
        struct stat st {};
        if (!drive || stat(drive->target.c_str(), &st) != 0) {
            return DRIVE_NO_ROOT_DIR;
        }
        return drive->type;
    }
    // A null path means the current directory.
    std::string native = rootPathName == nullptr ? std::string(".") : NativePath(rootPathName);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return DRIVE_NO_ROOT_DIR;
    }
    auto drive = DriveOfNativePath(native);
    // Folders outside the table's drives count as fixed disks.
    return drive ? drive->type : DRIVE_FIXED;
}

BOOL GetDiskFreeSpace(LPCSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                      LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters) {
    Space space{};
    DWORD sector = 512;
    if (!DriveSpace(rootPathName, space, sector)) {
        return FALSE;
    }
    // Clusters are modelled as 4096 bytes: 8 sectors of 512, or 1 of 4096. Larger sectors make a
    // cluster of one sector.
    const DWORD perCluster = sector >= 4096 ? 1 : 4096 / sector;
    const ULONGLONG cluster = ULONGLONG(perCluster) * sector;
    if (sectorsPerCluster) {
        *sectorsPerCluster = perCluster;
    }
    if (bytesPerSector) {
        *bytesPerSector = sector;
    }
    // The count is held at the largest DWORD instead of wrapping; with 4096-byte clusters that is
    // reached at about 16 TB. GetDiskFreeSpaceEx reports bytes without this limit.
    if (numberOfFreeClusters) {
        *numberOfFreeClusters = DWORD(std::min<ULONGLONG>(space.free / cluster, 0xFFFFFFFFu));
    }
    if (totalNumberOfClusters) {
        *totalNumberOfClusters = DWORD(std::min<ULONGLONG>(space.total / cluster, 0xFFFFFFFFu));
    }
    return TRUE;
}

BOOL GetDiskFreeSpaceEx(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                        PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes) {
    Space space{};
    DWORD sector = 512;
    if (!DriveSpace(directoryName, space, sector)) {
        return FALSE;
    }
    if (freeBytesAvailableToCaller) {
        freeBytesAvailableToCaller->QuadPart = space.free;
    }
    if (totalNumberOfBytes) {
        totalNumberOfBytes->QuadPart = space.total;
    }
    if (totalNumberOfFreeBytes) {
        totalNumberOfFreeBytes->QuadPart = space.free;
    }
    return TRUE;
}

BOOL GetVolumeInformation(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                          LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                          LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize) {
    char letter = RootLetter(rootPathName);
    auto drive = letter ? FindDrive(letter) : std::nullopt;
    struct stat st {};
    if (!drive || stat(drive->target.c_str(), &st) != 0) {
        // Only a drive letter can name a volume here: other paths get ERROR_INVALID_NAME, while a
        // letter that is unlisted or has no target gets ERROR_PATH_NOT_FOUND.
        SetLastError(letter ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return FALSE;
    }
    CopyText(drive->label, volumeNameBuffer, volumeNameSize);
    CopyText(drive->fsName, fileSystemNameBuffer, fileSystemNameSize);
    if (volumeSerialNumber) {
        *volumeSerialNumber = drive->serial;
    }
    if (maximumComponentLength) {
        *maximumComponentLength = 255;
    }
    if (fileSystemFlags) {
        *fileSystemFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_SUPPORTS_SPARSE_FILES;
    }
    return TRUE;
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
    auto file = LookupDiskFile(device);
    if (!file) {
        return FALSE;
    }
    if (bytesReturned) {
        *bytesReturned = 0;
    }
    // Handles to ordinary files are refused; the control codes below apply to volumes only.
    if (!file->volume) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // Requests complete before the call returns, even with an OVERLAPPED. The byte count is stored
    // before the status, and the release store makes sure a thread that reads the status as 0 with
    // acquire order also sees the count.
    auto finish = [&](DWORD bytes) {
        if (bytesReturned) {
            *bytesReturned = bytes;
        }
        if (overlapped) {
            overlapped->InternalHigh = bytes;
            __atomic_store_n(&overlapped->Internal, ULONG_PTR(0), __ATOMIC_RELEASE);
        }
        return TRUE;
    };
    // The queries answer into the caller's buffer and need the volume's size.
    auto querySize = [&](size_t needed, ULONGLONG& size) {
        if (outBuffer == nullptr || outBufferSize < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        return file->Size(size);
    };
    switch (ioControlCode) {
    case FSCTL_LOCK_VOLUME: {
        // The lock is an exclusive open: a block device refuses it while mounted or held (O_EXCL),
        // an image file while another handle holds its flock.
        if (file->lockFd >= 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        int fd = open(file->path.c_str(), (file->blockDevice ? O_RDONLY | O_EXCL : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // LOCK_NB makes a lock held elsewhere fail at once instead of blocking the caller.
        if (!file->blockDevice && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The descriptor is the lock: it must stay open for as long as the volume is locked.
        file->lockFd = fd;
        return finish(0);
    }
    case FSCTL_UNLOCK_VOLUME:
        if (file->lockFd < 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        // Closing ends both forms of the lock, the exclusive open of a device and the flock on an
        // image.
        close(file->lockFd);
        file->lockFd = -1;
        return finish(0);
    case FSCTL_DISMOUNT_VOLUME:
        // Nothing of the volume is cached by this layer; writes go straight to the device.
        fsync(file->fd);
        return finish(0);
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
        ULONGLONG size = 0;
        if (!querySize(sizeof(DISK_GEOMETRY), size)) {
            return FALSE;
        }
        DISK_GEOMETRY geometry{};
        geometry.MediaType = FixedMedia;
        if (auto drive = FindDrive(file->driveLetter); drive && drive->type == DRIVE_REMOVABLE) {
            geometry.MediaType = RemovableMedia;
        }
        geometry.TracksPerCylinder = 255;
        geometry.SectorsPerTrack = 63;
        geometry.BytesPerSector = file->sectorSize;
        // The division rounds down. With 512-byte sectors a cylinder is 255 * 63 * 512 = 8225280
        // bytes, so 1 GiB gives 130 cylinders, and the geometry multiplied out can fall short of
        // the real size by up to one cylinder.
        geometry.Cylinders.QuadPart = LONGLONG(size / (255ull * 63 * file->sectorSize));
        // Filled in a local and copied, so the caller's buffer need not be aligned for the
        // structure.
        std::memcpy(outBuffer, &geometry, sizeof geometry);
        return finish(sizeof geometry);
    }
    case IOCTL_DISK_GET_PARTITION_INFO_EX: {
        ULONGLONG size = 0;
        if (!querySize(sizeof(PARTITION_INFORMATION_EX), size)) {
            return FALSE;
        }
        PARTITION_INFORMATION_EX info{};
        // The volume is presented as a single MBR partition covering its full size. For an image
        // file the starting offset stays 0 from the initialisation above.
        info.PartitionStyle = PARTITION_STYLE_MBR;
        info.PartitionLength.QuadPart = LONGLONG(size);
        info.PartitionNumber = 1;
        info.Mbr.PartitionType = 0x0C;
        info.Mbr.RecognizedPartition = 1;
        if (file->blockDevice) {
            // A partition's start (in 512-byte units) from sysfs; a whole disk starts at 0.
            struct stat st {};
            if (fstat(file->fd, &st) == 0) {
                std::ifstream in("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                 std::to_string(minor(st.st_rdev)) + "/start");
                ULONGLONG start = 0;
                // A whole disk has no "start" entry, so the read fails and the offset stays 0.
                if (in >> start) {
                    info.StartingOffset.QuadPart = LONGLONG(start * 512);
                    // Converted to the volume's own sectors: a start of 2048 is 1048576 bytes, or
                    // 256 sectors of 4096 bytes.
                    info.Mbr.HiddenSectors = DWORD(start * 512 / file->sectorSize);
                }
            }
        }
        std::memcpy(outBuffer, &info, sizeof info);
        return finish(sizeof info);
    }
    default:
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
}
