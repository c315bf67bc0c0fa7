#include "config_file.h"

#include "platform/win32/error.h"
#include "platform/win32/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include "platform/win32/file_internal.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::detail {

namespace {

// Reads to the end of the file straight into the string, sized from the file's length so that a
// large file is read in one call rather than grown piece by piece.
bool ReadFd(int fd, std::string& content) {
    struct stat info {};
    size_t room = 8192;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        room = size_t(info.st_size) + 1; // one more byte sees the end in the same call
    }
    content.clear();
    size_t used = 0;
    for (;;) {
        if (content.size() - used < 1) {
            content.resize(std::max(room, content.size() * 2));
        }
        ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            content.clear();
            return false;
        }
        if (n == 0) {
            content.resize(used);
            return true;
        }
        used += size_t(n);
    }
}

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes the content beside `path` and renames it over the file.
DWORD ReplaceFile(const std::string& path, const std::string& content, mode_t mode) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return win32::ErrnoToError(errno);
    }
    DWORD result = ERROR_SUCCESS;
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, content)) {
        result = win32::ErrnoToError(errno);
    }
    ::close(fd);
    if (result == ERROR_SUCCESS && ::rename(temp.c_str(), path.c_str()) != 0) {
        result = win32::ErrnoToError(errno);
    }
    if (result != ERROR_SUCCESS) {
        ::unlink(temp.c_str());
    }
    return result;
}

} // namespace

DWORD ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return win32::ErrnoToError(errno);
    }
    const bool ok = ReadFd(fd, content);
    const int error = errno;
    ::close(fd);
    return ok ? ERROR_SUCCESS : win32::ErrnoToError(error);
}

DWORD UpdateFileLocked(const std::string& path,
                       const std::function<bool(bool exists, std::string& content)>& edit) {
    for (;;) {
        struct stat before {};
        const bool existed = ::stat(path.c_str(), &before) == 0;
        int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644); // for the lock and the content
        if (fd < 0) {
            return win32::ErrnoToError(errno);
        }
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another writer may have replaced the file while we waited: lock the current one instead.
        struct stat locked {};
        struct stat now {};
        if (::fstat(fd, &locked) != 0 || ::stat(path.c_str(), &now) != 0 || locked.st_ino != now.st_ino ||
            locked.st_dev != now.st_dev) {
            ::close(fd);
            continue;
        }
        // A file we created just now for the lock is empty and counts as absent.
        const bool exists = existed || locked.st_size > 0;
        std::string content;
        if (!ReadFd(fd, content)) {
            const int error = errno;
            ::close(fd);
            return win32::ErrnoToError(error);
        }
        DWORD result = ERROR_SUCCESS;
        if (edit(exists, content)) {
            result = ReplaceFile(path, content, exists ? (locked.st_mode & 07777) : 0644);
        } else if (!exists) {
            ::unlink(path.c_str());
        }
        ::close(fd);
        return result;
    }
}

static bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (size_t i = 0; i < folded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folded[i]);
        if (IsGbkLead(c) && i + 1 < folded.size()) {
            ++i; // keep the trail byte
        } else if (c >= 'A' && c <= 'Z') {
            folded[i] = char(c - 'A' + 'a');
        }
    }
    return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

std::string ConfigFilePath(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        return {};
    }
    // A name that is not a full path (no drive letter, no leading slash) lies in the program folder,
    // as it would lie in the Windows folder there.
    const bool full = name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':');
    if (!full) {
        return ProgramFolder() + "/" + NativePath(name);
    }
    return NativePath(name);
}

} // namespace win32::detail
