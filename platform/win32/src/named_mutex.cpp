// Named mutexes shared across processes. Each name has two lock files in a per-user folder keyed by
// the program folder:
//   <name>.use   every process that has the mutex open holds a shared flock on it, so a creator that
//                cannot take it exclusively knows the name exists elsewhere (ERROR_ALREADY_EXISTS);
//   <name>.lock  the owning process holds an exclusive flock on it; its first byte records whether the
//                owner released it ('F') or still held it when it went away ('H': abandoned).
// A process that dies drops its flocks, so its mutexes become free (and abandoned) for the others.
// Within a process the object is shared by name as any named object; waits poll the lock file.
#include "platform/win32/error.h"
#include "platform/win32/paths.h"
#include "platform/win32/sync_internal.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

constexpr char kHeld = 'H';
constexpr char kFree = 'F';

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// A folder of ours that nobody else can write into (the lock files must not be planted by others).
bool PrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

// Per user, and per program folder so that installations (and tests with their own TAVO_HOME) keep
// their names apart. Empty when no such folder can be had. The folder itself is made by LockGuard.
std::string LockFolder() {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && PrivateFolder(runtime)) {
        base = runtime;
    } else {
        base = "/tmp/tavo-" + std::to_string(::geteuid());
        if (!PrivateFolder(base)) {
            return {};
        }
    }
    std::string program = ProgramFolder();
    char resolved[PATH_MAX];
    if (::realpath(program.c_str(), resolved) != nullptr) {
        program = resolved;
    }
    char key[40];
    std::snprintf(key, sizeof key, "/mutex-%016llx", static_cast<unsigned long long>(Fnv1a(program)));
    return base + key;
}

// Mutex names may hold any character ("Global\\x"): keep the safe ones, escape the rest.
std::string FileStem(const std::string& name) {
    std::string stem;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            stem += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            stem += escaped;
        }
    }
    if (stem.size() > 200) {
        char hashed[24];
        std::snprintf(hashed, sizeof hashed, "%%%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        stem = hashed;
    }
    return stem;
}

int OpenLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Takes the folder's guard lock, which serialises joining and leaving across processes; -1 when the
// folder cannot be used. The last process to leave removes the files, the guard and the folder, so the
// lock counts only while the guard file is still the one in the folder.
int LockGuard(const std::string& folder) {
    const std::string path = folder + "/guard";
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!PrivateFolder(folder)) {
            return -1;
        }
        Fd guard(OpenLockFile(path));
        if (guard.get() < 0) {
            if (errno == ENOENT) {
                continue; // the folder went away between the two steps
            }
            return -1;
        }
        if (::flock(guard.get(), LOCK_EX) != 0) {
            return -1;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(guard.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return guard.release();
        }
    }
    return -1;
}

// Removes a name's files, and the folder when that was its last name. Needs the guard, and no other
// process may have the name open (checked by an exclusive lock on its use file).
void RemoveName(const std::string& folder, const std::string& stem) {
    ::unlink((stem + ".use").c_str());
    ::unlink((stem + ".lock").c_str());
    ::unlink((folder + "/guard").c_str());
    ::rmdir(folder.c_str()); // fails while other names live there; their users make a new guard
}

class NamedMutexObject final : public MutexObject {
public:
    NamedMutexObject(std::string folder, std::string stem, int ownerFd, int useFd)
        : folder_(std::move(folder)), stem_(std::move(stem)), ownerFd_(ownerFd), useFd_(useFd) {}
    ~NamedMutexObject() override {
        ::close(ownerFd_);
        // The last process to close the name removes its files, as the name ends with its last handle.
        Fd guard(LockGuard(folder_));
        if (guard.get() >= 0 && ::flock(useFd_, LOCK_EX | LOCK_NB) == 0) {
            RemoveName(folder_, stem_);
        }
        ::close(useFd_);
    }

    bool PollsExternally() const override { return true; }

