/*
 * Carries out Win32 file, folder and listing calls on Linux descriptors. A caller's name becomes a
 * Linux path in Resolve, CreateFile or OpenVolume turns it into a DiskFile behind a handle, and
 * reads and writes then pass through Start, Transfer and TransferNow, either at once or as a
 * queued request whose result Complete publishes. The access and share modes of open files live in
 * one locked map: opens, deletes and renames consult it, and the DiskFile destructor takes its
 * record out. Test hooks sit in the same path and hold, fail or undo writes. Failures are reported
 * through SetLastError.
 */
#include "platform/win32/file.h"
#include "platform/win32/codepage.h"
#include "platform/win32/drives.h"
#include "platform/win32/file_internal.h"
#include "platform/win32/paths.h"
#include "platform/win32/sync.h"
#include "platform/win32/test_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace win32 {

// Several codes share one answer: EACCES, EPERM and EISDIR all become access denied, and ENOSPC,
// EDQUOT and EFBIG all become a full disk. An unlisted code ends as ERROR_GEN_FAILURE, so an errno
// that callers must tell apart needs its own case. ENOENT alone cannot say whether the file or its
// folder is gone; code that has the path goes through PathError instead.
DWORD ErrnoToError(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EBUSY:
        return ERROR_BUSY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ECANCELED:
        return ERROR_OPERATION_ABORTED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENXIO:
    case ENODEV:
        return ERROR_NOT_READY;
    case EIO:
        return ERROR_IO_DEVICE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// A FILETIME counts 100 ns ticks from 1601, so the offset moves the Unix epoch there first. For 0
// s and 1550 ns the result is 116444736000000000 + 15 ticks; the last 50 ns are dropped. Times
// before 1970 work down to -11644473600 seconds, where the tick count reaches zero.
FILETIME UnixToFileTime(long long seconds, long nanoseconds) {
    const ULONGLONG ticks = ULONGLONG(seconds + 11644473600LL) * 10000000ULL + ULONGLONG(nanoseconds / 100);
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// The inverse of UnixToFileTime. The division is done on the unsigned tick count before the epoch
// is subtracted, so the nanoseconds stay within 0 to 999999900 even for times before 1970, as a
// timespec requires.
void FileTimeToUnix(const FILETIME& time, long long& seconds, long& nanoseconds) {
    const ULONGLONG ticks = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    seconds = static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
    nanoseconds = static_cast<long>(ticks % 10000000ULL) * 100;
}

namespace {

// ---- sharing: the access and share modes of every open disk file of the process ----

constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA;
// Append access counts as writing: a handle opened with FILE_APPEND_DATA alone gets a writable
// descriptor and conflicts with handles that do not share writing.
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDeleteAccess = GENERIC_ALL | DELETE;

// One open handle as the sharing check sees it. The pointer serves only as an identity for
// UnregisterOpen and owns nothing, so the record must leave the map before the DiskFile is gone.
struct OpenRecord {
    const DiskFile* file;
    DWORD access;
    DWORD share;
};

// Guards the map returned by OpenFiles(); take it before calling that function.
std::mutex g_shareLock;
std::map<std::pair<ULONGLONG, ULONGLONG>, std::vector<OpenRecord>>& OpenFiles() {
    // Keyed by device and inode, so that two names of one file meet in the same list. The map is
    // allocated once and not freed, so a DiskFile destroyed late in process exit can still
    // unregister.
    static auto* files = new std::map<std::pair<ULONGLONG, ULONGLONG>, std::vector<OpenRecord>>;
    return *files;
}

// Sharing is checked both ways: the new access against the other handle's share mode, and the
// other's access against the new share mode. If a file is open for GENERIC_READ with
// FILE_SHARE_READ, a second open for writing fails the first test, and a second open for reading
// with share mode 0 fails the second.
bool Compatible(DWORD access, DWORD share, const OpenRecord& other) {
    auto denies = [](DWORD wanted, DWORD allowed) {
        return ((wanted & kReadAccess) && !(allowed & FILE_SHARE_READ)) ||
               ((wanted & kWriteAccess) && !(allowed & FILE_SHARE_WRITE)) ||
               ((wanted & kDeleteAccess) && !(allowed & FILE_SHARE_DELETE));
    };
    return !denies(access, other.share) && !denies(other.access, share);
}

// Registers an open; false when an open handle's share mode forbids it.
bool RegisterOpen(const DiskFile* file, ULONGLONG dev, ULONGLONG ino, DWORD access, DWORD share) {
    // The check and the insertion happen under one lock, otherwise two opens that exclude each
    // other could both pass.
    std::lock_guard<std::mutex> guard(g_shareLock);
    auto& list = OpenFiles()[{dev, ino}];
    for (const auto& other : list) {
        if (!Compatible(access, share, other)) {
            if (list.empty()) {
                OpenFiles().erase({dev, ino});
            }
            return false;
        }
    }
    list.push_back({file, access, share});
    return true;
}

// Calling this for a file that has no record does nothing. The list is dropped with its last
// record, so the map holds no entries for files that are closed.
void UnregisterOpen(const DiskFile* file, ULONGLONG dev, ULONGLONG ino) {
    std::lock_guard<std::mutex> guard(g_shareLock);
    auto it = OpenFiles().find({dev, ino});
    if (it == OpenFiles().end()) {
        return;
    }
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const OpenRecord& r) { return r.file == file; }),
               list.end());
    if (list.empty()) {
        OpenFiles().erase(it);
    }
}

// True when an open handle of the file at the path does not share deletion (delete, rename).
bool OpenWithoutDeleteSharing(const std::string& native) {
    struct stat st {};
    // The key comes from the file itself, so a handle opened through another hard link is found
    // too. A path whose status cannot be read counts as not open, which leaves the error to the
    // delete or rename that follows.
    if (stat(native.c_str(), &st) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_shareLock);
    auto it = OpenFiles().find({ULONGLONG(st.st_dev), ULONGLONG(st.st_ino)});
    if (it == OpenFiles().end()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(),
                       [](const OpenRecord& r) { return !(r.share & FILE_SHARE_DELETE); });
}

// ---- paths and errors ----

