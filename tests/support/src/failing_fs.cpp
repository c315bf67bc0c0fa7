/*
 * Makes file operations fail for as long as an object lives, so that error paths can be tested. A
 * constructor changes limits, modes, mounts, links or the fallocate() switch and notes whether
 * that worked; the destructor undoes it. The resource limits and the switch act on the whole
 * process, so other threads feel them too.
 */
#include "tests/support/failing_fs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace tavo::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    oldSoft_ = limit.rlim_cur;
    // Past the limit the kernel sends SIGXFSZ, which would end the test program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves, since it can be raised again up to the hard limit without
    // privilege.
    limit.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!set_)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = oldSoft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

NoFreeDescriptors::NoFreeDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    oldSoft_ = limit.rlim_cur;
    // The new limit lies just above the highest open descriptor, and the gaps below it are then
    // filled. With 0, 1, 2 and 5 open the limit becomes 6, /dev/null takes 3 and 4, and the next
    // open fails with EMFILE.
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        highest = fd > highest ? fd : highest;
    }
    limit.rlim_cur = rlim_t(highest) + 1;
    set_ = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    if (!set_)
        return;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers_.push_back(fd);
    active_ = errno == EMFILE;
}

NoFreeDescriptors::~NoFreeDescriptors() {
    for (int fd : fillers_)
        ::close(fd);
    if (!set_)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = oldSoft_;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

// Root passes over mode bits but not over the immutable flag. The flags are read first so that the
// folder's others survive; the result is false where the file system refuses the change.
bool SetImmutable(const std::string& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0)
        return;
    oldMode_ = st.st_mode & 07777;
    ::chmod(folder_.c_str(), oldMode_ & ~0222u);
    if (::geteuid() == 0)
        immutable_ = SetImmutable(folder_, true);
    // Probe: the folder is read-only when a new file cannot be made in it.
    const std::string probe = folder_ + "/.read-only-probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
    } else {
        active_ = true;
    }
}

// The immutable flag goes first, as the mode of an immutable folder cannot be changed.
ReadOnlyFolder::~ReadOnlyFolder() {
    if (immutable_)
        SetImmutable(folder_, false);
    if (oldMode_)
        ::chmod(folder_.c_str(), oldMode_);
}

namespace {
std::atomic<bool> g_noFallocate{false};
std::atomic<int> g_refused{0};
// Grows for the thread's whole life and is not reset with g_refused, so a caller compares two
// readings.
thread_local int t_refused = 0;
} // namespace

NoFallocate::NoFallocate() {
    g_refused = 0;
    g_noFallocate = true;
}

NoFallocate::~NoFallocate() {
    g_noFallocate = false;
    g_refused = 0; // the count is of this object's life: nothing is refused once it is gone
}

int NoFallocate::Calls() {
    return g_refused;
}

int NoFallocate::CallsOfThisThread() {
    return t_refused;
}

ReadOnlyMount::ReadOnlyMount(std::string folder) : folder_(std::move(folder)) {
    // The private mount namespace keeps these mounts from spreading to the rest of the system, and
    // binding the folder onto itself makes it a mount point that can be remounted alone.
    bound_ = ::unshare(CLONE_NEWNS) == 0 &&
             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // Takes a second call because the kernel ignores MS_RDONLY in the call that makes a bind
    // mount.
    readOnly_ =
        bound_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

ReadOnlyMount::~ReadOnlyMount() {
    if (bound_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

FullDiskFile::FullDiskFile(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    // Writes through the link reach /dev/full and fail with ENOSPC. symlink() refuses an existing
    // name, hence the removal before it.
    active_ = ::symlink("/dev/full", path_.c_str()) == 0;
}

FullDiskFile::~FullDiskFile() {
    if (active_)
        ::unlink(path_.c_str());
}

} // namespace tavo::test

// Stands in for the C library's fallocate() in programs that link this helper.
extern "C" int fallocate(int fd, int mode, off_t offset, off_t len) {
    if (tavo::test::g_noFallocate) {
        ++tavo::test::g_refused;
        ++tavo::test::t_refused;
        errno = EOPNOTSUPP;
        return -1;
    }
    // Goes to the kernel directly, as a call by name would come back to this function.
    return int(::syscall(SYS_fallocate, fd, mode, offset, len));
}