    bool IsSignaled(DWORD tid) const override {
        if (owner_ != 0) {
            return owner_ == tid;
        }
        if (!fileLocked_) {
            if (::flock(ownerFd_, LOCK_EX | LOCK_NB) != 0) {
                return false;
            }
            fileLocked_ = true;
            char mark = 0;
            fileAbandoned_ = ::pread(ownerFd_, &mark, 1, 0) == 1 && mark == kHeld;
        }
        return true;
    }

    bool Acquire(DWORD tid) override {
        const bool first = owner_ != tid;
        bool abandoned = MutexObject::Acquire(tid);
        if (first) {
            // The mark tells abandonment, by a thread here or by another process.
            abandoned = fileAbandoned_;
            fileAbandoned_ = false;
            WriteMark(kHeld);
        }
        return abandoned;
    }

    void EndProbe() override {
        if (owner_ == 0 && fileLocked_) {
            Unlock();
        }
    }

protected:
    void OnFreed(bool abandoned) override {
        if (!abandoned) {
            WriteMark(kFree);
        }
        Unlock();
    }

private:
    void WriteMark(char mark) {
        if (::pwrite(ownerFd_, &mark, 1, 0) != 1) {
            std::perror("named mutex: cannot write the lock file");
        }
    }
    void Unlock() const {
        ::flock(ownerFd_, LOCK_UN);
        fileLocked_ = false;
    }

    const std::string folder_;
    const std::string stem_; // path of the name's files without the extension
    const int ownerFd_;
    const int useFd_;
    mutable bool fileLocked_ = false;    // dispatcher lock
    mutable bool fileAbandoned_ = false; // dispatcher lock
};

enum class JoinResult { joined, missing, failed };

// Opens the cross-process mutex of that name. existed tells whether another process has it open.
JoinResult Join(const std::string& name, bool mustExist, std::shared_ptr<MutexObject>& object,
                bool& existed) {
    const std::string folder = LockFolder();
    if (folder.empty()) {
        return JoinResult::failed;
    }
    // Joining is serialised across processes, so that the exclusive probe of the use file and the
    // change to a shared lock cannot interleave with another joiner or a leaver.
    Fd guard(LockGuard(folder));
    if (guard.get() < 0) {
        return JoinResult::failed;
    }
    const std::string stem = folder + "/" + FileStem(name);
    Fd use(OpenLockFile(stem + ".use"));
    Fd owner(OpenLockFile(stem + ".lock"));
    if (use.get() < 0 || owner.get() < 0) {
        return JoinResult::failed;
    }
    existed = ::flock(use.get(), LOCK_EX | LOCK_NB) != 0;
    if (!existed && mustExist) {
        RemoveName(folder, stem);
        return JoinResult::missing;
    }
    if (::flock(use.get(), LOCK_SH) != 0) {
        return JoinResult::failed;
    }
    object = std::make_shared<NamedMutexObject>(folder, stem, owner.release(), use.release());
    return JoinResult::joined;
}

HANDLE OpenOrCreate(LPCSTR name, bool create) {
    if (name == nullptr || *name == '\0') {
        if (!create) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return InsertHandle(std::make_shared<MutexObject>());
    }
    std::lock_guard<std::mutex> guard(NamesLock());
    if (auto existing = FindNamed(name)) {
        if (!std::dynamic_pointer_cast<MutexObject>(existing)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE handle = InsertHandle(existing);
        SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    }
    std::shared_ptr<MutexObject> object;
    bool existed = false;
    switch (Join(name, !create, object, existed)) {
    case JoinResult::joined:
        break;
    case JoinResult::missing:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    case JoinResult::failed:
        std::fprintf(
            stderr, "CreateMutex: no lock folder for \"%s\"; the mutex is seen by this process only\n", name);
        if (!create) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        object = std::make_shared<MutexObject>();
        break;
    }
    RegisterNamed(name, object);
    HANDLE handle = InsertHandle(object);
    SetLastError(create && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace

HANDLE CreateNamedMutex(LPCSTR name) {
    return OpenOrCreate(name, true);
}
HANDLE OpenNamedMutex(LPCSTR name) {
    return OpenOrCreate(name, false);
}

} // namespace win32