// ERROR_PATH_NOT_FOUND when the folder of the path is missing, else ERROR_FILE_NOT_FOUND.
DWORD MissingError(const std::string& native) {
    // For "/data/a/b.txt" the folder "/data/a" is examined: if it is a directory the file is what
    // is missing, if it does not exist or is a plain file the path is. A name without any folder
    // part can only lack the file.
    std::string parent = std::filesystem::path(native).parent_path().string();
    if (parent.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    struct stat st {};
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                 : ERROR_PATH_NOT_FOUND;
}

// Only ENOENT is ambiguous between file and folder. Call it before anything else can change the
// state of the path, since it looks at the folder again.
DWORD PathError(int error, const std::string& native) {
    return error == ENOENT ? MissingError(native) : ErrnoToError(error);
}

// The Linux path of a caller's name; sets ERROR_PATH_NOT_FOUND for an unmapped drive.
bool Resolve(LPCSTR name, std::string& native) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    native = NativePath(name);
    if (native.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// The four kinds whose open or read can block or act on something other than stored data.
// CreateFile refuses them unless AsksForDevice says that the caller meant one.
bool IsSpecialFile(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// A caller asks for a device by the device namespace ("\\.\name") or by a path under /dev; any
// other name must be a file or a folder, so that a pipe or device named like a file cannot block
// or feed its reader.
bool AsksForDevice(LPCSTR name, const std::string& native) {
    return std::strncmp(name, "\\\\.\\", 4) == 0 || std::strncmp(name, "//./", 4) == 0 ||
           native.compare(0, 5, "/dev/") == 0;
}

// Exactly one of directory, device or archive is set, so the result is never 0. Read-only means
// that no write bit is set for anyone: mode 0444 is read-only, 0644 is not, whoever runs the
// program. Only the last component of the name decides on hidden, so ".cache/a" is not hidden
// while "a/.cache" is.
DWORD AttributesOf(const struct stat& st, const std::string& name) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (IsSpecialFile(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DEVICE; // a pipe, socket or device: no data to list as a file
    } else {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    }
    if (!(st.st_mode & 0222)) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    const std::string base = std::filesystem::path(name).filename().string();
    if (!base.empty() && base[0] == '.' && base != "." && base != "..") {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    return attributes;
}

// Resolves the caller's name and reads its status; sets the last error when either fails.
bool StatName(LPCSTR name, std::string& native, struct stat& st, bool followLinks = true) {
    if (!Resolve(name, native)) {
        return false;
    }
    // DeleteFile passes followLinks false so that a link is judged and removed itself. The callers
    // that keep the default see the status of the link's target.
    if ((followLinks ? stat(native.c_str(), &st) : lstat(native.c_str(), &st)) != 0) {
        SetLastError(PathError(errno, native));
        return false;
    }
    return true;
}

// The attributes, times and size that listings and attribute queries report.
template <class Info> void FillInfo(Info& info, const struct stat& st, const std::string& name) {
    // A template because the find data, the handle information and the attribute data are separate
    // structures with these same field names. Linux's inode change time stands in for the creation
    // time, so it moves when the mode or the link count changes. A size of 5 GiB is split into
    // high 1 and low 1073741824; a folder reports 0.
    info.dwFileAttributes = AttributesOf(st, name);
    info.ftCreationTime = UnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    info.ftLastAccessTime = UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    info.ftLastWriteTime = UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    const ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
    info.nFileSizeHigh = DWORD(size >> 32);
    info.nFileSizeLow = DWORD(size);
}

// Accepts "COM1", "com12:" and "\\.\COM3"; "COM1.txt" and "COMPASS" are ordinary file names
// because something other than one final colon follows, or no digit comes after the prefix. The
// name must not be null.
bool IsSerialName(LPCSTR name) {
    const char* p = name;
    if (std::strncmp(p, "\\\\.\\", 4) == 0) {
        p += 4;
    }
    if (strncasecmp(p, "COM", 3) != 0 || !std::isdigit(static_cast<unsigned char>(p[3]))) {
        return false;
    }
    p += 3;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return *p == '\0' || (*p == ':' && p[1] == '\0');
}

// "\\.\E:" (or "//./E:"): the raw volume of drive E.
char VolumeLetter(LPCSTR name) {
    // The name must end right after the colon: "\\.\e:" gives 'E', whereas "\\.\E:\file" gives 0
    // and is handled as a path. The tests run left to right, so a short name is not read past its
    // terminator.
    if ((std::strncmp(name, "\\\\.\\", 4) == 0 || std::strncmp(name, "//./", 4) == 0) &&
        std::isalpha(static_cast<unsigned char>(name[4])) && name[5] == ':' && name[6] == '\0') {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(name[4])));
    }
    return 0;
}

// direct is both input and output: on return it tells whether the descriptor really uses O_DIRECT,
// and the caller must store that value, not the one it asked for. On failure errno is still that
// of the last open.
int OpenFd(const std::string& native, int oflags, mode_t mode, bool& direct) {
    int fd = open(native.c_str(), oflags | (direct ? O_DIRECT : 0), mode);
    if (fd < 0 && direct && errno == EINVAL) {
        // The file system does not take O_DIRECT (tmpfs): buffered I/O, alignment still checked.
        direct = false;
        fd = open(native.c_str(), oflags, mode);
    }
    return fd;
}

// Lets an open path give up in one statement. The DiskFile built so far is released on return, and
// its destructor closes the descriptor.
HANDLE FailOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Opens the target behind a drive letter as one flat range of sectors. CreateFile comes here
// before it looks at the creation disposition, so that argument has no effect on volumes.
HANDLE OpenVolume(char letter, DWORD access, DWORD share, DWORD flags) {
    auto drive = FindDrive(letter);
    if (!drive) {
        return FailOpen(ERROR_FILE_NOT_FOUND);
    }
    if (drive->kind == DriveEntry::Folder) {
        return FailOpen(ERROR_NOT_SUPPORTED); // a folder has no volume to open
    }
    auto file = std::make_shared<DiskFile>();
    file->canRead = (access & kReadAccess) != 0;
    file->canWrite = (access & kWriteAccess) != 0;
    // Only a real device is asked for O_DIRECT. Other volumes use buffered I/O, yet the flag added
    // to file->flags below still makes Start insist on whole sectors.
    bool direct = drive->kind == DriveEntry::Device && (flags & FILE_FLAG_NO_BUFFERING);
    const int mode = file->canWrite ? (file->canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    file->fd = OpenFd(drive->target, mode | O_CLOEXEC | ((flags & FILE_FLAG_WRITE_THROUGH) ? O_DSYNC : 0), 0,
                      direct);
    if (file->fd < 0) {
        return FailOpen(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToError(errno));
    }
    file->direct = direct;
    file->path = drive->target;
    file->access = access;
    file->share = share;
    file->flags = flags | FILE_FLAG_NO_BUFFERING; // volume transfers are always whole sectors
    file->volume = true;
    file->blockDevice = drive->kind == DriveEntry::Device;
    file->driveLetter = letter;
    file->sectorSize = DriveSectorSize(*drive);
    struct stat st {};
    fstat(file->fd, &st);
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    if (!RegisterOpen(file.get(), file->dev, file->ino, access, share)) {
        // Zero numbers tell the destructor that there is no record to take out.
        file->dev = file->ino = 0;
        return FailOpen(ERROR_SHARING_VIOLATION);
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(file);
}

} // namespace

// ---- disk file objects ----

DiskFile::~DiskFile() {
    if (lockFd >= 0) {
        close(lockFd);
    }
    // CreateFile fills these numbers in only after RegisterOpen has accepted the handle, so a
    // refused open passes by here without touching the records of other handles.
    if (dev != 0 || ino != 0) {
        UnregisterOpen(this, dev, ino);
    }
    // The name is removed while the descriptor is still open; the kernel keeps the data until the
    // last descriptor of the file is closed.
    if (deleteOnClose) {
        unlink(path.c_str());
    }
    if (fd >= 0) {
        close(fd);
    }
}

namespace {
// win32::testing::HoldWrites: the suffix of the files whose writes wait, empty when none.
struct WriteHold {
    std::mutex lock;
    std::condition_variable changed;
    std::string suffix;
    int waiting = 0;
    // Read without the lock, so that writes cost one atomic load when no test is holding them.
    // Everything else here is read and changed under the lock.
    std::atomic<bool> active{false};
};

// Created on first use and never destroyed, so I/O threads that outlive static objects can still
// reach it.
WriteHold& Hold() {
    static auto* hold = new WriteHold;
    return *hold;
}

// Blocks the writing thread while the path ends in the held suffix: with ".idx" set, a write to
// "/d/a.idx" waits and one to "/d/a.dat" goes on. The suffix is compared again on each wake-up, so
// a wake-up without a change leaves the thread waiting.
void WaitWhileHeld(const std::string& path) {
    WriteHold& h = Hold();
    if (!h.active.load()) {
        return;
    }
    std::unique_lock<std::mutex> guard(h.lock);
    const auto held = [&] {
        return !h.suffix.empty() && path.size() >= h.suffix.size() &&
               path.compare(path.size() - h.suffix.size(), h.suffix.size(), h.suffix) == 0;
    };
    if (!held()) {
        return;
    }
    // Counted before the wait releases the lock, so a test that sees the count rise knows that
    // this write has not reached the file.
    ++h.waiting;
    h.changed.wait(guard, [&] { return !held(); });
    --h.waiting;
}
} // namespace

namespace testing {
// One hold exists per process: a second object replaces the suffix of the first, and whichever is
// destroyed first ends the hold for both.
HoldWrites::HoldWrites(const std::string& suffix) {
    WriteHold& h = Hold();
    std::lock_guard<std::mutex> guard(h.lock);
    h.suffix = suffix;
    h.active = true;
}

HoldWrites::~HoldWrites() {
    WriteHold& h = Hold();
    std::lock_guard<std::mutex> guard(h.lock);
    // The suffix must be cleared before the notification, because the waiting threads test it to
    // decide whether to go on.
    h.suffix.clear();
    h.active = false;
    h.changed.notify_all();
}

int HoldWrites::Waiting() {
    WriteHold& h = Hold();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.waiting;
}
} // namespace testing

namespace {
// win32::testing::PowerCut: the folder whose files lose their unflushed writes, and those writes'
// earlier bytes in write order.
struct LostWrite {
    // The numbers tie the write to its file whichever handle made it, which is what Flush goes by.
    // The path is kept beside them because Cut opens the file anew.
    ULONGLONG dev, ino;
    std::string path;
    ULONGLONG offset;
    std::vector<char> before; // the bytes the write replaced (shorter where it passed the end)
    DWORD size;
};
struct PowerState {
    std::mutex lock;
    std::string folder;
    // Kept in the order in which the writes were made; Cut depends on that order.
    std::vector<LostWrite> unflushed;
    bool cut = false;
    std::atomic<bool> active{false};
};

PowerState& Power() {
    static auto* power = new PowerState;
    return *power;
}

// The character after the folder must be a slash: with folder "/t/disk", "/t/disk/a" lies under it
// and "/t/disk2/a" does not. The folder itself does not count.
bool UnderPowerCut(const std::string& path) {
    PowerState& p = Power();
    return p.active.load() && path.size() > p.folder.size() &&
           path.compare(0, p.folder.size(), p.folder) == 0 && path[p.folder.size()] == '/';
}

// The path lies on a disk whose power was cut: nothing there opens, changes or goes.
bool PowerIsCut(const std::string& path) {
    if (!UnderPowerCut(path)) {
        return false;
    }
    PowerState& p = Power();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.cut) {
        // The last error is set only when the answer is true, so a caller can return its failure
        // value at once.
        SetLastError(ErrnoToError(EIO));
    }
    return p.cut;
}

// win32::testing::FailingFolder: the folder whose files fail, and how.
struct FolderFault {
    std::mutex lock;
    std::string folder;
    // The errno to report. The same structure serves FailingFolder and FullFolder through two
    // separate instances, so the two faults can be active on different folders together.
    int error = 0;
    std::atomic<bool> active{false};
};

FolderFault& Fault() {
    static auto* fault = new FolderFault;
    return *fault;
}

// The errno an open (write false) or a write of the file fails with now, 0 when none.
int InjectedFault(const std::string& native, bool write) {
    FolderFault& f = Fault();
    if (!f.active.load()) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(f.lock);
    const bool under = !f.folder.empty() && native.size() > f.folder.size() &&
                       native.compare(0, f.folder.size(), f.folder) == 0 && native[f.folder.size()] == '/';
    // EIO stands for a failing disk and hits opens, reads and writes alike. Another code, such as
    // ENOSPC, hits writes only, since a full disk can still be opened and read.
    return under && (write || f.error == EIO) ? f.error : 0;
}

// win32::testing::FullFolder: the folder whose files have no room left.
FolderFault& Full() {
    static auto* full = new FolderFault;
    return *full;
}

bool UnderFullFolder(const std::string& native) {
    FolderFault& f = Full();
    if (!f.active.load()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(f.lock);
    return !f.folder.empty() && native.size() > f.folder.size() &&
           native.compare(0, f.folder.size(), f.folder) == 0 && native[f.folder.size()] == '/';
}

// pwrite, or on a full folder what a full file system makes of it.
ssize_t WriteAt(const DiskFile& file, const char* data, size_t size, off_t offset) {
    if (!UnderFullFolder(file.path)) {
        return pwrite(file.fd, data, size, offset);
    }
    // A full file system still accepts writes to blocks that the file already has, so what matters
    // is where the first hole at or after the offset begins. If it begins beyond the end of the
    // write, the write goes through untouched.
    off_t hole = lseek(file.fd, offset, SEEK_HOLE);
    if (hole < 0 && errno == ENXIO) {
        hole = offset; // at or past the end of the file: no block there
    }
    if (hole < 0 || hole >= offset + off_t(size)) {
        return pwrite(file.fd, data, size, offset);
    }
    // Writing 8192 bytes at 4096 with a hole from 8192 on puts down the first 4096. A buffered
    // handle gets that short count, and its next attempt starts at the hole and fails with ENOSPC.
    // An unbuffered handle fails as a whole although those bytes have been written, which is the
    // case WrittenBeforeFull sorts out.
    const ssize_t n = hole > offset ? pwrite(file.fd, data, size_t(hole - offset), offset) : 0;
    if (n < 0 || (n > 0 && !(file.flags & FILE_FLAG_NO_BUFFERING))) {
        return n;
    }
    errno = ENOSPC;
    return -1;
}

// The same three codes that ErrnoToError turns into ERROR_DISK_FULL.
bool NoRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}
} // namespace

namespace testing {
PowerCut::PowerCut(const std::string& folder) {
    PowerState& p = Power();
    std::lock_guard<std::mutex> guard(p.lock);
    p.folder = folder;
    // UnderPowerCut expects the slash directly after the stored folder, so trailing slashes must
    // go; otherwise "/t/disk/" would match no file. The other folder hooks trim for the same
    // reason.
    while (p.folder.size() > 1 && p.folder.back() == '/') {
        p.folder.pop_back();
    }
    p.unflushed.clear();
    p.cut = false;
    p.active = true;
}

PowerCut::~PowerCut() {
    PowerState& p = Power();
    std::lock_guard<std::mutex> guard(p.lock);
    p.active = false;
    p.cut = false;
    // Forgets the notes without undoing them: writes that were not flushed stay in the files
    // unless Cut ran first.
    p.unflushed.clear();
}

// Puts back what each unflushed write replaced, newest first. If "AA" was overwritten by "BB" and
// then by "CC", undoing in this order writes "BB" and then "AA"; the other order would leave "BB".
// Files that can no longer be opened are skipped.
void PowerCut::Cut() {
    PowerState& p = Power();
    std::lock_guard<std::mutex> guard(p.lock);
    for (auto it = p.unflushed.rbegin(); it != p.unflushed.rend(); ++it) {
        const int fd = open(it->path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // The part of the write that went past the old end comes back as zeros and the file keeps
        // its grown size. For 50 bytes written at offset 80 of a 100-byte file, 20 old bytes and
        // 30 zeros are written.
        std::vector<char> bytes(it->size, 0);
        std::copy(it->before.begin(), it->before.end(), bytes.begin());
        (void)!pwrite(fd, bytes.data(), bytes.size(), off_t(it->offset));
        close(fd);
    }
    p.unflushed.clear();
    p.cut = true;
}

int PowerCut::Unflushed() {
    PowerState& p = Power();
    std::lock_guard<std::mutex> guard(p.lock);
    return int(p.unflushed.size());
}

FailingFolder::FailingFolder(const std::string& folder, int error) {
    FolderFault& f = Fault();
    std::lock_guard<std::mutex> guard(f.lock);
    f.folder = folder;
    while (f.folder.size() > 1 && f.folder.back() == '/') {
        f.folder.pop_back();
    }
    f.error = error;
    f.active = true;
}

FailingFolder::~FailingFolder() {
    FolderFault& f = Fault();
    std::lock_guard<std::mutex> guard(f.lock);
    f.folder.clear();
    f.active = false;
}

FullFolder::FullFolder(const std::string& folder) {
    FolderFault& f = Full();
    std::lock_guard<std::mutex> guard(f.lock);
    f.folder = folder;
    while (f.folder.size() > 1 && f.folder.back() == '/') {
        f.folder.pop_back();
    }
    f.error = ENOSPC;
    f.active = true;
}

FullFolder::~FullFolder() {
    FolderFault& f = Full();
    std::lock_guard<std::mutex> guard(f.lock);
    f.folder.clear();
    f.active = false;
}
} // namespace testing

// The single way from a read or write request to the descriptor, with the test hooks placed in
// front. The result carries both a byte count and an errno, and both can be set when a transfer
// stops midway.
IoResult DiskFile::Transfer(bool write, void* buffer, DWORD size, ULONGLONG offset) {
    if (write) {
        // Comes before any other lock is taken, so a held write does not keep Cut or Flush from
        // running.
        WaitWhileHeld(path);
    }
    if (const int error = InjectedFault(path, write)) {
        return {0, error};
    }
    if (UnderPowerCut(path)) {
        PowerState& p = Power();
        // Held from the look at the cut flag until the write has been made. Otherwise Cut could
        // run between the note and the write, and the bytes would reach the file after the power
        // went.
        std::unique_lock<std::mutex> guard(p.lock);
        if (p.cut) {
            return {0, EIO};
        }
        // Only buffered writes without write-through are noted. Unbuffered and write-through
        // writes count as on the disk at once and survive a cut.
        if (write && !(flags & (FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH))) {
            // The write and what it replaces are noted together, so that undoing in reverse order
            // brings back the bytes of the last flush.
            LostWrite lost{dev, ino, path, offset, std::vector<char>(size), size};
            // A handle opened for writing only cannot read: the bytes are read through a handle of
            // their own.
            const int from = canRead ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = from >= 0 ? pread(from, lost.before.data(), size, off_t(offset)) : -1;
            if (from >= 0 && from != fd) {
                close(from);
            }
            // Shrinks to what was really read, which Cut uses to tell old bytes from space past
            // the old end.
            lost.before.resize(n > 0 ? size_t(n) : 0);
            p.unflushed.push_back(std::move(lost));
            return TransferNow(write, buffer, size, offset);
        }
    }
    return TransferNow(write, buffer, size, offset);
}

// Repeats pread or pwrite until the whole size is done, because either may move fewer bytes than
// asked. The offset is passed with each call, so the descriptor's own position plays no part and
// several transfers can run on one handle at once.
IoResult DiskFile::TransferNow(bool write, void* buffer, DWORD size, ULONGLONG offset) {
    DWORD done = 0;
    while (done < size) {
        char* at = static_cast<char*>(buffer) + done;
        const ssize_t n = write ? WriteAt(*this, at, size - done, off_t(offset + done))
                                : pread(fd, at, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // exchange returns the previous value, so the fallback is taken once. A later EINVAL
            // finds direct already false and is returned as an error instead of repeating the loop
            // for ever.
            if (errno == EINVAL && direct.exchange(false)) {
                // The device wants a larger alignment than the sector size in use: go buffered.
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_DIRECT);
                continue;
            }
            if (write && NoRoom(errno) && (flags & FILE_FLAG_NO_BUFFERING)) {
                // at and offset + done already point behind what was written before, so only the
                // failed remainder is tried again.
                return WrittenBeforeFull(at, size - done, offset + done, done, errno);
            }
            return {done, errno};
        }
        if (n == 0) {
            // A write that makes no progress without an error would otherwise loop for ever.
            if (write) {
                return {done, ENOSPC};
            }
            break; // end of file
        }
        done += DWORD(n);
    }
    return {done, 0};
}

// Direct I/O on a full Linux file system fails as a whole, yet the blocks the file already had have
// taken their bytes (the block that a previous write ended in, among others): the rest is written
// again a sector at a time, so that the bytes that reached the file are told, as a short write tells
// them.
IoResult DiskFile::WrittenBeforeFull(const char* data, DWORD size, ULONGLONG offset, DWORD done, int error) {
    // A sector is the smallest piece that an unbuffered descriptor can take. 512 is used when the
    // sector size is not set.
    const DWORD step = sectorSize > 0 ? sectorSize : 512;
    for (DWORD put = 0; put < size;) {
        const ssize_t n = WriteAt(*this, data + put, std::min(step, size - put), off_t(offset + put));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The error of the first, failed attempt is returned with the bytes that got through.
            // If four sectors of 512 fit, Start sees 2048 bytes and reports success with a short
            // count; with none it reports the error.
            return {done + put, error};
        }
        put += DWORD(n);
    }
    return {done + size, 0};
}

// Publishes the result of an asynchronous request. The event and the port flag come as arguments
// because the caller may reuse or free the OVERLAPPED as soon as Internal no longer says pending,
// so it must not be read after that store.
void DiskFile::Complete(LPOVERLAPPED overlapped, HANDLE event, bool notifyPort, DWORD status, DWORD bytes) {
    // The byte count goes first and the status follows with release order, so a thread that sees
    // the final status also sees the count.
    overlapped->InternalHigh = bytes;
    __atomic_store_n(&overlapped->Internal, ULONG_PTR(status), __ATOMIC_RELEASE);
    {
        // The file handle itself is waitable and is signalled under the dispatcher lock, which
        // keeps a waiter from missing the change between its test and its sleep.
        std::lock_guard<std::mutex> guard(DispatcherLock());
        signaled_ = true;
        WakeWaiters();
    }
    if (event != nullptr) {
        SetEvent(event);
    }
    if (notifyPort) {
        std::shared_ptr<PortCore> target;
        ULONG_PTR completionKey;
        {
            // The port and its key are copied together under the lock, and the copy keeps the port
            // alive. Post is then called without the lock, so the two locks are not nested.
            std::lock_guard<std::mutex> guard(portLock);
            target = port;
            completionKey = key;
        }
        if (target) {
            target->Post({bytes, completionKey, overlapped, status});
        }
    }
}

bool DiskFile::Size(ULONGLONG& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        SetLastError(ErrnoToError(errno));
        return false;
    }
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        // fstat gives no size for a block device, so the end is found by seeking. This moves the
        // descriptor's own position, which the transfers ignore because they pass explicit
        // offsets.
        const off_t end = lseek(fd, 0, SEEK_END);
        if (end < 0) {
            SetLastError(ErrnoToError(errno));
            return false;
        }
        bytes = uint64_t(end);
        size = bytes;
        return true;
    }
    size = ULONGLONG(st.st_size);
    return true;
}

