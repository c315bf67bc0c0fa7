// A failing file system for tests of write paths: a file size limit, a read-only folder and a full
// disk. Each holds while its object lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::test {

// Files of the whole process cannot grow past `bytes` (RLIMIT_FSIZE): a write that crosses the limit
// is cut short, the next one fails with EFBIG. The previous limit is restored afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t oldSoft_ = 0;
    bool set_ = false;
};

// Nothing can be created, removed or renamed in the folder (its files stay readable): write
// permission is taken away and, for root, the folder is made immutable. Active() says whether the
// folder really refuses a new file (the immutable flag needs a file system that has it); a test
// skips when it does not.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Active() const { return active_; }

private:
    std::string folder_;
    unsigned oldMode_ = 0;
    bool immutable_ = false;
    bool active_ = false;
};

// A read-only file system: the folder bound read-only onto itself, in a mount namespace of this test
// process (it goes with the process). Active() says whether it is there: not without the right to
// mount; a test skips then.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(std::string folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Active() const { return readOnly_; }

private:
    std::string folder_;
    bool bound_ = false;
    bool readOnly_ = false;
};

// A file on a full disk: `path` becomes a link to /dev/full, so that it opens for writing and every
// write fails with ENOSPC. The link is removed afterwards.
class FullDiskFile {
public:
    explicit FullDiskFile(std::string path);
    ~FullDiskFile();
    FullDiskFile(const FullDiskFile&) = delete;
    FullDiskFile& operator=(const FullDiskFile&) = delete;
    bool Active() const { return active_; }

private:
    std::string path_;
    bool active_ = false;
};

// A file system without space reservation (ext3): while the object lives, fallocate() of this
// program fails with EOPNOTSUPP, so that callers fall back to what they do without it; Calls() counts
// the refused calls.
class NoFallocate {
public:
    NoFallocate();
    ~NoFallocate();
    NoFallocate(const NoFallocate&) = delete;
    NoFallocate& operator=(const NoFallocate&) = delete;
    static int Calls();
    // The refused calls of the calling thread (since the thread began).
    static int CallsOfThisThread();
};

// The process has no file descriptor left (EMFILE): the limit is lowered to the highest descriptor in
// use and the free numbers below it are filled. The limit and the descriptors come back afterwards.
class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors();
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
    bool Active() const { return active_; }

private:
    std::uint64_t oldSoft_ = 0;
    bool set_ = false;
    bool active_ = false;
    std::vector<int> fillers_;
};

} // namespace tavo::test
