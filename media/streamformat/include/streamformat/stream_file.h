// Read-only access to a recorded file by its program (GBK) path. Kept behind this small class so that
// it can move onto the platform's CreateFile/ReadFile once those exist.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace streamformat {

class StreamFile {
public:
    StreamFile() = default;
    ~StreamFile() { Close(); }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    bool Open(const char* gbkPath); // read only; fails for folders
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    uint64_t Size() const { return size_; }
    // Reads up to `size` bytes at the current position; returns the count (0 at the end or on error).
    size_t Read(void* buffer, size_t size);
    bool Seek(uint64_t offset);
    uint64_t Tell() const;

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace streamformat