BOOL DiskFile::Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    return Start(false, buffer, size, done, overlapped);
}

BOOL DiskFile::Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    return Start(true, const_cast<LPVOID>(buffer), size, done, overlapped);
}

// Checks the request and then takes one of three ways: queued when the handle is overlapped and an
// OVERLAPPED is given, at the OVERLAPPED's offset on any other handle, or at the handle's own
// position without one. A queued request returns FALSE with ERROR_IO_PENDING, which is not a
// failure.
BOOL DiskFile::Start(bool write, void* buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    if (done != nullptr) {
        *done = 0;
    }
    if (write ? !canWrite : !canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (buffer == nullptr && size != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const bool unbuffered = (flags & FILE_FLAG_NO_BUFFERING) != 0;
    // Offset, length and buffer address must each be a multiple of the sector size on an
    // unbuffered handle. With 4096-byte sectors a length of 512 is refused even at offset 0. The
    // test runs also where the descriptor fell back to buffered I/O, so callers meet the same rule
    // on all file systems.
    auto misaligned = [&](ULONGLONG offset) {
        return unbuffered && (offset % sectorSize != 0 || size % sectorSize != 0 ||
                              reinterpret_cast<uintptr_t>(buffer) % sectorSize != 0);
    };
    const bool async = overlapped != nullptr && (flags & FILE_FLAG_OVERLAPPED);
    if (async) {
        const ULONGLONG offset = (ULONGLONG(overlapped->OffsetHigh) << 32) | overlapped->Offset;
        if (misaligned(offset)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        auto request = std::make_unique<IoRequest>();
        // The lowest bit of the event handle is a flag: when set, no completion is posted to the
        // port. It must be masked out before the value is used as a handle.
        const uintptr_t event = reinterpret_cast<uintptr_t>(overlapped->hEvent);
        // The request shares ownership of the file, so closing the handle while it is queued does
        // not close the descriptor under it.
        request->file = std::static_pointer_cast<DiskFile>(shared_from_this());
        request->write = write;
        request->buffer = buffer;
        request->size = size;
        request->offset = offset;
        request->overlapped = overlapped;
        request->event = reinterpret_cast<HANDLE>(event & ~uintptr_t(1));
        request->notifyPort = (event & 1) == 0;
        overlapped->InternalHigh = 0;
        // The pending status, the reset event and the cleared signal must all be in place before
        // SubmitIo. An I/O thread may finish the request at once, and a later reset would wipe out
        // its completion.
        __atomic_store_n(&overlapped->Internal, ULONG_PTR(ERROR_IO_PENDING), __ATOMIC_RELEASE);
        if (request->event != nullptr) {
            ResetEvent(request->event);
        }
        {
            std::lock_guard<std::mutex> guard(DispatcherLock());
            signaled_ = false;
        }
        SubmitIo(std::move(request));
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }

    IoResult result{};
    if (overlapped != nullptr) {
        const ULONGLONG offset = (ULONGLONG(overlapped->OffsetHigh) << 32) | overlapped->Offset;
        if (misaligned(offset)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        result = Transfer(write, buffer, size, offset);
        // A synchronous transfer at an explicit offset still leaves the position behind its last
        // byte, so a following call without an OVERLAPPED goes on from there.
        std::lock_guard<std::mutex> guard(pointerLock);
        pointer = offset + result.bytes;
    } else {
        // The lock is held through the transfer, so two threads reading through one handle get
        // consecutive pieces and not the same one twice.
        std::lock_guard<std::mutex> guard(pointerLock);
        if (misaligned(pointer)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        result = Transfer(write, buffer, size, pointer);
        pointer += result.bytes;
    }
    // A transfer cut short after some bytes reports those bytes, as a short pwrite does.
    DWORD status = result.bytes == 0 && result.error != 0 ? ErrnoToError(result.error) : ERROR_SUCCESS;
    // Only a read with an OVERLAPPED reports the end of the file as an error. Without one the call
    // returns TRUE with 0 bytes, and the caller must look at the count.
    if (overlapped != nullptr && !write && size != 0 && result.bytes == 0 && status == ERROR_SUCCESS) {
        status = ERROR_HANDLE_EOF;
    }
    if (done != nullptr) {
        *done = result.bytes;
    }
    if (overlapped != nullptr) {
        const uintptr_t event = reinterpret_cast<uintptr_t>(overlapped->hEvent) & ~uintptr_t(1);
        overlapped->InternalHigh = result.bytes;
        __atomic_store_n(&overlapped->Internal, ULONG_PTR(status), __ATOMIC_RELEASE);
        if (event != 0) {
            SetEvent(reinterpret_cast<HANDLE>(event));
        }
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

BOOL DiskFile::Flush() {
    if (UnderPowerCut(path)) {
        PowerState& p = Power();
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.cut) {
            SetLastError(ErrnoToError(EIO));
            return FALSE;
        }
        // Notes are matched by file and not by handle, so a flush through one handle also settles
        // writes made through another.
        auto& w = p.unflushed;
        w.erase(std::remove_if(w.begin(), w.end(),
                               [this](const LostWrite& l) { return l.dev == dev && l.ino == ino; }),
                w.end());
    }
    // EINVAL means that the descriptor's kind has nothing to sync, which counts as done.
    if (fsync(fd) != 0 && errno != EINVAL) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DiskFile::Cancel() {
    CancelQueuedIo(this);
    return TRUE;
}

namespace {

// For calls that each kind of file object answers for itself, such as reading, writing and
// flushing. Calls that need a position, a size or a path use LookupDiskFile, which rejects other
// kinds with the same error.
std::shared_ptr<FileObject> LookupFileObject(HANDLE handle) {
    auto object = Lookup<FileObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

} // namespace

std::shared_ptr<DiskFile> LookupDiskFile(HANDLE handle) {
    auto file = Lookup<DiskFile>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return file;
}

} // namespace win32

using namespace win32;

// ---- handles ----

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (fileName == nullptr) {
        return FailOpen(ERROR_INVALID_PARAMETER);
    }
    if (IsSerialName(fileName)) {
        return OpenSerialPort(fileName, desiredAccess, flagsAndAttributes);
    }
    if (char letter = VolumeLetter(fileName)) {
        return OpenVolume(letter, desiredAccess, shareMode, flagsAndAttributes);
    }
    std::string native;
    if (!Resolve(fileName, native)) {
        return INVALID_HANDLE_VALUE;
    }
    // PowerIsCut has set the last error already.
    if (PowerIsCut(native)) {
        return INVALID_HANDLE_VALUE;
    }
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        return FailOpen(ERROR_INVALID_PARAMETER);
    }
    if (const int error = InjectedFault(native, false)) {
        return FailOpen(ErrnoToError(error));
    }
    auto file = std::make_shared<DiskFile>();
    file->canRead = (desiredAccess & kReadAccess) != 0;
    file->canWrite = (desiredAccess & kWriteAccess) != 0;
    // Refused before anything is opened, because the later ftruncate needs a writable descriptor.
    if (creationDisposition == TRUNCATE_EXISTING && !file->canWrite) {
        return FailOpen(ERROR_INVALID_PARAMETER);
    }

    struct stat before {};
    const bool existed = stat(native.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS and without write access; it
        // then serves for queries such as times and information, not for data.
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || file->canWrite ||
            creationDisposition == CREATE_NEW) {
            return FailOpen(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        }
    }
    const bool device = AsksForDevice(fileName, native);
    if (existed && IsSpecialFile(before.st_mode) && !device) {
        return FailOpen(ERROR_ACCESS_DENIED);
    }
    if (existed && creationDisposition == CREATE_NEW) {
        return FailOpen(ERROR_FILE_EXISTS);
    }
    if (!existed && (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING)) {
        return FailOpen(MissingError(native));
    }
    // The mode bits are tested directly, since root could open a 0444 file for writing.
    if (existed && file->canWrite && !(before.st_mode & 0222)) {
        return FailOpen(ERROR_ACCESS_DENIED); // read-only attribute (also for root)
    }

    int oflags = O_CLOEXEC;
    if (existed && S_ISDIR(before.st_mode)) {
        oflags |= O_RDONLY | O_DIRECTORY;
    } else {
        // Never blocks in the open (a pipe without a writer); the file's kind is checked on the
        // descriptor, as it may have been replaced since the look above.
        oflags |= O_NONBLOCK | O_NOCTTY;
        oflags |= file->canWrite ? (file->canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
        if (creationDisposition == CREATE_NEW || creationDisposition == CREATE_ALWAYS ||
            creationDisposition == OPEN_ALWAYS) {
            oflags |= O_CREAT;
        }
        // Everything below relies on existed. If the file was absent above and has appeared since,
        // O_EXCL makes the open fail instead of opening a file that would be reported as newly
        // created.
        if (creationDisposition == CREATE_NEW || !existed) {
            oflags |= O_EXCL;
        }
    }
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) {
        oflags |= O_DSYNC;
    }
    // Applies only when the open creates the file. A new file with mode 0444 is still writable
    // through this descriptor, as the mode counts from the next open on.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    bool direct = (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0 && !(oflags & O_DIRECTORY);
    file->fd = OpenFd(native, oflags, mode, direct);
    if (file->fd < 0) {
        if (errno == EEXIST) {
            return FailOpen(ERROR_FILE_EXISTS); // created by someone else meanwhile
        }
        return FailOpen(PathError(errno, native));
    }
    struct stat opened {};
    if (fstat(file->fd, &opened) != 0) {
        return FailOpen(ErrnoToError(errno));
    }
    if (IsSpecialFile(opened.st_mode) && !device) {
        return FailOpen(ERROR_ACCESS_DENIED);
    }
    // The flag was wanted for the open alone. Left on, reads from a pipe or device would return
    // EAGAIN instead of waiting.
    if ((oflags & O_NONBLOCK) && fcntl(file->fd, F_SETFL, fcntl(file->fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return FailOpen(ErrnoToError(errno));
    }
    file->direct = direct;
    file->path = native;
    file->access = desiredAccess;
    file->share = shareMode;
    file->flags = flagsAndAttributes;
    // Set only after the open has passed its checks, so that a refused open does not delete the
    // file in the destructor.
    file->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    struct stat st {};
    fstat(file->fd, &st);
    if (!RegisterOpen(file.get(), st.st_dev, st.st_ino, desiredAccess, shareMode)) {
        // The file is in use by the handle that refused this one and must not vanish with the
        // failed attempt.
        file->deleteOnClose = false;
        return FailOpen(ERROR_SHARING_VIOLATION);
    }
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    // Emptying waits until the sharing check has passed. O_TRUNC in the open would wipe a file
    // that another handle protects and only then report the violation.
    if (existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) &&
        S_ISREG(st.st_mode) && ftruncate(file->fd, 0) != 0) {
        return FailOpen(ErrnoToError(errno));
    }
    // The sector size and drive facts must be known before InsertHandle, because the handle can be
    // used from then on and Start divides by the sector size.
    if (auto drive = DriveOfNativePath(native)) {
        file->sectorSize = DriveSectorSize(*drive);
        file->sparseDrive = drive->sparse;
        file->thinDrive = drive->thin;
        file->driveLetter = drive->letter;
    } else {
        file->sectorSize = S_ISBLK(st.st_mode) ? SectorSizeOfPath(native) : SectorSizeOfDevice(st.st_dev);
    }
    HANDLE handle = InsertHandle(file);
    // Set after all other work so that nothing overwrites it. On success it is how a caller learns
    // whether CREATE_ALWAYS or OPEN_ALWAYS met an existing file.
    SetLastError(existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
    auto object = LookupFileObject(file);
    if (!object) {
        return FALSE;
    }
    return object->Read(buffer, bytesToRead, bytesRead, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    auto object = LookupFileObject(file);
    if (!object) {
        return FALSE;
    }
    return object->Write(buffer, bytesToWrite, bytesWritten, overlapped);
}

// Reads the outcome from the OVERLAPPED alone, so it also serves requests that Start finished
// synchronously. Without wait, a running request gives ERROR_IO_INCOMPLETE.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait) {
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!HasOverlappedIoCompleted(overlapped)) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        HANDLE event =
            reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(overlapped->hEvent) & ~uintptr_t(1));
        // Without an event the wait is on the file handle, which any request of the file may
        // signal. The loop therefore trusts only this request's own status.
        while (!HasOverlappedIoCompleted(overlapped)) {
            if (WaitForSingleObject(event != nullptr ? event : file, INFINITE) == WAIT_FAILED) {
                return FALSE;
            }
            if (event == nullptr && !HasOverlappedIoCompleted(overlapped)) {
                Sleep(1); // the handle was signalled by another operation of the file
            }
        }
    }
    // The acquire load pairs with the release store in Complete and makes the byte count read
    // below valid.
    const DWORD status = DWORD(__atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE));
    if (bytesTransferred != nullptr) {
        *bytesTransferred = DWORD(overlapped->InternalHigh);
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

BOOL CancelIo(HANDLE file) {
    auto object = LookupFileObject(file);
    if (!object) {
        return FALSE;
    }
    return object->Cancel();
}

// The OVERLAPPED is not looked at; the call covers the file's requests in the same way as
// CancelIo.
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED) {
    return CancelIo(file);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    // Held over the reading and the change of the position, so a move relative to FILE_CURRENT
    // cannot interleave with a transfer that is advancing it.
    std::lock_guard<std::mutex> guard(disk->pointerLock);
    LONGLONG base = 0;
    switch (moveMethod) {
    case FILE_BEGIN:
        break;
    case FILE_CURRENT:
        base = LONGLONG(disk->pointer);
        break;
    case FILE_END: {
        ULONGLONG size = 0;
        if (!disk->Size(size)) {
            return FALSE;
        }
        base = LONGLONG(size);
        break;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LONGLONG target = base + distance.QuadPart;
    // The position is left as it was when the target lies before the start. A target past the end
    // is accepted and does not grow the file.
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    disk->pointer = ULONGLONG(target);
    if (newPosition != nullptr) {
        newPosition->QuadPart = target;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    LARGE_INTEGER move;
    // With a high part the two halves form one 64-bit number and the low half is taken unsigned:
    // high 0 and low -1 move by 4294967295. Without one the low half is signed, so -1 moves back
    // one byte.
    move.QuadPart = distanceHigh != nullptr
                        ? LONGLONG((ULONGLONG(DWORD(*distanceHigh)) << 32) | DWORD(distance))
                        : LONGLONG(distance);
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(file, move, &position, moveMethod)) {
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = position.HighPart;
    } else if (position.QuadPart > 0xFFFFFFFFLL) {
        SetLastError(ERROR_INVALID_PARAMETER); // the position does not fit the 32-bit answer
        return INVALID_SET_FILE_POINTER;
    }
    SetLastError(ERROR_SUCCESS); // callers tell 0xFFFFFFFF as a position from a failure this way
    return position.LowPart;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize) {
    auto disk = LookupDiskFile(file);
    ULONGLONG size = 0;
    if (!disk || !disk->Size(size)) {
        return FALSE;
    }
    if (fileSize != nullptr) {
        fileSize->QuadPart = LONGLONG(size);
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        return INVALID_FILE_SIZE;
    }
    if (fileSizeHigh != nullptr) {
        *fileSizeHigh = DWORD(size.HighPart);
    }
    // 0xFFFFFFFF is both INVALID_FILE_SIZE and a possible low half, so the cleared last error is
    // what marks success.
    SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}

BOOL SetEndOfFile(HANDLE file) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    if (!disk->canWrite || disk->volume) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(disk->pointerLock);
    // Cuts or extends the file to the current position; an extension reads as zeros. The position
    // lock keeps another thread from moving the position between its reading and its use.
    if (ftruncate(disk->fd, off_t(disk->pointer)) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL SetFileValidData(HANDLE file, LONGLONG validDataLength) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    ULONGLONG size = 0;
    if (!disk->canWrite || disk->volume) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!disk->Size(size)) {
        return FALSE;
    }
    // The length may not exceed the size, so the allocation below gives blocks to existing ranges
    // and does not grow the file.
    if (validDataLength < 0 || ULONGLONG(validDataLength) > size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (disk->sparseDrive) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD); // the file keeps its size, sparse
        return FALSE;
    }
    if (validDataLength > 0 && fallocate(disk->fd, 0, 0, off_t(validDataLength)) != 0) {
        SetLastError(errno == EOPNOTSUPP ? ERROR_NOT_SUPPORTED : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

namespace {

// Open-file-description locks: owned by the handle's open file, not by the process, so that two
// handles of one process exclude each other as on Windows.
BOOL RangeLock(HANDLE file, short type, bool wait, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must start zeroed: the kernel refuses open-file-description locks whose l_pid is not 0.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t((ULONGLONG(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    range.l_len = off_t((ULONGLONG(bytesHigh) << 32) | bytesLow);
    // fcntl takes a length of 0 as "up to the end of the file, however far it grows", so it is
    // refused rather than passed on.
    if (range.l_len <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int result;
    do {
        result = fcntl(disk->fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // The kernel uses either code for a range that another open file has locked. ErrnoToError
        // would make EACCES plain access denied, and callers could not tell that a retry is
        // worthwhile.
        SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Without LOCKFILE_FAIL_IMMEDIATELY the calling thread blocks until the range is free, on
// overlapped handles too.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped) {
    return RangeLock(file, (flags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK,
                     !(flags & LOCKFILE_FAIL_IMMEDIATELY), bytesLow, bytesHigh, overlapped);
}

BOOL UnlockFileEx(HANDLE file, DWORD, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped) {
    return RangeLock(file, F_UNLCK, false, bytesLow, bytesHigh, overlapped);
}

namespace {

// A write past the process's file size limit fails as a write to a full disk does, as it does on
// Windows, instead of the kernel's SIGXFSZ ending the program.
const bool g_fileSizeSignalIgnored = [] {
    // Runs while static objects are initialised and affects the whole process. With the signal
    // ignored the write returns EFBIG, which ErrnoToError turns into ERROR_DISK_FULL.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}();

// Writes zeros over [from, to) of fd; 0 or errno.
int WriteZeros(int fd, off_t from, off_t to) {
    // One shared block of 1 MiB serves all calls. A range of 2.5 MiB takes at least three writes,
    // the last of half a block.
    static const std::vector<char> zeros(1 << 20, 0);
    while (from < to) {
        const size_t n = size_t(std::min<off_t>(to - from, off_t(zeros.size())));
        const ssize_t put = pwrite(fd, zeros.data(), n, from);
        if (put <= 0) {
            return put < 0 ? errno : ENOSPC;
        }
        from += put;
    }
    return 0;
}

// Gives [0, bytes) of fd its blocks by writing, for file systems without fallocate (ext3): the holes
// are filled with zeros, data already there stays. Where holes cannot be told (SEEK_HOLE answers
// one hole at the end whatever the file holds), every block that reads as zeros gets a zero byte
// written. 0 or errno.
int ReserveByWriting(int fd, off_t bytes) {
    const int flags = fcntl(fd, F_GETFL);
    int own = -1;
    if (flags >= 0 && (flags & O_DIRECT) != 0) {
        // Unaligned writes are refused on an unbuffered descriptor: a buffered one does the work.
        own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
        if (own < 0) {
            return errno;
        }
        fd = own;
    }
    struct stat st {};
    int error = fstat(fd, &st) != 0 ? errno : 0;
    const off_t size = st.st_size;
    off_t at = 0;
    // Each round fills one hole and goes on at the data after it. For 60 KB of file with a hole
    // from 20 to 40 KB and 100 KB wanted, the first round fills 20 to 40; the second finds the end
    // of the file as a hole, sees no data after it and fills 60 to 100.
    while (error == 0 && at < bytes && at < size) {
        const off_t hole = lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= bytes) {
            break;
        }
        const off_t data = lseek(fd, hole, SEEK_DATA);
        const off_t end = std::min(bytes, data < 0 ? std::max(size, bytes) : data);
        error = WriteZeros(fd, hole, end);
        at = end;
    }
    const off_t tail = std::max(at, size);
    if (error == 0 && tail < bytes) {
        error = WriteZeros(fd, tail, bytes);
    }
    // st_blocks counts units of 512 bytes. Fewer blocks than wanted mean that the file system did
    // not show its holes, and the slower pass is needed.
    if (error == 0 && fstat(fd, &st) == 0 && st.st_blocks * 512 < bytes) {
        const off_t block = std::max<off_t>(st.st_blksize, 512);
        for (off_t b = 0; error == 0 && b < bytes; b += block) {
            char c = 1;
            const ssize_t got = pread(fd, &c, 1, b);
            if (got < 0) {
                error = errno;
            } else if (got == 0 || c == 0) {
                // Writes the string's terminating zero. The byte already reads as zero, so the
                // content stays the same while the block gets allocated.
                error = pwrite(fd, "", 1, b) == 1 ? 0 : errno;
            }
        }
    }
    if (own >= 0) {
        close(own);
    }
    return error;
}

} // namespace

BOOL win32::ReserveFileSpace(HANDLE file, ULONGLONG bytes) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    if (!disk->canWrite || disk->volume) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    WaitWhileHeld(disk->path);
    // fallocate without flags also grows a shorter file to the given size, and so does the
    // fallback by writing. On a thin drive nothing is allocated and the size stays as it is, so
    // callers cannot rely on the size after this call.
    if (bytes == 0 || disk->thinDrive || fallocate(disk->fd, 0, 0, off_t(bytes)) == 0) {
        return TRUE;
    }
    const int error = errno == EOPNOTSUPP ? ReserveByWriting(disk->fd, off_t(bytes)) : errno;
    if (error != 0) {
        SetLastError(ErrnoToError(error));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = LookupFileObject(file);
    if (!object) {
        return FALSE;
    }
    return object->Flush();
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    auto disk = LookupDiskFile(file);
    struct stat st {};
    if (!disk || information == nullptr) {
        SetLastError(disk ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (fstat(disk->fd, &st) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    *information = BY_HANDLE_FILE_INFORMATION{};
    FillInfo(*information, st, disk->path);
    // Volume number and file index together come from the device and inode numbers, so two handles
    // of one file compare equal here.
    information->dwVolumeSerialNumber = DWORD(st.st_dev);
    information->nNumberOfLinks = DWORD(st.st_nlink);
    information->nFileIndexHigh = DWORD(ULONGLONG(st.st_ino) >> 32);
    information->nFileIndexLow = DWORD(st.st_ino);
    return TRUE;
}

DWORD GetFinalPathNameByHandle(HANDLE file, LPSTR buffer, DWORD bufferLength, DWORD flags) {
    auto disk = LookupDiskFile(file);
    if (!disk || disk->fd < 0 || flags != FILE_NAME_NORMALIZED) {
        SetLastError(disk ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", disk->fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target);
    // readlink does not terminate its answer and cuts a long one silently; a completely filled
    // buffer is therefore treated as too long.
    if (length < 0 || size_t(length) >= sizeof target) {
        SetLastError(length < 0 ? ErrnoToError(errno) : ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    const std::string path = Utf8ToGbk(std::string(target, size_t(length)));
    // The buffer needs room for the terminator: a 10-byte path needs 11, and 11 is what a caller
    // with too little room gets back. The result is the Linux path in GBK, not a drive path.
    if (buffer == nullptr || bufferLength <= path.size()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return DWORD(path.size() + 1);
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

DWORD GetFileType(HANDLE file) {
    auto object = LookupFileObject(file);
    return object ? object->FileType() : FILE_TYPE_UNKNOWN;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    struct stat st {};
    if (fstat(disk->fd, &st) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    if (creation) {
        *creation = UnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    }
    if (lastAccess) {
        *lastAccess = UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    }
    if (lastWrite) {
        *lastWrite = UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    auto disk = LookupDiskFile(file);
    if (!disk) {
        return FALSE;
    }
    // UTIME_OMIT leaves a time alone, so a null argument keeps its value. The creation time is
    // ignored, as Linux offers no way to set it.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    long long seconds;
    long nanoseconds;
    if (lastAccess) {
        FileTimeToUnix(*lastAccess, seconds, nanoseconds);
        times[0] = {time_t(seconds), nanoseconds};
    }
    if (lastWrite) {
        FileTimeToUnix(*lastWrite, seconds, nanoseconds);
        times[1] = {time_t(seconds), nanoseconds};
    }
    if (futimens(disk->fd, times) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

// ---- names ----

BOOL DeleteFile(LPCSTR fileName) {
    std::string native;
    struct stat st {};
    if (!StatName(fileName, native, st, false) || PowerIsCut(native)) {
        return FALSE;
    }
    // unlink needs write permission on the folder only and would remove a read-only file, so the
    // attribute has to be checked here.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & 0222)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (OpenWithoutDeleteSharing(native)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(native.c_str()) != 0) {
        SetLastError(PathError(errno, native));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    std::string from, to;
    if (!Resolve(existingFileName, from) || !Resolve(newFileName, to)) {
        return FALSE;
    }
    struct stat st {};
    if (PowerIsCut(from) || PowerIsCut(to)) {
        return FALSE;
    }
    if (lstat(from.c_str(), &st) != 0) {
        SetLastError(PathError(errno, from));
        return FALSE;
    }
    if (OpenWithoutDeleteSharing(from)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // Folders do not replace anything, even when asked. RENAME_NOREPLACE lets the kernel check and
    // rename in one step, so a target created at the last moment is not overwritten.
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0 && !S_ISDIR(st.st_mode);
    int result = replace ? rename(from.c_str(), to.c_str())
                         : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // rename cannot cross file systems. The copy is complete before the source is removed, so a
    // failure in between leaves the source in place. Folders are not copied and keep the EXDEV
    // error.
    if (result != 0 && errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
        if (!CopyFile(existingFileName, newFileName, !replace)) {
            return FALSE;
        }
        result = unlink(from.c_str());
    }
    if (result != 0) {
        // The source was seen above, so ENOENT is taken to be about the target's folder.
        SetLastError(errno == ENOENT ? MissingError(to) : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFile(LPCSTR existingFileName, LPCSTR newFileName) {
    return MoveFileEx(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileEx(LPCSTR existingFileName, LPCSTR newFileName, LPPROGRESS_ROUTINE progress, LPVOID data,
                LPBOOL cancel, DWORD copyFlags) {
    std::string from, to;
    if (!Resolve(existingFileName, from) || !Resolve(newFileName, to)) {
        return FALSE;
    }
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(PathError(errno, from));
        return FALSE;
    }
    struct stat st {};
    fstat(in, &st);
    if (S_ISDIR(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat target {};
    if (stat(to.c_str(), &target) == 0) {
        if (copyFlags & COPY_FILE_FAIL_IF_EXISTS) {
            close(in);
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        // Both names lead to one file. Opening it with O_TRUNC would empty the source before a
        // byte is read.
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
            close(in);
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (!(target.st_mode & 0222) || S_ISDIR(target.st_mode)) {
            close(in);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // O_EXCL repeats the existence test inside the open, for a target that appeared after the look
    // above.
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | ((copyFlags & COPY_FILE_FAIL_IF_EXISTS) ? O_EXCL : O_TRUNC);
    int out = open(to.c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
        const DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, to);
        close(in);
        SetLastError(error);
        return FALSE;
    }
    LARGE_INTEGER total, copied, zero;
    total.QuadPart = st.st_size;
    copied.QuadPart = 0;
    zero.QuadPart = 0;
    DWORD error = ERROR_SUCCESS;
    bool quiet = progress == nullptr;
    // Returns false when the copy must stop, with error set. PROGRESS_QUIET ends the callbacks but
    // not the copy; an answer other than continue or quiet aborts it.
    auto report = [&](DWORD reason) {
        if (quiet) {
            return true;
        }
        switch (progress(total, copied, total, copied, 1, reason, nullptr, nullptr, data)) {
        case PROGRESS_CONTINUE:
            return true;
        case PROGRESS_QUIET:
            quiet = true;
            return true;
        default:
            error = ERROR_REQUEST_ABORTED;
            return false;
        }
    };
    std::vector<char> chunk(1 << 20);
    if (report(CALLBACK_STREAM_SWITCH)) {
        for (;;) {
            // Looked at once per chunk of up to 1 MiB, so a cancel takes effect at the next chunk.
            if (cancel != nullptr && *cancel) {
                error = ERROR_REQUEST_ABORTED;
                break;
            }
            const ssize_t n = read(in, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = ErrnoToError(errno);
                break;
            }
            if (n == 0) {
                break;
            }
            ssize_t written = 0;
            while (written < n) {
                const ssize_t w = write(out, chunk.data() + written, size_t(n - written));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    error = w < 0 ? ErrnoToError(errno) : ERROR_DISK_FULL;
                    break;
                }
                written += w;
            }
            // The inner break leaves only the write loop, so the error has to be tested again
            // here.
            if (error != ERROR_SUCCESS) {
                break;
            }
            copied.QuadPart += n;
            if (!report(CALLBACK_CHUNK_FINISHED)) {
                break;
            }
        }
    }
    (void)zero;
    // Set after the last write, which would otherwise move the modification time again.
    if (error == ERROR_SUCCESS) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    close(in);
    close(out);
    if (error != ERROR_SUCCESS) {
        // A partial copy is not left behind. The target had been truncated at the open, so an
        // older file of that name is gone as well.
        unlink(to.c_str());
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
    return CopyFileEx(existingFileName, newFileName, nullptr, nullptr, nullptr,
                      failIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    std::string native;
    if (!Resolve(pathName, native)) {
        return FALSE;
    }
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    if (mkdir(native.c_str(), 0777) != 0) {
        // mkdir reports ENOENT when a parent is missing, since the new folder itself is expected
        // not to exist.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR pathName) {
    std::string native;
    if (!Resolve(pathName, native)) {
        return FALSE;
    }
    if (rmdir(native.c_str()) != 0) {
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : PathError(errno, native));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR fileName) {
    std::string native;
    struct stat st {};
    return StatName(fileName, native, st) ? AttributesOf(st, native) : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesEx(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID fileInformation) {
    std::string native;
    if (level != GetFileExInfoStandard || fileInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (!StatName(fileName, native, st)) {
        return FALSE;
    }
    FillInfo(*static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation), st, native);
    return TRUE;
}

BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes) {
    std::string native;
    struct stat st {};
    if (!StatName(fileName, native, st)) {
        return FALSE;
    }
    // Only the read-only attribute has a Linux counterpart: the write permission bits.
    mode_t mode = st.st_mode & 07777;
    // Setting read-only turns 0644 into 0444. Clearing it gives write permission back to the owner
    // only, so 0444 becomes 0644 and not 0666. Folders are left as they are and the call succeeds.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | 0200);
    if (!S_ISDIR(st.st_mode) && chmod(native.c_str(), mode) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL win32::RestrictToOwner(LPCSTR fileName) {
    std::string native;
    struct stat st {};
    if (!StatName(fileName, native, st)) {
        return FALSE;
    }
    if (chmod(native.c_str(), 0600) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

// ---- listings ----

namespace {

// A listing taken whole in FindFirstFile. Files created or deleted afterwards do not change what
// FindNextFile returns; next is the index of the entry to hand out.
class FindObject : public KernelObject {
public:
    std::vector<WIN32_FIND_DATA> entries;
    size_t next = 0;
};

bool Match(const char* pattern, const char* name) {
    // Windows wildcards: '*' any run, '?' one character; letters match either case.
    const char* star = nullptr;
    const char* resume = nullptr;
    // Instead of recursing, the last star and the name position tried for it are remembered; on a
    // mismatch the star takes one more character. With "a*c" and "abcbc" the first c matches too
    // early, the name goes on, and the star is widened until the final c matches.
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                          std::tolower(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars at the end match an empty rest, so "ab*" accepts "ab".
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

bool MatchName(const std::string& pattern, const std::string& name) {
    // "*.*" accepts names without a dot too, which Match alone would refuse.
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    if (Match(pattern.c_str(), name.c_str())) {
        return true;
    }
    // "name.*" also matches "name" without an extension.
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos) {
        return Match(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    }
    return false;
}

void CopyOut(const WIN32_FIND_DATA& entry, LPWIN32_FIND_DATA out) {
    *out = entry;
}

} // namespace

HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATA findData) {
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Splits the argument into folder and pattern: "E:\d\*.txt" gives "E:\d\" and "*.txt", "E:*.*"
    // gives "E:" and "*.*", and "*.txt" searches ".". A name ending in a separator leaves an empty
    // pattern, which matches nothing and ends in ERROR_FILE_NOT_FOUND.
    std::string windows = fileName;
    const size_t slash = windows.find_last_of("\\/");
    std::string folderName = slash == std::string::npos ? std::string(".") : windows.substr(0, slash + 1);
    if (slash == std::string::npos && windows.size() >= 2 && windows[1] == ':') {
        folderName = windows.substr(0, 2); // "E:*.*"
    }
    const std::string pattern = slash == std::string::npos
                                    ? (windows.size() >= 2 && windows[1] == ':' ? windows.substr(2) : windows)
                                    : windows.substr(slash + 1);
    std::string folder;
    if (!Resolve(folderName.c_str(), folder)) {
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The root of a drive lists no "." and "..", as on Windows.
    const bool driveRoot = folderName.size() <= 3 && folderName.size() >= 2 && folderName[1] == ':';
    auto find = std::make_shared<FindObject>();
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = Utf8ToGbk(entry->d_name);
        // The pattern is compared with the GBK form because the caller's pattern is in that
        // encoding. Names that would not fit the fixed name field are left out.
        if (!MatchName(pattern, name) || name.size() >= MAX_PATH ||
            (driveRoot && (name == "." || name == ".."))) {
            continue;
        }
        const std::string native = folder + "/" + entry->d_name;
        struct stat st {};
        // lstat is the second try for a link whose target is gone, so that it is still listed. An
        // entry removed since readdir fails both and is skipped.
        if (stat(native.c_str(), &st) != 0 && lstat(native.c_str(), &st) != 0) {
            continue;
        }
        WIN32_FIND_DATA data{};
        FillInfo(data, st, name);
        std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
        find->entries.push_back(data);
    }
    closedir(dir);
    // "." and ".." first, then by name ignoring case, as an NTFS listing comes.
    std::sort(find->entries.begin(), find->entries.end(),
              [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
                  // strcasecmp alone would put names that start with characters such as '!' before
                  // the dots, hence the rank is compared first.
                  auto rank = [](const char* n) {
                      return std::strcmp(n, ".") == 0 ? 0 : std::strcmp(n, "..") == 0 ? 1 : 2;
                  };
                  if (rank(a.cFileName) != rank(b.cFileName)) {
                      return rank(a.cFileName) < rank(b.cFileName);
                  }
                  return strcasecmp(a.cFileName, b.cFileName) < 0;
              });
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    CopyOut(find->entries[0], findData);
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(find);
}

BOOL FindNextFile(HANDLE handle, LPWIN32_FIND_DATA findData) {
    auto find = Lookup<FindObject>(handle);
    if (!find || findData == nullptr) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // ERROR_NO_MORE_FILES is the normal end of a listing; callers must tell it from a real
    // failure.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    CopyOut(find->entries[find->next++], findData);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // The lookup by type comes first, so a file or event handle passed here by mistake is not
    // closed.
    if (!Lookup<FindObject>(handle) || !RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---- folders ----

namespace {

// The answer has two meanings: on success the length without the terminator, otherwise the size
// needed with it. For "/tmp/" a buffer of 5 gives 6 and stays untouched; a buffer of 6 gives 5. A
// result below bufferLength with a non-null buffer therefore means success.
DWORD CopyPath(const std::string& text, DWORD bufferLength, LPSTR buffer) {
    if (buffer == nullptr || bufferLength <= text.size()) {
        return DWORD(text.size() + 1); // the size needed, with the terminator
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

} // namespace

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer) {
    std::string folder = "/tmp";
    // A relative TMPDIR is ignored, because its meaning would change with the current folder.
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') {
        folder = tmp;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return CopyPath(Utf8ToGbk(folder), bufferLength, buffer);
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    static const char kFolder[] = "C:\\WINDOWS";
    if (buffer == nullptr || size < sizeof kFolder)
        return sizeof kFolder;
    std::memcpy(buffer, kFolder, sizeof kFolder);
    return sizeof kFolder - 1;
}

DWORD CreatePrivateTempFolder(LPCSTR prefix, DWORD bufferLength, LPSTR buffer) {
    char temp[MAX_PATH];
    const DWORD tempLength = GetTempPath(sizeof temp, temp);
    std::string name = prefix != nullptr ? prefix : "";
    // A separator in the prefix would place the folder somewhere other than directly under the
    // temporary folder.
    if (tempLength == 0 || tempLength >= sizeof temp || name.find_first_of("/\\") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string native;
    if (!Resolve(temp, native)) {
        return 0;
    }
    std::string pattern = native + GbkToUtf8(name) + "XXXXXX";
    // The length of the answer is known before the folder is made: its GBK form has the same size
    // as the temporary path, the prefix and six ASCII characters.
    if (bufferLength < tempLength + name.size() + 6 + 2) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // mkdtemp picks an unused name, writes it over the six X characters and creates the folder for
    // the owner alone in one step.
    if (::mkdtemp(pattern.data()) == nullptr) {
        SetLastError(ErrnoToError(errno));
        return 0;
    }
    // The answer is built from the caller-side names plus the six characters that mkdtemp chose.
    // With "/tmp/" and prefix "app" it has 5 + 3 + 6 + 1 characters, and 16 bytes with the
    // terminator, which is the minimum checked above.
    return CopyPath(std::string(temp) + name + pattern.substr(pattern.size() - 6) + "/", bufferLength,
                    buffer);
}

namespace {

// Empties the folder open as `dir` (the descriptor is consumed); links are unlinked, not followed.
bool EmptyFolder(int dir) {
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return false;
    }
    bool ok = true;
    // The names are gathered before anything is deleted, since removing entries during readdir can
    // make it skip others.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : names) {
        struct stat st {};
        // Works relative to the open descriptor, so renaming or replacing a parent folder
        // meanwhile does not lead the deletion elsewhere.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that someone else removed first is as good as deleted. Other errors are
            // remembered, and the loop goes on to remove what it can.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Each level of nesting keeps one descriptor open until its folder is empty.
            // O_NOFOLLOW makes the open fail if a link has taken the folder's place since fstatat.
            if (sub < 0 || !EmptyFolder(sub)) {
                ok = false;
            }
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    ::closedir(listing);
    return ok;
}

} // namespace

BOOL DeleteFolderTree(LPCSTR pathName) {
    std::string native;
    if (!Resolve(pathName, native)) {
        return FALSE;
    }
    // With a trailing slash the kernel would follow a link in spite of O_NOFOLLOW, and the link's
    // target would be emptied.
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    const int dir = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        SetLastError(errno == ELOOP || errno == ENOTDIR ? ERROR_DIRECTORY : PathError(errno, native));
        return FALSE;
    }
    const bool emptied = EmptyFolder(dir);
    // The folder is removed by name after its descriptor has been closed by EmptyFolder. When
    // something inside could not be deleted, that is reported instead of the errno of rmdir.
    if (::rmdir(native.c_str()) != 0 || !emptied) {
        SetLastError(emptied ? ErrnoToError(errno) : ERROR_DIR_NOT_EMPTY);
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) {
        SetLastError(ErrnoToError(ec.value()));
        return 0;
    }
    return CopyPath(Utf8ToGbk(cwd.string()), bufferLength, buffer);
}

BOOL SetCurrentDirectory(LPCSTR pathName) {
    std::string native;
    if (!Resolve(pathName, native)) {
        return FALSE;
    }
    if (chdir(native.c_str()) != 0) {
        SetLastError(PathError(errno, native));
        return FALSE;
    }
    return TRUE;
}

// Works on the text alone: apart from asking for the current folder it does not touch the disk, so
// the path need not exist. "E:\a\..\b\" becomes "E:\b\", with backslashes after a drive letter and
// slashes otherwise.
DWORD GetFullPathName(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string name = fileName;
    const bool drive =
        name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    const char separator = drive ? '\\' : '/';
    std::string prefix;
    std::string rest;
    if (drive) {
        prefix = name.substr(0, 2);
        rest = name.substr(2);
    } else if (name[0] == '/' || name[0] == '\\') {
        rest = name;
    } else {
        char cwd[4096];
        if (GetCurrentDirectory(sizeof cwd, cwd) == 0) {
            return 0;
        }
        rest = std::string(cwd) + "/" + name;
    }
    // Fold "." and ".." and repeated separators.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        std::string part = rest.substr(start, end - start);
        if (part == "..") {
            // ".." at the root has nothing to take away and is dropped, so "/../a" gives "/a".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full = prefix;
    for (const auto& part : parts) {
        full += separator;
        full += part;
    }
    // A trailing separator in the input is kept, and a path folded down to nothing becomes the
    // root, as "E:" followed by one separator.
    const char last = name.back();
    if (parts.empty() || last == '\\' || last == '/') {
        full += separator;
    }
    const DWORD result = CopyPath(full, bufferLength, buffer);
    if (filePart != nullptr) {
        *filePart = nullptr;
        // The pointer is set only if the text really is in the buffer. A result below bufferLength
        // does not prove that on its own, since the buffer may be null. A path that ends in a
        // separator has no file part.
        if (result < bufferLength && buffer != nullptr && full.back() != separator) {
            *filePart = buffer + full.find_last_of(separator) + 1;
        }
    }
    return result;
}
